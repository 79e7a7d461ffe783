// Drag and drop from the source pane onto the target file list: what the drop is refused
// for, the action word each combination of views and options gives, the options put back
// afterwards, a transfer of selected files that stays in the one folder pair, and a dragged
// folder synchronized by the Synchronize command.
#include <gtest/gtest.h>

#include <QFile>

#include "zip/ZipWindowFixture.h"

namespace qv::test {
namespace {

using form::ModalResult;

// Drives the form's drag-and-drop handlers directly, without a real mouse drag, over a source
// folder of four files and one sub-folder and a target folder that starts without them. The
// constructor writes the files before it calls Select, so that the panes have something to list. A
// test then selects entries, queues the answer to the confirmation in services.boxes and calls
// TargetFileListDragDrop with the list dragged from. The answer has to be queued first, because
// the question is asked inside that call. The checks afterwards read the recorded box texts, the
// form's options and the files on disk.
class DragDropTest : public ZipWindowTest {
 protected:
  DragDropTest() {
    WriteFile(src + "/a.txt", "alpha");
    WriteFile(src + "/b.txt", "bravo");
    WriteFile(src + "/c.txt", "charlie");
    WriteFile(src + "/d.txt", "delta");
    WriteFile(src + "/sub/deep.txt", "deep");
    Select();
  }
  // The first name is clicked plainly, which starts a new selection, and the later ones with Ctrl,
  // which adds to it. A name missing from the list ends only this helper, not the calling test,
  // which then goes on with a smaller selection.
  void Pick(const QStringList& names) {
    for (int i = 0; i < names.size(); ++i) {
      const int index = form->SourceFileList.IndexOf(names[i]);
      ASSERT_GE(index, 0);
      form->SourceFileList.UserClick(index, i == 0 ? form::kShiftNone : form::kCtrl);
    }
  }
  // Leaves the archive as the only trace in the folder: z.txt is written just to be packed and is
  // removed again. That is why later checks of the target expect dst.ZIP alone.
  void MakeArchive(const QString& folder, const QString& archive) {
    WriteFile(folder + "/z.txt", "zulu");
    zip::ZipControl writer;
    writer.SetZipFileName(archive);
    writer.FilesToProcess() = {folder + "/z.txt"};
    ASSERT_EQ(writer.ZipAdd(), zip::kZipOk);
    QFile::remove(folder + "/z.txt");
  }
};

TEST_F(DragDropTest, DragOverAcceptsListsOnlyAndAHeldButtonStopsAutomaticDragging) {
  EXPECT_TRUE(form->FileListDragOver(&form->SourceFileList));
  EXPECT_TRUE(form->FileListDragOver(&form->DirectoryListBox1));
  EXPECT_FALSE(form->FileListDragOver(&form->SyncButton));
  EXPECT_FALSE(form->FileListDragOver(nullptr));
  EXPECT_TRUE(form->SourceFileListAutoDrag());
  form->SourceFileList.UserMouseDown(form::MouseButton::Left);
  EXPECT_FALSE(form->SourceFileListAutoDrag());
  form->SourceFileList.UserMouseUp(form::MouseButton::Left);
  EXPECT_TRUE(form->SourceFileListAutoDrag());
}

TEST_F(DragDropTest, DropsThatCannotWorkChangeNothing) {
  Pick({"a.txt"});
  // Neither adding nor updating: nothing at all, not even a message.
  form->AddFilesOption.SetChecked(false);
  // With both options off the Synchronize button is disabled as well, which the next line makes
  // sure of before the drop is tried.
  form->UpdateFilesOption.SetChecked(false);
  ASSERT_FALSE(form->SyncButton.Enabled());
  form->TargetFileListDragDrop(&form->SourceFileList);
  EXPECT_TRUE(services.boxes.shown.empty());

  // One of the two options is on again, so the refusal below can come only from Delete Unmatched.
  form->AddFilesOption.SetChecked(true);
  form->SetDeleteUnmatchedQuietly(true);
  // Both compression settings are given known values before the refused drop, so the checks after
  // it can tell whether the drop altered them.
  form->UseCompression.SetChecked(true);
  form->CompressExpand.SetItemIndex(1);
  form->TargetFileListDragDrop(&form->SourceFileList);
  ASSERT_EQ(services.boxes.shown.size(), 1u);
  EXPECT_EQ(services.boxes.shown[0].text,
            "Please disable the \"Delete Unmatched\" feature prior to drag-drop operation");
  EXPECT_TRUE(form->UseCompression.Checked());
  EXPECT_EQ(form->CompressExpand.ItemIndex(), 1);
  EXPECT_FALSE(form->SourceViewCompressed.Checked());
  EXPECT_TRUE(FilesIn(dst).isEmpty());

  // Archive entries onto archive entries.
  form->SetDeleteUnmatchedQuietly(false);
  MakeArchive(src, src + "/src.ZIP");
  MakeArchive(dst, dst + "/dst.ZIP");
  form->SourceViewCompressed.SetChecked(true);
  form->TargetViewCompressed.SetChecked(true);
  form->TargetFileListDragDrop(&form->SourceFileList);
  // The list of boxes is not cleared between the drops, so a size of 2 means this drop showed
  // exactly one more, at index 1.
  ASSERT_EQ(services.boxes.shown.size(), 2u);
  EXPECT_EQ(services.boxes.shown[1].text,
            "You cannot synchronize compressed data to compressed data.\n\nUncheck \"View "
            "Compressed\" for source or target files then try again.");
  EXPECT_EQ(FilesIn(dst), QStringList({"dst.ZIP"}));
}

TEST_F(DragDropTest, TheViewsAndOptionsGiveTheActionWordAndComeBackAfterwards) {
  MakeArchive(src, src + "/src.ZIP");
  MakeArchive(dst, dst + "/dst.ZIP");
  struct Case {
    const char* what;
    bool source_archive, target_archive, use_compression;
    int compress_expand;
    QString word;
  };
  // The first two rows have compression off and still expect EXPAND and COMPRESS, so the word must
  // follow from the views. In the second row, for example, the drop asks about COMPRESS, yet the
  // box must be unchecked and the index 1 again afterwards.
  const Case cases[] = {
      {"source archive, target plain", true, false, false, 0, "EXPAND"},
      {"source plain, target archive", false, true, false, 1, "COMPRESS"},
      {"both plain, compression off", false, false, false, 0, "Synchronize"},
      {"both plain, compressing", false, false, true, 0, "Synchronize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form->SourceViewCompressed.SetChecked(c.source_archive);
    form->TargetViewCompressed.SetChecked(c.target_archive);
    form->UseCompression.SetChecked(c.use_compression);
    form->CompressExpand.SetItemIndex(c.compress_expand);
    services.boxes.shown.clear();
    // Read only after the views are set, since switching a view changes what the list holds and so
    // which entry comes first.
    const QString first = form->SourceFileList.Text(0);
    form->SourceFileList.UserClick(0);
    // Answering No ends each drop at its question, so no case leaves files behind that would
    // disturb the next one.
    services.boxes.Answer(ModalResult::No);
    form->TargetFileListDragDrop(&form->SourceFileList);
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].text,
              "Are you sure you want to " + c.word + " Source file: " + first + "?");
    EXPECT_EQ(form->UseCompression.Checked(), c.use_compression);
    EXPECT_EQ(form->CompressExpand.ItemIndex(), c.compress_expand);
    EXPECT_EQ(form->StatusPanel.Caption(), "Ready");
  }
  EXPECT_EQ(FilesIn(dst), QStringList({"dst.ZIP"}));
}

TEST_F(DragDropTest, SelectedFilesAreTransferredAloneInTheOneFolderPair) {
  // Both sub-folder options are on to show that a drop of selected files ignores them: neither
  // dst/sub nor dst/src may appear, and both options must still be checked at the end.
  form->IncludeSubFolderOption.SetChecked(true);
  form->CreateSubFolder.SetChecked(true);
  form->UseCompression.SetChecked(false);
  // b.txt is left out on purpose; its absence from the target shows that only the selection was
  // copied.
  Pick({"a.txt", "c.txt", "d.txt"});
  services.boxes.Answer(ModalResult::Yes);
  form->TargetFileListDragDrop(&form->SourceFileList);

  EXPECT_EQ(services.boxes.Texts()[0],
            "Are you sure you want to Synchronize the 3 selected Source files?");
  EXPECT_EQ(FilesIn(dst), QStringList({"a.txt", "c.txt", "d.txt"}));
  EXPECT_FALSE(QFile::exists(dst + "/sub"));
  EXPECT_FALSE(QFile::exists(dst + "/src"));
  EXPECT_EQ(ReadFile(dst + "/c.txt"), "charlie");
  EXPECT_TRUE(form->IncludeSubFolderOption.Checked());
  EXPECT_TRUE(form->CreateSubFolder.Checked());
  EXPECT_FALSE(form->UseCompression.Checked());
  EXPECT_EQ(form->Run.BusyDepth, 0);
  EXPECT_TRUE(form->SyncButton.Enabled());
  EXPECT_FALSE(form->Timer2.TimerEnabled());
  EXPECT_EQ(form->DirectoryListBox2.Directory(), dst);

  const QString log = QString::fromUtf8(ReadProgramFile("Quorvane.Log"));
  EXPECT_TRUE(log.contains(QString(55, '-') + "\r\n")) << log.toStdString();
  // The count is padded on the left, and matching the spaces too keeps a number such as 13 from
  // passing as 3.
  EXPECT_TRUE(log.contains("     3 Files added.")) << log.toStdString();
  EXPECT_TRUE(log.contains(" Files updated.")) << log.toStdString();
  EXPECT_TRUE(log.contains(" Files checked.")) << log.toStdString();
}

TEST_F(DragDropTest, ADraggedFolderIsSynchronizedIntoTheTarget) {
  form->IncludeSubFolderOption.SetChecked(true);
  const int index = form->DirectoryListBox1.ItemPaths().indexOf(src + "/sub");
  ASSERT_GE(index, 0);
  // This only focuses the sub-folder; the pane's directory becomes src/sub through the drop
  // itself, as checked below.
  form->DirectoryListBox1.SetItemIndex(index);
  services.boxes.Answer(ModalResult::Yes);
  form->TargetFileListDragDrop(&form->DirectoryListBox1);

  EXPECT_EQ(services.boxes.Texts()[0],
            "Are you sure you want to Synchronize folder " + src + "/sub To " + dst + "?");
  EXPECT_EQ(FilesIn(dst), QStringList({"deep.txt"}));
  EXPECT_EQ(form->DirectoryListBox1.Directory(), src + "/sub");
  EXPECT_FALSE(form->UseCompression.Checked());
}

// A dragged folder whose target sub-folder cannot be made (a file holds its name): the drop
// is a Synchronize command, which then copies nothing, rather than into the folder the target
// pane shows.
TEST_F(DragDropTest, ADraggedFolderWhoseSubFolderCannotBeMadeChangesNothing) {
  // A file and a folder cannot share one name in the same place, so creating dst/sub is bound to
  // fail.
  WriteFile(dst + "/sub", "a file at the sub-folder's name");
  WriteFile(dst + "/keep.txt", "keep");
  form->IncludeSubFolderOption.SetChecked(true);
  form->CreateSubFolder.SetChecked(true);
  const int index = form->DirectoryListBox1.ItemPaths().indexOf(src + "/sub");
  ASSERT_GE(index, 0);
  form->DirectoryListBox1.SetItemIndex(index);
  services.boxes.Answer(ModalResult::Yes);
  form->TargetFileListDragDrop(&form->DirectoryListBox1);

  // Had the drop fallen back to dst itself, deep.txt would be listed here too.
  EXPECT_EQ(FilesIn(dst), QStringList({"keep.txt", "sub"}));
  EXPECT_EQ(ReadFile(dst + "/keep.txt"), "keep");
  EXPECT_TRUE(form->Run.OperationFailed);
  // The filter matches part of a message, but contains on a string list compares whole entries, so
  // the message must end exactly at the folder's path.
  EXPECT_TRUE(form->ReportForm1->List(ui::TMainSyncForm::ReportMessages)
                  .Texts()
                  .filter("Could not create/goto folder: ")
                  .contains("Could not create/goto folder: " + dst + "/sub"));
}

}  // namespace
}  // namespace qv::test
