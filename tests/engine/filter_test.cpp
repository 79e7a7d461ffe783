// The selection filters as a listing applies them: every exclusion reason, include
// patterns and their order, exclusion substrings, size limits and the three date modes.
#include <gtest/gtest.h>

#include <functional>

#include "engine/SyncFixture.h"

using qv::test::WriteFile;
using Form = qv::ui::TMainSyncForm;

namespace {

// Fixture for the listing half of a synchronization. Files are written into src (and dst), options
// are set on the form's controls, and a listing is built. Results are read from the form's file
// lists and from report page 2, where excluded entries go. Controls keep their settings between
// listings on the same window, so a test that lists repeatedly must reset what it changed.
class FilterTest : public qv::test::SyncTest {
 protected:
  // Lists the source as a run does, so that excluded files are reported.
  QStringList ListSource() {
    Select();
    form->Run.RunInProgress = true;
    form->BuildFileListing(Pane::Source);
    form->Run.RunInProgress = false;
    return Names(form->SourceFileList);
  }
  // Excluded entries as name -> reason.
  QMap<QString, QString> Excluded() const {
    QMap<QString, QString> out;
    // Report lines are tab-separated and padded, so both fields are trimmed: a row for ".h" yields
    // ".h" -> "Hidden File". Two rows with the same name would collapse into one, the later
    // winning.
    for (const QString& line : Entries(2)) {
      out.insert(line.section('\t', 0, 0).trimmed(), line.section('\t', 1, 1).trimmed());
    }
    return out;
  }
  void Exclude(const QString& text) {
    form->ExcludeString.SetText(text);
    form->UpdateExcludeList(form->ExcludeString);
  }
  // A date mode with the window it shows (what its option page handlers say along the way
  // is not the subject here).
  void Dates(qv::form::RadioButton& mode, const QString& from, const QString& to) {
    // The mode goes first because checking it runs handlers. The captions set afterwards are then
    // the window the listing works with, and clearing list 4 last drops the handlers' messages.
    mode.SetChecked(true);
    form->DateFromLabel.SetCaption(from);
    form->DateToLabel.SetCaption(to);
    form->ReportForm1->List(4).Clear();
  }
};

TEST_F(FilterTest, EveryReason) {
  struct Case {
    const char* what;
    std::function<void(Form&)> options;
    const char* name;
    int size;
    mode_t mode;
    QString reason;  // empty: the file is listed
  };
  // Yields an option that unchecks one box. It holds a pointer to member rather than a control,
  // because each case gets its own window, made after this table is built.
  auto off = [](qv::form::CheckBox Form::*box) {
    return [box](Form& f) { (f.*box).SetChecked(false); };
  };
  // Both size limits are inclusive: with a minimum of 100, 99 bytes is excluded and 100 listed;
  // with a maximum of 100, 101 is excluded. Exclusions match anywhere in the name and are reported
  // in upper case. In the 25-character case "a" to "y" is kept and "12345" dropped, otherwise the
  // name would not match.
  const Case cases[] = {
      {"plain file", [](Form&) {}, "a.txt", 10, 0644, ""},
      {"hidden", off(&Form::CheckHidden), ".profile", 10, 0644, "Hidden File"},
      {"hidden allowed", [](Form&) {}, ".profile", 10, 0644, ""},
      {"read-only", off(&Form::CheckReadOnly), "ro.txt", 10, 0444, "Read Only File"},
      {"hidden and read-only: hidden first",
       [](Form& f) {
         f.CheckHidden.SetChecked(false);
         f.CheckReadOnly.SetChecked(false);
       },
       ".ro", 10, 0444, "Hidden File"},
      {"exclusion", [](Form& f) { f.ExcludeString.SetText(".bak"); }, "REPORT.BAK", 10, 0644,
       "Exclude: \".BAK\""},
      {"exclusion inside the name", [](Form& f) { f.ExcludeString.SetText(".BAK"); }, "X.BAKUP", 10,
       0644, "Exclude: \".BAK\""},
      {"exclusion ignores case", [](Form& f) { f.ExcludeString.SetText(".BAK"); }, "report.bak", 10,
       0644, "Exclude: \".BAK\""},
      {"exclusion by its first 25 characters",
       [](Form& f) { f.ExcludeString.SetText("abcdefghijklmnopqrstuvwxy12345"); },
       "ABCDEFGHIJKLMNOPQRSTUVWXY.txt", 10, 0644, "Exclude: \"ABCDEFGHIJKLMNOPQRSTUVWXY\""},
      {"below the minimum", [](Form& f) { f.MinFileSize.SetText("100"); }, "small", 99, 0644,
       "Size Exclusion"},
      {"at the minimum", [](Form& f) { f.MinFileSize.SetText("100"); }, "exact", 100, 0644, ""},
      {"above the maximum", [](Form& f) { f.MaxFileSize.SetText("100"); }, "big", 101, 0644,
       "Size Exclusion"},
      {"at the maximum", [](Form& f) { f.MaxFileSize.SetText("100"); }, "exact", 100, 0644, ""},
      {"a limit beginning with 0 sets none", [](Form& f) { f.MaxFileSize.SetText("0100"); }, "big",
       5000, 0644, ""},
      {"a maximum that is not a number reads as 0", [](Form& f) { f.MaxFileSize.SetText("abc"); },
       "one", 1, 0644, "Size Exclusion"},
      {"replication takes everything",
       [](Form& f) {
         // Three filters are set that would each reject the 500-byte ".a.x": hidden, the ".x"
         // exclusion and a maximum of 1. Replication must list it regardless.
         f.CheckHidden.SetChecked(false);
         f.ExcludeString.SetText(".x");
         f.MaxFileSize.SetText("1");
         // Only the two switches matter here, not the notices their handlers show.
         for (qv::form::CheckBox* box : {&f.DeleteUnmatched, &f.ReplicateFolders}) {
           auto handler = std::move(box->OnClick);
           box->SetChecked(true);
           box->OnClick = std::move(handler);
         }
       },
       ".a.x", 500, 0644, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empty folders and a new window keep one case's file and options out of the next. The case's
    // options are applied after Prepare().
    EmptyFolders();
    MakeWindow();
    Prepare();
    c.options(*form);
    // Cases only set the text of the exclusion box, so it is parsed here, before the listing.
    form->UpdateExcludeList(form->ExcludeString);
    WriteFile(src + c.name, QByteArray(c.size, 'x'), t0);
    // The mode is set after the write, since an ordinary user could not open a 0444 file for
    // writing.
    SetMode(src + c.name, c.mode);
    const QStringList listed = ListSource();
    if (c.reason.isEmpty()) {
      EXPECT_EQ(listed, QStringList{c.name});
      EXPECT_TRUE(Entries(2).isEmpty());
    } else {
      EXPECT_TRUE(listed.isEmpty());
      EXPECT_EQ(Excluded(), (QMap<QString, QString>{{c.name, c.reason}}));
      // The file is the only excluded entry, so the page's size total must equal its size.
      EXPECT_EQ(form->ReportForm1->SizeTotalLabel(2).Caption(), QString::number(c.size));
    }
  }
}

TEST_F(FilterTest, ExcludedEntryCarriesFolderAndDateTime) {
  form->CheckHidden.SetChecked(false);
  WriteFile(src + ".h", "hh", t0);
  ListSource();
  ASSERT_EQ(Entries(2).size(), 1);
  // The row's layout: name padded to 28, reason to 18, size right-aligned in 8, then date and
  // time, then the folder.
  EXPECT_EQ(Entries(2)[0], QString(".h").leftJustified(28) + "\tHidden File       \t       2\t" +
                               "05/01/24 10:00:00 AM" + "\t" + src);
}

// A target file the filters leave out is not listed, but it still stands at its name: a
// newer one is never replaced, an older one is, as an update.
TEST_F(FilterTest, TargetFilesAreNeverReportedAndAnExcludedNewerTargetIsNeverReplaced) {
  // An offset of 60 makes the target a minute newer than the source, -60 a minute older.
  for (const int target_offset : {60, -60}) {
    SCOPED_TRACE(target_offset);
    form->CheckReadOnly.SetChecked(false);
    WriteFile(src + "a.txt", "source", t0);
    // In the second round a.txt is still 0444 from the first and must be writable again before it
    // can be rewritten. In the first round there may be no file yet, and the failed call has no
    // effect.
    QFile(dst + "a.txt").setPermissions(QFile::WriteOwner | QFile::ReadOwner);
    WriteFile(dst + "a.txt", "target", t0.addSecs(target_offset));
    SetMode(dst + "a.txt", 0444);
    Select();
    form->Run.RunInProgress = true;
    form->BuildFileListing(Pane::Target);
    EXPECT_EQ(form->TargetFileList.Count(), 0);
    EXPECT_TRUE(Entries(2).isEmpty());
    form->BuildFileListing(Pane::Source);
    // The comparison needs both listings, so it comes after them. The target list is empty here,
    // so the newer target must be noticed by other means than that list.
    form->BuildDeltaList(&form->SyncButton);
    form->Run.RunInProgress = false;
    if (target_offset > 0) {
      EXPECT_EQ(form->Run.DeltaRowCount, 0);
    } else {
      ASSERT_EQ(form->Run.DeltaRowCount, 1);
      EXPECT_EQ(form->TargetDeltaGrid.Cell(5, 1), "Older File");
    }
    // Removes the rows so that the next round counts its own.
    form->ClearDeltaButtonClick();
  }
}

TEST_F(FilterTest, IncludePatternsInTheirOrder) {
  for (const char* name : {"b.wks", "a.doc", "c.txt", "D.DOC", "readme", "x.doc.wks"}) {
    WriteFile(src + name, "x", t0);
  }
  struct Case {
    // The "|" entries in listed separate the groups of successive patterns and are not file names;
    // written_back is the box's text after the listing.
    QString include;
    QStringList listed;  // sorted within each pattern's group
    QString written_back;
  };
  // Matching ignores case, and "readme.*" also takes a name without a dot. "x.doc.wks" matches
  // "*.wks" but not "*.doc". With "*.doc;*" the second group holds only what the first did not
  // take. An empty box lists everything and is filled with "*.*".
  const Case cases[] = {
      {"*.DOC;*.WKS;", {"D.DOC", "a.doc", "|", "b.wks", "x.doc.wks"}, "*.DOC;*.WKS;"},
      {" *.wks ; *.doc", {"b.wks", "x.doc.wks", "|", "D.DOC", "a.doc"}, "*.wks;*.doc"},
      {"?.txt", {"c.txt"}, "?.txt"},
      {"readme.*", {"readme"}, "readme.*"},
      {"*.doc;;*.txt", {"D.DOC", "a.doc"}, "*.doc;;*.txt"},  // an empty piece ends the list
      {"*.*", {"D.DOC", "a.doc", "b.wks", "c.txt", "readme", "x.doc.wks"}, "*.*"},
      {"", {"D.DOC", "a.doc", "b.wks", "c.txt", "readme", "x.doc.wks"}, "*.*"},
      {"*.doc;*", {"D.DOC", "a.doc", "|", "b.wks", "c.txt", "readme", "x.doc.wks"}, "*.doc;*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include.toStdString());
    form->IncludeString.SetText(c.include);
    const QStringList listed = ListSource();
    // Each pattern's files come before the next pattern's; a name is listed once.
    QStringList grouped;
    QStringList group;
    qsizetype at = 0;
    // The expected list supplies only the group sizes; names come from the actual listing and are
    // sorted within their group. For "*.DOC;*.WKS;" the first two names form one group and the
    // next two another, so a file listed under the wrong pattern shows up as a mismatch.
    for (const QString& expected : c.listed) {
      if (expected == "|") {
        std::sort(group.begin(), group.end());
        grouped << group << "|";
        group.clear();
        continue;
      }
      // The bound lets a listing that is too short fail the comparison below instead of reading
      // past its end.
      if (at < listed.size()) group << listed[at++];
    }
    std::sort(group.begin(), group.end());
    grouped << group;
    EXPECT_EQ(grouped, c.listed);
    // The loop stops with the expected names, so surplus files at the end are caught only by this
    // count: five entries less one "|" means four files.
    EXPECT_EQ(listed.size(), c.listed.size() - c.listed.count("|"));
    EXPECT_EQ(form->IncludeString.Text(), c.written_back);
  }
}

TEST_F(FilterTest, ReplicationListsEveryFile) {
  WriteFile(src + "a.doc", "x", t0);
  WriteFile(src + "b.txt", "x", t0);
  // On its own this pattern would leave out b.txt; replication has to override it.
  form->IncludeString.SetText("*.doc");
  auto handler = std::move(form->ReplicateFolders.OnClick);  // its notice is not the subject
  form->ReplicateFolders.SetChecked(true);
  form->ReplicateFolders.OnClick = std::move(handler);
  QStringList listed = ListSource();
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"a.doc", "b.txt"}));
}

