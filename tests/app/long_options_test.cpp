// The long options of the built program, as scripts, cron and systemd start it: a dry run that
// changes nothing, --quiet and --verbose on what the terminal gets, --settings naming a file
// that is read and never written, unknown options refused with the usage code, and the lock
// that keeps a second unattended run of one program folder from starting.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "batch/Startup.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

struct Outcome {
  int exit_code = -1;
  QString output;        // standard output
  QString error_output;  // standard error
};

class LongOptionsTest : public ::testing::Test {
 protected:
  LongOptionsTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    for (const QString& dir : {home, src, dst}) QDir().mkpath(dir);
    WriteFile(src + "/a.txt", "alpha");
    WriteFile(src + "/sub/b.txt", "beta");
    WriteFile(dst + "/gone.txt", "only in the target");
    // Straight into the target, unmatched items deleted without a countdown.
    WriteFile(home + "/QV30.INI",
              "[File Options]\r\nCreateSubFolderOption=0\r\nDeleteUnmatched=1\r\n"
              "DeleteUnmatchedWarningDelay=0\r\n");
  }

  void Start(QProcess& p, const QStringList& args) { StartProgram(p, home, root.path(), args); }
  static Outcome Finish(QProcess& p) {
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
  }
  Outcome Run(const QStringList& args) {
    QProcess p;
    Start(p, args);
    return Finish(p);
  }
  QStringList TargetTree() const {
    QStringList names;
    for (const char* rel : {"a.txt", "sub/b.txt", "gone.txt"})
      if (QFile::exists(dst + "/" + rel)) names << rel;
    return names;
  }

  QTemporaryDir root;
  QString home, src, dst;
};

