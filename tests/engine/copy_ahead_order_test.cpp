// Replicate runs over many folders, where listings, copies and replacements are prepared on
// worker threads ahead of the rows: the log, every report list and the target must be
// exactly those of the same run on a platform that prepares nothing ahead (each file copied
// in its row's turn), also when the run is stopped midway.
#include <gtest/gtest.h>

#include <QDir>
#include <QObject>

#include "engine/RunFixture.h"
#include "platform/FaultPlatform.h"

namespace qv::test {
namespace {

class CopyAheadOrderTest : public RunTest {
 protected:
  // What a run leaves for the user to see.
  struct Outcome {
    QString log;
    std::vector<QStringList> lists;
    std::map<QString, QString> target;
  };

  // 24 folders (two levels) of 9 files; in the target some files are older (replaced),
  // some missing (added), some extra (deleted), and a whole extra folder.
  void MakeTrees() {
    QDir(src).removeRecursively();
    QDir(dst).removeRecursively();
    QDir().mkpath(src);
    QDir().mkpath(dst);
    for (int f = 0; f < 24; ++f) {
      const QString folder = QString("/d%1/e%2").arg(f / 6).arg(f % 6);
      for (int i = 0; i < 9; ++i) {
        const QString name = folder + QString("/f%1.dat").arg(i);
        const QByteArray data = QByteArray(100 + (f * 9 + i) * 13, char('a' + i));
        WriteFile(src + name, data, t_new.addSecs(f * 60 + i));
        // The same file, an older one (replaced) or none (added).
        const int kind = (f + i) % 4;
        if (kind == 1) {
          WriteFile(dst + name, "old", t_old);
        } else if (kind != 2) {
          WriteFile(dst + name, data, t_new.addSecs(f * 60 + i));
        }
      }
      if (f % 5 == 0) WriteFile(dst + folder + "/extra.dat", "gone", t_old);  // deleted
    }
    WriteFile(dst + "/d9/lost.dat", "a folder the source lacks", t_old);
  }

  // One folder of more files than are handed to the copy workers at a time, in both states.
  void MakeOneLargeFolder() {
    QDir(src).removeRecursively();
    QDir(dst).removeRecursively();
    QDir().mkpath(src);
    QDir().mkpath(dst);
    for (int i = 0; i < 1300; ++i) {
      const QString name = QString("/many/f%1.dat").arg(i, 4, 10, QChar('0'));
      const QByteArray data = QByteArray(10 + i % 97, char('a' + i % 26));
      WriteFile(src + name, data, t_new.addSecs(i));
      if (i % 3 == 0) WriteFile(dst + name, "old", t_old);
    }
  }

  void Replicate(platform::Platform* fs) {
    MakeWindow(fs);
    form->ApplySettingsDefaults();
    form->DisplayMessages.SetChecked(false);
    form->CreateSubFolder.SetChecked(false);
    // Replication as the settings file switches it on, without a warning countdown.
    form->SetDeleteUnmatchedQuietly(true);
    form->DeleteUnmatched.SetTag(0);
    form->ReplicateFolders.SetChecked(true);
    form->ReportAddedFilesCheck.SetChecked(true);
    form->ReportUpdateFilesCheck.SetChecked(true);
  }

  Outcome Run(platform::Platform* fs, int stop_at_row_visit, bool one_large_folder = false) {
    if (one_large_folder) {
      MakeOneLargeFolder();
    } else {
      MakeTrees();
    }
    QFile::remove(home.Path() + "Quorvane.Log");
    Replicate(fs);
    int visits = 0;
    if (stop_at_row_visit > 0) {
      QObject::connect(&form->CurrentFileNo, &form::Control::changed, [&] {
        if (++visits == stop_at_row_visit) {
          form->Run.StopState = 1;  // the Stop button, confirmed
          services.boxes.Answer(form::ModalResult::Yes);
        }
      });
    }
    Synchronize();
    Outcome out;
    out.log = SyncLog();
    for (int category = ui::TMainSyncForm::ReportAdded;
         category <= ui::TMainSyncForm::ReportDeletions; ++category) {
      out.lists.push_back(Entries(category));
    }
    out.target = Tree(dst);
    return out;
  }

  static void ExpectSame(const Outcome& ahead, const Outcome& in_turn) {
    EXPECT_EQ(ahead.log.split("\r\n"), in_turn.log.split("\r\n"));
    ASSERT_EQ(ahead.lists.size(), in_turn.lists.size());
    for (size_t i = 0; i < ahead.lists.size(); ++i) {
      EXPECT_EQ(ahead.lists[i], in_turn.lists[i]) << "report list " << i;
    }
    EXPECT_EQ(ahead.target, in_turn.target);
  }
};

TEST_F(CopyAheadOrderTest, AWholeRunLogsReportsAndLeavesWhatARunInRowOrderDoes) {
  const Outcome ahead = Run(nullptr, 0);
  platform::FaultPlatform in_turn_fs(platform::DefaultPlatform());
  const Outcome in_turn = Run(&in_turn_fs, 0);

  ExpectSame(ahead, in_turn);
  EXPECT_EQ(ahead.target, Tree(src));  // and the run did its job
  EXPECT_TRUE(ahead.log.contains("Added:")) << ahead.log.toStdString();
  EXPECT_TRUE(ahead.log.contains("Updated:"));
  EXPECT_FALSE(ahead.lists[ui::TMainSyncForm::ReportDeletions].isEmpty());
}

TEST_F(CopyAheadOrderTest, AStopMidwayLeavesTheTargetAsTheRowsReachedSay) {
  // Row visits: the stop comes in the middle of the walk, among folders whose later rows
  // (and the next folders') were already handed to the workers.
  for (int stop_at : {7, 61, 130}) {
    SCOPED_TRACE(stop_at);
    const Outcome ahead = Run(nullptr, stop_at);
    platform::FaultPlatform in_turn_fs(platform::DefaultPlatform());
    const Outcome in_turn = Run(&in_turn_fs, stop_at);

    ExpectSame(ahead, in_turn);
    EXPECT_NE(ahead.target, Tree(src));  // stopped before the end
    for (const auto& [path, value] : ahead.target) {
      EXPECT_FALSE(path.contains(".quorvane-")) << path.toStdString();
    }
  }
}

TEST_F(CopyAheadOrderTest, AFolderOfMoreFilesThanAreHandedOnAtOnceToo) {
  for (int stop_at : {0, 700, 1290}) {
    SCOPED_TRACE(stop_at);
    const Outcome ahead = Run(nullptr, stop_at, true);
    platform::FaultPlatform in_turn_fs(platform::DefaultPlatform());
    const Outcome in_turn = Run(&in_turn_fs, stop_at, true);

    ExpectSame(ahead, in_turn);
    EXPECT_EQ(ahead.target == Tree(src), stop_at == 0);
  }
}

}  // namespace
}  // namespace qv::test
