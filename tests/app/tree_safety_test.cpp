// The built program run unattended on trees a careless user or another process makes:
// links where the target has folders (before the run and swapped in during it), and
// links on the source side. Whatever the run does, nothing outside the two trees changes
// and the source is left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>

#include "batch/BatchFile.h"
#include "batch/Startup.h"
#include "faults/FaultTrees.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

void Link(const QString& to, const QString& at) {
  ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()), 0)
      << at.toStdString();
}

struct Outcome {
  int exit_code = -1;
  QString error_output;
};

class TreeSafetyTest : public ::testing::Test {
 public:  // the placements below lay out their trees in the fixture's folders
  TreeSafetyTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    outside = root.path() + "/outside";
    for (const QString& dir : {home, src, dst, outside}) QDir().mkpath(dir);
    // A canary tree that no run may touch.
    WriteFile(outside + "/keep.txt", "outside keep");
    WriteFile(outside + "/b/old.txt", "outside old");
    WriteFile(outside + "/b/c/deep.txt", "outside deep");
    WriteFile(outside + "/x.txt", "outside x");
  }

  void Settings(bool replicate, bool compress = false) {
    QByteArray ini = "[File Options]\r\nCreateSubFolderOption=0\r\n";
    if (compress) ini += "[Compression Options]\r\nUse Compression=1\r\n[File Options]\r\n";
    if (replicate) {
      ini += "DeleteUnmatched=1\r\nDeleteUnmatchedWarningDelay=0\r\nReplicateFolders=1\r\n";
      ini += "[Report Options]\r\nListUnMatchedFiles=1\r\nUseReportForm=1\r\n";
    }
    WriteFile(home + "/QV30.INI", ini);
  }

  // Runs the program (behind `wrapper`, a command that starts it, when given).
  Outcome RunProgram(const QStringList& args, const QStringList& wrapper = {}) {
    const ProgramOutcome out = RunProgramIn(home, root.path(), args, wrapper);
    return {out.exit_code, out.error_output};
  }
  Outcome Sync() { return RunProgram({src, dst, "AUTORUN"}); }

  // Runs the program as an unprivileged user, so that taken-away permissions hold: as
  // "nobody" through setpriv when the tests run as root (false when that cannot be done).
  bool RunUnprivileged(Outcome* out) {
    if (::geteuid() != 0) {
      *out = Sync();
      return true;
    }
    if (!QFileInfo::exists("/usr/bin/setpriv")) return false;
    QProcess chown;
    chown.start("chown", {"-R", "nobody", root.path()});
    if (!chown.waitForFinished(30000) || chown.exitCode() != 0) return false;
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    *out = RunProgram({src, dst, "AUTORUN"},
                      {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    return out->exit_code != -1;
  }

  QTemporaryDir root;
  QString home, src, dst, outside;
};

// Where a link stands, what the source holds, and what the run must do about it.
struct Placement {
  const char* name;
  // Lays out the link (and whatever goes with it) in the fixture.
  std::function<void(TreeSafetyTest&)> lay_out;
  bool fails;             // the run meets a link where a folder or archive is expected: exit 1
  bool compress = false;  // the run packs each folder into an archive
  // What else must hold after the run.
  std::function<void(TreeSafetyTest&)> check = nullptr;
};

TEST_F(TreeSafetyTest, LinksInTheTargetNeverLeadWritesOrDeletionsOutside) {
  const std::vector<Placement> placements = {
      {"a link at a file's name is replaced, never written through",
       [](TreeSafetyTest& t) {
         WriteFile(t.src + "/x.txt", "source x");
         Link(t.outside + "/x.txt", t.dst + "/x.txt");
       },
       false},
      {"a link where the folder is",
       [](TreeSafetyTest& t) {
         WriteFile(t.src + "/b/new.txt", "new");
         Link(t.outside + "/b", t.dst + "/b");
       },
       true},
      {"a link in the parent",
       [](TreeSafetyTest& t) {
         WriteFile(t.src + "/a/b/new.txt", "new");
         Link(t.outside, t.dst + "/a");
       },
       true},
      {"a link in the grand-parent",
       [](TreeSafetyTest& t) {
         WriteFile(t.src + "/a/b/c/new.txt", "new");
         Link(t.outside, t.dst + "/a");
       },
       true},
      {"a link deeper down, below real folders",
       [](TreeSafetyTest& t) {
         WriteFile(t.src + "/p/q/b/c/new.txt", "new");
         QDir().mkpath(t.dst + "/p");
         Link(t.outside, t.dst + "/p/q");
       },
       true},
      {"a dangling link",
       [](TreeSafetyTest& t) {
         WriteFile(t.src + "/gone/new.txt", "new");
         Link(t.outside + "/missing", t.dst + "/gone");
       },
       true},
      {"a link to itself",
       [](TreeSafetyTest& t) {
         WriteFile(t.src + "/loop/new.txt", "new");
         Link("loop", t.dst + "/loop");
       },
       true},
      {"a link at the name of the folder's archive",
       [](TreeSafetyTest& t) {
         WriteFile(t.src + "/a.txt", "a");
         WriteFile(t.outside + "o.zip", "PK\x05\x06" + QByteArray(18, '\0'));
         Link(t.outside + "o.zip", t.dst + "/dst.ZIP");
       },
       true, true,
       // Neither read through nor replaced: the archive's entries never mix with another's.
       [](TreeSafetyTest& t) { EXPECT_TRUE(QFileInfo(t.dst + "/dst.ZIP").isSymLink()); }},
      {"a link on the source side is not followed",
       [](TreeSafetyTest& t) {
         WriteFile(t.src + "/own.txt", "own");
         Link(t.outside, t.src + "/a");
       },
       false},
  };
  for (const bool replicate : {false, true}) {
    for (const Placement& placement : placements) {
      SCOPED_TRACE(std::string(placement.name) + (replicate ? ", replicating" : ", adding"));
      QDir(src).removeRecursively();
      QDir(dst).removeRecursively();
      QDir().mkpath(src);
      QDir().mkpath(dst);
      Settings(replicate, placement.compress);
      placement.lay_out(*this);
      const Snapshot outside_before = Take(outside);
      const Snapshot source_before = Take(src);

      const Outcome out = Sync();

      EXPECT_EQ(Diff(outside_before, Take(outside)), "");
      EXPECT_EQ(Diff(source_before, Take(src)), "");
      EXPECT_EQ(out.exit_code, placement.fails ? batch::kExitFailed : batch::kExitOk)
          << out.error_output.toStdString();
      if (placement.check) placement.check(*this);
      // Nothing of the outside tree reaches the target through a source-side link: the link
      // is made again as a link, never as a copy of what it names.
      if (QFileInfo(src + "/a").isSymLink()) {
        EXPECT_TRUE(QFileInfo(dst + "/a").isSymLink());
        EXPECT_FALSE(QFileInfo::exists(dst + "/a/keep.txt") && !QFileInfo(dst + "/a").isSymLink());
      }
    }
  }
  // The file link was replaced by a copy in its place.
  QDir(src).removeRecursively();
  QDir(dst).removeRecursively();
  QDir().mkpath(src);
  QDir().mkpath(dst);
  Settings(false);
  WriteFile(src + "/x.txt", "source x");
  Link(outside + "/x.txt", dst + "/x.txt");
  Sync();
  EXPECT_FALSE(QFileInfo(dst + "/x.txt").isSymLink());
  EXPECT_EQ(ReadFile(dst + "/x.txt"), "source x");
}

// A source folder the user may not read says nothing about what its target copy should
// hold: replication leaves that copy alone, deletes elsewhere as usual, and the run fails.
TEST_F(TreeSafetyTest, AnUnreadableSourceFolderKeepsItsTargetCopy) {
  Settings(true);
  WriteFile(src + "/open/a.txt", "a");
  WriteFile(src + "/locked/b.txt", "b");
  WriteFile(dst + "/locked/b.txt", "old b");
  WriteFile(dst + "/locked/only-here.txt", "only in the target");
  WriteFile(dst + "/open/stray.txt", "stray");
  ::chmod(QFile::encodeName(src + "/locked").constData(), 0);
  Outcome out;
  const bool ran = RunUnprivileged(&out);
  ::chmod(QFile::encodeName(src + "/locked").constData(), 0755);
  if (!ran) GTEST_SKIP() << "no way to run the program without the right to read everything";
  EXPECT_EQ(out.exit_code, batch::kExitFailed) << out.error_output.toStdString();
  EXPECT_EQ(ReadFile(dst + "/locked/b.txt"), "old b");
  EXPECT_EQ(ReadFile(dst + "/locked/only-here.txt"), "only in the target");
  EXPECT_EQ(ReadFile(dst + "/open/a.txt"), "a");
  EXPECT_FALSE(QFileInfo::exists(dst + "/open/stray.txt"));
  EXPECT_TRUE(ReadFile(home + "/QVError.LOG").contains(QFile::encodeName(src + "/locked")));
}

// Expanding archives under replication: a source archive that cannot be read says nothing
// about what the target should hold. (The trees lie in a folder whose path has no capitals:
// the archive view's lists are in lower case, and a deletion by their text would miss.)
TEST_F(TreeSafetyTest, AnUnreadableSourceArchiveKeepsTheTargetUnderReplication) {
  const QString lower = QDir::tempPath() + "/qv-archive-" + QString::number(::getpid());
  ASSERT_EQ(lower, lower.toLower());
  QDir(lower).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(lower + "/src") && QDir().mkpath(lower + "/dst"));
  struct Cleanup {
    QString folder;
    ~Cleanup() { QDir(folder).removeRecursively(); }
  } cleanup{lower};
  src = lower + "/src";
  dst = lower + "/dst";
  WriteFile(home + "/QV30.INI",
            "[File Options]\r\nCreateSubFolderOption=0\r\nDeleteUnmatched=1\r\n"
            "DeleteUnmatchedWarningDelay=0\r\nReplicateFolders=1\r\n[Report Options]\r\n"
            "ListUnMatchedFiles=1\r\n[Compression Options]\r\nUse Compression=1\r\n"
            "CompressExpand=1\r\n");
  QByteArray garbage(3000, '\0');
  for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919 + 13) & 0xff);
  WriteFile(src + "/src.ZIP", garbage);
  WriteFile(dst + "/keep.txt", "kept");
  const Outcome out = Sync();
  EXPECT_EQ(out.exit_code, batch::kExitFailed) << out.error_output.toStdString();
  EXPECT_EQ(ReadFile(dst + "/keep.txt"), "kept");
}

