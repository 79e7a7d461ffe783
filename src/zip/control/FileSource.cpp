#include "zip/control/FileSource.h"

#include "platform/ErrorText.h"
#include "zip/control/ZipInternals.h"
#include "zip/control/ZipMessages.h"

namespace qv::zip::internal {

namespace {

QString ErrorText(int error) { return QString::fromStdString(platform::ErrorText(error)); }

}  // namespace

FileSource::FileSource(platform::Platform& fs, const QString& path, qint64 size,
                       const QDateTime& modified)
    : fs_(fs), path_(path), size_(size), modified_(modified) {
  zip_error_init(&error_);
}

FileSource::~FileSource() { zip_error_fini(&error_); }

zip_source_t* FileSource::Create(zip_t* archive) {
  return zip_source_function(archive, &FileSource::Callback, this);
}

zip_int64_t FileSource::Fail(SkipReason reason, const QString& detail, int zip_error) {
  failed_ = true;
  fail_reason_ = reason;
  fail_detail_ = detail;
  zip_error_set(&error_, zip_error, 0);
  return -1;
}

zip_int64_t FileSource::Open() {
  const std::string native = NativePath(path_).toStdString();
  auto opened = fs_.OpenForRead(native, platform::Follow::kNo);
  if (!opened) return Fail(SkipReason::kUnreadable, ErrorText(opened.error), ZIP_ER_OPEN);
  file_ = std::move(opened.value);
  // The time is looked up at the name just opened; a file swapped in between shows as
  // changed through its size or time, or is the same file.
  const platform::Result<platform::DirEntry> now = fs_.Stat(native);
  if (!now || file_->Size() != size_ || ModifiedTime(now.value.mtime_ns) != modified_) {
    file_.reset();
    return Fail(SkipReason::kChanged, QString(msg::kChangedSinceQueued), ZIP_ER_CHANGED);
  }
  done_ = 0;
  if (on_open) on_open();
  return 0;
}

zip_int64_t FileSource::Read(char* data, zip_uint64_t length) {
  if (abort_flag && *abort_flag) {
    zip_error_set(&error_, ZIP_ER_CANCELLED, 0);
    return -1;
  }
  if (done_ >= size_) {
    // Everything announced has been read; any further byte means the file grew.
    char probe;
    const platform::Result<int64_t> more = file_->Read(&probe, 1);
    if (more && more.value > 0) {
      return Fail(SkipReason::kChanged, QString(msg::kGrew), ZIP_ER_CHANGED);
    }
    return 0;
  }
  const qint64 wanted = std::min<qint64>(qint64(length), size_ - done_);
  const platform::Result<int64_t> read = file_->Read(data, wanted);
  if (!read) return Fail(SkipReason::kUnreadable, ErrorText(read.error), ZIP_ER_READ);
  const qint64 got = read.value;
  if (got == 0) {
    return Fail(SkipReason::kChanged, QString(msg::kShrank), ZIP_ER_CHANGED);
  }
  done_ += got;
  if (on_progress) on_progress(done_);
  return got;
}

zip_int64_t FileSource::Callback(void* user, void* data, zip_uint64_t length,
                                 zip_source_cmd_t cmd) {
  auto* self = static_cast<FileSource*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      return self->Open();
    case ZIP_SOURCE_READ:
      return self->Read(static_cast<char*>(data), length);
    case ZIP_SOURCE_CLOSE:
      self->file_.reset();
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->error_);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      st->size = zip_uint64_t(self->size_);
      st->mtime = time_t(self->modified_.toSecsSinceEpoch());
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&self->error_, data, length);
    case ZIP_SOURCE_FREE:
      return 0;  // the job owns this object
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace qv::zip::internal
