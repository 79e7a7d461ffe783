// The batch runner: applying a row of the run grid to the folders and options, the folder
// change with the drive token, the run-mode refresh of the Synchronize button, and the
// run page's controls.
#include <QDir>

#include "batch/BatchAttributes.h"
#include "batch/BatchFile.h"
#include "batch/Scramble.h"
#include "form/Services.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

using namespace batch;  // the column names

namespace {

const QString kDriveToken = QStringLiteral("Zelmor7");
const QString kChangingTo = QStringLiteral("Changing to: ");
using texts::kFolderNotAccessible;
using texts::kReady;
using texts::kSyncLogDefault;
using texts::kUnknown;
constexpr int kLabelWidth = 26;

// Captions of the Synchronize button by mode.
const QString kBatchCaption = QStringLiteral("&Synchronize Batch List");
const QString kCompressReplicate = QStringLiteral("Compress/Replicate &Source to Target");
const QString kExpandReplicate = QStringLiteral("Expand/Replicate &Source to Target");
const QString kReplicate = QStringLiteral("Replicate &Source to Target");
const QString kCompress = QStringLiteral("Compress &Source to Target");
const QString kExpand = QStringLiteral("Expand &Source to Target");
const QString kSynchronize = QStringLiteral("Synchronize &Source to Target");

// Flag columns and the check box each one sets, in the order they are applied.
constexpr FlagColumn kFlagColumns[] = {
    {kIncludeSubFolderOption, &TMainSyncForm::IncludeSubFolderOption},
    {kUpdateFilesOption, &TMainSyncForm::UpdateFilesOption},
    {kAddFilesOption, &TMainSyncForm::AddFilesOption},
    {kCreateSubFolder, &TMainSyncForm::CreateSubFolder},
    {kUseLogFileCheck, &TMainSyncForm::UseLogFileCheck},
    {kReportLogOverwrite, &TMainSyncForm::ReportLogOverwrite},
};

std::optional<int> WholeNumber(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

QString WithoutTrailingSeparator(QString path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

}  // namespace

QString TMainSyncForm::ExpandDriveToken(const QString& path, const form::DirectoryListBox& list) {
  const bool separator_first = !path.isEmpty() && (path[0] == '/' || path[0] == '\\');
  if (!separator_first || path.mid(1, kDriveToken.size()) != kDriveToken) return path;
  // The token and the separator after it give way to the mount point of the list's folder.
  QString rest = path.mid(1 + kDriveToken.size() + 1);
  rest.replace('\\', '/');
  QString mount = Q(Fs->MountPointOf(Std(list.Directory())));
  if (!mount.endsWith('/')) mount += '/';
  return mount + rest;
}

bool TMainSyncForm::ChangeToFolder(const QString& path, form::DirectoryListBox& list) {
  const QString expanded = ExpandDriveToken(path, list);
  if (expanded.isEmpty() || !Fs->FolderExists(Std(expanded))) return false;
  const QString wanted = QDir::cleanPath(expanded);
  for (int attempt = 0; attempt < 2; ++attempt) {
    list.SetDirectory(expanded);
    if (list.Directory() == wanted) return true;
  }
  return false;
}

namespace {

// Selects the drive box entry of the folder's mount point (none when it has none), without
// running the box's handlers: showing the drive is not a choice of the user.
void FollowDrive(platform::Platform& fs, form::DriveComboBox& box, const QString& folder) {
  const QString mount = WithoutTrailingSeparator(Q(fs.MountPointOf(Std(folder))));
  int index = -1;
  const QStringList items = box.Items();
  for (int i = 0; i < items.size(); ++i)
    if (WithoutTrailingSeparator(items[i]) == mount) {
      index = i;
      break;
    }
  auto on_change = std::move(box.OnChange);
  box.SetItemIndex(index);
  box.OnChange = std::move(on_change);
}

}  // namespace

void TMainSyncForm::ReportFolderNotAccessible(const QString& folder) {
  const QString text = kFolderNotAccessible.leftJustified(kLabelWidth) + folder;
  // In a run the item is not done: that is a failure of the run, in its log and in the
  // error log, not only an entry of the Messages list.
  if (batch_pass_of_run_) {
    LogEvent(text, LogAppError);
    Run.OperationFailed = true;
  }
  ReportError(text, ErrorKind::Notice);
}

bool TMainSyncForm::BatchRowsAfterCurrent() const {
  const form::StringGrid& grid = BatchSyncGrid;
  for (int row = grid.Row() + 1; row < grid.RowCount(); ++row) {
    if (!grid.Cell(kSourceFolder, row).isEmpty() && !grid.Cell(kTargetFolder, row).isEmpty())
      return true;
  }
  return false;
}

int TMainSyncForm::InitiateBatchItem(int row) {
  SetCursor(engine::CursorKind::Busy);
  int result = 0;
  form::StringGrid& grid = BatchSyncGrid;
  const bool in_grid = row >= 1 && row < grid.RowCount();
  // A relative folder of a batch list is taken against the current folder once, here: the
  // run anchors its trees by their absolute paths, so that no link met below them, placed
  // before or during the run, can lead a write or a delete elsewhere.
  const auto absolute = [&](const QString& cell) {
    if (cell.isEmpty() || cell.contains(QChar(0))) return cell;
    const bool drive_token =
        (cell[0] == '/' || cell[0] == '\\') && cell.mid(1, kDriveToken.size()) == kDriveToken;
    if (drive_token || platform::IsAbsolutePath(Std(cell))) return cell;
    return Q(platform::MakeAbsolute(Std(cell), Fs->CurrentFolder()));
  };
  const QString source = in_grid ? absolute(grid.Cell(kSourceFolder, row)) : QString();
  const QString target = in_grid ? absolute(grid.Cell(kTargetFolder, row)) : QString();

  if (source.isEmpty() || target.isEmpty()) {
    RunBatchList.SetChecked(false);
    result = -1;
  } else if (grid.Cell(kSourceFolder, 1).isEmpty() || grid.Cell(kTargetFolder, 1).isEmpty()) {
    RunBatchList.SetEnabled(false);
    RunBatchList.SetChecked(false);
    result = -1;
  } else {
    // Making the row current is this very application: the grid's click must not repeat it.
    initiating_batch_item_ = true;
    grid.SetRow(row);
    initiating_batch_item_ = false;
    // A path holding a control character would reach the system cut short: never applied.
    // So is a row with a number column that holds no number (said once, as it is loaded).
    QString refusal = RowRefusal(grid.RowTexts(row), row);
    if (refusal.isEmpty()) refusal = RowValueProblem(grid.RowTexts(row), row);
    if (!refusal.isEmpty()) {
      ReportError(refusal, ErrorKind::Notice);
      RecordFailure(refusal, true);
      SetCursor(engine::CursorKind::Idle);
      return 1;
    }
    SyncSource.SetCaption(source);
    SyncTarget.SetCaption(target);
    form::Services::App().ProcessMessages();
    StatusMsg(kChangingTo + source);
    try {
      if (ChangeToFolder(source, DirectoryListBox1)) {
        grid.SetCell(kSourceFolder, row, DirectoryListBox1.Directory());
      } else {
        ReportFolderNotAccessible(source);
        result = 1;
      }
      const int64_t source_free = Fs->FreeSpace(Std(DirectoryListBox1.Directory()));
      SDriveSpaceValue.SetCaption(source_free < 0 ? kUnknown : FormatSize(source_free));
      if (result == 0) {
        StatusMsg(kChangingTo + target);
        const QString expanded = ExpandDriveToken(target, DirectoryListBox2);
        bool accessible = ChangeToFolder(target, DirectoryListBox2);
        if (!accessible) {
          // A missing target on a mounted file system is made by the run.
          const std::string root = Fs->MountPointOf(Std(expanded));
          accessible = !expanded.isEmpty() && Fs->FolderExists(root);
        }
        if (accessible) {
          grid.SetCell(kTargetFolder, row, expanded);
        } else {
          ReportFolderNotAccessible(target);
          result = 1;
        }
      }
      Run.TargetFreeSpace = Fs->FreeSpace(Std(DirectoryListBox2.Directory()));
      ShowTargetFreeSpace();
    } catch (...) {
      // An unexpected failure ends the folder step with the result reached so far.
    }
    ApplyBatchRow(grid, row);
  }

  if (ListingHold == 0) {
    FollowDrive(*Fs, SourceDriveBox, DirectoryListBox1.Directory());
    FollowDrive(*Fs, TargetDriveBox, DirectoryListBox2.Directory());
  }
  SyncSource.SetCaption(DirectoryListBox1.Directory());
  SyncTarget.SetCaption(DirectoryListBox2.Directory());
  SetCursor(engine::CursorKind::Idle);
  return result;
}

void TMainSyncForm::ApplyBatchRow(form::StringGrid& grid, int row) {
  auto cell = [&](int col) { return grid.Cell(col, row); };
  auto flag = [&](int col) { return IsFlagOn(cell(col)); };

  // 1. Attributes; a field that is not a number ends the application of the row here, and
  // so for the other number fields below.
  const QString attributes = cell(kFileAttributes);
  const std::optional<int> mask = attributes.isEmpty() ? 0 : WholeNumber(attributes);
  if (!mask) return;
  for (const AttributeBit& a : kAttributeBits) (this->*a.box).SetChecked((*mask & a.bit) != 0);

  // 2. Date mode.
  if (!cell(kDateMode).isEmpty()) {
    const std::optional<int> mode = WholeNumber(cell(kDateMode));
    if (!mode) return;
    if (*mode == 1) {
      UseDatesFromTo.SetChecked(true);
      UseDateFrom.SetText(cell(kUseDateFrom));
      UseDateTo.SetText(cell(kUseDateTo));
    } else if (*mode == 2) {
      UseDatesNoDays.SetChecked(true);
      PastDaysCount.SetText(cell(kPastDaysCount));
    } else if (*mode == 3) {
      UseDatesAll.SetChecked(true);
    }
  }

  // 3-6. Patterns, size limits, the log.
  IncludeString.SetText(cell(kIncludeString));
  ExcludeString.SetText(cell(kExcludeString));
  UpdateExcludeList(ExcludeString);
  MaxFileSize.SetText(cell(kMaxFileSize));
  MinFileSize.SetText(cell(kMinFileSize));
  LogFileName.SetText(cell(kLogFileName).isEmpty() ? kSyncLogDefault : cell(kLogFileName));
  ReportLogOverwrite.SetChecked(flag(kReportLogOverwrite2));

  // 7. Flags; column 20 comes after column 23 and so decides the overwrite switch.
  for (const FlagColumn& f : kFlagColumns) (this->*f.box).SetChecked(flag(f.col));

  // 8-9. Delete Unmatched without the replicate notice, then replication, which needs it.
  SetDeleteUnmatchedQuietly(flag(kDeleteUnmatched) || flag(kReplicateFolders));
  ReplicateFolders.SetChecked(flag(kReplicateFolders));

  // 10. The row keeps the deletion warning delay in force.
  grid.SetCell(kDeleteWarningDelay, row, QString::number(DeleteUnmatched.Tag()));

  // 11-12. Compression.
  UseCompression.SetChecked(flag(kUseCompression));
  for (auto [col, group] : {std::pair{int(kCompressExpand), &CompressExpand},
                            {int(kCompressionSpeed), &CompressionSpeed}}) {
    if (cell(col).isEmpty()) continue;
    const std::optional<int> index = WholeNumber(cell(col));
    if (!index) return;
    if (*index >= 0 && *index < group->Items().size()) group->SetItemIndex(*index);
  }

  // 13. An empty password column leaves the password in force.
  if (!cell(kPassWordName).isEmpty()) PassWordName.SetText(UnscramblePassword(cell(kPassWordName)));
}

void TMainSyncForm::RunBatchListClick(form::Control* sender) {
  // 1. Batch activation.
  if (ListingHold == 0 && sender != &DeleteUnmatched && sender != &ReplicateFolders) {
    if (RunBatchList.Checked() && RunBatchList.Enabled()) {
      InitiateBatchItem(1);
      if (RunBatchList.Checked()) {
        RefreshFileListings();
        EnableFileOptionControls(false);
        PassWordName.SetEnabled(false);
        for (form::CheckBox* box : {&SyncOptReplicate, &ReplicateFolders, &DeleteUnmatched})
          box->SetEnabled(false);
      }
    } else if (RunBatchList.Enabled() && !RunBatchList.Checked()) {
      DeleteUnmatched.SetChecked(false);
    }
  }

  // 2. The Synchronize button's caption and colours.
  if (RunBatchList.Checked()) {
    if (RunBatchList.Enabled()) SyncButton.SetCaption(kBatchCaption);
    return;
  }
  const bool replicate = ReplicateFolders.Checked();
  if (UseCompression.Checked()) {
    SyncOptUseCompression.SetFontColor(form::Color::Red);
    const QStringList modes = CompressExpand.Items();
    const int mode = CompressExpand.ItemIndex();
    if (mode >= 0 && mode < modes.size()) SyncOptUseCompression.SetCaption(modes[mode]);
    const bool compress = mode != 1;
    if (compress) {
      SyncButton.SetCaption(replicate ? kCompressReplicate : kCompress);
      SyncTarget.SetFontColor(form::Color::Red);
      SyncSource.SetFontColor(form::Color::Navy);
    } else {
      SyncButton.SetCaption(replicate ? kExpandReplicate : kExpand);
      SyncSource.SetFontColor(form::Color::Red);
      SyncTarget.SetFontColor(form::Color::Navy);
    }
  } else {
    SyncOptUseCompression.SetFontColor(form::Color::Black);
    SyncOptUseCompression.SetCaption(UseCompression.Caption());
    SyncSource.SetFontColor(form::Color::Navy);
    SyncTarget.SetFontColor(form::Color::Navy);
    SyncButton.SetCaption(replicate ? kReplicate : kSynchronize);
  }
  if (!replicate) {
    EnableFileOptionControls(true);
    PassWordName.SetEnabled(false);  // changed only through the password dialog
    for (form::CheckBox* box : {&SyncOptReplicate, &ReplicateFolders, &DeleteUnmatched})
      box->SetEnabled(true);
  }
}

void TMainSyncForm::BatchSyncGridClick() {
  if (initiating_batch_item_) return;
  const int row = BatchSyncGrid.Row();
  if (row < 1) return;
  if (InitiateBatchItem(row) != -1) RefreshFileListings();
}

void TMainSyncForm::ClearCurrentBatchClick() {
  NewBatchFileClick(&ClearCurrentBatch);
  // The settings file brings back every option a batch row overrode.
  LoadSettings(&ClearCurrentBatch);
  StatusMsg(kReady);
}

void TMainSyncForm::BatchFileLoadListChange() {
  EditBatch.SetEnabled(!BatchFileLoadList.Text().isEmpty());
}

void TMainSyncForm::BatchFileLoadListKeyDown(int& key, form::ShiftState /*shift*/) {
  if (key != form::kKeyDelete) return;
  const int selected = BatchFileLoadList.ItemIndex();
  // The empty entry stays: it is the way to the file dialog.
  if (selected >= 0 && !BatchFileLoadList.Items()[selected].isEmpty())
    BatchFileLoadList.DeleteItem(selected);
  NewBatchFileClick(&ClearCurrentBatch);
}

void TMainSyncForm::ResetBatchToggle(form::Control* /*sender*/) { RunBatchList.SetChecked(false); }

}  // namespace qv::ui
