// The desktop trash as kept versions' place, met by the built program where another process
// or user has been at it: the home trash swapped for a link (before the run and during it),
// and the trash folders at the top of a shared file system made by someone else, not sticky,
// or open to others. A file goes only into a trash that is the user's own; otherwise it is not
// kept and not deleted ("Could Not Keep File:", exit 1), and nothing outside changes.
#include <gtest/gtest.h>
#include <sys/mount.h>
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
#include <thread>

#include "batch/Startup.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

const QString kCouldNotKeep = QString("Could Not Keep File:").leftJustified(26);

QMap<QString, QByteArray> Files(const QString& folder) {
  QMap<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[path.mid(folder.size())] = ReadFile(path);
  }
  return files;
}

class TrashSafetyTest : public ::testing::Test {
 public:  // the cases below lay out their trash folders in the fixture's folders
  TrashSafetyTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    data_home = root.path() + "/data";
    outside = root.path() + "/outside";
    for (const QString& dir : {home, src, dst, data_home, outside + "/files", outside + "/info"})
      QDir().mkpath(dir);
    WriteFile(outside + "/files/keep.txt", "outside");
    WriteFile(home + "/QV30.INI",
              "[File Options]\r\nCreateSubFolderOption=0\r\nDeleteUnmatched=1\r\n"
              "DeleteUnmatchedWarningDelay=0\r\nReplicateFolders=1\r\nKeepVersions=1\r\n"
              "KeepVersionsIn=1\r\n[Report Options]\r\nListUnMatchedFiles=1\r\n"
              "UseReportForm=1\r\n");
    WriteFile(src + "/a.txt", "alpha");
  }
  ~TrashSafetyTest() override {
    if (!mounted.isEmpty()) ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
  }

  ProgramOutcome Run() {
    QProcess p;
    QProcessEnvironment env = ProgramEnvironment(home, root.path());
    env.insert("XDG_DATA_HOME", data_home);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root.path());
    p.start(ProgramUnderTest(), {src, dst, "AUTORUN"});
    EXPECT_TRUE(p.waitForStarted(10000));
    return FinishProgram(p);
  }
  // The run's log, where a file that could not be kept is named.
  QString ErrorLog() const { return QString::fromUtf8(ReadFile(home + "/Quorvane.Log")); }

  QTemporaryDir root;
  QString home, src, dst, data_home, outside, mounted;
};

TEST_F(TrashSafetyTest, AHomeTrashThatIsALinkTakesNothingAndNothingIsDeleted) {
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                      QFile::encodeName(data_home + "/Trash").constData()),
            0);
  WriteFile(dst + "/stray.txt", "stray");
  const auto before = Files(outside);

  const ProgramOutcome out = Run();
  EXPECT_EQ(out.exit_code, batch::kExitFailed) << out.error_output.toStdString();
  EXPECT_EQ(ReadFile(dst + "/stray.txt"), "stray");
  EXPECT_EQ(Files(outside), before);
  EXPECT_TRUE(ErrorLog().contains(kCouldNotKeep + dst + "/stray.txt")) << ErrorLog().toStdString();
}

