// Failures of the file system met by whole unattended runs of the window model: an error at
// each step of each kind of work (adding, updating, creating folders, packing into and taking
// out of archives, deleting), source files that change under the run, and Stop at every stage.
// Every case checks that nothing is lost, what the user is told and the exit code.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <cerrno>
#include <functional>

#include "batch/Startup.h"
#include "faults/FaultTrees.h"
#include "form/Headless.h"
#include "platform/FaultPlatform.h"
#include "support/WindowFixture.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"

namespace qv::test {
namespace {

using platform::FaultOp;

// The fault platform, with a hook called at the start of the calls a run makes, so that a
// test can change the trees or press Stop at a chosen moment.
class HookedPlatform : public platform::FaultPlatform {
 public:
  using platform::FaultPlatform::CreateTempSibling;
  using platform::FaultPlatform::OpenForRead;
  using Hook = std::function<void(const char* call, const std::string& path)>;

  HookedPlatform() : platform::FaultPlatform(platform::DefaultPlatform()) {}

  platform::Result<std::vector<platform::DirEntry>> ListFolder(const std::string& path) override {
    Call("list", path);
    return FaultPlatform::ListFolder(path);
  }
  platform::Result<std::unique_ptr<platform::FileReader>> OpenForRead(
      const std::string& path, platform::Follow follow) override {
    Call("open", path);
    return FaultPlatform::OpenForRead(path, follow);
  }
  platform::Result<std::unique_ptr<platform::FileWriter>> CreateTempSibling(
      const std::string& final_path, const platform::WriteOptions& options) override {
    Call("create", final_path);
    return FaultPlatform::CreateTempSibling(final_path, options);
  }
  int CreateFolder(const std::string& path) override {
    Call("mkdir", path);
    return FaultPlatform::CreateFolder(path);
  }
  int DeleteFile(const std::string& path) override {
    Call("delete", path);
    return FaultPlatform::DeleteFile(path);
  }
  platform::DeleteTreeResult DeleteTree(const std::string& path, bool keep_root,
                                        const platform::DeletedCallback& on_deleted) override {
    Call("delete", path);
    return FaultPlatform::DeleteTree(path, keep_root, on_deleted);
  }

  Hook hook;

 private:
  void Call(const char* call, std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (hook) hook(call, path);
  }
};

// The kinds of work a run does, each on its own tree.
enum class Work { kAdd, kUpdate, kFolder, kArchiveAdd, kExtract, kDelete };

const char* Name(Work work) {
  switch (work) {
    case Work::kAdd: return "add";
    case Work::kUpdate: return "update";
    case Work::kFolder: return "folder creation";
    case Work::kArchiveAdd: return "archive add";
    case Work::kExtract: return "extract";
    case Work::kDelete: return "deletion";
  }
  return "";
}

// Running tallies printed at the end of each part (cases, failures, bytes lost).
struct Figures {
  int cases = 0;
  int failures = 0;
  int64_t bytes_lost = 0;
  void Print(const char* part) const {
    std::printf("[figures] %s: %d cases, %d failures, %lld bytes lost\n", part, cases, failures,
                static_cast<long long>(bytes_lost));
  }
};

class FaultMatrixTest : public WindowTest {
 public:  // the cases of the tables lay out their trees in the fixture
  struct Outcome {
    int exit_code = -1;
    QString seen;  // the Messages list, the synchronization log and the error log
  };

  FaultMatrixTest() {
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    outside = root.path() + "/outside";
  }

