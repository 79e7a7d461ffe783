/*
 * Carries one archive through operations that each run on the calling thread and report through
 * optional handlers. A public operation resets the shared progress and abort state, hands over to
 * its Do method and then empties the queue; counting and reading entries bypass that cycle and
 * leave the state alone. The Do methods here open a libzip handle, walk the entries, fold problems
 * into one result with WorseResult and must give the handle up on each way out. Handlers can set
 * abort_ while they run, so the loops look at it again after calling one.
 */
#include "zip/control/ZipControl.h"

#include <zip.h>

#include <QThread>
#include <optional>

#include "platform/Platform.h"
#include "zip/control/ArchiveSource.h"
#include "zip/control/EntryReader.h"
#include "zip/control/NamePattern.h"
#include "zip/control/WorkAhead.h"
#include "zip/control/ZipInternals.h"
#include "zip/control/ZipMessages.h"

namespace qv::zip {

using internal::ReadOutcome;

namespace {
// A handler that keeps answering "try again" must not hold an operation forever.
constexpr int kMaxPasswordAttempts = 8;
}  // namespace

QString ZipEntryInfo::BareName() const { return internal::BareNameOf(FileName); }

ZipControl::ZipControl()
    : fs_(&platform::DefaultPlatform()), workers_(std::max(QThread::idealThreadCount(), 1)) {}
ZipControl::~ZipControl() = default;

// A pool that already exists has to be told here, because Ahead() passes the count on only when it
// creates the pool. Negative counts become 0, which makes Ahead() return null.
void ZipControl::SetWorkers(int count) {
  workers_ = std::max(count, 0);
  if (ahead_) ahead_->SetWorkers(workers_);
}

// Null tells the caller to do the work itself, as DoAdd does. The pool is made at the first
// request and kept for later operations. A platform other than the default one gets no pool, so
// DoAdd's staging never calls it from worker threads.
internal::WorkAhead* ZipControl::Ahead() {
  if (workers_ <= 0 || fs_ != &platform::DefaultPlatform()) return nullptr;
  if (!ahead_) {
    ahead_ = std::make_unique<internal::WorkAhead>();
    ahead_->SetWorkers(workers_);
  }
  return ahead_.get();
}

// Null goes back to the default platform. Only the pointer is kept, so the object passed in must
// outlive its use here.
void ZipControl::SetPlatform(platform::Platform* fs) {
  fs_ = fs ? fs : &platform::DefaultPlatform();
}

bool ZipControl::ArchiveExists() const {
  return !zip_file_name_.isEmpty() &&
         fs_->FileExists(internal::NativePath(zip_file_name_).toStdString());
}

// Level 0 makes DoAdd store files undeflated and skip the work ahead; 12 becomes 9.
void ZipControl::SetCompression(int level) { compression_ = std::clamp(level, 0, 9); }

int ZipControl::NewEntryEncryption() const {
  if (password_.isEmpty()) return ZIP_EM_NONE;
  return traditional_encryption_ ? ZIP_EM_TRAD_PKWARE : ZIP_EM_AES_256;
}

void ZipControl::BeginOperation() {
  abort_ = false;
  verified_count_ = 0;
  // RaiseStatus clamps percentages to 0..100, so -1 matches none of them and the first status of
  // an operation gets through.
  last_status_percent_ = -1;
  last_status_name_.clear();
  total_percent_ = 0;
}

// Each public operation starts afresh and leaves the queue empty, whatever its result.
int ZipControl::ZipAdd(int mode) {
  BeginOperation();
  const int result = DoAdd(mode);
  files_to_process_.clear();
  return result;
}

int ZipControl::ZipExtract(int mode) {
  BeginOperation();
  const int result = DoExtract(mode);
  files_to_process_.clear();
  return result;
}

int ZipControl::ZipDelete() {
  BeginOperation();
  const int result = DoDelete();
  files_to_process_.clear();
  return result;
}

int ZipControl::ZipFix(int) {
  BeginOperation();
  const int result = DoFix();
  files_to_process_.clear();
  return result;
}

int ZipControl::ZipTest() {
  BeginOperation();
  const int result = DoTest();
  files_to_process_.clear();
  return result;
}

int ZipControl::ZipList() {
  BeginOperation();
  const int result = DoList();
  files_to_process_.clear();
  return result;
}

// Gives 0 for a missing or unopenable archive as well as for an empty one. Directory entries are
// counted too, though DoList passes over them.
int ZipControl::ZipCount() {
  if (!ArchiveExists()) return 0;
  zip_t* archive = nullptr;
  if (internal::OpenArchive(*fs_, zip_file_name_, ZIP_RDONLY, archive) != kZipOk) return 0;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  zip_discard(archive);
  return count < 0 ? 0 : int(count);
}

// The list is emptied first, so a failed call leaves no entries of an earlier one. Directories are
// included and the queue's patterns are not applied.
int ZipControl::ReadEntries(std::vector<ZipEntryInfo>& entries) {
  entries.clear();
  if (!ArchiveExists()) return kZipAccess;
  zip_t* archive = nullptr;
  const int opened = internal::OpenArchive(*fs_, zip_file_name_, ZIP_RDONLY, archive);
  if (opened != kZipOk) return opened;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i)
    entries.push_back(internal::EntryInfoAt(archive, i, nullptr));
  zip_discard(archive);
  return kZipOk;
}

