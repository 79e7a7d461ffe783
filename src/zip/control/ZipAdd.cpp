// ZipAdd: all of a folder's queued files go into the archive in one write, through a
// temporary copy that replaces the archive only when everything was written.
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <memory>

#include "platform/ErrorText.h"
#include "platform/Platform.h"
#include "zip/control/ArchiveSource.h"
#include "zip/control/DosTime.h"
#include "zip/control/EntryAttributes.h"
#include "zip/control/FileSource.h"
#include "zip/control/StagedData.h"
#include "zip/control/WorkAhead.h"
#include "zip/control/ZipControl.h"
#include "zip/control/ZipInternals.h"
#include "zip/control/ZipMessages.h"

namespace qv::zip {

using internal::FileSource;

namespace {

// One file on its way into the archive.
struct QueuedFile {
  QString item;  // as queued
  QString path;
  QString name;  // bare name, the entry's name
  qint64 size = 0;
  QDateTime modified;
  int perm = 0644;
  bool replaces = false;  // an existing entry is replaced (OnUpdating) rather than added
  zip_int64_t index = -1;
  std::unique_ptr<FileSource> source;
  bool announced = false;
  bool dropped = false;
};

bool HasStoredExtension(const QString& name, const QString& stored_extensions) {
  const int dot = name.lastIndexOf('.');
  if (dot < 0) return false;
  const QString extension = name.mid(dot);
  for (const QString& item : stored_extensions.split(';', Qt::SkipEmptyParts)) {
    if (extension.compare(item.trimmed(), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The entry a file replaces: the exact name, else one differing only in letter case that no
// other file of this job has claimed.
zip_int64_t LocateEntry(zip_t* archive, const QString& name, const QSet<zip_int64_t>& taken) {
  zip_int64_t index = internal::LocateName(archive, name, 0);
  if (index >= 0) return index;
  index = internal::LocateName(archive, name, ZIP_FL_NOCASE);
  if (index >= 0 && !taken.contains(index)) return index;
  return -1;
}

QString ErrorText(int error) { return QString::fromStdString(platform::ErrorText(error)); }

// Ends the work ahead of an operation on every way out of it, before what it fills goes.
class AheadScope {
 public:
  explicit AheadScope(internal::WorkAhead* ahead) : ahead_(ahead) {}
  ~AheadScope() {
    if (ahead_) ahead_->Finish();
  }
  AheadScope(const AheadScope&) = delete;
  AheadScope& operator=(const AheadScope&) = delete;

 private:
  internal::WorkAhead* ahead_;
};

QString UnreadableMessage(const QString& path, const QString& detail) {
  return QString(msg::kCouldNotRead).arg(path, detail);
}

}  // namespace

int ZipControl::DoAdd(int mode) {
  taken_.clear();
  if (zip_file_name_.isEmpty()) return kZipAccess;
  const QString archive_path = QFileInfo(zip_file_name_).absoluteFilePath();
  const QString base = base_path_.isEmpty() ? QFileInfo(archive_path).absolutePath() : base_path_;
  int result = kZipOk;

  // Look at every queued file now, so that what cannot be taken is reported before writing.
  std::vector<QueuedFile> queue;
  QSet<QString> names;
  for (const QString& item : std::as_const(files_to_process_)) {
    if (item.trimmed().isEmpty()) continue;
    const QString path =
        QDir::cleanPath(QDir::isAbsolutePath(item) ? item : QDir(base).filePath(item));
    if (path == archive_path) continue;  // the archive never goes into itself
    const QString name = QFileInfo(path).fileName();
    const std::string native = internal::NativePath(path).toStdString();
    const platform::Result<platform::DirEntry> found = fs_->Stat(native);
    if (!found) {
      const QString why =
          found.error == ENOENT ? QString(msg::kNotFoundOnDisk) : ErrorText(found.error);
      Skip(path, SkipReason::kUnreadable, UnreadableMessage(path, why));
      result = WorseResult(result, kZipAccess);
      continue;
    }
    if (found.value.kind != platform::EntryKind::kFile) {
      Skip(path, SkipReason::kNotRegular, QString(msg::kNotRegularFile).arg(path));
      result = WorseResult(result, kZipWarnings);
      continue;
    }
    if (name.startsWith('.') && !include_hidden_files_) {
      Skip(path, SkipReason::kHidden, QString(msg::kHiddenNotCompressed).arg(path));
      continue;
    }
    if (names.contains(name)) {
      Skip(path, SkipReason::kNameRepeated, QString(msg::kSameNameQueued).arg(path));
      result = WorseResult(result, kZipNamesRepeated);
      continue;
    }
    // Readable now, so that what cannot be read is reported before the archive is written;
    // it is opened again when its data goes in.
    const auto probe = fs_->OpenForRead(native, platform::Follow::kNo);
    if (!probe) {
      Skip(path, SkipReason::kUnreadable, UnreadableMessage(path, ErrorText(probe.error)));
      result = WorseResult(result, kZipAccess);
      continue;
    }
    QueuedFile file;
    file.item = item;
    file.path = path;
    file.name = name;
    file.size = found.value.size;
    file.modified = internal::ModifiedTime(found.value.mtime_ns);
    file.perm = int(found.value.mode & 0777);
    names.insert(name);
    queue.push_back(std::move(file));
  }

  zip_t* archive = nullptr;
  // The archive a write replaces may be kept, as an extracted file's predecessor may.
  internal::ReplaceHooks replace_hooks{OnKeepReplaced, OnReplaceFailed, nullptr};
  if (verify_writes_) {
    replace_hooks.verify = [this](platform::FileWriter& temp) {
      return WrittenArchiveReadsBack(temp);
    };
  }
  const int opened =
      internal::OpenArchive(*fs_, archive_path, ZIP_CREATE, archive, nullptr,
                            OnKeepReplaced || verify_writes_ ? &replace_hooks : nullptr);
  if (opened != kZipOk) return WorseResult(result, opened);

  // Decide per file: add, replace, or leave the entry as it is.
  QSet<zip_int64_t> taken;
  std::vector<QueuedFile*> work;
  std::vector<const QueuedFile*> up_to_date;  // entries already as new as their files
  for (QueuedFile& file : queue) {
    const zip_int64_t existing = LocateEntry(archive, file.name, taken);
    if (existing < 0 && mode == kAddFreshen) continue;
    if (existing >= 0 && mode != kAddAll) {
      const ZipEntryInfo entry = internal::EntryInfoAt(archive, existing, nullptr);
      const uint32_t file_dos = DosDateTimeFromLocal(file.modified);
      const bool newer = file_dos > entry.DosDateTime ||
                         (file_dos == entry.DosDateTime && file.size != entry.Size);
      if (!newer) {
        up_to_date.push_back(&file);
        continue;
      }
    }
    file.replaces = existing >= 0;
    file.index = existing;
    if (existing >= 0) taken.insert(existing);
    work.push_back(&file);
  }

  const int total = int(work.size());
  // The files the archive deflates are deflated ahead by the workers, in the order they are
  // written; the writer takes each one's data when it comes to it (or deflates it itself
  // when no worker got to it first).
  std::vector<internal::StagedFile> staged(static_cast<size_t>(total));
  std::vector<int> piece_of(size_t(total), -1);
  internal::WorkAhead* ahead = compression_ > 0 ? Ahead() : nullptr;
  AheadScope ahead_scope(ahead);
  if (ahead != nullptr) {
    // What the workers read, shared rather than copied: the work function is copied for
    // every piece it is given, and a copy of per-file lists would cost the square of their
    // number.
    struct Pieces {
      std::vector<int> file_of_piece;
      std::vector<QString> paths;
      std::vector<int64_t> sizes;
    };
    auto pieces = std::make_shared<Pieces>();
    std::vector<int64_t> costs;
    for (int n = 0; n < total; ++n) {
      const QueuedFile& file = *work[n];
      if (file.size > internal::kStageLimit || HasStoredExtension(file.name, stored_extensions_))
        continue;
      piece_of[n] = int(costs.size());
      pieces->file_of_piece.push_back(n);
      pieces->paths.push_back(file.path);
      pieces->sizes.push_back(file.size);
      costs.push_back(std::max<int64_t>(file.size, 1));
    }
    ahead->Start(std::move(costs), internal::kStageBudget,
                 [this, &staged, pieces, level = compression_](int p, int) {
                   internal::StageFile(*fs_, pieces->paths[size_t(p)], pieces->sizes[size_t(p)],
                                       level, &staged[size_t(pieces->file_of_piece[size_t(p)])]);
                 });
  }
  for (int n = 0; n < total; ++n) {
    QueuedFile& file = *work[n];
    file.source = std::make_unique<FileSource>(*fs_, file.path, file.size, file.modified);
    if (const int p = piece_of[n]; p >= 0) {
      file.source->level = compression_;
      internal::StagedFile* data = &staged[size_t(n)];
      file.source->take_staged = [ahead, p, data]() { return ahead->Take(p) ? data : nullptr; };
      file.source->release_staged = [ahead, p] { ahead->Release(p); };
    }
    file.source->abort_flag = &abort_;
    file.source->on_open = [this, &file, n, total] {
      if (file.announced) return;
      file.announced = true;
      ZipEntryInfo info;
      info.FileName = file.name;
      info.Size = file.size;
      info.Modified = file.modified;
      info.DosDateTime = DosDateTimeFromLocal(file.modified);
      info.Mode = file.perm;
      info.Attributes = int(ExternalAttributesForFile(file.perm, file.name.startsWith('.')) & 0xFF);
      info.Encrypted = !password_.isEmpty();
      info.PercentDone = n * 100 / total;
      const EntryEvent& event = file.replaces ? OnUpdating : OnAdding;
      if (event) event(info);
      RaiseStatus(file.name, 0);
    };
    file.source->on_progress = [this, &file](qint64 done) {
      RaiseStatus(file.name, file.size > 0 ? int(done * 100 / file.size) : 100);
    };
    zip_source_t* source = file.source->Create(archive);
    // A name that is not UTF-8 is stored as its own bytes, unflagged, so that it comes back
    // as the same name (and two names differing only in such bytes stay two).
    zip_flags_t encoding = 0;
    const QByteArray name = internal::StoredName(file.name, &encoding);
    zip_int64_t index = -1;
    if (source != nullptr) {
      if (file.replaces) {
        if (zip_file_replace(archive, file.index, source, 0) == 0) index = file.index;
        if (index >= 0) zip_file_rename(archive, index, name.constData(), encoding);
      } else {
        index = zip_file_add(archive, name.constData(), source, encoding);
      }
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) {
      const int failed = internal::ArchiveErrorResult(archive);
      zip_discard(archive);
      return WorseResult(result, failed);
    }
    file.index = index;
    const bool store = compression_ == 0 || HasStoredExtension(file.name, stored_extensions_);
    zip_set_file_compression(archive, index, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                             store ? 0 : zip_uint32_t(compression_));
    internal::SetEntryTime(archive, index, file.modified.toSecsSinceEpoch());
    zip_file_set_external_attributes(
        archive, index, 0, ZIP_OPSYS_UNIX,
        ExternalAttributesForFile(file.perm, file.name.startsWith('.')));
    const QByteArray secret = password_.toUtf8();
    if (zip_file_set_encryption(archive, index, zip_uint16_t(NewEntryEncryption()),
                                password_.isEmpty() ? nullptr : secret.constData()) != 0) {
      const int failed = internal::ArchiveErrorResult(archive);
      zip_discard(archive);
      return WorseResult(result, failed);
    }
  }

  // What the archive holds once it is written (or, with nothing to write, as it is).
  const auto note_taken = [&] {
    for (const QueuedFile* file : up_to_date) taken_.insert(file->item);
    for (const QueuedFile* file : work) {
      if (!file->dropped) taken_.insert(file->item);
    }
  };
  if (work.empty()) {
    zip_discard(archive);
    note_taken();
    return result == kZipOk ? kZipNothingToDo : result;
  }

  std::function<void(int)> progress = [this](int percent) { total_percent_ = percent; };
  internal::RegisterAbort(archive, &abort_, &progress);
  // A file that fails while the archive is written is taken out again and the write retried,
  // so one changed file costs only its own entry; the archive is replaced only on success.
  for (;;) {
    if (zip_close(archive) == 0) break;
    if (abort_) {
      zip_discard(archive);
      return kZipAborted;
    }
    QueuedFile* culprit = nullptr;
    for (QueuedFile* file : work) {
      if (!file->dropped && file->source->Failed()) culprit = file;
    }
    if (culprit == nullptr) {
      const int failed = internal::ArchiveErrorResult(archive);
      zip_discard(archive);
      return WorseResult(result, failed);
    }
    culprit->dropped = true;
    culprit->source->ClearFailure();
    Skip(culprit->path, culprit->source->FailReason(),
         UnreadableMessage(culprit->path, culprit->source->FailDetail()));
    result = WorseResult(result, kZipAccess);
    const int undone = culprit->replaces ? zip_unchange(archive, culprit->index)
                                         : zip_delete(archive, culprit->index);
    zip_error_clear(archive);
    if (undone != 0) {
      zip_discard(archive);
      return result;
    }
  }
  note_taken();
  RaiseStatus(QFileInfo(archive_path).fileName(), 100);
  return result;
}

}  // namespace qv::zip
