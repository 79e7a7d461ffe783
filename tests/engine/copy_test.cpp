// The copy of one file: what the copy carries, read-only targets, and what a failure or a
// stop in the middle leaves behind (never a partial file under the target's name).
#include <gtest/gtest.h>

#include <QObject>
#include <cerrno>

#include "engine/SyncFixture.h"
#include "platform/FaultPlatform.h"

using qv::engine::StepResult;
using qv::form::ModalResult;
using qv::platform::FaultOp;
using qv::test::ReadFile;
using qv::test::WriteFile;

namespace {

// Most tests lay out source and target files, run the pair through RunFolder, then compare the
// target folder, the run's counters, the Messages list and the log. A result of 0 from RunFolder
// does not mean that each file was copied: a failed file is skipped, and shows only in
// OperationFailed and the messages, while a stop gives 4. Counters live in the window and add up
// over successive runs, so a test that needs them at zero resets them or makes a new window.
class CopyTest : public qv::test::SyncTest {
 protected:
  void UseFaults() {
    faults = std::make_unique<qv::platform::FaultPlatform>(qv::platform::DefaultPlatform());
    MakeWindow(faults.get());
    // The new window has lost the options set on the earlier one, so they are set again; faults
    // and free space must be set after this call, on the new platform.
    Prepare();
  }
  // No temporary of a copy is left in the target.
  void ExpectNoTemporary() {
    // The temporaries start with a dot, so this relies on FolderNames listing hidden files too.
    for (const QString& name : FolderNames(dst))
      EXPECT_FALSE(name.startsWith(".quorvane-")) << name.toStdString();
  }
  QByteArray Big(int size) {
    // Byte i is i * 7 cut to eight bits, so index 37 gives 259 - 256 = 3, and the pattern repeats
    // after 256 bytes.
    QByteArray data(size, 0);
    for (int i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7);
    return data;
  }

