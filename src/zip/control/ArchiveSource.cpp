#include "zip/control/ArchiveSource.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <cstring>
#include <vector>

#include "zip/control/ZipInternals.h"
#include "zip/control/ZipResult.h"

namespace qv::zip::internal {

namespace {

// libzip writes an entry's data in large pieces but its headers and directory records in
// many pieces of a few bytes each; those are gathered so that each does not cost a write of
// its own. The data itself goes to the file as libzip hands it over.
constexpr int64_t kGatherBelow = 4096;
constexpr size_t kGatherCapacity = 64 * 1024;

// One archive file under libzip: reads with positional reads of the platform's reader,
// writes to the platform's temporary sibling of the archive. libzip owns it once the archive
// is open, and frees it with ZIP_SOURCE_FREE.
class ArchiveSource {
 public:
  ArchiveSource(platform::Platform& fs, std::string path, bool writable, std::string* backup,
                const ReplaceHooks* hooks)
      : fs_(fs), path_(std::move(path)), writable_(writable), backup_(backup), hooks_(hooks) {
    zip_error_init(&error_);
  }
  ~ArchiveSource() { zip_error_fini(&error_); }

  static zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t cmd);

 private:
  zip_int64_t Fail(int zip_error, int system_error) {
    zip_error_set(&error_, zip_error, system_error);
    return -1;
  }
  zip_int64_t Dispatch(void* data, zip_uint64_t length, zip_source_cmd_t cmd);
  int OpenReader();
  zip_int64_t Stat(void* data, zip_uint64_t length);
  zip_int64_t Read(void* data, zip_uint64_t length);
  zip_int64_t Seek(void* data, zip_uint64_t length);
  zip_int64_t BeginWrite();
  zip_int64_t Write(const char* data, int64_t length);
  zip_int64_t SeekWrite(void* data, zip_uint64_t length);
  zip_int64_t CommitWrite();
  zip_int64_t Remove();
  int WriteGathered();
  int KeepOriginal(std::optional<uint32_t>& mode);

