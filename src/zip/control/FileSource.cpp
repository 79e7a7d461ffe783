#include "zip/control/FileSource.h"

#include <cstring>

#include "platform/ErrorText.h"
#include "zip/control/ZipInternals.h"
#include "zip/control/ZipMessages.h"

namespace qv::zip::internal {

namespace {

QString ErrorText(int error) { return QString::fromStdString(platform::ErrorText(error)); }

constexpr zip_uint8_t kDeflateVersionNeeded = 20;
constexpr zip_uint16_t kDeflateLevelBits = 0x0006;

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

void FileSource::Decide() {
  if (decided_) return;
  decided_ = true;
  if (take_staged) staged_ = take_staged();
  if (staged_ != nullptr && !staged_->ok) {
    // The worker could not read it: the file is read as it is written, which tells why.
    staged_ = nullptr;
    if (release_staged) release_staged();
  }
}

zip_int64_t FileSource::Open() {
  const std::string native = NativePath(path_).toStdString();
  Decide();
  if (staged_ != nullptr) {
    // The data was read and deflated ahead: the file at the name must still be the regular
    // file queued. Anything else is opened as below, which says what is wrong with it.
    const platform::Result<platform::DirEntry> now = fs_.Stat(native);
    if (now && now.value.kind == platform::EntryKind::kFile && now.value.size == size_ &&
        ModifiedTime(now.value.mtime_ns) == modified_) {
      return OpenStaged();
    }
  }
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
  if (staged_ != nullptr) {
    file_.reset();
    return OpenStaged();
  }
  if (on_open) on_open();
  return 0;
}

zip_int64_t FileSource::OpenStaged() {
  done_ = 0;
  served_ = 0;
  if (staged_->deflated.isNull()) {
    // Written once already and let go (the archive is being written again without a file
    // that failed): deflated afresh, which gives the same bytes for the same file.
    StagedFile again;
    if (!StageFile(fs_, path_, size_, level, &again) || again.crc != staged_->crc ||
        again.deflated.size() != staged_comp_size_) {
      return Fail(SkipReason::kChanged, QString(msg::kChangedSinceQueued), ZIP_ER_CHANGED);
    }
    staged_->deflated = std::move(again.deflated);
  }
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

zip_int64_t FileSource::ReadStaged(char* data, zip_uint64_t length) {
  if (abort_flag && *abort_flag) {
    zip_error_set(&error_, ZIP_ER_CANCELLED, 0);
    return -1;
  }
  const qint64 total = staged_->deflated.size();
  const qint64 n = std::min<qint64>(qint64(length), total - served_);
  if (n <= 0) return 0;
  std::memcpy(data, staged_->deflated.constData() + served_, size_t(n));
  served_ += n;
  done_ = total > 0 ? size_ * served_ / total : size_;
  if (on_progress) on_progress(done_);
  return n;
}

zip_int64_t FileSource::Callback(void* user, void* data, zip_uint64_t length,
                                 zip_source_cmd_t cmd) {
  auto* self = static_cast<FileSource*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      return self->Open();
    case ZIP_SOURCE_READ:
      if (self->staged_ != nullptr) return self->ReadStaged(static_cast<char*>(data), length);
      return self->Read(static_cast<char*>(data), length);
    case ZIP_SOURCE_CLOSE:
      self->file_.reset();
      if (self->staged_ != nullptr) {
        // The writer has the data now; a second writing of the archive deflates it afresh.
        self->staged_->deflated = QByteArray();
        if (self->release_staged) self->release_staged();
      }
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->error_);
      if (st == nullptr) return -1;
      self->Decide();
      zip_stat_init(st);
      st->size = zip_uint64_t(self->size_);
      st->mtime = time_t(self->modified_.toSecsSinceEpoch());
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      if (self->staged_ != nullptr) {
        // Data already deflated: the writer stores it as it comes, with this checksum.
        if (!self->staged_->deflated.isNull()) {
          self->staged_comp_size_ = self->staged_->deflated.size();
        }
        st->comp_size = zip_uint64_t(self->staged_comp_size_);
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = self->staged_->crc;
        st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      }
      return sizeof(*st);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
      auto* attributes = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, length, &self->error_);
      if (attributes == nullptr) return -1;
      zip_file_attributes_init(attributes);
      self->Decide();
      if (self->staged_ != nullptr) {
        // What the writer's own deflate would have said about the entry.
        attributes->valid |=
            ZIP_FILE_ATTRIBUTES_VERSION_NEEDED | ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
        attributes->version_needed = kDeflateVersionNeeded;
        attributes->general_purpose_bit_flags = DeflateLevelFlags(self->level);
        attributes->general_purpose_bit_mask = kDeflateLevelBits;
      }
      return sizeof(*attributes);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&self->error_, data, length);
    case ZIP_SOURCE_FREE:
      return 0;  // the job owns this object
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    default:
      zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace qv::zip::internal
