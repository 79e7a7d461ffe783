// The file and folder commands of the panes: the pop-up menus' captions and enabling, Open
// (documents, programs, archive entries), Delete File for one, many, read-only, undeletable
// and archived files, Show File Details, Refresh, Create Folder, Delete Folder (never through
// a link, never a drive's root) and the network drive commands.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>

#include "form/Headless.h"
#include "platform/FaultPlatform.h"
#include "ui/CustomText.h"
#include "ui/NetworkDriveForm.h"
#include "zip/ZipWindowFixture.h"

namespace qv::test {
namespace {

using form::ModalResult;
using form::MouseButton;
using Pane = ui::TMainSyncForm::Pane;

// Records the programs and documents the window starts instead of starting them.
class RecordingPlatform : public platform::FaultPlatform {
 public:
  RecordingPlatform() : FaultPlatform(platform::DefaultPlatform()) {}
  struct Started {
    std::string path;
    std::vector<std::string> args;
    std::string folder;
  };
  int StartProgram(const std::string& path, const std::vector<std::string>& args,
                   const std::string& folder) override {
    programs.push_back({path, args, folder});
    return result;
  }
  int OpenDocument(const std::string& path) override {
    documents.push_back(path);
    return result;
  }
  std::vector<platform::MountInfo> MountPoints() override {
    if (on_mount_points) on_mount_points();
    return FaultPlatform::MountPoints();
  }
  std::vector<Started> programs;
  std::vector<std::string> documents;
  int result = 0;
  std::function<void()> on_mount_points;  // runs whenever the drive list is read
};

class FileCommandsTest : public ZipWindowTest {
 protected:
  FileCommandsTest() {
    MakeWindow(&fs);
    form->ApplySettingsDefaults();
    form->DisplayMessages.SetChecked(false);
    form->CreateSubFolder.SetChecked(false);
    form->TempFolder = home.Path() + "QVTEMP00";
    QDir().mkpath(form->TempFolder);
  }
  ~FileCommandsTest() override { form::Services::App().OnModalStarted = nullptr; }

  // Shows both folders and focuses (selects) `name` in a list, as a user's click does.
  void Click(form::ListBox& list, const QString& name, form::ShiftState shift = form::kShiftNone) {
    const int index = list.IndexOf(name);
    ASSERT_GE(index, 0) << name.toStdString();
    list.UserClick(index, shift);
  }
  // Opens the file menu on a list, then runs an item.
  void OpenMenu(form::ListBox& list) { list.UserMouseUp(MouseButton::Right); }
  QStringList Messages() const { return Entries(ui::TMainSyncForm::ReportMessages); }
  QStringList Deleted() const { return Entries(ui::TMainSyncForm::ReportDeletions); }
  static QString NameOf(const QString& line) { return line.section('\t', 0, 0).trimmed(); }
  static void MakeArchive(const QString& archive, const QStringList& files) {
    zip::ZipControl writer;
    writer.SetZipFileName(archive);
    writer.FilesToProcess() = files;
    ASSERT_EQ(writer.ZipAdd(), zip::kZipOk);
  }

  RecordingPlatform fs;
};

TEST_F(FileCommandsTest, FileMenuCaptionsNameTheFocusedEntryAndItsKind) {
  const QString long_name = QString(80, 'n') + ".txt";
  const QByteArray elf = ReadFile("/bin/true").left(64);
  ASSERT_TRUE(
      elf.startsWith("\x7f"
                     "ELF"));
  const std::pair<QString, QByteArray> files[] = {{"setup.EXE", "MZ"},         {"run.bat", "x"},
                                                  {"prog.exe", "MZ"},          {"UP.EXE", "MZ"},
                                                  {"plain.bat", "@echo off"},  {"Mixed.Bat", "x"},
                                                  {"notes.txt", "x"},          {"tool", elf},
                                                  {"job.sh", "#!/bin/sh\n"},   {"report.doc", "x"},
                                                  {"plain.sh", "#!/bin/sh\n"}, {long_name, "x"}};
  // Files without the execute bit; mounts of foreign file systems give every other file it.
  const QStringList plain = {"plain.sh", "prog.exe", "UP.EXE", "plain.bat", "Mixed.Bat"};
  for (const auto& [name, data] : files) {
    for (const QString& folder : {src, dst}) {
      WriteFile(folder + "/" + name, data);
      if (!plain.contains(name)) {
        QFile::setPermissions(folder + "/" + name,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      }
    }
  }
  Select();

  struct Case {
    QString name;
    QString open_caption;
  };
  const Case cases[] = {
      // Named as programs, in any letter case, with or without the execute bit.
      {"setup.EXE", "Launch: setup.EXE"},
      {"run.bat", "Launch: run.bat"},
      {"prog.exe", "Launch: prog.exe"},
      {"UP.EXE", "Launch: UP.EXE"},
      {"plain.bat", "Launch: plain.bat"},
      {"Mixed.Bat", "Launch: Mixed.Bat"},
      {"notes.txt", "View: notes.txt"},
      {"tool", "Launch: tool"},            // a program the user may run
      {"job.sh", "Launch: job.sh"},        // a script the user may run
      {"report.doc", "View: report.doc"},  // the bit alone makes no program
      {"plain.sh", "View: plain.sh"},      // a script without the bit
      {long_name, "View: " + long_name.left(75)},
  };
  for (form::ListBox* list : {&form->SourceFileList, &form->TargetFileList}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name.toStdString());
      Click(*list, c.name);
      OpenMenu(*list);
      EXPECT_EQ(form->OpenFile1.Caption(), c.open_caption);
      EXPECT_EQ(form->DeleteFile1.Caption(), "Delete File: " + c.name.left(75));
      EXPECT_TRUE(form->OpenFile1.Enabled());
      EXPECT_TRUE(form->ShowFileDetails1.Enabled());
      EXPECT_TRUE(form->DeleteFile1.Enabled());
    }
  }
  EXPECT_EQ(form->FilePopUpMenu1.Tag(), 2);

