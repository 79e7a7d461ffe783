// The batch list editor on the Build Batch Lists page: capturing the page's folders and the
// current options into a row of BuildBatchGrid, adding, deleting and moving rows, showing a
// selected row again, the grid's row and cell modes, the page's folder lists and drive boxes,
// and the run page's Edit button, which brings the running batch into the editor. Loading,
// saving and resetting the editor's list live with the batch list files (BatchGrid.cpp).
#include <QDir>
#include <QFileInfo>
#include <optional>

#include "batch/BatchAttributes.h"
#include "batch/BatchFile.h"
#include "batch/Scramble.h"
#include "form/Services.h"
#include "platform/Platform.h"
#include "ui/MainSyncForm.h"
#include "platform/QtText.h"
#include "ui/Texts.h"

namespace qv::ui {

using namespace batch;  // the column names

namespace {

const QString kConfiguring = QStringLiteral("Configuring batch settings...");
using texts::kReady;
const QString kDirectoryLead = QStringLiteral("Directory: \"");
const QString kDoesNotExist = QStringLiteral("\" does not exist!");
const QString kConfirmDeleteRow = QStringLiteral("Are you sure you want to delete Row: %1?");
using texts::kLogExtension;
using texts::kNotInteger;
// A grid never shrinks below its reset size (a header and five item rows).
constexpr int kResetRows = 6;
// The deletion warning delay a row without one gets.
constexpr int kDefaultWarningDelay = 10;

// Flag columns and the check box each one is captured from, in the order they are written.
constexpr FlagColumn kFlagColumns[] = {
    {kReportLogOverwrite2, &TMainSyncForm::ReportLogOverwrite},
    {kIncludeSubFolderOption, &TMainSyncForm::IncludeSubFolderOption},
    {kUpdateFilesOption, &TMainSyncForm::UpdateFilesOption},
    {kAddFilesOption, &TMainSyncForm::AddFilesOption},
    {kCreateSubFolder, &TMainSyncForm::CreateSubFolder},
    {kUseLogFileCheck, &TMainSyncForm::UseLogFileCheck},
    {kReportLogOverwrite, &TMainSyncForm::ReportLogOverwrite},
    {kReplicateFolders, &TMainSyncForm::ReplicateFolders},
    {kDeleteUnmatched, &TMainSyncForm::DeleteUnmatched},
};

// The log name with its extension replaced by ".Log" (added when it has none). An empty
// name stays empty, so that applying the row gives the default log rather than one named
// only ".Log".
QString WithLogExtension(const QString& name) {
  if (name.isEmpty()) return name;
  QString stem = name;
  const QString suffix = QFileInfo(name).suffix();
  if (!suffix.isEmpty()) stem.chop(suffix.size() + 1);
  return stem + kLogExtension;
}

std::optional<int> WholeNumber(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

QString NotExistingText(const QString& folder) { return kDirectoryLead + folder + kDoesNotExist; }

}  // namespace

void TMainSyncForm::UpdateBatchItemClick(form::Control* /*sender*/) {
  UpdateBatchItem.SetEnabled(false);
  form::StringGrid& grid = BuildBatchGrid;
  const int row = grid.Row();
  // The header row is no item.
  if (row < grid.FixedRows()) return;
  auto set = [&](int col, const QString& text) { grid.SetCell(col, row, text); };

  set(kSourceFolder, BatchSDirectoryList.Directory());
  set(kTargetFolder, BatchTDirectoryList.Directory());

  int mask = 0;
  for (const AttributeBit& a : kAttributeBits)
    if ((this->*a.box).Checked()) mask += a.bit;
  set(kFileAttributes, QString::number(mask));

  // Date mode; the date columns of the other modes keep what they hold.
  if (UseDatesFromTo.Checked()) {
    set(kDateMode, QStringLiteral("1"));
    set(kUseDateFrom, UseDateFrom.Text());
    set(kUseDateTo, UseDateTo.Text());
  } else if (UseDatesNoDays.Checked()) {
    set(kDateMode, QStringLiteral("2"));
    set(kPastDaysCount, PastDaysCount.Text());
  } else if (UseDatesAll.Checked()) {
    set(kDateMode, QStringLiteral("3"));
  }

  set(kIncludeString, IncludeString.Text());
  set(kExcludeString, ExcludeString.Text());
  set(kMaxFileSize, MaxFileSize.Text());
  set(kMinFileSize, MinFileSize.Text());
  set(kLogFileName, WithLogExtension(LogFileName.Text()));
  for (const FlagColumn& f : kFlagColumns) set(f.col, FlagField((this->*f.box).Checked()));

  // The row's delay column is read, not written: it becomes the delay in force.
  const QString delay = grid.Cell(kDeleteWarningDelay, row);
  if (delay.isEmpty()) {
    DeleteUnmatched.SetTag(kDefaultWarningDelay);
  } else {
    const std::optional<int> seconds = WholeNumber(delay);
    if (!seconds) {
      form::Services::Messages().ShowError(kNotInteger.arg(delay));
      return;
    }
    DeleteUnmatched.SetTag(*seconds);
  }

  set(kUseCompression, FlagField(UseCompression.Checked()));
  set(kCompressExpand, QString::number(CompressExpand.ItemIndex()));
  set(kCompressionSpeed, QString::number(CompressionSpeed.ItemIndex()));
  set(kPassWordName, ScramblePassword(PassWordName.Text()));
}

void TMainSyncForm::AddBatchItemClick(form::Control* /*sender*/) {
  form::StringGrid& grid = BuildBatchGrid;
  auto filled = [&](int row) { return row == 0 || !grid.Cell(kSourceFolder, row).isEmpty(); };
  const int current = grid.Row();
  if (current == grid.RowCount() - 1) grid.SetRowCount(grid.RowCount() + 1);

  int chosen = current;
  if (current < grid.FixedRows() || filled(current)) {
    // The row after the last filled one, searching upwards from the second-to-last row.
    int last_filled = grid.RowCount() - 2;
    while (!filled(last_filled)) --last_filled;
    chosen = last_filled + 1;
    if (filled(chosen)) {
      ++chosen;
      if (chosen >= grid.RowCount()) grid.SetRowCount(chosen + 1);
    }
  }

  // The chosen row is empty: selecting it must not load it over the options to be captured.
  adding_batch_item_ = true;
  grid.SetRow(chosen);
  adding_batch_item_ = false;
  BuildBatchGridClick(&AddBatchItem);
  grid.SetCell(kItemNumber, chosen, QString::number(chosen));
  UpdateBatchItemClick(&AddBatchItem);
}

void TMainSyncForm::DeleteBatchItemClick(form::Control* /*sender*/) {
  form::StringGrid& grid = BuildBatchGrid;
  const int current = grid.Row();
  if (current < grid.FixedRows()) return;
  // Every row below moves up over the deleted one; the item numbers stay where they are.
  const int last = grid.RowCount() - 1;
  for (int row = current; row < last; ++row)
    for (int col = kSourceFolder; col < kBatchColumnCount; ++col)
      grid.SetCell(col, row, grid.Cell(col, row + 1));
  for (int col = kSourceFolder; col < kBatchColumnCount; ++col) grid.SetCell(col, last, QString());

  if (grid.RowCount() > kResetRows) {
    grid.SetRowCount(grid.RowCount() - 1);
    if (current < grid.RowCount() - 1 && current >= 2) grid.SetRow(current - 1);
  } else if (current >= 2 && grid.Cell(kSourceFolder, current).isEmpty()) {
    grid.SetRow(current - 1);
  }
}

void TMainSyncForm::BuildBatchGridClick(form::Control* sender) {
  if (adding_batch_item_) sender = &AddBatchItem;
  const int row = BuildBatchGrid.Row();
  if (row < BuildBatchGrid.FixedRows() || BuildBatchGrid.Cell(kSourceFolder, row).isEmpty()) {
    DeleteBatchItem.SetEnabled(false);
    return;
  }
  DeleteBatchItem.SetEnabled(true);
  if (sender == &AddBatchItem) return;
  try {
    LoadEditorRow(row);
  } catch (...) {
    // A row that cannot be shown leaves the controls as far as they got.
    SetCursor(engine::CursorKind::Idle);
  }
}

void TMainSyncForm::LoadEditorRow(int row) {
  SetCursor(engine::CursorKind::Busy);
  StatusMsg(kConfiguring);
  form::StringGrid& grid = BuildBatchGrid;
  DeleteBatchItem.SetEnabled(!grid.Cell(kSourceFolder, 1).isEmpty());

  // The folders are tested as written: a drive token is only expanded when the row runs.
  const QString source = grid.Cell(kSourceFolder, row);
  const QString target = grid.Cell(kTargetFolder, row);
  if (!source.isEmpty() && !target.isEmpty()) {
    if (!Fs->FolderExists(Std(source))) {
      ReportError(NotExistingText(source), ErrorKind::Notice);
    } else if (!Fs->FolderExists(Std(target))) {
      ReportError(NotExistingText(target), ErrorKind::Notice);
    } else {
      BatchSDirectoryList.SetDirectory(source);
      BatchTDirectoryList.SetDirectory(target);
      if (BatchTDirectoryList.Directory() != QDir::cleanPath(target))
        BatchTDirectoryList.SetDirectory(target);
    }
  }

  ApplyBatchRow(grid, row);
  SetCursor(engine::CursorKind::Idle);
  StatusMsg(kReady);
}

void TMainSyncForm::BuildBatchGridKeyUp(form::Control* /*sender*/, int& key,
                                        form::ShiftState /*shift*/) {
  // In cell mode the key edits the cell.
  if (key != form::kKeyDelete || !BuildBatchGrid.RowSelect()) return;
  const int row = BuildBatchGrid.Row();
  if (row < BuildBatchGrid.FixedRows()) return;
  const form::ModalResult answer =
      form::Services::Messages().MessageDlg(kConfirmDeleteRow.arg(row), form::MsgType::Warning,
                                            form::kMbYes | form::kMbNo, form::ModalResult::No);
  if (answer == form::ModalResult::Yes) DeleteGridRow(BuildBatchGrid);
}

void TMainSyncForm::DeleteGridRow(form::StringGrid& grid) {
  const int current = grid.Row();
  if (current < grid.FixedRows()) return;
  const int last = grid.RowCount() - 1;
  for (int row = current; row < last; ++row)
    for (int col = kSourceFolder; col < kBatchColumnCount; ++col)
      grid.SetCell(col, row, grid.Cell(col, row + 1));
  // The last row is emptied too when it is the one deleted.
  for (int col = kSourceFolder; col < kBatchColumnCount; ++col) grid.SetCell(col, last, QString());
}

void TMainSyncForm::BuildBatchGridMouseUp(form::Control* /*sender*/, form::MouseButton button,
                                          form::ShiftState /*shift*/, int /*x*/, int /*y*/) {
  if (button != form::MouseButton::Right) return;
  // Cell mode: the cell editor is always shown, rows are no longer selected whole.
  BuildBatchGrid.SetRowSelect(false);
  BuildBatchGrid.SetEditing(true);
}

void TMainSyncForm::BuildBatchGridExit(form::Control* /*sender*/) {
  BuildBatchGrid.SetEditing(false);
  BuildBatchGrid.SetRowSelect(true);
}

void TMainSyncForm::BuildBatchGridRowMoved(form::Control* /*sender*/, int /*from*/, int /*to*/) {
  for (int row = 1; row < BuildBatchGrid.RowCount(); ++row)
    BuildBatchGrid.SetCell(kItemNumber, row, QString::number(row));
  BatchUpdateMark();
}

void TMainSyncForm::BatchSDirectoryListClick(form::Control* /*sender*/) { BatchUpdateMark(); }

void TMainSyncForm::EditBatchClick(form::Control* /*sender*/) {
  TabSet1.SetTabIndex(2);
  // Loading through the Edit button turns batch mode on for a moment; resetting the run
  // grid ends it again without reloading the settings, so the options last applied stay.
  OpenBatchFileClick(&EditBatch);
  NewBatchFileClick(&ClearCurrentBatch);
  EditBatch.SetEnabled(false);
  EnableFileOptionControls(true);
  PassWordName.SetEnabled(false);  // changed only through the password dialog
  DeleteUnmatched.SetEnabled(true);
  ReplicateFolders.SetEnabled(true);
  // Replication's own handling runs anew for the controls just enabled.
  if (ReplicateFolders.Checked()) {
    ReplicateFolders.SetChecked(false);
    ReplicateFolders.SetChecked(true);
  }
}

void TMainSyncForm::FillBatchDriveBoxes() {
  QStringList drives;
  for (const platform::MountInfo& m : Fs->MountPoints())
    drives.append(Q(m.mount_point));
  for (form::DriveComboBox* box : {&BatchSDriveCombo, &BatchTDriveCombo}) box->SetItems(drives);
  SyncDriveBox(BatchSDriveCombo, BatchSDirectoryList.Directory());
  SyncDriveBox(BatchTDriveCombo, BatchTDirectoryList.Directory());
}

void TMainSyncForm::WireEditorHandlers() {
  AddBatchItem.OnClick = [this] { AddBatchItemClick(&AddBatchItem); };
  UpdateBatchItem.OnClick = [this] { UpdateBatchItemClick(&UpdateBatchItem); };
  DeleteBatchItem.OnClick = [this] { DeleteBatchItemClick(&DeleteBatchItem); };
  EditBatch.OnClick = [this] { EditBatchClick(&EditBatch); };

  BuildBatchGrid.OnClick = [this] { BuildBatchGridClick(&BuildBatchGrid); };
  BuildBatchGrid.OnKeyUp = [this](int& key, form::ShiftState shift) {
    BuildBatchGridKeyUp(&BuildBatchGrid, key, shift);
  };
  BuildBatchGrid.OnMouseUp = [this](form::MouseButton b, form::ShiftState s, int x, int y) {
    BuildBatchGridMouseUp(&BuildBatchGrid, b, s, x, y);
  };
  BuildBatchGrid.OnExit = [this] { BuildBatchGridExit(&BuildBatchGrid); };
  BuildBatchGrid.OnRowMoved = [this](int from, int to) {
    BuildBatchGridRowMoved(&BuildBatchGrid, from, to);
  };

  // The page's folder lists: choosing a folder marks the row as changed, the drive boxes
  // follow the lists and move them to a chosen drive. Their right-button release, which
  // tells the folder pop-up menu its side, belongs to the folder commands.
  BatchSDirectoryList.OnClick = [this] { BatchSDirectoryListClick(&BatchSDirectoryList); };
  BatchSDirectoryList.OnChange = [this] {
    SyncDriveBox(BatchSDriveCombo, BatchSDirectoryList.Directory());
  };
  BatchTDirectoryList.OnChange = [this] {
    SyncDriveBox(BatchTDriveCombo, BatchTDirectoryList.Directory());
    BatchSDirectoryListClick(&BatchTDirectoryList);
  };
  BatchSDriveCombo.OnClick = [this] { DriveBoxChosen(BatchSDriveCombo, BatchSDirectoryList); };
  BatchTDriveCombo.OnClick = [this] { DriveBoxChosen(BatchTDriveCombo, BatchTDirectoryList); };
  FillBatchDriveBoxes();

  // The include pattern is captured into rows like every other option: typing it marks the
  // selected row as changed, after whatever the box's own change handling does.
  auto include_change = std::move(IncludeString.OnChange);
  IncludeString.OnChange = [this, include_change] {
    if (include_change) include_change();
    BatchUpdateMark();
  };
}

}  // namespace qv::ui
