// The file and folder commands of the Folder Selection page: the pop-up menus of the file and
// folder lists with their captions and enabling, Open (view or launch), Delete File for one or
// many entries (plain files or archive entries), Show File Details, Refresh File Listing,
// Create Folder and Delete Folder.
#include <QFileInfo>
#include <any>

#include "engine/DosDateTime.h"
#include "form/Services.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "report/Texts.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

using texts::kReady;
const QString kOpenFile = QStringLiteral("Open File");
const QString kDeleteFile = QStringLiteral("Delete File");
const QString kLaunchPrefix = QStringLiteral("Launch: ");
const QString kViewPrefix = QStringLiteral("View: ");
const QString kDeleteFilePrefix = QStringLiteral("Delete File: ");
const QString kDeleteCountPrefix = QStringLiteral("Delete ");
const QString kDeleteCountSuffix = QStringLiteral(" Files");
const QString kDeleteFolderPrefix = QStringLiteral("Delete: ");
const QString kAskDelete = QStringLiteral("Are you sure you want to delete ");
const QString kAskFileLead = QStringLiteral("\n\tFile: ");
const QString kAskAttrLead = QStringLiteral("\n\tAttr: ");
const QString kAskManyLead = QStringLiteral("these ");
const QString kAskManyTail = QStringLiteral(" files?");
using report::texts::kFileDeleted;
using texts::kCouldNotDeleteFile;
using texts::kCouldNotDeleteFolder;
using texts::kCouldNotOpenFile;
using texts::kDeletingFile;
using texts::kDeletingFolder;
const QString kAskFolderLead = QStringLiteral("Are you sure you want to delete:\nFolder: ");
const QString kAskFolderTail = QStringLiteral("\nand all of its contents?");
const QString kDeletingEntries = QStringLiteral("Deleting");
const QString kExtractingEntry = QStringLiteral("Extracting");
using texts::kBuildBatchListsTab;
const QString kDetailTitle = QStringLiteral("Detail File Information:             \r") +
                             QString(61, u'-') + QStringLiteral("\r");
const QString kDetailName = QStringLiteral("Name: \t");
const QString kDetailSize = QStringLiteral("Size: \t");
const QString kDetailDate = QStringLiteral("Date: \t");
const QString kDetailTime = QStringLiteral("Time: \t");
const QString kDetailAttr = QStringLiteral("Attr: \t");
const QString kDetailCompressed = QStringLiteral("Compressed Size: ");
const QStringList kProgramExtensions = {QStringLiteral("exe"), QStringLiteral("bat")};
constexpr int kCaptionNameLength = 75;
constexpr int kDetailLineLength = 255;
constexpr int kLabelWidth = 26;
constexpr int kSourceSide = 1;
constexpr int kTargetSide = 2;


bool InArchiveView(const form::ListBox& list) { return list.FontColor() == form::Color::Red; }

const engine::TFileData* RecordAt(const form::ListBox& list, int index) {
  if (index < 0 || index >= list.Count()) return nullptr;
  return std::any_cast<engine::TFileData>(&list.Data(index));
}

// The entry a one-file command acts on: the one selected entry when exactly one is selected
// (the focused one may be another), else the focused one.
int SingleEntry(const form::ListBox& list) {
  if (list.SelCount() == 1) {
    for (int i = 0; i < list.Count(); ++i) {
      if (list.Selected(i)) return i;
    }
  }
  return list.ItemIndex() < list.Count() ? list.ItemIndex() : -1;
}

}  // namespace

// ---- Pop-up menus and keys ----

void TMainSyncForm::SourceFileListMouseUp(form::MouseButton button) {
  source_auto_drag_ = true;
  if (button != form::MouseButton::Right || !EnablePopUpMenus1.Checked()) return;
  FilePopUpMenu1.SetTag(kSourceSide);
  PrepareFileMenu(SourceFileList, true);
}

