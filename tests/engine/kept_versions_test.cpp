// Kept versions seen from the window: the deletion warning and the Deletions list say where
// the files go, a copy that fails after the old file was moved aside gives the old file its
// name back, and a file that cannot be moved aside is neither deleted nor replaced.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "ui/DelTFrm.h"
#include "engine/RunFixture.h"
#include "form/Services.h"
#include "platform/FaultPlatform.h"

namespace qv::test {
namespace {

using ui::TMainSyncForm;

class KeptVersionsTest : public RunTest {
 protected:
  KeptVersionsTest() {
    // The desktop trash of this test's own.
    old_data_home_ = qgetenv("XDG_DATA_HOME");
    had_data_home_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
  }
  ~KeptVersionsTest() override {
    form::Services::App().OnModalStarted = nullptr;
    if (had_data_home_) {
      qputenv("XDG_DATA_HOME", old_data_home_);
    } else {
      qunsetenv("XDG_DATA_HOME");
    }
  }

  void Prepare(platform::Platform* fs = nullptr) {
    if (fs) {
      MakeWindow(fs);
      form->ApplySettingsDefaults();
      form->DisplayMessages.SetChecked(false);
      form->CreateSubFolder.SetChecked(false);
    }
    WriteFile(src + "/a.txt", "alpha, new", t_new);
    WriteFile(dst + "/a.txt", "alpha, old", t_old);
    WriteFile(dst + "/junk.txt", "junk", t_old);
  }

  void Replicate(int delay) {
    form->SetDeleteUnmatchedQuietly(true);
    form->DeleteUnmatched.SetTag(delay);
    form->ReplicateFolders.SetChecked(true);
  }

  QByteArray old_data_home_;
  bool had_data_home_ = false;
};

struct FateCase {
  const char* name;
  bool keep;
  int place;
  const char* warning;
  // Where the Deletions list says the file went, below the test's folder.
  const char* listed_folder;
};

class KeptFateTest : public KeptVersionsTest, public ::testing::WithParamInterface<FateCase> {};

TEST_P(KeptFateTest, TheWarningAndTheDeletionsListSayWhereTheFilesGo) {
  const FateCase& c = GetParam();
  Prepare();
  Replicate(5);
  form->KeepVersions.SetChecked(c.keep);
  form->KeepVersionsIn.SetItemIndex(c.place);
  QString warning;
  form::Services::App().OnModalStarted = [&](form::Form& f) {
    if (auto* w = dynamic_cast<engine::TFileDelTimer*>(&f)) {
      warning = w->Label2.Caption();
      w->Button1.Click();
    }
  };

  Synchronize();

  EXPECT_EQ(warning, c.warning);
  EXPECT_FALSE(QFileInfo::exists(dst + "/junk.txt"));
  const QStringList deletions = Entries(TMainSyncForm::ReportDeletions);
  ASSERT_EQ(deletions.size(), 1) << deletions.join("\n").toStdString();
  const QString folder = deletions[0].section('\t', 3).trimmed();
  EXPECT_TRUE(
      QRegularExpression("^" + QRegularExpression::escape(root.path()) + c.listed_folder + "$")
          .match(folder)
          .hasMatch())
      << folder.toStdString();
  EXPECT_EQ(ReadFile(folder + "junk.txt"), c.keep ? "junk" : "");
  EXPECT_EQ(ReadFile(dst + "/a.txt"), "alpha, new");
}

INSTANTIATE_TEST_SUITE_P(
    Fates, KeptFateTest,
    ::testing::Values(FateCase{"Off", false, 0, "target will be deleted in", "/dst/"},
                      FateCase{"VersionsFolder", true, 0, "target will be moved to versions in",
                               "/dst/\\.quorvane-versions/\\d{4}-\\d\\d-\\d\\d \\d{6}/"},
                      FateCase{"Trash", true, 1, "target will be moved to the trash in",
                               "/data/Trash/files/"}),
    [](const ::testing::TestParamInfo<FateCase>& info) { return std::string(info.param.name); });

// Kept or not this run, an earlier run's versions folder at the target root is never listed
// as unmatched. With kept versions on, the source's folder of that name is not walked into
// it, however its files compare; with them off it is data like any other.
TEST_F(KeptVersionsTest, TheVersionsFolderIsNeverListedAsUnmatched) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept versions on" : "kept versions off");
    Prepare();
    WriteFile(dst + "/.quorvane-versions/2026-01-02 030405/junk.txt", "kept junk", t_old);
    WriteFile(src + "/.quorvane-versions/2026-01-02 030405/junk.txt", "a source's own", t_new);
    form->ListUnMatchedFiles.SetChecked(true);
    form->KeepVersions.SetChecked(keep);
    ASSERT_TRUE(form->CheckHidden.Checked());