TEST_F(FilterTest, UpdateExcludeListParsesTheBox) {
  struct Case {
    QString text;
    QStringList entries;
  };
  // Pieces are trimmed but keep their case, a repeat that differs only in case is dropped, and a
  // closing ";" adds no entry.
  const Case cases[] = {
      {".SWP;.BAK;.TMP;", {".SWP", ".BAK", ".TMP"}},
      {" .swp ; .bak", {".swp", ".bak"}},
      {"a;;b;A;", {"a", "", "b"}},  // a doubled ";" gives one empty entry; "A" is "a"
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // Disabled beforehand so that finding it enabled afterwards proves that the change of
    // exclusions enabled it.
    form->UpdateBatchItem.SetEnabled(false);
    Exclude(c.text);
    EXPECT_EQ(form->ExcludeList, c.entries);
    EXPECT_EQ(form->StatusPanel.Caption(), "Ready");
    EXPECT_TRUE(form->UpdateBatchItem.Enabled());
  }
  // An empty entry excludes nothing.
  Exclude("a;;");
  // An empty string is contained in every name, so an unguarded substring test would exclude this
  // file. It has no "a", so the other entry cannot match either.
  WriteFile(src + "bcd", "x", t0);
  EXPECT_EQ(ListSource(), QStringList{"bcd"});
}