  // Fresh trees for one kind of work: a file both sides hold alike, the file the work is
  // about, a bystander that must go through, and a canary folder beside them.
  void LayOut(Work work) {
    for (const QString& dir : {src, dst, outside}) {
      QDir(dir).removeRecursively();
      QDir().mkpath(dir);
    }
    WriteFile(outside + "/canary.txt", "outside");
    WriteFile(src + "/same.txt", "same", t_old);
    WriteFile(dst + "/same.txt", "same", t_old);
    switch (work) {
      case Work::kAdd:
        WriteFile(src + "/subject.bin", Big(100000, 1), t_new);
        break;
      case Work::kUpdate:
        WriteFile(src + "/subject.bin", Big(100000, 2), t_new);
        WriteFile(dst + "/subject.bin", Big(60000, 3), t_old);
        break;
      case Work::kFolder:
        WriteFile(src + "/sub/subject.bin", Big(5000, 4), t_new);
        break;
      case Work::kArchiveAdd:
        WriteFile(src + "/subject.bin", Big(100000, 5), t_new);
        break;
      case Work::kExtract:
        break;  // the source archive is made by a first run (see Prepare)
      case Work::kDelete:
        WriteFile(dst + "/subject.bin", "unmatched", t_old);
        WriteFile(dst + "/old/x.txt", "unmatched folder", t_old);
        break;
    }
    WriteFile(src + "/bystander.txt", "goes through", t_new);
  }

  void WriteIni(Work work) {
    QByteArray ini = "[File Options]\r\nCreateSubFolderOption=0\r\n";
    if (work == Work::kDelete) {
      ini += "DeleteUnmatched=1\r\nDeleteUnmatchedWarningDelay=0\r\nReplicateFolders=1\r\n";
    }
    if (work == Work::kArchiveAdd || work == Work::kExtract) {
      ini += "[Compression Options]\r\nUse Compression=1\r\nCompressExpand=";
      ini += work == Work::kExtract ? "1\r\n" : "0\r\n";
    }
    WriteFile(home.Path() + "QV30.INI", ini);
    QFile::remove(home.Path() + "Quorvane.Log");
    QFile::remove(home.Path() + "QVError.LOG");
  }

  // Brings the trees to where the faulted run starts: an archive to pack into exists in the
  // target already, and the source folder of an extract holds an archive.
  void Prepare(Work work) {
    if (work == Work::kArchiveAdd) {
      Run();  // packs same.txt, subject.bin and bystander.txt into dst.ZIP
      WriteFile(src + "/subject.bin", Big(120000, 6), t_new.addSecs(60));
      WriteFile(src + "/bystander.txt", "goes through again", t_new.addSecs(60));
    } else if (work == Work::kExtract) {
      // Pack the files to be taken out into the source folder's own archive.
      const QString packing = root.path() + "/packing";
      QDir(packing).removeRecursively();
      QDir().mkpath(packing + "/src");
      WriteFile(packing + "/src/subject.bin", Big(100000, 7), t_new);
      WriteFile(packing + "/src/bystander.txt", "goes through", t_new);
      WriteFile(home.Path() + "QV30.INI",
                "[File Options]\r\nCreateSubFolderOption=0\r\n[Compression Options]\r\n"
                "Use Compression=1\r\nCompressExpand=0\r\n");
      RunOn(packing + "/src", src);
      QDir(packing).removeRecursively();
      QFile::remove(src + "/bystander.txt");
      WriteFile(dst + "/subject.bin", Big(50000, 8), t_old);
      WriteIni(work);
    }
  }

  // An unattended run of the pair, as the command line starts it.
  Outcome Run() { return RunOn(src, dst); }
  Outcome RunOn(const QString& from, const QString& to) {
    form::Services::Install(std::make_unique<form::HeadlessApplication>());
    MakeWindow(&faults);
    form->FormCreate();
    form->AppArguments = QStringList{"quorvane", from, to, "AUTORUN"};
    form->CheckForAppArguments(form.get());
    Outcome out;
    out.exit_code = form::Services::App().Terminated() ? form::Services::App().ExitCode() : -1;
    out.seen = form->ReportForm1->List(ui::TMainSyncForm::ReportMessages).Texts().join('\n') +
               "\n" + QString::fromUtf8(ReadProgramFile("Quorvane.Log")) + "\n" +
               QString::fromUtf8(ReadProgramFile("QVError.LOG"));
    return out;
  }

  // The source's files as they would stand in the target after a complete run.
  Snapshot Expected(Work work) const {
    if (work == Work::kExtract) {
      return {{"same.txt", "same"}, {"subject.bin", Big(100000, 7)}, {"bystander.txt", "goes through"}};
    }
    return Take(src);
  }