    PreReport();

    const QStringList unmatched = Entries(TMainSyncForm::ReportUnMatched);
    EXPECT_FALSE(unmatched.filter("junk.txt").isEmpty()) << unmatched.join("\n").toStdString();
    EXPECT_TRUE(unmatched.filter("quorvane-versions").isEmpty())
        << unmatched.join("\n").toStdString();
    EXPECT_EQ(Entries(TMainSyncForm::ReportUpdated).filter("junk.txt").isEmpty(), keep);
    EXPECT_EQ(ReadFile(dst + "/.quorvane-versions/2026-01-02 030405/junk.txt"), "kept junk");
  }
}

// In the versions folder or in the trash; the old file leaves no information file in the
// trash behind, nor an empty version folder.
TEST_F(KeptVersionsTest, ACopyThatFailsAfterTheOldFileWasMovedAsideGivesItsNameBack) {
  for (int place : {0, 1}) {
    SCOPED_TRACE(place);
    platform::FaultPlatform faulty(platform::DefaultPlatform());
    faulty.Fail(platform::FaultOp::kCommit, "a.txt", EIO);
    Prepare(&faulty);
    form->KeepVersions.SetChecked(true);
    form->KeepVersionsIn.SetItemIndex(place);

    Synchronize();

    EXPECT_EQ(ReadFile(dst + "/a.txt"), "alpha, old");
    EXPECT_EQ(QFileInfo(dst + "/a.txt").lastModified(), t_old);
    EXPECT_TRUE(form->Run.OperationFailed);
    // Nor an empty version folder.
    EXPECT_TRUE(QDir(dst + "/.quorvane-versions").isEmpty());
    EXPECT_TRUE(QDir(root.path() + "/data/Trash/info").isEmpty());
    EXPECT_TRUE(QDir(root.path() + "/data/Trash/files").isEmpty());
  }
}

TEST_F(KeptVersionsTest, AFileThatCannotBeMovedAsideStaysAndEndsTheDeletion) {
  platform::FaultPlatform faulty(platform::DefaultPlatform());
  // junk.txt and a.txt cannot be moved aside (as onto another file system); zz/b.txt can.
  faulty.Fail(platform::FaultOp::kRename, "junk.txt", EXDEV);
  faulty.Fail(platform::FaultOp::kRename, "a.txt", EXDEV);
  Prepare(&faulty);
  WriteFile(dst + "/zz/b.txt", "bravo", t_old);
  Replicate(0);
  form->KeepVersions.SetChecked(true);

  Synchronize();

  EXPECT_EQ(ReadFile(dst + "/junk.txt"), "junk");
  EXPECT_EQ(ReadFile(dst + "/a.txt"), "alpha, old");
  EXPECT_TRUE(form->Run.OperationFailed);
  const QStringList messages = Entries(TMainSyncForm::ReportMessages);
  EXPECT_FALSE(messages.filter("Could Not Keep File:").isEmpty())
      << messages.join("\n").toStdString();
  // What could be moved aside before the failure went; nothing was deleted unkept.
  for (const QString& line : Entries(TMainSyncForm::ReportDeletions))
    EXPECT_FALSE(line.contains("File Deleted")) << line.toStdString();
}

}  // namespace
}  // namespace qv::test
