// Ties the compression handlers to the zip component, the controls of the main window and
// the engine's hook points for archives.
#include "platform/PathNames.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"

namespace qv::ui {

namespace {

bool SameFolderPath(const QString& a, const QString& b) {
  return !a.isEmpty() &&
         platform::WithoutTrailingSeparator(Std(a)) == platform::WithoutTrailingSeparator(Std(b));
}

}  // namespace

void TMainSyncForm::WireZipHandlers() {
  WireZipComponent();
  WireCompressionPage();

  SourceViewCompressed.OnClick = [this] { ViewCompressedClick(1); };
  TargetViewCompressed.OnClick = [this] { ViewCompressedClick(2); };
  CompressFolder1.OnClick = [this] { CompressFolder1Click(&CompressFolder1); };
  ConsolidateFolder1.OnClick = [this] { CompressFolder1Click(&ConsolidateFolder1); };
  ExpandFolder1.OnClick = [this] { ExpandFolder1Click(); };
  FileFix1.OnClick = [this] { FileFix1Click(); };

  // The engine's listing and folder synchronization ask for archives through these.
  ArchivePathFor = [this](const QString& folder) { return ArchiveNameForFolder(folder); };
  ListPaneArchive = [this](Pane pane) { ShowArchive(pane == Pane::Source ? 1 : 2); };
  ClearZipQueue = [this] { ZipControl.FilesToProcess().clear(); };
  QueueZipFile = [this](const QString& entry) { ZipControl.FilesToProcess().append(entry); };
  PrepareZipJob = [this](bool compress, const QString& source, const QString& target) {
    SetCurrentArchive(ArchiveNameForFolder(compress ? target : source));
    ZipControl.SetBasePath(compress ? source : QString());
    if (!compress) ZipControl.SetExtractDirectory(target);
  };
  RunZipJob = [this](bool compress, const QString& source, const QString& target) {
    SetCurrentArchive(ArchiveNameForFolder(compress ? target : source));
    if (!compress) {
      ZipControl.SetExtractDirectory(target);
      // Only the target the user chose may be a link; below it the walk takes real folders.
      ZipControl.SetExtractDirectoryChosen(SameFolderPath(target, run_root_target_));
    }
    RunZipJobMode(compress ? 1 : 2);
    ZipControl.SetExtractDirectoryChosen(false);
  };

  // At the start of a run with compression: the archive side shows its archive, the other
  // side plain files, and the queue starts empty.
  PrepareArchiveRunHook = [this] {
    ZipControl.FilesToProcess().clear();
    const bool compress = CompressExpand.ItemIndex() == 0;
    form::CheckBox& plain = compress ? SourceViewCompressed : TargetViewCompressed;
    form::CheckBox& archive = compress ? TargetViewCompressed : SourceViewCompressed;
    if (plain.Checked()) plain.SetChecked(false);
    // Ticking the box lists the archive, except when it was ticked already or a run is
    // under way (then the box only marks the pane).
    const bool listed_by_box = !archive.Checked() && !Run.RunInProgress;
    if (!archive.Checked()) archive.SetChecked(true);
    if (!listed_by_box) ShowArchive(compress ? 2 : 1);
  };
  ZipQueuedFileTaken = [this](const QString& queued) { return ZipControl.Took(queued); };
  ArchiveDeleteHook = [this](const QString& folder, const QStringList& names) {
    DeleteArchiveEntries(folder, names);
  };
}

}  // namespace qv::ui
