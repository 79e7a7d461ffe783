// ZipFix: test every entry; when the archive or an entry is damaged, rebuild the archive from
// what can still be read. An archive whose directory is readable keeps its good entries
// untouched and loses only the broken ones; one whose directory is gone is salvaged by
// walking its local headers. The new archive replaces the old one only when complete.
#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/ErrorText.h"
#include "platform/Platform.h"
#include "zip/control/ArchiveSource.h"
#include "zip/control/EntryAttributes.h"
#include "zip/control/ZipControl.h"
#include "zip/control/ZipInternals.h"
#include "zip/control/ZipMessages.h"

namespace qv::zip {

using internal::ReadOutcome;

namespace {

constexpr size_t kChunk = 64 * 1024;

// One entry read back from the damaged archive, staged as a file of its own.
struct SalvagedEntry {
  QString name;
  QString staged;  // empty for a folder
  int64_t mtime = 0;
  int mode = 0;  // full Unix mode, type bits included
  bool encrypted = false;
};

QString LostMessage(const QString& name, const QString& why) {
  return QString(msg::kLostInRepair).arg(name, why);
}

// The damaged archive as the salvage reads it: through the platform's reader.
struct SalvageInput {
  platform::FileReader* file;
  QByteArray buffer;
};

la_ssize_t ReadSalvageInput(struct archive* reader, void* user, const void** block) {
  auto* input = static_cast<SalvageInput*>(user);
  const platform::Result<int64_t> got =
      input->file->Read(input->buffer.data(), input->buffer.size());
  if (!got) {
    archive_set_error(reader, got.error, "%s", platform::ErrorText(got.error).c_str());
    return -1;
  }
  *block = input->buffer.constData();
  return la_ssize_t(got.value);
}

}  // namespace

int ZipControl::DoFix() {
  fix_kept_.clear();
  fix_lost_.clear();
  if (!ArchiveExists()) return kZipAccess;
  // A link at the archive's name is refused here already, before any salvage reads it.
  if (!fs_->OpenForRead(internal::NativePath(zip_file_name_).toStdString(),
                        platform::Follow::kNo)) {
    return kZipAccess;
  }
  zip_t* archive = nullptr;
  if (internal::OpenArchive(*fs_, zip_file_name_, ZIP_RDONLY | ZIP_CHECKCONS, archive) != kZipOk) {
    return DoSalvage(zip_file_name_);
  }

  std::vector<zip_uint64_t> broken;
  QStringList kept;
  QString password = password_;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    ZipEntryInfo info = internal::EntryInfoAt(archive, i, nullptr);
    info.PercentDone = int(i * 100 / count);
    if (OnFixing) OnFixing(info);
    if (abort_) {
      zip_discard(archive);
      return kZipAborted;
    }
    int attempts = 0;
    ReadOutcome outcome;
    int zip_error = 0;
    for (;;) {
      outcome = internal::ReadEntry(
          archive, i, info.Encrypted, password, [](const char*, qint64) { return true; }, &abort_,
          &zip_error);
      if (outcome == ReadOutcome::kWrongPassword &&
          AskPassword(info.BareName(), password, attempts)) {
        continue;
      }
      break;
    }
    if (abort_ || outcome == ReadOutcome::kAborted) {
      zip_discard(archive);
      return kZipAborted;
    }
    if (outcome == ReadOutcome::kDamaged) {
      broken.push_back(zip_uint64_t(i));
      fix_lost_ << info.FileName;
      continue;
    }
    // An entry the password does not open is kept as it is: it cannot be judged, and its
    // data may well be sound.
    if (outcome == ReadOutcome::kWrongPassword) {
      Skip(info.FileName, SkipReason::kWrongPassword,
           QString(msg::kKeptUnchecked).arg(info.FileName));
    }
    kept << info.FileName;
  }
  zip_discard(archive);
  if (broken.empty()) {
    fix_lost_.clear();
    return kZipOk;
  }
  if (kept.isEmpty()) return kZipBeyondRepair;

  if (internal::OpenArchive(*fs_, zip_file_name_, 0, archive) != kZipOk) return kZipAccess;
  for (zip_uint64_t index : broken) zip_delete(archive, index);
  internal::RegisterAbort(archive, &abort_);
  if (zip_close(archive) != 0) {
    const int failed = abort_ ? kZipAborted : internal::ArchiveErrorResult(archive);
    zip_discard(archive);
    fix_lost_.clear();
    return failed;
  }
  fix_kept_ = kept;
  for (const QString& name : std::as_const(fix_lost_)) {
    Skip(name, SkipReason::kDamaged, LostMessage(name, QString(msg::kDamagedData)));
  }
  return kZipRepaired;
}

