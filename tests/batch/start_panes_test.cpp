// The panes of a folder pair named on the command line: both folders are read side by side
// while the panes are listed, which must show and report what listing them one after the
// other shows, and must leave nothing read behind for a later listing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <algorithm>

#include "batch/StartedWindow.h"
#include "batch/Startup.h"
#include "engine/DosDateTime.h"

namespace qv::test {
namespace {

using form::Services;

class StartPanesTest : public StartedWindowTest {
 protected:
  StartPanesTest() {
    src = Folder("src");
    dst = Folder("dst");
    WriteIni("[File Options]\r\nCreateSubFolderOption=0\r\n");
  }
  // A started window with a display (the program stays open), given these arguments.
  void StartWith(const QStringList& args) {
    form.reset();
    // An earlier end of the program leaves Qt's request to leave the event loops standing.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    Services::Install(std::make_unique<DisplayApplication>());
    MakeWindow();
    Start();
    form->AppArguments = QStringList{"quorvane"} + args;
    form->CheckForAppArguments(form.get());
  }
  static QStringList Sorted(QStringList texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
  }
  QStringList MessagesAbout(const QString& name) const {
    QStringList found;
    for (const QString& line : Entries(ui::TMainSyncForm::ReportMessages))
      if (line.contains(name)) found.append(line);
    return found;
  }
  QString src, dst;
};

TEST_F(StartPanesTest, BothPanesShowTheirFilesCountsSizesAndReportsAsListedInTurn) {
  WriteFile(src + "/a.txt", "aa");
  WriteFile(src + "/b.txt", "bbbb");
  WriteFile(src + "/old.txt", "o", QDateTime(QDate(1975, 6, 1), QTime(12, 0)));
  WriteFile(dst + "/c.txt", "ccc");
  // A temporary an interrupted copy left in the target: never listed, and left until a run
  // that writes removes it.
  WriteFile(dst + "/.quorvane-x1y2z3.tmp", "partial");

  StartWith({src, dst});

  ASSERT_FALSE(Services::App().Terminated());
  EXPECT_EQ(Sorted(form->SourceFileList.Texts()), QStringList({"a.txt", "b.txt", "old.txt"}));
  EXPECT_EQ(form->TargetFileList.Texts(), QStringList({"c.txt"}));
  EXPECT_EQ(form->SourceFileCount.Caption(), "3");
  EXPECT_EQ(form->TargetFileCount.Caption(), "1");
  EXPECT_EQ(form->SDirSize.Caption(), "7");
  EXPECT_EQ(form->TDirSize.Caption(), "3");
  EXPECT_TRUE(QFile::exists(dst + "/.quorvane-x1y2z3.tmp"));
  // The old file's date is reported at each listing of its pane, and only for it.
  const QStringList old = MessagesAbout("old.txt");
  ASSERT_FALSE(old.isEmpty());
  for (const QString& line : old) EXPECT_TRUE(line.contains("Date stamp is older than 1980!"));
  EXPECT_TRUE(MessagesAbout("a.txt").isEmpty());
}

TEST_F(StartPanesTest, NothingReadAtStartUpStandsInForALaterListing) {
  WriteFile(src + "/a.txt", "a");
  WriteFile(dst + "/a.txt", "a");
  StartWith({src, dst});
  ASSERT_EQ(form->SourceFileList.Texts(), QStringList({"a.txt"}));

  // Changes made behind the program's back after start-up show at the next listing.
  WriteFile(src + "/new.txt", "new");
  WriteFile(dst + "/a.txt", "longer now");
  form->RefreshFileListings();
  EXPECT_EQ(Sorted(form->SourceFileList.Texts()), QStringList({"a.txt", "new.txt"}));
  EXPECT_EQ(form->TDirSize.Caption(), "10");
}

TEST_F(StartPanesTest, APanesEntriesCarryTheirFilesDetailsThroughRenamesSelectionAndSorting) {
  WriteFile(src + "/b.txt", "bbbb", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10)));
  WriteFile(src + "/A.txt", "a", QDateTime(QDate(2023, 1, 2), QTime(3, 4, 6)));
  QFile::setPermissions(src + "/A.txt", QFileDevice::ReadOwner);
  QFile::link(src + "/b.txt", src + "/link");
  WriteFile(dst + "/x.txt", "x");
  StartWith({src, dst});

