// The options a run reads, as values: taken from the main window's controls at the start of
// each folder pair (and of each batch item, once its row is applied), so that a pair runs
// under one set of options from its first file to its last.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace qv::engine {

struct SyncOptions {
  bool include_sub_folders = false;
  bool create_sub_folder = false;
  bool add_files = false;
  bool update_files = false;
  bool check_archive = false;
  bool check_read_only = false;
  bool check_system = false;
  bool check_hidden = false;
  QString exclude_string;
  QStringList exclude_list;
  QString min_file_size;
  QString max_file_size;
  bool use_dates_all = false;
  bool use_dates_no_days = false;
  bool use_dates_from_to = false;
  QString past_days_count;
  QString use_date_from;
  QString use_date_to;
  QString date_from_label;
  QString date_to_label;
  bool delete_unmatched = false;
  // The countdown of the deletion warning, in seconds.
  int delete_unmatched_warning_delay = 0;
  bool replicate_folders = false;
  bool copy_links_as_links = false;
  bool list_unmatched_files = false;
  bool use_report_form = false;
  bool use_compression = false;
  // 0 "Compress Target", 1 "Expand Source".
  int compress_expand = 0;
  bool run_batch_list = false;
  QString log_file_name;
  QString pre_report_file_name;
  bool report_empty_folders = false;
  int mass_deletion_percent = 50;
  int mass_deletion_min_files = 100;
  bool mass_deletion_unattended = false;
  bool keep_versions = false;
  int keep_versions_in = 0;
  int keep_versions_days = 0;
  int keep_versions_count = 0;
};

}  // namespace qv::engine