  std::unique_ptr<qv::platform::FaultPlatform> faults;
};

TEST_F(CopyTest, CopyCarriesTimeToTheNanosecondAndPermissions) {
  // The time is 10:00:01.234, which a time stamp kept in even or whole seconds could not hold.
  const QDateTime when = t0.addMSecs(1234);  // an odd second with a fraction
  WriteFile(src + "a.sh", "#!/bin/sh\n", when);
  SetMode(src + "a.sh", 0750);
  WriteFile(src + "empty", "", t0);
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_EQ(MTime(dst + "a.sh"), when);
  EXPECT_EQ(Mode(dst + "a.sh"), 0750u);
  EXPECT_EQ(ReadFile(dst + "empty"), "");
  EXPECT_TRUE(QFile::exists(dst + "empty"));
  // The next comparison finds both up to date.
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_EQ(form->Run.FilesAdded + form->Run.FilesUpdated, 2);  // counters of both runs
  // Reset so that the third run is judged by itself; the sum of 2 above already shows that the
  // second run copied nothing again.
  form->Run.FilesAdded = 0;
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_EQ(form->Run.FilesAdded, 0);
}

TEST_F(CopyTest, AnEmptyFileLeavesTheFileGaugeFull) {
  WriteFile(src + "empty", "", t0);
  Select();
  // Stays -1 if the gauge never signals a change, which tells a silent gauge from one that moved.
  int last = -1;
  QObject::connect(&form->FileGauge, &qv::form::Control::changed,
                   [&] { last = form->FileGauge.Progress(); });
  EXPECT_EQ(form->CopyOneFile("empty", src, dst, "", 0x58a15000, 0, 0), StepResult::kDone);
  EXPECT_EQ(last, 100);
}

TEST_F(CopyTest, AReadOnlyTargetIsReplacedOnlyWithCheckReadOnly) {
  WriteFile(src + "r.txt", "new", t0.addSecs(60));
  WriteFile(dst + "r.txt", "old", t0);
  SetMode(dst + "r.txt", 0444);

  form->CheckReadOnly.SetChecked(false);
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_EQ(ReadFile(dst + "r.txt"), "old");
  EXPECT_EQ(Mode(dst + "r.txt"), 0444u);
  // The label is padded to 26 characters: 21 of text and 5 blanks before the path.
  EXPECT_TRUE(Messages().contains("Could Not Write File:     " + dst + "r.txt"));
  EXPECT_TRUE(form->Run.OperationFailed);
  ExpectNoTemporary();

  form->CheckReadOnly.SetChecked(true);
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_EQ(ReadFile(dst + "r.txt"), "new");
  // The refused first run was not counted, so the total over both runs is 1.
  EXPECT_EQ(form->Run.FilesUpdated, 1);
}

TEST_F(CopyTest, AReadOnlySourceGivesAReadOnlyCopyThatCanBeUpdatedLater) {
  WriteFile(src + "r.txt", "v1", t0);
  SetMode(src + "r.txt", 0444);
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_EQ(Mode(dst + "r.txt"), 0444u);
  // The source must be writable for its own rewrite; it is made read-only again below so that the
  // second copy has to carry that mode too.
  SetMode(src + "r.txt", 0644);
  WriteFile(src + "r.txt", "v2", t0.addSecs(60));
  SetMode(src + "r.txt", 0444);
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_EQ(ReadFile(dst + "r.txt"), "v2");
  EXPECT_EQ(Mode(dst + "r.txt"), 0444u);
}

TEST_F(CopyTest, FailuresInTheMiddleKeepTheOldTarget) {
  struct Case {
    const char* what;
    FaultOp op;
    int error;
    QString label;
    // Chooses the path the message must name: the source for a read error, the target for a write
    // or close error.
    bool source_side;
  };
  const Case cases[] = {
      {"read error", FaultOp::kRead, EIO, "Could Not Read File:", true},
      {"disk full", FaultOp::kWrite, ENOSPC, "Could Not Write File:", false},
      {"close fails", FaultOp::kCommit, EIO, "Could Not Write File:", false},
  };
  const QByteArray data = Big(100000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyFolders();
    // A fresh platform and window for each case: no fault or count from the case before carries
    // over.
    UseFaults();
    WriteFile(src + "big.bin", data, t0.addSecs(60));
    WriteFile(dst + "big.bin", "old content", t0);
    // Missing from the target, so it must still be added after big.bin fails; that is the single
    // FilesAdded expected below.
    WriteFile(src + "small.txt", "fine", t0);
    faults->Fail(c.op, "big.bin", c.error, 40000);

    EXPECT_EQ(RunFolder(), 0);
    EXPECT_EQ(ReadFile(dst + "big.bin"), "old content");
    EXPECT_EQ(MTime(dst + "big.bin"), t0);
    EXPECT_EQ(ReadFile(dst + "small.txt"), "fine");  // the run went on
    ExpectNoTemporary();
    const QString path = (c.source_side ? src : dst) + "big.bin";
    // The Messages list pads the label to 26 characters, while the log puts one blank between
    // label and path.
    EXPECT_TRUE(Messages().contains(c.label.leftJustified(26) + path))
        << Messages().join('\n').toStdString();
    EXPECT_TRUE(Log().contains(c.label + " " + path)) << Log().toStdString();
    EXPECT_EQ(form->Run.FilesUpdated, 0);
    EXPECT_EQ(form->Run.FilesAdded, 1);
    EXPECT_TRUE(form->Run.OperationFailed);
  }
}

TEST_F(CopyTest, AnUnreadableSourceIsSkipped) {
  UseFaults();
  WriteFile(src + "a.txt", "a", t0);
  faults->Fail(FaultOp::kOpenRead, "a.txt", EACCES);
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_FALSE(QFile::exists(dst + "a.txt"));
  // Comparing the whole list also shows that the failure is reported once and nothing else is.
  EXPECT_EQ(Messages(), QStringList{"Could Not Read File:      " + src + "a.txt"});
}

TEST_F(CopyTest, AStopConfirmedMidCopyLeavesNoPartialFile) {
  for (bool update : {false, true}) {
    SCOPED_TRACE(update ? "update" : "add");
    EmptyFolders();
    MakeWindow();
    Prepare();
    WriteFile(src + "big.bin", Big(2 << 20), t0.addSecs(60));
    if (update) WriteFile(dst + "big.bin", "old content", t0);
    bool pressed = false;
    QObject::connect(&form->FileGauge, &qv::form::Control::changed, [&] {
      // The gauge changes many times during a copy; the flag lets the stop and its one queued
      // answer be given only once, at the first change to 30 or more.
      if (!pressed && form->FileGauge.Progress() >= 30) {
        pressed = true;
        form->Run.StopState = 1;  // the Stop button
        services.boxes.Answer(ModalResult::Yes);
      }
    });
    EXPECT_EQ(RunFolder(), 4);
    EXPECT_TRUE(pressed);
    ASSERT_FALSE(services.boxes.shown.empty());
    EXPECT_EQ(services.boxes.shown.back().text,
              "Are you sure you want to terminate the current operation?");
    if (update) {
      EXPECT_EQ(ReadFile(dst + "big.bin"), "old content");
    } else {
      EXPECT_FALSE(QFile::exists(dst + "big.bin"));
    }
    ExpectNoTemporary();
    EXPECT_EQ(form->Run.FilesAdded + form->Run.FilesUpdated, 0);
  }
}

TEST_F(CopyTest, ATargetTooSmallAsksAndStops) {
  UseFaults();
  WriteFile(src + "a.bin", Big(5000), t0);
  faults->SetFreeSpace("dst/", 1000);
  EXPECT_EQ(RunFolder(), 4);
  EXPECT_FALSE(QFile::exists(dst + "a.bin"));
  ASSERT_EQ(Messages().size(), 1);
  // The drive named in between depends on the temporary folder, so only the fixed start and end of
  // the text are compared.
  EXPECT_TRUE(Messages()[0].startsWith("Target Drive \"/"));
  EXPECT_TRUE(Messages()[0].endsWith("\" Does Not Have Enough Available Space!"));

  // Unknown free space: no check is made.
  faults->SetFreeSpace("dst/", -1);
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_TRUE(QFile::exists(dst + "a.bin"));
}

TEST_F(CopyTest, FileAccessCheckAnswers) {
  UseFaults();
  WriteFile(src + "a.txt", "a", t0);
  EXPECT_EQ(form->FileAccessCheck(src + "a.txt"), StepResult::kDone);
  faults->Fail(FaultOp::kOpenRead, "a.txt", EACCES);
  // FileAccessCheck is called without RunFolder here, so the test opens the log itself and closes
  // it before reading it.
  form->LogEvent("", 1);
  // Prepare switches message boxes off; the Abort and Ignore answers need them on.
  form->DisplayMessages.SetChecked(true);
  services.boxes.Answer(ModalResult::Abort);
  EXPECT_EQ(form->FileAccessCheck(src + "a.txt"), StepResult::kStopped);
  // The fault on a.txt is still set, so the same check fails again and only the answer differs.
  services.boxes.Answer(ModalResult::Ignore);
  EXPECT_EQ(form->FileAccessCheck(src + "a.txt"), StepResult::kIgnored);
  EXPECT_EQ(services.boxes.shown.size(), 2u);
  EXPECT_EQ(services.boxes.shown[0].text, "File Access Error:        " + src + "a.txt");
  // The run's own log file is passed over without a box.
  WriteFile(src + "Quorvane.Log", "log", t0);
  faults->Fail(FaultOp::kOpenRead, "Quorvane.Log", EACCES);
  EXPECT_EQ(form->FileAccessCheck(src + "Quorvane.Log"), StepResult::kIgnored);
  EXPECT_EQ(services.boxes.shown.size(), 2u);
  // Boxes were still switched on, so the log file was passed over because of its name and not
  // because boxes were off.
  EXPECT_TRUE(form->DisplayMessages.Checked());
  form->LogEvent("", 2);
  EXPECT_TRUE(Log().contains("File Access Error: a.txt - Abort was selected."));
  EXPECT_TRUE(Log().contains("File Access Error: a.txt - Ignore was selected."));
}

}  // namespace
