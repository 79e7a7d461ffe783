// ZipFix: test every entry; when the archive or an entry is damaged, rebuild the archive from
// what can still be read. An archive whose directory is readable keeps its good entries
// untouched and loses only the broken ones; one whose directory is gone is salvaged by
// walking its local headers. The new archive replaces the old one only when complete.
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
#include "zip/control/LocalEntryWalk.h"
#include "zip/control/ZipControl.h"
#include "zip/control/ZipInternals.h"
#include "zip/control/ZipMessages.h"

namespace qv::zip {

using internal::ReadOutcome;

namespace {

constexpr uint32_t kRecoveredPerm = 0644;

QString LostMessage(const QString& name, const QString& why) {
  return QString(msg::kLostInRepair).arg(name, why);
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

}  // namespace

int ZipControl::JudgeEntries(platform::Platform& fs, const QString& path, zip_t* archive,
                             std::vector<FixVerdict>& verdicts) {
  verdicts.clear();
  QString password = password_;
  // An entry the password does not open is damaged when that password opens others; those
  // met before the proof are judged once every entry has been read.
  std::optional<QString> proven;
  struct Unopened {
    size_t verdict;
    QString password;
    QString why;
  };
  std::vector<Unopened> unopened;
  internal::EntryReader reader(fs, path, archive);
  const auto lose = [&](FixVerdict& verdict, const QString& pw, const QString& why) {
    verdict.lost = true;
    verdict.why = why.isEmpty() ? QString(msg::kDamagedData) : why;
    const QString bare = internal::BareNameOf(verdict.name);
    if (SaveReadablePart(*fs_, FixRecoveredFolder(), bare, [&](const internal::DataSink& sink) {
          reader.Read(verdict.index, pw, sink, &abort_, nullptr);
        })) {
      verdict.partial = true;
    }
  };
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    ZipEntryInfo info = internal::EntryInfoAt(archive, i, nullptr);
    info.PercentDone = int(i * 100 / count);
    if (OnFixing) OnFixing(info);
    if (abort_) return kZipAborted;
    FixVerdict verdict;
    verdict.index = zip_uint64_t(i);
    verdict.name = info.FileName;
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
    if (abort_ || outcome == ReadOutcome::kAborted) return kZipAborted;
    if (outcome == ReadOutcome::kDamaged) {
      lose(verdict, password, why);
    } else {
      if (outcome == ReadOutcome::kOk && info.Encrypted) proven = password;
      verdict.header_broken = !reader.LocalHeaderIntact(zip_uint64_t(i));
      // An entry that cannot be read for another reason than damage is kept as it is: it
      // cannot be judged, and its data may well be sound.
      if (outcome == ReadOutcome::kWrongPassword)
        unopened.push_back({verdicts.size(), password, why});
      if (outcome == ReadOutcome::kUnsupported) {
        Skip(info.FileName, SkipReason::kUnsupported,
             QString(msg::kKeptUnsupported).arg(info.FileName));
        verdict.unchecked = true;
      }
    }
    verdicts.push_back(verdict);
  }
  for (const Unopened& entry : unopened) {
    FixVerdict& verdict = verdicts[entry.verdict];
    if (proven && *proven == entry.password) {
      lose(verdict, entry.password, entry.why);
      continue;
    }
    Skip(verdict.name, SkipReason::kWrongPassword, QString(msg::kKeptUnchecked).arg(verdict.name));
  }
  return kZipOk;
}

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
  // the salvage. Local headers that differ from the directory in what readers by the
  // directory do not use are no damage, so libzip's strict comparison of them is not made.
  zip_t* archive = nullptr;
  if (internal::OpenArchive(*fs_, zip_file_name_, ZIP_RDONLY, archive) != kZipOk) {
    return DoSalvage(zip_file_name_);
  }
  std::vector<FixVerdict> verdicts;
  if (JudgeEntries(*fs_, zip_file_name_, archive, verdicts) == kZipAborted) {
    zip_discard(archive);
    return kZipAborted;
  }
  zip_discard(archive);
  bool unchecked = false;
  bool headers_broken = false;  // a local header to be written anew
  QStringList kept;
  QStringList lost_why;
  std::vector<zip_uint64_t> broken;
  for (const FixVerdict& verdict : verdicts) {
    if (verdict.lost) {
      broken.push_back(verdict.index);
      fix_lost_ << verdict.name;
      lost_why << verdict.why;
      if (verdict.partial) fix_partial_ << internal::BareNameOf(verdict.name);
      continue;
    }
    unchecked = unchecked || verdict.unchecked;
    headers_broken = headers_broken || verdict.header_broken;
    kept << verdict.name;
  }
  if (broken.empty() && !headers_broken) {
    fix_lost_.clear();
    return unchecked ? kZipUnsupportedMethod : kZipOk;
  }
  if (kept.isEmpty()) return kZipBeyondRepair;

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
  fix_kept_ = kept;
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
  const std::string native = internal::NativePath(archive_path).toStdString();
  auto input_file = fs_->OpenForRead(native, platform::Follow::kNo);
  if (!input_file) return kZipAccess;
  platform::FileReader& input = *input_file.value;

