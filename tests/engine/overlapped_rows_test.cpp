// Replicate runs whose folders' copies are left to the copy workers while the walk goes on:
// the log, every report list and the target (kept versions included) must be exactly those
// of the same run with every row done in its turn, for a whole run and for a stop at any
// row, also where the walk creates target folders between the folders whose rows are still
// being finished.
#include <gtest/gtest.h>

#include <QDir>
#include <QObject>

#include "engine/RunFixture.h"
#include "platform/FaultPlatform.h"

namespace qv::test {
namespace {

class OverlappedRowsTest : public RunTest {
 protected:
  struct Outcome {
    QString log;
    std::vector<QStringList> lists;
    std::map<QString, QString> target;
    int row_visits = 0;
  };

  // 36 folders three levels deep. Per folder a few files in each state (same, older in the
  // target, missing there, only there), many folders with nothing to copy between those
  // with copies, every fourth folder missing in the target (made by the walk), and a whole
  // folder only the target has.
  void MakeTrees() {
    QDir(src).removeRecursively();
    QDir(dst).removeRecursively();
    QDir().mkpath(src);
    QDir().mkpath(dst);
    for (int f = 0; f < 36; ++f) {
      const QString folder = QString("/a%1/b%2/c%3").arg(f / 12).arg(f / 4 % 3).arg(f % 4);
      const bool new_folder = f % 4 == 3;
      const bool quiet = f % 3 == 1;  // nothing to copy here
      for (int i = 0; i < 6; ++i) {
        const QString name = folder + QString("/f%1.dat").arg(i);
        const QByteArray data = QByteArray(50 + f * 7 + i, char('a' + (f + i) % 26));
        const QDateTime when = t_new.addSecs(f * 60 + i * 2);
        WriteFile(src + name, data, when);
        if (new_folder) continue;
        const int kind = quiet ? 0 : (f + i) % 3;
        if (kind == 0) WriteFile(dst + name, data, when);      // the same
        if (kind == 1) WriteFile(dst + name, "older", t_old);  // replaced
      }                                                        // kind 2: added
      if (!new_folder && f % 2 == 0) WriteFile(dst + folder + "/gone.dat", "only here", t_old);
    }
    WriteFile(dst + "/a9/lost.dat", "a folder the source lacks", t_old);
  }

  Outcome Run(platform::Platform* fs, int stop_at_row_visit) {
    MakeTrees();
    QFile::remove(home.Path() + "Quorvane.Log");
    MakeWindow(fs);
    form->ApplySettingsDefaults();
    form->DisplayMessages.SetChecked(false);
    form->CreateSubFolder.SetChecked(false);
    form->SetDeleteUnmatchedQuietly(true);
    form->DeleteUnmatched.SetTag(0);
    form->ReplicateFolders.SetChecked(true);
    form->ReportAddedFilesCheck.SetChecked(true);
    form->ReportUpdateFilesCheck.SetChecked(true);
    form->ReportDirectoryCreationCheck.SetChecked(true);
    form->KeepVersions.SetChecked(true);
    form->KeepVersionsIn.SetItemIndex(0);  // the versions folder beside the target
    Outcome out;
    QObject::connect(&form->CurrentFileNo, &form::Control::changed, [&] {
      if (++out.row_visits == stop_at_row_visit) {
        form->Run.StopState = 1;  // the Stop button, confirmed
        services.boxes.Answer(form::ModalResult::Yes);
      }
    });
    Synchronize();
    out.log = SyncLog();
    for (int category = ui::TMainSyncForm::ReportAdded;
         category <= ui::TMainSyncForm::ReportDeletions; ++category) {
      out.lists.push_back(Entries(category));
    }
    out.target = Tree(dst);
    return out;
  }

  static void ExpectSame(const Outcome& overlapped, const Outcome& in_turn) {
    EXPECT_EQ(overlapped.log.split("\r\n"), in_turn.log.split("\r\n"));
    ASSERT_EQ(overlapped.lists.size(), in_turn.lists.size());
    for (size_t i = 0; i < overlapped.lists.size(); ++i) {
      EXPECT_EQ(overlapped.lists[i], in_turn.lists[i]) << "report list " << i;
    }
    EXPECT_EQ(overlapped.target, in_turn.target);
  }
};

TEST_F(OverlappedRowsTest, AWholeRunReadsAndLeavesWhatARunOfRowsInTurnDoes) {
  const Outcome overlapped = Run(nullptr, 0);
  platform::FaultPlatform in_turn_fs(platform::DefaultPlatform());
  const Outcome in_turn = Run(&in_turn_fs, 0);

  ExpectSame(overlapped, in_turn);
  EXPECT_EQ(overlapped.row_visits, in_turn.row_visits);
  EXPECT_TRUE(overlapped.log.contains("Creating Folder: "));
  EXPECT_FALSE(overlapped.lists[ui::TMainSyncForm::ReportDeletions].isEmpty());
  // The run did its job: the source's files, the replaced and deleted ones kept aside.
  EXPECT_EQ(VisibleFiles(dst), VisibleFiles(src));
  EXPECT_TRUE(QDir(dst + "/.quorvane-versions").exists());
}

TEST_F(OverlappedRowsTest, AStopAtAnyRowLeavesTheTargetAsTheRowsReachedSay) {
  platform::FaultPlatform probe_fs(platform::DefaultPlatform());
  const int visits = Run(&probe_fs, 0).row_visits;
  ASSERT_GT(visits, 60);
  // Every few rows, the folder ends among them (the changes of the current file's number
  // count as row visits), and the last rows.
  std::vector<int> stops;
  for (int at = 1; at < visits - 3; at += 3) stops.push_back(at);
  for (int at = visits - 3; at <= visits; ++at) stops.push_back(at);
  for (int stop_at : stops) {
    SCOPED_TRACE(stop_at);
    const Outcome overlapped = Run(nullptr, stop_at);
    platform::FaultPlatform in_turn_fs(platform::DefaultPlatform());
    const Outcome in_turn = Run(&in_turn_fs, stop_at);

    ExpectSame(overlapped, in_turn);
    for (const auto& [path, value] : overlapped.target) {
      EXPECT_FALSE(path.contains(".quorvane-") && !path.startsWith(".quorvane-versions"))
          << path.toStdString();
    }
  }
}

}  // namespace
}  // namespace qv::test
