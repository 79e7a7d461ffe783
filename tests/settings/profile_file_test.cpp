#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "settings/ProfileFile.h"

namespace qv::settings {
namespace {

ProfileFile FromText(const char* text) { return ProfileFile::Parse(QByteArray(text)); }

TEST(ProfileFileTest, LooksUpSectionsAndKeysWithoutRegardToCase) {
  const ProfileFile profile = FromText(
      "[Report Options]\n"
      "LogFileName=Quorvane.Log\n"
      "[File Options]\r\n"
      "MinFileSize = 10 \r\n");
  EXPECT_EQ(profile.ReadString(u"report options", u"LOGFILENAME", "x"), "Quorvane.Log");
  EXPECT_EQ(profile.ReadString(u"FILE OPTIONS", u"minfilesize", "x"), "10");
  EXPECT_TRUE(profile.HasSection(u"file options"));
  EXPECT_EQ(profile.ReadString(u"File Options", u"LogFileName", "dflt"), "dflt");
}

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

TEST(ProfileFileTest, EmptyValueIsNotAbsent) {
  const ProfileFile profile = FromText("[S]\nEmpty=\nBlank=   \n");
  EXPECT_EQ(profile.ReadString(u"S", u"Empty", "default"), "");
  EXPECT_EQ(profile.ReadString(u"S", u"Blank", "default"), "");
  EXPECT_EQ(profile.ReadString(u"S", u"Absent", "default"), "default");
  // For integers an empty value is not a number, so the default stands.
  EXPECT_EQ(profile.ReadInteger(u"S", u"Empty", 7), 7);
}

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

TEST(ProfileFileTest, IntegersFollowTheHexRule) {
  struct Case {
    const char* value;
    qint64 expected;  // with default -99
  };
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
      {"+5", -99},
      {"", -99},
      {"99999999999999999999", -99},
  };
  for (const Case& c : cases) {
    const ProfileFile profile = ProfileFile::Parse(QByteArray("[S]\nK=") + c.value + "\n");
    EXPECT_EQ(profile.ReadInteger(u"S", u"K", -99), c.expected) << c.value;
  }
  const ProfileFile bools = FromText("[S]\nOn=1\nOff=0\nHex=0x10\nWord=yes\n");
  EXPECT_TRUE(bools.ReadBool(u"S", u"On", false));
  EXPECT_FALSE(bools.ReadBool(u"S", u"Off", true));
  EXPECT_TRUE(bools.ReadBool(u"S", u"Hex", false));
  EXPECT_FALSE(bools.ReadBool(u"S", u"Word", false));
  EXPECT_TRUE(bools.ReadBool(u"S", u"Word", true));
}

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
    EXPECT_EQ(reread.Value(u"Values", QString::number(i)), values[i]) << i;
  }
}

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
  QByteArray junk(kHead, sizeof(kHead) - 1);
  for (int i = 0; i < 4096; ++i) junk.append(static_cast<char>((i * 7919 + 13) & 0xFF));
  junk.append(kTail, sizeof(kTail) - 1);
  const ProfileFile profile = ProfileFile::Parse(junk);
  EXPECT_EQ(profile.ReadInteger(u"Good", u"A", 0), 1);
  EXPECT_EQ(profile.ReadInteger(u"Good", u"B", 0), 0);  // in the second copy: not seen
  // Writing the damaged file back keeps what it could read.
  const ProfileFile reread = ProfileFile::Parse(profile.Format());
  EXPECT_EQ(reread.ReadInteger(u"Good", u"A", 0), 1);
}

TEST(ProfileFileTest, FileRoundTripWritesCrLfAndReplacesTheFileWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("QV30.INI");
  {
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
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"QV30.INI"}));
  EXPECT_EQ(ReadProfileFile(path).ReadInteger(u"application options", u"mainleft", 0), 300);
}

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