void TMainSyncForm::TargetFileListMouseUp(form::MouseButton button) {
  if (button != form::MouseButton::Right || !EnablePopUpMenus1.Checked()) return;
  FilePopUpMenu1.SetTag(kTargetSide);
  if (TargetFileList.Count() == 0) TargetFileList.ClearSelection();
  PrepareFileMenu(TargetFileList, false);
}

void TMainSyncForm::PrepareFileMenu(form::ListBox& list, bool source) {
  const int focused = list.ItemIndex();
  if (focused >= 0 && focused < list.Count()) {
    DeleteFile1.SetEnabled(true);
    const QString entry = list.Text(focused);
    const QString name = DisplayText(entry).left(kCaptionNameLength);
    const QString path = PaneFolder(source ? Pane::Source : Pane::Target) + entry;
    OpenFile1.SetCaption(
        (OpensAsProgram(path, !InArchiveView(list)) ? kLaunchPrefix : kViewPrefix) + name);
    const bool one = list.SelCount() < 2;
    DeleteFile1.SetCaption(one ? kDeleteFilePrefix + name
                               : kDeleteCountPrefix + QString::number(list.SelCount()) +
                                     kDeleteCountSuffix);
    ShowFileDetails1.SetEnabled(one);
    OpenFile1.SetEnabled(one);
  } else {
    for (form::MenuItem* item : {&OpenFile1, &DeleteFile1, &ShowFileDetails1})
      item->SetEnabled(false);
    // The target list keeps the captions of its last opening.
    if (source) {
      OpenFile1.SetCaption(kOpenFile);
      DeleteFile1.SetCaption(kDeleteFile);
    }
  }
  ExpandFolder1.SetEnabled((source ? SourceViewCompressed : TargetViewCompressed).Enabled());
}

void TMainSyncForm::FileListMouseMove(form::ListBox& list) {
  if (list.ItemIndex() >= 0) return;
  for (form::MenuItem* item : {&OpenFile1, &DeleteFile1, &ShowFileDetails1})
    item->SetEnabled(false);
}

void TMainSyncForm::FileListKeyUp(form::ListBox& list, int& key) {
  if (key == form::kKeyReturn && list.SelCount() == 1) {
    OpenFile1Click(&list);
  } else if (key == form::kKeyDelete) {
    DeleteFile1Click(&list);
  }
}

void TMainSyncForm::DirectoryListBoxMouseUp(form::DirectoryListBox& list,
                                            form::MouseButton button) {
  if (button != form::MouseButton::Right || !EnablePopUpMenus1.Checked()) return;
  const bool source = &list == &DirectoryListBox1 || &list == &BatchSDirectoryList;
  const bool main_list = &list == &DirectoryListBox1 || &list == &DirectoryListBox2;
  if (main_list && list.ItemIndex() < 0) return;
  DirPopUpMenu1.SetTag(source ? kSourceSide : kTargetSide);
  // The batch page's lists leave the caption as it was.
  if (main_list)
    DeleteLocalDir1.SetCaption(kDeleteFolderPrefix + DisplayText(list.Items()[list.ItemIndex()]));
}

// ---- Open ----

bool TMainSyncForm::IsLaunchable(const QString& path, bool on_disk) {
  // An entry still inside an archive can only be judged by its name.
  if (!on_disk) return kProgramExtensions.contains(QFileInfo(path).suffix().toLower());
  // Mounts of foreign file systems (CIFS, NTFS, FAT) give nearly every file the execute
  // bit: only a file that is a program by its first bytes is started.
  if (!Fs->IsExecutable(Std(path))) return false;
  auto reader = Fs->OpenForRead(Std(path));
  if (!reader.ok()) return false;
  char head[4] = {};
  const auto got = reader.value->Read(head, sizeof head);
  if (!got.ok()) return false;
  const std::string_view start(head, static_cast<size_t>(got.value));
  return start == std::string_view("\x7f" "ELF", 4) || start.substr(0, 2) == "#!";
}

bool TMainSyncForm::OpensAsProgram(const QString& path, bool on_disk) {
  return kProgramExtensions.contains(QFileInfo(path).suffix().toLower()) ||
         IsLaunchable(path, on_disk);
}