int ZipControl::DoSalvage(const QString& archive_path) {
  const QString folder = QFileInfo(archive_path).absolutePath();
  QTemporaryDir staging(
      QDir(temp_path_.isEmpty() ? folder : temp_path_).filePath(QStringLiteral("qv-fix-XXXXXX")));
  if (!staging.isValid()) return kZipTempFile;

  auto input_file =
      fs_->OpenForRead(internal::NativePath(archive_path).toStdString(), platform::Follow::kNo);
  if (!input_file) return kZipAccess;
  SalvageInput input{input_file.value.get(), QByteArray(int(kChunk), Qt::Uninitialized)};
  struct archive* reader = archive_read_new();
  archive_read_support_format_zip_streamable(reader);
  const QByteArray secret = password_.toUtf8();
  if (!password_.isEmpty()) archive_read_add_passphrase(reader, secret.constData());
  if (archive_read_open(reader, &input, nullptr, &ReadSalvageInput, nullptr) != ARCHIVE_OK) {
    archive_read_free(reader);
    return kZipBeyondRepair;
  }

  std::vector<SalvagedEntry> salvaged;
  QByteArray buffer(int(kChunk), Qt::Uninitialized);
  int result = kZipOk;
  for (int n = 0;; ++n) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF || status < ARCHIVE_WARN) break;
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = archive_entry_pathname(entry);
    SalvagedEntry item;
    item.name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(raw ? raw : "");
    item.mtime = archive_entry_mtime(entry);
    item.mode = int(archive_entry_mode(entry));
    item.encrypted = archive_entry_is_data_encrypted(entry) > 0;
    ZipEntryInfo info;
    info.FileName = item.name;
    info.Size = archive_entry_size(entry);
    info.Modified = QDateTime::fromSecsSinceEpoch(item.mtime);
    info.Encrypted = item.encrypted;
    if (OnFixing) OnFixing(info);
    if (abort_) {
      result = kZipAborted;
      break;
    }
    if (item.name.isEmpty()) continue;
    if (archive_entry_filetype(entry) == AE_IFDIR) {
      salvaged.push_back(item);
      continue;
    }
    item.staged = staging.filePath(QString::number(n));
    QFile out(item.staged);
    if (!out.open(QIODevice::WriteOnly)) {
      result = kZipTempFile;
      break;
    }
    bool good = true;
    QString why;
    for (;;) {
      const la_ssize_t got = archive_read_data(reader, buffer.data(), size_t(buffer.size()));
      if (got == 0) break;
      if (got < 0) {
        good = false;
        const char* text = archive_error_string(reader);
        why = text ? QString::fromUtf8(text) : QString(msg::kUnreadableData);
        break;
      }
      if (out.write(buffer.constData(), got) != got) {
        result = out.error() == QFileDevice::ResourceError ? kZipDiskFull : kZipTempFile;
        break;
      }
    }
    out.close();
    if (result != kZipOk) break;
    if (!good) {
      fix_lost_ << item.name;
      Skip(item.name, item.encrypted ? SkipReason::kWrongPassword : SkipReason::kDamaged,
           LostMessage(item.name, why));
      continue;
    }
    salvaged.push_back(item);
  }
  archive_read_free(reader);
  if (result != kZipOk) {
    fix_lost_.clear();
    return result;
  }
  if (salvaged.empty()) return kZipBeyondRepair;

  // The new archive is written to a temporary beside the old one that replaces it when done.
  zip_t* archive = nullptr;
  const int opened = internal::OpenArchive(*fs_, archive_path, ZIP_CREATE | ZIP_TRUNCATE, archive);
  if (opened != kZipOk) return opened == kZipDiskFull ? opened : kZipTempFile;
  for (const SalvagedEntry& item : salvaged) {
    const QByteArray name = item.name.toUtf8();
    zip_int64_t index = -1;
    if (item.staged.isEmpty()) {
      index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source =
          zip_source_file(archive, internal::NativePath(item.staged).constData(), 0, -1);
      if (source) index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
      if (source && index < 0) zip_source_free(source);
    }
    if (index < 0) {
      zip_discard(archive);
      return kZipTempFile;
    }
    if (!item.staged.isEmpty()) {
      zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, zip_uint32_t(compression_));
      if (item.encrypted && !password_.isEmpty()) {
        zip_file_set_encryption(archive, index, ZIP_EM_AES_256, secret.constData());
      }
    }
    internal::SetEntryTime(archive, index, item.mtime);
    zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, uint32_t(item.mode) << 16);
    fix_kept_ << item.name;
  }
  internal::RegisterAbort(archive, &abort_);
  if (zip_close(archive) != 0) {
    const int failed = abort_ ? kZipAborted : internal::ArchiveErrorResult(archive);
    zip_discard(archive);
    fix_kept_.clear();
    fix_lost_.clear();
    return failed;
  }
  return kZipRepaired;
}

}  // namespace qv::zip
