// Repairing archives: a sound one is left alone, a damaged one keeps what can be read, and
// one with nothing readable is reported as beyond repair and left as it was.
#include <QFileInfo>

#include "ZipFixture.h"

namespace qv::zip::test {
namespace {

constexpr qint64 kTime1 = 1700000001;

class FixTest : public ZipFixture {
 protected:
  // Three entries that do not compress, so that their data takes known room in the file.
  void MakeThreeEntries() {
    QStringList paths;
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
      QByteArray data;
      uint32_t seed = uint32_t(name[0]);
      for (int i = 0; i < 40000; ++i) {
        seed = seed * 1103515245u + 12345u;
        data.append(char(seed >> 16));
      }
      paths << MakeFile(QString("src/") + name, data, kTime1);
    }
    ASSERT_EQ(AddFiles(paths), kZipOk);
  }

  void WriteBytes(const QByteArray& bytes) {
    QFile file(archive_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  int Fix() {
    zip_.SetZipFileName(archive_);
    return zip_.ZipFix(1);
  }
};

TEST_F(FixTest, SoundArchiveIsFineAndUntouched) {
  MakeThreeEntries();
  const QByteArray before = ReadAll(archive_);
  QStringList fixing;
  zip_.OnFixing = [&](const ZipEntryInfo& info) { fixing << info.FileName; };
  EXPECT_EQ(Fix(), kZipOk);
  EXPECT_EQ(fixing, (QStringList{"a.bin", "b.bin", "c.bin"}));
  EXPECT_EQ(ReadAll(archive_), before);
}

TEST_F(FixTest, TruncatedArchiveKeepsTheEntriesThatCanBeRead) {
  MakeThreeEntries();
  const QByteArray whole = ReadAll(archive_);
  // Cut in the middle of the third entry's data: no central directory remains.
  WriteBytes(whole.left(whole.size() - 20000));
  EXPECT_EQ(Fix(), kZipRepaired);
  EXPECT_EQ(zip_.FixKept(), (QStringList{"a.bin", "b.bin"}));
  EXPECT_EQ(zip_.FixLost(), QStringList{"c.bin"});
  EXPECT_EQ(skipped_["c.bin"], SkipReason::kDamaged);
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries["a.bin"].Modified.toSecsSinceEpoch(), kTime1);
  zip_.SetZipFileName(archive_);
  EXPECT_EQ(zip_.ZipTest(), kZipOk);
  EXPECT_EQ(Fix(), kZipOk);
  if (HaveTool("unzip")) {
    EXPECT_EQ(RunTool("unzip", {"-t", archive_}).exit_code, 0);
  }
}

TEST_F(FixTest, DamagedEntryInAReadableArchiveIsDroppedAndTheRestKeptAsIs) {
  MakeThreeEntries();
  QByteArray bytes = ReadAll(archive_);
  const QByteArray b_data = ReadAll(source_ + "/b.bin");
  const int at = bytes.indexOf(b_data.mid(1000, 64));
  ASSERT_GT(at, 0);
  bytes[at + 10] = char(bytes[at + 10] ^ 0x55);
  WriteBytes(bytes);
  EXPECT_EQ(Fix(), kZipRepaired);
  EXPECT_EQ(zip_.FixLost(), QStringList{"b.bin"});
  auto entries = Entries();
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries.count("a.bin") && entries.count("c.bin"));
  zip_.SetZipFileName(archive_);
  EXPECT_EQ(zip_.ZipTest(), kZipOk);
}

TEST_F(FixTest, GarbageIsBeyondRepairAndLeftAsItWas) {
  QByteArray garbage;
  for (int i = 0; i < 5000; ++i) garbage.append(char(i * 7 + 3));
  WriteBytes(garbage);
  EXPECT_EQ(Fix(), kZipBeyondRepair);
  EXPECT_EQ(ReadAll(archive_), garbage);
  // No staging folder or half-built archive is left behind.
  const QStringList left =
      QDir(source_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  EXPECT_EQ(left, QStringList{"src.zip"});
}

TEST_F(FixTest, EncryptedEntriesSurviveARepair) {
  const QString a = MakeFile("src/a.txt", QByteArray(30000, 'a'), kTime1);
  const QString b = MakeFile("src/b.txt", QByteArray(30000, 'b'), kTime1);
  zip_.SetPassword("pw");
  ASSERT_EQ(AddFiles({a, b}), kZipOk);
  const QByteArray whole = ReadAll(archive_);
  WriteBytes(whole.left(whole.size() - 40));  // only the directory is damaged
  EXPECT_EQ(Fix(), kZipRepaired);
  EXPECT_EQ(zip_.FixKept(), (QStringList{"a.txt", "b.txt"}));
  auto entries = Entries();
  EXPECT_TRUE(entries["a.txt"].Encrypted);
  zip_.SetZipFileName(archive_);
  zip_.SetExtractDirectory(Path("out"));
  EXPECT_EQ(zip_.ZipExtract(kExtractAll), kZipOk);
  EXPECT_EQ(ReadAll(Path("out/b.txt")), QByteArray(30000, 'b'));
}

}  // namespace
}  // namespace qv::zip::test
