// The report window's commands on its lists and report files.
#include <gtest/gtest.h>

#include "form/Services.h"
#include "support/WindowFixture.h"
#include "ui/ReportForm.h"

namespace {

using qv::form::ModalResult;

// Seeds the Added list with three entries of 100, 200 and 300 bytes, so the tests below can count
// on 3 items and a total of 600.
class ReportWindowTest : public qv::test::WindowTest {
 protected:
  // Run.RunInProgress is raised while entries go in and lowered again before a test uses the
  // window's commands.
  ReportWindowTest() {
    form->UseReportForm.SetChecked(true);
    form->ListUnMatchedFiles.SetChecked(true);
    form->Run.RunInProgress = true;
    for (int i = 0; i < 3; ++i) {
      form->AddReportEntry(QString("f%1.txt").arg(i), "/t/", QString::number(100 * (i + 1)),
                           "03/01/26 1:00:00 PM", "Add", 0);
    }
    form->Run.RunInProgress = false;
  }
  qv::ui::TReportForm1& R() { return *form->ReportForm1; }
};

// The saved header line names its list, which is how a load started from another page finds the
// Added list and brings its page forward.
TEST_F(ReportWindowTest, SaveClearAndLoadRestoresTheListWithoutAsking) {
  R().TabbedNotebook1.SetTabIndex(0);
  const QString path = home.Path() + "Added.QVR";
  services.dialogs.save_answers.push_back(path);
  form->SaveAs1Click();
  ASSERT_EQ(services.dialogs.save_asked.size(), 1u);
  EXPECT_EQ(services.dialogs.save_asked[0].file_name, "Added.QVR");
  EXPECT_EQ(services.dialogs.save_asked[0].default_ext, "QVR");
  const QByteArray saved = qv::test::ReadFile(path);
  // One header line and three entries make four line ends; the header holds list name, time, item
  // count and total size, each closed by a tab.
  EXPECT_EQ(saved.count("\r\n"), 4);
  EXPECT_TRUE(saved.startsWith("Added\t03/14/26 9:26:53 AM\t3\t600\t\r\n"));
  EXPECT_EQ(R().MemoAdded.Count(), 3);

  form->ClearList1Click();
  EXPECT_EQ(R().AddedItemCount.Caption(), "0");
  // Moving to page 1 first makes the later index 0 proof that the load changed the page.
  R().TabbedNotebook1.SetTabIndex(1);
  services.dialogs.open_answers.push_back(path);
  form->LoadReport1Click();
  EXPECT_EQ(R().TabbedNotebook1.TabIndex(), 0);
  EXPECT_EQ(R().MemoAdded.Count(), 3);
  EXPECT_EQ(R().AddedItemCount.Caption(), "3");
  EXPECT_EQ(R().AddedFileSizeTotal.Caption(), "600");
  // The list was empty when the load began, so there was nothing to ask about.
  EXPECT_TRUE(services.boxes.shown.empty());
}

// The file's header claims 1 item and 5 bytes. After No, both the list and its counter must still
// say 3, so neither may be touched before the answer.
TEST_F(ReportWindowTest, LoadingOverAFullListAsksAndNoKeepsIt) {
  const QString path = home.Path() + "x.QVR";
  qv::test::WriteFile(path, "Added\tdate\t1\t5\t\r\nonly line\r\n");
  R().TabbedNotebook1.SetTabIndex(0);
  services.dialogs.open_answers.push_back(path);
  services.boxes.Answer(ModalResult::No);
  form->LoadReport1Click();
  EXPECT_EQ(services.boxes.shown.back().text,
            "Are you sure you want to replace the Added report listing?");
  EXPECT_EQ(R().MemoAdded.Count(), 3);
  EXPECT_EQ(R().AddedItemCount.Caption(), "3");
}

TEST_F(ReportWindowTest, ArchiveMarkIsSavedAsAnArrowAndLoadedAsRed) {
  R().SetArchiveMark(0, true);
  const QString path = home.Path() + "m.QVR";
  ASSERT_TRUE(form->SaveReportFile(path));
  EXPECT_TRUE(qv::test::ReadFile(path).startsWith(">Added\t"));
  // The mark is taken off before loading, so the red colour afterwards can come from nothing but
  // the ">" in the file.
  R().SetArchiveMark(0, false);
  form->ClearList1Click();
  form->LoadReportFile(path);
  EXPECT_TRUE(R().ArchiveMark[0]);
  EXPECT_EQ(R().MemoAdded.FontColor(), qv::form::Color::Red);
  EXPECT_EQ(R().AddedItemCount.FontColor(), qv::form::Color::Red);
}

// An empty file has no header to name a list, yet the question names Added, the page selected
// here. Yes empties the list before the load fails, hence two boxes in this order: question, then
// error.
TEST_F(ReportWindowTest, AnEmptyReportFileEmptiesTheListAfterAskingAndSaysItFailed) {
  const QString path = home.Path() + "empty.QVR";
  qv::test::WriteFile(path, "");
  R().TabbedNotebook1.SetTabIndex(0);
  services.boxes.Answer(ModalResult::Yes);
  form->LoadReportFile(path);
  ASSERT_EQ(services.boxes.shown.size(), 2u);
  EXPECT_EQ(services.boxes.shown[0].text,
            "Are you sure you want to replace the Added report listing?");
  EXPECT_EQ(services.boxes.shown[1].text, "File Load Error: " + path + "!");
  EXPECT_EQ(R().MemoAdded.Count(), 0);
  EXPECT_EQ(R().AddedItemCount.Caption(), "3");  // the counters stay as they were

  // Answering No keeps the list.
  form->Run.RunInProgress = true;
  // The load above left the list empty; one new entry gives the second question something to keep.
  form->AddReportEntry("g.txt", "/t/", "1", "03/01/26 1:00:00 PM", "Add", 0);
  form->Run.RunInProgress = false;
  services.boxes.Answer(ModalResult::No);
  form->LoadReportFile(path);
  EXPECT_EQ(R().MemoAdded.Count(), 1);
}

TEST_F(ReportWindowTest, UnreadableReportFileSaysSo) {
  form->LoadReportFile(home.Path() + "missing.QVR");
  EXPECT_EQ(services.boxes.shown.back().text,
            "File Load Error: " + home.Path() + "missing.QVR!");
}

// With nothing selected, all three lines are copied and no selection is left behind. With rows 0
// and 2 selected, two lines are copied in list order and the selection stays.
TEST_F(ReportWindowTest, CopyAllOrTheSelection) {
  R().TabbedNotebook1.SetTabIndex(0);
  form->Copy1Click();
  EXPECT_EQ(qv::form::Services::Clip().Text().count("\r\n"), 3);
  EXPECT_EQ(R().MemoAdded.SelCount(), 0);
  R().MemoAdded.SetMultiSelect(true);
  R().MemoAdded.SetSelected(0, true);
  R().MemoAdded.SetSelected(2, true);
  form->Copy1Click();
  const QString text = qv::form::Services::Clip().Text();
  EXPECT_TRUE(text.startsWith(R().MemoAdded.Text(0) + "\r\n"));
  EXPECT_EQ(text.count("\r\n"), 2);
  EXPECT_EQ(R().MemoAdded.SelCount(), 2);
}

// Six printed lines are two heading lines, a rule of 80 dashes and the three entries. The heading
// must not stay in the list, so its count is checked afterwards.
TEST_F(ReportWindowTest, PrintAddsTheHeadingAndLeavesTheListAsItWas) {
  R().TabbedNotebook1.SetTabIndex(0);
  form->Print1Click();
  ASSERT_EQ(services.dialogs.printed.size(), 1u);
  const QStringList& lines = services.dialogs.printed[0].lines;
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], "List Name: Added\t\tReport Printed: 03/14/26 9:26:53 AM");
  EXPECT_EQ(lines[1], "Total Number of Items: 3\tTotal Size of Files: 600 bytes");
  EXPECT_EQ(lines[2], QString(80, '-'));
  EXPECT_EQ(R().MemoAdded.Count(), 3);
}

