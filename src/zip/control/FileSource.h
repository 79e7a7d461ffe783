// A libzip data source for one file on disk that knows the size and time the file had when
// it was queued. libzip reads the data only when the archive is written; a file that has
// changed by then (other size or time, shorter or longer than announced) makes the source
// fail instead of leaving a silently truncated or mismatched entry. The file is opened
// through the platform without following a link at its name: a file swapped for a link
// after it was queued is refused, never read through.
#pragma once

#include <zip.h>

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

#include "platform/Platform.h"
#include "zip/control/StagedData.h"
#include "zip/control/ZipTypes.h"

namespace qv::zip::internal {

class FileSource {
 public:
  FileSource(platform::Platform& fs, const QString& path, qint64 size, const QDateTime& modified);
  ~FileSource();

  // The libzip source reading this file; owned by the archive once added to it.
  zip_source_t* Create(zip_t* archive);

  std::function<void()> on_open;  // the file's data is about to be read
  // When set: asked once, when the archive writer first looks at this file, for its data
  // deflated ahead at `level` (null: the file is read and deflated as it is written). The
  // deflated data is handed to the writer as it is; the file must still be as queued.
  std::function<StagedFile*()> take_staged;
  std::function<void()> release_staged;  // the writer has taken the data deflated ahead
  int level = 6;
  std::function<void(qint64 done)> on_progress;  // bytes read so far
  const bool* abort_flag = nullptr;

  const QString& Path() const { return path_; }
  bool Failed() const { return failed_; }
  SkipReason FailReason() const { return fail_reason_; }
  const QString& FailDetail() const { return fail_detail_; }
  void ClearFailure() { failed_ = false; }

 private:
  static zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t cmd);
  zip_int64_t Open();
  zip_int64_t Read(char* data, zip_uint64_t length);
  zip_int64_t ReadStaged(char* data, zip_uint64_t length);
  zip_int64_t OpenStaged();
  void Decide();
  zip_int64_t Fail(SkipReason reason, const QString& detail, int zip_error);

  platform::Platform& fs_;
  QString path_;
  qint64 size_;
  QDateTime modified_;
  std::unique_ptr<platform::FileReader> file_;
  qint64 done_ = 0;
  bool decided_ = false;
  StagedFile* staged_ = nullptr;  // not owned; the job keeps it while the archive is written
  qint64 served_ = 0;             // deflated bytes handed over
  qint64 staged_comp_size_ = 0;
  zip_error_t error_;
  bool failed_ = false;
  SkipReason fail_reason_ = SkipReason::kUnreadable;
  QString fail_detail_;
};

}  // namespace qv::zip::internal