  // Several selected: one Delete for all of them, no Open and no details.
  Click(form->SourceFileList, "run.bat");
  Click(form->SourceFileList, "notes.txt", form::kCtrl);
  Click(form->SourceFileList, "tool", form::kCtrl);
  OpenMenu(form->SourceFileList);
  EXPECT_EQ(form->FilePopUpMenu1.Tag(), 1);
  EXPECT_EQ(form->DeleteFile1.Caption(), "Delete 3 Files");
  EXPECT_FALSE(form->OpenFile1.Enabled());
  EXPECT_FALSE(form->ShowFileDetails1.Enabled());

  // No focused entry: the source list puts the captions back, the target list keeps them.
  Click(form->TargetFileList, "notes.txt");
  OpenMenu(form->TargetFileList);
  form->TargetFileList.SetItemIndex(-1);
  OpenMenu(form->TargetFileList);
  EXPECT_EQ(form->OpenFile1.Caption(), "View: notes.txt");
  EXPECT_FALSE(form->DeleteFile1.Enabled());
  form->SourceFileList.SetItemIndex(-1);
  OpenMenu(form->SourceFileList);
  EXPECT_EQ(form->OpenFile1.Caption(), "Open File");
  EXPECT_EQ(form->DeleteFile1.Caption(), "Delete File");
  EXPECT_FALSE(form->OpenFile1.Enabled());