TEST_F(FilterTest, DateModes) {
  const QDate today = form->Now().date();  // 03/14/26
  const char* names[] = {"today", "six_days_ago", "seven_days_ago", "tomorrow"};
  const int ages[] = {0, 6, 7, -1};
  for (int i = 0; i < 4; ++i) {
    // An age of -1 gives tomorrow. The time is close to midnight, so a window's last day must
    // count in full.
    WriteFile(src + names[i], "x", QDateTime(today.addDays(-ages[i]), QTime(23, 59, 58)));
  }
  struct Case {
    const char* what;
    qv::form::RadioButton Form::*mode;
    QString from, to;
    QStringList listed;
  };
  // Both ends of a window are inclusive: 03/08/26 to 03/14/26 takes the file six days old and
  // today's, but not those of 03/07 and 03/15.
  const Case cases[] = {
      {"all dates",
       &Form::UseDatesAll,
       "",
       "",
       {"seven_days_ago", "six_days_ago", "today", "tomorrow"}},
      {"today and 0 past days", &Form::UseDatesNoDays, "03/14/26", "03/14/26", {"today"}},
      {"today and 6 past days",
       &Form::UseDatesNoDays,
       "03/08/26",
       "03/14/26",
       {"six_days_ago", "today"}},
      {"from and to",
       &Form::UseDatesFromTo,
       "03/07/26",
       "03/08/26",
       {"seven_days_ago", "six_days_ago"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one window, so exclusions of the previous case are cleared first.
    form->ReportForm1->List(2).Clear();
    Dates(form.get()->*c.mode, c.from, c.to);
    QStringList listed = ListSource();
    listed.sort();
    EXPECT_EQ(listed, c.listed);
    for (const QString& line : Entries(2)) EXPECT_TRUE(line.contains("Date Exclusion"));
  }
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(FilterTest, AnUnreadableDateIsSaidOnceAndLeavesItsSideOpen) {
  WriteFile(src + "old", "x", QDateTime(QDate(2001, 1, 1), QTime(12, 0)));
  WriteFile(src + "new", "x", QDateTime(QDate(2026, 3, 14), QTime(12, 0)));
  // The blank From date sets no lower limit while the To date still applies, so the 2001 file is
  // listed and the 2026 one is not.
  Dates(form->UseDatesFromTo, "  /  /  ", "01/01/10");
  EXPECT_EQ(ListSource(), QStringList{"old"});
  // A second listing with the same unreadable date must not add a second message.
  ListSource();
  EXPECT_EQ(Messages(), QStringList{"From Date Not Valid:      \"  /  /  \"  No date limit used."});
}

}  // namespace