void ZipControl::Skip(const QString& file_name, SkipReason reason, const QString& message) {
  if (OnSkippingFile) OnSkippingFile(file_name, reason, message);
}

// The caller owns the attempts counter, so the limit holds per counter: with 8 allowed, the ninth
// call returns false without raising the event. The password changes only when the handler asks
// for a retry and has not aborted; false therefore means either refusal or abort, and the caller
// must look at abort_ to tell them apart.
bool ZipControl::AskPassword(const QString& file_name, QString& password, int& attempts) {
  if (!OnPwdQuery || abort_ || ++attempts > kMaxPasswordAttempts) return false;
  QString offered;
  bool retry = false;
  OnPwdQuery(file_name, offered, retry);
  if (abort_ || !retry) return false;
  password = offered;
  return true;
}

void ZipControl::RaiseStatus(const QString& file_name, int percent) {
  percent = std::clamp(percent, 0, 100);
  // A repeated name and percentage is dropped, even if total_percent_ has moved since.
  if (file_name == last_status_name_ && percent == last_status_percent_) return;
  last_status_name_ = file_name;
  last_status_percent_ = percent;
  if (OnStatus) OnStatus(file_name, percent, total_percent_);
}

int ZipControl::DoList() {
  if (!ArchiveExists()) return kZipAccess;
  zip_t* archive = nullptr;
  const int opened = internal::OpenArchive(*fs_, zip_file_name_, ZIP_RDONLY, archive);
  if (opened != kZipOk) return opened;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  // A complete listing ends with this code rather than kZipOk.
  int result = kZipEndOfListing;
  for (zip_int64_t i = 0; i < count; ++i) {
    DecodedAttributes attributes;
    ZipEntryInfo info = internal::EntryInfoAt(archive, i, &attributes);
    if (attributes.is_directory) continue;
    if (!MatchesAnyPattern(info.BareName(), files_to_process_)) continue;
    // The position counts directories and unmatched entries too: index 1 of 4 gives 25.
    info.PercentDone = int(i * 100 / count);
    if (OnListing) OnListing(info);
    if (abort_) {
      result = kZipAborted;
      break;
    }
  }
  zip_discard(archive);
  return result;
}

