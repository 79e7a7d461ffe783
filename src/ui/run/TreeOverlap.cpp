// The window model's side of overlapping trees and of the program's own folders: what a
// walk leaves out or refuses, and what it says.
#include <algorithm>

#include "engine/TreeOverlap.h"
#include "ui/run/SyncSettings.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"

namespace qv::ui {

namespace {

const QString kSourceInsideTarget = QStringLiteral("Source Inside Target:");
const QString kTargetInsideSource = QStringLiteral("Target Inside Source:");
const QString kTargetLeftOut = QStringLiteral("Target folder left out of the source: ");
const QString kProgramFolderLeftOut = QStringLiteral("Program folder left out of the run: ");
const QString kProgramFolderRoot = QStringLiteral("Program Folder Not Synchronized:");
constexpr int kLabelWidth = 26;

}  // namespace

bool TMainSyncForm::FolderLiesWithin(const QString& inner, const QString& outer) {
  return engine::FolderLiesWithin(*Fs, inner, outer);
}

bool TMainSyncForm::IsProgramOwnFolder(const QString& folder) {
  if (!program_folders_.Holds(*Fs, folder)) return false;
  const QString key = Q(platform::WithTrailingSeparator(Std(folder)));
  // Whatever else happens in the run, nothing below it is deleted.
  ProtectFromDeletion(key);
  if (!program_folders_logged_.contains(key)) {
    program_folders_logged_.insert(key);
    LogEvent(kProgramFolderLeftOut + folder, LogLine);
  }
  return true;
}

void TMainSyncForm::ProtectProgramFolders() {
  for (const QString& path : program_folders_.Paths(*Fs)) ProtectFromDeletion(path);
}

bool TMainSyncForm::RefuseProgramFolderRoot(const QString& source, const QString& target) {
  // The program's folders are kept from deletion by their own paths too (a folder that
  // holds one is then never deleted whole).
  ProtectProgramFolders();
  for (const QString& root : {source, target}) {
    if (root.isEmpty() || !program_folders_.Holds(*Fs, root)) continue;
    // Its files are the program's: never copied over, never unmatched.
    const QString text = kProgramFolderRoot.leftJustified(kLabelWidth) + root;
    LogEvent(text, LogAppError);
    ReportError(text, ErrorKind::RunFailure);
    StatusMsg(text);
    Run.OperationFailed = true;
    return true;
  }
  return false;
}

bool TMainSyncForm::PrepareTreesOfWalk(const QString& source, const QString& target) {
  RunWalk.LeftOut() = {};
  if (RefuseProgramFolderRoot(source, target)) return false;
  const engine::SyncSettings settings(*this);
  const TreeOverlap overlap =
      engine::OverlapOf(*Fs, source, target, settings.IncludeSubFolderOption());
  switch (overlap) {
    case TreeOverlap::kApart:
      return true;
    case TreeOverlap::kSourceInsideTarget: {
      if (!settings.DeleteUnmatched() && !settings.ReplicateFolders()) {
        // Nothing is deleted by the run itself; the report window's Delete must not reach
        // the source through an UnMatched entry either.
        ProtectFromDeletion(source);
        return true;
      }
      // Deleting what the source lacks would delete the source itself.
      const QString text = kSourceInsideTarget.leftJustified(kLabelWidth) + source;
      LogEvent(text, LogAppError);
      ReportError(text, ErrorKind::RunFailure);
      StatusMsg(text);
      Run.OperationFailed = true;
      return false;
    }
    case TreeOverlap::kSourceMountedInTarget:
    case TreeOverlap::kTargetMountedInSource: {
      // The walk of one tree would meet the other through the mount, where nothing shows
      // it: whatever the options, nothing of the pair is copied or deleted.
      const bool source_inside = overlap == TreeOverlap::kSourceMountedInTarget;
      const QString text =
          (source_inside ? kSourceInsideTarget : kTargetInsideSource).leftJustified(kLabelWidth) +
          (source_inside ? source : target);
      LogEvent(text, LogAppError);
      ReportError(text, ErrorKind::RunFailure);
      StatusMsg(text);
      Run.OperationFailed = true;
      return false;
    }
    case TreeOverlap::kTargetInsideSource: {
      // Without sub-folders the source's own folder is all that is walked.
      if (!settings.IncludeSubFolderOption()) return true;
      const auto id = Fs->Identity(Std(target), platform::Follow::kYes);
      // A target the run has still to create is not in the source walk yet.
      if (id.ok()) RunWalk.LeftOut() = {true, id.value.device, id.value.inode};
      LogEvent(kTargetLeftOut + target, LogLine);
      return true;
    }
  }
  return true;
}

bool TMainSyncForm::IsLeftOutOfWalk(const QString& folder) {
  if (!RunWalk.LeftOut().active) return false;
  const auto id = Fs->Identity(Std(folder), platform::Follow::kNo);
  return id.ok() && id.value.device == RunWalk.LeftOut().device &&
         id.value.inode == RunWalk.LeftOut().inode;
}

}  // namespace qv::ui