bool TMainSyncForm::OpenOrLaunchFile(const QString& path) {
  int result = platform::kOk;
  if (IsLaunchable(path, true)) {
    // The program starts in its own folder, with no arguments and no shell between.
    result = Fs->StartProgram(Std(path), {}, platform::FolderOf(Std(path)));
  } else {
    // A Windows program or batch file is started by the desktop's application for its type
    // where one is installed (such as Wine); it is never run as a shell script.
    result = Fs->OpenDocument(Std(path));
  }
  if (result == platform::kOk) return true;
  ReportError(kCouldNotOpenFile.leftJustified(kLabelWidth) + path, ErrorKind::Notice);
  return false;
}

void TMainSyncForm::OpenFile1Click(form::ListBox* from_key) {
  form::ListBox& list = from_key ? *from_key : FileListOfSide(FilePopUpMenu1.Tag());
  const bool source = &list == &SourceFileList;
  const int entry_index = SingleEntry(list);
  if (list.Count() > 0 && entry_index >= 0) {
    const QString entry = list.Text(entry_index);
    if (InArchiveView(list)) {
      // The entry is taken out into the emptied work folder and opened from there.
      PrepareTempFolder();
      form::Services::App().ProcessMessages();
      ZipControl.SetZipFileName(ArchiveNameFor(source ? kSourceSide : kTargetSide));
      ZipControl.SetExtractDirectory(WithSeparator(TempFolder));
      ZipControl.SetPassword(PassWordName.Text());
      ZipControl.FilesToProcess() = QStringList{entry};
      const int result = ZipControl.ZipExtract(zip::kExtractAll);
      if (RunZipOperation(result, kExtractingEntry) == 0)
        OpenOrLaunchFile(WithSeparator(TempFolder) + entry);
    } else {
      OpenOrLaunchFile(PaneFolder(source ? Pane::Source : Pane::Target) + entry);
    }
  }
  StatusMsg(kReady);
}

// ---- Delete File ----

void TMainSyncForm::DeleteFile1Click(form::ListBox* from_key) {
  form::ListBox& list = from_key ? *from_key : FileListOfSide(FilePopUpMenu1.Tag());
  const bool source = &list == &SourceFileList;
  const Pane pane = source ? Pane::Source : Pane::Target;
  const QString folder = PaneFolder(pane);
  if (list.Count() > 0 && !folder.isEmpty()) {
    DeleteMultipleFiles(&DeleteFile1, list, folder);
    BuildFileListing(pane);
    ShowFreeSpaceAfterDelete(source);
    if (PaneFolder(Pane::Source) == PaneFolder(Pane::Target))
      BuildFileListing(source ? Pane::Target : Pane::Source);
  }
  StatusMsg(kReady);
}

