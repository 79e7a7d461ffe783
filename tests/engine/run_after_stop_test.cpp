// A run after a stopped run: whatever the stopped run was doing when the stop came (copying
// a large file, listing a folder, counting down to the deletion of unmatched items), the
// next run lists and compares both trees afresh and does all that is left to do.
#include <gtest/gtest.h>

#include <functional>

#include "ui/DelTFrm.h"
#include "engine/RunFixture.h"
#include "form/Services.h"

namespace qv::test {
namespace {

constexpr int kBigSize = 48 * 1024 * 1024;

class RunAfterStopTest : public RunTest {
 protected:
  ~RunAfterStopTest() override { form::Services::App().OnModalStarted = nullptr; }

  // a.txt, sub/c.txt and a large sub/big.bin to copy; the target holds two files the source
  // lacks.
  void MakeTrees() {
    WriteFile(src + "/a.txt", "alpha", t_new);
    WriteFile(src + "/sub/big.bin", QByteArray(kBigSize, 'b'), t_new);
    WriteFile(src + "/sub/c.txt", "charlie", t_new);
    WriteFile(dst + "/sub/old0.txt", "old", t_old);
    WriteFile(dst + "/sub/old1.txt", "old", t_old);
  }

  // Presses Stop once, the first time `when` holds after a change of a status text.
  void StopWhen(std::function<bool()> when) {
    for (form::Control* c : {static_cast<form::Control*>(&form->StatusPanel),
                             static_cast<form::Control*>(&form->CurrentFileName)}) {
      QObject::connect(c, &form::Control::changed, [this, when] {
        if (!stop_pressed_ && form->Run.StopState == 0 && when()) {
          stop_pressed_ = true;
          form->StopButton.Click();
        }
      });
    }
  }

  // The second run, without a stop: what it logs and what the target then holds.
  void RunAgainAndExpectEverythingDone() {
    ASSERT_TRUE(stop_pressed_);  // (and so no further stop)
    QFile::remove(home.Path() + "Quorvane.Log");
    Synchronize();
    const QString log = SyncLog();
    EXPECT_TRUE(log.contains("Synchronization Completed: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("     3 Files checked.\r\n")) << log.toStdString();
    EXPECT_FALSE(form->LastRunStopped);
    EXPECT_EQ(form->StatusPanel.Caption(), "Done!");
    const QString out = form->CreateSubFolder.Checked() ? dst + "/src" : dst;
    EXPECT_EQ(ReadFile(out + "/a.txt"), "alpha");
    EXPECT_EQ(QFileInfo(out + "/sub/big.bin").size(), kBigSize);
    EXPECT_EQ(ReadFile(out + "/sub/c.txt"), "charlie");
  }

  bool stop_pressed_ = false;
};

TEST_F(RunAfterStopTest, StopInsideALargeCopy) {
  MakeTrees();
  // With the target sub-folder named after the source, as a first start has it.
  form->CreateSubFolder.SetChecked(true);
  // Stop comes while the large file of the last folder is being copied (made ahead by the
  // copy workers, and finished at the end of the walk); the question is answered Yes.
  StopWhen([this] { return form->CurrentFileName.Caption() == "big.bin"; });
  services.boxes.Answer(form::ModalResult::Yes);
  Synchronize();
  EXPECT_TRUE(SyncLog().contains("Synchronization Stopped: ")) << SyncLog().toStdString();
  EXPECT_TRUE(form->LastRunStopped);
  RunAgainAndExpectEverythingDone();
}

TEST_F(RunAfterStopTest, StopInsideAListing) {
  MakeTrees();
  // The target folder SUB is being listed (its two files) when Stop comes.
  StopWhen([this] { return form->StatusPanel.Caption() == "Synchronizing folder: SUB"; });
  services.boxes.Answer(form::ModalResult::Yes);
  Synchronize();
  EXPECT_TRUE(SyncLog().contains("Synchronization Stopped: "));
  EXPECT_TRUE(form->LastRunStopped);
  EXPECT_FALSE(QFileInfo::exists(dst + "/sub/c.txt"));
  RunAgainAndExpectEverythingDone();
}

TEST_F(RunAfterStopTest, StopInTheDeletionCountdown) {
  MakeTrees();
  form->SetDeleteUnmatchedQuietly(true);
  form->DeleteUnmatched.SetTag(5);
  form->ReplicateFolders.SetChecked(true);
  // The first countdown is stopped with Esc (its cancel button) after a tick; the second
  // runs out.
  int warnings = 0;
  form::Services::App().OnModalStarted = [&](form::Form& f) {
    auto* w = dynamic_cast<engine::TFileDelTimer*>(&f);
    if (!w) return;
    ++warnings;
    w->Timer1.Fire();
    if (warnings == 1) {
      stop_pressed_ = true;
      ASSERT_TRUE(w->Button2.Cancel());
      w->Button2.Click();
      return;
    }
    for (int i = 0; i < 5 && w->Timer1.TimerEnabled(); ++i) w->Timer1.Fire();
  };
  Synchronize();
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(QFileInfo::exists(dst + "/sub/old0.txt"));
  // The copies go again, so that the next run has everything to do once more.
  for (const QString name : {"/a.txt", "/sub/big.bin", "/sub/c.txt"}) {
    ASSERT_TRUE(QFile::remove(dst + name)) << name.toStdString();
  }

  RunAgainAndExpectEverythingDone();
  EXPECT_EQ(warnings, 2);
  EXPECT_FALSE(QFileInfo::exists(dst + "/sub/old0.txt"));
  EXPECT_FALSE(QFileInfo::exists(dst + "/sub/old1.txt"));
}

}  // namespace
}  // namespace qv::test
