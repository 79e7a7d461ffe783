// A window whose panes have no folder yet: the Synchronize and pre-sync report commands
// say that a folder is missing and leave the disk and the logs alone, and a drive chosen
// in a drive box is listed.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "support/WindowFixture.h"
#include "ui/ReportForm.h"

namespace qv::test {
namespace {

class NoFoldersChosenTest : public WindowTest {};

TEST_F(NoFoldersChosenTest, SynchronizeSaysNoFolderIsChosenAndRunsNothing) {
  ASSERT_TRUE(form->DirectoryListBox1.Directory().isEmpty());
  form->UseLogFileCheck.SetChecked(true);
  form->DisplayMessages.SetChecked(true);
  for (form::Button* button : {&form->SyncButton, &form->PreReportButton}) {
    SCOPED_TRACE(button->Caption().toStdString());
    services.boxes.shown.clear();
    form->StatusPanel.SetCaption(QString());
    button->Click();
    EXPECT_EQ(form->StatusPanel.Caption(), "No source or target folder is chosen");
    ASSERT_EQ(services.boxes.Texts().size(), 1u);
    EXPECT_EQ(services.boxes.Texts().front(), "No source or target folder is chosen");
    EXPECT_FALSE(QFileInfo::exists(home.Path() + "Quorvane.Log"));
    EXPECT_FALSE(QFileInfo::exists(home.Path() + "PreSync.Log"));
    // The window is not left locked as after a run.
    EXPECT_TRUE(form->SyncButton.Enabled());
  }
}

TEST_F(NoFoldersChosenTest, ChoosingADriveListsItsFolderInAnEmptyPane) {
  form->FillDriveBoxes();
  for (auto [box, list] : {std::pair{&form->SourceDriveBox, &form->DirectoryListBox1},
                           std::pair{&form->TargetDriveBox, &form->DirectoryListBox2}}) {
    const int root = box->Items().indexOf("/");
    ASSERT_GE(root, 0);
    box->UserChoose(root);
    EXPECT_EQ(list->Directory(), "/");
  }
}

}  // namespace
}  // namespace qv::test
