// The six report lists: gate, positions, duplicates, removals, totals.
#include <gtest/gtest.h>

#include "support/WindowFixture.h"
#include "ui/ReportForm.h"

namespace {

class ReportListsTest : public qv::test::WindowTest {
 protected:
  ReportListsTest() {
    form->Run.RunInProgress = true;
    form->UseReportForm.SetChecked(true);
    form->ListUnMatchedFiles.SetChecked(true);
    form->UseCompression.SetChecked(false);
  }
  qv::form::ListBox& List(int c) { return form->ReportForm1->List(c); }
  QString Count(int c) { return form->ReportForm1->ItemCountLabel(c).Caption(); }
  QString Total(int c) { return form->ReportForm1->SizeTotalLabel(c).Caption(); }
  QStringList Names(int c) {
    QStringList out;
    for (const QString& line : List(c).Texts()) out << line.section('\t', 0, 0).trimmed();
    return out;
  }
  void Add(const QString& name, int size, int category, const QString& action = "Add",
           const QString& folder = "/t/", const QString& when = "03/01/26 1:00:00 PM") {
    form->AddReportEntry(name, folder, QString::number(size), when, action, category);
  }
};

TEST_F(ReportListsTest, FilesAppearNewestFirstWithCountsAndTotals) {
  Add("a", 10, 0);
  Add("b", 20, 0);
  Add("c", 30, 0);
  EXPECT_EQ(Names(0), (QStringList{"c", "b", "a"}));
  EXPECT_EQ(Count(0), "3");
  EXPECT_EQ(Total(0), "60");
  EXPECT_EQ(List(0).Text(2), QString("a").leftJustified(28) + "\t" + QString("10").rightJustified(8) +
                                 "\t" + QString("03/01/26 1:00:00 PM").rightJustified(20) + "\t/t/");
}

TEST_F(ReportListsTest, ExcludedLinesCarryTheReason) {
  Add("x.bak", 5, 2, "Exclude: \".BAK\"");
  EXPECT_EQ(List(2).Text(0).section('\t', 1, 1).trimmed(), "Exclude: \".BAK\"");
  EXPECT_EQ(List(2).Text(0).count('\t'), 4);
}

TEST_F(ReportListsTest, GateKeepsEverythingButMessagesOutsideRuns) {
  form->Run.RunInProgress = false;
  Add("a", 1, 0);
  form->Run.RunInProgress = true;
  form->UseReportForm.SetChecked(false);
  for (int c : {0, 1, 2, 3, 5}) Add("a", 1, c);
  form->AddReportEntry("", "", "", "", "an error", 4);
  for (int c : {0, 1, 2, 3, 5}) EXPECT_EQ(List(c).Count(), 0) << c;
  EXPECT_EQ(List(4).Count(), 1);
}

TEST_F(ReportListsTest, MessagesAreUniqueAndContinuationLinesUncounted) {
  form->AddReportEntry("", "", "", "", "File Size Discrepancy:    a.txt", 4);
  form->AddReportEntry("", "", "", "", "--  Source: 100", 4);
  form->AddReportEntry("", "", "", "", "FILE SIZE DISCREPANCY:    A.TXT", 4);
  EXPECT_EQ(List(4).Texts(), (QStringList{"File Size Discrepancy:    a.txt", "--  Source: 100"}));
  EXPECT_EQ(Count(4), "1");
  // The report window may edit the list; the duplicate test follows what it holds.
  List(4).Clear();
  form->AddReportEntry("", "", "", "", "File Size Discrepancy:    a.txt", 4);
  EXPECT_EQ(List(4).Count(), 1);
}

TEST_F(ReportListsTest, UnMatchedKeepListingOrderPerFolderAndRemovals) {
  form->UnMatchedInsertIndex = 0;
  Add("x", 1, 3, "UnMatched Files", "/t/one/");
  Add("y", 2, 3, "UnMatched Files", "/t/one/");
  Add("z", 4, 3, "UnMatched Files", "/t/one/");
  form->UnMatchedInsertIndex = 0;
  Add("p", 8, 3, "UnMatched Files", "/t/two/");
  Add("q", 16, 3, "UnMatched Files", "/t/two/");
  EXPECT_EQ(Names(3), (QStringList{"p", "q", "x", "y", "z"}));
  EXPECT_EQ(Total(3), "31");
  // A removal with the same fields takes the entry out again.
  Add("Q", 16, 3, "Delete UnMatched Files", "/T/TWO/");
  Add("nothere", 99, 3, "Delete UnMatched Files", "/t/two/");
  EXPECT_EQ(Names(3), (QStringList{"p", "x", "y", "z"}));
  EXPECT_EQ(Total(3), "15");
  EXPECT_EQ(Count(3), "4");
}

TEST_F(ReportListsTest, UnMatchedOffChangesNothing) {
  form->ListUnMatchedFiles.SetChecked(false);
  Add("x", 1, 3, "UnMatched Files");
  EXPECT_EQ(List(3).Count(), 0);
}

TEST_F(ReportListsTest, UnMatchedInLowerCaseUnderCompression) {
  form->UseCompression.SetChecked(true);
  Add("README.TXT", 1, 3, "UnMatched Files", "/T/Docs/");
  EXPECT_EQ(List(3).Text(0), List(3).Text(0).toLower());
  EXPECT_TRUE(List(3).Text(0).endsWith("/t/docs/"));
}

TEST_F(ReportListsTest, FolderEntriesGoToTheMiddle) {
  // Positions for 0..7 entries: 0, 0, 1, 2, 2, 2, 3, 4.
  const int expected[] = {0, 0, 1, 2, 2, 2, 3, 4};
  for (int n = 0; n < 8; ++n) {
    List(5).Clear();
    for (int i = 0; i < n; ++i) Add(QString("f%1").arg(i), 0, 5, "File Deleted");
    Add("dir", 0, 5, "Folder Deleted", "/t/", "---");
    EXPECT_EQ(Names(5).indexOf("dir"), expected[n]) << n;
  }
}

TEST_F(ReportListsTest, ClearEmptiesListsAndCountersButKeepsInsertIndex) {
  Add("a", 5, 0);
  form->AddReportEntry("", "", "", "", "m", 4);
  form->UnMatchedInsertIndex = 3;
  form->ClearReportLists();
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(List(c).Count(), 0);
    EXPECT_EQ(Count(c), "0");
    EXPECT_EQ(Total(c), "0");
  }
  EXPECT_EQ(form->UnMatchedInsertIndex, 3);
}

TEST_F(ReportListsTest, ManyEntriesStayFast) {
  // A run over many files must not spend quadratic time in the lists (this would take
  // minutes if every message were compared with every other).
  for (int i = 0; i < 20000; ++i) form->AddReportEntry("", "", "", "", QString("msg %1").arg(i), 4);
  form->UnMatchedInsertIndex = 0;
  for (int i = 0; i < 20000; ++i) Add(QString("f%1").arg(i, 6, 10, QChar('0')), 1, 3, "UnMatched Files");
  for (int i = 0; i < 20000; ++i)
    Add(QString("f%1").arg(i, 6, 10, QChar('0')), 1, 3, "Delete UnMatched Files");
  EXPECT_EQ(List(4).Count(), 20000);
  EXPECT_EQ(List(3).Count(), 0);
}

}  // namespace
