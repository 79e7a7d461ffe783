// The built program run unattended on the files a Linux user expects in the backup: names that
// differ only in letter case, dates outside 1980-2107, folders and files named like the
// versions folder, files changed within the time tolerance, a newer target file the filters
// leave out, verified sparse files and folder times. Each target is judged by what
// `rsync -a -n --itemize-changes` would still do; a case names every difference it allows.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/ExternalTools.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

const QString kVersions = QStringLiteral(".quorvane-versions");

struct Timed {
  const char* name;
  QByteArray data;
  QDateTime time;
};

// The modification time of path in nanoseconds (lstat).
int64_t MTimeNs(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

// Sets path's modification time to the nanosecond (a folder's too).
void SetMTimeNs(const QString& path, int64_t ns) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {ns / 1000000000, ns % 1000000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0)
      << path.toStdString();
}

int64_t NsOf(const QDateTime& t) { return t.toMSecsSinceEpoch() * 1000000; }

}  // namespace
}  // namespace qv::test

// Lists of lines print as their lines in failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& lines, std::ostream* os) {
  *os << "{" << lines.join(" | ").toStdString() << "}";
}
QT_END_NAMESPACE

namespace qv::test {
namespace {

class LinuxExpectationsTest : public ::testing::Test {
 protected:
  LinuxExpectationsTest() {
    home = root.path() + "/program";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    for (const QString& dir : {home, src, dst}) QDir().mkpath(dir);
  }
  ~LinuxExpectationsTest() override {
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
      ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
  }

  // Mounts a tmpfs at folder (made); false where mounting is not allowed.
  bool MountTmpfs(const QString& folder) {
    QDir().mkpath(folder);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64m") != 0)
      return false;
    mounts.push_back(folder);
    return true;
  }

  // Mounts a fresh FAT image through a loop device at folder; false where that cannot be.
  bool MountVfat(const QString& folder) {
    if (!HaveTool("mkfs.vfat") && !QFileInfo::exists("/usr/sbin/mkfs.vfat")) return false;
    const QString image = root.path() + "/fat.img";
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(32 << 20)) return false;
    file.close();
    const QString mkfs = HaveTool("mkfs.vfat") ? "mkfs.vfat" : "/usr/sbin/mkfs.vfat";
    if (RunTool(mkfs, {"-F", "32", image}).exit_code != 0) return false;
    QDir().mkpath(folder);
    // With the options the desktop mounts a stick with.
    const QString options = "loop,uid=0,gid=0,fmask=0022,dmask=0022,shortname=mixed,showexec";
    if (RunTool("mount", {"-o", options, image, folder}).exit_code != 0) return false;
    mounts.push_back(folder);
    return true;
  }

  void Settings(const QByteArray& file_options = {}, const QByteArray& more = {}) {
    WriteFile(home + "/QV30.INI",
              "[File Options]\r\nCreateSubFolderOption=0\r\n" + file_options + more);
  }

  ProgramOutcome Run(const QStringList& extra = {}) {
    log_before = QFileInfo(home + "/Quorvane.Log").size();
    error_before = QFileInfo(home + "/QVError.LOG").size();
    QProcess p;
    StartProgram(p, home, root.path(), QStringList{src, dst, "AUTORUN"} + extra);
    ProgramOutcome outcome = FinishProgram(p);
    output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return outcome;
  }

  // The lines the last run added to the synchronization log and the error log.
  QString RunLog() const {
    return QString::fromUtf8(ReadFile(home + "/Quorvane.Log").mid(log_before));
  }
  QString RunErrors() const {
    return QString::fromUtf8(ReadFile(home + "/QVError.LOG").mid(error_before));
  }