  // With the pop-up menus switched off a right click leaves the menu alone.
  form->EnablePopUpMenus1.Click();
  EXPECT_FALSE(form->EnablePopUpMenus1.Checked());
  EXPECT_FALSE(form->FilePopUpMenu1.AutoPopup());
  Click(form->SourceFileList, "notes.txt");
  OpenMenu(form->SourceFileList);
  EXPECT_EQ(form->OpenFile1.Caption(), "Open File");
  EXPECT_EQ(form->FilePopUpMenu1.Tag(), 1);
}

TEST_F(FileCommandsTest, OpenViewsDocumentsAndLaunchesProgramsWithoutAShell) {
  WriteFile(src + "/read me.txt", "x");
  WriteFile(src + "/win.EXE", "MZ");
  WriteFile(src + "/job.BAT", "#!/bin/sh\n");
  QFile::setPermissions(src + "/job.BAT", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  Select();

  Click(form->SourceFileList, "read me.txt");
  int key = form::kKeyReturn;
  form->SourceFileList.UserKeyUp(key);
  ASSERT_EQ(fs.documents.size(), 1u);
  EXPECT_EQ(fs.documents[0], (src + "/read me.txt").toStdString());

  Click(form->SourceFileList, "job.BAT");
  OpenMenu(form->SourceFileList);
  form->OpenFile1.UserClick();
  ASSERT_EQ(fs.programs.size(), 1u);
  EXPECT_EQ(fs.programs[0].path, (src + "/job.BAT").toStdString());
  EXPECT_TRUE(fs.programs[0].args.empty());
  EXPECT_EQ(fs.programs[0].folder, (src + "/").toStdString());
  EXPECT_EQ(form->StatusPanel.Caption(), "Ready");

  // A Windows program is launched through the desktop's application for it (as Wine is),
  // never started as a program of this system.
  Click(form->SourceFileList, "win.EXE");
  OpenMenu(form->SourceFileList);
  EXPECT_EQ(form->OpenFile1.Caption(), "Launch: win.EXE");
  form->OpenFile1.UserClick();
  EXPECT_EQ(fs.programs.size(), 1u);
  ASSERT_EQ(fs.documents.size(), 2u);
  EXPECT_EQ(fs.documents[1], (src + "/win.EXE").toStdString());

  // Nothing to start it with: said, and listed among the messages.
  fs.result = ENOENT;
  Click(form->SourceFileList, "read me.txt");
  form->OpenFile1Click(&form->SourceFileList);
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_EQ(Messages()[0],
            QString("Could Not Open File:").leftJustified(26) + src + "/read me.txt");
}

TEST_F(FileCommandsTest, OpenOnAnArchiveEntryTakesItOutIntoTheWorkFolder) {
  WriteFile(dst + "/a.txt", "alpha");
  WriteFile(dst + "/b.txt", "bravo");
  MakeArchive(dst + "/dst.ZIP", {dst + "/a.txt", dst + "/b.txt"});
  QFile::remove(dst + "/a.txt");
  WriteFile(form->TempFolder + "/leftover.txt", "old");
  Select();
  form->TargetViewCompressed.SetChecked(true);
  ASSERT_EQ(form->TargetFileList.FontColor(), form::Color::Red);

  Click(form->TargetFileList, "a.txt");
  OpenMenu(form->TargetFileList);
  form->OpenFile1.UserClick();
  ASSERT_EQ(fs.documents.size(), 1u);
  EXPECT_EQ(fs.documents[0], (form->TempFolder + "/a.txt").toStdString());
  EXPECT_EQ(ReadFile(form->TempFolder + "/a.txt"), "alpha");
  EXPECT_FALSE(QFile::exists(form->TempFolder + "/leftover.txt"));
  EXPECT_FALSE(QFile::exists(dst + "/a.txt"));
}

TEST_F(FileCommandsTest, DeleteOneFileAsksWithItsNameAndAttributesAndReportsIt) {
  WriteFile(dst + "/locked.txt", "12345", t_old);
  WriteFile(dst + "/keep.txt", "x");
  QFile::setPermissions(dst + "/locked.txt", QFile::ReadOwner | QFile::ReadGroup);
  Select();
  Click(form->TargetFileList, "locked.txt");
  OpenMenu(form->TargetFileList);

  services.boxes.Answer(ModalResult::No);
  form->DeleteFile1.UserClick();
  ASSERT_EQ(services.boxes.shown.size(), 1u);
  EXPECT_EQ(services.boxes.shown[0].text,
            "Are you sure you want to delete \n\tFile: LOCKED.TXT\n\tAttr: r");
  EXPECT_EQ(services.boxes.shown[0].type, form::MsgType::Warning);
  EXPECT_TRUE(QFile::exists(dst + "/locked.txt"));

  // The list was read again: the file is chosen anew.
  Click(form->TargetFileList, "locked.txt");
  services.boxes.Answer(ModalResult::Yes);
  form->DeleteFile1.UserClick();
  EXPECT_FALSE(QFile::exists(dst + "/locked.txt"));
  EXPECT_TRUE(QFile::exists(dst + "/keep.txt"));
  EXPECT_EQ(form->TargetFileList.Texts(), QStringList({"keep.txt"}));
  ASSERT_EQ(Deleted().size(), 1);
  const QStringList fields = Deleted()[0].split('\t');
  EXPECT_EQ(fields[0].trimmed(), "locked.txt");
  EXPECT_EQ(fields[1].trimmed(), "5");
  EXPECT_EQ(fields[3], dst + "/");
  EXPECT_FALSE(form->Run.RunInProgress);
  EXPECT_EQ(form->Run.BusyDepth, 0);
  EXPECT_TRUE(form->SyncButton.Enabled());
  EXPECT_EQ(form->StatusPanel.Caption(), "Ready");
}

TEST_F(FileCommandsTest, DeleteSeveralGoesOnPastAFileThatCannotBeErased) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(dst + QString("/") + name, "x");
  QFile::setPermissions(dst + "/b.txt", QFile::ReadOwner | QFile::ReadGroup);
  fs.Fail(platform::FaultOp::kDeleteFile, "b.txt", EBUSY);
  Select();
  Click(form->TargetFileList, "a.txt");
  Click(form->TargetFileList, "b.txt", form::kCtrl);
  Click(form->TargetFileList, "c.txt", form::kCtrl);
  OpenMenu(form->TargetFileList);
  services.boxes.Answer(ModalResult::Yes);
  form->DeleteFile1.UserClick();

  EXPECT_EQ(services.boxes.Texts()[0], "Are you sure you want to delete these 3 files?");
  EXPECT_EQ(FilesIn(dst), QStringList({"b.txt"}));
  // The file that stays is as it was, read-only included.
  EXPECT_EQ(QFileInfo(dst + "/b.txt").permissions() & QFile::WriteOwner, 0);
  QStringList deleted;
  for (const QString& line : Deleted()) deleted << NameOf(line);
  EXPECT_EQ(deleted, QStringList({"a.txt", "c.txt"}));
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_EQ(Messages()[0], QString("Could not Delete File:").leftJustified(26) + dst + "/b.txt");
  EXPECT_EQ(form->TargetFileList.Texts(), QStringList({"b.txt"}));
}

TEST_F(FileCommandsTest, DeleteKeyActsOnItsOwnListAndUpdatesBothFreeSpaces) {
  WriteFile(src + "/s.txt", "x");
  WriteFile(dst + "/t.txt", "x");
  Select();
  Click(form->TargetFileList, "t.txt");
  OpenMenu(form->TargetFileList);  // the menu was last opened on the target list
  fs.SetFreeSpace("/src/", 4096);
  Click(form->SourceFileList, "s.txt");
  services.boxes.Answer(ModalResult::Yes);
  int key = form::kKeyDelete;
  form->SourceFileList.UserKeyUp(key);

  EXPECT_FALSE(QFile::exists(src + "/s.txt"));
  EXPECT_TRUE(QFile::exists(dst + "/t.txt"));
  // Source and target share the drive: both show its free space now.
  EXPECT_EQ(form->SDriveSpaceValue.Caption(), form->FormatSize(4096));
  EXPECT_EQ(form->TDriveSpaceValue.Caption(), form->FormatSize(4096));
  EXPECT_EQ(form->RemainingTargetSpace.Caption(), form->FormatSize(4096));
}

TEST_F(FileCommandsTest, DeletingArchiveEntriesShrinksTheArchiveAndAllOfThemRemovesIt) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(dst + QString("/") + name, "x");
  MakeArchive(dst + "/dst.ZIP", {dst + "/a.txt", dst + "/b.txt", dst + "/c.txt"});
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) QFile::remove(dst + QString("/") + name);
  Select();
  form->TargetViewCompressed.SetChecked(true);
  ASSERT_EQ(form->TargetFileList.Count(), 3);

  Click(form->TargetFileList, "b.txt");
  OpenMenu(form->TargetFileList);
  services.boxes.Answer(ModalResult::Yes);
  form->DeleteFile1.UserClick();
  EXPECT_EQ(EntryNames(dst + "/dst.ZIP"), QStringList({"a.txt", "c.txt"}));
  EXPECT_EQ(form->TargetFileList.Count(), 2);
  EXPECT_EQ(form->TargetFileList.FontColor(), form::Color::Red);

  Click(form->TargetFileList, "a.txt");
  Click(form->TargetFileList, "c.txt", form::kCtrl);
  services.boxes.Answer(ModalResult::Yes);
  form->DeleteFile1.UserClick();
  EXPECT_FALSE(QFile::exists(dst + "/dst.ZIP"));
  EXPECT_FALSE(form->TargetViewCompressed.Checked());
  EXPECT_EQ(form->TargetFileList.FontColor(), form::Color::Black);
  EXPECT_EQ(form->TargetFileList.Count(), 0);
}