void TMainSyncForm::DeleteMultipleFiles(form::Control* sender, form::ListBox& list,
                                        const QString& folder_in) {
  const QString folder = WithSeparator(folder_in);
  const int selected = list.SelCount();
  // Nothing selected: nothing would be deleted, so nothing is asked either.
  if (selected == 0) return;
  const bool archive_view = InArchiveView(list);
  const Pane pane = &list == &SourceFileList ? Pane::Source : Pane::Target;

  if (sender != &ConsolidateFolder1) {
    QString question;
    if (selected == 1) {
      const int index = SingleEntry(list);
      const QString entry = list.Text(index);
      auto letters = Fs->GetAttrLetters(Std(folder + entry));
      const engine::TFileData* record = RecordAt(list, index);
      const QString attributes =
          letters.ok() ? Q(letters.value) : (record ? record->AttrLetters : QString());
      question = kAskFileLead + UpperDisplayText(entry) + kAskAttrLead + attributes;
    } else {
      question = kAskManyLead + QString::number(selected) + kAskManyTail;
    }
    if (form::Services::Messages().MessageDlg(kAskDelete + question, form::MsgType::Warning,
                                              form::kMbYes | form::kMbNo) != form::ModalResult::Yes)
      return;
  }

  SetCursor(engine::CursorKind::Busy);
  SwitchRunControls(false);
  const bool was_running = Run.RunInProgress;
  Run.RunInProgress = true;
  if (archive_view) {
    ZipControl.FilesToProcess().clear();
  } else {
    SetCurrentArchive(QString());
  }

  // The entries are copied first: the list may be re-listed while the loop runs.
  struct Chosen {
    QString name;
    engine::TFileData record;
  };
  std::vector<Chosen> chosen;
  for (int i = 0; i < list.Count(); ++i) {
    if (!list.Selected(i)) continue;
    const engine::TFileData* record = RecordAt(list, i);
    chosen.push_back({list.Text(i), record ? *record : engine::TFileData{}});
  }

  for (const Chosen& entry : chosen) {
    StatusMsg(kDeletingFile + entry.name);
    if (CheckStop() > 0) break;
    if (archive_view) {
      ZipControl.FilesToProcess().append(entry.name);
      continue;
    }
    const QString path = folder + entry.name;
    auto before = Fs->Stat(Std(path));
    Fs->SetAttrLetters(Std(path), "");
    if (Fs->DeleteFile(Std(path)) == platform::kOk) {
      AddReportEntry(entry.name, folder, QString::number(entry.record.FileSize),
                     DosTimeText(entry.record.FileTime), kFileDeleted,
                     ReportDeletions);
    } else {
      // A file that stays keeps its permissions as they were.
      if (before.ok() && before.value.kind == platform::EntryKind::kFile)
        Fs->SetPermissions(Std(path), before.value.mode);
      ReportError(kCouldNotDeleteFile.leftJustified(kLabelWidth) + folder + entry.name,
                  ErrorKind::Notice);
    }
  }

  if (archive_view && !ZipControl.FilesToProcess().isEmpty()) {
    const QString archive = ArchiveNameForFolder(folder);
    ZipControl.SetZipFileName(archive);
    // An archive that cannot be read counts no entries: it is never deleted for that.
    const int entries = ZipControl.ZipCount();
    if (entries > 0 && ZipControl.FilesToProcess().size() == entries) {
      // Every entry goes: the archive file itself goes, and the list shows plain files.
      ZipControl.FilesToProcess().clear();
      Fs->DeleteFile(Std(archive));
      SetCurrentArchive(QString());
      Run.RunInProgress = was_running;
      ViewBoxOf(pane).SetChecked(false);
      Run.RunInProgress = true;
    } else {
      RunZipOperation(ZipControl.ZipDelete(), kDeletingEntries);
      ZipControl.SetTag(pane == Pane::Source ? kSourceSide : kTargetSide);
      SetCurrentArchive(archive);
      ListArchive(pane);
    }
  }

  SwitchRunControls(true);
  Run.RunInProgress = was_running;
  // A stop ends this command only; a consolidation that called it keeps its own stop.
  if (sender != &ConsolidateFolder1) Run.StopState = 0;
  StatusMsg(kReady);
  SetCursor(engine::CursorKind::Idle);
}

void TMainSyncForm::ShowFreeSpaceAfterDelete(bool source_side) {
  const QString source = PaneFolder(Pane::Source);
  const QString target = PaneFolder(Pane::Target);
  const bool same_drive =
      !source.isEmpty() && !target.isEmpty() && Fs->SameFileSystem(Std(source), Std(target));
  // The source label always; the target label for the target side, or as a copy of the
  // source's when both lie on the same drive.
  const int64_t source_free = source.isEmpty() ? -1 : Fs->FreeSpace(Std(source));
  if (!source.isEmpty())
    SDriveSpaceValue.SetCaption(source_free < 0 ? texts::kUnknown : FormatSize(source_free));
  if (target.isEmpty()) return;
  if (!source_side) {
    Run.TargetFreeSpace = Fs->FreeSpace(Std(target));
  } else if (same_drive) {
    Run.TargetFreeSpace = source_free;
  } else {
    return;
  }
  ShowTargetFreeSpace();
}