  // What rsync would still do to make the target like the source, one item a line, sorted.
  // Folder times are compared too: a run carries them.
  QStringList StillToDo(const QStringList& options = {"-a"}) const {
    QStringList args = options;
    args << "-n"
         << "--itemize-changes" << src + "/" << dst + "/";
    const ToolRun run = RunTool("rsync", args);
    EXPECT_EQ(run.exit_code, 0) << run.output.toStdString();
    QStringList lines = run.output.split('\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
  }

  QTemporaryDir root;
  QString home, src, dst;
  QString output;
  qint64 log_before = 0, error_before = 0;
  std::vector<QString> mounts;
};

// ---- Letter case ----

struct CaseCase {
  const char* what;
  std::vector<Timed> source;  // in the order they are made (a folder lists them so or reversed)
  std::vector<Timed> target;
  // What the target holds afterwards, name by name.
  std::vector<std::pair<const char*, QByteArray>> after;
};

const QDateTime kOld(QDate(2024, 1, 2), QTime(10, 0, 0));
const QDateTime kNew(QDate(2025, 6, 1), QTime(12, 0, 2));

std::vector<CaseCase> SensitiveCases() {
  return {
      {"twins, readme made first",
       {{"readme", "edited readme", kNew}, {"README", "a new README", kNew}},
       {{"readme", "old", kOld}},
       {{"readme", "edited readme"}, {"README", "a new README"}}},
      {"twins, README made first",
       {{"README", "a new README", kNew}, {"readme", "edited readme", kNew}},
       {{"readme", "old", kOld}},
       {{"readme", "edited readme"}, {"README", "a new README"}}},
      {"a rename by case only",
       {{"Report.txt", "the report, renamed", kNew}},
       {{"report.txt", "the report", kOld}},
       {{"Report.txt", "the report, renamed"}, {"report.txt", "the report"}}},
  };
}

// On a file system that tells names apart by case both twins reach the target, and a rename
// by case only is a new file, the old name left unmatched (rsync without --delete leaves it
// too). Run on tmpfs and on the test's own file system.
TEST_F(LinuxExpectationsTest, NamesDifferingInCaseAreTwoFilesWhereTheFileSystemSaysSo) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  for (const bool tmpfs : {false, true}) {
    if (tmpfs && !MountTmpfs(root.path() + "/tmpfs")) {
      std::cout << "[ SKIPPED  ] tmpfs: mounting is not allowed here\n";
      continue;
    }
    for (const CaseCase& c : SensitiveCases()) {
      SCOPED_TRACE(std::string(tmpfs ? "tmpfs: " : "own file system: ") + c.what);
      const QString base = tmpfs ? root.path() + "/tmpfs" : root.path();
      src = base + "/src-" + QString::number(qHash(QString(c.what)));
      dst = base + "/dst-" + QString::number(qHash(QString(c.what)));
      for (const Timed& f : c.source) WriteFile(src + "/" + f.name, f.data, f.time);
      for (const Timed& f : c.target) WriteFile(dst + "/" + f.name, f.data, f.time);
      SetMTimeNs(src, NsOf(kNew));
      Settings();
      const ProgramOutcome run = Run();
      EXPECT_EQ(run.exit_code, 0) << run.error_output.toStdString();
      for (const auto& [name, data] : c.after) EXPECT_EQ(ReadFile(dst + "/" + name), data) << name;
      EXPECT_EQ(QDir(dst).entryList(QDir::Files).size(), qsizetype(c.after.size()));
      EXPECT_EQ(StillToDo(), QStringList());
      // Nothing is left for the next run either.
      EXPECT_EQ(Run().exit_code, 0);
      EXPECT_TRUE(RunLog().contains("     0 Files added.")) << RunLog().toStdString();
      EXPECT_TRUE(RunLog().contains("     0 Files updated.")) << RunLog().toStdString();
    }
  }
}

// A folder renamed by case only under replication: the new name is a new folder, and the old
// one is unmatched and goes, files and all, as rsync --delete has it.
TEST_F(LinuxExpectationsTest, AFolderRenamedByCaseOnlyIsReplicatedAsANewFolder) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  WriteFile(src + "/Docs/a.txt", "a", kOld);
  WriteFile(dst + "/docs/a.txt", "a", kOld);
  WriteFile(src + "/keep/b.txt", "b", kOld);
  WriteFile(dst + "/keep/b.txt", "b", kOld);
  for (const char* folder : {"/Docs", "/keep", ""}) SetMTimeNs(src + folder, NsOf(kOld));
  Settings("DeleteUnmatched=1\r\nDeleteUnmatchedWarningDelay=0\r\nReplicateFolders=1\r\n",
           "[Report Options]\r\nListUnMatchedFiles=1\r\nUseReportForm=1\r\n");
  const ProgramOutcome run = Run();
  EXPECT_EQ(run.exit_code, 0) << run.error_output.toStdString();
  EXPECT_EQ(ReadFile(dst + "/Docs/a.txt"), "a");
  EXPECT_FALSE(QFileInfo::exists(dst + "/docs"));
  EXPECT_EQ(StillToDo({"-a", "--delete"}), QStringList());
}

