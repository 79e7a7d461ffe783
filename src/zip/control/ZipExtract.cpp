// ZipExtract: entries come out by bare name into the extraction folder only. Each file is
// written to a temporary file in that folder and renamed over its final name, so a link that
// stands there is replaced, never written through, and a failed write leaves no half file.
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <cerrno>
#include <filesystem>

#include "zip/control/DosTime.h"
#include "zip/control/NamePattern.h"
#include "zip/control/ZipControl.h"
#include "zip/control/ZipInternals.h"
#include "zip/control/ZipMessages.h"

namespace qv::zip {

namespace fs = std::filesystem;
using internal::ReadOutcome;

namespace {

constexpr int kDefaultPerm = 0644;
constexpr int kReadOnlyPerm = 0444;

fs::path FsPath(const QString& path) { return fs::path(internal::NativePath(path).toStdString()); }

// Permission bits for the extracted file: the stored ones without set-id bits, or a plain
// default that honours the read-only attribute.
int PermFor(const ZipEntryInfo& info, const DecodedAttributes& attributes) {
  if (attributes.has_perm) return attributes.perm & 0777;
  return (info.Attributes & kAttrReadOnly) ? kReadOnlyPerm : kDefaultPerm;
}

bool WantsEntry(const ZipEntryInfo& info, const QStringList& names, QSet<int>& matched) {
  if (names.isEmpty()) return true;
  bool wanted = false;
  for (int i = 0; i < names.size(); ++i) {
    const QString& name = names[i];
    if (name.isEmpty()) continue;
    if (info.FileName == name || MatchesPattern(info.FileName, name) ||
        MatchesPattern(info.BareName(), name)) {
      matched.insert(i);
      wanted = true;
    }
  }
  return wanted;
}

}  // namespace

int ZipControl::DoExtract(int mode) {
  if (zip_file_name_.isEmpty() || !QFileInfo(zip_file_name_).isFile()) return kZipAccess;
  if (extract_directory_.isEmpty()) return kZipAccess;
  const QString folder = QDir(extract_directory_).absolutePath();
  if (!QDir().mkpath(folder)) return kZipAccess;
  zip_t* archive = nullptr;
  const int opened = internal::OpenArchive(zip_file_name_, ZIP_RDONLY, archive);
  if (opened != kZipOk) return opened;

  int result = kZipOk;
  int extracted = 0;
  QSet<int> matched;
  QSet<QString> written;
  QString password = password_;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (abort_) {
      result = kZipAborted;
      break;
    }
    DecodedAttributes attributes;
    ZipEntryInfo info = internal::EntryInfoAt(archive, i, &attributes);
    if (!WantsEntry(info, files_to_process_, matched)) continue;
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
    if (written.contains(bare)) {
      Skip(info.FileName, SkipReason::kNameRepeated,
           QString(msg::kSameNameExtracted).arg(info.FileName));
      result = WorseResult(result, kZipNamesRepeated);
      continue;
    }
    std::error_code error;
    const fs::file_status status = fs::symlink_status(FsPath(target), error);
    const bool exists = !error && fs::exists(status);
    if (exists && fs::is_directory(status)) {
      Skip(info.FileName, SkipReason::kNotWritable, QString(msg::kFolderInTheWay).arg(target));
      result = WorseResult(result, kZipAccess);
      continue;
    }
    // A link at the name is no file of ours to compare with: it is always replaced.
    const bool existing_file = exists && fs::is_regular_file(status);
    if (!existing_file && mode == kExtractFreshen) continue;
    if (existing_file && mode != kExtractAll) {
      const uint32_t file_dos = DosDateTimeFromLocal(QFileInfo(target).lastModified());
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

    // Write into a temporary file beside the target, then rename it over the target.
    QTemporaryFile temp(QDir(folder).filePath(QStringLiteral(".qv-extract-XXXXXX")));
    errno = 0;
    if (!temp.open()) {
      const int cause = errno;
      Skip(info.FileName, SkipReason::kNotWritable,
           QString(msg::kCouldNotWrite).arg(target, temp.errorString()));
      result = WorseResult(result, ResultForWriteErrno(cause));
      if (result == kZipDiskFull) break;
      continue;
    }
    int write_result = kZipOk;
    qint64 done = 0;
    auto sink = [&](const char* data, qint64 length) {
      if (temp.write(data, length) != length) {
        write_result = temp.error() == QFileDevice::ResourceError ? kZipDiskFull : kZipAccess;
        return false;
      }
      done += length;
      RaiseStatus(bare, info.Size > 0 ? int(done * 100 / info.Size) : 100);
      return true;
    };
    int attempts = 0;
    ReadOutcome outcome;
    int zip_error = 0;
    for (;;) {
      temp.resize(0);
      temp.seek(0);
      done = 0;
      RaiseStatus(bare, 0);
      outcome =
          internal::ReadEntry(archive, i, info.Encrypted, password, sink, &abort_, &zip_error);
      if (outcome == ReadOutcome::kWrongPassword && AskPassword(bare, password, attempts)) continue;
      break;
    }
    if (outcome == ReadOutcome::kOk && !temp.flush()) {
      write_result = temp.error() == QFileDevice::ResourceError ? kZipDiskFull : kZipAccess;
      outcome = ReadOutcome::kSinkFailed;
    }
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
    if (outcome == ReadOutcome::kDamaged) {
      Skip(info.FileName, SkipReason::kDamaged, QString(msg::kExtractDamaged).arg(info.FileName));
      result = WorseResult(result, kZipAccess);
      continue;
    }
    if (outcome == ReadOutcome::kSinkFailed) {
      Skip(info.FileName, SkipReason::kNotWritable,
           QString(msg::kCouldNotWrite).arg(target, temp.errorString()));
      result = WorseResult(result, write_result);
      if (result == kZipDiskFull) break;
      continue;
    }
    fs::permissions(FsPath(temp.fileName()), fs::perms(PermFor(info, attributes)),
                    fs::perm_options::replace, error);
    if (info.Modified.isValid()) temp.setFileTime(info.Modified, QFileDevice::FileModificationTime);
    temp.close();
    fs::rename(FsPath(temp.fileName()), FsPath(target), error);
    if (error) {
      Skip(info.FileName, SkipReason::kNotWritable,
           QString(msg::kCouldNotWrite).arg(target, QString::fromStdString(error.message())));
      result = WorseResult(result, ResultForWriteErrno(error.value()));
      continue;
    }
    temp.setAutoRemove(false);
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