  platform::Platform& fs_;
  const std::string path_;
  const bool writable_;
  std::string* backup_;  // where the replaced archive went, when it is to be kept
  const ReplaceHooks* hooks_;  // or who moves it out of the way, when someone does
  bool kept_by_hook_ = false;
  std::unique_ptr<platform::FileReader> reader_;
  int64_t read_pos_ = 0;
  // The archive is read in small pieces (a local header, a name, an extra field, then the
  // data): small reads are served from one window read ahead, so that an archive of many
  // small entries costs a read per window, not several per entry.
  static constexpr int64_t kWindow = 64 * 1024;
  std::vector<char> window_;
  int64_t window_start_ = 0;
  int64_t window_length_ = 0;
  std::unique_ptr<platform::FileWriter> writer_;
  int64_t write_pos_ = 0;       // where the next write goes
  int64_t write_end_ = 0;       // the temporary's length, gathered bytes included
  std::vector<char> gathered_;  // small appends not yet in the file
  zip_error_t error_;
};

int ArchiveSource::OpenReader() {
  if (reader_) return platform::kOk;
  auto opened = fs_.OpenForRead(path_, platform::Follow::kNo);
  if (!opened) return opened.error;
  reader_ = std::move(opened.value);
  window_length_ = 0;
  return platform::kOk;
}

zip_int64_t ArchiveSource::Stat(void* data, zip_uint64_t length) {
  auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
  if (st == nullptr) return -1;
  if (const int error = OpenReader()) {
    // A read error with ENOENT is how libzip learns that there is no archive yet (and
    // creates one when asked to); a link, a folder or a device at the name is refused.
    return Fail(error == ENOENT ? ZIP_ER_READ : ZIP_ER_OPEN, error);
  }
  zip_stat_init(st);
  st->size = zip_uint64_t(reader_->Size());
  st->valid |= ZIP_STAT_SIZE;
  return sizeof(*st);
}

zip_int64_t ArchiveSource::Read(void* data, zip_uint64_t length) {
  if (const int error = OpenReader()) return Fail(ZIP_ER_OPEN, error);
  const int64_t want = int64_t(length);
  if (want >= kWindow) {
    // Large reads (entry data) go straight to the caller's buffer.
    const platform::Result<int64_t> got =
        reader_->ReadAt(static_cast<char*>(data), want, read_pos_);
    if (!got) return Fail(ZIP_ER_READ, got.error);
    read_pos_ += got.value;
    return got.value;
  }
  const bool inside = read_pos_ >= window_start_ && read_pos_ < window_start_ + window_length_;
  if (!inside || read_pos_ + want > window_start_ + window_length_) {
    window_.resize(size_t(kWindow));
    const platform::Result<int64_t> got = reader_->ReadAt(window_.data(), kWindow, read_pos_);
    if (!got) {
      window_length_ = 0;
      return Fail(ZIP_ER_READ, got.error);
    }
    window_start_ = read_pos_;
    window_length_ = got.value;
  }
  const int64_t n = std::min(want, window_start_ + window_length_ - read_pos_);
  std::memcpy(data, window_.data() + (read_pos_ - window_start_), size_t(n));
  read_pos_ += n;
  return n;
}

zip_int64_t ArchiveSource::Seek(void* data, zip_uint64_t length) {
  if (const int error = OpenReader()) return Fail(ZIP_ER_OPEN, error);
  const zip_int64_t to = zip_source_seek_compute_offset(
      zip_uint64_t(read_pos_), zip_uint64_t(reader_->Size()), data, length, &error_);
  if (to < 0) return -1;
  read_pos_ = to;
  return 0;
}

zip_int64_t ArchiveSource::BeginWrite() {
  auto created = fs_.CreateTempSibling(path_);
  if (!created) {
    // A folder or a read-only file at the archive's name is refused before any temporary
    // is made: that is the archive not being writable, not trouble with a temporary.
    const bool refused = created.error == EISDIR || created.error == EACCES;
    return Fail(refused ? ZIP_ER_RDONLY : ZIP_ER_TMPOPEN, created.error);
  }
  writer_ = std::move(created.value);
  write_pos_ = 0;
  write_end_ = 0;
  gathered_.clear();
  gathered_.reserve(kGatherCapacity);
  return 0;
}

int ArchiveSource::WriteGathered() {
  if (gathered_.empty()) return platform::kOk;
  const int error = writer_->Write(gathered_.data(), int64_t(gathered_.size()));
  gathered_.clear();
  return error;
}

zip_int64_t ArchiveSource::Write(const char* data, int64_t length) {
  if (!writer_) return Fail(ZIP_ER_INTERNAL, 0);
  if (write_pos_ == write_end_) {  // appending, the common case
    if (length < kGatherBelow) {
      if (gathered_.size() + size_t(length) > kGatherCapacity) {
        if (const int error = WriteGathered()) return Fail(ZIP_ER_WRITE, error);
      }
      gathered_.insert(gathered_.end(), data, data + length);
    } else {
      if (const int error = WriteGathered()) return Fail(ZIP_ER_WRITE, error);
      if (const int error = writer_->Write(data, length)) return Fail(ZIP_ER_WRITE, error);
    }
    write_pos_ += length;
    write_end_ += length;
    return length;
  }
  // Back over what is written already (libzip mends a header once it knows the sizes). A
  // header still among the gathered bytes is mended there, so that an archive of many small
  // entries does not cost a write for every piece of every header.
  const int64_t gathered_from = write_end_ - int64_t(gathered_.size());
  if (write_pos_ >= gathered_from && write_pos_ + length <= write_end_) {
    std::memcpy(gathered_.data() + (write_pos_ - gathered_from), data, size_t(length));
    write_pos_ += length;
    return length;
  }
  // Elsewhere it goes to the file; a piece reaching past the end is appended.
  if (const int error = WriteGathered()) return Fail(ZIP_ER_WRITE, error);
  const int64_t inside = std::min(length, write_end_ - write_pos_);
  if (const int error = writer_->WriteAt(data, inside, write_pos_)) {
    return Fail(ZIP_ER_WRITE, error);
  }
  if (length > inside) {
    if (const int error = writer_->Write(data + inside, length - inside)) {
      return Fail(ZIP_ER_WRITE, error);
    }
  }
  write_pos_ += length;
  write_end_ = std::max(write_end_, write_pos_);
  return length;
}

zip_int64_t ArchiveSource::SeekWrite(void* data, zip_uint64_t length) {
  const zip_int64_t to = zip_source_seek_compute_offset(
      zip_uint64_t(write_pos_), zip_uint64_t(write_end_), data, length, &error_);
  if (to < 0) return -1;
  write_pos_ = to;
  return 0;
}

zip_int64_t ArchiveSource::CommitWrite() {
  if (!writer_) return Fail(ZIP_ER_INTERNAL, 0);
  if (const int error = WriteGathered()) {
    writer_.reset();  // discards the temporary
    return Fail(ZIP_ER_WRITE, error);
  }
  if (hooks_ && hooks_->verify && !hooks_->verify(*writer_)) {
    writer_.reset();  // discards the temporary: the archive stays as it was
    return Fail(ZIP_ER_WRITE, EIO);
  }
  reader_.reset();
  std::optional<uint32_t> mode;
  if (const int error = KeepOriginal(mode)) {
    writer_.reset();
    return Fail(ZIP_ER_RENAME, error);
  }
  // The archive keeps its permission bits (a new one gets the usual ones) and the time of
  // this write; a link that took its name meanwhile is replaced, never written through.
  const int error = writer_->Commit(std::nullopt, mode);
  writer_.reset();
  if (error != platform::kOk) {
    // The original goes back to its name: a failed rebuild leaves the archive as it was.
    if (backup_ && !backup_->empty() && fs_.Rename(*backup_, path_) == platform::kOk) {
      backup_->clear();
    }
    if (kept_by_hook_ && hooks_->restore) hooks_->restore(path_);
    kept_by_hook_ = false;
    return Fail(ZIP_ER_CLOSE, error);
  }
  return 0;
}

int ArchiveSource::KeepOriginal(std::optional<uint32_t>& mode) {
  const bool hooked = backup_ == nullptr && hooks_ != nullptr && hooks_->keep;
  if (backup_ == nullptr && !hooked) return platform::kOk;
  const platform::Result<platform::DirEntry> original = fs_.Stat(path_);
  if (!original) return original.error == ENOENT ? platform::kOk : original.error;
  mode = original.value.mode & 07777;
  if (hooked) {
    // The hook has said why when it could not move the archive aside.
    if (!hooks_->keep(path_)) return EPERM;
    kept_by_hook_ = true;
    return platform::kOk;
  }
  constexpr int kMaxBackups = 1000;
  for (int n = 0; n < kMaxBackups; ++n) {
    const std::string candidate = path_ + ".bak" + (n == 0 ? std::string() : std::to_string(n));
    const platform::Result<platform::DirEntry> there = fs_.Stat(candidate);
    if (there) continue;
    if (there.error != ENOENT) return there.error;
    if (const int error = fs_.Rename(path_, candidate)) return error;
    *backup_ = candidate;
    return platform::kOk;
  }
  return EEXIST;
}

zip_int64_t ArchiveSource::Remove() {
  reader_.reset();
  const int error = fs_.DeleteFile(path_);
  if (error != platform::kOk && error != ENOENT) return Fail(ZIP_ER_REMOVE, error);
  return 0;
}

zip_int64_t ArchiveSource::Dispatch(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return writable_ ? ZIP_SOURCE_SUPPORTS_WRITABLE : ZIP_SOURCE_SUPPORTS_SEEKABLE;
    case ZIP_SOURCE_STAT:
      return Stat(data, length);
    case ZIP_SOURCE_OPEN:
      if (const int error = OpenReader()) return Fail(ZIP_ER_OPEN, error);
      read_pos_ = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return Read(data, length);
    case ZIP_SOURCE_SEEK:
      return Seek(data, length);
    case ZIP_SOURCE_TELL:
      return read_pos_;
    case ZIP_SOURCE_CLOSE:
      reader_.reset();
      return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
      return BeginWrite();
    case ZIP_SOURCE_WRITE:
      return Write(static_cast<const char*>(data), int64_t(length));
    case ZIP_SOURCE_SEEK_WRITE:
      return SeekWrite(data, length);
    case ZIP_SOURCE_TELL_WRITE:
      return write_pos_;
    case ZIP_SOURCE_COMMIT_WRITE:
      return CommitWrite();
    case ZIP_SOURCE_ROLLBACK_WRITE:
      gathered_.clear();
      writer_.reset();  // discards the temporary
      return 0;
    case ZIP_SOURCE_REMOVE:
      return Remove();
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&error_, data, length);
    case ZIP_SOURCE_FREE:
      delete this;
      return 0;
    default:
      return Fail(ZIP_ER_OPNOTSUPP, 0);
  }
}