// A FAT target folds letter case: there the design's matching stays. A rename by case only
// updates the one file the target can hold, under its old name; rsync, which finds it under
// either name there, has nothing left to do. FAT keeps no owners or permission bits and times
// in two-second steps only, so rsync judges contents and times (-rt) with whole even seconds.
TEST_F(LinuxExpectationsTest, OnAFatTargetNamesDifferingInCaseAreOneFile) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  if (!MountVfat(root.path() + "/fat")) {
    GTEST_SKIP() << "no FAT file system through a loop device here (mkfs.vfat, vfat in the kernel, "
                    "loop mounts)";
  }
  dst = root.path() + "/fat/dst";
  WriteFile(src + "/Report.txt", "the report, renamed", kNew);
  WriteFile(dst + "/report.txt", "the report", kOld);
  WriteFile(src + "/readme", "edited readme", kNew);
  WriteFile(dst + "/README", "old", kOld);
  SetMTimeNs(src, NsOf(kNew));
  Settings();
  const ProgramOutcome run = Run();
  EXPECT_EQ(run.exit_code, 0) << run.error_output.toStdString();
  QStringList names = QDir(dst).entryList(QDir::Files);
  names.sort();
  EXPECT_EQ(names, (QStringList{"README", "report.txt"}));
  EXPECT_EQ(ReadFile(dst + "/report.txt"), "the report, renamed");
  EXPECT_EQ(ReadFile(dst + "/README"), "edited readme");
  EXPECT_TRUE(RunLog().contains("     2 Files updated.")) << RunLog().toStdString();
  EXPECT_EQ(StillToDo({"-rt"}), QStringList());
  EXPECT_EQ(Run().exit_code, 0);
  EXPECT_TRUE(RunLog().contains("     0 Files updated.")) << RunLog().toStdString();
}

// ---- Dates outside the DOS range ----

// Files of 1975, of the very start of 1970 and of 2110 are copied with their own times to the
// nanosecond and compare by them: a second run copies nothing, and of two such files the
// newer one wins on either side. The design's lines stay in the log as notices; the run
// succeeds.
TEST_F(LinuxExpectationsTest, DatesBefore1980AndAfter2107AreCopiedWithTheirOwnTimes) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  struct DateCase {
    const char* name;
    int64_t source_ns;
    int64_t target_ns;  // -1: no target file
    bool copied;
  };
  const int64_t y1975 = NsOf(QDateTime(QDate(1975, 5, 5), QTime(10, 0, 1), Qt::UTC)) + 123456789;
  const int64_t y2110 = NsOf(QDateTime(QDate(2110, 3, 3), QTime(12, 0, 3), Qt::UTC)) + 500000001;
  const DateCase cases[] = {
      {"1975.txt", y1975, -1, true},
      {"1970.txt", 0, -1, true},
      {"2110.txt", y2110, -1, true},
      {"2110 over 1975.txt", y2110, y1975, true},
      {"1975 under 2110.txt", y1975, y2110, false},
      {"2110 over 2024.txt", y2110, NsOf(kOld), true},
  };
  for (const DateCase& c : cases) {
    WriteFile(src + "/" + c.name, QByteArray("source of ") + c.name);
    SetMTimeNs(src + "/" + c.name, c.source_ns);
    if (c.target_ns >= 0) {
      WriteFile(dst + "/" + c.name, "target");
      SetMTimeNs(dst + "/" + c.name, c.target_ns);
    }
  }
  SetMTimeNs(src, y1975);
  Settings();
  const ProgramOutcome run = Run({"--quiet"});
  EXPECT_EQ(run.exit_code, 0) << run.error_output.toStdString();
  EXPECT_EQ(run.error_output, "");
  const QString log = RunLog();
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dst + "/" + c.name;
    EXPECT_EQ(ReadFile(path), c.copied ? QByteArray("source of ") + c.name : "target");
    EXPECT_EQ(MTimeNs(path), c.copied ? c.source_ns : c.target_ns);
  }
  EXPECT_TRUE(log.contains(src + "/1975.txt  Date stamp is older than 1980!")) << log.toStdString();
  EXPECT_TRUE(log.contains(src + "/2110.txt  Date stamp is not valid!")) << log.toStdString();
  // rsync would put the older 1975 file over the newer 2110 one (it copies whatever differs):
  // the one difference, as every run keeps a newer target.
  EXPECT_EQ(StillToDo(), QStringList{">f.st...... 1975 under 2110.txt"});
  EXPECT_EQ(Run().exit_code, 0);
  EXPECT_TRUE(RunLog().contains("     0 Files added.")) << RunLog().toStdString();
  EXPECT_TRUE(RunLog().contains("     0 Files updated.")) << RunLog().toStdString();
}

