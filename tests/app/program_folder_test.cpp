// The program folder met by the built program's own runs: inside the target or the source
// tree (also a portable install on the target), its log names naming other files of it, and
// links, folders or fifos standing at the names of the files it keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "batch/BatchFile.h"
#include "batch/BatchRows.h"
#include "batch/Startup.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

const QByteArray kReplicate =
    "[File Options]\r\nCreateSubFolderOption=0\r\nDeleteUnmatched=1\r\n"
    "DeleteUnmatchedWarningDelay=0\r\nReplicateFolders=1\r\n"
    "[Report Options]\r\nListUnMatchedFiles=1\r\nUseReportForm=1\r\n";
const QString kLeftOut = QStringLiteral("Program folder left out of the run: ");

void Link(const QString& to, const QString& at) {
  ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()), 0)
      << at.toStdString();
}

class ProgramFolderTest : public ::testing::Test {
 public:  // the places below name folders of the fixture
  ProgramFolderTest() {
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    outside = root.path() + "/outside";
    for (const QString& dir : {src, dst, outside}) QDir().mkpath(dir);
    WriteFile(src + "/a.txt", "alpha");
    WriteFile(src + "/sub/b.txt", "beta");
    WriteFile(dst + "/stray.txt", "only in the target");
  }

  // The program folder's files, as a user who has used the program for a while has them.
  void FillProgramFolder(const QString& folder, const QByteArray& ini) {
    QDir().mkpath(folder);
    WriteFile(folder + "/QV30.INI", ini);
    WriteFile(folder + "/Quorvane.PWL", "scrambled");
    WriteFile(folder + "/Nightly.SNC", "a batch list");
    WriteFile(folder + "/Custom1.TXT", "Custom");
    WriteFile(folder + "/Quorvane.Log", "an older run\r\n");
  }

  ProgramOutcome Run(const QString& program_folder, const QStringList& args) {
    return RunProgramIn(program_folder, root.path(), args);
  }

  QTemporaryDir root;
  QString src, dst, outside;
};

// Where the program folder lies and what the run must leave of it.
struct Place {
  const char* name;
  QString (*folder)(const ProgramFolderTest&);
  bool in_target;
  bool batch = false;  // run as a batch list's item
  // Further files of the program's (kept reports, old logs): more than the deletion guard
  // lets go unasked, were they counted among what the deletion takes.
  int kept_files = 0;
};

