// A batch whose first target drive fills up: the folder is abandoned and the next item
// still runs, asked about when messages are shown and without a box when they are off.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "batch/BatchRows.h"
#include "batch/StartedWindow.h"

namespace qv::test {
namespace {

using namespace batch;

class BatchDiskFullTest : public StartedWindowTest {
 protected:
  BatchDiskFullTest() {
    WriteIni("[File Options]\r\nDeleteUnmatchedWarningDelay=0\r\n");
    Start();
  }
  ~BatchDiskFullTest() override {
    if (mounted_) umount2(small_.toLocal8Bit().constData(), MNT_DETACH);
  }
  // A 64 KiB tmpfs as the first item's target; false when this process may not mount.
  bool MountSmallTarget() {
    small_ = Folder("small");
    if (geteuid() != 0) return false;
    mounted_ = mount("tmpfs", small_.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") == 0;
    return mounted_;
  }
  void Load(const std::vector<BatchRow>& rows) {
    const QString path = data.path() + "/Run.SNC";
    WriteBatch(path, "Disk full", rows);
    services.dialogs.open_answers.push_back(path);
    form->OpenBatchForSync.Click();
  }

  QString small_;
  bool mounted_ = false;
};

TEST_F(BatchDiskFullTest, AFullTargetDriveAbandonsTheFolderAndTheNextItemRuns) {
  if (!MountSmallTarget()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const QString s1 = Folder("s1"), s2 = Folder("s2"), d2 = Folder("d2");
  WriteFile(s1 + "/big.bin", QByteArray(512 * 1024, 'x'));
  WriteFile(s2 + "/a.txt", "second item");

  for (bool boxes : {false, true}) {
    SCOPED_TRACE(boxes ? "messages shown, Yes answered" : "messages off");
    QFile::remove(d2 + "/a.txt");
    services.boxes.shown.clear();
    Load({DefaultRow(1, s1, small_), DefaultRow(2, s2, d2)});
    ASSERT_TRUE(form->RunBatchList.Checked());
    form->DisplayMessages.SetChecked(boxes);
    if (boxes) services.boxes.Answer(form::ModalResult::Yes);
    form->SyncButton.Click();

    EXPECT_EQ(ReadFile(d2 + "/a.txt"), "second item");
    EXPECT_FALSE(QFile::exists(small_ + "/big.bin"));
    const QString log = QString::fromUtf8(ReadProgramFile("Quorvane.Log"));
    EXPECT_TRUE(log.contains("Disk Full Error:")) << log.toStdString();
    if (boxes) {
      ASSERT_FALSE(services.boxes.shown.empty());
      EXPECT_TRUE(services.boxes.Texts().front().startsWith("Disk full error, drive: "))
          << services.boxes.Texts().front().toStdString();
      EXPECT_TRUE(
          services.boxes.Texts().front().endsWith("Do you want to continue batch processing?"));
    }
  }
}

}  // namespace
}  // namespace qv::test