// ---- The versions folder's name ----

// `.quorvane-versions` is reserved only at the target root of a pair with kept versions on:
// a source folder or file of that name there is left out and named in the log, and the file
// never stands where the versions must go, so keeping still works. Everywhere else, and with
// kept versions off, it is data.
TEST_F(LinuxExpectationsTest, TheVersionsFolderNameIsReservedOnlyWhereVersionsAreKept) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  struct VersionsCase {
    const char* what;
    bool keep;
    const char* item;  // below the source root
    bool folder;
    bool left_out;
  };
  const VersionsCase cases[] = {
      {"folder at the root, kept versions on", true, ".quorvane-versions", true, true},
      {"folder at the root, kept versions off", false, ".quorvane-versions", true, false},
      {"folder below the root, kept versions on", true, "disk/.quorvane-versions", true, false},
      {"folder below the root, kept versions off", false, "disk/.quorvane-versions", true, false},
      {"file at the root, kept versions on", true, ".quorvane-versions", false, true},
      {"file at the root, kept versions off", false, ".quorvane-versions", false, false},
  };
  for (const VersionsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString tag = QString::number(qHash(QString(c.what)));
    src = root.path() + "/src-" + tag;
    dst = root.path() + "/dst-" + tag;
    const QString item = src + "/" + c.item;
    if (c.folder) {
      WriteFile(item + "/2024-01-01 000000/history.txt", "another disk's history", kOld);
      SetMTimeNs(item + "/2024-01-01 000000", NsOf(kOld));
      SetMTimeNs(item, NsOf(kOld));
    } else {
      WriteFile(item, "a file of that name", kOld);
    }
    if (QFileInfo(item).path() != src) SetMTimeNs(QFileInfo(item).path(), NsOf(kOld));
    // A file the run replaces: with kept versions on, its old copy is kept.
    WriteFile(src + "/a.txt", "new", kNew);
    WriteFile(dst + "/a.txt", "old", kOld);
    SetMTimeNs(src, NsOf(kNew));
    Settings(c.keep ? "KeepVersions=1\r\n" : "KeepVersions=0\r\n");
    const ProgramOutcome run = Run();
    EXPECT_EQ(run.exit_code, 0) << run.error_output.toStdString();
    const QString log = RunLog();
    EXPECT_EQ(log.contains("Reserved Name Left Out:   " + item), c.left_out) << log.toStdString();
    EXPECT_EQ(ReadFile(dst + "/a.txt"), "new");
    const QString copied = dst + "/" + c.item;
    if (c.left_out) {
      // The target's versions folder holds the kept file and nothing of the source's.
      const QStringList stamps =
          QDir(dst + "/" + kVersions).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
      ASSERT_EQ(stamps.size(), 1) << stamps.join(", ").toStdString();
      EXPECT_EQ(ReadFile(dst + "/" + kVersions + "/" + stamps[0] + "/a.txt"), "old");
      EXPECT_FALSE(QFileInfo::exists(dst + "/" + kVersions + "/2024-01-01 000000"));
      // rsync would copy the source's item where the target's versions folder stands: the
      // one difference this case allows.
      EXPECT_EQ(StillToDo({"-a", "--exclude=/.quorvane-versions"}), QStringList());
    } else {
      if (c.folder) {
        EXPECT_EQ(ReadFile(copied + "/2024-01-01 000000/history.txt"), "another disk's history");
      } else {
        EXPECT_EQ(ReadFile(copied), "a file of that name");
      }
      if (c.keep) {
        // Kept versions at the root beside the copied deeper folder: the one difference.
        EXPECT_TRUE(QFileInfo(dst + "/" + kVersions).isDir());
        EXPECT_EQ(StillToDo({"-a", "--exclude=/.quorvane-versions"}), QStringList());
      } else {
        EXPECT_EQ(StillToDo(), QStringList());
      }
    }
  }
}

