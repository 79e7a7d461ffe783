#include "engine/FileCopier.h"

#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/DosDateTime.h"
#include "engine/Texts.h"
#include "platform/DosTime.h"
#include "platform/ErrorText.h"
#include "platform/PathNames.h"
#include "platform/QtText.h"

namespace qv::engine {

namespace {

constexpr int kLabelWidth = 26;

using texts::kCouldNotRead;
using texts::kCouldNotVerify;
using texts::kCouldNotWrite;
const QString kChangedDuringCopy = QStringLiteral("File Changed During Copy:");
const QString kTargetDrive = QStringLiteral("Target Drive ");
const QString kNotEnoughSpace = QStringLiteral(" Does Not Have Enough Available Space!");
const QString kAttributesNotCopied =
    QStringLiteral("Extended Attributes Or ACLs Not Copied (First File Of The Run): ");


int Percent(int64_t part, int64_t whole) {
  if (whole <= 0) return 100;
  return static_cast<int>(std::llround(static_cast<double>(part) * 100.0 / whole));
}

// An XXH3-128 state, freed with its holder.
class Hash128 {
 public:
  Hash128() : state_(XXH3_createState(), &XXH3_freeState) { XXH3_128bits_reset(state_.get()); }
  void Update(const char* data, int64_t n) {
    XXH3_128bits_update(state_.get(), data, static_cast<size_t>(n));
  }
  XXH128_hash_t Digest() const { return XXH3_128bits_digest(state_.get()); }

