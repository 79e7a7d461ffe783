// The options of a run, read from the live controls of the main window at the
// moment they are needed (never cached for a run: a change takes effect at the next
// read). Each accessor is named after the control that holds the option.
#pragma once

#include <cstdint>

#include "ui/MainSyncForm.h"

namespace qv::engine {

class SyncSettings {
 public:
  explicit SyncSettings(const ui::TMainSyncForm& f) : f_(f) {}

  QString SourceFolder() const { return f_.DirectoryListBox1.Directory(); }
  QString TargetFolder() const { return f_.DirectoryListBox2.Directory(); }
  bool IncludeSubFolderOption() const { return f_.IncludeSubFolderOption.Checked(); }
  bool CreateSubFolder() const { return f_.CreateSubFolder.Checked(); }
  bool AddFilesOption() const { return f_.AddFilesOption.Checked(); }
  bool UpdateFilesOption() const { return f_.UpdateFilesOption.Checked(); }
  bool CheckArchive() const { return f_.CheckArchive.Checked(); }
  bool CheckReadOnly() const { return f_.CheckReadOnly.Checked(); }
  bool CheckSystem() const { return f_.CheckSystem.Checked(); }
  bool CheckHidden() const { return f_.CheckHidden.Checked(); }
  QString IncludeString() const { return f_.IncludeString.Text(); }
  QString ExcludeString() const { return f_.ExcludeString.Text(); }
  const QStringList& ExcludeList() const { return f_.ExcludeList; }
  QString MinFileSize() const { return f_.MinFileSize.Text(); }
  QString MaxFileSize() const { return f_.MaxFileSize.Text(); }
  bool UseDatesAll() const { return f_.UseDatesAll.Checked(); }
  bool UseDatesNoDays() const { return f_.UseDatesNoDays.Checked(); }
  bool UseDatesFromTo() const { return f_.UseDatesFromTo.Checked(); }
  QString PastDaysCount() const { return f_.PastDaysCount.Text(); }
  QString UseDateFrom() const { return f_.UseDateFrom.Text(); }
  QString UseDateTo() const { return f_.UseDateTo.Text(); }
  QString DateFromLabel() const { return f_.DateFromLabel.Caption(); }
  QString DateToLabel() const { return f_.DateToLabel.Caption(); }
  bool DeleteUnmatched() const { return f_.DeleteUnmatched.Checked(); }
  // The countdown of the deletion warning, in seconds, carried by the check box.
  int DeleteUnmatchedWarningDelay() const { return f_.DeleteUnmatched.Tag(); }
  bool ReplicateFolders() const { return f_.ReplicateFolders.Checked(); }
  // Symbolic links are made again as links in the target; off: they are left out (and said).
  bool CopyLinksAsLinks() const { return f_.CopyLinksAsLinks.Checked(); }
  bool ListUnMatchedFiles() const { return f_.ListUnMatchedFiles.Checked(); }
  bool UseReportForm() const { return f_.UseReportForm.Checked(); }
  bool UseCompression() const { return f_.UseCompression.Checked(); }
  // 0 "Compress Target", 1 "Expand Source".
  int CompressExpand() const { return f_.CompressExpand.ItemIndex(); }
  bool RunBatchList() const { return f_.RunBatchList.Checked(); }
  bool DisplayMessages() const { return f_.DisplayMessages.Checked(); }
  QString LogFileName() const { return f_.LogFileName.Text(); }
  QString PreReportFileName() const { return f_.PreReportFileName.Text(); }
  bool ReportEmptyFoldersCheck() const { return f_.ReportEmptyFoldersCheck.Checked(); }
  // The mass-deletion guard: a deletion of more than this share of the target's files, and
  // of at least that many files, waits for the user's word; unattended runs refuse it unless
  // allowed. A box that holds no number counts as its default.
  int MassDeletionPercent() const { return Number(f_.MassDeletionPercent, 50, 100); }
  int MassDeletionMinFiles() const { return Number(f_.MassDeletionMinFiles, 100, INT32_MAX); }
  bool MassDeletionUnattended() const { return f_.MassDeletionUnattended.Checked(); }
  // Replaced and deleted files are moved aside: 0 into the versions folder, 1 the trash.
  bool KeepVersions() const { return f_.KeepVersions.Checked(); }
  int KeepVersionsIn() const { return f_.KeepVersionsIn.ItemIndex(); }
  // Retention of version folders: days and the number kept, 0 for no limit.
  int KeepVersionsDays() const { return Number(f_.KeepVersionsDays, 0, 36500); }
  int KeepVersionsCount() const { return Number(f_.KeepVersionsCount, 0, 1000000); }

 private:
  static int Number(const form::Edit& box, int fallback, int max) {
    bool is_number = false;
    const int value = box.Text().trimmed().toInt(&is_number);
    if (!is_number) return fallback;
    return value < 0 ? 0 : value > max ? max : value;
  }

  const ui::TMainSyncForm& f_;
};

}  // namespace qv::engine