TEST_F(FileCommandsTest, ConsolidateAsSenderDeletesWithoutAsking) {
  WriteFile(src + "/a.txt", "x");
  Select();
  Click(form->SourceFileList, "a.txt");
  form->DeleteMultipleFiles(&form->ConsolidateFolder1, form->SourceFileList, src);
  EXPECT_TRUE(services.boxes.shown.empty());
  EXPECT_FALSE(QFile::exists(src + "/a.txt"));
}

TEST_F(FileCommandsTest, DetailsShowTheFocusedFilesRecord) {
  WriteFile(src + "/report.doc", QByteArray(2048, 'x'),
            QDateTime(QDate(2024, 5, 1), QTime(14, 5, 6)));
  Select();
  Click(form->SourceFileList, "report.doc");
  OpenMenu(form->SourceFileList);
  form->ShowFileDetails1.UserClick();
  ASSERT_EQ(services.boxes.shown.size(), 1u);
  EXPECT_EQ(services.boxes.shown[0].type, form::MsgType::Information);
  EXPECT_EQ(services.boxes.shown[0].text,
            "Detail File Information:             \r" + QString(61, '-') +
                "\r\rName: \treport.doc" + "\rSize: \t" + form->FormatSize(2048) +
                "\rDate: \t05/01/24\rTime: \t2:05:06 PM" + "\rAttr: \t");
}

