// The six report lists: gate, positions, duplicates, removals, totals.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/WindowFixture.h"
#include "ui/ReportForm.h"

namespace {

// Feeds entries through AddReportEntry and checks the lines, counts and size totals the report
// window then holds. The category picks one of six lists, and the action text can turn an addition
// into a removal. List 3 also depends on UnMatchedInsertIndex, which the caller sets back for each
// new folder. The later tests repeat the same work on a plain QStringList, or one entry at a time,
// and require equal results.
class ReportListsTest : public qv::test::WindowTest {
 protected:
  ReportListsTest() {
    // Entries other than messages are dropped unless a run is in progress and the report form is
    // in use. Compression stays off because it lower-cases the UnMatched lines.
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
    // Trimming removes the column padding, but would also remove blanks belonging to a name.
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
  // The reason is a field of its own between name and size, so the line has four tabs where others
  // have three.
  EXPECT_EQ(List(2).Text(0).section('\t', 1, 1).trimmed(), "Exclude: \".BAK\"");
  EXPECT_EQ(List(2).Text(0).count('\t'), 4);
}

TEST_F(ReportListsTest, GateKeepsEverythingButMessagesOutsideRuns) {
  form->Run.RunInProgress = false;
  Add("a", 1, 0);
  form->Run.RunInProgress = true;
  // The other half of the gate: a run is in progress but the report form is off. Category 4 still
  // passes.
  form->UseReportForm.SetChecked(false);
  for (int c : {0, 1, 2, 3, 5}) Add("a", 1, c);
  form->AddReportEntry("", "", "", "", "an error", 4);
  for (int c : {0, 1, 2, 3, 5}) EXPECT_EQ(List(c).Count(), 0) << c;
  EXPECT_EQ(List(4).Count(), 1);
}

TEST_F(ReportListsTest, MessagesAreUniqueAndContinuationLinesUncounted) {
  form->AddReportEntry("", "", "", "", "File Size Discrepancy:    a.txt", 4);
  form->AddReportEntry("", "", "", "", "--  Source: 100", 4);
  // The same message in other letter case is a duplicate and is dropped. The "--" line is listed
  // but not counted, so two lines give a count of 1.
  form->AddReportEntry("", "", "", "", "FILE SIZE DISCREPANCY:    A.TXT", 4);
  EXPECT_EQ(List(4).Texts(), (QStringList{"File Size Discrepancy:    a.txt", "--  Source: 100"}));
  EXPECT_EQ(Count(4), "1");
  // The report window may edit the list; the duplicate test follows what it holds.
  List(4).Clear();
  form->AddReportEntry("", "", "", "", "File Size Discrepancy:    a.txt", 4);
  EXPECT_EQ(List(4).Count(), 1);
}

TEST_F(ReportListsTest, UnMatchedKeepListingOrderPerFolderAndRemovals) {
  // The index moves on with each line added, so x, y and z keep their order. Set back to 0, it
  // puts the next folder's lines above them. The total is 8 + 16 + 1 + 2 + 4 = 31.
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
  // Nothing matches this line, so its 99 must not be subtracted: only q's 16 goes, leaving 15.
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
  // Comparing the line with its own lower-case form covers all of it, the PM of the time included.
  EXPECT_EQ(List(3).Text(0), List(3).Text(0).toLower());
  EXPECT_TRUE(List(3).Text(0).endsWith("/t/docs/"));
}

TEST_F(ReportListsTest, FolderEntriesGoToTheMiddle) {
  // Positions for 0..7 entries: 0, 0, 1, 2, 2, 2, 3, 4.
  const int expected[] = {0, 0, 1, 2, 2, 2, 3, 4};
  for (int n = 0; n < 8; ++n) {
    // The expected place is n / 2 with halves rounded to the even number: 3 files give 1.5 and so
    // 2, 5 give 2.5 and also 2, 7 give 3.5 and so 4. Integer division would already fail at 3.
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
  // Clearing does not rewind the index, so a caller that wants to start at the top must set it to
  // 0 itself.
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

// The UnMatched list kept as a block after the folders are collected: every removal must
// take the first line alike (letter case aside) and every insertion land where it would in
// a plain list, whatever the mix of folders, files, duplicates and case.
TEST_F(ReportListsTest, TheCollectedFolderBlockBehavesAsAPlainList) {
  // Builds the expected line independently of the list's own code; removals are matched on this
  // whole text.
  auto line = [](const QString& name, const QString& folder, const QString& size,
                 const QString& when) {
    return name.leftJustified(28) + '\t' + size.rightJustified(8) + '\t' + when.rightJustified(20) +
           '\t' + folder;
  };
  const QString kFolderTime = "Folder-------------";
  QStringList folders;
  // Forty entries over 33 names: f0 to f6 occur twice, so removals must pick the first of two
  // equal lines.
  for (int i = 0; i < 40; ++i) folders << QString("f%1").arg(i % 33);  // duplicates too
  for (const QString& name : folders) Add(name, 0, 3, "UnMatched Folder", "/t/", kFolderTime);
  // The starting order is taken from the list itself; only the changes made after the next call
  // are put to the test.
  QStringList reference = List(3).Texts();
  form->IndexUnmatchedBlock();

  auto remove = [&](const QString& name, const QString& folder, const QString& size,
                    const QString& when) {
    // This action is used for file lines too. An entry with no match must leave the list as it
    // was, just as the loop below finds nothing to remove.
    form->AddReportEntry(name, folder, size, when, "Delete UnMatched Folder", 3);
    const QString text = line(name, folder, size, when);
    for (int i = 0; i < reference.size(); ++i) {
      if (QString::compare(reference[i], text, Qt::CaseInsensitive) == 0) {
        reference.removeAt(i);
        break;
      }
    }
  };
  auto insert = [&](const QString& name, int at) {
    // Set before every insertion, because the previous one moved it.
    form->UnMatchedInsertIndex = at;
    Add(name, 7, 3, "UnMatched Files", "/t/x/");
    // An index past the end means the end. The size 7 here must equal the one the file removals
    // below pass, or they would never match.
    reference.insert(std::min<qsizetype>(at, reference.size()),
                     line(name, "/t/x/", "7", "03/01/26 1:00:00 PM"));
  };
  uint32_t seed = 12345;
  auto next = [&](int n) {
    // Unsigned arithmetic wraps, and the fixed seed makes a failing step repeatable. The upper
    // bits are used because the low bits of such a generator repeat quickly.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % n);
  };
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    switch (next(4)) {
      case 0:
      case 1: {  // a folder taken off, sometimes in other letter case, sometimes absent
        // Names run to f39 but the list began with f0 to f32, so some removals look for a folder
        // that was never there.
        QString name = QString("f%1").arg(next(40));
        if (next(3) == 0) name = name.toUpper();
        remove(name, "/t/", "0", kFolderTime);
        break;
      }
      case 2: {
        // As a run puts them: above the folders; in the last steps anywhere.
        const qsizetype files = std::count_if(reference.begin(), reference.end(),
                                              [](const QString& t) { return t.startsWith("file"); });
        // The + 1 allows a place just below the last file and keeps the divisor above zero when
        // there are no files. From step 250 on, places 0 to 7 can fall among the folders.
        insert(QString("file%1").arg(next(20)), step < 250 ? next(files + 1) : next(8));
        break;
      }
      default: {  // a file taken off
        QString name = QString("file%1").arg(next(20));
        if (next(2) == 0) name = name.toUpper();
        remove(name, "/t/x/", "7", "03/01/26 1:00:00 PM");
        break;
      }
    }
    // Stops at the first difference, since later steps would only carry it on; the trace names the
    // step.
    ASSERT_EQ(List(3).Texts(), reference);
    ASSERT_EQ(Count(3), QString::number(reference.size()));
  }
}

// The folder entries of the collection go in at once, where one by one they would have gone.
TEST_F(ReportListsTest, FolderEntriesAtOnceLandWhereOneByOneTheyWould) {
  for (bool archives : {false, true}) {
    form->UseCompression.SetChecked(archives);
    for (int n : {1, 2, 3, 4, 5, 8, 13, 64, 129}) {
      SCOPED_TRACE(n);
      std::vector<std::pair<QString, QString>> entries;
      // Mixed case in name and folder, so the pass with compression also shows whether both ways
      // lower-case alike.
      for (int i = 0; i < n; ++i) entries.emplace_back(QString("Dir%1").arg(i), "/T/x/");
      // Both ways must start from empty lists, so the first result is copied out before the second
      // clearing.
      form->ClearReportLists();
      for (const auto& [name, folder] : entries) {
        form->AddReportEntry(name, folder, "0", "Folder-------------", "UnMatched Folder", 3);
      }
      const QStringList one_by_one = List(3).Texts();
      const QString count = Count(3), total = Total(3);
      form->ClearReportLists();
      form->AddUnmatchedFolderEntries(entries, "0", "Folder-------------", "UnMatched Folder");
      EXPECT_EQ(List(3).Texts(), one_by_one);
      EXPECT_EQ(Count(3), count);
      EXPECT_EQ(Total(3), total);
    }
  }
}