  // Checks the rule for a case; adds to the figures.
  void ExpectNothingLost(const Snapshot& target_before, const Snapshot& source_before,
                         const Snapshot& expected, Figures& figures,
                         const Snapshot& also_fine = {}) {
    ++figures.cases;
    Snapshot after = Take(dst);
    // A rewritten archive is new bytes of its own: it must be whole, or as it was.
    std::string archive;
    if (after.count("dst.ZIP") && target_before.count("dst.ZIP") &&
        after["dst.ZIP"] != target_before.at("dst.ZIP")) {
      QProcess test;
      test.start("unzip", {"-tqq", dst + "/dst.ZIP"});
      if (!test.waitForFinished(30000) || test.exitCode() != 0) archive = "archive not whole\n";
      after["dst.ZIP"] = target_before.at("dst.ZIP");
    }
    Loss loss = Check(target_before, after, expected, also_fine);
    loss.what += archive;
    const std::string source_diff = Diff(source_before, Take(src));
    const std::string outside_diff = Diff(canary, Take(outside));
    EXPECT_EQ(loss.what, "");
    EXPECT_EQ(source_diff, "");
    EXPECT_EQ(outside_diff, "");
    if (!loss.what.empty() || !source_diff.empty() || !outside_diff.empty()) ++figures.failures;
    figures.bytes_lost += loss.bytes;
  }

  static QByteArray Big(int size, int seed) {
    QByteArray data(size, 0);
    uint32_t x = 2463534242u + seed;
    for (int i = 0; i < size; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      data[i] = static_cast<char>(x);
    }
    return data;
  }