// Another process swaps the home trash for a link to the outside folder and back, as fast
// as it can, while replicating runs keep their strays in it.
TEST_F(TrashSafetyTest, AHomeTrashSwappedForALinkDuringRunsLeadsNothingOutside) {
  const QString trash = data_home + "/Trash";
  QDir().mkpath(trash + "/files");
  QDir().mkpath(trash + "/info");
  ::chmod(QFile::encodeName(trash).constData(), 0700);
  const auto before = Files(outside);
  std::atomic<bool> stop{false};
  std::atomic<bool> pause{false};
  std::atomic<bool> idle{false};
  std::thread swapper([&] {
    const QByteArray at = QFile::encodeName(trash);
    const QByteArray aside = at + ".aside";
    const QByteArray to = QFile::encodeName(outside);
    while (!stop.load()) {
      if (pause.load()) {
        idle = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      idle = false;
      if (::rename(at.constData(), aside.constData()) == 0) {
        if (::symlink(to.constData(), at.constData()) == 0) {
          std::this_thread::sleep_for(std::chrono::microseconds(300));
          ::unlink(at.constData());
        }
        ::rename(aside.constData(), at.constData());
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  constexpr int kRuns = 60;
  int changed_outside = 0;
  int kept_runs = 0;
  for (int run = 0; run < kRuns; ++run) {
    for (int f = 0; f < 5; ++f) WriteFile(dst + QString("/stray%1-%2.txt").arg(run).arg(f), "x");
    pause = false;
    const ProgramOutcome out = Run();
    // The swapper rests (with the trash in its place) while the run's outcome is looked at.
    pause = true;
    while (!idle.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (out.exit_code == batch::kExitOk) ++kept_runs;
    // A stray is kept in the home trash (never in another trash of the same file system) or
    // not deleted at all.
    for (int f = 0; f < 5; ++f) {
      const QString name = QString("stray%1-%2.txt").arg(run).arg(f);
      const bool kept =
          QFile::exists(trash + "/files/" + name) || QFile::exists(trash + ".aside/files/" + name);
      EXPECT_TRUE(kept || QFile::exists(dst + "/" + name))
          << name.toStdString() << " exit " << out.exit_code << "\n"
          << QStringList(Files(data_home).keys()).join("\n").toStdString() << "\n"
          << ReadFile(home + "/Quorvane.Log").right(1500).toStdString();
    }
    if (Files(outside) != before) {
      ++changed_outside;
      ADD_FAILURE() << "run " << run << " changed the outside folder";
    }
  }
  stop = true;
  swapper.join();
  std::printf("%d runs (%d kept all), %d changed the outside folder\n", kRuns, kept_runs,
              changed_outside);
  EXPECT_EQ(changed_outside, 0);
}

// The trash folders at the top of another file system (a memory file system mounted for the
// test): only a real sticky .Trash with a folder of the user's own, or a .Trash-UID that is
// the user's alone, takes the file.
struct TopCase {
  const char* name;
  std::function<void(const QString& top)> lay_out;
  const char* kept_in;  // relative to the top; nullptr: not kept, not deleted
};

TEST_F(TrashSafetyTest, OnlyATrashAtTheTopThatIsTheUsersOwnTakesTheFile) {
  const QString top = root.path() + "/shared";
  QDir().mkpath(top);
  {
    QProcess p;
    p.start("mount", {"-t", "tmpfs", "-o", "size=8m,mode=1777", "tmpfs", top});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
      GTEST_SKIP() << "mounting a tmpfs is not allowed here (it needs root)";
  }
  mounted = top;
  const QString uid = QString::number(::getuid());
  const QByteArray own = QFile::encodeName(top + "/.Trash-" + uid);
  const QByteArray shared = QFile::encodeName(top + "/.Trash");
  // Another user's id: nobody's.
  constexpr uid_t kOther = 65534;
  const TopCase cases[] = {
      {".Trash-UID made beforehand by another user",
       [&](const QString&) {
         ::mkdir(own.constData(), 0700);
         ASSERT_EQ(::chown(own.constData(), kOther, kOther), 0);
       },
       nullptr},
      {".Trash-UID of the user but open to others",
       [&](const QString&) {
         ::mkdir(own.constData(), 0777);
         ::chmod(own.constData(), 0777);
       },
       nullptr},
      {".Trash-UID a link to the outside folder",
       [&](const QString&) {
         ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), own.constData()), 0);
       },
       nullptr},
      {"no trash yet", [](const QString&) {}, ".Trash-UID"},
      {".Trash that is not sticky",
       [&](const QString&) {
         ::mkdir(shared.constData(), 0777);
         ::chmod(shared.constData(), 0777);
       },
       ".Trash-UID"},
      {"a sticky .Trash",
       [&](const QString&) {
         ::mkdir(shared.constData(), 01777);
         ::chmod(shared.constData(), 01777);
       },
       ".Trash/UID"},
      {"a .Trash that is a link to a sticky folder",
       [&](const QString&) {
         const QByteArray sticky = QFile::encodeName(outside + "/sticky");
         ::mkdir(sticky.constData(), 01777);
         ::chmod(sticky.constData(), 01777);
         ASSERT_EQ(::symlink(sticky.constData(), shared.constData()), 0);
       },
       ".Trash-UID"},
      {"a sticky .Trash whose user folder another user made",
       [&](const QString&) {
         ::mkdir(shared.constData(), 01777);
         ::chmod(shared.constData(), 01777);
         const QByteArray theirs = shared + "/" + uid.toUtf8();
         ::mkdir(theirs.constData(), 0700);
         ASSERT_EQ(::chown(theirs.constData(), kOther, kOther), 0);
       },
       ".Trash-UID"},
  };
  dst = top + "/dst";
  for (const TopCase& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess clean;
    clean.start("find", {top, "-mindepth", "1", "-delete"});
    clean.waitForFinished(10000);
    QDir().mkpath(dst);
    WriteFile(dst + "/stray.txt", "stray");
    c.lay_out(top);
    const auto outside_before = Files(outside);
    QFile::remove(home + "/Quorvane.Log");

    const ProgramOutcome out = Run();
    EXPECT_EQ(Files(outside), outside_before);
    if (c.kept_in == nullptr) {
      EXPECT_EQ(out.exit_code, batch::kExitFailed) << out.error_output.toStdString();
      EXPECT_EQ(ReadFile(dst + "/stray.txt"), "stray");
      EXPECT_TRUE(ErrorLog().contains(kCouldNotKeep + dst + "/stray.txt"))
          << ErrorLog().toStdString();
      // Nothing went into a trash someone else can reach.
      EXPECT_FALSE(QFile::exists(QString::fromUtf8(own) + "/files/stray.txt"));
      continue;
    }
    EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
    EXPECT_FALSE(QFile::exists(dst + "/stray.txt"));
    const QString trash = top + "/" + QString(c.kept_in).replace("UID", uid);
    EXPECT_EQ(ReadFile(trash + "/files/stray.txt"), "stray");
    EXPECT_TRUE(ReadFile(trash + "/info/stray.txt.trashinfo").contains("\nPath=dst/stray.txt\n"));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(trash).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    QDir(outside + "/sticky").removeRecursively();
  }
}

}  // namespace
}  // namespace qv::test
