// Choosing the folders of the panes without walking the folder lists: a path typed or pasted
// into a pane's folder box (taken at Enter or when the box is left), the folder dialog of the
// button beside it, and the last pair shown again at start.
#include <gtest/gtest.h>

#include <QDir>

#include "batch/StartedWindow.h"

namespace qv::test {
namespace {

class FolderBoxTest : public StartedWindowTest {
 protected:
  void SetUp() override {
    Start();
    source = Folder("src");
    target = Folder("dst");
    WriteFile(source + "/deep/er/one.txt", "1");
    WriteFile(source + "/two.txt", "2");
    form->DirectoryListBox1.SetDirectory(source);
    form->DirectoryListBox2.SetDirectory(target);
    services.boxes.shown.clear();
  }
  // Types a text into a box as a user does, then ends it with Enter or by leaving the box.
  void Type(form::Edit& box, const QString& text, bool enter) {
    box.UserFocus(true);
    box.UserSetText(text);
    if (enter) {
      int key = form::kKeyReturn;
      box.UserKeyDown(key);
      EXPECT_EQ(key, 0);  // Enter stays in the box: it never presses the window's Stop button
    } else {
      box.UserFocus(false);
    }
  }
  QString source, target;
};

TEST_F(FolderBoxTest, ATypedFolderIsTakenAtEnterOrWhenTheBoxIsLeft) {
  EXPECT_EQ(form->SourceFolderBox.Text(), source);
  EXPECT_EQ(form->TargetFolderBox.Text(), target);
  const QString deep = source + "/deep/er";
  Type(form->SourceFolderBox, deep, true);
  EXPECT_EQ(form->DirectoryListBox1.Directory(), deep);
  EXPECT_EQ(form->SourceFolderBox.Text(), deep);
  EXPECT_EQ(form->SyncSource.Caption(), deep);
  EXPECT_EQ(form->SourceFileCount.Caption(), "1");  // the folder is listed
  struct Case {
    QString typed;
    bool enter;
    QString expected;
  };
  const Case cases[] = {
      {"..", false, source + "/deep"},      // relative to the folder shown
      {"  er  ", true, deep},               // blanks around a pasted path
      {"file://" + source, false, source},  // a file URL from a file manager
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    Type(form->SourceFolderBox, c.typed, c.enter);
    EXPECT_EQ(form->DirectoryListBox1.Directory(), c.expected);
    EXPECT_EQ(form->SourceFolderBox.Text(), c.expected);
  }
  EXPECT_TRUE(services.boxes.shown.empty());
  // "~" is the home folder.
  Type(form->TargetFolderBox, "~", true);
  EXPECT_EQ(form->DirectoryListBox2.Directory(), QDir::homePath());
  // A choice in the box ends a batch's hold on the panes, as a click in the folder list does.
  form->RunBatchList.SetEnabled(true);
  form->RunBatchList.SetChecked(true);
  Type(form->TargetFolderBox, target, false);
  EXPECT_EQ(form->DirectoryListBox2.Directory(), target);
  EXPECT_FALSE(form->RunBatchList.Checked());
}

TEST_F(FolderBoxTest, AFolderThatDoesNotExistIsRefusedAndChangesNothing) {
  const QString missing = source + "/no/such/folder";
  const QString file = source + "/two.txt";
  for (const QString& typed : {missing, file}) {
    SCOPED_TRACE(typed.toStdString());
    services.boxes.shown.clear();
    Type(form->SourceFolderBox, typed, true);
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].text,
              QString("Folder Does Not Exist:").leftJustified(26) + typed);
    EXPECT_EQ(services.boxes.shown[0].type, form::MsgType::Warning);
    EXPECT_EQ(form->DirectoryListBox1.Directory(), source);
    EXPECT_EQ(form->SyncSource.Caption(), source);
    EXPECT_EQ(form->SourceFileCount.Caption(), "1");
    // The text stays to be corrected; leaving the box with it unchanged does not ask again
    // (the box itself takes the focus from it).
    EXPECT_EQ(form->SourceFolderBox.Text(), typed);
    form->SourceFolderBox.UserFocus(false);
    EXPECT_EQ(services.boxes.shown.size(), 1u);
  }
  // An emptied box shows the folder again.
  Type(form->SourceFolderBox, "", false);
  EXPECT_EQ(form->SourceFolderBox.Text(), source);
  EXPECT_EQ(form->DirectoryListBox1.Directory(), source);
  // During a run the boxes are disabled with the folder lists.
  form->SwitchRunControls(false);
  EXPECT_FALSE(form->SourceFolderBox.Enabled());
  EXPECT_FALSE(form->TargetFolderButton.Enabled());
  form->SwitchRunControls(true);
  EXPECT_TRUE(form->SourceFolderBox.Enabled());
}

TEST_F(FolderBoxTest, TheButtonOpensTheFolderDialogFromThePanesFolder) {
  const QString chosen = Folder("dst/inner");
  services.dialogs.folder_answers = {chosen, std::nullopt, source + "/gone"};
  form->TargetFolderButton.UserClick();
  ASSERT_EQ(services.dialogs.folder_asked.size(), 1u);
  EXPECT_EQ(services.dialogs.folder_asked[0], target);
  EXPECT_EQ(form->DirectoryListBox2.Directory(), chosen);
  EXPECT_EQ(form->TargetFolderBox.Text(), chosen);
  // Cancelled: nothing changes.
  form->TargetFolderButton.UserClick();
  EXPECT_EQ(services.dialogs.folder_asked.back(), chosen);
  EXPECT_EQ(form->DirectoryListBox2.Directory(), chosen);
  EXPECT_TRUE(services.boxes.shown.empty());
  // A folder gone by the time it is taken is refused as a typed one is.
  form->SourceFolderButton.UserClick();
  EXPECT_EQ(form->DirectoryListBox1.Directory(), source);
  ASSERT_EQ(services.boxes.shown.size(), 1u);
  EXPECT_TRUE(services.boxes.shown[0].text.startsWith("Folder Does Not Exist:"));
}

TEST_F(FolderBoxTest, TheLastPairIsShownAgainAtStart) {
  const QString other = Folder("other");
  struct Case {
    const char* name;
    QString pair;
    QString source, target;
  };
  const Case cases[] = {
      {"both exist", source + " >> " + target, source, target},
      {"the target is gone", other + " >> " + target + "/gone", other, QDir::homePath()},
      {"no pair kept", QString(), QDir::homePath(), QDir::homePath()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.pair.isEmpty()
                 ? QByteArray()
                 : "[Recent Folder List]\r\nRecent Folder1=" + c.pair.toUtf8() + "\r\n");
    Restart();
    EXPECT_EQ(form->DirectoryListBox1.Directory(), c.source);
    EXPECT_EQ(form->DirectoryListBox2.Directory(), c.target);
    EXPECT_EQ(form->SourceFolderBox.Text(), c.source);
  }
  // The pair a save keeps is the pair shown.
  form->DirectoryListBox1.SetDirectory(other);
  form->DirectoryListBox2.SetDirectory(target);
  form->SaveSettings();
  Restart();
  EXPECT_EQ(form->DirectoryListBox1.Directory(), other);
  EXPECT_EQ(form->DirectoryListBox2.Directory(), target);
}

}  // namespace
}  // namespace qv::test