// A file at the versions folder's name that an earlier run without kept versions copied to
// the target root: with kept versions on, the next run's keep cannot make the folder there.
// The file is not replaced ("Could Not Keep File:"), nothing is lost, the run fails; the
// source's file of that name is left out and named.
TEST_F(LinuxExpectationsTest, AFileAtTheVersionsNameInTheTargetStopsKeepsWithoutLoss) {
  WriteFile(src + "/" + kVersions, "a file of that name", kOld);
  WriteFile(src + "/a.txt", "new", kNew);
  WriteFile(dst + "/a.txt", "old", kOld);
  Settings("KeepVersions=0\r\n");
  ASSERT_EQ(Run().exit_code, 0);
  EXPECT_EQ(ReadFile(dst + "/" + kVersions), "a file of that name");
  WriteFile(src + "/a.txt", "newer", kNew.addSecs(60));
  Settings("KeepVersions=1\r\n");
  const ProgramOutcome run = Run();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(ReadFile(dst + "/a.txt"), "new");
  EXPECT_EQ(ReadFile(dst + "/" + kVersions), "a file of that name");
  EXPECT_TRUE(RunLog().contains("Reserved Name Left Out:   " + src + "/" + kVersions));
  EXPECT_TRUE(run.error_output.contains("Could Not Keep File:")) << run.error_output.toStdString();
}

// ---- Time tolerance ----

// A report regenerated every hour at HH:00:01, its size changing: with hour shifts ignored
// (or a tolerance), each new one is copied. Of the same size it is taken for the same file,
// as the options ask (rsync sees the time differ: the difference these cases allow). The very
// same time with another size is never copied, but the run says it: in both logs, on stderr
// (exit 1) and, with --verbose, on stdout.
TEST_F(LinuxExpectationsTest, AFileChangedWithinTheTimeToleranceIsCopied) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  struct ToleranceCase {
    const char* what;
    QByteArray options;
    int target_ms;  // the target's time before the source's
    QByteArray target;
    bool copied;
    QStringList still;  // what rsync still wants
  };
  const QDateTime hour(QDate(2025, 6, 1), QTime(13, 0, 1));
  const ToleranceCase cases[] = {
      {"the next hour's report",
       "IgnoreHourShifts=1\r\n",
       3600000,
       "report of 12:00 (short)",
       true,
       {}},
      {"the next hour's report, within a tolerance",
       "TimeTolerance=5\r\nIgnoreHourShifts=1\r\n",
       3603000,
       "report of 12:00 (short)",
       true,
       {}},
      {"another size within the tolerance", "TimeTolerance=5\r\n", 3000, "short", true, {}},
      {"an hour apart, the same size",
       "IgnoreHourShifts=1\r\n",
       3600000,
       "report of 1x:00",
       false,
       {">f..t...... report.txt"}},
      {"within the tolerance, the same size",
       "TimeTolerance=5\r\n",
       3000,
       "report of 1x:00",
       false,
       {">f..t...... report.txt"}},
  };
  for (const ToleranceCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(src + "/report.txt", "report of 13:00", hour);
    WriteFile(dst + "/report.txt", c.target, hour.addMSecs(-c.target_ms));
    SetMTimeNs(src, NsOf(hour));
    SetMTimeNs(dst, NsOf(hour));
    Settings(c.options);
    const ProgramOutcome run = Run();
    EXPECT_EQ(run.exit_code, 0) << run.error_output.toStdString();
    EXPECT_EQ(ReadFile(dst + "/report.txt"), c.copied ? "report of 13:00" : c.target);
    EXPECT_EQ(StillToDo(), c.still);
  }

  // The very same time (within one two-second step), another size.
  WriteFile(src + "/report.txt", "report of 13:00, longer", hour);
  WriteFile(dst + "/report.txt", "report of 13:00", hour.addMSecs(-900));
  Settings("TimeTolerance=5\r\nIgnoreHourShifts=1\r\n");
  const ProgramOutcome run = Run({"--verbose"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(ReadFile(dst + "/report.txt"), "report of 13:00");
  const QString line = "File Size Discrepancy:    " + src + "/report.txt";
  EXPECT_TRUE(RunLog().contains(line)) << RunLog().toStdString();
  EXPECT_TRUE(RunErrors().contains(line)) << RunErrors().toStdString();
  EXPECT_TRUE(run.error_output.contains(line)) << run.error_output.toStdString();
  EXPECT_TRUE(output.contains("1 not copied: the same time as the target's file, another size"))
      << output.toStdString();
  EXPECT_TRUE(output.contains("  report.txt; Source: 23, " + src + "/")) << output.toStdString();
}

// ---- Filters ----

// With a size filter, a target file the filter leaves out still stands at its name: a newer
// one is never replaced by the older source, an older one is updated (and rsync agrees).
TEST_F(LinuxExpectationsTest, ANewerTargetFileOutsideTheSizeFilterIsNeverReplaced) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  WriteFile(src + "/kept.txt", QByteArray(150, 's'), kOld);
  WriteFile(dst + "/kept.txt", QByteArray(50, 't'), kOld.addDays(1));
  WriteFile(src + "/updated.txt", QByteArray(150, 's'), kNew);
  WriteFile(dst + "/updated.txt", QByteArray(50, 't'), kOld);
  SetMTimeNs(src, NsOf(kNew));
  Settings("MinFileSize=100\r\n");
  const ProgramOutcome run = Run();
  EXPECT_EQ(run.exit_code, 0) << run.error_output.toStdString();
  EXPECT_EQ(ReadFile(dst + "/kept.txt"), QByteArray(50, 't'));
  EXPECT_EQ(ReadFile(dst + "/updated.txt"), QByteArray(150, 's'));
  EXPECT_TRUE(RunLog().contains("Updated: updated.txt")) << RunLog().toStdString();
  // rsync would put the older source over the newer target: the one difference allowed.
  EXPECT_EQ(StillToDo(), QStringList{">f.st...... kept.txt"});
}

