/*
 * Checks the conversion between Unix times and packed 32-bit DOS times, which hold local time in
 * two-second steps from 1980 to 2107. The fixture pins the time zone, and LocalTime turns calendar
 * fields into the Unix times that are fed to the packing functions. The cases cover the bit
 * layout, round trips, rounding, the two ends of the range and values whose fields name no real
 * moment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/DosTime.h"

namespace qv::platform {
namespace {

// Local time is the subject; a zone with summer time makes the round trips meaningful.
class DosTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    // The C library keeps the zone rules it has loaded, so tzset must follow a change of TZ, here
    // and in TearDown.
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // -1 lets mktime decide whether summer time applies. With 0, the July case would come out an
  // hour off.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

TEST_F(DosTimeTest, PacksFieldsIntoTheirBits) {
  // 1996-12-01 13:45:30: date (16<<9)|(12<<5)|1, time (13<<11)|(45<<5)|15.
  const DosTimeResult packed = PackDosTime(LocalTime(1996, 12, 1, 13, 45, 30));
  EXPECT_EQ(packed.status, DosTimeStatus::kOk);
  // The year is stored as 1996 - 1980 = 16, and the date half is 8192 + 384 + 1 = 0x2181.
  EXPECT_EQ(packed.value >> 16, (16u << 9) | (12u << 5) | 1u);
  // Seconds are halved, 30 / 2 = 15, to fit five bits.
  EXPECT_EQ(packed.value & 0xFFFF, (13u << 11) | (45u << 5) | 15u);
  EXPECT_EQ(UnpackDosTime(packed.value), (DosDateTime{1996, 12, 1, 13, 45, 30}));
}

TEST_F(DosTimeTest, RoundTripsExactlyAtTwoSecondSteps) {
  const DosDateTime cases[] = {
      {1980, 1, 1, 0, 0, 0},       // the first DOS moment
      {2107, 12, 31, 23, 59, 58},  // the last
      {2000, 2, 29, 12, 0, 2},     // a leap day
      {2024, 7, 15, 8, 30, 44},    // summer time
      {2024, 1, 15, 8, 30, 44},    // winter time
  };
  // None of the cases falls into the hour that autumn repeats, where the same local fields would
  // name two moments.
  for (const DosDateTime& fields : cases) {
    const std::time_t t =
        LocalTime(fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.second);
    const DosTimeResult packed = PackDosTime(t);
    ASSERT_EQ(packed.status, DosTimeStatus::kOk) << fields.year;
    EXPECT_EQ(UnpackDosTime(packed.value), fields) << fields.year;
    EXPECT_EQ(DosTimeToUnix(packed.value), std::optional<std::time_t>(t)) << fields.year;
    EXPECT_EQ(PackDosFields(fields).value, packed.value);
  }
  EXPECT_EQ(PackDosTime(LocalTime(1980, 1, 1, 0, 0, 0)).value, kDosTime1980);
}

TEST_F(DosTimeTest, OddSecondsAndFractionsRoundDown) {
  const std::time_t even = LocalTime(2010, 5, 6, 7, 8, 10);
  EXPECT_EQ(PackDosTime(even + 1).value, PackDosTime(even).value);
  // 1.999999999 s past an even second: the fraction is dropped first, then the odd second, which
  // leads back to the even one.
  const int64_t ns = int64_t(even) * 1000000000 + 1999999999;
  EXPECT_EQ(PackDosTimeNs(ns).value, PackDosTime(even).value);
}

TEST_F(DosTimeTest, TimesBefore1980AreClampedAndAfter2107AreNotValid) {
  const DosTimeResult old = PackDosTime(LocalTime(1979, 12, 31, 23, 59, 59));
  EXPECT_EQ(old.status, DosTimeStatus::kClampedTo1980);
  EXPECT_EQ(old.value, kDosTime1980);
  EXPECT_EQ(PackDosTimeNs(-1).status, DosTimeStatus::kClampedTo1980);  // just before 1970

  // The ends differ: too early yields a usable clamped value, too late only a status. The year
  // field has seven bits, so 1980 + 127 = 2107 is its limit.
  const DosTimeResult late = PackDosTime(LocalTime(2108, 1, 1, 0, 0, 0));
  EXPECT_EQ(late.status, DosTimeStatus::kNotValid);
}

TEST_F(DosTimeTest, ValuesWithImpossibleFieldsAreNotValid) {
  // The fields have room for more than the calendar allows. The year is 1990 in these three
  // values; the plain 0 in the loop has neither month nor day.
  const uint32_t no_month = (10u << 25) | (0u << 21) | (5u << 16);
  const uint32_t feb_30 = (10u << 25) | (2u << 21) | (30u << 16);
  const uint32_t hour_25 = (10u << 25) | (2u << 21) | (3u << 16) | (25u << 11);
  for (uint32_t value : {0u, no_month, feb_30, hour_25}) {
    EXPECT_FALSE(IsValidDosTime(value)) << value;
    EXPECT_FALSE(DosTimeToUnix(value).has_value()) << value;
  }
  EXPECT_TRUE(IsValidDosTime(kDosTime1980));
  // 2001 is no leap year; 2000-02-29 passes in the round trips.
  EXPECT_EQ(PackDosFields(DosDateTime{2001, 2, 29, 0, 0, 0}).status, DosTimeStatus::kNotValid);
}

}  // namespace
}  // namespace qv::platform