zip_int64_t ArchiveSource::Callback(void* user, void* data, zip_uint64_t length,
                                    zip_source_cmd_t cmd) {
  return static_cast<ArchiveSource*>(user)->Dispatch(data, length, cmd);
}

}  // namespace

int OpenArchive(platform::Platform& fs, const QString& path, int flags, zip_t*& archive,
                std::string* keep_original_as, const ReplaceHooks* replace_hooks) {
  archive = nullptr;
  const bool writable = (flags & ZIP_RDONLY) == 0;
  auto* state = new ArchiveSource(fs, NativePath(path).toStdString(), writable, keep_original_as,
                                  replace_hooks);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(&ArchiveSource::Callback, state, &error);
  if (source == nullptr) {
    delete state;
    zip_error_fini(&error);
    return kZipAccess;
  }
  archive = zip_open_from_source(source, flags, &error);
  if (archive == nullptr) {
    zip_source_free(source);  // frees state too
    const int zip_error = zip_error_code_zip(&error);
    const int result = ResultForLibzipError(zip_error == ZIP_ER_OK ? ZIP_ER_OPEN : zip_error,
                                            zip_error_code_system(&error));
    zip_error_fini(&error);
    return result;
  }
  zip_error_fini(&error);
  return kZipOk;
}

}  // namespace qv::zip::internal
