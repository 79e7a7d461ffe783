// Failures of the platform while an archive or an expanded file is written: the result says
// what went wrong, the archive or the file already there stays as it was, and no temporary
// is left behind.
#include <cerrno>

#include "ZipFixture.h"
#include "platform/FaultPlatform.h"

namespace qv::zip::test {
namespace {

constexpr qint64 kTime1 = 1700000000;
constexpr qint64 kTime2 = 1700003600;

struct FaultCase {
  const char* what;
  platform::FaultOp op;
  int error;
  int64_t after_bytes;
  int expected;
};

class WriteFaultsTest : public ZipFixture {
 protected:
  void SetUp() override {
    ZipFixture::SetUp();
    zip_.SetPlatform(&faults_);
  }

  QStringList Temporaries(const QString& folder) const {
    return QDir(folder).entryList({".quorvane-*"}, QDir::Files | QDir::Hidden);
  }

  platform::FaultPlatform faults_{platform::DefaultPlatform()};
};

TEST_F(WriteFaultsTest, AFailedArchiveWriteLeavesTheArchiveAsItWas) {
  const FaultCase cases[] = {
      {"disk full at once", platform::FaultOp::kWrite, ENOSPC, 0, kZipDiskFull},
      {"disk full in the data", platform::FaultOp::kWrite, ENOSPC, 70000, kZipDiskFull},
      {"failing close", platform::FaultOp::kCommit, EIO, 0, kZipTempFile},
      {"no temporary", platform::FaultOp::kCreateTemp, EIO, 0, kZipTempFile},
      {"folder not writable", platform::FaultOp::kCreateTemp, EACCES, 0, kZipAccess},
  };
  const QString a = MakeFile("src/a.txt", "alpha", kTime1);
  ASSERT_EQ(AddFiles({a}), kZipOk);
  const QByteArray before = ReadAll(archive_);
  zip_.SetCompression(0);  // stored: the entry's data is as long as the file
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString b = MakeFile("src/b.bin", QByteArray(200000, 'b'), kTime2);
    faults_.ClearFaults();
    faults_.Fail(c.op, "src.zip", c.error, c.after_bytes);
    EXPECT_EQ(AddFiles({a, b}), c.expected);
    faults_.ClearFaults();
    EXPECT_EQ(ReadAll(archive_), before);
    EXPECT_EQ(Temporaries(source_), QStringList());
  }
  // Once the disk has room again the same files go in.
  EXPECT_EQ(AddFiles({a, source_ + "/b.bin"}), kZipOk);
  EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(WriteFaultsTest, AFailedExpandLeavesTheFileThereAsItWas) {
  const QString a = MakeFile("src/a.txt", QByteArray(100000, 'n'), kTime2);
  ASSERT_EQ(AddFiles({a}), kZipOk);
  const QString out = Path("out");
  const QString old = MakeFile("out/a.txt", "older file", kTime1);
  const FaultCase cases[] = {
      {"disk full", platform::FaultOp::kWrite, ENOSPC, 5000, kZipDiskFull},
      {"failing close", platform::FaultOp::kCommit, EIO, 0, kZipAccess},
      {"no temporary", platform::FaultOp::kCreateTemp, EACCES, 0, kZipAccess},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    faults_.ClearFaults();
    faults_.Fail(c.op, "a.txt", c.error, c.after_bytes);
    messages_.clear();
    zip_.SetZipFileName(archive_);
    zip_.SetExtractDirectory(out);
    EXPECT_EQ(zip_.ZipExtract(kExtractUpdate), c.expected);
    EXPECT_EQ(ReadAll(old), "older file");
    EXPECT_EQ(Temporaries(out), QStringList());
    EXPECT_TRUE(messages_.join("\n").startsWith("Could not write file: " + old))
        << messages_.join("\n").toStdString();
    // A full disk is named by its mount point, the way a copy that does not fit is.
    if (c.error == ENOSPC) {
      const QString mount = QString::fromStdString(faults_.MountPointOf(old.toStdString()));
      EXPECT_EQ(messages_.join("\n"), "Could not write file: " + old + " (Target Drive \"" +
                                          mount + "\" Does Not Have Enough Available Space!)");
    }
  }
}

}  // namespace
}  // namespace qv::zip::test
