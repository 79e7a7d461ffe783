// The stop poll, the error reporter and the size format.
#include <gtest/gtest.h>

#include "support/WindowFixture.h"
#include "ui/ReportForm.h"

using qv::form::ModalResult;
using qv::form::MsgButtons;
using qv::ui::ErrorKind;
namespace f = qv::form;

// The tests call the window's services directly, without a run. Answers for message boxes are
// queued in services.boxes before the call, and boxes.shown records each box with its text,
// buttons and type.
class RunServicesTest : public qv::test::WindowTest {
 protected:
  QStringList Messages() { return form->ReportForm1->List(4).Texts(); }
};

TEST_F(RunServicesTest, ReportErrorTable) {
  // The field shown is the box's text, which can differ from the reported one; no_box_answer is
  // what ReportError returns when boxes are switched off.
  struct Case {
    ErrorKind kind;
    QString text;
    QString shown;
    MsgButtons buttons;
    int no_box_answer;
  };
  // The fixed answers let an unattended run go on where the user would be asked: AskToContinue
  // gives 6, the value of Yes. The question after the carriage return belongs to the box alone and
  // is not recorded in Messages.
  const Case cases[] = {
      {ErrorKind::AbortOrIgnore, "Could Not Read File:      a", "Could Not Read File:      a",
       f::kMbAbort | f::kMbIgnore, 5},
      {ErrorKind::AskToContinue, "Folder Not Accessible:    b",
       "Folder Not Accessible:    b\rDo you want to continue?", f::kMbYes | f::kMbCancel, 6},
      {ErrorKind::NetworkPath, "whatever", "Network Path Error, Drive not available.", f::kMbOk, 1},
      {ErrorKind::DiskFull, "/mnt/x", "/mnt/x", f::kMbOk, 1},
      {ErrorKind::AbortRetryIgnore, "disk trouble", "disk trouble",
       f::kMbAbort | f::kMbRetry | f::kMbIgnore, 2},
      {ErrorKind::Notice, "other", "other", f::kMbOk, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Without boxes: the fixed answer, and nothing is shown.
    form->DisplayMessages.SetChecked(false);
    // The record of boxes grows from case to case, so each case compares with the count it started
    // from.
    const size_t before = services.boxes.shown.size();
    EXPECT_EQ(int(form->ReportError(c.text, c.kind)), c.no_box_answer);
    EXPECT_EQ(services.boxes.shown.size(), before);
    // With boxes: the box's text and buttons, and the user's answer.
    form->DisplayMessages.SetChecked(true);
    // Retry is 4, which is no case's fixed answer, so getting 4 proves that the box's answer is
    // passed through, also for kinds that offer no Retry button.
    services.boxes.Answer(ModalResult::Retry);
    EXPECT_EQ(int(form->ReportError(c.text, c.kind)), 4);
    ASSERT_EQ(services.boxes.shown.size(), before + 1);
    EXPECT_EQ(services.boxes.shown.back().text, c.shown);
    EXPECT_EQ(services.boxes.shown.back().buttons, c.buttons);
    EXPECT_EQ(services.boxes.shown.back().type, f::MsgType::Information);
  }
  // LogOnly never shows a box and answers 1.
  EXPECT_EQ(int(form->ReportError("log only", ErrorKind::LogOnly)), 1);
  // Six cases showed one box each with boxes on; LogOnly added none although boxes are still on.
  EXPECT_EQ(services.boxes.shown.size(), 6u);
  // Every distinct text reached Messages once; NetworkPath records its replacement text.
  EXPECT_EQ(Messages(), (QStringList{"Could Not Read File:      a", "Folder Not Accessible:    b",
                                     "Network Path Error, Drive not available.", "/mnt/x",
                                     "disk trouble", "other", "log only"}));
  EXPECT_EQ(form->ReportForm1->ItemCountLabel(4).Caption(), "7");
  form->DisplayMessages.SetChecked(false);
  form->ReportError("DISK TROUBLE", ErrorKind::AbortRetryIgnore);  // other letter case: still once
  EXPECT_EQ(Messages().size(), 7);
}

TEST_F(RunServicesTest, DiskFullDuringBatchAsksToContinueAndLogs) {
  form->UseLogFileCheck.SetChecked(true);
  form->ReportFileErrorsCheck.SetChecked(true);
  // LogEvent with 1 comes before the errors and with 2 after them, and the log file is read only
  // after the second call.
  form->LogEvent("", 1);
  form->RunBatchList.SetChecked(true);
  // With a batch running and items left, DiskFull offers Yes and Cancel about the rest of the
  // batch; in the table above, outside a batch, it has only an OK button.
  form->BatchItemsRemain = [] { return true; };
  form->DisplayMessages.SetChecked(true);
  services.boxes.Answer(ModalResult::Yes);
  EXPECT_EQ(int(form->ReportError("/media/usb/", ErrorKind::DiskFull)), 6);
  EXPECT_EQ(services.boxes.shown.back().text,
            "Disk full error, drive: /media/usb/\rDo you want to continue batch processing?");
  EXPECT_EQ(services.boxes.shown.back().buttons, f::kMbYes | f::kMbCancel);
  form->DisplayMessages.SetChecked(false);
  // Without boxes the answer is 6 as well, so an unattended batch goes on to its next item.
  EXPECT_EQ(int(form->ReportError("/media/usb/", ErrorKind::DiskFull)), 6);
  form->LogEvent("", 2);
  EXPECT_TRUE(ReadProgramFile("Quorvane.Log").contains("\r\nDisk Full Error: /media/usb/\r\n"));
}

// StopState drives the poll: 0 means no stop, 1 a stop still to be confirmed, 2 a confirmed one,
// and 25 a stop without a question. CheckStop returns 0 as long as the run may go on.
TEST_F(RunServicesTest, CheckStopStates) {
  int aborts = 0;
  form->ZipAbortRequest = [&] { ++aborts; };
  EXPECT_EQ(form->CheckStop(), 0);

  // Asked, declined: the run goes on and a later Stop asks again.
  form->Run.StopState = 1;
  services.boxes.Answer(ModalResult::No);
  EXPECT_EQ(form->CheckStop(), 0);
  EXPECT_EQ(form->Run.StopState, 0);
  EXPECT_EQ(services.boxes.shown.back().text,
            "Are you sure you want to terminate the current operation?");
  EXPECT_EQ(services.boxes.shown.back().buttons, f::kMbYes | f::kMbNo);

  // Asked, confirmed: every later poll reports the stop without asking.
  form->Run.StopState = 1;
  // A confirmed stop drops all nested busy sections at once, from 3 to 0, rather than one at a
  // time.
  form->Run.BusyDepth = 3;
  services.boxes.Answer(ModalResult::Yes);
  EXPECT_EQ(form->CheckStop(), 1);
  EXPECT_EQ(form->Run.StopState, 2);
  EXPECT_EQ(form->Run.BusyDepth, 0);
  EXPECT_EQ(form->StatusPanel.Caption(), "Stopping..... Please Wait!");
  const size_t asked = services.boxes.shown.size();
  // The first poll after the confirmation returned 1, the later ones return 2. The zip abort is
  // requested only by the first, so aborts stays at 1.
  EXPECT_EQ(form->CheckStop(), 2);
  EXPECT_EQ(form->CheckStop(), 2);
  EXPECT_EQ(services.boxes.shown.size(), asked);
  EXPECT_EQ(aborts, 1);

  // 25: stop without asking, once.
  form->Run.StopState = 25;
  // This kind of stop puts the state back to 0 at once, so the next poll returns 0, but it
  // requests a zip abort of its own, the second.
  EXPECT_EQ(form->CheckStop(), 1);
  EXPECT_EQ(form->Run.StopState, 0);
  EXPECT_EQ(form->CheckStop(), 0);
  EXPECT_EQ(services.boxes.shown.size(), asked);
  EXPECT_EQ(aborts, 2);
}

TEST_F(RunServicesTest, BusySectionsEnableStop) {
  // Busy sections nest: two Busy calls need two Idle calls before Stop is disabled and the cursor
  // changes back.
  form->SetCursor(qv::engine::CursorKind::Busy);
  form->SetCursor(qv::engine::CursorKind::Busy);
  EXPECT_TRUE(form->StopButton.Enabled());
  EXPECT_EQ(f::Services::App().ScreenCursor(), f::Cursor::HourGlass);
  form->SetCursor(qv::engine::CursorKind::Idle);
  EXPECT_TRUE(form->StopButton.Enabled());
  form->SetCursor(qv::engine::CursorKind::Idle);
  // One Idle too many must leave the depth at 0; at -1 the next Busy would only bring it back to
  // 0.
  form->SetCursor(qv::engine::CursorKind::Idle);
  EXPECT_EQ(form->Run.BusyDepth, 0);
  EXPECT_FALSE(form->StopButton.Enabled());
  EXPECT_EQ(f::Services::App().ScreenCursor(), f::Cursor::Default);
}

TEST_F(RunServicesTest, StatusLineKeepsWorkingTextDuringRun) {
  form->StatusMsg("Working.....");
  form->Run.RunInProgress = true;
  // During a run this text is dropped, not kept for later: it has to be sent again once
  // RunInProgress is false.
  form->StatusMsg("Ready");
  EXPECT_EQ(form->StatusPanel.Caption(), "Working.....");
  form->Run.RunInProgress = false;
  form->StatusMsg("Ready");
  EXPECT_EQ(form->StatusPanel.Caption(), "Ready");
}

TEST_F(RunServicesTest, FormatSize) {
  // The unit is chosen before rounding, so 1048575 stays in KB and reads 1,024.00. MB is the
  // largest unit, and a negative size reads as 0 bytes. In the last case 10486 / 1048576 is just
  // over 0.01.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 bytes"},
      {-5, "0 bytes"},
      {500, "500 bytes"},
      {1023, "1023 bytes"},
      {1536, "1.50 KB"},
      {1048575, "1,024.00 KB"},
      {1048576, "1.00 MB"},
      {5368709120LL, "5,120.00 MB"},  // 5 GiB: beyond 32 bits
      {1073741824000LL, "1,024,000.00 MB"},
      {1048576LL * 999999 + 10486, "999,999.01 MB"},
  };
  for (const auto& [size, text] : cases) EXPECT_EQ(form->FormatSize(size), text) << size;
  form->Formats.thousands_separator = ".";
  form->Formats.decimal_separator = ",";
  EXPECT_EQ(form->FormatSize(1048575), "1.024,00 KB");
}

TEST_F(RunServicesTest, ElapsedTimeTicks) {
  QDateTime now = qv::test::TestNow();
  // The clock reads the local variable by reference, so moving now forward is all it takes to let
  // time pass.
  form->Now = [&] { return now; };
  form->StartTimingEvent();
  EXPECT_EQ(form->ElapsedTime.Caption(), "0:00:00");
  EXPECT_EQ(form->StatusPanel.Caption(), "Working.....");
  EXPECT_TRUE(form->Timer2.TimerEnabled());
  // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds.
  now = now.addSecs(3725);
  form->Timer2.Fire();
  EXPECT_EQ(form->ElapsedTime.Caption(), "1:02:05");
  form->Timer2.SetTimerEnabled(false);
}
