// Folders whose trees no deletion may touch during and after a run: a source folder that
// could not be listed completely says nothing about what its target copy should hold, and
// a source tree inside the target is never a stray of the target.
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"

namespace qv::ui {

namespace {


}  // namespace

void TMainSyncForm::ProtectFromDeletion(const QString& folder) {
  if (folder.isEmpty()) return;
  const QString key = WithSeparator(folder);
  if (!protected_folders_.contains(key)) protected_folders_.append(key);
}

// Paths are compared without regard to letter case: the walk names target folders after
// the source's names, the lists after the target's, and keeping too much is harmless.
bool TMainSyncForm::IsProtectedFromDeletion(const QString& path) const {
  if (protected_folders_.isEmpty() || path.isEmpty()) return false;
  const QString key = WithSeparator(path);
  for (const QString& folder : protected_folders_) {
    if (key.startsWith(folder, Qt::CaseInsensitive)) return true;
  }
  return false;
}

bool TMainSyncForm::HoldsProtectedFolder(const QString& folder) const {
  if (protected_folders_.isEmpty() || folder.isEmpty()) return false;
  const QString key = WithSeparator(folder);
  for (const QString& p : protected_folders_) {
    if (p.startsWith(key, Qt::CaseInsensitive)) return true;
  }
  return false;
}

void TMainSyncForm::ClearDeletionProtection() {
  protected_folders_.clear();
  unlisted_sources_.clear();
  // The program's own folders are looked up afresh for each run, and said once in its log.
  program_folders_.Forget();
  Run.AnchoredIdentities.clear();
  program_folders_logged_.clear();
  // A new run: its versions folders and trash are found afresh.
  ForgetKeptVersions();
}

void TMainSyncForm::SourceFolderUnlisted(const QString& source, const QString& target) {
  // Nothing the listing would have named is known to be missing: the target stays as is.
  ProtectFromDeletion(target);
  const QString folder = WithSeparator(source);
  if (unlisted_sources_.contains(folder)) return;
  unlisted_sources_.insert(folder);
  ReportListingFailure(folder);
}

void TMainSyncForm::TakeProtectedOffUnmatched() {
  if (protected_folders_.isEmpty()) return;
  TReportForm1& report = *ReportForm1;
  form::ListBox& list = report.List(ReportUnMatched);
  int64_t dropped_size = 0;
  const int before = list.Count();
  list.DeleteWhere([&](int i) {
    const report::EntryRecord* record = report::RecordOf(list.Item(i));
    if (record == nullptr || !IsProtectedFromDeletion(record->folder + record->name)) return false;
    dropped_size += record->size;
    return true;
  });
  if (list.Count() == before) return;
  report.SetSizeTotal(ReportUnMatched, report.SizeTotal(ReportUnMatched) - dropped_size);
  report.SetItemCount(ReportUnMatched, list.Count());
}

void TMainSyncForm::AnchorRunTree(const QString& folder) {
  if (folder.isEmpty() || !platform::IsAbsolutePath(Std(folder))) return;
  if (!Run.AnchoredRoots.contains(folder)) Run.AnchoredRoots.append(folder);
  Fs->AnchorFolder(Std(folder));
  run_trees_anchored_ = true;
}

bool TMainSyncForm::ReanchorRunTrees(QString* changed_root) {
  if (run_trees_anchored_) return false;
  for (const QString& root : Run.AnchoredRoots) {
    // A root whose path leads to another folder now (a folder above it swapped for a link
    // since the run) is not the run's: nothing below it may be deleted.
    const auto it = Run.AnchoredIdentities.constFind(root);
    if (it == Run.AnchoredIdentities.cend()) {
      Fs->AnchorFolder(Std(root));
    } else if (const int error = Fs->AnchorSameFolder(Std(root), it.value());
               error != platform::kOk && Fs->FolderExists(Std(root)) && changed_root &&
               changed_root->isEmpty()) {
      *changed_root = root;
    }
  }
  run_trees_anchored_ = true;
  return true;
}

bool TMainSyncForm::AnchorCommandFolder(const QString& folder) {
  if (run_trees_anchored_ || folder.isEmpty()) return false;
  Fs->AnchorFolder(Std(folder));
  return true;
}

void TMainSyncForm::ReleaseRunTrees() {
  // What the report window's Delete may reach after the run: the very folders the run
  // worked in, told by the identities their anchors held.
  // (A root not anchored now, refused as changed, keeps the identity the run gave it.)
  for (const QString& root : Run.AnchoredRoots) {
    if (const auto id = Fs->AnchoredIdentity(Std(root)); id.ok())
      Run.AnchoredIdentities.insert(root, id.value);
  }
  Fs->ReleaseAnchors();
  run_trees_anchored_ = false;
  // A trash is reached only from the descriptor its checks opened: found again next time.
  keeper_.ForgetTrash();
}

}  // namespace qv::ui
