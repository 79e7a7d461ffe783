// The whole files the program writes into its folder (the settings, batch lists, report files,
// the password file): written through the platform's writer, so a link standing at the name is
// replaced and never written through, and a failing platform leaves the old file whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "batch/BatchFile.h"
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

}  // namespace
}  // namespace qv::test
