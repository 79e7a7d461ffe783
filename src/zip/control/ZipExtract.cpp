// ZipExtract: entries come out by bare name into the extraction folder only, and only into
// a real folder (or the one the user chose). Each file is written through the platform to a
// temporary beside its final name and renamed over it, so a link that stands there is
// replaced, never written through, and a failed write leaves no half file.
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cerrno>
#include <memory>
#include <optional>

#include "platform/ErrorText.h"
#include "platform/Platform.h"
#include "zip/control/ArchiveSource.h"
#include "zip/control/DosTime.h"
#include "zip/control/EntryReader.h"
#include "zip/control/NamePattern.h"
#include "zip/control/ZipControl.h"
#include "zip/control/ZipInternals.h"
#include "zip/control/ZipMessages.h"

namespace qv::zip {

using internal::ReadOutcome;

namespace {

constexpr int kDefaultPerm = 0644;
constexpr int kReadOnlyPerm = 0444;
constexpr int64_t kNsPerMs = 1000000;
// MakeExtractFolder: something other than a folder stands where one is needed.
constexpr int kFolderRefused = -1;

QString ErrorText(int error) { return QString::fromStdString(platform::ErrorText(error)); }

// The extraction folder, made when missing. It must be a real folder, or missing below
// one: a link or a file there is refused, so that nothing is written through it. A link is
// followed only at a folder the user chose (may_be_link). Returns 0, kFolderRefused or the
// error of making it.
int MakeExtractFolder(platform::Platform& fs, const QString& folder, bool may_be_link) {
  const std::string native = internal::NativePath(folder).toStdString();
  if (fs.IsRealFolder(native)) return platform::kOk;
  const platform::Result<platform::DirEntry> there = fs.Stat(native);
  if (there) {
    const bool chosen_link =
        may_be_link && there.value.kind == platform::EntryKind::kOther && fs.FolderExists(native);
    return chosen_link ? platform::kOk : kFolderRefused;
  }
  if (there.error != ENOENT) return there.error;
  const QString parent = QFileInfo(folder).path();
  if (parent == folder) return there.error;
  if (const int made = MakeExtractFolder(fs, parent, false)) return made;
  const int error = fs.CreateFolder(native);
  return error == EEXIST && fs.IsRealFolder(native) ? platform::kOk : error;
}

// Gives a read-only file its owner's write permission for the time it is being replaced,
// and its bits back unless it was.
class ReadOnlyGuard {
 public:
  ReadOnlyGuard(platform::Platform& fs, const std::string& path, uint32_t mode)
      : fs_(fs), path_(path), mode_(mode), active_((mode & 0200) == 0) {
    if (active_) fs_.SetAttrLetters(path_, "");
  }
  ~ReadOnlyGuard() {
    if (active_) fs_.SetPermissions(path_, mode_);
  }
  ReadOnlyGuard(const ReadOnlyGuard&) = delete;
  ReadOnlyGuard& operator=(const ReadOnlyGuard&) = delete;
  void Replaced() { active_ = false; }

 private:
  platform::Platform& fs_;
  const std::string path_;
  uint32_t mode_;
  bool active_;
};

// Permission bits for the extracted file: the stored ones without set-id bits, or a plain
// default that honours the read-only attribute.
int PermFor(const ZipEntryInfo& info, const DecodedAttributes& attributes) {
  if (attributes.has_perm) return attributes.perm & 0777;
  return (info.Attributes & kAttrReadOnly) ? kReadOnlyPerm : kDefaultPerm;
}

// The queued names, ready to be matched against each entry. A run queues one name per entry
// it wants, so matching must not cost a pattern test per name and entry: names without
// wildcards are looked up by their case-folded text (the full stored name or the bare one, as
// a pattern would match them), and only the few wildcard patterns are tried one by one.
class NameQueue {
 public:
  explicit NameQueue(const QStringList& names) : all_(names.isEmpty()) {
    for (int i = 0; i < names.size(); ++i) {
      const QString& name = names[i];
      if (name.isEmpty()) continue;
      if (name.contains(u'*') || name.contains(u'?')) {
        patterns_.push_back(i);
      } else {
        literals_[name.toCaseFolded()].push_back(i);
      }
    }
  }

