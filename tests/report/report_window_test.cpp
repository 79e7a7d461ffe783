// The report window's commands on its lists and report files.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRect>
#include <QTemporaryDir>
#include <utility>

#include "form/Services.h"
#include "support/WindowFixture.h"
#include "ui/ReportForm.h"

namespace {

using qv::form::ModalResult;

// Runs the report window's commands (save, load, copy, print, delete, sort) on real lists and
// checks the lists, their counters and the boxes shown. Answers to file dialogs and questions are
// queued in services before a command runs, and what was asked is read back afterwards. Each test
// starts with three entries in the Added list, and the sizes 100, 200 and 300 give the total of
// 600 that several tests expect. Entries are added with RunInProgress set, as during a run, and it
// is cleared again because sorting, for one, does nothing while it is set.
class ReportWindowTest : public qv::test::WindowTest {
 protected:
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

TEST_F(ReportWindowTest, SaveClearAndLoadRestoresTheListWithoutAsking) {
  R().TabbedNotebook1.SetTabIndex(0);
  const QString path = home.Path() + "Added.QVR";
  services.dialogs.save_answers.push_back(path);
  form->SaveAs1Click();
  ASSERT_EQ(services.dialogs.save_asked.size(), 1u);
  EXPECT_EQ(services.dialogs.save_asked[0].file_name, "Added.QVR");
  EXPECT_EQ(services.dialogs.save_asked[0].default_ext, "QVR");
  const QByteArray saved = qv::test::ReadFile(path);
  // One heading line and three entries. The heading carries the list's name, the time of saving,
  // the count and the total size, parted by tabs.
  EXPECT_EQ(saved.count("\r\n"), 4);
  EXPECT_TRUE(saved.startsWith("Added\t03/14/26 9:26:53 AM\t3\t600\t\r\n"));
  EXPECT_EQ(R().MemoAdded.Count(), 3);

  form->ClearList1Click();
  EXPECT_EQ(R().AddedItemCount.Caption(), "0");
  // Another page is shown on purpose: loading must find the list by the name in the file and turn
  // back to its page.
  R().TabbedNotebook1.SetTabIndex(1);
  services.dialogs.open_answers.push_back(path);
  form->LoadReport1Click();
  EXPECT_EQ(R().TabbedNotebook1.TabIndex(), 0);
  EXPECT_EQ(R().MemoAdded.Count(), 3);
  EXPECT_EQ(R().AddedItemCount.Caption(), "3");
  EXPECT_EQ(R().AddedFileSizeTotal.Caption(), "600");
  // The list was cleared before loading, so there was nothing to replace and no question to ask.
  EXPECT_TRUE(services.boxes.shown.empty());
}

TEST_F(ReportWindowTest, LoadingOverAFullListAsksAndNoKeepsIt) {
  const QString path = home.Path() + "x.QVR";
  qv::test::WriteFile(path, "Added\tdate\t1\t5\t\r\nonly line\r\n");
  R().TabbedNotebook1.SetTabIndex(0);
  services.dialogs.open_answers.push_back(path);
  // The file itself is good and holds one entry, so a count of 3 afterwards can only come from the
  // answer No.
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
  // The mark is taken off before loading, so the red colour below has to come from the arrow in
  // the file. Clearing the list also spares the question about replacing it.
  R().SetArchiveMark(0, false);
  form->ClearList1Click();
  form->LoadReportFile(path);
  EXPECT_TRUE(R().ArchiveMark[0]);
  EXPECT_EQ(R().MemoAdded.FontColor(), qv::form::Color::Red);
  EXPECT_EQ(R().AddedItemCount.FontColor(), qv::form::Color::Red);
}

TEST_F(ReportWindowTest, AnEmptyReportFileEmptiesTheListAfterAskingAndSaysItFailed) {
  const QString path = home.Path() + "empty.QVR";
  qv::test::WriteFile(path, "");
  // An empty file names no list, so the question falls back to the list of the page in front.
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
  // The first load emptied the list, so it needs an entry again: without one there would be
  // nothing for No to keep.
  form->AddReportEntry("g.txt", "/t/", "1", "03/01/26 1:00:00 PM", "Add", 0);
  form->Run.RunInProgress = false;
  services.boxes.Answer(ModalResult::No);
  form->LoadReportFile(path);
  EXPECT_EQ(R().MemoAdded.Count(), 1);
}

// A report file's counters stand as the file gives them (a file may have been edited by
// hand): deleting entries afterwards takes their sizes off that total, and printing shows it.
TEST_F(ReportWindowTest, ALoadedListsCountersAreTheFilesAndDeletionTakesFromThem) {
  // Delete removes the files from disk as well, so the entries name real files in a folder of
  // their own, away from the program folder, whose files Delete leaves alone.
  const QTemporaryDir place;
  const QString dir = place.path() + "/";
  // The fixture's three entries would add 600 to the total; after clearing, the sizes 1, 2 and 3
  // make it 6.
  form->ClearList1Click();
  form->Run.RunInProgress = true;
  for (const auto& [name, bytes] :
       {std::pair{"a.txt", "a"}, {"bb.txt", "bb"}, {"ccc.txt", "ccc"}}) {
    qv::test::WriteFile(dir + name, bytes);
    form->AddReportEntry(name, dir, QString::number(qstrlen(bytes)), "03/01/26 1:00:00 PM", "Add",
                         0);
  }
  form->Run.RunInProgress = false;
  ASSERT_EQ(R().AddedFileSizeTotal.Caption(), "6");
  const QString path = home.Path() + "Added.QVR";
  R().TabbedNotebook1.SetTabIndex(0);
  ASSERT_TRUE(form->SaveReportFile(path));
  QByteArray saved = qv::test::ReadFile(path);
  ASSERT_TRUE(saved.contains("\t3\t6\t\r\n"));
  // Only the total in the heading changes; the entries still add up to 6. This tells a total taken
  // from the file from one summed anew.
  qv::test::WriteFile(path, saved.replace("\t3\t6\t\r\n", "\t3\t1000\t\r\n"));
  form->ClearList1Click();
  form->LoadReportFile(path);
  ASSERT_EQ(R().MemoAdded.Count(), 3);
  EXPECT_EQ(R().AddedItemCount.Caption(), "3");
  EXPECT_EQ(R().AddedFileSizeTotal.Caption(), "1000");

  // bb.txt, the middle line.
  R().MemoAdded.SetSelected(1, true);
  form->Delete1Click(nullptr);
  EXPECT_FALSE(QFileInfo::exists(dir + "bb.txt"));
  EXPECT_EQ(R().MemoAdded.Count(), 2);
  EXPECT_EQ(R().AddedItemCount.Caption(), "2");
  // 1000 less the 2 bytes of bb.txt. Summing the remaining entries would give 4 instead.
  EXPECT_EQ(R().AddedFileSizeTotal.Caption(), "998");
  form->Print1Click();
  ASSERT_EQ(services.dialogs.printed.size(), 1u);
  EXPECT_EQ(services.dialogs.printed[0].lines[1],
            "Total Number of Items: 2\tTotal Size of Files: 998 bytes");
  // A run's entries add to it.
  form->Run.RunInProgress = true;
  form->AddReportEntry("d.txt", dir, "2", "03/01/26 1:00:00 PM", "Add", 0);
  // 998 plus the new entry's 2 bytes: a run goes on from the loaded total and does not start over.
  EXPECT_EQ(R().AddedFileSizeTotal.Caption(), "1000");
  EXPECT_EQ(R().AddedItemCount.Caption(), "3");
}

TEST_F(ReportWindowTest, UnreadableReportFileSaysSo) {
  form->LoadReportFile(home.Path() + "missing.QVR");
  // The last box shown is the one compared, so a question asked before it would not fail the test.
  EXPECT_EQ(services.boxes.shown.back().text,
            "File Load Error: " + home.Path() + "missing.QVR!");
}

TEST_F(ReportWindowTest, CopyAllOrTheSelection) {
  R().TabbedNotebook1.SetTabIndex(0);
  // With nothing selected the whole list is copied, and the copy must not leave its lines
  // selected.
  form->Copy1Click();
  EXPECT_EQ(qv::form::Services::Clip().Text().count("\r\n"), 3);
  EXPECT_EQ(R().MemoAdded.SelCount(), 0);
  R().MemoAdded.SetMultiSelect(true);
  R().MemoAdded.SetSelected(0, true);
  R().MemoAdded.SetSelected(2, true);
  form->Copy1Click();
  const QString text = qv::form::Services::Clip().Text();
  EXPECT_TRUE(text.startsWith(R().MemoAdded.Text(0) + "\r\n"));
  // Every copied line ends in a line break, the last one too, so two breaks mean two lines.
  EXPECT_EQ(text.count("\r\n"), 2);
  EXPECT_EQ(R().MemoAdded.SelCount(), 2);
}

TEST_F(ReportWindowTest, PrintAddsTheHeadingAndLeavesTheListAsItWas) {
  R().TabbedNotebook1.SetTabIndex(0);
  form->Print1Click();
  ASSERT_EQ(services.dialogs.printed.size(), 1u);
  const QStringList& lines = services.dialogs.printed[0].lines;
  // Three heading lines go before the three entries. They belong to the printout alone: the list
  // still counts 3 afterwards.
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
  // Going back to page 0 must enable Delete again, so its state follows each change of page.
  R().TabbedNotebook1.SetTabIndex(0);
  EXPECT_TRUE(R().Delete1.Enabled());
  form->ListUnMatchedFiles.SetChecked(false);
  R().TabbedNotebook1.SetTabIndex(3);
  // The page opens even though its list is switched off; the box is a hint and does not block the
  // change.
  EXPECT_EQ(R().TabbedNotebook1.TabIndex(), 3);
  ASSERT_FALSE(services.boxes.shown.empty());
  EXPECT_TRUE(services.boxes.shown.back().text.startsWith("You must enable the"));
}

TEST_F(ReportWindowTest, CounterShortcutOpensTheWindowOnItsPage) {
  // A counter at 0 has no entries to show, so the right click leaves the window closed. The
  // Updated counter at 2 opens it on page 1.
  form->TotFilesAdded.SetCaption("0");
  form->TotFilesAdded.UserMouseUp(qv::form::MouseButton::Right);
  EXPECT_FALSE(R().Visible());
  form->TotFilesUpdated.SetCaption("2");
  form->TotFilesUpdated.UserMouseUp(qv::form::MouseButton::Right);
  EXPECT_TRUE(R().Visible());
  EXPECT_EQ(R().TabbedNotebook1.TabIndex(), 1);
  R().Button1.Click();
  EXPECT_FALSE(R().Visible());
  EXPECT_EQ(form->DisplayReportFormButton.Caption(), "Display &Reports");
}

// Where the window opens: where the settings keep it, unless that would hide the main window
// (or no place is kept); then beside the main window where the screen (1024 x 768 here) has
// room, else over the main window's lower half.
TEST_F(ReportWindowTest, OpensWhereKeptOrBesideTheMainWindowWithoutHidingIt) {
  struct Case {
    const char* name;
    QRect main;
    const char* stored;  // the keys in the settings file, or null
    QPoint expected;
  };
  // The kept place (300, 420) lies below the main window, which ends at 100 + 264 = 364, while
  // (60, 110) would cover it and is passed over. Below, the top is 364 + 32 + 8 = 404, and 404 +
  // 330 = 734 still fits in 768. In the last case the main window ends at 650 and at 900 across,
  // which leaves room for 760 x 330 neither below nor to the right.
  const Case cases[] = {
      {"kept place", QRect(50, 100, 529, 264), "ReportLeft=300\r\nReportTop=420\r\n", {300, 420}},
      {"nothing kept: below", QRect(50, 100, 529, 264), nullptr, {50, 100 + 264 + 32 + 8}},
      {"kept on top of the main window",
       QRect(50, 100, 529, 264),
       "ReportLeft=60\r\nReportTop=110\r\n",
       {50, 404}},
      {"no room beside: over its lower half",
       QRect(100, 150, 800, 500),
       nullptr,
       {100 + 32, 768 - 330 - 32}},  // kept on the screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray ini = "[Application Options]\r\n";
    if (c.stored) ini += c.stored;
    // The file is rewritten for each case, before Show, so that no place kept for an earlier case
    // decides this one.
    qv::test::WriteFile(form->SettingsFilePath(), ini);
    form->SetBounds(c.main.left(), c.main.top(), c.main.width(), c.main.height());
    R().Show();
    const QRect report(R().Left(), R().Top(), 760, 330);
    EXPECT_EQ(report.topLeft(), c.expected);
    EXPECT_NE(report.topLeft(), QPoint(0, 0));
    // The same window serves all cases and has to be hidden for the next Show to place it again.
    R().Hide();
  }
}

// A click on a column heading sorts the list by that column; a second click turns the order.
TEST_F(ReportWindowTest, ColumnHeadingsSortTheirList) {
  using qv::ui::TMainSyncForm;
  using qv::ui::TReportForm1;
  EXPECT_EQ(TReportForm1::Headings(TMainSyncForm::ReportAdded),
            QStringList({"Name", "Size", "Date / Time", "Folder"}));
  EXPECT_EQ(TReportForm1::Headings(TMainSyncForm::ReportExcluded),
            QStringList({"Name", "Reason", "Size", "Date / Time", "Folder"}));
  // Messages are plain lines without columns, so there is nothing to click on.
  EXPECT_TRUE(TReportForm1::Headings(TMainSyncForm::ReportMessages).isEmpty());
  // The heading line has the entries' columns.
  EXPECT_EQ(TReportForm1::HeadingLine(TMainSyncForm::ReportAdded).count('\t'),
            R().MemoAdded.Text(0).count('\t'));

  form->ClearReportLists();
  form->Run.RunInProgress = true;
  struct Entry {
    const char* name;
    const char* folder;
    const char* size;
    const char* time;
  };
  // Each column puts these entries in its own order. The sizes must sort by value as 3, 20, 1000,
  // and 12/31/99 must come before 03/01/26 although its text sorts after it.
  for (const Entry& e : {Entry{"b.txt", "/z/", "20", "03/01/26 1:00:00 PM"},
                         Entry{"A.txt", "/y/", "1000", "12/31/99 11:00:00 PM"},
                         Entry{"c.txt", "/x/", "3", "03/01/26"}})
    form->AddReportEntry(e.name, e.folder, e.size, e.time, "Add", TMainSyncForm::ReportAdded);
  form->Run.RunInProgress = false;
  auto names = [this] {
    QStringList out;
    for (int i = 0; i < R().MemoAdded.Count(); ++i)
      out << R().MemoAdded.Text(i).section('\t', 0, 0).trimmed();
    return out.join(' ');
  };
  struct Click {
    int field;
    const char* order;
  };
  // The clicks build on one another: the same field twice turns the order, while a new field
  // starts from the smallest again. Fields count from 1, in the order of the headings. Field 2
  // first gives the same names as the click before it, and its second click shows that the sort
  // had really moved to size.
  for (const Click& c : {Click{1, "A.txt b.txt c.txt"}, Click{1, "c.txt b.txt A.txt"},
                         Click{2, "c.txt b.txt A.txt"}, Click{2, "A.txt b.txt c.txt"},
                         Click{3, "A.txt c.txt b.txt"},  // 1999 before 2026, midnight before 1 PM
                         Click{4, "c.txt A.txt b.txt"}}) {
    SCOPED_TRACE(c.field);
    R().UserColumnClick(TMainSyncForm::ReportAdded, c.field);
    EXPECT_EQ(names().toStdString(), c.order);
  }
  // The counters stay; deleting still goes by each entry's own record.
  EXPECT_EQ(R().AddedItemCount.Caption(), "3");
  EXPECT_EQ(R().SortedBy(TMainSyncForm::ReportAdded), 4);
  // An entry added later ends the sorted order: the next click sorts from the smallest up.
  form->Run.RunInProgress = true;
  form->AddReportEntry("d.txt", "/w/", "1", "03/01/26", "Add", TMainSyncForm::ReportAdded);
  form->Run.RunInProgress = false;
  // 0 means sorted by no column. If 4 were still remembered, the next click on it would turn the
  // order and put d.txt last.
  EXPECT_EQ(R().SortedBy(TMainSyncForm::ReportAdded), 0);
  R().UserColumnClick(TMainSyncForm::ReportAdded, 4);
  EXPECT_EQ(names().toStdString(), "d.txt c.txt A.txt b.txt");
  // Takes out d.txt, which the sort by folder put on top, so the three earlier entries remain in
  // folder order.
  R().MemoAdded.Delete(0);
  // Nothing sorts during a run, nor the Messages list.
  form->Run.RunInProgress = true;
  // A sort by name would give A.txt b.txt c.txt, so the unchanged folder order proves that the
  // click did nothing.
  R().UserColumnClick(TMainSyncForm::ReportAdded, 1);
  form->Run.RunInProgress = false;
  EXPECT_EQ(names().toStdString(), "c.txt A.txt b.txt");
  // Added in the reverse of alphabetical order, so that a sort would show by bringing "first" to
  // the top.
  R().MemoMessages.Add("second");
  R().MemoMessages.Add("first");
  R().UserColumnClick(TMainSyncForm::ReportMessages, 1);
  EXPECT_EQ(R().MemoMessages.Text(0), "second");
}

}  // namespace