 private:
  std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state_;
};

// Whether the temporary a writer holds reads back with the given hash.
bool ReadBackMatches(platform::FileWriter& writer, const XXH128_hash_t& wanted) {
  if (writer.PrepareReadBack() != platform::kOk) return false;
  Hash128 hash;
  std::vector<char> buffer(static_cast<size_t>(FileCopier::kBlockSize));
  for (int64_t offset = 0;;) {
    const auto got = writer.ReadBackAt(buffer.data(), FileCopier::kBlockSize, offset);
    if (!got) return false;
    if (got.value == 0) break;
    hash.Update(buffer.data(), got.value);
    offset += got.value;
  }
  return XXH128_isEqual(hash.Digest(), wanted);
}

}  // namespace

void ReportCopyFailure(RunReport& report, const QString& label, const QString& path, int error) {
  const QString reason = Reason(error);
  report.LogEvent(label.rightJustified(8, u' ') + u' ' + (path + reason).leftJustified(10, u' '),
                  RunReport::LogUpdated);
  report.AddReportEntry({}, {}, {}, {}, label.leftJustified(kLabelWidth, u' ') + path,
                        RunReport::ReportMessages);
  report.RecordFailure(label + u' ' + path + reason);
}

void SayLostAttributes(platform::Platform& fs, RunReport& report) {
  if (const auto lost = fs.TakeAttributeCopyFailure()) {
    report.LogEvent(kAttributesNotCopied + Q(*lost), RunReport::LogFileError);
  }
}

// A source rewritten between its listing and its copy, within the same two seconds, compares
// equal to the listed time; stamped with the listed time, its copy would pass for the newer
// data.
std::optional<int64_t> FileCopier::StampOfCopy(uint32_t file_time, int64_t mtime_ns,
                                               int64_t read_ns, bool* changed) {
  const std::optional<int64_t> listed = CopyTimeNs(file_time, mtime_ns);
  *changed = false;
  if (read_ns == 0) return listed;
  // Without the listing's full time, a time no DOS value holds (before 1980, past 2107)
  // cannot be told from the listing's: the copy keeps the listing's.
  if (mtime_ns == 0 && platform::PackDosTimeNs(read_ns).status != platform::DosTimeStatus::kOk)
    return listed;
  *changed =
      mtime_ns != 0 ? read_ns != mtime_ns : platform::PackDosTimeNs(read_ns).value != file_time;
  return *changed ? std::optional<int64_t>(read_ns) : listed;
}

// Not a failure of the copy: the bytes read are the source's at that moment, and the copy
// carries their time. Said so that the user knows that the file was in use while the run
// copied it.
void FileCopier::ReportChangedDuringCopy(const QString& path) {
  const QString text = kChangedDuringCopy.leftJustified(kLabelWidth, u' ') + path;
  report_.LogEvent(text, RunReport::LogAppError);
  report_.AddReportEntry({}, {}, {}, {}, text, RunReport::ReportMessages);
}

void FileCopier::SetFileGauge(int64_t copied, int64_t size) {
  view_.SetFileGauge(size > 0 ? Percent(copied, size) : 100);
}

std::optional<StepResult> FileCopier::CommitPrepared(const DeltaRow& row,
                                                     platform::PrefetchedCopy& ready,
                                                     const std::string& dst_path) {
  const int64_t size = row.Size();
  // A sparse file's holes take no room: the copy needs what the source's blocks take.
  if (run_.TargetFreeSpace != -1 && std::min(size, ready.allocated) > run_.TargetFreeSpace) {
    ready.writer->Discard();
    return std::nullopt;
  }
  view_.SetFileGauge(0);
  if (ready.size > 0) {
    SetFileGauge(ready.size, size);
    if (hooks_.StopAsked() && ready.size != size) {
      ready.writer->Discard();
      return StepResult::kStopped;
    }
  } else {
    view_.SetFileGauge(100);
  }
  bool changed = false;
  const std::optional<int64_t> stamp =
      StampOfCopy(row.DosTime(), row.MTimeNs(), ready.mtime_ns, &changed);
  // With kept versions the old file is moved aside first; one that cannot be stays. A new
  // file's copy put in place ahead stands at the name itself: nothing to keep.
  if (!ready.placed && !hooks_.KeepReplaced(dst_path)) {
    ready.writer->Discard();
    return StepResult::kFailed;
  }
  if (const int error = ready.writer->Commit(stamp, ready.mode); error != platform::kOk) {
    hooks_.RestoreReplaced(dst_path);
    ReportCopyFailure(report_, kCouldNotWrite, WithSeparator(row.target_folder) + row.target_name,
                      error);
    return StepResult::kFailed;
  }
  if (changed) ReportChangedDuringCopy(WithSeparator(row.source_folder) + row.Name());
  return StepResult::kDone;
}

StepResult FileCopier::CopyFile(const DeltaRow& row) {
  const int64_t size = row.Size();
  const bool verify = options_.verify;
  // The paths as texts are needed for messages only; the native ones come from the row when
  // the copy ahead already made them.
  auto src = [&] { return WithSeparator(row.source_folder) + row.Name(); };
  auto dst = [&] { return WithSeparator(row.target_folder) + row.target_name; };
  const bool row_paths = !row.source_path.empty();
  const std::string src_path = row_paths ? row.source_path : Std(src());
  const std::string dst_path = row_paths ? row.target_path : Std(dst());

  // A copy prepared ahead needs only its checks and the rename. One still being made is
  // waited for with the gauge and the stop poll as if it were made here: a stop abandons it
  // and keeps the target as it was.
  bool stopped = false;
  const auto progress = [&](int64_t copied) {
    SetFileGauge(copied, size);
    stopped = hooks_.StopAsked() && copied != size;
    return !stopped;
  };
  std::optional<platform::PrefetchedCopy> ready =
      fs_.TakePrefetchedCopy(src_path, dst_path, progress);
  if (stopped) return StepResult::kStopped;
  if (ready && verify) {
    // Made ahead without a hash of its source data: made again here.
    ready->writer->Discard();
    ready.reset();
  }
  if (ready) {
    if (const std::optional<StepResult> result = CommitPrepared(row, *ready, dst_path))
      return *result;
  }

  auto opened = fs_.OpenForRead(src_path);
  if (!opened) {
    ReportCopyFailure(report_, kCouldNotRead, src(), opened.error);
    return StepResult::kFailed;
  }
  platform::FileReader& reader = *opened.value;

  // The figure may be an estimate: measure afresh before saying the space is short. A sparse
  // file's holes take no room: the copy needs what the source's blocks take.
  const int64_t needed = std::min(size, reader.Allocated());
  if (run_.TargetFreeSpace != -1 && needed > run_.TargetFreeSpace)
    hooks_.MeasureFreeSpace(row.target_folder);
  if (run_.TargetFreeSpace != -1 && needed > run_.TargetFreeSpace) {
    const QString drive = Q(fs_.MountPointOf(dst_path));
    const QString text = kTargetDrive + u'"' + drive + u'"' + kNotEnoughSpace;
    report_.RecordFailure(text);
    return hooks_.LeaveFolderForSpace(text) ? StepResult::kAbandonFolder : StepResult::kStopped;
  }

  // A read-only target may be replaced only with read-only files included; its letters
  // come back if the copy fails. The platform refuses to replace a read-only file, so the
  // target is looked at only when that happens.
  std::optional<std::string> old_letters;
  const auto give_letters_back = [&] {
    if (old_letters) fs_.SetAttrLetters(dst_path, *old_letters);
  };
  auto fail = [&](const QString& label, const QString& path, platform::FileWriter* writer,
                  int error) -> StepResult {
    if (writer) writer->Discard();
    give_letters_back();
    ReportCopyFailure(report_, label, path, error);
    return StepResult::kFailed;
  };

  auto created = fs_.CreateTempSibling(dst_path);
  if (!created && created.error == EACCES && options_.replace_read_only) {
    auto letters = fs_.GetAttrLetters(dst_path);
    if (letters && letters.value.find('r') != std::string::npos) {
      old_letters = letters.value;
      fs_.SetAttrLetters(dst_path, "");
      created = fs_.CreateTempSibling(dst_path);
    }
  }
  if (!created) return fail(kCouldNotWrite, dst(), nullptr, created.error);
  platform::FileWriter& writer = *created.value;

  view_.SetFileGauge(0);
  const int64_t expected = reader.Size();
  int64_t copied = 0;
  // With verification, the data goes through here to be hashed as it is read from the source.
  std::optional<Hash128> source_hash;
  if (verify) source_hash.emplace();
  std::vector<char> buffer(verify ? static_cast<size_t>(kBlockSize) : 0);
  // The copy itself keeps a sparse source's holes whether or not it is verified: with
  // verification, each chunk the copy passed is read again from the source (from the cache
  // it was just read into) and hashed, holes as the zeros they read as.
  const auto copy_chunk = [&](bool* write_failed) -> platform::Result<int64_t> {
    const auto got = fs_.CopyChunk(reader, writer, kBlockSize, write_failed);
    if (!verify || !got || got.value == 0) return got;
    for (int64_t done = 0; done < got.value;) {
      const int64_t want = std::min<int64_t>(kBlockSize, got.value - done);
      const auto read = reader.ReadAt(buffer.data(), want, copied + done);
      if (!read) return read;
      if (read.value == 0) return platform::Result<int64_t>::Fail(EIO);  // shrank meanwhile
      source_hash->Update(buffer.data(), read.value);
      done += read.value;
    }
    return got;
  };
  for (;;) {
    bool write_failed = false;
    const auto got = copy_chunk(&write_failed);
    if (!got) {
      return write_failed ? fail(kCouldNotWrite, dst(), &writer, got.error)
                          : fail(kCouldNotRead, src(), &writer, got.error);
    }
    if (got.value == 0) break;
    copied += got.value;
    SetFileGauge(copied, size);
    if (hooks_.StopAsked() && copied != size) {
      writer.Discard();
      give_letters_back();
      return StepResult::kStopped;
    }
    // A short read of a regular file is its end; the next read would give 0.
    if (got.value < kBlockSize && copied >= expected) break;
  }
  if (copied == 0) view_.SetFileGauge(100);

  // Read back from the medium and compared before the copy takes the target's name: a copy
  // that differs fails, and the old target stays.
  if (verify && !ReadBackMatches(writer, source_hash->Digest()))
    return fail(kCouldNotVerify, dst(), &writer, 0);

  // The copy carries the source's permission bits (hence its attribute letters) and time.
  const std::optional<uint32_t> mode = reader.Mode();
  bool changed = false;
  const std::optional<int64_t> stamp =
      StampOfCopy(row.DosTime(), row.MTimeNs(), reader.MtimeNs(), &changed);
  // With kept versions the old file is moved aside first; one that cannot be stays.
  if (!hooks_.KeepReplaced(dst_path)) {
    writer.Discard();
    give_letters_back();
    return StepResult::kFailed;
  }
  if (const int error = writer.Commit(stamp, mode); error != platform::kOk) {
    hooks_.RestoreReplaced(dst_path);
    return fail(kCouldNotWrite, dst(), nullptr, error);
  }
  if (verify) ++run_.FilesVerified;
  if (changed) ReportChangedDuringCopy(src());
  return StepResult::kDone;
}

StepResult FileCopier::CopyLink(const DeltaRow& row) {
  const QString src = Q(platform::WithTrailingSeparator(Std(row.source_folder))) + row.Name();
  const QString dst = Q(platform::WithTrailingSeparator(Std(row.target_folder))) + row.target_name;
  // The text is read now: the link made is the one the source holds at this moment.
  const auto text = fs_.ReadLink(Std(src));
  if (!text) {
    ReportCopyFailure(report_, kCouldNotRead, src, text.error);
    return StepResult::kFailed;
  }
  view_.SetFileGauge(0);
  // With kept versions what the link replaces is moved aside first; one that cannot be stays.
  if (!hooks_.KeepReplaced(Std(dst))) return StepResult::kFailed;
  if (const int error =
          fs_.CreateLink(text.value, Std(dst), CopyTimeNs(row.DosTime(), row.MTimeNs()));
      error != platform::kOk) {
    hooks_.RestoreReplaced(Std(dst));
    ReportCopyFailure(report_, kCouldNotWrite, dst, error);
    return StepResult::kFailed;
  }
  view_.SetFileGauge(100);
  return StepResult::kDone;
}

}  // namespace qv::engine
