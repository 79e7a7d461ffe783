// Folders whose trees no deletion may touch during and after a run: a source folder that
// could not be listed completely says nothing about what its target copy should hold, and
// a source tree inside the target is never a stray of the target.
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"

namespace qv::ui {

namespace {

QString WithSeparator(const QString& p) { return Q(platform::WithTrailingSeparator(Std(p))); }

}  // namespace

void TMainSyncForm::ProtectFromDeletion(const QString& folder) {
  if (folder.isEmpty()) return;
  const QString key = WithSeparator(folder);
  if (!protected_folders_.contains(key)) protected_folders_.append(key);
}

bool TMainSyncForm::IsProtectedFromDeletion(const QString& path) const {
  if (protected_folders_.isEmpty() || path.isEmpty()) return false;
  const QString key = WithSeparator(path);
  for (const QString& folder : protected_folders_) {
    if (key.startsWith(folder)) return true;
  }
  return false;
}

void TMainSyncForm::ClearDeletionProtection() { protected_folders_.clear(); }

void TMainSyncForm::AnchorRunTree(const QString& folder) {
  if (folder.isEmpty() || !platform::IsAbsolutePath(Std(folder))) return;
  if (!Run.AnchoredRoots.contains(folder)) Run.AnchoredRoots.append(folder);
  Fs->AnchorFolder(Std(folder));
  run_trees_anchored_ = true;
}

bool TMainSyncForm::ReanchorRunTrees() {
  if (run_trees_anchored_) return false;
  for (const QString& root : Run.AnchoredRoots) Fs->AnchorFolder(Std(root));
  run_trees_anchored_ = true;
  return true;
}

void TMainSyncForm::ReleaseRunTrees() {
  Fs->ReleaseAnchors();
  run_trees_anchored_ = false;
}

}  // namespace qv::ui
