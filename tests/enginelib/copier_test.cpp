// The copier of one file or link on its own, on real temporary folders and through the
// fault-injecting platform: what a failure in each step leaves at the target (the old file,
// no temporary), what the copy comes to, and what it says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "engine/FileCopier.h"
#include "engine/VersionKeeper.h"
#include "platform/ErrorText.h"
#include "platform/FaultPlatform.h"

namespace qv::engine {
namespace {

using platform::FaultOp;

struct Said {
  QString text;
  int kind;
  bool operator==(const Said&) const = default;
};

void PrintTo(const Said& said, std::ostream* os) {
  *os << said.kind << ": " << said.text.toStdString();
}

class Recorder : public RunReport {
 public:
  void LogEvent(const QString& text, int kind) override { log.push_back({text, kind}); }
  void AddReportEntry(QString name, QString folder, QString, QString, QString action,
                      int category) override {
    entries.push_back({folder + name + action, category});
  }
  void RecordFailure(const QString& text, bool) override { failures.append(text); }
  void ShowFailure(const QString& text) override { shown.append(text); }

  std::vector<Said> log;
  std::vector<Said> entries;
  QStringList failures;
  QStringList shown;
};

class Gauges : public ProgressView {
 public:
  void StatusMsg(const QString&) override {}
  void SetCursor(CursorKind) override {}
  void StartTimingEvent() override {}
  void ShowCounters() override {}
  void SetFolderGauge(int64_t, int64_t) override {}
  void SetDirGauge(int) override {}
  void SetFileGauge(int percent) override { file_gauge.push_back(percent); }
  void SetCurrentFile(const QString&, int64_t) override {}
  void SetFolderFileCounts(int64_t, int64_t) override {}
  void ShowTargetFreeSpace() override {}
  void SetSyncPaths(const QString&, const QString&) override {}
  void ShowTitleProgress(const QString&) override {}

  std::vector<int> file_gauge;
};

// The run's side: a stop after so many polls, the answer to a full disk, a free-space
// measurement that finds a given figure, and kept versions through a real keeper.
class Hooks : public CopyHooks {
 public:
  Hooks(RunContext& run, VersionKeeper& keeper) : run_(run), keeper_(keeper) {}
  bool StopAsked() override { return stop_after >= 0 && ++polls > stop_after; }
  bool LeaveFolderForSpace(const QString& text) override {
    asked.append(text);
    return leave_folder;
  }
  void MeasureFreeSpace(const QString& target_folder) override {
    measured.append(target_folder);
    run_.TargetFreeSpace = measured_space;
  }
  bool KeepReplaced(const std::string& target_path) override {
    return keeper_.KeepReplaced(keep, target_path, {});
  }
  void RestoreReplaced(const std::string& target_path) override {
    keeper_.RestoreReplaced(target_path);
  }

  int stop_after = -1;
  int polls = 0;
  bool leave_folder = false;
  int64_t measured_space = -1;
  KeepOptions keep;
  QStringList asked;
  QStringList measured;

 private:
  RunContext& run_;
  VersionKeeper& keeper_;
};

constexpr int64_t kListedNs = 1700000000123456789;  // the time the source was listed with

class CopierTest : public ::testing::Test {
 protected:
  CopierTest() : faults(platform::DefaultPlatform()) {
    src = dir.path() + "/source/";
    dst = dir.path() + "/target/";
    QDir().mkpath(src);
    QDir().mkpath(dst);
    keeper.AddRoot(dst);
    // The run's target tree is reached from its anchored root.
    EXPECT_EQ(faults.AnchorFolder(Std(dir.path() + "/target")), platform::kOk);
    run.TargetFreeSpace = -1;
  }
  ~CopierTest() override { faults.ReleaseAnchors(); }

