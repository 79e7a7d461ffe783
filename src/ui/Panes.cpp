// The drive and folder panes of the Folder Selection page.
#include <QCollator>
#include <QDir>
#include <QUrl>
#include <algorithm>

#include "form/Services.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {
const QString kFolderMissing = QStringLiteral("Folder Does Not Exist:");
constexpr int kLabelWidth = 26;
using texts::kPairSeparator;
}  // namespace

QStringList TMainSyncForm::SubFolderNames(const QString& dir) const {
  QStringList names;
  // A run moves the lists through the whole tree; they show their sub-folders again when
  // it ends (the Synchronize command updates them). Without a display an unattended run
  // ends the program when it is over: nobody ever looks at them then.
  if (Run.RunInProgress || PanesLeftToRun) return names;
  if (UnattendedRun && !form::Services::App().HasDisplay()) return names;
  auto listed = Fs->ListSubFolders(Std(dir));
  if (!listed.ok()) return names;
  for (const std::string& name : listed.value) {
    if (name.empty() || name[0] == '.') continue;
    names.append(Q(name));
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(names.begin(), names.end(),
            [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return names;
}

void TMainSyncForm::FillDriveBoxes() {
  QStringList drives;
  for (const platform::MountInfo& m : Fs->MountPoints()) drives.append(Q(m.mount_point));
  for (form::DriveComboBox* box : {&SourceDriveBox, &TargetDriveBox}) box->SetItems(drives);
  SyncDriveBox(SourceDriveBox, DirectoryListBox1.Directory());
  SyncDriveBox(TargetDriveBox, DirectoryListBox2.Directory());
}

void TMainSyncForm::SyncDriveBox(form::DriveComboBox& box, const QString& dir) {
  if (dir.isEmpty()) return;
  const QString mount = Q(Fs->MountPointOf(Std(dir)));
  const int index = box.Items().indexOf(mount);
  if (index < 0) return;
  // Showing the folder's drive is not a choice of the user: no handler runs.
  auto handler = std::move(box.OnChange);
  box.SetItemIndex(index);
  box.OnChange = std::move(handler);
}

void TMainSyncForm::DirectoryListBox1Change(form::DirectoryListBox& list) {
  const bool source = &list == &DirectoryListBox1;
  (source ? SyncSource : SyncTarget).SetCaption(list.Directory());
  if (&list == &DirectoryListBox1 || &list == &DirectoryListBox2)
    ShowFolderInBox(source ? SourceFolderBox : TargetFolderBox, list.Directory());
  if (PanesLeftToRun) {
    // Nothing shows this pane before the run lists the folder itself; rows of the folder
    // left are not kept in its place.
    PaneList(source ? Pane::Source : Pane::Target).Clear();
    NormalizeIncludeString();
  } else if (form::Services::App().ScreenCursor() == form::Cursor::Default && Run.BusyDepth == 0) {
    StatusMsg(texts::kWorking);
    const bool count_busy = Run.StopState == 0;
    if (count_busy) SetCursor(engine::CursorKind::Busy);
    BuildFileListing(source ? Pane::Source : Pane::Target);
    if (count_busy) SetCursor(engine::CursorKind::Idle);
  }
  // A run moves the lists folder by folder; the drive boxes follow once it is over.
  if (!Run.RunInProgress) SyncDriveBox(source ? SourceDriveBox : TargetDriveBox, list.Directory());
  StatusMsg(texts::kReady);
  ClearDeltaButtonClick();
}

void TMainSyncForm::DriveFallback(form::DriveComboBox& box) {
  // A box left without a drive falls back to the root file system.
  if (!box.Drive().isEmpty()) return;
  const int root = box.Items().indexOf(QStringLiteral("/"));
  if (root >= 0) box.SetItemIndex(root);
}

void TMainSyncForm::DirectoryListBox1Click() {
  DriveFallback(SourceDriveBox);
  Run.RunInProgress = false;
  RunBatchList.SetChecked(false);
}

void TMainSyncForm::DirectoryListBox2Click() {
  DriveFallback(TargetDriveBox);
  Run.RunInProgress = false;
  RunBatchList.SetChecked(false);
}

void TMainSyncForm::DriveBoxChosen(form::DriveComboBox& box, form::DirectoryListBox& list) {
  DriveFallback(box);
  const QString drive = box.Drive();
  if (drive.isEmpty()) return;
  // Choosing a drive moves the folder list to it, unless the list already shows a folder
  // on it. A list that shows no folder yet is on no drive at all.
  if (list.Directory().isEmpty() || Q(Fs->MountPointOf(Std(list.Directory()))) != drive)
    list.SetDirectory(drive);
}

void TMainSyncForm::ShowFolderInBox(form::Edit& box, const QString& folder) {
  folder_box_checked_.insert(&box, folder);
  box.SetText(folder);
}

QString TMainSyncForm::TypedFolder(const QString& text, const QString& current) const {
  QString path = text.trimmed();
  // A folder dragged or copied from a file manager comes as a file URL.
  if (path.startsWith(QLatin1String("file://"))) path = QUrl(path).toLocalFile();
  if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
    path = QDir::homePath() + path.mid(1);
  if (path.isEmpty()) return path;
  if (!QDir::isAbsolutePath(path)) {
    if (current.isEmpty()) return QString();
    path = current + u'/' + path;
  }
  return QDir::cleanPath(path);
}

bool TMainSyncForm::FolderBoxEntered(form::Edit& box) {
  const bool source = &box == &SourceFolderBox;
  form::DirectoryListBox& list = source ? DirectoryListBox1 : DirectoryListBox2;
  const QString text = box.Text();
  // The text was checked already (or shows the current folder): nothing to do. This also
  // keeps the message box, which takes the focus from the box, from being asked twice.
  if (text == folder_box_checked_.value(&box)) return false;
  folder_box_checked_.insert(&box, text);
  if (Run.RunInProgress || Run.BusyDepth > 0) return false;
  const QString folder = TypedFolder(text, list.Directory());
  if (text.trimmed().isEmpty()) {
    ShowFolderInBox(box, list.Directory());
    return false;
  }
  if (folder.isEmpty() || !Fs->FolderExists(Std(folder))) {
    form::Services::Messages().MessageDlg(
        kFolderMissing.leftJustified(kLabelWidth) + text.trimmed(), form::MsgType::Warning,
        form::kMbOk);
    return false;
  }
  if (folder != list.Directory()) list.SetDirectory(folder);
  ShowFolderInBox(box, list.Directory());
  // As a choice in the folder list.
  if (source) {
    DirectoryListBox1Click();
  } else {
    DirectoryListBox2Click();
  }
  return true;
}

void TMainSyncForm::FolderButtonClick(form::Edit& box) {
  const bool source = &box == &SourceFolderBox;
  form::DirectoryListBox& list = source ? DirectoryListBox1 : DirectoryListBox2;
  const std::optional<QString> chosen =
      form::Services::Dialog().SelectFolder(list.Directory(), false);
  if (!chosen || chosen->isEmpty()) return;
  box.SetText(*chosen);
  FolderBoxEntered(box);
}

void TMainSyncForm::ShowHomeInEmptyPanes() {
  // The last pair shown, where its folders still exist.
  const QString last = RecentFolder1.Caption();
  const int mark = last.indexOf(kPairSeparator);
  if (mark > 0) {
    const QString pair[] = {last.left(mark), last.mid(mark + kPairSeparator.size())};
    form::DirectoryListBox* lists[] = {&DirectoryListBox1, &DirectoryListBox2};
    for (int side = 0; side < 2; ++side) {
      if (lists[side]->Directory().isEmpty() && !pair[side].isEmpty() &&
          Fs->FolderExists(Std(pair[side])))
        lists[side]->SetDirectory(pair[side]);
    }
  }
  const QString home = QDir::homePath();
  if (!Fs->FolderExists(Std(home))) return;
  for (form::DirectoryListBox* list :
       {&DirectoryListBox1, &DirectoryListBox2, &BatchSDirectoryList, &BatchTDirectoryList}) {
    if (list->Directory().isEmpty()) list->SetDirectory(home);
  }
}

void TMainSyncForm::SourceDriveBoxClick() { DriveBoxChosen(SourceDriveBox, DirectoryListBox1); }

void TMainSyncForm::TargetDriveBoxClick() { DriveBoxChosen(TargetDriveBox, DirectoryListBox2); }

void TMainSyncForm::RefreshDriveList1Click() {
  form::DriveComboBox& box = drive_popup_box_ ? *drive_popup_box_ : SourceDriveBox;
  const int position = box.ItemIndex();
  QStringList drives;
  for (const platform::MountInfo& m : Fs->MountPoints()) drives.append(Q(m.mount_point));
  box.SetItems(drives);
  if (position >= 0 && position < drives.size()) box.SetItemIndex(position);
}

void TMainSyncForm::SwapSourceandTarget1Click() {
  SourceFileList.Clear();
  TargetFileList.Clear();
  if (TabSet1.TabIndex() == 2) {
    const QString s = BatchSDirectoryList.Directory(), t = BatchTDirectoryList.Directory();
    BatchSDirectoryList.SetDirectory(t);
    BatchTDirectoryList.SetDirectory(s);
  } else {
    const QString s = DirectoryListBox1.Directory(), t = DirectoryListBox2.Directory();
    const bool source_view = SourceViewCompressed.Checked();
    const bool target_view = TargetViewCompressed.Checked();
    SourceViewCompressed.SetChecked(false);
    TargetViewCompressed.SetChecked(false);
    DirectoryListBox1.SetDirectory(t);
    DirectoryListBox2.SetDirectory(s);
    TargetViewCompressed.SetChecked(source_view);
    SourceViewCompressed.SetChecked(target_view);
  }
  RunBatchList.SetChecked(false);
}

void TMainSyncForm::WirePaneHandlers() {
  for (form::DirectoryListBox* list :
       {&DirectoryListBox1, &DirectoryListBox2, &BatchSDirectoryList, &BatchTDirectoryList}) {
    list->SubFolderProvider = [this](const QString& dir) { return SubFolderNames(dir); };
  }
  DirectoryListBox1.OnChange = [this] { DirectoryListBox1Change(DirectoryListBox1); };
  DirectoryListBox2.OnChange = [this] { DirectoryListBox1Change(DirectoryListBox2); };
  DirectoryListBox1.OnClick = [this] { DirectoryListBox1Click(); };
  DirectoryListBox2.OnClick = [this] { DirectoryListBox2Click(); };
  SourceDriveBox.OnClick = [this] { SourceDriveBoxClick(); };
  TargetDriveBox.OnClick = [this] { TargetDriveBoxClick(); };
  SourceDriveBox.OnMouseUp = [this](form::MouseButton b, form::ShiftState, int, int) {
    if (b == form::MouseButton::Right) drive_popup_box_ = &SourceDriveBox;
  };
  TargetDriveBox.OnMouseUp = [this](form::MouseButton b, form::ShiftState, int, int) {
    if (b == form::MouseButton::Right) drive_popup_box_ = &TargetDriveBox;
  };
  RefreshDriveList1.OnClick = [this] { RefreshDriveList1Click(); };
  for (form::Edit* box : {&SourceFolderBox, &TargetFolderBox}) {
    box->OnKeyDown = [this, box](int& key, form::ShiftState) {
      if (key != form::kKeyReturn) return;
      FolderBoxEntered(*box);
      key = 0;  // Enter in a folder box is not the window's default button
    };
    box->OnExit = [this, box] { FolderBoxEntered(*box); };
  }
  SourceFolderButton.OnClick = [this] { FolderButtonClick(SourceFolderBox); };
  TargetFolderButton.OnClick = [this] { FolderButtonClick(TargetFolderBox); };
  SwapSourceandTarget1.OnClick = [this] { SwapSourceandTarget1Click(); };
  FillDriveBoxes();
}

}  // namespace qv::ui
