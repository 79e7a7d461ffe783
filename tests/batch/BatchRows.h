// Batch rows for tests: the options a row captures from a window with the default settings,
// with the fields a test changes, and a batch list file written from them.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "batch/BatchFile.h"
#include "batch/StartedWindow.h"

namespace qv::test {

inline batch::BatchRow DefaultRow(int number, const QString& source, const QString& target,
                                  std::initializer_list<std::pair<int, QString>> changes = {}) {
  using namespace batch;
  BatchRow row;
  row[kItemNumber] = QString::number(number);
  row[kSourceFolder] = source;
  row[kTargetFolder] = target;
  row[kFileAttributes] = "39";
  row[kDateMode] = "3";
  row[kIncludeSubFolderOption] = "-1";
  row[kUpdateFilesOption] = "-1";
  row[kAddFilesOption] = "-1";
  row[kIncludeString] = "*.*";
  row[kMaxFileSize] = "0";
  row[kMinFileSize] = "0";
  row[kUseLogFileCheck] = "-1";
  row[kLogFileName] = "Quorvane.Log";
  row[kCompressExpand] = "0";
  row[kCompressionSpeed] = "0";
  for (const auto& [col, value] : changes) row[col] = value;
  return row;
}

inline void WriteBatch(const QString& path, const QString& description,
                       const std::vector<batch::BatchRow>& rows) {
  const batch::BatchFileStatus status = batch::WriteBatchListFile(path, description, rows);
  ASSERT_EQ(status.code, batch::BatchFileStatus::Code::kOk) << status.error_text.toStdString();
}

}  // namespace qv::test
