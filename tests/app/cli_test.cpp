// The built program started as a real process without a display, as cron or a systemd timer
// starts it: unattended runs of a batch list and of a folder pair on real folders, the exit
// codes, Ctrl+C in the countdown, and the start without anything to run.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "batch/BatchFile.h"
#include "batch/Startup.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

bool HaveProgram(const QString& name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// What a finished process leaves to check. An exit_code of -1 stands for a process that was ended
// by a signal or crashed, so it cannot pass for one of the program's own codes.
struct Outcome {
  int exit_code = -1;
  QString error_output;
};

class CliTest : public ::testing::Test {
 protected:
  CliTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    for (const QString& dir : {home, src, dst}) QDir().mkpath(dir);
    WriteFile(src + "/a.txt", "alpha");
    // Nothing else makes src/sub, so WriteFile is relied on to create missing parent folders.
    WriteFile(src + "/sub/b.txt", "beta");
    // Straight into the target, without a sub-folder named after the source.
    WriteFile(home + "/QV30.INI", "[File Options]\r\nCreateSubFolderOption=0\r\n");
  }

  // The program, behind `wrapper` (a command that starts it) when one is given.
  void Start(QProcess& p, const QStringList& args, const QStringList& wrapper = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("QUORVANE_HOME", home);
    env.insert("HOME", root.path());
    env.insert("XDG_CONFIG_HOME", root.path() + "/.config");
    for (auto it = extra_env.cbegin(); it != extra_env.cend(); ++it)
      env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root.path());
    if (wrapper.isEmpty()) {
      p.start(QStringLiteral(QV_BINARY), args);
    } else {
      p.start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral(QV_BINARY)} + args);
    }
    ASSERT_TRUE(p.waitForStarted(10000));
  }
  Outcome Finish(QProcess& p) {
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError())};
  }
  Outcome RunProgram(const QStringList& args, const QStringList& wrapper = {}) {
    QProcess p;
    Start(p, args, wrapper);
    return Finish(p);
  }
  bool Copied() const {
    return ReadFile(dst + "/a.txt") == "alpha" && ReadFile(dst + "/sub/b.txt") == "beta";
  }

  QTemporaryDir root;
  QString home, src, dst;
  QMap<QString, QString> extra_env;  // set for the started program, after the rest
};