TEST_F(LongOptionsTest, DryRunChangesNothingWritesThePreSyncLogAndPrintsTheSummary) {
  for (const QStringList& args :
       {QStringList{"--dry-run", src, dst}, QStringList{src, dst, "AUTORUN", "--dry-run"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    QFile::remove(home + "/PreSync.Log");
    const Outcome out = Run(args);
    EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
    EXPECT_EQ(TargetTree(), QStringList{"gone.txt"});
    EXPECT_FALSE(QFile::exists(dst + "/sub"));
    EXPECT_FALSE(QFile::exists(home + "/Quorvane.Log"));
    const QByteArray log = ReadFile(home + "/PreSync.Log");
    EXPECT_TRUE(log.contains("a.txt")) << log.toStdString();
    EXPECT_TRUE(out.output.contains("nothing was changed: 2 to add, 0 to update, 1 unmatched"))
        << out.output.toStdString();
    EXPECT_TRUE(out.output.contains(home + "/PreSync.Log")) << out.output.toStdString();
  }
}

TEST_F(LongOptionsTest, VerboseAddsTheSummaryQuietKeepsEverythingButErrors) {
  struct Case {
    const char* option;
    bool summary;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"--verbose", true}, Case{"--quiet", false}}) {
    SCOPED_TRACE(c.option ? c.option : "(none)");
    QDir(dst).removeRecursively();
    WriteFile(dst + "/gone.txt", "only in the target");
    QStringList args{src, dst, "AUTORUN"};
    if (c.option) args.prepend(c.option);
    const Outcome out = Run(args);
    EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
    EXPECT_EQ(TargetTree(), (QStringList{"a.txt", "sub/b.txt"}));
    EXPECT_EQ(out.output.contains("2 added, 0 updated, 1 deleted"), c.summary)
        << out.output.toStdString();
    EXPECT_EQ(out.output.contains(home + "/Quorvane.Log"), c.summary);
    if (!c.summary) {
      EXPECT_TRUE(out.output.isEmpty()) << out.output.toStdString();
    }
  }
  // Errors still come through --quiet: a missing target is named on standard error.
  const Outcome out = Run({"--quiet", src, root.path() + "/not-mounted", "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitFailed);
  EXPECT_TRUE(out.error_output.contains("not-mounted")) << out.error_output.toStdString();
}

TEST_F(LongOptionsTest, SettingsFileIsUsedAndNeverWritten) {
  // The program folder's settings would make a sub-folder and delete nothing; the given
  // file says otherwise, and it is the one that counts.
  WriteFile(home + "/QV30.INI", "[File Options]\r\nCreateSubFolderOption=1\r\n");
  const QString given = root.path() + "/shared/nightly.ini";
  WriteFile(given,
            "[Application Options]\r\nSaveSettingsOnExit=1\r\n[File Options]\r\n"
            "CreateSubFolderOption=0\r\nDeleteUnmatched=1\r\nDeleteUnmatchedWarningDelay=0\r\n");
  const QByteArray given_bytes = ReadFile(given);
  const QDateTime given_time = QFileInfo(given).lastModified();
  const QByteArray home_bytes = ReadFile(home + "/QV30.INI");

  for (const QStringList& args : {QStringList{"--settings", given, src, dst, "AUTORUN"},
                                  QStringList{"--settings=shared/nightly.ini", src, dst, "A"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Outcome out = Run(args);
    EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
    EXPECT_EQ(TargetTree(), (QStringList{"a.txt", "sub/b.txt"}));
    EXPECT_FALSE(QFile::exists(dst + "/src"));
  }
  EXPECT_EQ(ReadFile(given), given_bytes);
  EXPECT_EQ(QFileInfo(given).lastModified(), given_time);
  EXPECT_EQ(ReadFile(home + "/QV30.INI"), home_bytes);

  const Outcome missing = Run({"--settings", root.path() + "/nope.ini", src, dst, "AUTORUN"});
  EXPECT_EQ(missing.exit_code, batch::kExitFailed);
  EXPECT_TRUE(missing.error_output.contains("nope.ini")) << missing.error_output.toStdString();
}

TEST_F(LongOptionsTest, UnknownOrIncompleteOptionsRunNothing) {
  struct Case {
    QStringList args;
    const char* said;
  };
  const Case cases[] = {
      {{"--dryrun", src, dst, "AUTORUN"}, "unknown option '--dryrun'"},
      {{src, dst, "AUTORUN", "--delete"}, "unknown option '--delete'"},
      {{src, dst, "AUTORUN", "--settings"}, "--settings needs the settings file"},
      {{"--quiet=1", src, dst, "AUTORUN"}, "takes no value"},
      {{"--quiet", "--verbose", src, dst, "AUTORUN"}, "cannot be given together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome out = Run(c.args);
    EXPECT_EQ(out.exit_code, batch::kExitUsage);
    EXPECT_TRUE(out.error_output.contains(c.said)) << out.error_output.toStdString();
    EXPECT_TRUE(out.error_output.contains("quorvane --help"));
    EXPECT_EQ(TargetTree(), QStringList{"gone.txt"});
  }
}

// --set gives a run the keys of QV30.INI without writing the file: here a replicate run
// straight into the target, of a file that says neither.
TEST_F(LongOptionsTest, SetGivesTheRunItsSettingsAndNeverWritesThem) {
  const QByteArray settings = "[File Options]\r\nDeleteUnmatchedWarningDelay=0\r\n";
  WriteFile(home + "/QV30.INI", settings);
  WriteFile(dst + "/empty/.keep", "");
  QFile::remove(dst + "/empty/.keep");
  const Outcome out = Run({"--set", "DeleteUnmatched=1", "--set=File Options.ReplicateFolders=1",
                           "--set", "createsubfolderoption=0", src, dst, "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
  EXPECT_EQ(TargetTree(), (QStringList{"a.txt", "sub/b.txt"}));
  EXPECT_FALSE(QFileInfo::exists(dst + "/empty")) << "ReplicateFolders was not applied";
  EXPECT_EQ(ReadFile(home + "/QV30.INI"), settings);
  // The next run without them has the file's settings again: a sub-folder, nothing deleted.
  WriteFile(dst + "/gone.txt", "only in the target");
  EXPECT_EQ(Run({src, dst, "AUTORUN"}).exit_code, batch::kExitOk);
  EXPECT_TRUE(QFile::exists(dst + "/src/a.txt"));
  EXPECT_TRUE(QFile::exists(dst + "/gone.txt"));
}

// An unknown key or a value the key cannot hold is refused by name, and nothing runs.
TEST_F(LongOptionsTest, SetRefusesUnknownKeysAndBadValuesByName) {
  struct Case {
    QStringList args;
    const char* said;
  };
  const Case cases[] = {
      {{"--set", "DeleteUnmatchd=1"}, "no key 'DeleteUnmatchd'"},
      {{"--set", "Report Options.DeleteUnmatched=1"}, "no key 'Report Options.DeleteUnmatched'"},
      {{"--set", "MiscOptions.Compile Date=1"}, "no key"},
      {{"--set", "DeleteUnmatched=yes"},
       "DeleteUnmatched is a switch: its value is 0 or 1, not 'yes'"},
      {{"--set", "TimeTolerance=-1"},
       "TimeTolerance takes a whole number from 0 to 86400, not '-1'"},
      {{"--set", "MassDeletionPercent=1e3"}, "MassDeletionPercent takes a whole number"},
      {{"--set", "DeleteUnmatched"}, "--set needs KEY=VALUE"},
      {{"--set"}, "--set needs KEY=VALUE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome out = Run(c.args + QStringList{src, dst, "AUTORUN"});
    EXPECT_EQ(out.exit_code, batch::kExitUsage);
    EXPECT_TRUE(out.error_output.contains(c.said)) << out.error_output.toStdString();
    EXPECT_EQ(TargetTree(), QStringList{"gone.txt"});
  }
}

TEST_F(LongOptionsTest, HelpTellsTheOptionsAndTheLockCode) {
  const Outcome out = Run({src, "--help"});
  EXPECT_EQ(out.exit_code, 0);
  for (const char* text : {"--dry-run", "--quiet", "--verbose", "--settings FILE", "  75  "})
    EXPECT_TRUE(out.output.contains(text)) << text;
  EXPECT_EQ(TargetTree(), QStringList{"gone.txt"});
}

TEST_F(LongOptionsTest, SecondUnattendedRunOfTheProgramFolderIsRefusedAndNoLockOutlivesItsRun) {
  // The first run holds the lock through its countdown.
  QProcess first;
  Start(first, {src, dst, "AUTORUN", "-D30"});
  QThread::msleep(800);

  const Outcome second = Run({src, dst, "AUTORUN"});
  EXPECT_EQ(second.exit_code, batch::kExitLocked);
  EXPECT_TRUE(second.error_output.contains("still going on")) << second.error_output.toStdString();
  EXPECT_TRUE(second.error_output.contains(QString::number(first.processId())))
      << second.error_output.toStdString();
  EXPECT_EQ(TargetTree(), QStringList{"gone.txt"});

  // A run killed outright leaves no lock behind.
  ::kill(first.processId(), SIGKILL);
  first.waitForFinished(10000);
  const Outcome third = Run({src, dst, "AUTORUN"});
  EXPECT_EQ(third.exit_code, batch::kExitOk) << third.error_output.toStdString();
  EXPECT_EQ(TargetTree(), (QStringList{"a.txt", "sub/b.txt"}));
}

// The window model with a settings file named for it: closing with "Save Settings On Exit" and
// the Save Default Settings command write neither that file nor the program folder's.
class GivenSettingsFileTest : public WindowTest {};

TEST_F(GivenSettingsFileTest, IsNeitherSavedOnExitNorBySaveDefaultSettings) {
  const QString given = home.Path() + "shared.ini";
  WriteFile(given,
            "[Application Options]\r\nSaveSettingsOnExit=1\r\n[File Options]\r\n"
            "CreateSubFolderOption=0\r\n");
  const QByteArray bytes = ReadFile(given);
  form->GivenSettingsFile = given;
  form->FormCreate();
  ASSERT_TRUE(form->SaveSettingsOnExit1.Checked());
  EXPECT_FALSE(form->CreateSubFolder.Checked());
  form->CreateSubFolder.SetChecked(true);
  form->SaveDefaultData1Click();
  form->FormClose();
  EXPECT_EQ(ReadFile(given), bytes);
  EXPECT_FALSE(QFile::exists(home.Path() + "QV30.INI"));
}

}  // namespace
}  // namespace qv::test