// ---- Show File Details ----

void TMainSyncForm::ShowFileDetails1Click() {
  form::ListBox& list = FileListOfSide(FilePopUpMenu1.Tag());
  if (list.Count() == 0) return;
  const engine::TFileData* record = RecordAt(list, SingleEntry(list));
  if (record == nullptr) return;
  const QDateTime when = engine::DosToDateTime(record->FileTime);
  QStringList lines = {
      kDetailTitle,
      (kDetailName + DisplayText(record->FileName)).left(kDetailLineLength),
      kDetailSize + FormatSize(record->FileSize),
      kDetailDate + platform::FormatShortDate(Formats, when.date()),
      kDetailTime + platform::FormatLongTime(Formats, when.time()),
      kDetailAttr + record->AttrLetters,
  };
  if (record->CompressedSize >= 1)
    lines << QString() << kDetailCompressed + FormatSize(record->CompressedSize);
  form::Services::Messages().MessageDlg(lines.join(u'\r'), form::MsgType::Information, form::kMbOk);
}

// ---- Folder commands ----

form::DirectoryListBox& TMainSyncForm::FolderCommandList() {
  const bool batch_page = TabSet1.TabIndex() >= 0 && TabSet1.TabIndex() < TabSet1.Tabs().size() &&
                          TabSet1.Tabs()[TabSet1.TabIndex()] == kBuildBatchListsTab;
  if (DirPopUpMenu1.Tag() == kSourceSide)
    return batch_page ? BatchSDirectoryList : DirectoryListBox1;
  return batch_page ? BatchTDirectoryList : DirectoryListBox2;
}

void TMainSyncForm::RefreshFileListing1Click() {
  const bool source = DirPopUpMenu1.Tag() == kSourceSide;
  form::DirectoryListBox& list = source ? DirectoryListBox1 : DirectoryListBox2;
  list.Update();
  BuildFileListing(source ? Pane::Source : Pane::Target);
  StatusMsg(kReady);
}

void TMainSyncForm::RefreshOtherMainList(form::DirectoryListBox& changed) {
  for (form::DirectoryListBox* list : {&DirectoryListBox1, &DirectoryListBox2}) {
    if (list == &changed || list->Directory().isEmpty()) continue;
    // A folder that went with a deleted tree gives way to the nearest one still there.
    QString folder = list->Directory();
    while (!Fs->FolderExists(Std(folder)) && folder != QStringLiteral("/"))
      folder = Q(platform::WithoutTrailingSeparator(platform::FolderOf(Std(folder))));
    if (folder != list->Directory()) {
      list->SetDirectory(folder);
      continue;
    }
    list->Update();
    BuildFileListing(list == &DirectoryListBox1 ? Pane::Source : Pane::Target);
  }
}

void TMainSyncForm::CreateDirectory1Click() {
  form::DirectoryListBox& list = FolderCommandList();
  const QString start = list.Directory();
  const std::optional<QString> chosen = form::Services::Dialog().SelectFolder(start, true);
  if (!chosen || chosen->isEmpty()) return;
  const QString path = Q(platform::WithoutTrailingSeparator(Std(*chosen)));
  // The dialog creates a missing folder only on the user's Yes.
  if (!Fs->FolderExists(Std(path))) return;
  if (path != start) {
    list.SetDirectory(path);
  } else {
    list.Update();
  }
  // The other pane may show the new folder's parent: it reads its tree again.
  const QString source = DirectoryListBox1.Directory();
  const QString target = DirectoryListBox2.Directory();
  if (!source.isEmpty() && !target.isEmpty() && Fs->SameFileSystem(Std(source), Std(target)))
    RefreshOtherMainList(list);
  StatusMsg(kReady);
}

