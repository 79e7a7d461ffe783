// The copy of one file (or one link) of a delta row from its source folder to its target name.
// A file is written to a temporary sibling of the target in blocks, read back and compared
// when copies are verified, stamped with the source's time as it was read, and renamed over
// the target only once the whole copy is written; the file it replaces is kept first (with
// kept versions) and given back when the copy fails. What happens is said through the run's
// report; the gauge goes through the progress view.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Compare.h"
#include "engine/ProgressView.h"
#include "engine/RunReport.h"
#include "engine/RunTypes.h"
#include "platform/Platform.h"

namespace qv::engine {

// A copy that failed: its line in the synchronization log (with the file's columns), in the
// Messages list and among the run's failures; the logs give the system's reason for `error`.
void ReportCopyFailure(RunReport& report, const QString& label, const QString& path, int error = 0);

// Attributes a copy could not carry are mentioned once in a run, with the first file: the
// platform hands the first such file out once.
void SayLostAttributes(platform::Platform& fs, RunReport& report);

// What the copier reads of the run's options.
struct CopyOptions {
  // The copy is read back from the medium and compared with the data read from the source
  // before it takes the target's name.
  bool verify = false;
  // A read-only target may be replaced: its letters are cleared for the copy and come back if
  // the copy fails.
  bool replace_read_only = false;
};

// What a copy asks of the run besides what it says: the stop poll, the question of a target
// without room, the measurement of its free space and the kept version of the replaced file.
class CopyHooks {
 public:
  // The stop poll: true when the run must stop.
  virtual bool StopAsked() = 0;
  // The target has no room for the file: `text` (already recorded as a failure) is put to the
  // user as a full disk is. True to leave the rest of the folder and go on with the run, false
  // to stop the run.
  virtual bool LeaveFolderForSpace(const QString& text) = 0;
  // The run's free-space figure (RunContext::TargetFreeSpace) may be an estimate: measured
  // afresh for the target folder.
  virtual void MeasureFreeSpace(const QString& target_folder) = 0;
  // Before a copy takes the name of a file that stands at `target_path`: the old file is kept
  // as the kept-versions options say. False when it could not be (reported): the copy must
  // not replace it.
  virtual bool KeepReplaced(const std::string& target_path) = 0;
  // A copy that failed after the old file was moved aside: the old file takes its name back.
  virtual void RestoreReplaced(const std::string& target_path) = 0;

 protected:
  ~CopyHooks() = default;
};

class FileCopier {
 public:
  // Bytes copied between two stop polls and gauge updates (the kernel copies each block); a
  // file larger than one block is a large file to the copy ahead.
  static constexpr int64_t kBlockSize = 1024 * 1024;

  // `run` gives the target's free space (-1 unknown) and counts the verified copies.
  FileCopier(platform::Platform& fs, RunReport& report, ProgressView& view, CopyHooks& hooks,
             RunContext& run, CopyOptions options)
      : fs_(fs), report_(report), view_(view), hooks_(hooks), run_(run), options_(options) {}

  // Copies the row's file onto its target name (which may differ from the source's in letter
  // case), through the native paths a copy ahead worked out when it did: kDone, kFailed,
  // kAbandonFolder (no room, and the user goes on) or kStopped. On anything but kDone the
  // target is as it was and no temporary is left.
  StepResult CopyFile(const DeltaRow& row);
  // Makes the row's link at the source again in the target (as its target name), with the
  // same text and the row's time, replacing whatever file or link stands there: kDone or
  // kFailed.
  StepResult CopyLink(const DeltaRow& row);

  // The time a copy is stamped with: the source's time when its bytes were read (read_ns, 0
  // when unknown), else the time it was listed with. `changed` tells whether the read time
  // differs from the listed one.
  static std::optional<int64_t> StampOfCopy(uint32_t file_time, int64_t mtime_ns, int64_t read_ns,
                                            bool* changed);

 private:
  // A copy the platform prepared ahead: its checks and the rename. nullopt when it was
  // given up (no room for it) and the file is to be copied here after all.
  std::optional<StepResult> CommitPrepared(const DeltaRow& row, platform::PrefetchedCopy& ready,
                                           const std::string& dst_path);
  // The source changed between its listing and its copy.
  void ReportChangedDuringCopy(const QString& path);
  void SetFileGauge(int64_t copied, int64_t size);

  platform::Platform& fs_;
  RunReport& report_;
  ProgressView& view_;
  CopyHooks& hooks_;
  RunContext& run_;
  CopyOptions options_;
};

}  // namespace qv::engine
