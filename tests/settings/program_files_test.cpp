// The whole files the program writes into its folder (the settings, batch lists, report files,
// the password file): written through the platform's writer, so a link standing at the name is
// replaced and never written through, and a failing platform leaves the old file whole; the
// window's saves and loads of them say so when the platform fails them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "batch/BatchFile.h"
#include "batch/StartedWindow.h"
#include "form/Lists.h"
#include "platform/FaultPlatform.h"
#include "platform/FileHelpers.h"
#include "platform/PathNames.h"
#include "platform/PosixPlatform.h"
#include "platform/QtText.h"
#include "report/ReportFile.h"
#include "settings/ProfileFile.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

struct Writer {
  const char* name;  // the file's name in the program folder
  // Writes the file through fs; true when it says it did.
  std::function<bool(platform::Platform& fs, const QString& path)> write;
  const char* written;  // a piece of what it writes
};

const Writer kWriters[] = {
    {"QV30.INI",
     [](platform::Platform& fs, const QString& path) {
       settings::ProfileFile ini = settings::ProfileFile::Parse("[File Options]\r\nA=1\r\n");
       return settings::WriteProfileFile(path, ini, nullptr, fs);
     },
     "A=1"},
    {"Nightly.SNC",
     [](platform::Platform& fs, const QString& path) {
       batch::BatchRow row;
       row[batch::kItemNumber] = "1";
       row[batch::kSourceFolder] = "/data/src";
       row[batch::kTargetFolder] = "/data/dst";
       row[batch::kPassWordName] = "scrambled";
       const std::vector<batch::BatchRow> rows{row};
       return batch::WriteBatchListFile(path, "nightly", rows, fs).code ==
              batch::BatchFileStatus::Code::kOk;
     },
     "/data/src"},
    {"UnMatched.QVR",
     [](platform::Platform& fs, const QString& path) {
       form::ListBox list("UnMatched");
       list.Add("an entry");
       return report::WriteReportFile(path, "UnMatched\t", list, fs);
     },
     "an entry"},
    {"Quorvane.PWL",
     [](platform::Platform& fs, const QString& path) {
       return platform::WriteWholeFile(fs, Std(path), "scrambled\r\n", 0600) == platform::kOk;
     },
     "scrambled"},
};

TEST(ProgramFilesTest, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
  platform::PosixPlatform posix;
  QTemporaryDir root;
  const QString home = root.path() + "/home";
  const QString outside = root.path() + "/outside";
  QDir().mkpath(home);
  QDir().mkpath(outside);
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    const QString victim = outside + "/" + w.name;
    WriteFile(victim, "outside");
    const QString path = home + "/" + w.name;
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(path).constData()),
              0);
    EXPECT_TRUE(w.write(posix, path));
    EXPECT_EQ(ReadFile(victim), "outside");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(ReadFile(path).contains(w.written));
  }
  // The password travels in files only their owner may read.
  for (const char* name : {"Nightly.SNC", "Quorvane.PWL"}) {
    EXPECT_EQ(QFileInfo(home + "/" + name).permissions() & 0x0077, 0) << name;
  }
}