TEST_F(FileCommandsTest, RefreshAndCreateFolderReReadTheTree) {
  Select();
  form->DirectoryListBox2.SetItemIndex(form->DirectoryListBox2.SubFolderStart() - 1);
  form->DirectoryListBox2.UserMouseUp(MouseButton::Right);
  EXPECT_EQ(form->DirPopUpMenu1.Tag(), 2);
  EXPECT_EQ(form->DeleteLocalDir1.Caption(), "Delete: dst");
  WriteFile(dst + "/new.txt", "x");
  QDir().mkpath(dst + "/made");
  form->RefreshFileListing1.UserClick();
  EXPECT_EQ(form->TargetFileList.Texts(), QStringList({"new.txt"}));
  EXPECT_TRUE(form->DirectoryListBox2.Items().contains("made"));

  // Create Folder: the dialog made the folder; the list moves there, and the source pane on
  // the same drive reads its tree again.
  form->DirectoryListBox1.SetDirectory(root.path());
  form->DirectoryListBox1.SetItemIndex(0);
  form->DirectoryListBox1.UserMouseUp(MouseButton::Right);
  ASSERT_EQ(form->DirPopUpMenu1.Tag(), 1);
  form->DirectoryListBox2.SetDirectory(root.path());
  QDir().mkpath(root.path() + "/fresh");
  services.dialogs.folder_answers.push_back(root.path() + "/fresh/");
  form->CreateDirectory1.UserClick();
  EXPECT_EQ(form->DirectoryListBox1.Directory(), root.path() + "/fresh");
  EXPECT_TRUE(form->DirectoryListBox2.Items().contains("fresh"));

  // Cancel changes nothing.
  services.dialogs.folder_answers.push_back(std::nullopt);
  form->CreateDirectory1.UserClick();
  EXPECT_EQ(form->DirectoryListBox1.Directory(), root.path() + "/fresh");
}

// View Log, View Pre-Sync Log and Help show their texts in the program's own text window
// when the desktop has no opener or no manual is installed; the window keeps its custom text.
class TextWindowTest : public FileCommandsTest {
 protected:
  TextWindowTest() {
    form->frmCustomText = std::make_shared<ui::TfrmCustomText>();
    form->frmCustomText->SetCaption("My Text");
    form->frmCustomText->ListBox1.SetItems({"custom line"});
    form::Services::App().OnModalStarted = [this](form::Form& f) {
      shown_caption = f.Caption();
      shown_lines = static_cast<ui::TfrmCustomText&>(f).ListBox1.Texts();
      f.SetModalResult(ModalResult::Ok);
    };
  }
  void ExpectCustomTextKept() {
    EXPECT_EQ(form->frmCustomText->Caption(), "My Text");
    EXPECT_EQ(form->frmCustomText->ListBox1.Texts(), QStringList{"custom line"});
  }
  QString shown_caption;
  QStringList shown_lines;
};

TEST_F(TextWindowTest, ALogIsShownInTheTextWindowWhenNoOpenerExists) {
  WriteFile(home.Path() + "Quorvane.Log", "first line\r\nsecond line\r\n");
  form->LogFileName.SetText("Quorvane.Log");
  fs.result = ENOENT;
  form->ViewLogClick();
  EXPECT_EQ(shown_caption, home.Path() + "Quorvane.Log");
  EXPECT_EQ(shown_lines, (QStringList{"first line", "second line"}));
  EXPECT_TRUE(Messages().isEmpty());
  ExpectCustomTextKept();

  // A log that is not there is still said to be missing, for either log.
  shown_caption.clear();
  form->PreReportFileName.SetText("PreSync.Log");
  form->ViewPreLogClick();
  EXPECT_TRUE(shown_caption.isEmpty());
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_EQ(Messages()[0],
            QString("Could Not Open File:").leftJustified(26) + home.Path() + "PreSync.Log");

  // With an opener the log goes to it.
  fs.result = 0;
  form->ViewLogClick();
  ASSERT_FALSE(fs.documents.empty());
  EXPECT_EQ(fs.documents.back(), (home.Path() + "Quorvane.Log").toStdString());
}

TEST_F(TextWindowTest, HelpWithoutAManualSaysWhereTheReadmeAndTheCommandLineHelpAre) {
  fs.result = ENOENT;  // a manual built beside the tests cannot be opened either
  ASSERT_TRUE(form->MainMenu1.UserShortCut("F1"));
  EXPECT_EQ(shown_caption, "Quorvane Help");
  EXPECT_TRUE(shown_lines.contains("    quorvane --help"));
  const bool names_readme = std::any_of(shown_lines.begin(), shown_lines.end(),
                                        [](const QString& l) { return l.contains("README.md"); });
  EXPECT_TRUE(names_readme) << shown_lines.join('\n').toStdString();
  ExpectCustomTextKept();
}

