// ZipFix: test every entry; when the archive or an entry is damaged, rebuild the archive from
// what can still be read. An archive whose directory is readable keeps its good entries
// untouched and loses only the broken ones; one whose directory is gone is salvaged by
// walking its local headers. The new archive replaces the old one only when complete.
#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "platform/ErrorText.h"
#include "platform/Platform.h"
#include "zip/control/ArchiveSource.h"
#include "zip/control/EntryAttributes.h"
#include "zip/control/EntryReader.h"
#include "zip/control/LocalEntryRead.h"
#include "zip/control/ZipControl.h"
#include "zip/control/ZipInternals.h"
#include "zip/control/ZipMessages.h"

namespace qv::zip {

using internal::ReadOutcome;

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr uint32_t kRecoveredPerm = 0644;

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

// The damaged archive as the salvage reads it: through the platform's reader, from an
// offset on.
struct SalvageInput {
  platform::FileReader* file;
  QByteArray buffer;
  int64_t offset = 0;  // where the next read starts
};

la_ssize_t ReadSalvageInput(struct archive* reader, void* user, const void** block) {
  auto* input = static_cast<SalvageInput*>(user);
  const platform::Result<int64_t> got =
      input->file->ReadAt(input->buffer.data(), input->buffer.size(), input->offset);
  if (!got) {
    archive_set_error(reader, got.error, "%s", platform::ErrorText(got.error).c_str());
    return -1;
  }
  input->offset += got.value;
  *block = input->buffer.constData();
  return la_ssize_t(got.value);
}

// A stream reader of the damaged archive from `from` on; null when nothing there opens.
struct archive* OpenSalvageReader(SalvageInput& input, int64_t from, const QByteArray& secret) {
  input.offset = from;
  struct archive* reader = archive_read_new();
  archive_read_support_format_zip_streamable(reader);
  if (!secret.isEmpty()) archive_read_add_passphrase(reader, secret.constData());
  if (archive_read_open(reader, &input, nullptr, &ReadSalvageInput, nullptr) != ARCHIVE_OK) {
    archive_read_free(reader);
    return nullptr;
  }
  return reader;
}

// The archive's recovery folder, made when missing. Only a real folder will do: a link or a
// file standing at its name is never written through.
bool MakeRecoveredFolder(platform::Platform& fs, const std::string& folder) {
  if (fs.IsRealFolder(folder)) return true;
  const int error = fs.CreateFolder(folder);
  return (error == platform::kOk || error == EEXIST) && fs.IsRealFolder(folder);
}

// Writes what read() passes on of a damaged entry into the recovery folder under its bare
// name. True when something was saved; nothing is left behind otherwise.
bool SaveReadablePart(platform::Platform& fs, const QString& folder, const QString& bare_name,
                      const std::function<void(const internal::DataSink&)>& read) {
  if (internal::IsUnsafeBareName(bare_name)) return false;
  const std::string native_folder = internal::NativePath(folder).toStdString();
  if (!MakeRecoveredFolder(fs, native_folder)) return false;
  const std::string target = internal::NativePath(QDir(folder).filePath(bare_name)).toStdString();
  auto created = fs.CreateTempSibling(target);
  if (!created) return false;
  std::unique_ptr<platform::FileWriter> out = std::move(created.value);
  qint64 written = 0;
  bool failed = false;
  read([&](const char* data, qint64 length) {
    if (out->Write(data, length) != platform::kOk) {
      failed = true;
      return false;
    }
    written += length;
    return true;
  });
  if (failed || written == 0) {
    out->Discard();
    if (written == 0) fs.RemoveFolder(native_folder);  // only when it stayed empty
    return false;
  }
  return out->Commit(std::nullopt, kRecoveredPerm) == platform::kOk;
}

enum class StageOutcome { kGood, kUnreadable, kWriteFailed, kDiskFull };

// Copies the current entry's data from the stream reader into a staging file. Blocks are
// taken as the reader hands them out, so that when it fails in the middle of an entry all it
// had delivered is on disk; why receives its reason.
StageOutcome StageEntryData(struct archive* reader, const QString& staged, QString& why) {
  QFile out(staged);
  // Unbuffered, so that a full disk shows in the write that meets it.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return StageOutcome::kWriteFailed;
  for (;;) {
    const void* block = nullptr;
    size_t length = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(reader, &block, &length, &offset);
    if (status == ARCHIVE_EOF) return StageOutcome::kGood;
    if (length > 0 &&
        out.write(static_cast<const char*>(block), qint64(length)) != qint64(length)) {
      return out.error() == QFileDevice::ResourceError ? StageOutcome::kDiskFull
                                                       : StageOutcome::kWriteFailed;
    }
    // A warning counts too: it is how the reader reports data that fails its CRC.
    if (status < ARCHIVE_OK) {
      const char* text = archive_error_string(reader);
      why = text ? QString::fromUtf8(text) : QString(msg::kUnreadableData);
      return StageOutcome::kUnreadable;
    }
  }
}

}  // namespace

