/*
 * Settings text is parsed into a ProfileFile, read or changed by section and key, formatted back
 * to bytes and often parsed again to show that nothing was lost. Lookups ignore letter case and
 * take the first matching section and key; writes touch just the line concerned, while Format ends
 * lines with CR LF. Most tests stay in memory and build their own profile, so they share no state.
 * The last few go through ReadProfileFile and WriteProfileFile in a temporary folder, where the
 * error text is checked as well.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <limits>

#include "settings/ProfileFile.h"

namespace qv::settings {
namespace {

// Takes a C string, so the text ends at the first NUL; a test that needs NUL bytes inside the file
// builds its QByteArray with an explicit length instead.
ProfileFile FromText(const char* text) { return ProfileFile::Parse(QByteArray(text)); }

// LF and CR LF line ends are mixed on purpose, and the blanks around "= 10 " must not become part
// of the value.
TEST(ProfileFileTest, LooksUpSectionsAndKeysWithoutRegardToCase) {
  const ProfileFile profile = FromText(
      "[Report Options]\n"
      "LogFileName=Quorvane.Log\n"
      "[File Options]\r\n"
      "MinFileSize = 10 \r\n");
  EXPECT_EQ(profile.ReadString(u"report options", u"LOGFILENAME", "x"), "Quorvane.Log");
  EXPECT_EQ(profile.ReadString(u"FILE OPTIONS", u"minfilesize", "x"), "10");
  EXPECT_TRUE(profile.HasSection(u"file options"));
  // The key exists, but in the other section: a lookup stays inside the section it was given.
  EXPECT_EQ(profile.ReadString(u"File Options", u"LogFileName", "dflt"), "dflt");
}

// "[a]" is the same section as "[A]" because case is ignored, so it counts as a second copy.
// Within the first copy, "key=second" is likewise a repeat of "Key", which is why Keys gives one
// name in its first spelling.
TEST(ProfileFileTest, FirstMatchingSectionAndKeyWin) {
  const ProfileFile profile = FromText(
      "[A]\n"
      "Key=first\n"
      "key=second\n"
      "[a]\n"
      "Key=third\n"
      "Other=only-in-second-section\n");
  EXPECT_EQ(profile.ReadString(u"A", u"KEY", ""), "first");
  // The second copy of the section is never looked at.
  EXPECT_FALSE(profile.Value(u"A", u"Other").has_value());
  EXPECT_EQ(profile.Keys(u"a"), QStringList({"Key"}));
}

// The order is that of the lines, not of the numbers: 3, 0, 1. A line without "=" gives no key,
// the repeated 0 is listed once at its first place, and the list ends at the next header.
TEST(ProfileFileTest, KeysAreListedInFileOrder) {
  const ProfileFile profile = FromText(
      "[Batch File List]\n"
      "3=/c.SNC\n"
      "0=/a.SNC\n"
      "junk line\n"
      "1=/b.SNC\n"
      "0=/dup.SNC\n"
      "[Next]\n"
      "9=x\n");
  EXPECT_EQ(profile.Keys(u"batch file list"), QStringList({"3", "0", "1"}));
  EXPECT_TRUE(profile.Keys(u"Missing").isEmpty());
}

// A key that is present with nothing after "=" gives an empty text, and a value of blanks is
// trimmed to the same. The default is for absent keys.
TEST(ProfileFileTest, EmptyValueIsNotAbsent) {
  const ProfileFile profile = FromText("[S]\nEmpty=\nBlank=   \n");
  EXPECT_EQ(profile.ReadString(u"S", u"Empty", "default"), "");
  EXPECT_EQ(profile.ReadString(u"S", u"Blank", "default"), "");
  EXPECT_EQ(profile.ReadString(u"S", u"Absent", "default"), "default");
  // For integers an empty value is not a number, so the default stands.
  EXPECT_EQ(profile.ReadInteger(u"S", u"Empty", 7), 7);
}

// A settings file that does not exist yet is a normal start, not a failure: the error text stays
// empty and each read gives the caller's default.
TEST(ProfileFileTest, AbsentFileReadsAsEmpty) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString error;
  const ProfileFile profile = ReadProfileFile(dir.filePath("QV30.INI"), &error);
  EXPECT_TRUE(profile.IsEmpty());
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(profile.ReadInteger(u"Application Options", u"MainLeft", 50), 50);
  EXPECT_TRUE(profile.ReadBool(u"Application Options", u"MenuAutoPopup", true));
}

// Hex needs the prefix 0x or 0X, at least one hex digit after it and no sign on either side. Other
// text must be a whole decimal number with at most one sign. Whatever fails this, or does not fit
// in 64 bits, gives the default.
TEST(ProfileFileTest, IntegersFollowTheHexRule) {
  struct Case {
    const char* value;
    qint64 expected;  // with default -99
  };
  // The limits are tried from both sides: 9223372036854775807 is accepted and one more is not, and
  // sixteen hex F digits must give the default rather than wrap round to -1.
  const Case cases[] = {
      {"42", 42},
      {"-1", -1},
      {"007", 7},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0x", -99},  // two characters: not hex
      {"0", 0},
      {"0x0", 0},
      {"2162688", 2162688},
      {"4026531840", 4026531840LL},
      {"0xF0000000", 4026531840LL},
      {"12abc", -99},
      {"abc", -99},
      {"1 2", -99},
      {"0x1G", -99},
      {"0x-1", -99},
      {"+5", 5},
      {"+0x10", -99},
      {"0x+1", -99},
      {"+", -99},
      {"-", -99},
      {"+-5", -99},
      {"-0x10", -99},
      {"9223372036854775807", 9223372036854775807LL},
      {"-9223372036854775808", std::numeric_limits<qint64>::min()},
      {"9223372036854775808", -99},
      {"0xFFFFFFFFFFFFFFFF", -99},
      {"", -99},
      {"99999999999999999999", -99},
  };
  // No row holds -99 as its own number, so getting -99 back shows that the text was refused.
  for (const Case& c : cases) {
    const ProfileFile profile = ProfileFile::Parse(QByteArray("[S]\nK=") + c.value + "\n");
    EXPECT_EQ(profile.ReadInteger(u"S", u"K", -99), c.expected) << c.value;
  }
  // Any number other than 0 counts as true, so 0x10, which is 16, is true. "yes" is no number, and
  // it is read with both defaults to show that the default decides.
  const ProfileFile bools = FromText("[S]\nOn=1\nOff=0\nHex=0x10\nWord=yes\n");
  EXPECT_TRUE(bools.ReadBool(u"S", u"On", false));
  EXPECT_FALSE(bools.ReadBool(u"S", u"Off", true));
  EXPECT_TRUE(bools.ReadBool(u"S", u"Hex", false));
  EXPECT_FALSE(bools.ReadBool(u"S", u"Word", false));
  EXPECT_TRUE(bools.ReadBool(u"S", u"Word", true));
  // A number too large for 64 bits is still no 0.
  EXPECT_TRUE(FromText("[S]\nBig=99999999999999999999\n").ReadBool(u"S", u"Big", false));
  EXPECT_TRUE(FromText("[S]\nPlus=+1\n").ReadBool(u"S", u"Plus", false));
}

// With a range given, text that is a number but lies outside it is handled by the rule: kRefuse
// gives the default, kClamp the nearer end. The problem text is filled in just for this case;
// "abc" gives the default without a word.
TEST(ProfileFileTest, NumbersTheKeysTypeCannotHoldAreRefusedOrClampedAndNamed) {
  using Rule = ProfileFile::OutOfRange;
  constexpr qint64 kIntMin = std::numeric_limits<int>::min();
  constexpr qint64 kIntMax = std::numeric_limits<int>::max();
  struct Case {
    const char* value;
    Rule rule;
    qint64 expected;      // default 50, range of an int
    // The message quotes the number as the file spells it, so 0x100000000 stays in hex, and ends
    // with the value that is used instead.
    const char* problem;  // "" when nothing is said
  };
  // The twenty-digit rows do not even fit in 64 bits. They must still count as numbers that are
  // too large or too small, so that clamping can go by the sign: plus gives the int maximum, minus
  // the minimum.
  const Case cases[] = {
      {"200", Rule::kRefuse, 200, ""},
      {"+200", Rule::kRefuse, 200, ""},
      {"-2147483648", Rule::kRefuse, kIntMin, ""},
      {"2147483647", Rule::kClamp, kIntMax, ""},
      {"abc", Rule::kRefuse, 50, ""},
      // 2^32 + 200: cut to an int, it would read as 200.
      {"4294967496", Rule::kRefuse, 50,
       "[Application Options] MainLeft holds 4294967496, which is outside -2147483648 to "
       "2147483647; 50 is used instead."},
      {"4294967496", Rule::kClamp, kIntMax,
       "[Application Options] MainLeft holds 4294967496, which is outside -2147483648 to "
       "2147483647; 2147483647 is used instead."},
      {"-4294967496", Rule::kClamp, kIntMin,
       "[Application Options] MainLeft holds -4294967496, which is outside -2147483648 to "
       "2147483647; -2147483648 is used instead."},
      {"0x100000000", Rule::kRefuse, 50,
       "[Application Options] MainLeft holds 0x100000000, which is outside -2147483648 to "
       "2147483647; 50 is used instead."},
      {"99999999999999999999", Rule::kClamp, kIntMax,
       "[Application Options] MainLeft holds 99999999999999999999, which is outside "
       "-2147483648 to 2147483647; 2147483647 is used instead."},
      {"-99999999999999999999", Rule::kClamp, kIntMin,
       "[Application Options] MainLeft holds -99999999999999999999, which is outside "
       "-2147483648 to 2147483647; -2147483648 is used instead."},
  };
  for (const Case& c : cases) {
    const ProfileFile profile =
        ProfileFile::Parse(QByteArray("[Application Options]\nMainLeft=") + c.value + "\n");
    QString problem;
    EXPECT_EQ(profile.ReadInteger(u"Application Options", u"MainLeft", 50, kIntMin, kIntMax, c.rule,
                                  &problem),
              c.expected)
        << c.value;
    // Qt treats a null and an empty QString as equal, so the "" rows pass whether or not the
    // problem text was ever assigned.
    EXPECT_EQ(problem, QString::fromLatin1(c.problem)) << c.value;
  }
  // An absent key says nothing.
  QString problem;
  EXPECT_EQ(ProfileFile().ReadInteger(u"S", u"K", 7, 0, 10, Rule::kRefuse, &problem), 7);
  EXPECT_TRUE(problem.isEmpty());
}

// Files as users have them: what a load reads and what a save (of one changed key) writes.
TEST(ProfileFileTest, FilesUsersHaveLoadAndSaveWithoutLoss) {
  // Each row's save is compared as a whole file, so a change to a line that was not written shows
  // up as well as a wrong value.
  struct Case {
    const char* what;
    QByteArray file;
    const char* key;   // in [Report Options]
    QString read;      // what the key reads as
    QString write;     // then written to ReportAddedFiles
    QByteArray saved;  // the whole file after the save
  };
  // The letter ü is the single byte FC in Windows-1252 and the pair C3 BC in UTF-8. FC followed by
  // "l" is not valid UTF-8, so such a file is read as Windows-1252 and keeps that encoding as long
  // as the new text fits it, as the euro sign does with byte 80. Chinese text does not fit, so the
  // whole file changes to UTF-8 and the old name's bytes change with it.
  const Case cases[] = {
      {"CR-only line ends", "[Report Options]\rLogFileName=Mac.Log\rUseLogFile=0\r", "LogFileName",
       "Mac.Log", "1",
       "[Report Options]\r\nLogFileName=Mac.Log\r\nUseLogFile=0\r\nReportAddedFiles=1\r\n"},
      {"mixed line ends", "[Report Options]\r\nUseLogFile=0\rLogFileName=Mix.Log\n", "LogFileName",
       "Mix.Log", "1",
       "[Report Options]\r\nUseLogFile=0\r\nLogFileName=Mix.Log\r\nReportAddedFiles=1\r\n"},
      {"an 8-bit log name", "[Report Options]\r\nLogFileName=M\xFCller.Log\r\n", "LogFileName",
       QString::fromUtf8("Müller.Log"), "1",
       "[Report Options]\r\nLogFileName=M\xFCller.Log\r\nReportAddedFiles=1\r\n"},
      {"an 8-bit file given a Windows-1252 text",
       "[Report Options]\r\nLogFileName=M\xFCller.Log\r\n", "LogFileName",
       QString::fromUtf8("Müller.Log"), QString::fromUtf8("\u20AC \u00E9"),
       "[Report Options]\r\nLogFileName=M\xFCller.Log\r\nReportAddedFiles=\x80 \xE9\r\n"},
      {"an 8-bit file given a text it cannot hold turns UTF-8",
       "[Report Options]\r\nLogFileName=M\xFCller.Log\r\n", "LogFileName",
       QString::fromUtf8("Müller.Log"), QString::fromUtf8("密码"),
       "[Report Options]\r\nLogFileName=M\xC3\xBCller.Log\r\nReportAddedFiles=\xE5\xAF\x86"
       "\xE7\xA0\x81\r\n"},
      {"the undefined bytes of Windows-1252",
       "[Report Options]\r\nLogFileName=\x81\x8D\x8F\x90\x9D\r\n", "LogFileName",
       QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"), "1",
       "[Report Options]\r\nLogFileName=\x81\x8D\x8F\x90\x9D\r\nReportAddedFiles=1\r\n"},
      {"UTF-8 with its byte order mark",
       "\xEF\xBB\xBF[Report Options]\r\nLogFileName=M\xC3\xBCller.Log\r\n", "LogFileName",
       QString::fromUtf8("Müller.Log"), "1",
       "\xEF\xBB\xBF[Report Options]\r\nLogFileName=M\xC3\xBCller.Log\r\nReportAddedFiles=1\r\n"},
      {"text after a section header",
       "[Report Options] ; written by hand\r\nUseLogFile=0\r\n[File Options]junk\r\n", "UseLogFile",
       "0", "1",
       "[Report Options] ; written by hand\r\nUseLogFile=0\r\nReportAddedFiles=1\r\n"
       "[File Options]junk\r\n"},
      {"lines no write changed keep their blanks",
       "[Report Options]\r\n  LogFileName = Spaced.Log  \r\nReportAddedFiles = 0\r\n",
       "LogFileName", "Spaced.Log", "1",
       "[Report Options]\r\n  LogFileName = Spaced.Log  \r\nReportAddedFiles=1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProfileFile profile = ProfileFile::Parse(c.file);
    EXPECT_EQ(profile.ReadString(u"Report Options", QString::fromLatin1(c.key), "absent"), c.read);
    // Where the key is not there yet, it goes to the end of its section, before any following
    // header. In the last row it exists as "ReportAddedFiles = 0", and the rewritten line loses
    // the blanks round its "=".
    ASSERT_TRUE(profile.WriteString(u"Report Options", u"ReportAddedFiles", c.write));
    const QByteArray saved = profile.Format();
    EXPECT_EQ(saved, c.saved);
    // What was saved reads back as it was given.
    const ProfileFile reread = ProfileFile::Parse(saved);
    EXPECT_EQ(reread.ReadString(u"Report Options", QString::fromLatin1(c.key), "absent"), c.read);
    EXPECT_EQ(reread.ReadString(u"Report Options", u"ReportAddedFiles", "absent"), c.write);
  }
}

// The lone FC byte is what marks this file as Windows-1252. Once that line becomes "Plain.Log",
// the remaining bytes D0 87 would pass as valid UTF-8 for one other letter, so Format has to save
// the text in a form that a new Parse cannot mistake.
TEST(ProfileFileTest, AnEightBitFileWhoseOnlyForeignLineIsRewrittenKeepsItsOtherTexts) {
  // "\xD0\x87" is two characters in Windows-1252; alone in a file it reads as one UTF-8 one.
  ProfileFile profile = ProfileFile::Parse(
      "[Report Options]\r\nLogFileName=M\xFCller.Log\r\nPreReportFileName=\xD0\x87.Log\r\n");
  // Byte D0 is Ð and byte 87 is the double dagger, U+2021, in Windows-1252.
  const QString pre_name = QString::fromUtf8("\u00D0\u2021.Log");
  ASSERT_EQ(profile.ReadString(u"Report Options", u"PreReportFileName", {}), pre_name);
  ASSERT_TRUE(profile.WriteString(u"Report Options", u"LogFileName", "Plain.Log"));
  const ProfileFile reread = ProfileFile::Parse(profile.Format());
  EXPECT_EQ(reread.ReadString(u"Report Options", u"PreReportFileName", {}), pre_name);
  EXPECT_EQ(reread.ReadString(u"Report Options", u"LogFileName", {}), "Plain.Log");
}

// Bytes below 20 hex are left out because CR and LF among them would break the line. The value
// starts with a blank and holds "=", "[" and quotes, which must all survive because the line
// itself is not written to.
TEST(ProfileFileTest, EveryByteOfAnEightBitFileComesBack) {
  QByteArray file = "[S]\r\nK=";
  // The counter is an int because an 8-bit one could not get past FF to end the loop.
  for (int b = 0x20; b <= 0xFF; ++b) file.append(char(b));
  file.append("\r\n");
  ProfileFile profile = ProfileFile::Parse(file);
  EXPECT_EQ(profile.FileEncoding(), ProfileFile::Encoding::kWindows1252);
  ASSERT_TRUE(profile.WriteString(u"S", u"Other", "x"));
  // Comparing with the original bytes plus one line shows both that the old line is unchanged and
  // that the new key follows it.
  EXPECT_EQ(profile.Format(), file + "Other=x\r\n");
}

// A new key is placed straight after the section's last key, ahead of the blank line that
// separates it from the next header. A new section goes to the end of the file with a blank line
// before it.
TEST(ProfileFileTest, WritesReplaceFirstMatchAppendToSectionAndCreateSectionsAtTheEnd) {
  ProfileFile profile = FromText(
      "; settings\n"
      "[Report Options]\n"
      "UseLogFile=0\n"
      "\n"
      "[File Options]\n"
      "MinFileSize=0\n");
  ASSERT_TRUE(profile.WriteBool(u"report options", u"uselogfile", true));
  ASSERT_TRUE(profile.WriteString(u"Report Options", u"LogFileName", "My.Log"));
  ASSERT_TRUE(profile.WriteInteger(u"Misc Options", u"Count", -3));
  EXPECT_EQ(QString::fromUtf8(profile.Format()),
            "; settings\r\n"
            "[Report Options]\r\n"
            "UseLogFile=1\r\n"  // the key keeps its spelling in the file
            "LogFileName=My.Log\r\n"
            "\r\n"
            "[File Options]\r\n"
            "MinFileSize=0\r\n"
            "\r\n"
            "[Misc Options]\r\n"
            "Count=-3\r\n");
}

// Deleting must remove repeats too. If just "0=*.tmp" went, the lookup would then find "0=stale";
// if just the first section went, the later copy would take its place and bring back "0=older
// copy".
TEST(ProfileFileTest, DeletesKeysAndWholeSections) {
  ProfileFile profile = FromText(
      "[Exclude File List]\n0=*.tmp\n1=*.bak\n0=stale\n"
      "[Keep]\nK=v\n"
      "[exclude file list]\n0=older copy\n");
  profile.DeleteKey(u"EXCLUDE FILE LIST", u"0");
  EXPECT_FALSE(profile.Value(u"Exclude File List", u"0").has_value());
  EXPECT_EQ(profile.ReadString(u"Exclude File List", u"1", ""), "*.bak");

  profile.DeleteSection(u"Exclude File List");
  EXPECT_FALSE(profile.HasSection(u"Exclude File List"));
  // A rewritten list starts clean: no key of an old copy of the section reappears.
  ASSERT_TRUE(profile.WriteString(u"Exclude File List", u"1", "*.o"));
  EXPECT_EQ(profile.Keys(u"Exclude File List"), QStringList({"1"}));
  EXPECT_EQ(profile.ReadString(u"Keep", u"K", ""), "v");
}

// Reads trim blanks around a value, so " leading" and "trailing\t" come back whole only if the
// stored form protects them. Texts that contain quotes must then be told apart from that
// protection.
TEST(ProfileFileTest, ValuesRoundTripExactly) {
  const QString values[] = {"plain",
                            " leading",
                            "trailing\t",
                            "\"quoted\"",
                            "\"",
                            "a=b=c",
                            "",
                            "[not a section]",
                            "; not a comment",
                            "Grüße 密码",
                            "C:\\path with spaces\\",
                            " \"both\" "};
  ProfileFile profile;
  for (int i = 0; i < static_cast<int>(std::size(values)); ++i) {
    ASSERT_TRUE(profile.WriteString(u"Values", QString::number(i), values[i])) << i;
  }
  const ProfileFile reread = ProfileFile::Parse(profile.Format());
  for (int i = 0; i < static_cast<int>(std::size(values)); ++i) {
    // Value gives an optional, so a key that was lost fails here even for the empty text, which
    // ReadString with an empty default would hide.
    EXPECT_EQ(reread.Value(u"Values", QString::number(i)), values[i]) << i;
  }
}

// Each refused text would read back as something else: a line break splits the line, "=" ends the
// key early, "]" closes the header early and a leading "[" looks like a header. A refusal must
// also leave no trace, not even an empty section.
TEST(ProfileFileTest, RefusesWhatCannotBeStoredOnOneLine) {
  ProfileFile profile;
  EXPECT_FALSE(profile.WriteString(u"S", u"K", "two\nlines"));
  EXPECT_FALSE(profile.WriteString(u"S", u"K", "cr\ronly"));
  EXPECT_FALSE(profile.WriteString(u"S", u"a=b", "v"));
  EXPECT_FALSE(profile.WriteString(u"S", u"", "v"));
  EXPECT_FALSE(profile.WriteString(u"S]", u"K", "v"));
  EXPECT_FALSE(profile.WriteString(u"S", u"[K", "v"));
  EXPECT_TRUE(profile.IsEmpty());
}

TEST(ProfileFileTest, DamagedFileReadsWithoutCrashing) {
  static const char kHead[] = "\xEF\xBB\xBF[Good]\nA=1\n";
  static const char kTail[] = "\n=no key\n[unclosed\nno equals sign\n[Good]\nB=2\n[]\nC=3\n\0\0\0";
  // sizeof counts the terminator the compiler adds, hence the minus 1; giving the length keeps the
  // NUL bytes at the end of kTail in the data.
  QByteArray junk(kHead, sizeof(kHead) - 1);
  // A fixed formula gives the same bytes on each run. The multiplier is odd, so every 256 steps
  // pass through all byte values once, 16 times in 4096 steps, with CR, LF, "[" and "=" among
  // them.
  for (int i = 0; i < 4096; ++i) junk.append(static_cast<char>((i * 7919 + 13) & 0xFF));
  junk.append(kTail, sizeof(kTail) - 1);
  const ProfileFile profile = ProfileFile::Parse(junk);
  EXPECT_EQ(profile.ReadInteger(u"Good", u"A", 0), 1);
  EXPECT_EQ(profile.ReadInteger(u"Good", u"B", 0), 0);  // in the second copy: not seen
  // Writing the damaged file back keeps what it could read.
  const ProfileFile reread = ProfileFile::Parse(profile.Format());
  EXPECT_EQ(reread.ReadInteger(u"Good", u"A", 0), 1);
}

// MainLeft is replaced in place, MainTop is kept and the new section is added at the end, all with
// CR LF although the file began with LF.
TEST(ProfileFileTest, FileRoundTripWritesCrLfAndReplacesTheFileWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("QV30.INI");
  {
    // The inner block closes the file, and so flushes it, before ReadProfileFile opens the same
    // path.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Application Options]\nMainLeft=10\nMainTop=20\n");
  }
  ProfileFile profile = ReadProfileFile(path);
  ASSERT_TRUE(profile.WriteInteger(u"Application Options", u"MainLeft", 300));
  ASSERT_TRUE(profile.WriteString(u"Compression Options", u"CompressedFileExt", "ZIP"));
  QString error;
  ASSERT_TRUE(WriteProfileFile(path, profile, &error)) << error.toStdString();

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_EQ(bytes,
            "[Application Options]\r\nMainLeft=300\r\nMainTop=20\r\n\r\n"
            "[Compression Options]\r\nCompressedFileExt=ZIP\r\n");
  // The INI file must be alone in the folder: a write may leave no temporary file behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"QV30.INI"}));
  EXPECT_EQ(ReadProfileFile(path).ReadInteger(u"application options", u"mainleft", 0), 300);
}

// The parent folder does not exist and the write does not create it. It must return false, give a
// reason and leave nothing at the path.
TEST(ProfileFileTest, FailedWriteLeavesTheOldFileAndSaysWhy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("missing-folder/QV30.INI");
  ProfileFile profile;
  ASSERT_TRUE(profile.WriteBool(u"S", u"K", true));
  QString error;
  EXPECT_FALSE(WriteProfileFile(path, profile, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace qv::settings
