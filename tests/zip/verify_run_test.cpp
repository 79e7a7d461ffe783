// Verify copied files with Use Compression, against a target that corrupts what is written to
// it: an archive a compress run wrote is read back and tested before it replaces the old one,
// an expanded file is read back and compared before it takes its name. A copy that differs
// fails ("Could Not Verify File:") and the old archive or file stays; without verification
// the damage reaches the disk.
#include <gtest/gtest.h>

#include "platform/FaultPlatform.h"
#include "zip/ZipWindowFixture.h"

namespace qv::test {
namespace {

using platform::FaultOp;

class VerifyRunTest : public ZipWindowTest {
 protected:
  VerifyRunTest() {
    faults = std::make_unique<platform::FaultPlatform>(platform::DefaultPlatform());
    form.reset();
    MakeWindow(faults.get());
    form->ApplySettingsDefaults();
    form->DisplayMessages.SetChecked(false);
    form->CreateSubFolder.SetChecked(false);
  }
  ~VerifyRunTest() override { form.reset(); }

  // Data that deflates to more than a few kilobytes, so a byte early in it is entry data.
  static QByteArray Data(int size, int seed) {
    QByteArray data(size, 0);
    uint32_t x = 2463534242u + uint32_t(seed);
    for (int i = 0; i < size; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      data[i] = char(x & 0xFF);
    }
    return data;
  }

  // Whether an archive's every entry reads back sound, as the Test command checks it.
  static bool ArchiveSound(const QString& archive) {
    zip::ZipControl tester;
    tester.SetZipFileName(archive);
    return tester.ZipTest() == zip::kZipOk;
  }

  std::unique_ptr<platform::FaultPlatform> faults;
};

TEST_F(VerifyRunTest, ACorruptedArchiveIsCaughtAndTheOldOneStays) {
  const QString archive = dst + "/dst.ZIP";
  WriteFile(src + "/a.bin", Data(64 * 1024, 1), t_old);
  RunCompressed(true);
  ASSERT_TRUE(ArchiveSound(archive));
  const QByteArray old_archive = ReadFile(archive);

  for (const bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "verified" : "not verified");
    form->ReportForm1->List(ui::TMainSyncForm::ReportMessages).Clear();
    form->Run.OperationFailed = false;
    WriteFile(src + "/a.bin", Data(64 * 1024, verify ? 2 : 3), t_new.addSecs(verify ? 0 : 60));
    form->VerifyCopies.SetChecked(verify);
    faults->ClearFaults();
    faults->Fail(FaultOp::kFlip, "dst.ZIP", 0, 5001);

    RunCompressed(true);

    EXPECT_GE(faults->Hits(FaultOp::kFlip), 1);
    if (verify) {
      EXPECT_EQ(ReadFile(archive), old_archive);
      EXPECT_TRUE(MessagesContain("Could Not Verify File:    " + archive))
          << Messages().join('\n').toStdString();
      EXPECT_TRUE(form->Run.OperationFailed);
      EXPECT_TRUE(SyncLog().contains("Could Not Verify File: " + archive))
          << SyncLog().toStdString();
    } else {
      EXPECT_NE(ReadFile(archive), old_archive);
      EXPECT_FALSE(ArchiveSound(archive));  // the fault really reaches the disk
    }
    EXPECT_EQ(FilesIn(dst), QStringList{"dst.ZIP"});  // no temporary is left
  }
}

TEST_F(VerifyRunTest, ACorruptedExpandedFileIsCaughtAndTheOldFileStays) {
  // The source's archive, made before any fault is set.
  const QByteArray data = Data(64 * 1024, 4);
  WriteFile(root.path() + "/pack/a.bin", data, t_new);
  WriteFile(root.path() + "/pack/b.txt", "bravo", t_new);
  zip::ZipControl maker;
  maker.SetZipFileName(src + "/src.ZIP");
  maker.FilesToProcess() = QStringList{root.path() + "/pack/a.bin", root.path() + "/pack/b.txt"};
  ASSERT_EQ(maker.ZipAdd(zip::kAddAll), zip::kZipOk);

  for (const bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "verified" : "not verified");
    form->ReportForm1->List(ui::TMainSyncForm::ReportMessages).Clear();
    form->Run.OperationFailed = false;
    WriteFile(dst + "/a.bin", "the old file", t_old);
    QFile::remove(dst + "/b.txt");
    form->VerifyCopies.SetChecked(verify);
    faults->ClearFaults();
    faults->Fail(FaultOp::kFlip, "a.bin", 0, 5000);

    RunCompressed(false);

    EXPECT_EQ(ReadFile(dst + "/b.txt"), "bravo");
    if (verify) {
      EXPECT_EQ(ReadFile(dst + "/a.bin"), "the old file");
      EXPECT_TRUE(MessagesContain("Could Not Verify File:    " + dst + "/a.bin"))
          << Messages().join('\n').toStdString();
      EXPECT_TRUE(form->Run.OperationFailed);
    } else {
      const QByteArray copied = ReadFile(dst + "/a.bin");
      ASSERT_EQ(copied.size(), data.size());
      EXPECT_NE(copied[5000], data[5000]);  // byte 5001 differs: the fault reaches the disk
    }
    EXPECT_EQ(FilesIn(dst), (QStringList{"a.bin", "b.txt"}));
  }
}

// Without a fault, verified compress and expand runs write what they always did, and the
// log says how many were verified.
TEST_F(VerifyRunTest, SoundArchivesAndFilesPassAndAreCounted) {
  WriteFile(src + "/a.bin", Data(64 * 1024, 5), t_old);
  WriteFile(src + "/b.txt", "bravo", t_old);
  form->VerifyCopies.SetChecked(true);
  RunCompressed(true);
  EXPECT_TRUE(ArchiveSound(dst + "/dst.ZIP"));
  EXPECT_FALSE(form->Run.OperationFailed) << Messages().join('\n').toStdString();
  EXPECT_EQ(form->Run.FilesVerified, 1);  // the archive

  const QString out = root.path() + "/out";
  QDir().mkpath(out);
  form->DirectoryListBox1.SetDirectory(dst);
  form->DirectoryListBox2.SetDirectory(out);
  form->UseCompression.SetChecked(true);
  form->CompressExpand.SetItemIndex(1);
  form->SyncButton.Click();
  EXPECT_EQ(ReadFile(out + "/a.bin"), Data(64 * 1024, 5));
  EXPECT_EQ(ReadFile(out + "/b.txt"), "bravo");
  EXPECT_FALSE(form->Run.OperationFailed) << Messages().join('\n').toStdString();
  EXPECT_EQ(form->Run.FilesVerified, 2);  // the two files
  EXPECT_TRUE(SyncLog().contains("     2 Files verified")) << SyncLog().toStdString();
}

}  // namespace
}  // namespace qv::test
