// Batch list files in the two batch grids: choosing a file, loading it into the editor grid
// or the run grid, resetting a grid, saving the editor grid, and the recent batch file list.
#include <QFileInfo>
#include <cstdio>
#include <vector>

#include "batch/BatchFile.h"
#include "form/Services.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

using batch::BatchRow;
using batch::kBatchColumnCount;

namespace {

using texts::kSourceHeading;
using texts::kTargetHeading;
const QString kNewBatchName = QString::fromLatin1(batch::kNewBatchName);
using texts::kDefaultDescription;
const QString kNoBatch = QStringLiteral("None");
using texts::kReady;
const QString kBatchNotAccessible = QStringLiteral("Batch File Not Accessible:");
const QString kOutputNotAccessible = QStringLiteral("Output File Not Accessible:");
constexpr int kLabelWidth = 26;
constexpr int kResetRows = 6;
// The recent list holds at most ten files besides its empty entry.
constexpr int kRecentLimit = 10;

QString FileNamePart(const QString& path) { return QFileInfo(path).fileName(); }

form::FileDialogOptions BatchDialogOptions(const QString& program_folder) {
  form::FileDialogOptions options;
  options.filter = QString::fromLatin1(batch::kBatchFileFilter);
  options.default_ext = QString::fromLatin1(batch::kBatchDefaultExtension);
  options.initial_dir = program_folder;
  options.overwrite_prompt = true;
  return options;
}

}  // namespace

form::StringGrid& TMainSyncForm::BatchGridFor(const form::Control* sender) {
  if (sender == &OpenBatchForSync || sender == &BatchFileLoadList || sender == &ClearCurrentBatch)
    return BatchSyncGrid;
  return BuildBatchGrid;
}

void TMainSyncForm::OpenBatchFileClick(form::Control* sender) {
  QString path;
  if (sender == &BatchFileLoadList || sender == &EditBatch) {
    path = BatchFileLoadList.Text();
    // The editor holds this very file: it is reset before the file comes in again.
    if (!path.isEmpty() &&
        FileNamePart(path).compare(OpenBatchFileEdit.Text(), Qt::CaseInsensitive) == 0)
      NewBatchFileClick(&NewBatchFile);
  }
  if (path.isEmpty()) {
    form::FileDialogOptions options = BatchDialogOptions(Q(Fs->ProgramFolder()));
    options.must_exist = true;
    const std::optional<QString> chosen = form::Services::Dialog().OpenFile(options);
    if (!chosen) return;
    path = *chosen;
    if (path.isEmpty()) path = BatchFileLoadList.Text();
  }
  RunBatchFile(sender, path);
}

void TMainSyncForm::RunBatchFile(form::Control* sender, const QString& path) {
  // Loading applies rows whose folders may be missing: no box may interrupt it.
  const bool show_errors = DisplayMessages.Checked();
  if (show_errors) DisplayMessages.SetChecked(false);
  RunBatchFile1(sender, path);
  if (show_errors) DisplayMessages.SetChecked(true);
}