TEST_F(CliTest, BatchListRunsUnattendedAndEndsWithCodeZero) {
  batch::BatchRow row;
  row[batch::kItemNumber] = "1";
  row[batch::kSourceFolder] = src;
  row[batch::kTargetFolder] = dst;
  row[batch::kFileAttributes] = "39";
  row[batch::kDateMode] = "3";
  row[batch::kIncludeSubFolderOption] = "-1";
  row[batch::kAddFilesOption] = "-1";
  row[batch::kUpdateFilesOption] = "-1";
  row[batch::kIncludeString] = "*.*";
  row[batch::kUseLogFileCheck] = "-1";
  row[batch::kLogFileName] = "Batch.Log";
  std::vector<batch::BatchRow> rows{row};
  // An assertion rather than an expectation, since without the list file the run below would prove
  // nothing about batch lists.
  ASSERT_EQ(batch::WriteBatchListFile(home + "/X.SNC", "nightly", rows).code,
            batch::BatchFileStatus::Code::kOk);
  // Taken before the run and compared byte for byte after it: an unattended run must not rewrite
  // the user's settings.
  const QByteArray settings = ReadFile(home + "/QV30.INI");

  // The list is given by its bare name and lies in home, while the current folder is root, so this
  // also covers the lookup in the program's home folder.
  const Outcome out = RunProgram({"X.SNC", "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
  EXPECT_TRUE(Copied());
  // The row's own log.
  EXPECT_TRUE(QFile::exists(home + "/Batch.Log"));
  EXPECT_EQ(ReadFile(home + "/QV30.INI"), settings);
}

TEST_F(CliTest, FolderPairRunsUnattendedAndEndsWithCodeZero) {
  const Outcome out = RunProgram({src, dst, "AUTORUN", "MIN", "-D1"});
  EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
  EXPECT_TRUE(Copied());
}

TEST_F(CliTest, RelativeFoldersAreTakenFromTheCurrentFolder) {
  const Outcome out = RunProgram({"src", "dst", "A"});
  EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
  EXPECT_TRUE(Copied());
}

// A target that does not exist may be a drive that is not mounted. Creating it would put the copy
// on the wrong disk, so the run must fail, name the folder and leave it missing.
TEST_F(CliTest, MissingTargetIsAFailureAndCopiesNothing) {
  const Outcome out = RunProgram({src, root.path() + "/not-mounted", "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitFailed);
  EXPECT_TRUE(out.error_output.contains("not-mounted"));
  EXPECT_FALSE(QFile::exists(root.path() + "/not-mounted"));
}

TEST_F(CliTest, NothingToRunEndsWithTheUsageCode) {
  // No arguments, the run word without folders, and folders without the run word: each lacks
  // something an unattended run needs. The last one must not copy although both folders exist.
  for (const QStringList& args : {QStringList{}, QStringList{"AUTORUN"}, QStringList{src, dst}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Outcome out = RunProgram(args);
    EXPECT_EQ(out.exit_code, batch::kExitUsage);
    EXPECT_TRUE(out.error_output.contains("Usage: quorvane")) << out.error_output.toStdString();
    EXPECT_FALSE(QFile::exists(dst + "/a.txt"));
  }
}

// Ctrl+C, or SIGTERM from a service manager, in the start delay cancels the run: a stopped
// run, not one that had nothing to run (no usage text), and nothing asked without a terminal
// (setsid: no controlling terminal at all).
TEST_F(CliTest, ASignalInTheCountdownIsAStop) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    QProcess p;
    Start(p, {src, dst, "AUTORUN", "-D30"}, {"setsid"});
    EXPECT_TRUE(WaitUntilCaught(p.processId(), signal));
    QThread::msleep(200);  // into the countdown, past the start-up
    ::kill(p.processId(), signal);
    const Outcome out = Finish(p);
    EXPECT_EQ(out.exit_code, batch::kExitStopped) << out.error_output.toStdString();
    EXPECT_FALSE(out.error_output.contains("Usage:")) << out.error_output.toStdString();
    EXPECT_FALSE(out.error_output.contains("nothing to run")) << out.error_output.toStdString();
    EXPECT_FALSE(out.error_output.contains("Are you sure")) << out.error_output.toStdString();
    EXPECT_FALSE(QFile::exists(dst + "/a.txt"));
  }
}

// An X server of the test's own, on the first display number free (chosen by the server, so
// that parallel tests and other users of the machine never race for one).
class OwnDisplay {
 public:
  OwnDisplay() {
    server_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
    if (!server_.waitForStarted(10000)) return;
    QByteArray number;
    for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
      server_.waitForReadyRead(100);
      number += server_.readAllStandardOutput();
    }
    if (!number.trimmed().isEmpty()) name_ = ":" + QString::fromLatin1(number.trimmed());
  }
  ~OwnDisplay() {
    server_.terminate();
    if (!server_.waitForFinished(5000)) server_.kill();
    server_.waitForFinished(5000);
  }
  const QString& Name() const { return name_; }

 private:
  QProcess server_;
  QString name_;
};

// A source that is missing (or an unmounted mount point's folder that is gone), named for an
// unattended run, is a folder that is not accessible: a failure, said as for a batch item,
// with and without a display; never a window left waiting for someone, nor the usage text.
TEST_F(CliTest, AMissingSourceIsAFailureWithAndWithoutADisplay) {
  const QString missing = root.path() + "/not-mounted";
  auto check = [&](const Outcome& out) {
    EXPECT_EQ(out.exit_code, batch::kExitFailed) << out.error_output.toStdString();
    EXPECT_TRUE(out.error_output.contains("Folder Not Accessible:    " + missing))
        << out.error_output.toStdString();
    EXPECT_FALSE(out.error_output.contains("Usage:")) << out.error_output.toStdString();
    EXPECT_TRUE(QDir(dst).isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
  };
  {
    SCOPED_TRACE("no display");
    check(RunProgram({missing, dst, "AUTORUN"}));
  }
  {
    // The window face on the toolkit's own display without a screen.
    SCOPED_TRACE("offscreen display");
    extra_env.insert("QT_QPA_PLATFORM", "offscreen");
    check(RunProgram({missing, dst, "AUTORUN"}));
    extra_env.remove("QT_QPA_PLATFORM");
  }
  SCOPED_TRACE("X display");
  if (!HaveProgram("Xvfb")) {
    ADD_FAILURE() << "Xvfb is not installed (scripts/setup installs xvfb)";
    return;
  }
  // An X server of a loaded, shared machine now and then refuses the toolkit's connection
  // after accepting the program's probe; that is the server's, and a new server is tried.
  Outcome out;
  for (int attempt = 0; attempt < 3; ++attempt) {
    OwnDisplay server;
    ASSERT_FALSE(server.Name().isEmpty()) << "Xvfb did not start";
    extra_env.insert("DISPLAY", server.Name());
    out = RunProgram({missing, dst, "AUTORUN"});
    if (!out.error_output.contains("could not connect to display")) break;
  }
  check(out);
}

// Reads standard output, which Finish does not return, so it waits for the process itself. The
// whole text must equal UsageText(), so extra output there would fail the test too.
TEST_F(CliTest, HelpDocumentsTheExitCodes) {
  QProcess p;
  Start(p, {"--help"});
  ASSERT_TRUE(p.waitForFinished(10000));
  const QString text = QString::fromLocal8Bit(p.readAllStandardOutput());
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(text, batch::UsageText());
}

// Batch list rows for the tests below: everything copied, no log.
batch::BatchRow CopyRow(int item, const QString& source, const QString& target) {
  // Callers change single fields of the returned row afterwards, as the control character test
  // does to add a log name.
  batch::BatchRow row;
  row[batch::kItemNumber] = QString::number(item);
  row[batch::kSourceFolder] = source;
  row[batch::kTargetFolder] = target;
  row[batch::kFileAttributes] = "39";
  row[batch::kDateMode] = "3";
  row[batch::kIncludeSubFolderOption] = "-1";
  row[batch::kAddFilesOption] = "-1";
  row[batch::kUpdateFilesOption] = "-1";
  row[batch::kIncludeString] = "*.*";
  return row;
}

TEST_F(CliTest, ArgumentsAreReadByTheirPlaceAndTheDelayNeedsItsSeconds) {
  WriteFile(home + "/QV30.INI",
            "[File Options]\r\nCreateSubFolderOption=0\r\nDeleteUnmatched=1\r\n"
            "DeleteUnmatchedWarningDelay=1\r\n");
  // One-letter folders in the current folder, named like the words' first letters.
  for (const char* name : {"a", "m", "d", "photos"}) QDir().mkpath(root.path() + "/" + name);
  WriteFile(root.path() + "/a/new.txt", "new");
  WriteFile(root.path() + "/m/only-here.txt", "keep");
  WriteFile(root.path() + "/d/new.txt", "new");
  struct Case {
    QStringList args;
    int exit_code;
    const char* copied;  // a file the run must have made, "" when nothing may run
    const char* said;    // a text standard error must hold, "" for none
  };
  const Case cases[] = {
      // No AUTORUN: a pair to show, not an unattended minimized run deleting in "m".
      {{"a", "m"}, batch::kExitUsage, "", "Usage: quorvane"},
      {{"d", "photos", "AUTORUN"}, batch::kExitOk, "photos/new.txt", ""},
      {{src, dst, "AUTORUN", "-D"}, batch::kExitUsage, "", "'-D' is not an argument"},
      {{src, dst, "AUTORUN", "d"}, batch::kExitUsage, "", "'d' is not an argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome out = RunProgram(c.args);
    EXPECT_EQ(out.exit_code, c.exit_code) << out.error_output.toStdString();
    EXPECT_TRUE(out.error_output.contains(c.said)) << out.error_output.toStdString();
    if (*c.copied) {
      EXPECT_TRUE(QFile::exists(root.path() + "/" + c.copied));
    }
    EXPECT_TRUE(QFile::exists(root.path() + "/m/only-here.txt"));
    EXPECT_FALSE(QFile::exists(root.path() + "/m/new.txt"));
    EXPECT_FALSE(QFile::exists(dst + "/a.txt"));
  }
}

TEST_F(CliTest, SourceWithoutTargetIsAFailureAndWritesNowhere) {
  // With the sub-folder named after the source, as by default, the run once made that
  // sub-folder in the current folder.
  WriteFile(home + "/QV30.INI", "");
  // The source lies outside root, so whatever the run might create by mistake in the current
  // folder shows up in the listing below.
  QTemporaryDir elsewhere;
  WriteFile(elsewhere.path() + "/e.txt", "epsilon");
  for (const QStringList& args :
       {QStringList{elsewhere.path(), "AUTORUN"}, QStringList{elsewhere.path(), "M", "A"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Outcome out = RunProgram(args);
    EXPECT_EQ(out.exit_code, batch::kExitFailed);
    EXPECT_TRUE(out.error_output.contains("No Target Folder Given:"))
        << out.error_output.toStdString();
    // The list is sorted by name, and hidden entries are not part of it, so a .config folder would
    // not count.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({"dst", "home", "src"}));
  }
}

TEST_F(CliTest, BatchItemsWithControlCharactersInPathsDoNotRunAndTheOthersDo) {
  const QString src2 = root.path() + "/src2", dst2 = root.path() + "/dst2";
  WriteFile(src2 + "/c.txt", "gamma");
  QDir().mkpath(dst2);
  // A NUL cuts the path short at the system call: each sub-folder of it would be "src" again.
  batch::BatchRow nul_source = CopyRow(1, src + QChar(0) + "x", dst);
  // Source and log are fine here; the bad character is in the target alone. The row after it has a
  // bad log name alone, so each kind of path is tested separately.
  batch::BatchRow bad_target = CopyRow(3, src, dst + "/\x01");
  batch::BatchRow bad_log = CopyRow(4, src, dst);
  bad_log[batch::kUseLogFileCheck] = "-1";
  // 0x7F is a control character above the printable range, which a check for codes below 0x20
  // alone would miss.
  bad_log[batch::kLogFileName] = "Run\x7f.Log";
  // The good item stands second, between bad ones, to show that a refused item neither stops the
  // list nor is skipped silently: item 2 is copied, and the run as a whole still fails.
  std::vector<batch::BatchRow> rows{nul_source, CopyRow(2, src2, dst2), bad_target, bad_log};
  ASSERT_EQ(batch::WriteBatchListFile(home + "/X.SNC", "controls", rows).code,
            batch::BatchFileStatus::Code::kOk);

  const Outcome out = RunProgram({"X.SNC", "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitFailed) << out.error_output.toStdString();
  EXPECT_EQ(ReadFile(dst2 + "/c.txt"), "gamma");
  EXPECT_FALSE(QFile::exists(dst + "/a.txt"));
  EXPECT_FALSE(QFile::exists(dst + "/src"));
  // Must stay empty: items 1, 3 and 4 all aim at dst or below it.
  EXPECT_EQ(QDir(dst).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
  const QString error_log = QString::fromUtf8(ReadFile(home + "/QVError.LOG"));
  for (const QString& said :
       {QStringLiteral("Batch item 1, column 1 (SourceFolder), holds the control character \\x00"),
        QStringLiteral("Batch item 3, column 3 (TargetFolder), holds the control character \\x01"),
        QStringLiteral(
            "Batch item 4, column 22 (LogFileName), holds the control character \\x7F")}) {
    // Each refusal has to reach both standard error and the error log, with the character spelled
    // out as visible text such as \x01.
    EXPECT_TRUE(out.error_output.contains(said)) << said.toStdString();
    EXPECT_TRUE(error_log.contains(said)) << said.toStdString();
  }
}

TEST_F(CliTest, FolderArgumentWithAControlCharacterIsRefused) {
  // Such a folder name is legal on Linux and the folder really exists with a file in it, so the
  // failure comes from the character and not from a missing source.
  const QString odd = root.path() + "/s\x01";
  WriteFile(odd + "/a.txt", "alpha");
  const Outcome out = RunProgram({odd, dst, "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitFailed);
  EXPECT_TRUE(out.error_output.contains("Argument 1 holds the control character \\x01"))
      << out.error_output.toStdString();
  EXPECT_FALSE(QFile::exists(dst + "/a.txt"));
}

TEST_F(CliTest, DisplayThatCannotBeOpenedRunsWithoutAWindow) {
  // Nothing listens there: a display left over from a session that has ended.
  extra_env.insert("DISPLAY", ":55");
  const Outcome out = RunProgram({src, dst, "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
  EXPECT_TRUE(Copied());
  EXPECT_TRUE(out.error_output.contains("cannot be opened; running without a window"))
      << out.error_output.toStdString();
}

TEST_F(CliTest, BatchItemWhoseSourceIsGoneFailsTheRunAndTheOthersStillRun) {
  const QString gone = root.path() + "/gone";
  std::vector<batch::BatchRow> rows;
  // The type of the list is deduced, so both tuples must have the same element types: a string
  // literal, then two QStrings.
  for (const auto& [number, source, target] :
       {std::tuple{"1", gone, root.path() + "/d1"}, std::tuple{"2", src, dst}}) {
    batch::BatchRow row;
    row[batch::kItemNumber] = number;
    row[batch::kSourceFolder] = source;
    row[batch::kTargetFolder] = target;
    row[batch::kFileAttributes] = "39";
    row[batch::kDateMode] = "3";
    row[batch::kIncludeSubFolderOption] = "-1";
    row[batch::kAddFilesOption] = "-1";
    row[batch::kIncludeString] = "*.*";
    // Logging is on but no log name is set; the entry is then expected in Quorvane.Log in the home
    // folder.
    row[batch::kUseLogFileCheck] = "-1";
    rows.push_back(row);
  }
  ASSERT_EQ(batch::WriteBatchListFile(home + "/G.SNC", "gone", rows).code,
            batch::BatchFileStatus::Code::kOk);

  const Outcome out = RunProgram({"G.SNC", "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitFailed) << out.error_output.toStdString();
  EXPECT_TRUE(Copied());
  // The label is padded to 26 characters: "Folder Not Accessible:" has 22, so four spaces come
  // before the path. A changed label or column width breaks this match.
  const QString said = QString("Folder Not Accessible:").leftJustified(26) + gone;
  EXPECT_TRUE(QString::fromUtf8(ReadFile(home + "/QVError.LOG")).contains(said));
  EXPECT_TRUE(QString::fromUtf8(ReadFile(home + "/Quorvane.Log")).contains(said));
}

// The target is the folder that holds src, dst and home. With replication and deletion on, none of
// them has a match in the source, so a run that went ahead could delete its own source. It must be
// refused before anything is copied or removed.
TEST_F(CliTest, ReplicatingIntoTheSourcesParentIsRefused) {
  WriteFile(home + "/QV30.INI",
            "[File Options]\r\nCreateSubFolderOption=0\r\nDeleteUnmatched=1\r\n"
            "ReplicateFolders=1\r\nDeleteUnmatchedWarningDelay=0\r\n");
  const Outcome out = RunProgram({src, root.path(), "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitFailed) << out.error_output.toStdString();
  EXPECT_EQ(ReadFile(src + "/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(src + "/sub/b.txt"), "beta");
  // dst is an unmatched folder in the target, so its survival shows that no deletion took place;
  // the missing a.txt below shows the same for copying.
  EXPECT_TRUE(QDir(dst).exists());
  EXPECT_FALSE(QFile::exists(root.path() + "/a.txt"));
  EXPECT_TRUE(QString::fromUtf8(ReadFile(home + "/QVError.LOG"))
                  .contains(QString("Source Inside Target:").leftJustified(26) + src));
}

}  // namespace
}  // namespace qv::test