TEST(ProgramFilesTest, AFailingPlatformLeavesTheOldFileWhole) {
  platform::PosixPlatform posix;
  QTemporaryDir root;
  for (const platform::FaultOp op :
       {platform::FaultOp::kCreateTemp, platform::FaultOp::kWrite, platform::FaultOp::kCommit}) {
    for (const Writer& w : kWriters) {
      SCOPED_TRACE(w.name);
      platform::FaultPlatform fault(posix);
      fault.Fail(op, w.name, ENOSPC);
      const QString path = root.path() + "/" + w.name;
      WriteFile(path, "the old content");
      EXPECT_FALSE(w.write(fault, path));
      EXPECT_EQ(ReadFile(path), "the old content");
      EXPECT_GT(fault.Hits(op), 0);
      // No temporary is left behind.
      for (const QString& name : QDir(root.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(platform::IsTempName(Std(name))) << name.toStdString();
    }
  }
}

// A started window whose file system fails the calls a test chooses.
class FailingPlatformWindowTest : public StartedWindowTest {
 protected:
  FailingPlatformWindowTest() : fault(posix) {
    MakeWindow(&fault);
    Start();
  }
  ~FailingPlatformWindowTest() override { form.reset(); }  // before the platform goes

  static constexpr int kMessagesPage = 4;
  // A box, an error box or the report's messages told text.
  bool Said(const QString& text) const {
    for (const QString& error : services.boxes.errors)
      if (error.contains(text)) return true;
    for (const QString& shown : services.boxes.Texts())
      if (shown.contains(text)) return true;
    // Loading a batch list shows no box: its errors go to the report's messages.
    for (const QString& message : Entries(kMessagesPage))
      if (message.contains(text)) return true;
    return false;
  }

  platform::PosixPlatform posix;
  platform::FaultPlatform fault;
};

// The window's three saves of a whole file: each failure of the platform's safe writing (no
// temporary, a full disk while writing, a failing rename) leaves the old file as it was,
// leaves no temporary behind and is told with the save's own message.
TEST_F(FailingPlatformWindowTest, AFailedSaveLeavesTheOldFileAndSaysSo) {
  struct Save {
    const char* name;
    std::function<void(ui::TMainSyncForm& f, ScriptedServices& services, const QString& path)> save;
    std::function<QString(const QString& path)> message;
  };
  const Save saves[] = {
      {"QV30.INI",
       [](ui::TMainSyncForm& f, ScriptedServices&, const QString&) { f.SaveSettings(); },
       [](const QString& path) { return "Unable to write to " + path; }},
      {"Nightly.SNC",
       [](ui::TMainSyncForm& f, ScriptedServices& services, const QString& path) {
         f.BuildBatchGrid.SetCell(batch::kSourceFolder, 1, "/data/src");
         f.BuildBatchGrid.SetCell(batch::kTargetFolder, 1, "/data/dst");
         services.dialogs.save_answers.push_back(path);
         f.SaveBatchFile.Click();
       },
       [](const QString& path) {
         return QStringLiteral("Output File Not Accessible:").leftJustified(26) + path;
       }},
      {"Added.QVR",
       [](ui::TMainSyncForm& f, ScriptedServices& services, const QString& path) {
         f.ReportForm1->List(0).Add("an entry");
         EXPECT_FALSE(f.SaveReportFile(path));
       },
       [](const QString& path) { return "File Save Error: " + path + "!"; }},
  };
  for (const platform::FaultOp op :
       {platform::FaultOp::kCreateTemp, platform::FaultOp::kWrite, platform::FaultOp::kCommit}) {
    for (const Save& s : saves) {
      SCOPED_TRACE(testing::Message() << s.name << " op " << int(op));
      const QString path = home.Path() + s.name;
      WriteFile(path, "the old content");
      services.boxes.errors.clear();
      services.boxes.shown.clear();
      fault.ClearFaults();
      fault.Fail(op, s.name, ENOSPC);
      s.save(*form, services, path);
      EXPECT_GT(fault.Hits(op), 0);
      EXPECT_EQ(ReadFile(path), "the old content");
      EXPECT_TRUE(Said(s.message(path))) << s.message(path).toStdString();
      for (const QString& name : QDir(home.Path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(platform::IsTempName(Std(name))) << name.toStdString();
    }
  }
  // A settings file that is there but cannot be read is not replaced by one without its other
  // lines.
  for (const platform::FaultOp op : {platform::FaultOp::kOpenRead, platform::FaultOp::kRead}) {
    SCOPED_TRACE(int(op));
    const QString path = home.Path() + "QV30.INI";
    WriteFile(path, "; kept by hand\r\n[Other Program]\r\nKey=1\r\n");
    services.boxes.errors.clear();
    fault.ClearFaults();
    fault.Fail(op, "QV30.INI", EACCES);
    form->SaveSettings();
    EXPECT_EQ(ReadFile(path), "; kept by hand\r\n[Other Program]\r\nKey=1\r\n");
    EXPECT_TRUE(Said("Unable to write to " + path));
  }
  fault.ClearFaults();
}

// Reading them back: a file that cannot be opened or read is told, loads nothing (a report
// list shown before stays), and is itself left alone.
TEST_F(FailingPlatformWindowTest, AFailedLoadChangesNothingAndSaysSo) {
  // A batch list and a report file that load when nothing fails.
  const QString list = home.Path() + "Nightly.SNC";
  batch::BatchRow row;
  row[batch::kItemNumber] = "1";
  row[batch::kSourceFolder] = "/data/src";
  row[batch::kTargetFolder] = "/data/dst";
  const std::vector<batch::BatchRow> rows{row};
  ASSERT_EQ(batch::WriteBatchListFile(list, "nightly", rows).code,
            batch::BatchFileStatus::Code::kOk);
  const QString report = home.Path() + "Added.QVR";
  WriteFile(report, "Added\t\t1\t\t\r\nfrom the file\r\n");
  WriteIni("[File Options]\r\nVerifyCopies=1\r\n");
  const QByteArray ini = ReadProgramFile("QV30.INI");

  for (const platform::FaultOp op : {platform::FaultOp::kOpenRead, platform::FaultOp::kRead}) {
    SCOPED_TRACE(int(op));
    fault.ClearFaults();
    services.boxes.errors.clear();
    services.boxes.shown.clear();
    form->ReportForm1->List(kMessagesPage).Clear();
    fault.Fail(op, "", EACCES);

    form->VerifyCopies.SetChecked(false);
    form->LoadDefaultSettings1.Click();
    EXPECT_TRUE(Said("Settings File Not Accessible:"));
    EXPECT_FALSE(form->VerifyCopies.Checked());  // the default, not the file's value

    form->RunBatchFile(&form->OpenBatchFile, list);
    EXPECT_TRUE(Said("Batch File Not Accessible:"));
    EXPECT_NE(form->BuildBatchGrid.Cell(batch::kSourceFolder, 1), "/data/src");

    form::ListBox& added = form->ReportForm1->List(0);
    added.Clear();
    added.Add("shown before");
    form->LoadReportFile(report);
    EXPECT_TRUE(Said("File Load Error: " + report + "!"));
    EXPECT_EQ(added.Texts(), QStringList{"shown before"});
    EXPECT_GT(fault.Hits(op), 0);
  }
  fault.ClearFaults();
  EXPECT_EQ(ReadProgramFile("QV30.INI"), ini);
  form->ReportForm1->List(0).Clear();
  form->LoadReportFile(report);
  EXPECT_EQ(form->ReportForm1->List(0).Texts(), QStringList{"from the file"});
}

}  // namespace
}  // namespace qv::test