TEST_F(ReportWindowTest, DeleteIsOffOnInformationalPagesAndUnMatchedHints) {
  for (int page : {2, 4, 5}) {
    R().TabbedNotebook1.SetTabIndex(page);
    EXPECT_FALSE(R().Delete1.Enabled()) << page;
    EXPECT_FALSE(R().Delete2.Enabled()) << page;
  }
  R().TabbedNotebook1.SetTabIndex(0);
  EXPECT_TRUE(R().Delete1.Enabled());
  // Page 3 can still be opened with this option off; the window changes to it and shows a hint
  // about the option to enable.
  form->ListUnMatchedFiles.SetChecked(false);
  R().TabbedNotebook1.SetTabIndex(3);
  EXPECT_EQ(R().TabbedNotebook1.TabIndex(), 3);
  ASSERT_FALSE(services.boxes.shown.empty());
  EXPECT_TRUE(services.boxes.shown.back().text.startsWith("You must enable the"));
}

// A right click on a counter showing 0 leaves the window hidden, while a count of 2 opens it on
// page 1. Closing it through Button1 must also reset the main window's button caption.
TEST_F(ReportWindowTest, CounterShortcutOpensTheWindowOnItsPage) {
  form->TotFilesAdded.SetCaption("0");
  form->TotFilesAdded.UserMouseUp(qv::form::MouseButton::Right);
  EXPECT_FALSE(R().Visible());
  form->TotFilesUpdated.SetCaption("2");
  form->TotFilesUpdated.UserMouseUp(qv::form::MouseButton::Right);
  EXPECT_TRUE(R().Visible());
  EXPECT_EQ(R().TabbedNotebook1.TabIndex(), 1);
  EXPECT_EQ(R().Left(), 50);
  EXPECT_EQ(R().Top(), 100);
  R().Button1.Click();
  EXPECT_FALSE(R().Visible());
  EXPECT_EQ(form->DisplayReportFormButton.Caption(), "Display &Reports");
}

}  // namespace