  // Whether the entry is wanted; marks the names that matched it.
  bool Wants(const ZipEntryInfo& info, const QStringList& names, QSet<int>& matched) const {
    if (all_) return true;
    bool wanted = false;
    const QString bare = info.BareName();
    for (const QString& key : {info.FileName.toCaseFolded(), bare.toCaseFolded()}) {
      const auto found = literals_.constFind(key);
      if (found == literals_.constEnd()) continue;
      for (int i : *found) matched.insert(i);
      wanted = true;
    }
    for (int i : patterns_) {
      if (MatchesPattern(info.FileName, names[i]) || MatchesPattern(bare, names[i])) {
        matched.insert(i);
        wanted = true;
      }
    }
    return wanted;
  }

 private:
  bool all_;
  QHash<QString, QList<int>> literals_;
  QList<int> patterns_;
};

}  // namespace

int ZipControl::PrepareExtractFolder(const QString& folder) {
  const int result = MakeExtractFolder(*fs_, folder, extract_directory_chosen_);
  if (result == kFolderRefused) {
    Skip(folder, SkipReason::kNotWritable, QString(msg::kNoFolderToExtractTo).arg(folder));
    return kZipAccess;
  }
  if (result != platform::kOk) {
    Skip(folder, SkipReason::kNotWritable,
         QString(msg::kCouldNotMakeFolder).arg(folder, ErrorText(result)));
    return ResultForWriteErrno(result);
  }
  return kZipOk;
}

int ZipControl::DoExtract(int mode) {
  if (!ArchiveExists()) return kZipAccess;
  if (extract_directory_.isEmpty()) return kZipAccess;
  const QString folder = QDir(extract_directory_).absolutePath();
  zip_t* archive = nullptr;
  const int opened = internal::OpenArchive(*fs_, zip_file_name_, ZIP_RDONLY, archive);
  if (opened != kZipOk) return opened;
  if (const int prepared = PrepareExtractFolder(folder); prepared != kZipOk) {
    zip_discard(archive);
    return prepared;
  }

  int result = kZipOk;
  int extracted = 0;
  QSet<int> matched;
  QSet<QString> written;
  QString password = password_;
  const NameQueue queue(files_to_process_);
  internal::EntryReader reader(*fs_, zip_file_name_, archive);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (abort_) {
      result = kZipAborted;
      break;
    }
    DecodedAttributes attributes;
    ZipEntryInfo info = internal::EntryInfoAt(archive, i, &attributes);
    if (!queue.Wants(info, files_to_process_, matched)) continue;
    if (attributes.is_directory) continue;  // folders are not recreated: entries go by bare name
    const QString bare = info.BareName();
    if (internal::IsUnsafeBareName(bare)) {
      Skip(info.FileName, SkipReason::kUnsafeName, QString(msg::kUnsafeName).arg(info.FileName));
      result = WorseResult(result, kZipWarnings);
      continue;
    }
    if (attributes.is_link) {
      Skip(info.FileName, SkipReason::kNotRegular, QString(msg::kLinkEntry).arg(info.FileName));
      result = WorseResult(result, kZipWarnings);
      continue;
    }
    const QString target = QDir(folder).filePath(bare);
    const std::string native = internal::NativePath(target).toStdString();
    if (written.contains(bare)) {
      Skip(info.FileName, SkipReason::kNameRepeated,
           QString(msg::kSameNameExtracted).arg(info.FileName));
      result = WorseResult(result, kZipNamesRepeated);
      continue;
    }
    const platform::Result<platform::DirEntry> there = fs_->Stat(native);
    if (there && there.value.kind == platform::EntryKind::kFolder) {
      Skip(info.FileName, SkipReason::kNotWritable, QString(msg::kFolderInTheWay).arg(target));
      result = WorseResult(result, kZipAccess);
      continue;
    }
    // A link at the name is no file of ours to compare with: it is always replaced.
    const bool existing_file = there && there.value.kind == platform::EntryKind::kFile;
    if (!existing_file && mode == kExtractFreshen) continue;
    if (existing_file && mode != kExtractAll) {
      const uint32_t file_dos = DosDateTimeFromLocal(internal::ModifiedTime(there.value.mtime_ns));
      if (info.DosDateTime <= file_dos) continue;
    }
    if (existing_file && overwrite_ != OverwriteMode::xowAlways) {
      bool replace = false;
      if (overwrite_ == OverwriteMode::xowAsk && OnReplace) OnReplace(target, replace);
      if (!replace) {
        Skip(info.FileName, SkipReason::kExists, QString(msg::kNotReplaced).arg(target));
        continue;
      }
    }
    written.insert(bare);
    info.PercentDone = int(i * 100 / count);
    if (OnExtracting) OnExtracting(info);
    if (abort_) {
      result = kZipAborted;
      break;
    }

    // A read-only file is replaced all the same: it gets its write permission back first,
    // and its bits again when the entry does not replace it after all.
    ReadOnlyGuard guard(*fs_, native, existing_file ? there.value.mode : 0200);

    // Written to a temporary beside the target and renamed over it: a link standing at
    // the name is replaced, never written through, and a failed write leaves no half file.
    std::unique_ptr<platform::FileWriter> temp;
    int write_error = platform::kOk;
    qint64 done = 0;
    auto sink = [&](const char* data, qint64 length) {
      if (const int error = temp->Write(data, length)) {
        write_error = error;
        return false;
      }
      done += length;
      RaiseStatus(bare, info.Size > 0 ? int(done * 100 / info.Size) : 100);
      return true;
    };
    int attempts = 0;
    ReadOutcome outcome = ReadOutcome::kOk;
    QString why;
    for (;;) {
      if (temp) temp->Discard();
      platform::WriteOptions options;
      options.likely_new = !there;  // nothing stood at the name when the entry was looked at
      auto created = fs_->CreateTempSibling(native, options);
      if (!created) {
        write_error = created.error;
        outcome = ReadOutcome::kSinkFailed;
        break;
      }
      temp = std::move(created.value);
      done = 0;
      RaiseStatus(bare, 0);
      outcome = reader.Read(zip_uint64_t(i), password, sink, &abort_, &why);
      if (outcome == ReadOutcome::kWrongPassword && AskPassword(bare, password, attempts)) continue;
      break;
    }
    if (outcome == ReadOutcome::kOk) {
      const std::optional<int64_t> mtime_ns =
          info.Modified.isValid()
              ? std::optional<int64_t>(info.Modified.toMSecsSinceEpoch() * kNsPerMs)
              : std::nullopt;
      write_error = temp->Commit(mtime_ns, uint32_t(PermFor(info, attributes)));
      if (write_error != platform::kOk) outcome = ReadOutcome::kSinkFailed;
    }
    if (outcome != ReadOutcome::kOk && temp) temp->Discard();
    if (abort_ || outcome == ReadOutcome::kAborted) {
      result = kZipAborted;
      break;
    }
    if (outcome == ReadOutcome::kWrongPassword) {
      Skip(info.FileName, SkipReason::kWrongPassword,
           QString(msg::kExtractPassword).arg(info.FileName));
      result = WorseResult(result, kZipWarnings);
      continue;
    }
    if (outcome == ReadOutcome::kUnsupported) {
      Skip(info.FileName, SkipReason::kUnsupported,
           QString(msg::kExtractUnsupported).arg(info.FileName));
      result = WorseResult(result, kZipUnsupportedMethod);
      continue;
    }
    if (outcome == ReadOutcome::kDamaged) {
      Skip(info.FileName, SkipReason::kDamaged, QString(msg::kExtractDamaged).arg(info.FileName));
      result = WorseResult(result, kZipAccess);
      continue;
    }
    if (outcome == ReadOutcome::kSinkFailed) {
      // A full disk is named by its mount point, as a copy that does not fit is.
      const bool disk_full = ResultForWriteErrno(write_error) == kZipDiskFull;
      const QString cause =
          disk_full
              ? QString(msg::kDiskFullOn).arg(QString::fromStdString(fs_->MountPointOf(native)))
              : ErrorText(write_error);
      Skip(info.FileName, SkipReason::kNotWritable,
           QString(msg::kCouldNotWrite).arg(target, cause));
      result = WorseResult(result, ResultForWriteErrno(write_error));
      if (result == kZipDiskFull) break;
      continue;
    }
    guard.Replaced();
    ++extracted;
  }
  zip_discard(archive);
  if (result == kZipAborted) return result;
  for (int i = 0; i < files_to_process_.size(); ++i) {
    if (files_to_process_[i].isEmpty() || matched.contains(i)) continue;
    Skip(files_to_process_[i], SkipReason::kNotFound,
         QString(msg::kNotInArchive).arg(files_to_process_[i]));
    result = WorseResult(result, kZipWarnings);
  }
  if (result == kZipOk && extracted == 0) return kZipNothingToDo;
  return result;
}

}  // namespace qv::zip