// Another process swaps target sub-folders for links to the outside tree and back, as fast
// as it can, while replicating runs (started with `args`) update, add and delete in them.
// Bounded by a count of runs and by time.
void SwapFoldersDuringRuns(TreeSafetyTest& t, const QStringList& args, int max_runs, int seconds) {
  const QString& src = t.src;
  const QString& dst = t.dst;
  const QString& outside = t.outside;
  t.Settings(true);
  constexpr int kFolders = 12;
  constexpr int kFiles = 40;
  for (int d = 0; d < kFolders; ++d) {
    for (int f = 0; f < kFiles; ++f) {
      WriteFile(src + QString("/d%1/f%2.txt").arg(d).arg(f), QByteArray(200, 'a' + d % 26));
    }
  }
  // The outside tree holds the same names, so that a write or delete through a link would
  // find its files.
  for (int f = 0; f < kFiles; ++f) {
    WriteFile(outside + QString("/f%1.txt").arg(f), "outside");
    WriteFile(outside + QString("/stray%1.txt").arg(f), "outside stray");
  }
  const Snapshot outside_before = Take(outside);
  const Snapshot source_before = Take(src);

  std::atomic<bool> stop{false};
  std::atomic<bool> pause{true};
  std::atomic<bool> idle{false};
  std::thread swapper([&] {
    const QByteArray target = QFile::encodeName(outside);
    int d = 0;
    while (!stop.load()) {
      if (pause.load()) {
        idle = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      idle = false;
      const QByteArray folder = QFile::encodeName(dst + QString("/d%1").arg(d));
      const QByteArray aside = folder + ".aside";
      if (::rename(folder.constData(), aside.constData()) == 0) {
        if (::symlink(target.constData(), folder.constData()) == 0) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          ::unlink(folder.constData());
        }
        ::rename(aside.constData(), folder.constData());
      }
      d = (d + 1) % kFolders;
    }
  });

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int runs = 0;
  int changed_outside = 0;
  for (; runs < max_runs && std::chrono::steady_clock::now() < deadline; ++runs) {
    // Strays to delete and files to update in every folder, laid out while the swapper
    // rests (a folder it left aside while the run made a new one goes in its place).
    pause = true;
    while (!idle.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int d = 0; d < kFolders; ++d) {
      const QString folder = dst + QString("/d%1").arg(d);
      if (QFileInfo::exists(folder + ".aside")) {
        QDir(folder).removeRecursively();
        QDir().rename(folder + ".aside", folder);
      }
      if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink()) {
        WriteFile(folder + QString("/stray%1.txt").arg(runs % kFiles), "stray");
        QFile::remove(folder + QString("/f%1.txt").arg(runs % kFiles));
      }
    }
    pause = false;
    t.RunProgram(args);
    const std::string changes = Diff(outside_before, Take(outside));
    if (!changes.empty()) {
      ++changed_outside;
      ADD_FAILURE() << "run " << runs << " changed the outside tree:\n" << changes;
    }
  }
  stop = true;
  swapper.join();
  ::testing::Test::RecordProperty("runs", runs);
  std::printf("%d runs, %d changed the outside tree\n", runs, changed_outside);
  EXPECT_GT(runs, 0);
  EXPECT_EQ(changed_outside, 0) << "of " << runs << " runs";
  EXPECT_EQ(Diff(source_before, Take(src)), "");
}