  static std::string Std(const QString& text) { return text.toStdString(); }
  static void Write(const QString& path, const QByteArray& bytes, int64_t mtime_ns = kListedNs) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const timespec times[2] = {{0, UTIME_OMIT}, {mtime_ns / 1000000000, mtime_ns % 1000000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, Std(path).c_str(), times, 0), 0);
  }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  static int64_t MTimeNs(const QString& path) {
    struct stat st {};
    if (lstat(Std(path).c_str(), &st) != 0) return -1;
    return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  }
  static unsigned Mode(const QString& path) {
    struct stat st {};
    return lstat(Std(path).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  static QString LinkText(const QString& path) {
    char buf[256];
    const ssize_t n = readlink(Std(path).c_str(), buf, sizeof buf);
    return n < 0 ? QStringLiteral("<no link>") : QString::fromUtf8(buf, n);
  }
  // More than one block of the copy, so that a fault can strike in the middle.
  static QByteArray Big() {
    QByteArray data(3 * 1024 * 1024 + 17, 0);
    for (qsizetype i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
    return data;
  }
  // The row of a source file as the comparison makes it: listed at kListedNs, replacing the
  // target file of its name when there is one.
  DeltaRow Row(const QString& name, bool is_link = false) const {
    DeltaRow row;
    row.source.FileName = name;
    row.source.FileSize = QFileInfo(src + name).size();
    row.source.MTimeNs = kListedNs;
    row.source.IsLink = is_link;
    row.target_name = name;
    row.source_folder = src;
    row.target_folder = dst;
    row.action = QFileInfo::exists(dst + name) ? Action::kUpdate : Action::kAdd;
    if (row.action == Action::kUpdate) row.target_size = QFileInfo(dst + name).size();
    return row;
  }
  FileCopier Copier(CopyOptions options = {}) {
    return FileCopier(faults, report, gauges, hooks, run, options);
  }
  // The target folder holds these names and nothing else (no temporary of a copy).
  void ExpectTargetNames(const QStringList& names) {
    EXPECT_EQ(
        QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDir::Name),
        names);
  }
  static QString Reason(int error) {
    return QStringLiteral(" (") + QString::fromStdString(platform::ErrorText(error)) + u')';
  }

  QTemporaryDir dir;
  QString src;
  QString dst;
  platform::FaultPlatform faults;
  Recorder report;
  Gauges gauges;
  RunContext run;
  VersionKeeper keeper{faults, report, [] { return QDateTime(QDate(2027, 1, 4), QTime(10, 15)); }};
  Hooks hooks{run, keeper};
};

TEST_F(CopierTest, ACopyReplacesTheTargetWithTheSourcesBytesTimeAndBits) {
  const QByteArray data = Big();
  Write(src + "a.bin", data);
  ASSERT_EQ(chmod(Std(src + "a.bin").c_str(), 0640), 0);
  Write(dst + "a.bin", "old target", kListedNs - 1000000000);
  for (const bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "verified" : "not verified");
    gauges.file_gauge.clear();
    EXPECT_EQ(Copier({verify, false}).CopyFile(Row("a.bin")), StepResult::kDone);
    EXPECT_EQ(Read(dst + "a.bin"), data);
    EXPECT_EQ(MTimeNs(dst + "a.bin"), kListedNs);
    EXPECT_EQ(Mode(dst + "a.bin"), 0640u);
    ExpectTargetNames({"a.bin"});
    // The gauge runs from empty to full over the blocks, never back.
    ASSERT_GE(gauges.file_gauge.size(), 3u);
    EXPECT_EQ(gauges.file_gauge.front(), 0);
    EXPECT_EQ(gauges.file_gauge.back(), 100);
    EXPECT_TRUE(std::is_sorted(gauges.file_gauge.begin(), gauges.file_gauge.end()));
    EXPECT_EQ(run.FilesVerified, verify ? 1 : 0);
  }
  EXPECT_TRUE(report.log.empty());
  EXPECT_TRUE(report.entries.empty());
  EXPECT_TRUE(report.failures.isEmpty());
}

TEST_F(CopierTest, AnEmptyFileIsCopiedAndLeavesTheGaugeFull) {
  Write(src + "empty", "");
  EXPECT_EQ(Copier().CopyFile(Row("empty")), StepResult::kDone);
  EXPECT_EQ(Read(dst + "empty"), "");
  EXPECT_EQ(gauges.file_gauge, (std::vector<int>{0, 100}));
}

// Every step of a copy that can fail: the old target stays as it was, no temporary is left,
// and the failure is said in the log, the Messages list and the run's failures alike.
TEST_F(CopierTest, AFaultInAnyStepLeavesTheOldTargetAndSaysWhy) {
  constexpr int64_t kMidFile = 3 * 512 * 1024;
  struct Case {
    const char* name;
    platform::Fault fault;
    bool verify;
    QString label;
    bool on_source;  // the message names the source (else the target)
    int reason;      // the error the message gives, 0 for none
  };
  const QString read = "Could Not Read File:";
  const QString write = "Could Not Write File:";
  const QString verify = "Could Not Verify File:";
  const Case cases[] = {
      {"open", {FaultOp::kOpenRead, "a.bin", EACCES}, false, read, true, EACCES},
      {"read mid-file", {FaultOp::kRead, "a.bin", EIO, kMidFile}, false, read, true, EIO},
      {"read mid-file, verified", {FaultOp::kRead, "a.bin", EIO, kMidFile}, true, read, true, EIO},
      {"temporary", {FaultOp::kCreateTemp, "a.bin", EROFS}, false, write, false, EROFS},
      {"disk full", {FaultOp::kWrite, "a.bin", ENOSPC, kMidFile}, false, write, false, ENOSPC},
      {"commit", {FaultOp::kCommit, "a.bin", EIO}, false, write, false, EIO},
      {"byte flipped", {FaultOp::kFlip, "a.bin", 0, kMidFile + 5}, true, verify, false, 0},
  };
  Write(src + "a.bin", Big());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(dst + "a.bin", "old target", kListedNs - 1000000000);
    report = Recorder();
    faults.ClearFaults();
    faults.AddFault(c.fault);
    EXPECT_EQ(Copier({c.verify, false}).CopyFile(Row("a.bin")), StepResult::kFailed);
    EXPECT_EQ(Read(dst + "a.bin"), "old target");
    EXPECT_EQ(MTimeNs(dst + "a.bin"), kListedNs - 1000000000);
    ExpectTargetNames({"a.bin"});

    const QString path = (c.on_source ? src : dst) + "a.bin";
    const QString reason = c.reason ? Reason(c.reason) : QString();
    EXPECT_EQ(report.log,
              (std::vector<Said>{{c.label + u' ' + path + reason, RunReport::LogUpdated}}));
    EXPECT_EQ(report.entries,
              (std::vector<Said>{{c.label.leftJustified(26) + path, RunReport::ReportMessages}}));
    EXPECT_EQ(report.failures, QStringList{c.label + u' ' + path + reason});
  }
  EXPECT_EQ(run.FilesVerified, 0);
}

TEST_F(CopierTest, AFlippedByteGoesUnseenWithoutVerification) {
  const QByteArray data = Big();
  Write(src + "a.bin", data);
  faults.Fail(FaultOp::kFlip, "a.bin", 0, 1000);
  EXPECT_EQ(Copier().CopyFile(Row("a.bin")), StepResult::kDone);
  EXPECT_NE(Read(dst + "a.bin"), data);
  EXPECT_EQ(Read(dst + "a.bin").size(), data.size());
  EXPECT_TRUE(report.failures.isEmpty());
}

// A source rewritten after it was listed: the copy carries the time of the bytes it read,
// and the run is told that the file was in use, without counting a failure.
TEST_F(CopierTest, ASourceChangedSinceItsListingIsCopiedWithItsReadTimeAndSaidSo) {
  const int64_t rewritten = kListedNs + 1500000000;
  Write(src + "a.txt", "rewritten", rewritten);
  Write(dst + "a.txt", "old", kListedNs - 1000000000);
  EXPECT_EQ(Copier().CopyFile(Row("a.txt")), StepResult::kDone);
  EXPECT_EQ(Read(dst + "a.txt"), "rewritten");
  EXPECT_EQ(MTimeNs(dst + "a.txt"), rewritten);
  const QString text = "File Changed During Copy: " + src + "a.txt";
  EXPECT_EQ(report.log, (std::vector<Said>{{text, RunReport::LogAppError}}));
  EXPECT_EQ(report.entries, (std::vector<Said>{{text, RunReport::ReportMessages}}));
  EXPECT_TRUE(report.failures.isEmpty());
}

TEST_F(CopierTest, AStopInTheMiddleLeavesTheOldTargetAndNoTemporary) {
  Write(src + "a.bin", Big());
  Write(dst + "a.bin", "old target");
  hooks.stop_after = 0;  // the first poll, after the first block
  EXPECT_EQ(Copier({true, false}).CopyFile(Row("a.bin")), StepResult::kStopped);
  EXPECT_EQ(hooks.polls, 1);
  EXPECT_EQ(Read(dst + "a.bin"), "old target");
  ExpectTargetNames({"a.bin"});
  EXPECT_TRUE(report.log.empty());
  EXPECT_TRUE(report.failures.isEmpty());
}

// A target without room: measured afresh first, then a failure of the run, and the user's
// answer decides between leaving the folder and stopping. Nothing is written.
TEST_F(CopierTest, ATargetWithoutRoomAsksWhetherToLeaveTheFolderOrStop) {
  Write(src + "a.bin", Big());
  for (const bool leave : {true, false}) {
    SCOPED_TRACE(leave ? "leave the folder" : "stop");
    report = Recorder();
    hooks.asked.clear();
    hooks.measured.clear();
    hooks.leave_folder = leave;
    hooks.measured_space = 4096;
    run.TargetFreeSpace = 1024 * 1024;  // an estimate
    EXPECT_EQ(Copier().CopyFile(Row("a.bin")),
              leave ? StepResult::kAbandonFolder : StepResult::kStopped);
    EXPECT_EQ(hooks.measured, QStringList{dst});
    const QString text = "Target Drive \"" + QString::fromStdString(faults.MountPointOf(Std(dst))) +
                         "\" Does Not Have Enough Available Space!";
    EXPECT_EQ(report.failures, QStringList{text});
    EXPECT_EQ(hooks.asked, QStringList{text});
    ExpectTargetNames({});
  }
  // Room found by the new measurement: the copy goes ahead without a question.
  hooks.asked.clear();
  hooks.measured_space = 1024 * 1024 * 1024;
  run.TargetFreeSpace = 1024;
  EXPECT_EQ(Copier().CopyFile(Row("a.bin")), StepResult::kDone);
  EXPECT_TRUE(hooks.asked.isEmpty());
}

// With kept versions the replaced file is moved aside before the copy takes its name, and
// given back when the copy cannot be put in place; one that cannot be moved aside is not
// replaced at all.
TEST_F(CopierTest, TheReplacedFileIsKeptAndGivenBackWhenTheCopyFails) {
  hooks.keep = {true, KeptPlace::kVersionsFolder, 0, 0};
  const QString kept = dst + ".quorvane-versions/2027-01-04 101500/a.txt";
  Write(src + "a.txt", "new");

  Write(dst + "a.txt", "old");
  faults.Fail(FaultOp::kCommit, "a.txt", EIO);
  EXPECT_EQ(Copier().CopyFile(Row("a.txt")), StepResult::kFailed);
  EXPECT_EQ(Read(dst + "a.txt"), "old");
  EXPECT_FALSE(QFile::exists(kept));
  EXPECT_EQ(report.failures, QStringList{"Could Not Write File: " + dst + "a.txt" + Reason(EIO)});

  report = Recorder();
  faults.ClearFaults();
  faults.Fail(FaultOp::kRename, "a.txt", EACCES);
  EXPECT_EQ(Copier().CopyFile(Row("a.txt")), StepResult::kFailed);
  EXPECT_EQ(Read(dst + "a.txt"), "old");
  EXPECT_FALSE(QFile::exists(kept));
  EXPECT_FALSE(report.failures.isEmpty());  // the keeper's own
  EXPECT_FALSE(report.failures.join('\n').contains("Could Not Write File:"));
  ExpectTargetNames({".quorvane-versions", "a.txt"});

  faults.ClearFaults();
  EXPECT_EQ(Copier().CopyFile(Row("a.txt")), StepResult::kDone);
  EXPECT_EQ(Read(dst + "a.txt"), "new");
  EXPECT_EQ(Read(kept), "old");
}

TEST_F(CopierTest, ALinkIsMadeAgainWithItsTextOverWhatStandsAtItsName) {
  ASSERT_EQ(symlink("../elsewhere/missing", Std(src + "l").c_str()), 0);
  Write(dst + "l", "a file in the way");
  DeltaRow row = Row("l", true);
  EXPECT_EQ(Copier().CopyLink(row), StepResult::kDone);
  EXPECT_EQ(LinkText(dst + "l"), "../elsewhere/missing");
  EXPECT_EQ(MTimeNs(dst + "l"), kListedNs);
  EXPECT_EQ(gauges.file_gauge, (std::vector<int>{0, 100}));
  EXPECT_TRUE(report.failures.isEmpty());
}

TEST_F(CopierTest, ALinkThatCannotBeReadOrMadeIsAFailureAndTheTargetStays) {
  ASSERT_EQ(symlink("new text", Std(src + "l").c_str()), 0);
  ASSERT_EQ(symlink("old text", Std(dst + "l").c_str()), 0);
  struct Case {
    FaultOp op;
    QString label;
    QString path;
  } const cases[] = {{FaultOp::kReadLink, QStringLiteral("Could Not Read File:"), src + "l"},
                     {FaultOp::kCreateLink, QStringLiteral("Could Not Write File:"), dst + "l"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    report = Recorder();
    faults.ClearFaults();
    faults.Fail(c.op, "l", EIO);
    EXPECT_EQ(Copier().CopyLink(Row("l", true)), StepResult::kFailed);
    EXPECT_EQ(LinkText(dst + "l"), "old text");
    EXPECT_EQ(report.failures, QStringList{c.label + u' ' + c.path + Reason(EIO)});
    ExpectTargetNames({"l"});
  }
}

}  // namespace
}  // namespace qv::engine