TEST_F(ProgramFolderTest, TheProgramFolderInsideEitherTreeIsNeverSynchronizedOrDeleted) {
  const Place places[] = {
      {"in the target", [](const ProgramFolderTest& t) { return t.dst + "/qv"; }, true},
      {"deep in an unmatched target folder",
       [](const ProgramFolderTest& t) { return t.dst + "/old/settings/qv"; }, true},
      {"in the source", [](const ProgramFolderTest& t) { return t.src + "/qv"; }, false},
      {"in the target of a batch item", [](const ProgramFolderTest& t) { return t.dst + "/qv"; },
       true, true},
      {"deep in an unmatched target folder, with many files of its own",
       [](const ProgramFolderTest& t) { return t.dst + "/old/settings/qv"; }, true, false, 300},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    QDir(dst).removeRecursively();
    QDir(src + "/qv").removeRecursively();
    WriteFile(dst + "/stray.txt", "only in the target");
    const QString home = place.folder(*this);
    FillProgramFolder(home, kReplicate);
    for (int i = 0; i < place.kept_files; ++i)
      WriteFile(home + QStringLiteral("/Report%1.QVR").arg(i), "kept");

    QStringList args{src, dst, "AUTORUN"};
    if (place.batch) {
      WriteBatch(root.path() + "/Q.SNC", "in the target",
                 {DefaultRow(1, src, dst,
                             {{batch::kDeleteUnmatched, "-1"}, {batch::kReplicateFolders, "-1"}})});
      args = QStringList{root.path() + "/Q.SNC", "AUTORUN"};
    }
    const ProgramOutcome out = Run(home, args);
    EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
    // The run did its work around it...
    EXPECT_EQ(ReadFile(dst + "/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(dst + "/sub/b.txt"), "beta");
    EXPECT_FALSE(QFile::exists(dst + "/stray.txt"));
    // ...and left every file of it, the log of this very run included.
    for (const char* name : {"QV30.INI", "Quorvane.PWL", "Nightly.SNC", "Custom1.TXT"})
      EXPECT_TRUE(QFile::exists(home + "/" + name)) << name;
    EXPECT_EQ(ReadFile(home + "/Quorvane.PWL"), "scrambled");
    const QString log = QString::fromUtf8(ReadFile(home + "/Quorvane.Log"));
    EXPECT_TRUE(log.startsWith("an older run")) << log.toStdString();
    EXPECT_EQ(log.count(kLeftOut), 1) << log.toStdString();
    // Never copied out of the source.
    if (!place.in_target) {
      EXPECT_FALSE(QFileInfo::exists(dst + "/qv"));
    }
    QDir(home).removeRecursively();
  }
}

// A portable install (the program with its window module and QV30.INI in one folder) that
// stands in the target of a replicate.
TEST_F(ProgramFolderTest, APortableInstallOnTheTargetIsLeftAsItIs) {
  const QString app = dst + "/Quorvane";
  QDir().mkpath(app);
  const QString binary = ProgramUnderTest();
  ASSERT_TRUE(QFile::copy(binary, app + "/quorvane"));
  QFile(app + "/quorvane").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString module = QFileInfo(binary).absolutePath() + "/libquorvane-window.so";
  if (QFile::exists(module)) {
    ASSERT_TRUE(QFile::copy(module, app + "/libquorvane-window.so"));
  }
  WriteFile(app + "/QV30.INI", kReplicate);
  const QByteArray ini = ReadFile(app + "/QV30.INI");

  QProcess p;
  QProcessEnvironment env = ProgramEnvironment(root.path() + "/unused", root.path());
  env.remove("QUORVANE_HOME");
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(root.path());
  p.start(app + "/quorvane", {src, dst, "AUTORUN"});
  ASSERT_TRUE(p.waitForStarted(10000));
  const ProgramOutcome out = FinishProgram(p);
  EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
  EXPECT_EQ(ReadFile(dst + "/a.txt"), "alpha");
  EXPECT_FALSE(QFile::exists(dst + "/stray.txt"));
  EXPECT_TRUE(QFileInfo(app + "/quorvane").isExecutable());
  if (QFile::exists(module)) {
    EXPECT_TRUE(QFile::exists(app + "/libquorvane-window.so"));
  }
  EXPECT_TRUE(QFile::exists(app + "/QV30.INI"));
  EXPECT_TRUE(QString::fromUtf8(ReadFile(app + "/Quorvane.Log")).contains(kLeftOut + app));
}

// A pair whose target is the program folder itself would replicate the program's files away.
TEST_F(ProgramFolderTest, APairWhoseTargetIsTheProgramFolderIsRefused) {
  const QString home = dst;
  FillProgramFolder(home, kReplicate);
  const ProgramOutcome out = Run(home, {src, dst, "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitFailed) << out.error_output.toStdString();
  EXPECT_FALSE(QFile::exists(dst + "/a.txt"));
  for (const char* name : {"QV30.INI", "Quorvane.PWL", "Nightly.SNC", "stray.txt"})
    EXPECT_TRUE(QFile::exists(home + "/" + name)) << name;
  EXPECT_TRUE(QString::fromUtf8(ReadFile(home + "/QVError.LOG"))
                  .contains(QString("Program Folder Not Synchronized:").leftJustified(26) + dst));
}

// LogSize trims the log the run writes (its name made a ".Log" name), never the file that the
// raw LogFileName names.
TEST_F(ProgramFolderTest, TheLogSizeTrimsOnlyTheLogItself) {
  for (const char* named : {"Nightly.SNC", "QV30.INI"}) {
    SCOPED_TRACE(named);
    const QString home = root.path() + "/home-" + named;
    const QByteArray ini = kReplicate + "LogSize=1\r\nLogFileName=" + named + "\r\n";
    FillProgramFolder(home, ini + "Padding=" + QByteArray(300, 'p') + "\r\n");
    WriteFile(home + "/Nightly.SNC", QByteArray(1000, 'b'));
    const QString log = home + "/" + QFileInfo(named).completeBaseName() + ".Log";
    WriteFile(log, "an oversized older log\r\n" + QByteArray(1000, 'x'));

    const ProgramOutcome out = Run(home, {src, dst, "AUTORUN"});
    EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
    EXPECT_EQ(ReadFile(home + "/Nightly.SNC"), QByteArray(1000, 'b'));
    EXPECT_TRUE(ReadFile(home + "/QV30.INI").contains("LogSize=1"));
    // The oversized log went and this run's block began a new one.
    const QString written = QString::fromUtf8(ReadFile(log));
    EXPECT_FALSE(written.contains("an oversized older log"));
    EXPECT_TRUE(written.contains("Synchronization Started: ")) << written.toStdString();
  }
}

// Links at the names of the files the program keeps lead no write, truncation or deletion
// outside; the lock taken through a link, or at a folder or fifo, does not start the run.
TEST_F(ProgramFolderTest, LinksAtTheProgramFolderNamesLeadNothingOutside) {
  const QString home = root.path() + "/home";
  QDir().mkpath(home);
  const QStringList names{"Quorvane.Log", "QVError.LOG", "QV30.INI",
                          "Quorvane.PWL", "Custom1.TXT", "Nightly.SNC"};
  for (const QString& name : names) {
    WriteFile(outside + "/" + name, "outside " + name.toUtf8() + "\r\n");
  }
  // The settings reached through the link are read (the user may keep them elsewhere); they
  // ask for an overwritten log.
  WriteFile(outside + "/QV30.INI", kReplicate + "ReportLogOverwrite=1\r\n");
  const auto snapshot = [&] {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(outside).entryList(QDir::Files))
      files[name] = ReadFile(outside + "/" + name);
    return files;
  };
  const auto before = snapshot();
  for (const QString& name : names) Link(outside + "/" + name, home + "/" + name);

  // A plain pair (which saves its settings on exit) and a batch list with an item whose
  // folder is missing (which writes the error log).
  const ProgramOutcome plain = Run(home, {src, dst, "AUTORUN"});
  EXPECT_EQ(plain.exit_code, batch::kExitOk) << plain.error_output.toStdString();
  EXPECT_EQ(ReadFile(dst + "/a.txt"), "alpha");
  batch::BatchRow row;
  row[batch::kItemNumber] = "1";
  row[batch::kSourceFolder] = root.path() + "/missing";
  row[batch::kTargetFolder] = dst;
  row[batch::kUseLogFileCheck] = "-1";
  const std::vector<batch::BatchRow> rows{row};
  ASSERT_EQ(batch::WriteBatchListFile(root.path() + "/B.SNC", "missing", rows).code,
            batch::BatchFileStatus::Code::kOk);
  const ProgramOutcome batch_run = Run(home, {root.path() + "/B.SNC", "AUTORUN"});
  EXPECT_EQ(batch_run.exit_code, batch::kExitFailed) << batch_run.error_output.toStdString();
  EXPECT_EQ(snapshot(), before);
  // The links at the logs are refused, not replaced.
  EXPECT_TRUE(QFileInfo(home + "/Quorvane.Log").isSymLink());
  EXPECT_TRUE(QFileInfo(home + "/QVError.LOG").isSymLink());

  // The lock: a link (to a file outside, or dangling), a folder, a fifo.
  const std::function<void(const QString&)> lays[] = {
      [&](const QString& at) { Link(outside + "/Quorvane.Log", at); },
      [&](const QString& at) { Link(outside + "/lock-made-through-a-link", at); },
      [&](const QString& at) { QDir().mkpath(at); },
      [&](const QString& at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); },
  };
  const QString lock = home + "/Quorvane.lock";
  int i = 0;
  for (const auto& lay : lays) {
    SCOPED_TRACE(i++);
    QFile::remove(dst + "/a.txt");
    QFile::remove(lock);
    QDir(lock).removeRecursively();
    lay(lock);
    const ProgramOutcome out = Run(home, {src, dst, "AUTORUN"});
    EXPECT_EQ(out.exit_code, batch::kExitLocked) << out.error_output.toStdString();
    EXPECT_TRUE(out.error_output.contains("the run lock " + lock + " cannot be taken"))
        << out.error_output.toStdString();
    EXPECT_FALSE(QFile::exists(dst + "/a.txt"));
    EXPECT_FALSE(QFile::exists(outside + "/lock-made-through-a-link"));
    EXPECT_EQ(snapshot(), before);
  }
}

}  // namespace
}  // namespace qv::test
