// The panes of a folder pair named on the command line: both folders are read side by side
// while the panes are listed, which must show and report what listing them one after the
// other shows, and must leave nothing read behind for a later listing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <algorithm>

#include "batch/StartedWindow.h"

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
  // A temporary an interrupted copy left in the target: removed, never listed.
  WriteFile(dst + "/.quorvane-x1y2z3.tmp", "partial");

  StartWith({src, dst});

  ASSERT_FALSE(Services::App().Terminated());
  EXPECT_EQ(Sorted(form->SourceFileList.Texts()), QStringList({"a.txt", "b.txt", "old.txt"}));
  EXPECT_EQ(form->TargetFileList.Texts(), QStringList({"c.txt"}));
  EXPECT_EQ(form->SourceFileCount.Caption(), "3");
  EXPECT_EQ(form->TargetFileCount.Caption(), "1");
  EXPECT_EQ(form->SDirSize.Caption(), "7");
  EXPECT_EQ(form->TDirSize.Caption(), "3");
  EXPECT_FALSE(QFile::exists(dst + "/.quorvane-x1y2z3.tmp"));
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

}  // namespace
}  // namespace qv::test