// ---- Verify, sparse files, folder times ----

// Verified copies keep a sparse file's holes, and the log and --verbose say that the copies
// were verified. Every folder of the copied tree carries its source folder's time, also one
// whose unmatched file the run deleted.
TEST_F(LinuxExpectationsTest, VerifiedSparseCopiesAndFolderTimesAreAsTheSource) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  WriteFile(src + "/images/disk.img", "head", kOld);
  ASSERT_EQ(::truncate(QFile::encodeName(src + "/images/disk.img").constData(), 200 << 20), 0);
  SetMTimeNs(src + "/images/disk.img", NsOf(kOld));
  WriteFile(src + "/a/b/c/deep.txt", "deep", kOld);
  WriteFile(dst + "/a/b/stray.txt", "stray", kOld);
  int64_t when = NsOf(kOld) + 111;
  for (const char* folder : {"/a/b/c", "/a/b", "/a", "/images", ""}) {
    SetMTimeNs(src + folder, when);
    when += 1000000007;
  }
  Settings(
      "VerifyCopies=1\r\nDeleteUnmatched=1\r\nDeleteUnmatchedWarningDelay=0\r\n"
      "ReplicateFolders=1\r\n",
      "[Report Options]\r\nListUnMatchedFiles=1\r\nUseReportForm=1\r\n");
  const ProgramOutcome run = Run({"--verbose"});
  EXPECT_EQ(run.exit_code, 0) << run.error_output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(dst + "/a/b/stray.txt"));
  struct stat image {};
  ASSERT_EQ(::stat(QFile::encodeName(dst + "/images/disk.img").constData(), &image), 0);
  EXPECT_EQ(image.st_size, 200 << 20);
  EXPECT_LT(int64_t(image.st_blocks) * 512, 1 << 20);  // the holes stayed holes
  EXPECT_TRUE(RunLog().contains("     2 Files verified (read back from the target and compared"))
      << RunLog().toStdString();
  EXPECT_TRUE(output.contains("2 copies were verified")) << output.toStdString();
  for (const char* folder : {"/a/b/c", "/a/b", "/a", "/images", ""})
    EXPECT_EQ(MTimeNs(dst + folder), MTimeNs(src + folder)) << folder;
  EXPECT_EQ(StillToDo({"-a", "--delete"}), QStringList());
}

}  // namespace
}  // namespace qv::test
