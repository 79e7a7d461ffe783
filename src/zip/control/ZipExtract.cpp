// ZipExtract: entries come out by bare name into the extraction folder only, and only into
// a real folder (or the one the user chose). Each file is written through the platform to a
// temporary beside its final name and renamed over it, so a link that stands there is
// replaced, never written through, and a failed write leaves no half file.
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/ErrorText.h"
#include "platform/Platform.h"
#include "zip/control/ArchiveSource.h"
#include "zip/control/DosTime.h"
#include "zip/control/EntryReader.h"
#include "zip/control/NamePattern.h"
#include "zip/control/StagedData.h"
#include "zip/control/WorkAhead.h"
#include "zip/control/ZipControl.h"
#include "zip/control/ZipInternals.h"
#include "zip/control/ZipMessages.h"

namespace qv::zip {

using internal::ReadOutcome;

namespace {

constexpr int kDefaultPerm = 0644;
constexpr int kReadOnlyPerm = 0444;
constexpr int64_t kNsPerMs = 1000000;

// An entry's time in nanoseconds since 1970, held to what the file system's 64-bit
// nanoseconds reach (1677 to 2262): an NTFS time field can name any year from 1601 on.
std::optional<int64_t> EntryTimeNs(const QDateTime& modified) {
  if (!modified.isValid()) return std::nullopt;
  constexpr int64_t kLimitMs = std::numeric_limits<int64_t>::max() / kNsPerMs;
  return std::clamp<int64_t>(modified.toMSecsSinceEpoch(), -kLimitMs, kLimitMs) * kNsPerMs;
}
// MakeExtractFolder: something other than a folder stands where one is needed.
constexpr int kFolderRefused = -1;
// Entries from this size on are unpacked ahead by the workers.
constexpr zip_uint64_t kUnpackAheadFrom = 64 * 1024;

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

// What stands in the extraction folder, read once when the operation starts instead of a
// look-up per entry (a folder being filled is mostly empty). A name that turns up later is
// still replaced, never written through, when the entry's file takes its name.
class PresentFiles {
 public:
  PresentFiles(platform::Platform& fs, const QString& folder) : fs_(fs) {
    auto listed = fs_.ListFolder(internal::NativePath(folder).toStdString());
    if (!listed) return;  // looked up one by one then
    listed_ = true;
    for (platform::DirEntry& e : listed.value) entries_.emplace(e.name, std::move(e));
  }

  platform::Result<platform::DirEntry> Find(const QString& bare, const std::string& native) const {
    if (!listed_) return fs_.Stat(native);
    const auto found = entries_.find(internal::NativePath(bare).toStdString());
    if (found == entries_.end()) return platform::Result<platform::DirEntry>::Fail(ENOENT);
    return platform::Result<platform::DirEntry>::Ok(found->second);
  }

 private:
  platform::Platform& fs_;
  bool listed_ = false;
  std::unordered_map<std::string, platform::DirEntry> entries_;
};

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