  // Every entry whose extent is known goes into a work archive as it stands, behind a new
  // directory; that archive is then judged as any other, entry by entry.
  const std::vector<internal::WalkedEntry> walked = internal::WalkLocalHeaders(input);
  std::vector<const internal::WalkedEntry*> whole;
  for (const internal::WalkedEntry& e : walked) {
    if (!e.name.isEmpty() && e.end > 0) whole.push_back(&e);
  }
  std::vector<FixVerdict> verdicts;
  if (!whole.empty()) {
    const QString work = staging.filePath(QStringLiteral("walked.zip"));
    QFile out(work);
    // Unbuffered, so that a full disk shows in the write that meets it.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return kZipTempFile;
    const bool written = internal::WriteRawArchive(
        input, whole, [&](const char* data, int64_t n) { return out.write(data, n) == n; });
    if (!written) return out.error() == QFileDevice::ResourceError ? kZipDiskFull : kZipTempFile;
    out.close();
    platform::Platform& real = platform::DefaultPlatform();
    zip_t* archive = nullptr;
    if (internal::OpenArchive(real, work, ZIP_RDONLY, archive) != kZipOk) return kZipTempFile;
    const int judged = JudgeEntries(real, work, archive, verdicts);
    zip_discard(archive);
    if (judged == kZipAborted) return kZipAborted;
    if (verdicts.size() != whole.size()) return kZipTempFile;
  }

  // Kept and lost in the order they stand in the file; an entry the file ends in is lost,
  // and what the file still holds of it is saved.
  std::vector<const internal::WalkedEntry*> keep;
  QStringList lost_why;
  size_t next_whole = 0;
  for (const internal::WalkedEntry& e : walked) {
    if (e.name.isEmpty()) continue;
    if (e.end > 0) {
      const FixVerdict& verdict = verdicts[next_whole++];
      if (!verdict.lost) {
        keep.push_back(&e);
        fix_kept_ << verdict.name;
        continue;
      }
      fix_lost_ << verdict.name;
      lost_why << QString(msg::kDamagedData);
      if (verdict.partial) fix_partial_ << internal::BareNameOf(verdict.name);
      continue;
    }
    const QString name =
        (e.flags & 0x0800) ? QString::fromUtf8(e.name) : QString::fromLocal8Bit(e.name);
    ZipEntryInfo info;
    info.FileName = name;
    info.Size = qint64(e.uncompressed);
    info.Encrypted = (e.flags & 0x0001) != 0;
    if (OnFixing) OnFixing(info);
    if (abort_) return kZipAborted;
    fix_lost_ << name;
    lost_why << (e.cut ? QString(msg::kArchiveEndsInEntry) : QString(msg::kDamagedData));
    const QString bare = internal::BareNameOf(name);
    if (SaveReadablePart(*fs_, FixRecoveredFolder(), bare, [&](const internal::DataSink& sink) {
          internal::ReadFromLocalHeader(input, e.header, sink);
        })) {
      fix_partial_ << bare;
    }
  }
  const auto report_lost = [&] {
    for (int i = 0; i < fix_lost_.size(); ++i) {
      Skip(fix_lost_[i], SkipReason::kDamaged, LostMessage(fix_lost_[i], lost_why[i]));
    }
  };
  if (keep.empty()) {
    fix_kept_.clear();
    report_lost();
    return kZipBeyondRepair;
  }

  // The new archive is written to a temporary beside the old one, which is kept as the
  // first free NAME.bak, NAME.bak1, ... once the new one is whole.
  auto created = fs_->CreateTempSibling(native);
  if (!created) {
    fix_kept_.clear();
    fix_lost_.clear();
    fix_partial_.clear();
    return ResultForWriteErrno(created.error) == kZipDiskFull ? kZipDiskFull : kZipTempFile;
  }
  std::unique_ptr<platform::FileWriter> writer = std::move(created.value);
  int write_error = platform::kOk;
  const bool written = internal::WriteRawArchive(input, keep, [&](const char* data, int64_t n) {
    write_error = writer->Write(data, n);
    return write_error == platform::kOk;
  });
  const auto fail = [&](int result) {
    writer->Discard();
    fix_kept_.clear();
    fix_lost_.clear();
    fix_partial_.clear();
    return result;
  };
  if (!written) {
    return fail(write_error != platform::kOk && ResultForWriteErrno(write_error) == kZipDiskFull
                    ? kZipDiskFull
                    : kZipTempFile);
  }
  if (abort_) return fail(kZipAborted);
  std::optional<uint32_t> mode;
  if (const auto original = fs_->Stat(native)) mode = original.value.mode & 07777;
  std::string backup;
  constexpr int kMaxBackups = 1000;
  for (int n = 0; n < kMaxBackups && backup.empty(); ++n) {
    const std::string candidate = native + ".bak" + (n == 0 ? std::string() : std::to_string(n));
    const auto there = fs_->Stat(candidate);
    if (there) continue;
    if (there.error != ENOENT || fs_->Rename(native, candidate) != platform::kOk) break;
    backup = candidate;
  }
  if (backup.empty()) return fail(kZipTempFile);
  if (writer->Commit(std::nullopt, mode) != platform::kOk) {
    fs_->Rename(backup, native);  // the original goes back to its name
    fix_kept_.clear();
    fix_lost_.clear();
    fix_partial_.clear();
    return kZipTempFile;
  }
  fix_backup_ = QFile::decodeName(QByteArray::fromStdString(backup));
  report_lost();
  return kZipRepaired;
}

}  // namespace qv::zip
