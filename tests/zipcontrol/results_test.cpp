// The small pieces the operations rest on: result codes, DOS times, name patterns, attributes.
#include <gtest/gtest.h>
#include <zip.h>

#include <cerrno>

#include "zip/control/DosTime.h"
#include "zip/control/EntryAttributes.h"
#include "zip/control/NamePattern.h"
#include "zip/control/ZipResult.h"
#include "zip/control/ZipTypes.h"

namespace qv::zip {
namespace {

// A full disk takes precedence over the libzip code: ZIP_ER_WRITE with ENOSPC gives kZipDiskFull,
// while the same code with EIO gives kZipTempFile. The rows without a system error depend on the
// libzip code alone.
TEST(ZipResultTest, LibzipErrorsMapOntoResultCodes) {
  struct Case {
    int zip_error;
    int system_error;
    int expected;
  };
  const Case cases[] = {
      {ZIP_ER_OK, 0, kZipOk},
      {ZIP_ER_WRITE, ENOSPC, kZipDiskFull},
      {ZIP_ER_CLOSE, ENOSPC, kZipDiskFull},
      {ZIP_ER_TMPOPEN, ENOSPC, kZipDiskFull},
      {ZIP_ER_WRITE, EIO, kZipTempFile},
      {ZIP_ER_TMPOPEN, EACCES, kZipTempFile},
      {ZIP_ER_RENAME, EXDEV, kZipTempFile},
      {ZIP_ER_CANCELLED, 0, kZipAborted},
      {ZIP_ER_NOZIP, 0, kZipAccess},
      {ZIP_ER_OPEN, EACCES, kZipAccess},
      {ZIP_ER_INCONS, 0, kZipAccess},
      {ZIP_ER_INTERNAL, 0, kZipAccess},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResultForLibzipError(c.zip_error, c.system_error), c.expected)
        << c.zip_error << "/" << c.system_error;
  }
  // A bare errno has no libzip code beside it, so EACCES means kZipAccess here, although with
  // ZIP_ER_TMPOPEN it means kZipTempFile.
  EXPECT_EQ(ResultForWriteErrno(ENOSPC), kZipDiskFull);
  EXPECT_EQ(ResultForWriteErrno(EACCES), kZipAccess);
}

// The worse code stands first in some pairs and second in others, so returning a fixed argument
// would fail. An abort outranks even a full disk.
TEST(ZipResultTest, TheWorseResultIsTheOneTheCallerMustHear) {
  EXPECT_EQ(WorseResult(kZipOk, kZipWarnings), kZipWarnings);
  EXPECT_EQ(WorseResult(kZipAccess, kZipWarnings), kZipAccess);
  EXPECT_EQ(WorseResult(kZipNamesRepeated, kZipDiskFull), kZipDiskFull);
  EXPECT_EQ(WorseResult(kZipAborted, kZipDiskFull), kZipAborted);
  EXPECT_EQ(WorseResult(kZipNothingToDo, kZipOk), kZipNothingToDo);
}

TEST(DosTimeTest, PacksLocalTimeAndClampsTheRange) {
  // DOS time counts years from 1980 and seconds in steps of two: 1996 is stored as 16 and 31
  // seconds as 15, which reads back as 30.
  const QDateTime t(QDate(1996, 12, 1), QTime(13, 45, 31));
  const uint32_t dos = DosDateTimeFromLocal(t);
  EXPECT_EQ(dos >> 16, uint32_t((16 << 9) | (12 << 5) | 1));
  EXPECT_EQ(dos & 0xFFFF, uint32_t((13 << 11) | (45 << 5) | 15));
  EXPECT_EQ(LocalFromDosDateTime(dos), QDateTime(QDate(1996, 12, 1), QTime(13, 45, 30)));
  // Clamping replaces the whole moment, not just the year: 01:02 in 1970 becomes midnight on the
  // first day of 1980.
  EXPECT_EQ(LocalFromDosDateTime(DosDateTimeFromLocal(QDateTime(QDate(1970, 5, 5), QTime(1, 2)))),
            QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
  EXPECT_EQ(LocalFromDosDateTime(DosDateTimeFromLocal(QDateTime(QDate(2200, 1, 1), QTime(1, 2)))),
            QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58)));
  // Zero bits would mean month 0 and day 0, which is no date, so the result is invalid rather than
  // 1980.
  EXPECT_FALSE(LocalFromDosDateTime(0).isValid());
}

// The odd second must survive here, unlike in DOS time.
TEST(DosTimeTest, ExtendedTimestampRoundTrips) {
  const QByteArray field = ExtendedTimestampField(1700000001);
  EXPECT_EQ(ParseExtendedTimestamp(reinterpret_cast<const uint8_t*>(field.constData()),
                                   uint16_t(field.size())),
            1700000001);
  // Flag bit 0 announces a modification time; 0x02 announces only an access time, which must not
  // be taken for it. Length 3 also cuts the four-byte time short.
  const uint8_t access_only[] = {0x02, 1, 2, 3, 4};
  EXPECT_FALSE(ParseExtendedTimestamp(access_only, 5).has_value());
  EXPECT_FALSE(ParseExtendedTimestamp(access_only, 3).has_value());
}

TEST(NamePatternTest, DesignWildcards) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  // Case is ignored, a pattern must cover the whole name, and a final ".*" also accepts a name
  // with no dot.
  const Case cases[] = {
      {"a.txt", "*.TXT", true},
      {"a.txt.bak", "*.txt", false},
      {"README", "*.*", true},
      {"README", "readme.*", true},
      {"readme.md", "readme.*", true},
      {"ab.c", "?b.c", true},
      {"abc.c", "?b.c", false},
      {"x", "*", true},
      {"", "?", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
  }
  // An empty list lets every name through, but an empty pattern within a list does not match
  // "a.doc".
  EXPECT_TRUE(MatchesAnyPattern("a.doc", {}));
  EXPECT_TRUE(MatchesAnyPattern("a.doc", {"*.txt", "*.doc"}));
  EXPECT_FALSE(MatchesAnyPattern("a.doc", {"*.txt", ""}));
}

TEST(EntryAttributesTest, HostSystemsDecodeAlike) {
  // Of mode 04444 only the permission bits 0444 come back; with no write bit set, the entry also
  // decodes as read-only.
  const uint32_t ours = ExternalAttributesForFile(04444, true);
  DecodedAttributes unix_file = DecodeAttributes(ZIP_OPSYS_UNIX, ours, ".cfg");
  EXPECT_EQ(unix_file.perm, 0444);
  EXPECT_EQ(unix_file.dos, kAttrReadOnly | kAttrHidden);
  DecodedAttributes dos_file = DecodeAttributes(ZIP_OPSYS_DOS, kAttrArchive | kAttrSystem, "x");
  EXPECT_FALSE(dos_file.has_perm);
  EXPECT_EQ(dos_file.dos, kAttrArchive | kAttrSystem);
  // Unix hosts keep the mode in the upper 16 bits, where file type 0120000 marks a link. With DOS
  // attributes of 0, the trailing slash alone makes a directory.
  EXPECT_TRUE(DecodeAttributes(ZIP_OPSYS_UNIX, uint32_t(0120777) << 16, "l").is_link);
  EXPECT_TRUE(DecodeAttributes(ZIP_OPSYS_DOS, 0, "sub/").is_directory);
}

}  // namespace
}  // namespace qv::zip