int ZipControl::DoTest() {
  if (!ArchiveExists()) return kZipAccess;
  zip_t* archive = nullptr;
  const int opened = internal::OpenArchive(*fs_, zip_file_name_, ZIP_RDONLY, archive);
  if (opened != kZipOk) return opened;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  int tested = 0;
  int result = kZipOk;
  // A working copy: a password given by the handler serves the following entries as well, while
  // password_ stays as it was set.
  QString password = password_;
  internal::EntryReader reader(*fs_, zip_file_name_, archive);
  // An entry the password does not open is damaged when that password opens others: those
  // told before the proof are judged once the archive has been read.
  std::optional<QString> proven;
  struct Unopened {
    QString name;
    QString password;
    QString why;
  };
  std::vector<Unopened> unopened;
  const auto report_damaged = [&](const QString& name, const QString& why) {
    Skip(name, SkipReason::kDamaged, QString(msg::kDamagedEntry).arg(name, why));
    result = WorseResult(result, kZipTestFailed);
  };
  // The breaks further down leave only the inner loop, so an abort found there ends the walk
  // through this condition.
  for (zip_int64_t i = 0; i < count && result != kZipAborted; ++i) {
    DecodedAttributes attributes;
    ZipEntryInfo info = internal::EntryInfoAt(archive, i, &attributes);
    if (attributes.is_directory) continue;
    if (!MatchesAnyPattern(info.BareName(), files_to_process_) &&
        !MatchesAnyPattern(info.FileName, files_to_process_)) {
      continue;
    }
    info.PercentDone = int(i * 100 / count);
    if (OnTesting) OnTesting(info);
    if (abort_) {
      result = kZipAborted;
      break;
    }
    int attempts = 0;
    for (;;) {
      QString why;
      // The data is thrown away; reading it to the end is the test.
      const ReadOutcome outcome = reader.Read(
          zip_uint64_t(i), password, [](const char*, qint64) { return true; }, &abort_, &why);
      if (outcome == ReadOutcome::kOk) {
        ++tested;
        // Only an encrypted entry proves anything, as a plain one reads without regard to the
        // password.
        if (info.Encrypted) proven = password;
        // Readers that walk the local headers (other tools, a streaming reader) need them:
        // one that does not stand where the directory says is damage a repair mends.
        if (!reader.LocalHeaderIntact(zip_uint64_t(i))) {
          report_damaged(info.FileName, QString(msg::kLocalHeaderDamaged));
        }
      } else if (outcome == ReadOutcome::kAborted) {
        result = kZipAborted;
      } else if (outcome == ReadOutcome::kWrongPassword && proven && *proven == password) {
        ++tested;
        report_damaged(info.FileName, why.isEmpty() ? QString(msg::kDamagedData) : why);
      } else if (outcome == ReadOutcome::kWrongPassword) {
        if (AskPassword(info.BareName(), password, attempts)) continue;
        if (abort_) {
          result = kZipAborted;
          break;
        }
        // Kept with the password last tried. If "x" fails on this entry and later opens another,
        // the loop after the reading reports this one as damaged instead of merely untested.
        unopened.push_back({info.FileName, password, why});
      } else if (outcome == ReadOutcome::kUnsupported) {
        Skip(info.FileName, SkipReason::kUnsupported,
             QString(msg::kNotTestedUnsupported).arg(info.FileName));
        result = WorseResult(result, kZipUnsupportedMethod);
      } else {
        ++tested;
        Skip(info.FileName, SkipReason::kDamaged,
             QString(msg::kDamagedEntry).arg(info.FileName, why));
        result = WorseResult(result, kZipTestFailed);
      }
      break;
    }
  }
  zip_discard(archive);
  if (result == kZipAborted) return result;
  for (const Unopened& entry : unopened) {
    if (proven && *proven == entry.password) {
      ++tested;
      report_damaged(entry.name, entry.why.isEmpty() ? QString(msg::kDamagedData) : entry.why);
      continue;
    }
    Skip(entry.name, SkipReason::kWrongPassword, QString(msg::kNotTestedPassword).arg(entry.name));
    result = WorseResult(result, kZipWarnings);
  }
  // Damaged entries count as tested, so this is reached when nothing was read and nothing went
  // wrong, for instance when no name matched.
  if (tested == 0 && result == kZipOk) return kZipNothingTested;
  return result;
}

int ZipControl::DoDelete() {
  if (!ArchiveExists()) return kZipAccess;
  zip_t* archive = nullptr;
  const int opened = internal::OpenArchive(*fs_, zip_file_name_, 0, archive);
  if (opened != kZipOk) return opened;
  int result = kZipOk;
  int deleted = 0;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (const QString& name : std::as_const(files_to_process_)) {
    if (name.isEmpty()) continue;
    // The exact name first; then without regard to case, then by bare name.
    zip_int64_t index = -1;
    for (zip_flags_t flags : {zip_flags_t(0), zip_flags_t(ZIP_FL_NOCASE), zip_flags_t(ZIP_FL_NODIR),
                              zip_flags_t(ZIP_FL_NODIR | ZIP_FL_NOCASE)}) {
      // For a queued "a.txt", an entry "docs/A.txt" is found only by the last combination, which
      // ignores both folder and case.
      index = internal::LocateName(archive, name, flags);
      if (index >= 0) break;
    }
    if (index < 0) {
      Skip(name, SkipReason::kNotFound, QString(msg::kNotInArchive).arg(name));
      result = WorseResult(result, kZipWarnings);
      continue;
    }
    ZipEntryInfo info = internal::EntryInfoAt(archive, index, nullptr);
    // Progress is measured against the whole archive, not the queue: with one entry deleted out of
    // 4 it shows 25.
    info.PercentDone = count > 0 ? int(deleted * 100 / count) : 0;
    if (OnDeleting) OnDeleting(info);
    if (abort_) {
      zip_discard(archive);
      return kZipAborted;
    }
    // libzip only marks the entry here; the archive is rewritten in zip_close. That is why
    // discarding the handle after an abort leaves the archive as it was, including entries already
    // marked.
    if (zip_delete(archive, index) == 0) ++deleted;
  }
  if (deleted == 0) {
    zip_discard(archive);
    return result == kZipOk ? kZipNothingToDo : result;
  }
  // Removing the last entry makes libzip remove the archive file itself.
  internal::RegisterAbort(archive, &abort_);
  if (zip_close(archive) != 0) {
    // The error must be read before the discard frees the handle. A failed zip_close leaves the
    // handle open, so it still has to be discarded, whereas a successful one has already freed it.
    const int failed = abort_ ? kZipAborted : internal::ArchiveErrorResult(archive);
    zip_discard(archive);
    return failed;
  }
  return result;
}

}  // namespace qv::zip