// With a manual that no opener takes, a window that can browse it shows the manual itself.
TEST_F(TextWindowTest, HelpShowsTheManualInTheProgramsOwnBrowserWhenNoOpenerTakesIt) {
  struct Browsing : form::HeadlessApplication {
    bool ShowDocument(const QString& caption, const QString& html_file) override {
      shown.push_back(caption + " | " + html_file);
      return true;
    }
    QStringList shown;
  };
  // A manual where an installed program keeps it, beside the program's folder.
  const QString docs =
      QDir::cleanPath(QString::fromStdString(fs.ExecutableFolder()) + "../share/doc/quorvane");
  const bool made = !QFileInfo::exists(docs + "/quorvane.html");
  if (made) {
    ASSERT_TRUE(QDir().mkpath(docs));
    WriteFile(docs + "/quorvane.html", "<html><body><h1>Quorvane</h1></body></html>");
  }
  auto* browsing = new Browsing;
  browsing->OnModalStarted = form::Services::App().OnModalStarted;
  auto previous = form::Services::Install(std::unique_ptr<form::Application>(browsing));
  fs.result = ENOENT;
  form->QVHelpMnu2Click();
  const QStringList shown = browsing->shown;
  form::Services::Install(std::move(previous));
  if (made) {
    QFile::remove(docs + "/quorvane.html");
    QDir().rmpath(docs);  // the folders made for it, as far as they are empty
  }

  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith("Quorvane Help | ")) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].endsWith("/quorvane.html")) << shown[0].toStdString();
  EXPECT_TRUE(shown_caption.isEmpty());  // not the text window
}

class DeleteFolderTest : public FileCommandsTest {
 protected:
  // Focuses the entry for `path` in the target folder list and opens the folder menu there.
  void Focus(const QString& path) {
    const int index = form->DirectoryListBox2.ItemPaths().indexOf(path);
    ASSERT_GE(index, 0) << path.toStdString();
    form->DirectoryListBox2.SetItemIndex(index);
    form->DirectoryListBox2.UserMouseUp(MouseButton::Right);
  }
};

TEST_F(DeleteFolderTest, AnsweringNoLeavesTheListOnTheFolderAskedAbout) {
  WriteFile(dst + "/old/a.txt", "x");
  Select();
  Focus(dst + "/old");
  services.boxes.Answer(ModalResult::No);
  form->DeleteLocalDir1.UserClick();
  EXPECT_EQ(services.boxes.Texts()[0],
            "Are you sure you want to delete:\nFolder: " + dst + "/old\nand all of its contents?");
  EXPECT_EQ(services.boxes.shown[0].type, form::MsgType::Confirmation);
  EXPECT_TRUE(QFile::exists(dst + "/old/a.txt"));
  EXPECT_EQ(form->DirectoryListBox2.Directory(), dst + "/old");
}

TEST_F(DeleteFolderTest, YesDeletesTheTreeButNeverWhatALinkInItPointsTo) {
  WriteFile(dst + "/old/a.txt", "x");
  WriteFile(dst + "/old/deeper/b.txt", "x");
  WriteFile(root.path() + "/outside/precious.txt", "keep");
  ASSERT_TRUE(QFile::link(root.path() + "/outside", dst + "/old/link"));
  Select();
  Focus(dst + "/old");
  services.boxes.Answer(ModalResult::Yes);
  form->DeleteLocalDir1.UserClick();

  EXPECT_FALSE(QFileInfo::exists(dst + "/old"));
  EXPECT_EQ(ReadFile(root.path() + "/outside/precious.txt"), "keep");
  EXPECT_EQ(form->DirectoryListBox2.Directory(), dst);
  QStringList deleted;
  for (const QString& line : Deleted()) deleted << NameOf(line);
  EXPECT_TRUE(deleted.contains("a.txt"));
  EXPECT_TRUE(deleted.contains("b.txt"));
  EXPECT_TRUE(deleted.contains("old"));
  EXPECT_EQ(form->Run.BusyDepth, 0);
  EXPECT_FALSE(form->Run.RunInProgress);
  EXPECT_TRUE(form->SyncButton.Enabled());
}

