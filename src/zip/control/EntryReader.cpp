#include "zip/control/EntryReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/ErrorText.h"
#include "platform/Platform.h"

namespace qv::zip::internal {

namespace {

constexpr int64_t kChunk = 64 * 1024;

// Compression methods by number as the archive stores them; libzip 1.7.3 names only some.
constexpr int kMethodStore = 0;
constexpr int kMethodDeflate = 8;
constexpr int kMethodBzip2 = 12;
constexpr int kMethodLzma = 14;
constexpr int kMethodZstd = 93;
constexpr int kMethodXz = 95;

struct MethodRow {
  int method;
  EntryReaderKind plain;        // not encrypted
  EntryReaderKind traditional;  // the traditional PKWARE encryption
  EntryReaderKind aes;
};

constexpr EntryReaderKind kZip = EntryReaderKind::kLibzip;
constexpr EntryReaderKind kArchive = EntryReaderKind::kLibarchive;
constexpr EntryReaderKind kOwn = EntryReaderKind::kOwn;

// libzip does not check the authentication code of AES entries and, in the version we build
// on, wants a CRC that AE-2 entries do not carry: stored and deflated AES entries go to
// libarchive. libarchive unpacks bzip2, LZMA, xz and zstd only when they are not encrypted (it
// hands the encrypted bytes to the decompressor as they are), and libzip lacks some of them
// and the AE-2 check: encrypted, they go to our own reader.
constexpr MethodRow kMethods[] = {
    {kMethodStore, kZip, kZip, kArchive}, {kMethodDeflate, kZip, kZip, kArchive},
    {kMethodBzip2, kArchive, kOwn, kOwn}, {kMethodLzma, kArchive, kOwn, kOwn},
    {kMethodZstd, kArchive, kOwn, kOwn},  {kMethodXz, kArchive, kOwn, kOwn},
};

bool IsAes(int encryption_method) {
  return encryption_method == ZIP_EM_AES_128 || encryption_method == ZIP_EM_AES_192 ||
         encryption_method == ZIP_EM_AES_256;
}

// libarchive tells why a read failed only in words; these are the words that are no damage.
struct ErrorWords {
  const char* words;
  ReadOutcome outcome;
};
constexpr ErrorWords kLibarchiveErrors[] = {
    {"passphrase", ReadOutcome::kWrongPassword},
    {"password", ReadOutcome::kWrongPassword},
    {"not supported", ReadOutcome::kUnsupported},
    {"unsupported", ReadOutcome::kUnsupported},
};

ReadOutcome OutcomeOfLibarchiveError(const QString& text) {
  for (const ErrorWords& row : kLibarchiveErrors) {
    if (text.contains(QLatin1String(row.words), Qt::CaseInsensitive)) return row.outcome;
  }
  return ReadOutcome::kDamaged;
}

}  // namespace

EntryReaderKind ReaderFor(int comp_method, int encryption_method) {
  const bool aes = IsAes(encryption_method);
  if (!aes && encryption_method != ZIP_EM_NONE && encryption_method != ZIP_EM_TRAD_PKWARE) {
    return EntryReaderKind::kNone;
  }
  for (const MethodRow& row : kMethods) {
    if (row.method != comp_method) continue;
    if (aes) return row.aes;
    return encryption_method == ZIP_EM_TRAD_PKWARE ? row.traditional : row.plain;
  }
  return EntryReaderKind::kNone;
}

// libarchive over the platform's reader of the archive, reading by the central directory.
// It reads forward only: an entry behind the current one is reached by opening it afresh,
// which the callers, going through the entries in order, seldom need.
class EntryReader::SecondReader {
 public:
  SecondReader(platform::Platform& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  ~SecondReader() { Close(); }

  ReadOutcome Read(const QByteArray& raw_name, const QByteArray& utf8_name, const QString& password,
                   const DataSink& sink, const bool* abort_flag, QString* why) {
    if (!reader_ || password != password_) {
      if (!Open(password, why)) return ReadOutcome::kDamaged;
    }
    if (!Find(raw_name, utf8_name)) {
      // Behind us, or the archive's order is not its directory's: once more from the start.
      if (!Open(password, why)) return ReadOutcome::kDamaged;
      if (!Find(raw_name, utf8_name)) {
        if (why) *why = ErrorString();
        Close();  // a reader that failed in the middle cannot go on
        return ReadOutcome::kDamaged;
      }
    }
    QByteArray buffer(int(kChunk), Qt::Uninitialized);
    for (;;) {
      if (abort_flag && *abort_flag) return ReadOutcome::kAborted;
      const la_ssize_t got = archive_read_data(reader_, buffer.data(), size_t(buffer.size()));
      if (got == 0) return ReadOutcome::kOk;
      if (got < 0) {
        const QString text = ErrorString();
        if (why) *why = text;
        Close();
        return OutcomeOfLibarchiveError(text);
      }
      if (!sink(buffer.constData(), qint64(got))) return ReadOutcome::kSinkFailed;
    }
  }

 private:
  static la_ssize_t ReadCallback(struct archive* a, void* user, const void** block) {
    auto* self = static_cast<SecondReader*>(user);
    const platform::Result<int64_t> got =
        self->file_->ReadAt(self->buffer_.data(), self->buffer_.size(), self->pos_);
    if (!got) {
      archive_set_error(a, got.error, "%s", platform::ErrorText(got.error).c_str());
      return -1;
    }
    self->pos_ += got.value;
    *block = self->buffer_.constData();
    return la_ssize_t(got.value);
  }

  static la_int64_t SeekCallback(struct archive*, void* user, la_int64_t offset, int whence) {
    auto* self = static_cast<SecondReader*>(user);
    const int64_t size = self->file_->Size();
    int64_t to = offset;
    if (whence == SEEK_CUR) to = self->pos_ + offset;
    if (whence == SEEK_END) to = size + offset;
    if (to < 0) return ARCHIVE_FATAL;
    self->pos_ = to;
    return to;
  }

  static la_int64_t SkipCallback(struct archive*, void* user, la_int64_t request) {
    auto* self = static_cast<SecondReader*>(user);
    const int64_t skipped =
        std::max<int64_t>(0, std::min(request, self->file_->Size() - self->pos_));
    self->pos_ += skipped;
    return skipped;
  }

  bool Open(const QString& password, QString* why) {
    Close();
    auto opened = fs_.OpenForRead(path_, platform::Follow::kNo);
    if (!opened) {
      if (why) *why = QString::fromStdString(platform::ErrorText(opened.error));
      return false;
    }
    file_ = std::move(opened.value);
    pos_ = 0;
    buffer_ = QByteArray(int(kChunk), Qt::Uninitialized);
    password_ = password;
    reader_ = archive_read_new();
    archive_read_support_format_zip_seekable(reader_);
    const QByteArray secret = password.toUtf8();
    if (!secret.isEmpty()) archive_read_add_passphrase(reader_, secret.constData());
    archive_read_set_callback_data(reader_, this);
    archive_read_set_read_callback(reader_, &ReadCallback);
    archive_read_set_seek_callback(reader_, &SeekCallback);
    archive_read_set_skip_callback(reader_, &SkipCallback);
    if (archive_read_open1(reader_) != ARCHIVE_OK) {
      if (why) *why = ErrorString();
      Close();
      return false;
    }
    return true;
  }

  // Moves to the next entry of that name; false at the end or on an unreadable header.
  bool Find(const QByteArray& raw_name, const QByteArray& utf8_name) {
    for (;;) {
      struct archive_entry* entry = nullptr;
      const int status = archive_read_next_header(reader_, &entry);
      if (status == ARCHIVE_EOF || status < ARCHIVE_WARN) return false;
      const char* raw = archive_entry_pathname(entry);
      const char* utf8 = archive_entry_pathname_utf8(entry);
      if ((raw && raw_name == raw) || (utf8 && utf8_name == utf8)) return true;
    }
  }

  QString ErrorString() const {
    const char* text = reader_ ? archive_error_string(reader_) : nullptr;
    return text ? QString::fromUtf8(text) : QStringLiteral("unreadable data");
  }

  void Close() {
    if (reader_) archive_read_free(reader_);
    reader_ = nullptr;
    file_.reset();
  }

  platform::Platform& fs_;
  const std::string path_;
  std::unique_ptr<platform::FileReader> file_;
  int64_t pos_ = 0;
  QByteArray buffer_;
  struct archive* reader_ = nullptr;
  QString password_;
};

EntryReader::EntryReader(platform::Platform& fs, const QString& path, zip_t* archive)
    : fs_(fs), path_(path), archive_(archive) {}

EntryReader::~EntryReader() = default;

ReadOutcome EntryReader::Read(zip_uint64_t index, const QString& password, const DataSink& sink,
                              const bool* abort_flag, QString* why) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, index, 0, &st) != 0) {
    if (why) *why = LibzipErrorText(zip_error_code_zip(zip_get_error(archive_)));
    zip_error_clear(archive_);
    return ReadOutcome::kDamaged;
  }
  const int method = (st.valid & ZIP_STAT_COMP_METHOD) ? int(st.comp_method) : kMethodStore;
  const int encryption =
      (st.valid & ZIP_STAT_ENCRYPTION_METHOD) ? int(st.encryption_method) : ZIP_EM_NONE;
  const bool encrypted = encryption != ZIP_EM_NONE;
  const EntryReaderKind kind = ReaderFor(method, encryption);
  if (kind == EntryReaderKind::kNone) return ReadOutcome::kUnsupported;
  // No password opens nothing: the caller asks for one as it would for a wrong one.
  if (encrypted && password.isEmpty()) return ReadOutcome::kWrongPassword;
  if (kind == EntryReaderKind::kLibzip) {
    int zip_error = 0;
    const ReadOutcome outcome =
        ReadEntry(archive_, index, encrypted, password, sink, abort_flag, &zip_error);
    if (why) *why = LibzipErrorText(zip_error);
    return outcome;
  }
  if (kind == EntryReaderKind::kOwn) {
    if (!own_) own_ = std::make_unique<OwnEntryReader>(fs_, NativePath(path_).toStdString());
    return own_->Read(archive_, index, st, password, sink, abort_flag, why);
  }
  if (!second_) second_ = std::make_unique<SecondReader>(fs_, NativePath(path_).toStdString());
  const char* raw = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
  const char* utf8 = zip_get_name(archive_, index, 0);
  return second_->Read(QByteArray(raw ? raw : ""), QByteArray(utf8 ? utf8 : ""), password, sink,
                       abort_flag, why);
}

}  // namespace qv::zip::internal