TEST_F(TreeSafetyTest, FoldersSwappedForLinksDuringARunNeverLeadOutside) {
  SwapFoldersDuringRuns(*this, {src, dst, "AUTORUN"}, 12, 40);
}

// The same with a batch list naming both folders relative to the current folder (the
// fixture's root): they are made absolute when the item starts and anchored like any other.
TEST_F(TreeSafetyTest, FoldersSwappedDuringABatchRunWithRelativePathsNeverLeadOutside) {
  batch::BatchRow row;
  row[batch::kItemNumber] = "1";
  row[batch::kSourceFolder] = "src";
  row[batch::kTargetFolder] = "./dst";
  row[batch::kFileAttributes] = "39";
  row[batch::kDateMode] = "3";
  row[batch::kIncludeSubFolderOption] = "-1";
  row[batch::kAddFilesOption] = "-1";
  row[batch::kUpdateFilesOption] = "-1";
  row[batch::kIncludeString] = "*.*";
  row[batch::kCreateSubFolder] = "0";
  row[batch::kDeleteUnmatched] = "-1";
  row[batch::kReplicateFolders] = "-1";
  std::vector<batch::BatchRow> rows{row};
  ASSERT_EQ(batch::WriteBatchListFile(home + "/R.SNC", "relative", rows).code,
            batch::BatchFileStatus::Code::kOk);
  // Nothing in the target yet: the first run shows that the relative item runs at all.
  WriteFile(src + "/first.txt", "first");
  Settings(true);
  const Outcome first = RunProgram({"R.SNC", "AUTORUN"});
  ASSERT_EQ(first.exit_code, batch::kExitOk) << first.error_output.toStdString();
  ASSERT_EQ(ReadFile(dst + "/first.txt"), "first");
  SwapFoldersDuringRuns(*this, {"R.SNC", "AUTORUN"}, 40, 30);
}

}  // namespace
}  // namespace qv::test