  struct Want {
    const char* name;
    int64_t size;
    QDateTime when;
    const char* letters;
    bool link;
  };
  const Want wanted[] = {
      {"A.txt", 1, QDateTime(QDate(2023, 1, 2), QTime(3, 4, 6)), "r", false},
      {"b.txt", 4, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10)), "", false},
  };
  form::ListBox& list = form->SourceFileList;
  auto check = [&](const QString& what) {
    SCOPED_TRACE(what.toStdString());
    for (const Want& w : wanted) {
      const int i = list.IndexOf(w.name);
      ASSERT_GE(i, 0) << w.name;
      EXPECT_EQ(list.Text(i), w.name);
      const auto* record = std::any_cast<engine::TFileData>(&list.Data(i));
      ASSERT_NE(record, nullptr) << w.name;
      EXPECT_EQ(record->FileName, w.name);
      EXPECT_EQ(record->FileSize, w.size);
      EXPECT_EQ(engine::DosToDateTime(record->FileTime), w.when);
      EXPECT_EQ(record->AttrLetters, w.letters);
      EXPECT_EQ(record->FolderPath, src + "/");
      EXPECT_EQ(record->IsLink, w.link);
    }
  };
  check("as listed");
  // A link is listed as an entry of its own (taken as a link by default).
  const int link = list.IndexOf("link");
  ASSERT_GE(link, 0);
  EXPECT_TRUE(std::any_cast<engine::TFileData>(list.Data(link)).IsLink);

  list.SetSelected(list.IndexOf("b.txt"), true);
  list.SetSorted(true);
  EXPECT_EQ(list.Texts(), QStringList({"A.txt", "b.txt", "link"}));
  EXPECT_TRUE(list.Selected(1));
  EXPECT_FALSE(list.Selected(0));
  check("sorted");
  // A renamed entry keeps its record (named as before) and its selection.
  list.SetText(1, "renamed.txt");
  EXPECT_TRUE(list.Selected(1));
  EXPECT_EQ(std::any_cast<engine::TFileData>(list.Data(1)).FileName, "b.txt");
  EXPECT_EQ(std::any_cast<engine::TFileData>(list.Data(1)).FileSize, 4);
  list.Delete(0);
  EXPECT_EQ(list.Texts(), QStringList({"renamed.txt", "link"}));
}

// Without a display the panes of an unattended pair are left to the run, which lists every
// folder it reads: the run, its log and its report lists are what they were.
class UnattendedPanesTest : public StartPanesTest {
 protected:
  void RunWithoutDisplay(const QStringList& args) {
    form.reset();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    Services::Install(std::make_unique<form::HeadlessApplication>());
    MakeWindow();
    Start();
    form->IncludeString.SetText("*.txt ; *.dat");
    form->AppArguments = QStringList{"quorvane"} + args + QStringList{"AUTORUN"};
    form->CheckForAppArguments(form.get());
  }
  QStringList LogLines() const {
    return QString::fromUtf8(ReadProgramFile("Quorvane.Log")).split("\r\n");
  }
};

TEST_F(UnattendedPanesTest, ThePairIsSynchronizedLoggedAndReportedAsBefore) {
  WriteFile(src + "/a.txt", "aa");
  WriteFile(src + "/b.dat", "bbb");
  WriteFile(src + "/c.doc", "not taken");
  WriteFile(src + "/old.txt", "o", QDateTime(QDate(1975, 6, 1), QTime(12, 0)));
  WriteFile(dst + "/.quorvane-x1y2z3.tmp", "partial");

  RunWithoutDisplay({src, dst});

  ASSERT_TRUE(Services::App().Terminated());
  EXPECT_EQ(Services::App().ExitCode(), batch::kExitOk);
  EXPECT_EQ(ReadFile(dst + "/a.txt"), "aa");
  EXPECT_EQ(ReadFile(dst + "/b.dat"), "bbb");
  EXPECT_EQ(ReadFile(dst + "/old.txt"), "o");
  EXPECT_FALSE(QFile::exists(dst + "/c.doc"));
  // The run writes: the leftover goes, and the log says so.
  EXPECT_FALSE(QFile::exists(dst + "/.quorvane-x1y2z3.tmp"));
  // The include text loses its blanks, as a listing writes it back, before the log names it.
  const QStringList log = LogLines();
  EXPECT_TRUE(log.contains("Deleted: " + dst + "/.quorvane-x1y2z3.tmp"))
      << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains("   File Filters: *.txt;*.dat")) << log.join('\n').toStdString();
  // The old date is said once in the log and once in the Messages list: what a listing
  // before the run said is not kept.
  EXPECT_EQ(log.filter("old.txt  Date stamp is older than 1980!").size(), 1);
  const QStringList old = MessagesAbout("old.txt");
  ASSERT_EQ(old.size(), 1);
  EXPECT_TRUE(old.front().contains("Date stamp is older than 1980!"));
  EXPECT_EQ(Entries(ui::TMainSyncForm::ReportAdded).size(), 3);
  // The panes return to the pair at the end. Nothing shows them and the program ends: the
  // folders the run has listed are not listed again.
  EXPECT_EQ(form->DirectoryListBox1.Directory(), src);
  EXPECT_EQ(form->SourceFileList.Count(), 0);
  EXPECT_EQ(form->TargetFileList.Count(), 0);
}

TEST_F(UnattendedPanesTest, ATemporaryInATargetTheRunDoesNotListIsStillRemoved) {
  // Nothing to copy in the source folder itself: the run lists only the sub-folder's pair.
  WriteFile(src + "/sub/a.txt", "a");
  Folder("dst/sub");
  WriteFile(dst + "/.quorvane-q1w2e3.tmp", "partial");
  RunWithoutDisplay({src, dst});
  EXPECT_EQ(Services::App().ExitCode(), batch::kExitOk)
      << LogLines().join('\n').toStdString()
      << Entries(ui::TMainSyncForm::ReportMessages).join('\n').toStdString();
  EXPECT_EQ(ReadFile(dst + "/sub/a.txt"), "a");
  EXPECT_FALSE(QFile::exists(dst + "/.quorvane-q1w2e3.tmp"));
}

}  // namespace
}  // namespace qv::test