// A tree that holds the program folder loses everything but that folder (with its settings
// and logs) and the folders that lead to it.
TEST_F(DeleteFolderTest, TheProgramFolderInTheTreeStays) {
  const QString program = dst + "/old/settings/qv";
  WriteFile(dst + "/old/a.txt", "x");
  WriteFile(dst + "/old/settings/b.txt", "x");
  WriteFile(program + "/QV30.INI", "[File Options]\r\n");
  WriteFile(program + "/Quorvane.PWL", "scrambled");
  qputenv("QUORVANE_HOME", program.toUtf8());  // put back by the fixture's scope
  Select();
  Focus(dst + "/old");
  services.boxes.Answer(ModalResult::Yes);
  form->DeleteLocalDir1.UserClick();

  EXPECT_FALSE(QFileInfo::exists(dst + "/old/a.txt"));
  EXPECT_FALSE(QFileInfo::exists(dst + "/old/settings/b.txt"));
  EXPECT_EQ(ReadFile(program + "/QV30.INI"), "[File Options]\r\n");
  EXPECT_EQ(ReadFile(program + "/Quorvane.PWL"), "scrambled");
  EXPECT_FALSE(form->Run.RunInProgress);
  EXPECT_TRUE(form->SyncButton.Enabled());
}

TEST_F(DeleteFolderTest, ALongPathIsDeletedWholeNeverCutShort) {
  // Cut to 75 characters the path would name an existing folder above the one chosen.
  QString parent = dst + "/p";
  while (parent.size() < 75) parent += "p";
  parent = parent.left(75);
  const QString chosen = parent + "-long-folder-name";
  WriteFile(parent + "/other.txt", "keep");
  WriteFile(chosen + "/gone.txt", "x");
  // The chosen folder is a sibling of `parent`.
  Select();
  Focus(chosen);
  services.boxes.Answer(ModalResult::Yes);
  form->DeleteLocalDir1.UserClick();
  EXPECT_FALSE(QFileInfo::exists(chosen));
  EXPECT_EQ(ReadFile(parent + "/other.txt"), "keep");
}

TEST_F(DeleteFolderTest, TheOtherPaneInsideTheDeletedTreeMovesUp) {
  WriteFile(dst + "/old/inner/a.txt", "x");
  form->DirectoryListBox1.SetDirectory(dst + "/old/inner");
  form->DirectoryListBox2.SetDirectory(dst);
  Focus(dst + "/old");
  services.boxes.Answer(ModalResult::Yes);
  form->DeleteLocalDir1.UserClick();
  EXPECT_FALSE(QFileInfo::exists(dst + "/old"));
  EXPECT_EQ(form->DirectoryListBox1.Directory(), dst);
}

TEST_F(DeleteFolderTest, RootsAndTheFirstEntryAreNeverDeleted) {
  Select();
  Focus("/");
  form->DeleteLocalDir1.UserClick();
  form->DirectoryListBox2.SetDirectory(QString::fromStdString(fs.MountPointOf(dst.toStdString())));
  Focus(form->DirectoryListBox2.Directory());
  form->DeleteLocalDir1.UserClick();
  EXPECT_TRUE(services.boxes.shown.empty());
}

class NetworkDriveTest : public FileCommandsTest {
 protected:
  NetworkDriveTest() : old_path_(qgetenv("PATH")) {}
  ~NetworkDriveTest() override { qputenv("PATH", old_path_); }
  // A PATH whose "gio" is a stand-in running `body`; it writes its arguments, one a line,
  // to args.txt when it ends. Returns the stand-in's path.
  QString FakeTool(const QByteArray& body = "exit 0") {
    const QString bin = root.path() + "/bin";
    WriteFile(bin + "/gio", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >\"" +
                                ArgsFile().toUtf8() + ".part\"\n" + "mv \"" + ArgsFile().toUtf8() +
                                ".part\" \"" + ArgsFile().toUtf8() + "\"\n" + body + "\n");
    QFile::setPermissions(bin + "/gio", QFile::ReadOwner | QFile::ExeOwner);
    // The system's own tools stay reachable for the stand-in; its "gio" comes first.
    qputenv("PATH", bin.toUtf8() + ":/usr/bin:/bin");
    return bin + "/gio";
  }
  QString ArgsFile() const { return root.path() + "/args.txt"; }
  // The arguments of the stand-in's last run (and forgets them).
  QStringList TakeArgs() {
    QStringList args = QString::fromUtf8(ReadFile(ArgsFile())).split('\n', Qt::SkipEmptyParts);
    QFile::remove(ArgsFile());
    return args;
  }
  // Answers the location dialog with `text` (OK) or cancels it (empty optional).
  void AnswerDialog(std::optional<QString> text) {
    form::Services::App().OnModalStarted = [this, text](form::Form& f) {
      auto& dialog = static_cast<ui::TNetworkDriveForm&>(f);
      shown_caption = dialog.Caption();
      if (!text) {
        dialog.CancelButton.Click();
        return;
      }
      dialog.LocationEdit.SetText(*text);
      dialog.OkButton.Click();
    };
  }
  QString shown_caption;

