// The window model's side of kept versions: the options and roots it gives the run's keeper.
#include "engine/KeptVersions.h"
#include "engine/VersionKeeper.h"
#include "ui/run/SyncSettings.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "platform/TrashFolders.h"
#include "report/Texts.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

const QString kVersionsNameLeftOut = QStringLiteral("Reserved Name Left Out:");
const QString kVersionsNameReason =
    QStringLiteral(" (the target's kept versions are kept at that name)");
constexpr int kLabelWidth = 26;


}  // namespace

// The options are read anew at each call and not stored, so every keeper call below works with the
// settings as they read at that moment.
engine::KeepOptions TMainSyncForm::KeepOptionsNow() const {
  const engine::SyncSettings settings(*this);
  engine::KeepOptions options;
  options.keep = settings.KeepVersions();
  // A stored number other than that of kTrash falls back to the versions folder, so no unknown
  // place reaches the keeper.
  options.place = settings.KeepVersionsIn() == int(engine::KeptPlace::kTrash)
                      ? engine::KeptPlace::kTrash
                      : engine::KeptPlace::kVersionsFolder;
  options.days = settings.KeepVersionsDays();
  options.count = settings.KeepVersionsCount();
  return options;
}

// Gives the keeper the roots for one call, beside those it already remembers. The run's own target
// root comes first. The target pane's folder stands in only while the keeper has no root at all,
// and if that is empty too the list is empty.
QStringList TMainSyncForm::KeptRootsBeside() const {
  if (!run_root_target_.isEmpty()) return {WithSeparator(run_root_target_)};
  if (keeper_.Roots().isEmpty() && !DirectoryListBox2.Directory().isEmpty())
    return {WithSeparator(DirectoryListBox2.Directory())};
  return {};
}

bool TMainSyncForm::IsReservedVersionsPath(const QString& path, const QString& root) const {
  return engine::VersionKeeper::IsReservedPath(KeepOptionsNow(), path, root);
}

// For callers that don't know which tree the path belongs to: it is tested against each root in
// turn, and with no root known the answer is false.
bool TMainSyncForm::IsReservedVersionsPath(const QString& path) const {
  const engine::KeepOptions options = KeepOptionsNow();
  QStringList roots = keeper_.Roots();
  // The run's root is added to a local copy of the list, so the keeper's own roots stay as they
  // were. A root that is in the list twice only costs a second test.
  if (!run_root_target_.isEmpty()) roots.append(run_root_target_);
  for (const QString& root : roots) {
    if (engine::VersionKeeper::IsReservedPath(options, path, root)) return true;
  }
  return false;
}

void TMainSyncForm::ReportVersionsNameLeftOut(const QString& source_path) {
  // The label is padded to 26 columns: its 23 characters get three blanks, and the path starts
  // after them.
  const QString text =
      kVersionsNameLeftOut.leftJustified(kLabelWidth) + source_path + kVersionsNameReason;
  LogEvent(text, LogLine);
  AddReportEntry({}, {}, {}, {}, text, ReportMessages);
}

// Must run before anything in the target is deleted, since it registers the protected folders.
// CollectUnmatchedFolders calls it ahead of its own option checks, so this happens even when
// nothing is collected. An empty or relative target registers nothing.
void TMainSyncForm::RememberRunTarget(const QString& target) {
  if (target.isEmpty() || !platform::IsAbsolutePath(Std(target))) return;
  const QString root = WithSeparator(target);
  // The versions earlier runs kept are never deleted as unmatched, also with kept versions
  // off now (a source folder of that name is then copied into it like any other).
  ProtectFromDeletion(root + Q(std::string(engine::kVersionsFolderName)));
  const engine::KeepOptions options = KeepOptionsNow();
  // A trash that lies inside the target is the user's, never a stray of the target.
  if (options.keep && options.place == engine::KeptPlace::kTrash) {
    ProtectFromDeletion(Q(platform::HomeTrashFolder()));
    // The trash folders of a mounted volume lie at its top, not in the target: for a target
    // /mnt/disk/backup on the mount /mnt/disk, the second path protected is /mnt/disk/.Trash.
    const QString top = WithSeparator(Q(Fs->MountPointOf(Std(root))));
    ProtectFromDeletion(top + Q(platform::MountTrashName()));
    ProtectFromDeletion(top + QStringLiteral(".Trash"));
  }
  keeper_.AddRoot(root);
}

// On kNotKept the file is still in place and the caller deletes it itself, as DeleteFolderContents
// does; on kFailed the caller must leave it alone.
TMainSyncForm::KeepOutcome TMainSyncForm::KeepVersionOf(const QString& path, QString* action,
                                                        QString* kept_at) {
  return keeper_.Keep(KeepOptionsNow(), path, KeptRootsBeside(), action, kept_at);
}

// Comes before the write that replaces target_path. On false the caller must not write, and once
// it is true a failed write must be followed by RestoreReplacedFile, as in CopyOneLink.
bool TMainSyncForm::KeepReplacedFile(const std::string& target_path) {
  return keeper_.KeepReplaced(KeepOptionsNow(), target_path, KeptRootsBeside());
}

void TMainSyncForm::RestoreReplacedFile(const std::string& target_path) {
  keeper_.RestoreReplaced(target_path);
}

void TMainSyncForm::PruneKeptVersions(form::Control* sender) {
  keeper_.Prune(KeepOptionsNow(), IsPreReport(sender));
}

}  // namespace qv::ui