void TMainSyncForm::DeleteLocalDir() {
  SetCurrentArchive(QString());
  form::DirectoryListBox& list = FolderCommandList();
  const int focused = list.ItemIndex();
  // Never the first entry (the root) and never a drive's root (a mount point).
  if (focused <= 0) return;
  QString path = list.ItemPath(focused);
  if (path.isEmpty() || Q(Fs->MountPointOf(Std(path))) == WithSeparator(path)) return;

  StatusMsg(kDeletingFolder + Q(platform::FileNameOf(Std(path))));
  list.SetDirectory(path);
  const QString question = kAskFolderLead + DisplayText(path) + kAskFolderTail;
  if (form::Services::Messages().MessageDlg(question, form::MsgType::Confirmation,
                                            form::kMbYes | form::kMbNo) != form::ModalResult::Yes) {
    StatusMsg(kReady);
    return;
  }

  SetCursor(engine::CursorKind::Busy);
  SwitchRunControls(false);
  // RunInProgress is the deletion's go-on flag, and lets the deletions reach the report.
  Run.RunInProgress = true;
  // The chosen folder is the root of what goes: nothing below it is reached through a link,
  // even one put there while the tree is being deleted.
  const bool anchored_here = AnchorCommandFolder(path);
  // The program's own folders go with no tree that holds them: the rest of the tree goes,
  // they and the folders above them stay.
  ProtectProgramFolders();
  bool deleted = false;
  if (DeleteFolderContents(path)) {
    if (IsProtectedFromDeletion(path) || HoldsProtectedFolder(path)) {
      StatusMsg(kReady);
    } else if (RemoveFolder(path)) {
      deleted = true;
      path = Q(platform::WithoutTrailingSeparator(platform::FolderOf(Std(path))));
    } else {
      ReportError(kCouldNotDeleteFolder.leftJustified(kLabelWidth) + path, ErrorKind::Notice);
    }
  }
  Run.RunInProgress = false;
  if (anchored_here) Fs->ReleaseAnchors();
  ShowFreeSpaceAfterDelete(&list == &DirectoryListBox1);

  list.SetDirectory(path);
  SetCursor(engine::CursorKind::Idle);
  if (deleted) RefreshOtherMainList(list);

  Run.StopState = 0;
  StatusMsg(kReady);
  SwitchRunControls(true);
}

void TMainSyncForm::WireFileCommandHandlers() {
  SourceFileList.OnMouseDown = [this](form::MouseButton, form::ShiftState, int, int) {
    SourceFileListMouseDown();
  };
  SourceFileList.OnMouseUp = [this](form::MouseButton b, form::ShiftState, int, int) {
    SourceFileListMouseUp(b);
  };
  TargetFileList.OnMouseUp = [this](form::MouseButton b, form::ShiftState, int, int) {
    TargetFileListMouseUp(b);
  };
  for (form::ListBox* list : {&SourceFileList, &TargetFileList}) {
    list->OnMouseMove = [this, list](form::ShiftState, int, int) { FileListMouseMove(*list); };
    list->OnKeyUp = [this, list](int& key, form::ShiftState) { FileListKeyUp(*list, key); };
  }
  for (form::DirectoryListBox* list :
       {&DirectoryListBox1, &DirectoryListBox2, &BatchSDirectoryList, &BatchTDirectoryList}) {
    list->OnMouseUp = [this, list](form::MouseButton b, form::ShiftState, int, int) {
      DirectoryListBoxMouseUp(*list, b);
    };
  }
  OpenFile1.OnClick = [this] { OpenFile1Click(); };
  DeleteFile1.OnClick = [this] { DeleteFile1Click(); };
  ShowFileDetails1.OnClick = [this] { ShowFileDetails1Click(); };
  RefreshFileListing1.OnClick = [this] { RefreshFileListing1Click(); };
  CreateDirectory1.OnClick = [this] { CreateDirectory1Click(); };
  DeleteLocalDir1.OnClick = [this] { DeleteLocalDir(); };
  MapNetworkDrive1.OnClick = [this] { MapNetworkDrive1Click(); };
  DisconnectNetworkDrive1.OnClick = [this] { DisconnectNetworkDrive1Click(); };
}

}  // namespace qv::ui