int ZipControl::DoFix() {
  fix_kept_.clear();
  fix_lost_.clear();
  fix_backup_.clear();
  fix_partial_.clear();
  if (!ArchiveExists()) return kZipAccess;
  // A link at the archive's name is refused here already, before any salvage reads it.
  if (!fs_->OpenForRead(internal::NativePath(zip_file_name_).toStdString(),
                        platform::Follow::kNo)) {
    return kZipAccess;
  }
  // The central directory is what reaches the entries: when it can be read, each entry is
  // judged by its own data, and only a directory that cannot be read sends the archive to
  // the salvage. Local headers that do not agree with the directory in what other tools
  // care about are not damage of the data, and libzip's strict check of them is not used.
  zip_t* archive = nullptr;
  if (internal::OpenArchive(*fs_, zip_file_name_, ZIP_RDONLY, archive) != kZipOk) {
    return DoSalvage(zip_file_name_);
  }

  std::vector<zip_uint64_t> broken;
  QStringList lost_why;
  std::vector<std::pair<zip_uint64_t, QString>> kept;  // sorted by index once all are known
  bool unchecked = false;
  bool headers_broken = false;  // a local header to be written anew
  QString password = password_;
  // An entry the password does not open is damaged when that password opens others; those
  // met before the proof are judged once every entry has been read.
  std::optional<QString> proven;
  struct Unopened {
    zip_uint64_t index;
    QString name;
    QString password;
    QString why;
  };
  std::vector<Unopened> unopened;
  {
    internal::EntryReader reader(*fs_, zip_file_name_, archive);
    const auto lose = [&](zip_uint64_t index, const QString& name, const QString& pw,
                          const QString& why) {
      broken.push_back(index);
      fix_lost_ << name;
      lost_why << (why.isEmpty() ? QString(msg::kDamagedData) : why);
      if (SaveReadablePart(*fs_, FixRecoveredFolder(), internal::BareNameOf(name),
                           [&](const internal::DataSink& sink) {
                             reader.Read(index, pw, sink, &abort_, nullptr);
                           })) {
        fix_partial_ << internal::BareNameOf(name);
      }
    };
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
      QString why;
      for (;;) {
        outcome = reader.Read(
            zip_uint64_t(i), password, [](const char*, qint64) { return true; }, &abort_, &why);
        if (outcome == ReadOutcome::kWrongPassword && proven && *proven == password) {
          outcome = ReadOutcome::kDamaged;
        }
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
        lose(zip_uint64_t(i), info.FileName, password, why);
        continue;
      }
      if (outcome == ReadOutcome::kOk && info.Encrypted) proven = password;
      if (!reader.LocalHeaderIntact(zip_uint64_t(i))) headers_broken = true;
      // An entry that cannot be read for another reason than damage is kept as it is: it
      // cannot be judged, and its data may well be sound.
      if (outcome == ReadOutcome::kWrongPassword) {
        unopened.push_back({zip_uint64_t(i), info.FileName, password, why});
        continue;
      }
      if (outcome == ReadOutcome::kUnsupported) {
        Skip(info.FileName, SkipReason::kUnsupported,
             QString(msg::kKeptUnsupported).arg(info.FileName));
        unchecked = true;
      }
      kept.emplace_back(zip_uint64_t(i), info.FileName);
    }
    for (const Unopened& entry : unopened) {
      if (proven && *proven == entry.password) {
        lose(entry.index, entry.name, entry.password, entry.why);
        continue;
      }
      Skip(entry.name, SkipReason::kWrongPassword, QString(msg::kKeptUnchecked).arg(entry.name));
      kept.emplace_back(entry.index, entry.name);
    }
  }
  zip_discard(archive);
  if (broken.empty() && !headers_broken) {
    fix_lost_.clear();
    return unchecked ? kZipUnsupportedMethod : kZipOk;
  }
  if (kept.empty()) return kZipBeyondRepair;

  // The rewrite copies every entry it keeps as it is (its data raw, with its attributes,
  // extra fields and encryption) and writes each local header anew from the directory.
  std::string backup;
  if (internal::OpenArchive(*fs_, zip_file_name_, 0, archive, &backup) != kZipOk) {
    return kZipAccess;
  }
  for (zip_uint64_t index : broken) zip_delete(archive, index);
  if (broken.empty()) {
    // Nothing to drop, only headers to mend: an entry's own time set again is the change
    // that makes libzip write the archive anew.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t st;
      if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME) &&
          zip_file_set_mtime(archive, zip_uint64_t(i), st.mtime, 0) == 0) {
        break;
      }
    }
  }
  internal::RegisterAbort(archive, &abort_);
  if (zip_close(archive) != 0) {
    const int failed = abort_ ? kZipAborted : internal::ArchiveErrorResult(archive);
    zip_discard(archive);
    fix_lost_.clear();
    return failed;
  }
  // In the archive's order, as the entries now stand.
  std::sort(kept.begin(), kept.end());
  for (const auto& [index, name] : kept) fix_kept_ << name;
  fix_backup_ = QFile::decodeName(QByteArray::fromStdString(backup));
  for (int i = 0; i < fix_lost_.size(); ++i) {
    Skip(fix_lost_[i], SkipReason::kDamaged, LostMessage(fix_lost_[i], lost_why[i]));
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
  const QByteArray secret = password_.toUtf8();
  struct archive* reader = OpenSalvageReader(input, 0, secret);
  if (reader == nullptr) return kZipBeyondRepair;
  int64_t reader_start = 0;  // where in the file the stream reader began

  std::vector<SalvagedEntry> salvaged;
  QByteArray buffer(int(kChunk), Qt::Uninitialized);
  int result = kZipOk;
  for (int n = 0; reader != nullptr; ++n) {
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
    const int64_t header_offset = reader_start + archive_read_header_position(reader);
    QString why;
    const StageOutcome stage = StageEntryData(reader, item.staged, why);
    if (stage == StageOutcome::kWriteFailed || stage == StageOutcome::kDiskFull) {
      result = stage == StageOutcome::kDiskFull ? kZipDiskFull : kZipTempFile;
      break;
    }
    bool good = stage == StageOutcome::kGood;
    if (!good && !item.encrypted) {
      // The stream reader stops at the first byte it cannot vouch for and keeps back what it
      // had of the entry; its own bytes, read again from its header, give all there is.
      const QString again = item.staged + QStringLiteral(".local");
      QFile out(again);
      if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        result = kZipTempFile;
        break;
      }
      int write_failed = kZipOk;
      const internal::LocalRead local = internal::ReadFromLocalHeader(
          *input.file, header_offset, [&](const char* data, qint64 length) {
            if (out.write(data, length) == length) return true;
            write_failed = out.error() == QFileDevice::ResourceError ? kZipDiskFull : kZipTempFile;
            return false;
          });
      out.close();
      if (write_failed != kZipOk) {
        result = write_failed;
        break;
      }
      const bool taken = local.handled && !local.failed && QFile::remove(item.staged) &&
                         QFile::rename(again, item.staged);
      if (taken) {
        good = local.complete;
        if (!good) why = local.cut ? QString(msg::kArchiveEndsInEntry) : QString(msg::kDamagedData);
      } else {
        QFile::remove(again);
      }
      // Where the entry's end is known, the walk goes on at the next header with a fresh
      // stream reader: the one that failed may have lost its place (a descriptor it never
      // found, data it could not unpack), and with it every entry after this one.
      if (taken && local.end > header_offset) {
        archive_read_free(reader);
        reader_start = local.end;
        reader = OpenSalvageReader(input, reader_start, secret);
      }
    }
    if (!good) {
      fix_lost_ << item.name;
      const QString bare = internal::BareNameOf(item.name);
      if (SaveReadablePart(*fs_, FixRecoveredFolder(), bare, [&](const internal::DataSink& sink) {
            QFile staged(item.staged);
            if (!staged.open(QIODevice::ReadOnly)) return;
            for (;;) {
              const qint64 got = staged.read(buffer.data(), buffer.size());
              if (got <= 0 || !sink(buffer.constData(), got)) return;
            }
          })) {
        fix_partial_ << bare;
      }
      Skip(item.name, item.encrypted ? SkipReason::kWrongPassword : SkipReason::kDamaged,
           LostMessage(item.name, why));
      continue;
    }
    salvaged.push_back(item);
  }
  if (reader != nullptr) archive_read_free(reader);
  if (result != kZipOk) {
    fix_lost_.clear();
    return result;
  }
  if (salvaged.empty()) return kZipBeyondRepair;

  // The new archive is written to a temporary beside the old one that replaces it when done.
  zip_t* archive = nullptr;
  std::string backup;
  const int opened =
      internal::OpenArchive(*fs_, archive_path, ZIP_CREATE | ZIP_TRUNCATE, archive, &backup);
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
  fix_backup_ = QFile::decodeName(QByteArray::fromStdString(backup));
  return kZipRepaired;
}

}  // namespace qv::zip
