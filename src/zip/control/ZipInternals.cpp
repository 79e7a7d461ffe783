/*
 * Bridges Qt strings and dates to libzip's C interface: entry names go in and out as raw bytes or
 * UTF-8, times pass between DOS fields and exact timestamps, and libzip error codes become result
 * values. ReadEntry streams one entry through a sink and sorts failures into outcomes that a
 * caller can act on, such as asking for another password. The functions keep no state between
 * calls; what lasts lives in the zip_t handle, including the callback state that RegisterAbort
 * attaches to it. RegisterAbort therefore has to run before zip_close, and ArchiveErrorResult
 * before the handle is discarded.
 */
#include "zip/control/ZipInternals.h"

#include <QFile>

#include "platform/QtText.h"
#include "zip/control/DosTime.h"
#include "zip/control/ZipResult.h"

namespace qv::zip::internal {

namespace {
constexpr zip_uint64_t kReadChunk = 64 * 1024;

// Holds borrowed pointers only, so the flag and the progress function must outlive the archive
// handle they are registered on.
struct AbortState {
  const bool* abort_flag;
  std::function<void(int)>* progress;
};

// A nonzero return makes libzip give up the zip_close in progress, which then fails; DoFix looks
// at its abort flag to tell this from a real write error.
int CancelCallback(zip_t*, void* user) {
  return *static_cast<AbortState*>(user)->abort_flag ? 1 : 0;
}

void ProgressCallback(zip_t*, double done, void* user) {
  auto* state = static_cast<AbortState*>(user);
  if (state->progress && *state->progress) (*state->progress)(int(done * 100.0 + 0.5));
}

void FreeState(void* user) { delete static_cast<AbortState*>(user); }

bool IsPasswordError(int zip_error) {
  return zip_error == ZIP_ER_WRONGPASSWD || zip_error == ZIP_ER_NOPASSWD;
}

// A wrong traditional password often passes the one-byte check and only shows as data that
// does not inflate or does not match its CRC.
bool IsDecryptError(int zip_error) {
  return IsPasswordError(zip_error) || zip_error == ZIP_ER_ZLIB || zip_error == ZIP_ER_CRC ||
         zip_error == ZIP_ER_COMPRESSED_DATA;
}
}  // namespace

// Both separators count, so "a/b\c.txt" gives "c.txt". With no separator both searches give -1 and
// the whole name is returned; a name ending in a separator gives an empty string, which
// IsUnsafeBareName refuses.
QString BareNameOf(const QString& stored_name) {
  const int cut = std::max(stored_name.lastIndexOf('/'), stored_name.lastIndexOf('\\'));
  return stored_name.mid(cut + 1);
}

bool IsUnsafeBareName(const QString& bare_name) {
  return bare_name.isEmpty() || bare_name == "." || bare_name == ".." ||
         bare_name.contains(QChar(0)) || bare_name.contains('/') || bare_name.contains('\\');
}

// The path's own bytes, whatever they are (never re-encoded by the locale).
QByteArray NativePath(const QString& path) { return StdBytes(path); }

QDateTime ModifiedTime(int64_t mtime_ns) {
  constexpr int64_t kNsPerMs = 1000000;
  // Integer division cuts towards zero, so a time before 1970 with a remainder needs one more step
  // down: -1500000 ns gives -1 - 1 = -2 ms, while 1500000 ns gives 1.
  const int64_t ms = mtime_ns / kNsPerMs - (mtime_ns % kNsPerMs < 0 ? 1 : 0);
  return QDateTime::fromMSecsSinceEpoch(ms);
}

namespace {
// Invalid sequences decode to the replacement character, which encodes to other bytes, so only
// well-formed UTF-8 survives the round trip.
bool IsUtf8(const QByteArray& bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; }
}  // namespace

// Bytes that are not UTF-8 are kept as they stand when the entry comes from a Unix or Mac system;
// otherwise libzip decodes the name by its own guess and hands back UTF-8. The system defaults to
// DOS, so a failed attribute lookup also ends in libzip's decoding.
QString EntryNameAt(zip_t* archive, zip_uint64_t index) {
  const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  const QByteArray bytes(raw ? raw : "");
  if (!IsUtf8(bytes)) {
    zip_uint8_t opsys = ZIP_OPSYS_DOS;
    zip_uint32_t external = 0;
    zip_file_get_external_attributes(archive, index, 0, &opsys, &external);
    if (opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_MACINTOSH || opsys == ZIP_OPSYS_OS_X) {
      return Q(bytes);
    }
  }
  const char* name = zip_get_name(archive, index, 0);
  return QString::fromUtf8(name ? name : "");
}

QByteArray StoredName(const QString& name, zip_flags_t* flags) {
  const QByteArray bytes = StdBytes(name);
  *flags = IsUtf8(bytes) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW;
  return bytes;
}

// A name that is not UTF-8 can only be matched against the stored bytes, hence the raw flag. The
// result is negative when no entry matches.
zip_int64_t LocateName(zip_t* archive, const QString& name, zip_flags_t flags) {
  zip_flags_t encoding = 0;
  const QByteArray bytes = StoredName(name, &encoding);
  if (encoding == ZIP_FL_ENC_UTF_8) return zip_name_locate(archive, bytes.constData(), flags);
  return zip_name_locate(archive, bytes.constData(), flags | ZIP_FL_ENC_RAW);
}

// Fields that libzip does not mark as valid keep their defaults, so a damaged entry still yields a
// usable record. The attributes pointer may be null.
ZipEntryInfo EntryInfoAt(zip_t* archive, zip_uint64_t index, DecodedAttributes* attributes) {
  ZipEntryInfo info;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive, index, 0, &st) == 0) {
    if (st.valid & ZIP_STAT_NAME) info.FileName = EntryNameAt(archive, index);
    if (st.valid & ZIP_STAT_SIZE) info.Size = qint64(st.size);
    if (st.valid & ZIP_STAT_COMP_SIZE) info.CompressedSize = qint64(st.comp_size);
    if (st.valid & ZIP_STAT_ENCRYPTION_METHOD) info.Encrypted = st.encryption_method != ZIP_EM_NONE;
    if (st.valid & ZIP_STAT_MTIME) {
      info.DosDateTime = DosDateTimeFromLocal(QDateTime::fromSecsSinceEpoch(st.mtime));
    }
  }
  // The exact time: the NTFS field (finest), else the extended timestamp, from the central
  // directory or the local header; else the DOS time, which is local time.
  std::optional<int64_t> exact_ms;
  for (zip_flags_t where : {zip_flags_t(ZIP_FL_CENTRAL), zip_flags_t(ZIP_FL_LOCAL)}) {
    zip_uint16_t length = 0;
    const zip_uint8_t* field =
        zip_file_extra_field_get_by_id(archive, index, kNtfsTimeId, 0, &length, where);
    // The lookup returns null when the field is absent, and that goes straight to the parser,
    // which has to accept it; the same holds for the extended timestamp below.
    exact_ms = ParseNtfsTimeMs(field, length);
    if (exact_ms) break;
  }
  for (zip_flags_t where : {zip_flags_t(ZIP_FL_CENTRAL), zip_flags_t(ZIP_FL_LOCAL)}) {
    if (exact_ms) break;
    zip_uint16_t length = 0;
    const zip_uint8_t* field =
        zip_file_extra_field_get_by_id(archive, index, kExtendedTimestampId, 0, &length, where);
    if (const std::optional<int64_t> seconds = ParseExtendedTimestamp(field, length)) {
      exact_ms = *seconds * 1000;
    }
  }
  info.Modified =
      exact_ms ? QDateTime::fromMSecsSinceEpoch(*exact_ms) : LocalFromDosDateTime(info.DosDateTime);
  zip_uint8_t opsys = ZIP_OPSYS_DOS;
  zip_uint32_t external = 0;
  zip_file_get_external_attributes(archive, index, 0, &opsys, &external);
  DecodedAttributes decoded = DecodeAttributes(opsys, external, info.FileName);
  info.Attributes = decoded.dos;
  // A mode of 0 stands for an entry without stored permissions.
  info.Mode = decoded.has_perm ? decoded.perm : 0;
  if (attributes) *attributes = decoded;
  return info;
}

