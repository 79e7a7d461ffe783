// The options of a run: while a folder pair runs, the values taken at its start (see
// engine::SyncOptions); otherwise the live controls of the main window at the moment they
// are read. Each accessor is named after the control that holds the option.
#pragma once

#include <cstdint>

#include "engine/SyncOptions.h"
#include "ui/MainSyncForm.h"

namespace qv::engine {

class SyncSettings {
 public:
  // Reads the options of the pair under way when one runs, the controls otherwise.
  explicit SyncSettings(const ui::TMainSyncForm& f) : f_(f), o_(f.PairOptions()) {}

  // The options as the controls hold them now.
  static SyncOptions FromControls(const ui::TMainSyncForm& f) {
    const SyncSettings live(f, nullptr);
    SyncOptions o;
    o.include_sub_folders = live.IncludeSubFolderOption();
    o.create_sub_folder = live.CreateSubFolder();
    o.add_files = live.AddFilesOption();
    o.update_files = live.UpdateFilesOption();
    o.check_archive = live.CheckArchive();
    o.check_read_only = live.CheckReadOnly();
    o.check_system = live.CheckSystem();
    o.check_hidden = live.CheckHidden();
    o.exclude_string = live.ExcludeString();
    o.exclude_list = live.ExcludeList();
    o.min_file_size = live.MinFileSize();
    o.max_file_size = live.MaxFileSize();
    o.use_dates_all = live.UseDatesAll();
    o.use_dates_no_days = live.UseDatesNoDays();
    o.use_dates_from_to = live.UseDatesFromTo();
    o.past_days_count = live.PastDaysCount();
    o.use_date_from = live.UseDateFrom();
    o.use_date_to = live.UseDateTo();
    o.date_from_label = live.DateFromLabel();
    o.date_to_label = live.DateToLabel();
    o.delete_unmatched = live.DeleteUnmatched();
    o.delete_unmatched_warning_delay = live.DeleteUnmatchedWarningDelay();
    o.replicate_folders = live.ReplicateFolders();
    o.copy_links_as_links = live.CopyLinksAsLinks();
    o.list_unmatched_files = live.ListUnMatchedFiles();
    o.use_report_form = live.UseReportForm();
    o.use_compression = live.UseCompression();
    o.compress_expand = live.CompressExpand();
    o.run_batch_list = live.RunBatchList();
    o.log_file_name = live.LogFileName();
    o.pre_report_file_name = live.PreReportFileName();
    o.report_empty_folders = live.ReportEmptyFoldersCheck();
    o.mass_deletion_percent = live.MassDeletionPercent();
    o.mass_deletion_min_files = live.MassDeletionMinFiles();
    o.mass_deletion_unattended = live.MassDeletionUnattended();
    o.keep_versions = live.KeepVersions();
    o.keep_versions_in = live.KeepVersionsIn();
    o.keep_versions_days = live.KeepVersionsDays();
    o.keep_versions_count = live.KeepVersionsCount();
    return o;
  }