 private:
  QByteArray old_path_;
};

TEST_F(NetworkDriveTest, WithoutTheToolTheUserIsTold) {
  qputenv("PATH", (root.path() + "/nothing").toUtf8());
  form->MapNetworkDrive1.UserClick();
  ASSERT_EQ(services.boxes.shown.size(), 1u);
  EXPECT_EQ(services.boxes.shown[0].type, form::MsgType::Information);
  EXPECT_TRUE(services.boxes.shown[0].text.contains("\"gio\""));
  EXPECT_FALSE(QFile::exists(ArgsFile()));
}

TEST_F(NetworkDriveTest, MapAndDisconnectRunTheToolWithTheLocationAsOneArgument) {
  FakeTool();
  AnswerDialog(QString("smb://server/my share"));
  form->MapNetworkDrive1.UserClick();
  EXPECT_EQ(shown_caption, "Map Network Drive");
  EXPECT_EQ(TakeArgs(), (QStringList{"mount", "--", "smb://server/my share"}));

  // A location that looks like an option stays a location.
  AnswerDialog(QString("-u/mnt/share"));
  form->DisconnectNetworkDrive1.UserClick();
  EXPECT_EQ(shown_caption, "Disconnect Network Drive");
  EXPECT_EQ(TakeArgs(), (QStringList{"mount", "-u", "--", "-u/mnt/share"}));
  EXPECT_EQ(form::Services::App().ScreenCursor(), form::Cursor::Default);
  EXPECT_TRUE(services.boxes.shown.empty());
  EXPECT_TRUE(fs.programs.empty());  // never through the launcher, which does not wait

  AnswerDialog(std::nullopt);
  form->MapNetworkDrive1.UserClick();
  EXPECT_FALSE(QFile::exists(ArgsFile()));
}

TEST_F(NetworkDriveTest, TheDriveListIsReadOnceTheToolHasFinished) {
  // The stand-in takes a moment and leaves a mark as it ends: a mount that is done.
  const QString mark = root.path() + "/mounted";
  FakeTool("sleep 0.3\ntouch \"" + mark.toUtf8() + "\"");
  std::vector<bool> mounted_when_read;
  fs.on_mount_points = [&] { mounted_when_read.push_back(QFile::exists(mark)); };
  AnswerDialog(QString("sftp://server/folder"));
  form->MapNetworkDrive1.UserClick();
  ASSERT_FALSE(mounted_when_read.empty());
  EXPECT_EQ(mounted_when_read, std::vector<bool>(mounted_when_read.size(), true));
  for (const auto& box : services.boxes.shown) ADD_FAILURE() << box.text.toStdString();
}

TEST_F(NetworkDriveTest, AFailureShowsTheToolsErrorText) {
  struct Case {
    const char* body;
    bool mount;
    const char* heading;
    const char* error_text;
  };
  const Case cases[] = {
      {"echo 'gio: smb://server/share: Failed to mount Windows share: Connection refused' >&2\n"
       "exit 2",
       true, "Could Not Map Network Drive:",
       "gio: smb://server/share: Failed to mount Windows share: Connection refused"},
      {"echo 'gio: file:///mnt/x: Containing mount for file not found' >&2\nexit 2", false,
       "Could Not Disconnect Network Drive:",
       "gio: file:///mnt/x: Containing mount for file not found"},
      // Nothing said: how it ended.
      {"exit 3", true, "Could Not Map Network Drive:", "exit code 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    services.boxes.shown.clear();
    FakeTool(c.body);
    int reads = 0;
    fs.on_mount_points = [&] { ++reads; };
    AnswerDialog(QString(c.mount ? "smb://server/share" : "/mnt/x"));
    (c.mount ? form->MapNetworkDrive1 : form->DisconnectNetworkDrive1).UserClick();
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].type, form::MsgType::Error);
    EXPECT_TRUE(services.boxes.shown[0].text.startsWith(c.heading));
    EXPECT_TRUE(services.boxes.shown[0].text.contains(c.mount ? "smb://server/share" : "/mnt/x"));
    EXPECT_TRUE(services.boxes.shown[0].text.endsWith(c.error_text))
        << services.boxes.shown[0].text.toStdString();
    EXPECT_GE(reads, 1);  // the list is read again after a failure too
    EXPECT_EQ(form::Services::App().ScreenCursor(), form::Cursor::Default);
  }
}

}  // namespace
}  // namespace qv::test