QString LibzipErrorText(int zip_error) {
  zip_error_t error;
  zip_error_init_with_code(&error, zip_error);
  // The text belongs to the error object, so it is copied before zip_error_fini releases it.
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

int ArchiveErrorResult(zip_t* archive) {
  zip_error_t* error = zip_get_error(archive);
  return ResultForLibzipError(zip_error_code_zip(error), zip_error_code_system(error));
}

void RegisterAbort(zip_t* archive, const bool* abort_flag, std::function<void(int)>* progress) {
  // Each registration gets its own AbortState because libzip frees each one through FreeState; a
  // shared object would be deleted twice.
  zip_register_cancel_callback_with_state(archive, CancelCallback, FreeState,
                                          new AbortState{abort_flag, progress});
  if (progress) {
    zip_register_progress_callback_with_state(archive, 0.01, ProgressCallback, FreeState,
                                              new AbortState{abort_flag, progress});
  }
}

void SetEntryTime(zip_t* archive, zip_uint64_t index, int64_t unix_seconds) {
  const uint32_t dos = DosDateTimeFromLocal(QDateTime::fromSecsSinceEpoch(unix_seconds));
  // The packed value holds the DOS time in its low 16 bits and the date in its high 16 bits.
  zip_file_set_dostime(archive, index, zip_uint16_t(dos & 0xFFFF), zip_uint16_t(dos >> 16), 0);
  // Old timestamps go first because the new field is appended: EntryInfoAt reads the first one it
  // finds and would otherwise still show the old time. The field also keeps odd seconds, which DOS
  // time cannot.
  zip_file_extra_field_delete_by_id(archive, index, kExtendedTimestampId, ZIP_EXTRA_FIELD_ALL,
                                    ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
  const QByteArray field = ExtendedTimestampField(unix_seconds);
  zip_file_extra_field_set(archive, index, kExtendedTimestampId, ZIP_EXTRA_FIELD_NEW,
                           reinterpret_cast<const zip_uint8_t*>(field.constData()),
                           zip_uint16_t(field.size()), ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
}

ReadOutcome ReadEntry(zip_t* archive, zip_uint64_t index, bool encrypted, const QString& password,
                      const std::function<bool(const char*, qint64)>& sink, const bool* abort_flag,
                      int* zip_error) {
  *zip_error = ZIP_ER_OK;
  const QByteArray secret = password.toUtf8();
  zip_file_t* file = encrypted ? zip_fopen_index_encrypted(archive, index, 0, secret.constData())
                               : zip_fopen_index(archive, index, 0);
  if (file == nullptr) {
    *zip_error = zip_error_code_zip(zip_get_error(archive));
    // The error is cleared from the handle so that a later ArchiveErrorResult does not report this
    // entry's failure.
    zip_error_clear(archive);
    // An unsupported method is told apart first, since no other password would help and the data
    // may be intact.
    if (*zip_error == ZIP_ER_COMPNOTSUPP || *zip_error == ZIP_ER_ENCRNOTSUPP) {
      return ReadOutcome::kUnsupported;
    }
    if (encrypted && IsPasswordError(*zip_error)) return ReadOutcome::kWrongPassword;
    return ReadOutcome::kDamaged;
  }
  QByteArray buffer(int(kReadChunk), Qt::Uninitialized);
  ReadOutcome outcome = ReadOutcome::kOk;
  for (;;) {
    // Checked before each chunk, so an abort waits for at most one 64 KiB read. The loop is left
    // by break, never by return, so that the file is closed below.
    if (abort_flag && *abort_flag) {
      outcome = ReadOutcome::kAborted;
      break;
    }
    const zip_int64_t n = zip_fread(file, buffer.data(), kReadChunk);
    if (n < 0) {
      *zip_error = zip_error_code_zip(zip_file_get_error(file));
      // For an encrypted entry, a CRC or inflate error counts as a wrong password, so real damage
      // looks the same here; JudgeEntries settles it by whether that password opened another
      // entry.
      outcome = encrypted && IsDecryptError(*zip_error) ? ReadOutcome::kWrongPassword
                                                        : ReadOutcome::kDamaged;
      break;
    }
    if (n == 0) break;
    if (!sink(buffer.constData(), n)) {
      outcome = ReadOutcome::kSinkFailed;
      break;
    }
  }
  const int close_error = zip_fclose(file);
  // A close error counts only after a full read, so it cannot replace an earlier abort, sink
  // failure or read error.
  if (outcome == ReadOutcome::kOk && close_error != 0) {
    *zip_error = close_error;
    outcome = encrypted && IsDecryptError(close_error) ? ReadOutcome::kWrongPassword
                                                       : ReadOutcome::kDamaged;
  }
  return outcome;
}

}  // namespace qv::zip::internal
