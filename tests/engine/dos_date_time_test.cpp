#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/DosDateTime.h"
#include "platform/DosTime.h"

namespace qv::engine {
namespace {

uint32_t Dos(int y, int mo, int d, int h, int mi, int s) {
  return platform::PackDosFields(platform::DosDateTime{y, mo, d, h, mi, s}).value;
}

// The quick date and time of a DOS value must be those of the local date-time value, also
// on the days summer time begins and ends, and for values that name no valid moment.
TEST(DosDateAndTimeTest, SameAsTheLocalDateTimeValueOnEveryKindOfDay) {
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                           "Pacific/Apia", "UTC"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    tzset();
    auto check = [](uint32_t dos) {
      const QDateTime slow = DosToDateTime(dos);
      const DosDateAndTime fast = DosToDateAndTime(dos);
      ASSERT_EQ(fast.date, slow.date()) << std::hex << dos;
      ASSERT_EQ(fast.time, slow.time()) << std::hex << dos;
    };
    // Every day of two years (with the changes of summer time and Samoa's skipped day), at
    // times around the usual hours of change.
    for (QDate day(2011, 1, 1); day < QDate(2013, 1, 1); day = day.addDays(1)) {
      for (int minute : {0, 59, 60, 90, 119, 120, 150, 179, 180, 12 * 60, 23 * 60 + 59}) {
        check(Dos(day.year(), day.month(), day.day(), minute / 60, minute % 60, 58));
      }
    }
    for (const QDate& day : {QDate(1980, 1, 1), QDate(1996, 3, 31), QDate(2107, 12, 31)}) {
      for (int minute = 0; minute < 24 * 60; minute += 10) {
        check(Dos(day.year(), day.month(), day.day(), minute / 60, minute % 60, 0));
      }
    }
    // Fields that name no day or no time.
    check(Dos(2026, 2, 28, 12, 0, 0) + (1u << 16));          // 29 February of a common year
    check((uint32_t(46) << 25) | (13u << 21) | (1u << 16));  // month 13
    check((uint32_t(46) << 25) | (1u << 21));                // day 0
    check(Dos(2026, 5, 1, 23, 59, 58) | 0x1F);               // 62 seconds
  }
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace qv::engine