void TMainSyncForm::RunBatchFile1(form::Control* sender, const QString& path) {
  form::StringGrid& grid = BatchGridFor(sender);
  const bool run_grid = &grid == &BatchSyncGrid;
  if (run_grid) EditBatch.SetEnabled(true);
  if (sender == &EditBatch && OpenBatchFileEdit.Text() == FileNamePart(path))
    NewBatchFileClick(&NewBatchFile);
  if (path.isEmpty() || !Fs->FileExists(Std(path))) return;

  NewBatchFileClick(sender);
  batch::BatchList list;
  const batch::BatchFileStatus status = batch::ReadBatchListFile(path, &list, *Fs);
  if (status.code == batch::BatchFileStatus::Code::kMissing) return;
  if (status.code != batch::BatchFileStatus::Code::kOk) {
    // The error reporter's codes select its boxes; an errno would pick an unrelated one.
    ReportError(kBatchNotAccessible.leftJustified(kLabelWidth) + path, ErrorKind::Notice);
    OpenBatchFileEdit.SetText(QString());
    return;
  }

  if (list.has_description) {
    if (run_grid) {
      CurrentBatchFile.SetCaption(list.description);
      BatchFileLoadList.SetText(FileNamePart(path));
    } else {
      DescriptionEdit.SetText(list.description);
      OpenBatchFileEdit.SetText(FileNamePart(path));
    }
  }

  // One row per item line, always leaving an empty row below the items. Moving the current
  // row along is a row selection, as a user's click is; the rows it meets are still empty.
  int row = 1;
  for (const BatchRow& fields : list.rows) {
    // A line that names neither folder (blank, or its fields all empty) is no item: in the
    // run grid it would stand before the items and keep them from running.
    if (run_grid && fields[batch::kSourceFolder].isEmpty() &&
        fields[batch::kTargetFolder].isEmpty())
      continue;
    const QStringList texts(fields.begin(), fields.end());
    // An item whose paths cannot be used is loaded as it stands, so that the user sees it,
    // and said once here; applying it is refused whenever it comes up.
    if (const QString refusal = batch::RowRefusal(texts, row); !refusal.isEmpty()) {
      LogEvent(refusal, LogAppError);
      std::fprintf(stderr, "%s\n", refusal.toLocal8Bit().constData());
    } else if (const QString problem = batch::RowValueProblem(texts, row);
               run_grid && !problem.isEmpty()) {
      LogEvent(problem, LogAppError);
      std::fprintf(stderr, "%s\n", DisplayText(problem).toLocal8Bit().constData());
    }
    grid.SetRowTexts(row, texts);
    if (row == grid.RowCount() - 1) grid.SetRowCount(grid.RowCount() + 1);
    ++row;
    grid.SetRow(row);
  }

  if (sender == &OpenBatchForSync || sender == &BatchFileLoadList) {
    QStringList items = BatchFileLoadList.Items();
    int at = -1;
    for (int i = 0; i < items.size(); ++i)
      if (items[i].compare(path, Qt::CaseInsensitive) == 0) at = i;
    if (at < 0) {
      if (items.size() > kRecentLimit) items.removeAt(kRecentLimit - 1);
      items.insert(0, path);
    } else {
      items.move(at, 0);
    }
    BatchFileLoadList.SetItems(items);
    BatchFileLoadList.SetItemIndex(0);
  }

  grid.SetRow(1);
  if (sender == &OpenBatchFile) return;
  // Batch mode on; a box that stayed checked while greyed is refreshed all the same.
  RunBatchList.SetEnabled(true);
  if (RunBatchList.Checked()) {
    RunBatchListClick(&RunBatchList);
  } else {
    RunBatchList.SetChecked(true);
  }
}

void TMainSyncForm::NewBatchFileClick(form::Control* sender) {
  form::StringGrid& grid = BatchGridFor(sender);
  RunBatchList.SetEnabled(false);
  if (&grid == &BatchSyncGrid) {
    BatchFileLoadList.SetItemIndex(-1);
    CurrentBatchFile.SetCaption(kNoBatch);
  } else {
    OpenBatchFileEdit.SetText(kNewBatchName);
    DescriptionEdit.SetText(kDefaultDescription);
  }
  for (int row = 1; row < grid.RowCount(); ++row) grid.SetRowTexts(row, {});
  grid.SetCell(1, 0, kSourceHeading);
  grid.SetCell(3, 0, kTargetHeading);
  grid.SetRowCount(kResetRows);
  for (int row = 1; row < kResetRows; ++row) grid.SetCell(0, row, QString::number(row));
  if (sender == &ClearCurrentBatch) InitiateBatchItem(1);
  StatusMsg(kReady);
}

void TMainSyncForm::SaveBatchFileClick(form::Control* /*sender*/) {
  QString name = OpenBatchFileEdit.Text();
  if (name.isEmpty()) name = kNewBatchName;
  const QFileInfo info(name);
  const QString suffix = info.suffix();
  if (!suffix.isEmpty()) name.chop(suffix.size() + 1);
  name += QString::fromLatin1(batch::kBatchFileExtension);
  OpenBatchFileEdit.SetText(name);

  const QString program_folder = Q(Fs->ProgramFolder());
  form::FileDialogOptions options = BatchDialogOptions(program_folder);
  options.file_name = program_folder + name;
  const std::optional<QString> chosen = form::Services::Dialog().SaveFile(options);
  if (!chosen || chosen->isEmpty()) return;

  std::vector<BatchRow> rows;
  for (int row = 1; row < BuildBatchGrid.RowCount(); ++row) {
    BatchRow fields;
    for (int col = 0; col < kBatchColumnCount; ++col) fields[col] = BuildBatchGrid.Cell(col, row);
    rows.push_back(fields);
  }
  const batch::BatchFileStatus status =
      batch::WriteBatchListFile(*chosen, DescriptionEdit.Text(), rows, *Fs);
  if (status.code != batch::BatchFileStatus::Code::kOk) {
    if (status.code == batch::BatchFileStatus::Code::kNotStorable) {
      // A field holding a tab or a line end: saying which is more use than a file error.
      ReportError(status.error_text, ErrorKind::Notice);
    } else {
      ReportError(kOutputNotAccessible.leftJustified(kLabelWidth) + *chosen, ErrorKind::Notice);
    }
    OpenBatchFileEdit.SetText(QString());
    return;
  }
  OpenBatchFileEdit.SetText(FileNamePart(*chosen));
}

}  // namespace qv::ui