  // Whether the entry is wanted; marks the names that matched it (also in hits, when given).
  bool Wants(const ZipEntryInfo& info, const QStringList& names, QSet<int>& matched,
             std::vector<int>* hits = nullptr) const {
    if (hits) hits->clear();
    if (all_) return true;
    bool wanted = false;
    const QString bare = info.BareName();
    for (const QString& key : {info.FileName.toCaseFolded(), bare.toCaseFolded()}) {
      const auto found = literals_.constFind(key);
      if (found == literals_.constEnd()) continue;
      for (int i : *found) matched.insert(i);
      if (hits) hits->insert(hits->end(), found->begin(), found->end());
      wanted = true;
    }
    for (int i : patterns_) {
      if (MatchesPattern(info.FileName, names[i]) || MatchesPattern(bare, names[i])) {
        matched.insert(i);
        if (hits) hits->push_back(i);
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

// The entries of one extraction unpacked ahead by the workers, each worker reading the
// archive through a handle of its own: an entry whose name is free in the extraction folder
// is written, checked, to a file that has no name yet (nothing shows in the folder). The
// operation takes such a file when it comes to the entry and, after its own checks, gives
// it its name; what it passes by is dropped unnamed.
class ExtractAhead {
 public:
  ExtractAhead(internal::WorkAhead* ahead, platform::Platform& fs, const QString& archive_path,
               const QString& folder)
      : ahead_(ahead), fs_(fs), path_(archive_path), folder_(folder) {}
  ~ExtractAhead() { DropAll(); }
  ExtractAhead(const ExtractAhead&) = delete;
  ExtractAhead& operator=(const ExtractAhead&) = delete;

  // Starts the workers on the entries at `indexes` (in the archive's order) with their
  // bare names and sizes.
  void Start(std::vector<zip_int64_t> indexes, std::vector<QString> bares,
             const std::vector<int64_t>& sizes, const QString& password) {
    if (ahead_ == nullptr || indexes.empty()) return;
    entries_ = std::move(indexes);
    bares_ = std::move(bares);
    staged_.resize(entries_.size());
    handles_.resize(size_t(ahead_->Workers()));
    for (size_t p = 0; p < entries_.size(); ++p) piece_of_[entries_[p]] = int(p);
    // Each file held ahead keeps a descriptor open: a floor on the cost keeps their number low.
    std::vector<int64_t> costs;
    for (int64_t size : sizes) costs.push_back(std::max<int64_t>(size, kHeldFileCost));
    ahead_->Start(std::move(costs), internal::kStageBudget,
                  [this, password](int p, int worker) { Unpack(p, worker, password); });
  }

  // The file of the entry at index made ahead, or null: make it yourself. Every entry
  // before it that was not taken is dropped.
  std::unique_ptr<platform::FileWriter> Take(zip_int64_t index) {
    if (ahead_ == nullptr) return nullptr;
    PassBy(index);
    const auto found = piece_of_.find(index);
    if (found == piece_of_.end()) return nullptr;
    const int p = found->second;
    if (!ahead_->Take(p)) return nullptr;
    ahead_->Release(p);
    return std::move(staged_[size_t(p)].file);
  }
  // Stops the work ahead and drops every file made ahead (a full disk: they hold room that
  // the entry at hand may need). False when there was nothing to drop.
  bool DropAll() {
    if (ahead_ == nullptr) return false;
    ahead_->Finish();
    bool dropped = false;
    for (internal::StagedEntry& e : staged_) {
      dropped = dropped || e.file != nullptr;
      e.file.reset();
    }
    for (Handle& h : handles_) {
      h.reader.reset();
      if (h.archive != nullptr) zip_discard(h.archive);
      h.archive = nullptr;
    }
    ahead_ = nullptr;
    return dropped;
  }

 private:
  static constexpr int64_t kHeldFileCost = 1 << 20;

  struct Handle {
    zip_t* archive = nullptr;
    std::unique_ptr<internal::EntryReader> reader;
    bool failed = false;
  };

  void Unpack(int p, int worker, const QString& password) {
    Handle& h = handles_[size_t(worker)];
    if (h.archive == nullptr && !h.failed) {
      h.failed = internal::OpenArchive(fs_, path_, ZIP_RDONLY, h.archive) != kZipOk;
      if (!h.failed) h.reader = std::make_unique<internal::EntryReader>(fs_, path_, h.archive);
    }
    if (h.failed) return;
    const std::string native =
        internal::NativePath(QDir(folder_).filePath(bares_[size_t(p)])).toStdString();
    if (fs_.Stat(native).error != ENOENT) return;  // something stands there: left to the operation
    platform::WriteOptions options;
    options.likely_new = true;
    auto created = fs_.CreateTempSibling(native, options);
    if (!created) return;
    std::unique_ptr<platform::FileWriter> file = std::move(created.value);
    QString why;
    const ReadOutcome outcome = h.reader->Read(
        zip_uint64_t(entries_[size_t(p)]), password,
        [&file](const char* data, qint64 length) { return file->Write(data, length) == 0; },
        nullptr, &why);
    if (outcome == ReadOutcome::kOk) staged_[size_t(p)].file = std::move(file);
  }

  // Entries before index that the operation did not take: their work is not begun any more,
  // and their files go once no worker is at them.
  void PassBy(zip_int64_t index) {
    while (cursor_ < entries_.size() && entries_[cursor_] < index) {
      if (ahead_->Drop(int(cursor_))) {
        staged_[cursor_].file.reset();
      } else {
        pending_.push_back(int(cursor_));
      }
      ++cursor_;
    }
    for (size_t k = 0; k < pending_.size();) {
      if (ahead_->Drop(pending_[k])) {
        staged_[size_t(pending_[k])].file.reset();
        pending_[k] = pending_.back();
        pending_.pop_back();
      } else {
        ++k;
      }
    }
  }

  internal::WorkAhead* ahead_;
  platform::Platform& fs_;
  const QString path_;
  const QString folder_;
  std::vector<zip_int64_t> entries_;
  std::vector<QString> bares_;
  std::vector<internal::StagedEntry> staged_;
  std::vector<Handle> handles_;
  std::unordered_map<zip_int64_t, int> piece_of_;
  size_t cursor_ = 0;
  std::vector<int> pending_;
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
  taken_.clear();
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

  const PresentFiles present(*fs_, folder);
  int result = kZipOk;
  int extracted = 0;
  QSet<int> matched;
  std::vector<int> hits;  // the queued names the entry at hand matched
  // What the extraction folder holds now of the names queued.
  const auto note_taken = [&] {
    for (int k : hits) taken_.insert(files_to_process_[k]);
  };
  QSet<QString> written;
  QString password = password_;
  // The password that has opened an entry of this archive, and the entries no password
  // opened, told once the archive has been read: damaged when the proven one was tried.
  std::optional<QString> proven;
  struct Unopened {
    QString name;
    QString password;
  };
  std::vector<Unopened> unopened;
  const NameQueue queue(files_to_process_);
  internal::EntryReader reader(*fs_, zip_file_name_, archive);
  const zip_int64_t count = zip_get_num_entries(archive, 0);

  // The entries wanted are unpacked ahead by the workers (compressed ones of a middle size,
  // not folders); each still goes through every check below in its turn.
  ExtractAhead ahead(Ahead(), *fs_, zip_file_name_, folder);
  if (Ahead() != nullptr) {
    std::vector<zip_int64_t> indexes;
    std::vector<QString> bares;
    std::vector<int64_t> sizes;
    QSet<int> scratch;
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t st;
      if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0) continue;
      if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) continue;
      // Only entries whose unpacking costs more than making their file: the file system
      // makes new files one at a time anyway, so small ones gain nothing from the workers.
      if (st.size > zip_uint64_t(internal::kStageLimit) || st.size < kUnpackAheadFrom ||
          !(st.valid & ZIP_STAT_COMP_METHOD) || st.comp_method == ZIP_CM_STORE) {
        continue;
      }
      ZipEntryInfo probe;
      probe.FileName = internal::EntryNameAt(archive, zip_uint64_t(i));
      const QString bare = probe.BareName();
      if (probe.FileName.endsWith(u'/') || internal::IsUnsafeBareName(bare)) continue;
      if (!queue.Wants(probe, files_to_process_, scratch)) continue;
      indexes.push_back(i);
      bares.push_back(bare);
      sizes.push_back(int64_t(st.size));
    }
    ahead.Start(std::move(indexes), std::move(bares), sizes, password_);
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    if (abort_) {
      result = kZipAborted;
      break;
    }
    DecodedAttributes attributes;
    ZipEntryInfo info = internal::EntryInfoAt(archive, i, &attributes);
    if (!queue.Wants(info, files_to_process_, matched, &hits)) continue;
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
    const platform::Result<platform::DirEntry> there = present.Find(bare, native);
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
      if (info.DosDateTime <= file_dos) {
        note_taken();
        continue;
      }
    }
    if (existing_file && overwrite_ != OverwriteMode::xowAlways) {
      bool replace = false;
      if (overwrite_ == OverwriteMode::xowAsk && OnReplace) OnReplace(target, replace);
      if (!replace) {
        Skip(info.FileName, SkipReason::kExists, QString(msg::kNotReplaced).arg(target));
        continue;
      }
    }
    // What is replaced may be kept first; a file that cannot be kept is not replaced.
    const bool replacing = existing_file && OnKeepReplaced;
    if (replacing && !OnKeepReplaced(native)) {
      Skip(info.FileName, SkipReason::kNotWritable, QString(msg::kNotReplaced).arg(target));
      result = WorseResult(result, kZipAccess);
      continue;
    }
    written.insert(bare);
    info.PercentDone = int(i * 100 / count);
    if (OnExtracting) OnExtracting(info);
    if (abort_) {
      if (replacing && OnReplaceFailed) OnReplaceFailed(native);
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
    // Where nothing stood at the name, a worker may have written the entry's file already.
    temp = !there ? ahead.Take(i) : nullptr;
    if (temp != nullptr) {
      RaiseStatus(bare, 0);
      RaiseStatus(bare, 100);
    }
    while (temp == nullptr) {
      platform::WriteOptions options;
      options.likely_new = !there;  // nothing stood at the name when the entry was looked at
      auto created = fs_->CreateTempSibling(native, options);
      if (!created) {
        write_error = created.error;
        outcome = ReadOutcome::kSinkFailed;
        // Files made ahead hold room on the disk that this one may need: dropped, and again.
        if (ResultForWriteErrno(write_error) == kZipDiskFull && ahead.DropAll()) continue;
        break;
      }
      temp = std::move(created.value);
      done = 0;
      RaiseStatus(bare, 0);
      outcome = reader.Read(zip_uint64_t(i), password, sink, &abort_, &why);
      // An entry that a password proven on others does not open is damaged, not locked.
      if (outcome == ReadOutcome::kWrongPassword && proven && *proven == password) {
        outcome = ReadOutcome::kDamaged;
      }
      if (outcome == ReadOutcome::kWrongPassword && AskPassword(bare, password, attempts)) {
        temp->Discard();
        temp.reset();
        continue;
      }
      if (outcome == ReadOutcome::kSinkFailed && ResultForWriteErrno(write_error) == kZipDiskFull &&
          ahead.DropAll()) {
        temp->Discard();
        temp.reset();
        continue;
      }
      break;
    }
    // Verified: read back from the medium and compared with the entry before it takes the
    // name; one that differs is not written, and what it would replace stays.
    if (outcome == ReadOutcome::kOk && verify_writes_ &&
        !ExtractedFileReadsBack(reader, zip_uint64_t(i), password, *temp)) {
      temp->Discard();
      if (replacing && OnReplaceFailed) OnReplaceFailed(native);
      if (OnVerifyFailed) OnVerifyFailed(target);
      result = WorseResult(result, kZipAccess);
      continue;
    }
    if (outcome == ReadOutcome::kOk) {
      write_error = temp->Commit(EntryTimeNs(info.Modified), uint32_t(PermFor(info, attributes)));
      if (write_error != platform::kOk) outcome = ReadOutcome::kSinkFailed;
    }
    if (outcome != ReadOutcome::kOk && temp) temp->Discard();
    if (outcome != ReadOutcome::kOk && replacing && OnReplaceFailed) OnReplaceFailed(native);
    if (abort_ || outcome == ReadOutcome::kAborted) {
      result = kZipAborted;
      break;
    }
    if (outcome == ReadOutcome::kWrongPassword) {
      unopened.push_back({info.FileName, password});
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
    if (info.Encrypted) proven = password;
    ++extracted;
    note_taken();
  }
  zip_discard(archive);
  // What came out before a stop stays out, and counts.
  if (result == kZipAborted) return result;
  for (const Unopened& entry : unopened) {
    if (proven && *proven == entry.password) {
      Skip(entry.name, SkipReason::kDamaged, QString(msg::kExtractDamaged).arg(entry.name));
      result = WorseResult(result, kZipAccess);
    } else {
      Skip(entry.name, SkipReason::kWrongPassword, QString(msg::kExtractPassword).arg(entry.name));
      result = WorseResult(result, kZipWarnings);
    }
  }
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