  // The folders are the walk's position, always read from the folder lists. The include
  // patterns and the message switch are read live too: the program itself writes them
  // while a pair runs (the include patterns made whole, a quiet step of its own).
  QString SourceFolder() const { return f_.DirectoryListBox1.Directory(); }
  QString TargetFolder() const { return f_.DirectoryListBox2.Directory(); }
  bool IncludeSubFolderOption() const {
    return o_ ? o_->include_sub_folders : f_.IncludeSubFolderOption.Checked();
  }
  bool CreateSubFolder() const { return o_ ? o_->create_sub_folder : f_.CreateSubFolder.Checked(); }
  bool AddFilesOption() const { return o_ ? o_->add_files : f_.AddFilesOption.Checked(); }
  bool UpdateFilesOption() const { return o_ ? o_->update_files : f_.UpdateFilesOption.Checked(); }
  bool CheckArchive() const { return o_ ? o_->check_archive : f_.CheckArchive.Checked(); }
  bool CheckReadOnly() const { return o_ ? o_->check_read_only : f_.CheckReadOnly.Checked(); }
  bool CheckSystem() const { return o_ ? o_->check_system : f_.CheckSystem.Checked(); }
  bool CheckHidden() const { return o_ ? o_->check_hidden : f_.CheckHidden.Checked(); }
  QString IncludeString() const { return f_.IncludeString.Text(); }
  QString ExcludeString() const { return o_ ? o_->exclude_string : f_.ExcludeString.Text(); }
  const QStringList& ExcludeList() const { return o_ ? o_->exclude_list : f_.ExcludeList; }
  QString MinFileSize() const { return o_ ? o_->min_file_size : f_.MinFileSize.Text(); }
  QString MaxFileSize() const { return o_ ? o_->max_file_size : f_.MaxFileSize.Text(); }
  bool UseDatesAll() const { return o_ ? o_->use_dates_all : f_.UseDatesAll.Checked(); }
  bool UseDatesNoDays() const { return o_ ? o_->use_dates_no_days : f_.UseDatesNoDays.Checked(); }
  bool UseDatesFromTo() const { return o_ ? o_->use_dates_from_to : f_.UseDatesFromTo.Checked(); }
  QString PastDaysCount() const { return o_ ? o_->past_days_count : f_.PastDaysCount.Text(); }
  QString UseDateFrom() const { return o_ ? o_->use_date_from : f_.UseDateFrom.Text(); }
  QString UseDateTo() const { return o_ ? o_->use_date_to : f_.UseDateTo.Text(); }
  QString DateFromLabel() const { return o_ ? o_->date_from_label : f_.DateFromLabel.Caption(); }
  QString DateToLabel() const { return o_ ? o_->date_to_label : f_.DateToLabel.Caption(); }
  bool DeleteUnmatched() const { return o_ ? o_->delete_unmatched : f_.DeleteUnmatched.Checked(); }
  // The countdown of the deletion warning, in seconds, carried by the check box.
  int DeleteUnmatchedWarningDelay() const {
    return o_ ? o_->delete_unmatched_warning_delay : f_.DeleteUnmatched.Tag();
  }
  bool ReplicateFolders() const {
    return o_ ? o_->replicate_folders : f_.ReplicateFolders.Checked();
  }
  // Symbolic links are made again as links in the target; off: they are left out (and said).
  bool CopyLinksAsLinks() const {
    return o_ ? o_->copy_links_as_links : f_.CopyLinksAsLinks.Checked();
  }
  bool ListUnMatchedFiles() const {
    return o_ ? o_->list_unmatched_files : f_.ListUnMatchedFiles.Checked();
  }
  bool UseReportForm() const { return o_ ? o_->use_report_form : f_.UseReportForm.Checked(); }
  bool UseCompression() const { return o_ ? o_->use_compression : f_.UseCompression.Checked(); }
  // 0 "Compress Target", 1 "Expand Source".
  int CompressExpand() const { return o_ ? o_->compress_expand : f_.CompressExpand.ItemIndex(); }
  bool RunBatchList() const { return o_ ? o_->run_batch_list : f_.RunBatchList.Checked(); }
  bool DisplayMessages() const { return f_.DisplayMessages.Checked(); }
  QString LogFileName() const { return o_ ? o_->log_file_name : f_.LogFileName.Text(); }
  QString PreReportFileName() const {
    return o_ ? o_->pre_report_file_name : f_.PreReportFileName.Text();
  }
  bool ReportEmptyFoldersCheck() const {
    return o_ ? o_->report_empty_folders : f_.ReportEmptyFoldersCheck.Checked();
  }
  // The mass-deletion guard: a deletion of more than this share of the target's files, and
  // of at least that many files, waits for the user's word; unattended runs refuse it unless
  // allowed. A box that holds no number counts as its default.
  int MassDeletionPercent() const {
    return o_ ? o_->mass_deletion_percent : Number(f_.MassDeletionPercent, 50, 100);
  }
  int MassDeletionMinFiles() const {
    return o_ ? o_->mass_deletion_min_files : Number(f_.MassDeletionMinFiles, 100, INT32_MAX);
  }
  bool MassDeletionUnattended() const {
    return o_ ? o_->mass_deletion_unattended : f_.MassDeletionUnattended.Checked();
  }
  // Replaced and deleted files are moved aside: 0 into the versions folder, 1 the trash.
  bool KeepVersions() const { return o_ ? o_->keep_versions : f_.KeepVersions.Checked(); }
  int KeepVersionsIn() const { return o_ ? o_->keep_versions_in : f_.KeepVersionsIn.ItemIndex(); }
  // Retention of version folders: days and the number kept, 0 for no limit.
  int KeepVersionsDays() const {
    return o_ ? o_->keep_versions_days : Number(f_.KeepVersionsDays, 0, 36500);
  }
  int KeepVersionsCount() const {
    return o_ ? o_->keep_versions_count : Number(f_.KeepVersionsCount, 0, 1000000);
  }

 private:
  static int Number(const form::Edit& box, int fallback, int max) {
    bool is_number = false;
    const int value = box.Text().trimmed().toInt(&is_number);
    if (!is_number) return fallback;
    return value < 0 ? 0 : value > max ? max : value;
  }

  SyncSettings(const ui::TMainSyncForm& f, const SyncOptions* o) : f_(f), o_(o) {}

  const ui::TMainSyncForm& f_;
  const SyncOptions* o_;
};

}  // namespace qv::engine