  const QDateTime t_old{QDate(2024, 5, 1), QTime(10, 0, 0)};
  const QDateTime t_new{QDate(2025, 6, 1), QTime(10, 20, 30)};
  QTemporaryDir root;
  QString src, dst, outside;
  Snapshot canary{{"canary.txt", "outside"}};
  HookedPlatform faults;
};

// An error at one step of one kind of work. The run goes on with the rest and ends with the
// failure exit code; the user is told which file or folder failed.
TEST_F(FaultMatrixTest, AnErrorAtEachStepLosesNothingAndFailsTheRun) {
  struct Case {
    Work work;
    FaultOp op;
    const char* step;
    const char* match;     // which file the fault hits
    int64_t after_bytes;   // for reads and writes: bytes that pass first
    QString told;          // what the user is told (a pattern over the messages and logs)
    int exit_code = batch::kExitFailed;
  };
  const QString d = "/dst/", s = "/src/";
  const std::vector<Case> cases = {
      {Work::kAdd, FaultOp::kOpenRead, "open", "subject.bin", 0, "Could Not Read File:"},
      {Work::kAdd, FaultOp::kRead, "read", "subject.bin", 30000, "Could Not Read File:"},
      {Work::kAdd, FaultOp::kCreateTemp, "open for writing", "subject.bin", 0,
       "Could Not Write File:"},
      {Work::kAdd, FaultOp::kWrite, "write", "subject.bin", 30000, "Could Not Write File:"},
      // The time and mode are given to the temporary, then it is renamed over the name.
      {Work::kAdd, FaultOp::kCommit, "set-time and rename", "subject.bin", 0,
       "Could Not Write File:"},
      {Work::kUpdate, FaultOp::kOpenRead, "open", "subject.bin", 0, "Could Not Read File:"},
      {Work::kUpdate, FaultOp::kRead, "read", "subject.bin", 30000, "Could Not Read File:"},
      {Work::kUpdate, FaultOp::kCreateTemp, "open for writing", "subject.bin", 0,
       "Could Not Write File:"},
      {Work::kUpdate, FaultOp::kWrite, "write", "subject.bin", 30000, "Could Not Write File:"},
      {Work::kUpdate, FaultOp::kCommit, "set-time and rename", "subject.bin", 0,
       "Could Not Write File:"},
      {Work::kFolder, FaultOp::kCreateFolder, "create", "sub", 0, "Could not create folder:"},
      {Work::kArchiveAdd, FaultOp::kOpenRead, "open a file to pack", "subject.bin", 0,
       "File Access Error: +\\S*/subject.bin|Could not access the Zip file: \\S*/dst.ZIP"},
      {Work::kArchiveAdd, FaultOp::kCreateTemp, "open the archive for writing", "dst.ZIP", 0,
       "Problem with the temporary file.|Could not access the Zip file: \\S*/dst.ZIP"},
      {Work::kArchiveAdd, FaultOp::kWrite, "write the archive", "dst.ZIP", 40000,
       "Problem with the temporary file.|Disk full while compressing."},
      {Work::kArchiveAdd, FaultOp::kCommit, "set-time and rename the archive", "dst.ZIP", 0,
       "Problem with the temporary file."},
      {Work::kExtract, FaultOp::kOpenRead, "open the archive", "src.ZIP", 0,
       "Could not access the Zip file: .*src.ZIP"},
      {Work::kExtract, FaultOp::kRead, "read the archive", "src.ZIP", 2000,
       "Could not access the Zip file: .*src.ZIP"},
      {Work::kExtract, FaultOp::kCreateTemp, "open a file for writing", "subject.bin", 0,
       "subject.bin"},
      {Work::kExtract, FaultOp::kWrite, "write a file", "subject.bin", 30000, "subject.bin"},
      {Work::kExtract, FaultOp::kCommit, "set-time and rename a file", "subject.bin", 0,
       "subject.bin"},
      {Work::kDelete, FaultOp::kDeleteFile, "delete a file", "subject.bin", 0, "subject.bin"},
      {Work::kDelete, FaultOp::kRemoveFolder, "delete a folder", "old", 0, "old"},
      {Work::kDelete, FaultOp::kDeleteFile, "delete a file in a folder", "x.txt", 0, "x.txt"},
  };
  Figures figures;
  for (const Case& c : cases) {
    std::vector<int> errors = {EIO, EACCES};
    if (c.op == FaultOp::kWrite) errors.push_back(ENOSPC);
    for (int error : errors) {
      SCOPED_TRACE(std::string(Name(c.work)) + ", " + c.step + ", " +
                   (error == EIO ? "EIO" : error == EACCES ? "EACCES" : "ENOSPC"));
      faults.ClearFaults();
      LayOut(c.work);
      WriteIni(c.work);
      Prepare(c.work);
      const Snapshot source_before = Take(src);
      const Snapshot target_before = Take(dst);
      faults.Fail(c.op, c.match, error, c.after_bytes);

      const Outcome out = Run();

      EXPECT_GT(faults.Hits(c.op), 0) << "the fault was never met";
      ExpectNothingLost(target_before, source_before, Expected(c.work), figures);
      EXPECT_EQ(out.exit_code, c.exit_code) << out.seen.toStdString();
      EXPECT_TRUE(out.seen.contains(QRegularExpression(c.told))) << out.seen.toStdString();
      // The rest of the work went through.
      if (c.work != Work::kExtract && c.work != Work::kArchiveAdd) {
        EXPECT_EQ(ReadFile(dst + "/bystander.txt"), "goes through");
      }
    }
  }
  figures.Print("errors at open/read/write/rename/set-time");
}

// A source file that changes between the listing and its copy, and a source folder removed
// while the walk is in an earlier one. The copy holds the bytes the file had when it was read
// (never a mix), a vanished file or folder is reported, and the rest goes through.
TEST_F(FaultMatrixTest, ASourceThatChangesUnderTheRunLosesNothing) {
  struct Case {
    const char* what;
    // Changes the source when the run opens subject.bin (call "open") or lists "first".
    std::function<void(FaultMatrixTest&)> change;
    const char* call;
    int exit_code;
    QString told;
  };
  const std::vector<Case> cases = {
      {"a file vanishes", [](FaultMatrixTest& t) { QFile::remove(t.src + "/subject.bin"); },
       "open", batch::kExitFailed, "Could Not Read File:"},
      {"a file grows",
       [](FaultMatrixTest& t) {
         QFile f(t.src + "/subject.bin");
         f.open(QIODevice::Append);
         f.write(Big(50000, 9));
       },
       "open", batch::kExitOk, ""},
      {"a file shrinks",
       [](FaultMatrixTest& t) {
         QFile f(t.src + "/subject.bin");
         f.resize(1000);
       },
       "open", batch::kExitOk, ""},
      // A folder gone from the source is the user's doing: it is passed over quietly.
      {"a folder is removed mid-walk",
       [](FaultMatrixTest& t) { QDir(t.src + "/second").removeRecursively(); }, "list",
       batch::kExitOk, ""},
  };
  Figures figures;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    faults.ClearFaults();
    LayOut(Work::kUpdate);
    WriteFile(src + "/first/a.txt", "first", t_new);
    WriteFile(src + "/second/b.txt", "second", t_new);
    WriteIni(Work::kUpdate);
    const Snapshot target_before = Take(dst);
    const Snapshot listed = Take(src);
    bool changed = false;
    faults.hook = [&](const char* call, const std::string& path) {
      const bool at = std::string(call) == c.call &&
                      (path.ends_with("/src/subject.bin") || path.ends_with("/src/first"));
      if (at && !changed) {
        changed = true;
        c.change(*this);
      }
    };
    const Outcome out = Run();
    faults.hook = nullptr;

    EXPECT_TRUE(changed);
    // The target may hold the source's bytes from before or after the change.
    ExpectNothingLost(target_before, Take(src), Take(src), figures, listed);
    EXPECT_EQ(out.exit_code, c.exit_code) << out.seen.toStdString();
    EXPECT_TRUE(out.seen.contains(c.told)) << out.seen.toStdString();
    EXPECT_EQ(ReadFile(dst + "/bystander.txt"), "goes through");
    EXPECT_EQ(ReadFile(dst + "/first/a.txt"), "first");
  }
  figures.Print("a changing source");
}

// Stop pressed and confirmed at each stage of a run: the run ends as stopped, says so in the
// log, and what it did so far is whole.
TEST_F(FaultMatrixTest, StopAtEveryStageLosesNothing) {
  struct Stage {
    const char* what;
    Work work;
    const char* call;    // the platform call that presses Stop
    const char* ending;  // ... on a path ending like this
  };
  const std::vector<Stage> stages = {
      {"listing the source", Work::kAdd, "list", "/src"},
      {"opening a file to copy", Work::kAdd, "open", "/src/subject.bin"},
      {"writing a copy", Work::kUpdate, "create", "/dst/subject.bin"},
      {"creating a folder", Work::kFolder, "mkdir", "/dst/sub"},
      {"packing into an archive", Work::kArchiveAdd, "create", "/dst/dst.ZIP"},
      {"taking out of an archive", Work::kExtract, "create", "/dst/subject.bin"},
      {"deleting unmatched files", Work::kDelete, "delete", ""},
  };
  Figures figures;
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.what);
    faults.ClearFaults();
    LayOut(stage.work);
    WriteIni(stage.work);
    Prepare(stage.work);
    const Snapshot source_before = Take(src);
    const Snapshot target_before = Take(dst);
    bool pressed = false;
    faults.hook = [&](const char* call, const std::string& path) {
      if (pressed || std::string(call) != stage.call || !path.ends_with(stage.ending)) return;
      pressed = true;
      services.boxes.Answer(form::ModalResult::Yes);  // confirms the stop
      form->StopButton.Click();
    };
    const Outcome out = Run();
    faults.hook = nullptr;

    EXPECT_TRUE(pressed);
    ExpectNothingLost(target_before, source_before, Expected(stage.work), figures);
    EXPECT_EQ(out.exit_code, batch::kExitStopped) << out.seen.toStdString();
    EXPECT_TRUE(out.seen.contains("Synchronization Stopped: ")) << out.seen.toStdString();
  }
  figures.Print("stop at every stage");
}

}  // namespace
}  // namespace qv::test
