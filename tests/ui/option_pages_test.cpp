// The option pages: mirrors, enable rules, the date range labels, the size limits, the
// replication switches with the replicate notice, and the log switch.
#include <gtest/gtest.h>

#include "engine/RunFixture.h"
#include "form/Services.h"
#include "ui/ReplicateForm.h"

namespace qv::test {
namespace {

// Drives the option controls of the form as a user would and checks how one switch changes the
// state, caption or availability of others. Clicks toggle, so the steps inside a test build on
// each other and can't be reordered freely. Tests that open the replicate notice must first
// install an answer through OnNotice, which hooks the application's modal callback and records
// what the notice displayed. The destructor clears that hook, because it is held by the
// application object and captures the fixture.
class OptionPagesTest : public RunTest {
 protected:
  ~OptionPagesTest() override { form::Services::App().OnModalStarted = nullptr; }
  // Answers the replicate notice with `answer` after typing `seconds` into it.
  void OnNotice(const QString& seconds, bool ok) {
    // The arguments are captured by value because the hook runs after OnNotice has returned. A
    // later call replaces the hook, while the count in notices carries on.
    form::Services::App().OnModalStarted = [this, seconds, ok](form::Form& f) {
      auto* notice = dynamic_cast<ui::TReplicateForm*>(&f);
      if (!notice) return;
      ++notices;
      // Read before the next line overwrites the box, so this keeps the delay the notice itself
      // offered.
      shown_delay = notice->Edit1.Text();
      notice->Edit1.SetText(seconds);
      (ok ? notice->Button1 : notice->Button2).Click();
      // Still visible, still modal and without a result means the click did not close the notice.
      // Pressing Button2 then ends it, so that the click which opened it can return to the test.
      if (notice->Visible() && notice->Modal() && f.GetModalResult() == form::ModalResult::None)
        notice->Button2.Click();  // a refused number leaves it open: give up
    };
  }
  int notices = 0;
  QString shown_delay;
};

// The run buttons need at least one of the two switches. With add off and update on they stay
// enabled, with both off they are disabled, and turning add on again through its mirror brings
// them back.
TEST_F(OptionPagesTest, AddAndUpdateSwitchesEnableTheRunButtonsAndMirror) {
  form->AddFilesOption.UserClick();
  EXPECT_TRUE(form->SyncButton.Enabled());
  EXPECT_FALSE(form->SyncOptAdd.Checked());
  EXPECT_FALSE(form->TotFilesAdded.Enabled());
  form->UpdateFilesOption.UserClick();
  EXPECT_FALSE(form->SyncButton.Enabled());
  EXPECT_FALSE(form->PreReportButton.Enabled());
  form->SyncOptAdd.UserClick();  // the mirror on the Synchronize page
  EXPECT_TRUE(form->AddFilesOption.Checked());
  EXPECT_TRUE(form->TotFilesAdded.Enabled());
  EXPECT_TRUE(form->SyncButton.Enabled());
  EXPECT_TRUE(form->PreReportButton.Enabled());
  EXPECT_TRUE(form->UpdateBatchItem.Enabled());  // the batch update mark
}

// Both start checked. One click on either side flips the pair, so the first takes them off and the
// second, made on the other side, puts them on again.
TEST_F(OptionPagesTest, SubFolderSwitchAndItsMirrorFollowEachOther) {
  form->SyncOptIncludeSub.UserClick();
  EXPECT_FALSE(form->IncludeSubFolderOption.Checked());
  form->IncludeSubFolderOption.UserClick();
  EXPECT_TRUE(form->SyncOptIncludeSub.Checked());
}

TEST_F(OptionPagesTest, DateModesSetTheRangeLabels) {
  struct Case {
    const char* days;
    const char* from;
  };
  form->UseDatesAll.UserClick();
  EXPECT_EQ(form->DateFromLabel.Caption(), "01/01/80");
  EXPECT_EQ(form->DateToLabel.Caption(), "03/14/26");
  EXPECT_EQ(form->UseFileDatesLabel.Caption(), "File Dates: 01/01/80 To: 03/14/26");
  EXPECT_FALSE(form->PastDaysCount.Enabled());

  form->UseDatesNoDays.UserClick();
  EXPECT_TRUE(form->PastDaysCount.Enabled());
  EXPECT_EQ(form->DateFromLabel.Caption(), "03/11/26");  // the default of 3 days
  // The start is today less the count: 6 days before 03/14/26 is 03/08/26. The order of the cases
  // matters, since -5 expects the label left by the 6 before it, not 03/09/26 or 03/19/26.
  for (const Case& c : {Case{"0", "03/14/26"}, Case{"6", "03/08/26"}, Case{"-5", "03/08/26"}}) {
    form->PastDaysCount.UserSetText(c.days);
    EXPECT_EQ(form->DateFromLabel.Caption(), c.from) << c.days;
    EXPECT_EQ(form->DateToLabel.Caption(), "03/14/26");
  }
  form->PastDaysCount.UserSetText("x1");
  // A count of one also shows that the negative number before it raised no message.
  ASSERT_EQ(services.boxes.errors.size(), 1u);
  EXPECT_EQ(services.boxes.errors[0], "'x1' is not a valid integer value");
  EXPECT_EQ(form->DateFromLabel.Caption(), "03/08/26");

  form->UseDatesFromTo.UserClick();
  EXPECT_TRUE(form->UseDateFrom.Enabled());
  EXPECT_FALSE(form->PastDaysCount.Enabled());
  form->UseDateFrom.UserSetText("02/01/26");
  // TodayFrom leaves the typed start date alone. The end date reads today, and the summary label
  // joins the two.
  form->TodayFrom.UserClick();
  EXPECT_EQ(form->UseDateFrom.Text(), "02/01/26");
  EXPECT_EQ(form->UseDateTo.Text(), "03/14/26");
  EXPECT_EQ(form->UseFileDatesLabel.Caption(), "File Dates: 02/01/26 To: 03/14/26");
}

// The zero is there as soon as the text changes, without Enter or a change of focus.
TEST_F(OptionPagesTest, EmptiedSizeLimitBecomesZeroAtOnce) {
  form->MinFileSize.UserSetText("");
  EXPECT_EQ(form->MinFileSize.Text(), "0");
  form->MaxFileSize.UserSetText("");
  EXPECT_EQ(form->MaxFileSize.Text(), "0");
  EXPECT_EQ(form->StatusPanel.Caption(), "Ready");
}

TEST_F(OptionPagesTest, DropDownListsKeepTypedPatterns) {
  form->IncludeString.UserSetText("*.TXT");
  int enter = form::kKeyReturn;
  // Return stores the typed text in the list. Delete takes it out again and the box falls back to
  // the first entry; value(0) gives an empty string if none is left.
  form->IncludeString.UserKeyDown(enter);
  EXPECT_TRUE(form->IncludeString.Items().contains("*.TXT"));
  int del = form::kKeyDelete;
  form->IncludeString.UserKeyDown(del);
  EXPECT_FALSE(form->IncludeString.Items().contains("*.TXT"));
  EXPECT_EQ(form->IncludeString.Text(), form->IncludeString.Items().value(0));
}

TEST_F(OptionPagesTest, PreSyncReportWithTheLogOffRunsWithItOnAndEndsOff) {
  WriteFile(src + "/a.txt", "alpha", t_new);
  form->UseLogFileCheck.UserClick();
  ASSERT_FALSE(form->UseLogFileCheck.Checked());
  EXPECT_FALSE(form->LogFileName.Enabled());
  EXPECT_FALSE(form->ReportFileSizeCheck.Enabled());

  // The log is off when the run starts, yet the report text checked below is written, and
  // afterwards the switch and its dependent boxes are off again.
  PreReport();

  EXPECT_TRUE(PreLog().contains("Pre-Synchronization Report Completed: "));
  EXPECT_TRUE(PreLog().contains("    Add: a.txt"));
  EXPECT_FALSE(form->UseLogFileCheck.Checked());
  EXPECT_FALSE(form->LogFileName.Enabled());
  // The report names the file to add but copies nothing.
  EXPECT_FALSE(QFileInfo::exists(dst + "/a.txt"));
}

TEST_F(OptionPagesTest, ReplicateNoticeCancelledSwitchesReplicationOff) {
  // The typed 0 differs from the 10 already held in the Tag, so a cancelled notice that stored its
  // number would show up below.
  OnNotice("0", false);
  form->ReplicateFolders.UserClick();
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(form->ReplicateFolders.Checked());
  EXPECT_FALSE(form->DeleteUnmatched.Checked());
  EXPECT_FALSE(form->SyncOptReplicate.Checked());
  EXPECT_FALSE(form->SyncOptReplicate.Enabled());
  EXPECT_TRUE(form->CheckHidden.Enabled());
  EXPECT_EQ(form->DeleteUnmatched.Tag(), 10);  // nothing stored
}

TEST_F(OptionPagesTest, ReplicateNoticeAcceptedStoresTheDelayAndLocksTheFilters) {
  // Switched off first, so that finding it checked later proves that replication turned it on.
  form->ListUnMatchedFiles.SetChecked(false);
  OnNotice("0", true);
  form->SyncOptReplicate.UserClick();
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(shown_delay, "10");
  EXPECT_EQ(form->DeleteUnmatched.Tag(), 0);
  EXPECT_TRUE(form->ReplicateFolders.Checked());
  EXPECT_TRUE(form->DeleteUnmatched.Checked());
  EXPECT_TRUE(form->ListUnMatchedFiles.Checked());
  EXPECT_FALSE(form->ListUnMatchedFiles.Enabled());
  EXPECT_FALSE(form->UseReportForm.Enabled());
  EXPECT_FALSE(form->CheckHidden.Enabled());
  EXPECT_FALSE(form->IncludeString.Enabled());
  // The sub-folder switches stay usable while the other filters are locked.
  EXPECT_TRUE(form->IncludeSubFolderOption.Enabled());
  EXPECT_TRUE(form->CreateSubFolder.Enabled());

  // Unchecking Delete Unmatched ends replication and gives the filters back.
  form->DeleteUnmatched.UserClick();
  EXPECT_FALSE(form->ReplicateFolders.Checked());
  EXPECT_FALSE(form->SyncOptReplicate.Checked());
  EXPECT_TRUE(form->CheckHidden.Enabled());
  EXPECT_TRUE(form->UseReportForm.Enabled());
  EXPECT_TRUE(form->ListUnMatchedFiles.Enabled());

  // The notice shows the stored delay the next time.
  OnNotice("abc", true);
  form->DeleteUnmatched.UserClick();
  EXPECT_EQ(shown_delay, "0");
  EXPECT_EQ(services.boxes.errors.back(), "'abc' is not a valid integer value");
  EXPECT_FALSE(form->DeleteUnmatched.Checked());  // refused, then cancelled
}

TEST_F(OptionPagesTest, ShiftVOnTheLogSwitchShowsTheReportWindow) {
  form->UseLogFileCheck.UserFocus(true);
  int v = form::kKeyV;
  // With Ctrl held as well the key must do nothing, so the handler has to compare the whole shift
  // state and not just test for Shift.
  form->UseLogFileCheck.UserKeyUp(v, form::kShift | form::kCtrl);
  EXPECT_FALSE(form->ReportForm1->Visible());
  form->UseLogFileCheck.UserKeyUp(v, form::kShift);
  EXPECT_TRUE(form->ReportForm1->Visible());
  EXPECT_EQ(form->DisplayReportFormButton.Caption(), "Hide &Reports");
  form->DisplayReportFormButton.UserClick();
  EXPECT_FALSE(form->ReportForm1->Visible());
  EXPECT_EQ(form->DisplayReportFormButton.Caption(), "Display &Reports");
}

}  // namespace
}  // namespace qv::test
