#include "zip/control/EntryReader.h"

#include <QByteArray>
#include <string>

#include "platform/Platform.h"

namespace qv::zip::internal {

namespace {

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
constexpr EntryReaderKind kOwn = EntryReaderKind::kOwn;

// libzip does not check the authentication code of AES entries, wants a CRC that AE-2 entries
// do not carry, and cannot tell a wrong traditional password that passed the check byte from
// damage: every encrypted entry goes to our own reader, as do the methods libzip lacks.
constexpr MethodRow kMethods[] = {
    {kMethodStore, kZip, kOwn, kOwn}, {kMethodDeflate, kZip, kOwn, kOwn},
    {kMethodBzip2, kOwn, kOwn, kOwn}, {kMethodLzma, kOwn, kOwn, kOwn},
    {kMethodZstd, kOwn, kOwn, kOwn},  {kMethodXz, kOwn, kOwn, kOwn},
};

bool IsAes(int encryption_method) {
  return encryption_method == ZIP_EM_AES_128 || encryption_method == ZIP_EM_AES_192 ||
         encryption_method == ZIP_EM_AES_256;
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

EntryReader::EntryReader(platform::Platform& fs, const QString& path, zip_t* archive)
    : fs_(fs), path_(path), archive_(archive) {}

EntryReader::~EntryReader() = default;

bool EntryReader::LocalHeaderIntact(zip_uint64_t index) {
  if (!own_) own_ = std::make_unique<OwnEntryReader>(fs_, NativePath(path_).toStdString());
  return own_->LocalHeaderIntact(archive_, index);
}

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
  EntryReaderKind kind = ReaderFor(method, encryption);
  // An entry of size 0 is empty whatever its method: our reader checks what little there is.
  const bool known_encryption =
      encryption == ZIP_EM_NONE || encryption == ZIP_EM_TRAD_PKWARE || IsAes(encryption);
  if (kind == EntryReaderKind::kNone && known_encryption && (st.valid & ZIP_STAT_SIZE) &&
      st.size == 0) {
    kind = EntryReaderKind::kOwn;
  }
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
  if (!own_) own_ = std::make_unique<OwnEntryReader>(fs_, NativePath(path_).toStdString());
  return own_->Read(archive_, index, st, password, sink, abort_flag, why);
}

}  // namespace qv::zip::internal
