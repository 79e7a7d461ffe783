// The folder commands of the file panes' pop-up menu (Compress, Consolidate, Expand) and the
// File menu's Verify Compressed File, which repairs an archive.
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "engine/DosDateTime.h"
#include "ui/run/SyncSettings.h"
#include "engine/WalkedFolders.h"
#include "form/Services.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "report/Texts.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

using texts::kReady;
const QString kZero = QStringLiteral("0");
using texts::kAskPrefix;
const QString kConsolidateWord = QStringLiteral("Consolidate ");
const QString kCompressWord = QStringLiteral("Compress ");
const QString kExpandAsk =
    QStringLiteral("Are you sure you want to Expand the compressed folder: ");
const QString kWithSubFolders = QStringLiteral(" and all of the sub-folders?");
using texts::kQuestionMark;
const QString kFixTitle = QStringLiteral("Fix Compressed File");
const QString kAllFilesFilter = QStringLiteral("|All files (*.*)|*.*");
using texts::kDefaultExt;
const QString kCompressedFile = QStringLiteral("Compressed file: ");
const QString kIsFine = QStringLiteral(" is fine.");
const QString kTooCorrupt = QStringLiteral(" is too corrupt to be repaired.");
const QString kRepaired = QStringLiteral(" was repaired: %1 entries kept, %2 lost.");
const QString kOriginalKept = QStringLiteral(" The original is kept as: %1");
const QString kPartlyRecovered = QStringLiteral(" Partly recovered into %1: %2");
const QString kNotAllChecked = QStringLiteral(
    " holds entries whose compression method is not supported; they were left as they are.");
const QString kFixing = QStringLiteral("fixing");
using report::texts::kFileDeleted;
using texts::kCouldNotDeleteFile;
using texts::kDeletingFile;
const QString kNotVerified = QStringLiteral("Not Verified In Archive:");
constexpr int kLabelWidth = 26;

// Any answer other than Yes counts as no.
bool AskYesNo(const QString& text) {
  return form::Services::Messages().MessageDlg(text, form::MsgType::Confirmation,
                                               form::kMbYes | form::kMbNo) ==
         form::ModalResult::Yes;
}

void InformationBox(const QString& text) {
  form::Services::Messages().MessageDlg(text, form::MsgType::Information, form::kMbOk);
}

// The sub-folders a walk visits, in the file system's order: real folders only (a link is
// never followed), hidden ones only with hidden items taken, as the run's walk does.
QStringList SubFoldersOf(platform::Platform& fs, const QString& folder, bool hidden_folders,
                         const QString& temp_folder, engine::ProgramFolders& own) {
  QStringList subs;
  auto listed = fs.ListFolder(Std(folder));
  if (!listed) return subs;
  for (const platform::DirEntry& e : listed.value) {
    if (e.kind != platform::EntryKind::kFolder) continue;
    if (!engine::WalksSubFolder(e.name, hidden_folders)) continue;
    const QString sub = WithSeparator(folder) + Q(e.name);
    if (engine::IsProgramTempFolder(fs, sub, temp_folder)) continue;
    // Nor the program's own folders: their files are never packed, expanded over or deleted.
    if (own.Holds(fs, sub)) continue;
    subs.append(sub);
  }
  return subs;
}

}  // namespace

void TMainSyncForm::CompressFolder1Click(form::Control* sender) {
  const engine::SyncSettings s(*this);
  const bool consolidate = sender == &ConsolidateFolder1;
  const int side = FilePopUpMenu1.Tag() == 1 ? 1 : 2;
  form::DirectoryListBox& dirs = side == 1 ? DirectoryListBox1 : DirectoryListBox2;
  const Pane pane = PaneOfSide(side);

  for (form::Label* label :
       {&TotFilesAdded, &TotFilesUpdated, &TotFileSize, &TotalFilesCheckedValue, &TotalFileCount})
    label->SetCaption(kZero);
  FolderGauge.SetProgress(0);
  ClearReportLists();
  RunWalk.CreatedFolders().clear();

  const QString start = dirs.Directory();
  if (start.isEmpty()) return;
  const QString question = kAskPrefix + (consolidate ? kConsolidateWord : kCompressWord) + start +
                           (s.IncludeSubFolderOption() ? kWithSubFolders : kQuestionMark);
  if (!AskYesNo(question)) return;

  SetCursor(engine::CursorKind::Busy);
  SwitchRunControls(false);
  // Below the chosen folder nothing is reached through a link, even one put there while the
  // walk writes archives and (consolidating) deletes what they hold.
  const bool anchored_here = AnchorCommandFolder(start);
  CompressWalk(side, consolidate);
  if (anchored_here) Fs->ReleaseAnchors();

  ViewBoxOf(pane).SetChecked(true);
  SelectFolder(dirs, start);
  BuildFileListing(pane);

  SetCursor(engine::CursorKind::Idle);
  Run.StopState = 0;
  SwitchRunControls(true);
  StatusMsg(kReady);
}

void TMainSyncForm::CompressWalk(int side, bool consolidate) {
  const engine::SyncSettings s(*this);
  const Pane pane = PaneOfSide(side);
  form::DirectoryListBox& dirs = side == 1 ? DirectoryListBox1 : DirectoryListBox2;
  form::ListBox& list = PaneList(pane);
  const QString folder = dirs.Directory();

  ViewBoxOf(pane).SetChecked(false);
  DirFileCount.SetCaption(QString::number(list.Count()));
  const QString archive = ArchiveNameForFolder(folder);
  const QString archive_file = Q(platform::FileNameOf(Std(archive)));
  QStringList names;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.Text(i) != archive_file) names.append(list.Text(i));
  }

  int verdict = 0;
  if (!names.isEmpty()) {
    ZipControl.FilesToProcess() = names;
    ZipControl.SetBasePath(WithSeparator(folder));
    SetCurrentArchive(archive);
    verdict = RunZipJobMode(1);
  }
  if (Fs->FileExists(Std(archive))) ViewBoxOf(pane).SetEnabled(true);
  SetFileGauge(0);

  // Only a job that succeeded lets files go, and each only once its entry checks out.
  if (consolidate && verdict == 0 && !names.isEmpty() && Run.StopState == 0) {
    DeleteConsolidatedFiles(folder, names);
    BuildFileListing(pane);
  }

  if (!s.IncludeSubFolderOption()) return;
  for (const QString& sub :
       SubFoldersOf(*Fs, folder, s.CheckHidden(), TempFolder, program_folders_)) {
    if (CheckStop() > 0) return;
    if (!SelectFolder(dirs, sub)) continue;
    BuildFileListing(pane);
    CompressWalk(side, consolidate);
    if (Run.StopState > 0) return;
  }
}

void TMainSyncForm::DeleteConsolidatedFiles(const QString& folder, const QStringList& names) {
  const QString base = WithSeparator(folder);
  // What the archive holds, by name: present, of the file's size and date, and readable
  // with its checksum right.
  std::vector<zip::ZipEntryInfo> entries;
  if (ZipControl.ReadEntries(entries) != zip::kZipOk) return;
  QHash<QString, zip::ZipEntryInfo> by_name;
  for (const zip::ZipEntryInfo& e : entries) by_name.insert(e.BareName(), e);

  QSet<QString> failed;
  QSet<QString> tested;
  const auto on_testing = ZipControl.OnTesting;
  const auto on_skipping = ZipControl.OnSkippingFile;
  ZipControl.OnTesting = [&](const zip::ZipEntryInfo& e) {
    tested.insert(e.BareName());
    if (on_testing) on_testing(e);
  };
  ZipControl.OnSkippingFile = [&](const QString& name, zip::SkipReason reason,
                                  const QString& message) {
    failed.insert(QFileInfo(name).fileName());
    if (on_skipping) on_skipping(name, reason, message);
  };
  ZipControl.SetPassword(PassWordName.Text());
  ZipControl.FilesToProcess() = names;
  ZipControl.ZipTest();
  ZipControl.OnTesting = on_testing;
  ZipControl.OnSkippingFile = on_skipping;
  if (Run.StopState > 0) return;

  const bool was_running = Run.RunInProgress;
  Run.RunInProgress = true;  // the Deletions list takes entries only during a command
  for (const QString& name : names) {
    const QString path = base + name;
    StatusMsg(kDeletingFile + name);
    if (CheckStop() > 0) break;
    auto st = Fs->Stat(Std(path));
    const auto entry = by_name.constFind(name);
    const bool verified = st && entry != by_name.constEnd() && tested.contains(name) &&
                          !failed.contains(name) && entry->Size == st.value.size &&
                          entry->DosDateTime == st.value.dos_time;
    if (!verified) {
      ReportError(kNotVerified.leftJustified(kLabelWidth, u' ') + path, ErrorKind::LogOnly);
      continue;
    }
    Fs->SetAttrLetters(Std(path), "");
    if (const int error = Fs->DeleteFile(Std(path)); error == platform::kOk) {
      AddReportEntry(name, base, QString::number(st.value.size),
                     DateTimeText(engine::DosToDateTime(st.value.dos_time)), kFileDeleted,
                     ReportDeletions);
    } else {
      ReportError(kCouldNotDeleteFile.leftJustified(kLabelWidth, u' ') + path, ErrorKind::Notice);
      RecordFailure(kCouldNotDeleteFile.leftJustified(kLabelWidth, u' ') + path + Reason(error),
                    true);
    }
  }
  Run.RunInProgress = was_running;
}

void TMainSyncForm::ExpandFolder1Click() {
  const engine::SyncSettings s(*this);
  const int side = FilePopUpMenu1.Tag() == 1 ? 1 : 2;
  form::DirectoryListBox& dirs = side == 1 ? DirectoryListBox1 : DirectoryListBox2;
  const Pane pane = PaneOfSide(side);
  const QString start = dirs.Directory();
  if (start.isEmpty()) return;
  if (!AskYesNo(kExpandAsk + start +
                (s.IncludeSubFolderOption() ? kWithSubFolders : kQuestionMark)))
    return;

  SetCursor(engine::CursorKind::Busy);
  SwitchRunControls(false);
  // The folder the command was given may be a link the user went through; the walk below
  // it takes real folders only.
  ZipControl.SetExtractDirectoryChosen(true);
  const bool anchored_here = AnchorCommandFolder(start);
  ExpandWalk(side);
  if (anchored_here) Fs->ReleaseAnchors();

  SelectFolder(dirs, start);
  ViewBoxOf(pane).SetChecked(false);
  BuildFileListing(pane);
  SwitchRunControls(true);
  SetCursor(engine::CursorKind::Idle);
  Run.StopState = 0;
  StatusMsg(kReady);
}

void TMainSyncForm::ExpandWalk(int side) {
  const engine::SyncSettings s(*this);
  const Pane pane = PaneOfSide(side);
  form::DirectoryListBox& dirs = side == 1 ? DirectoryListBox1 : DirectoryListBox2;
  const QString folder = dirs.Directory();

  ViewBoxOf(pane).SetChecked(false);
  ZipControl.FilesToProcess().clear();
  ZipControl.SetExtractDirectory(WithSeparator(folder));
  SetCurrentArchive(ArchiveNameForFolder(folder));
  RunZipJobMode(2);
  ZipControl.SetExtractDirectoryChosen(false);
  SetFileGauge(0);

  if (!s.IncludeSubFolderOption()) return;
  for (const QString& sub :
       SubFoldersOf(*Fs, folder, s.CheckHidden(), TempFolder, program_folders_)) {
    if (CheckStop() > 0) return;
    if (!SelectFolder(dirs, sub)) continue;
    ExpandWalk(side);
    if (Run.StopState > 0) return;
  }
}

void TMainSyncForm::FileFix1Click() {
  form::Application& app = form::Services::App();
  app.SetScreenCursor(form::Cursor::HourGlass);
  SwitchRunControls(false);

  form::FileDialogOptions options;
  options.title = kFixTitle;
  options.filter =
      QStringLiteral("(*") + ArchiveExt + QStringLiteral(")|*") + ArchiveExt + kAllFilesFilter;
  options.default_ext = kDefaultExt;
  options.must_exist = true;
  const std::optional<QString> chosen = form::Services::Dialog().OpenFile(options);
  if (chosen && !chosen->isEmpty()) {
    const QString file = *chosen;
    ZipControl.SetZipFileName(file);
    ZipControl.SetPassword(PassWordName.Text());
    ZipControl.SetTraditionalEncryption(TraditionalEncryption.Checked());
    // The repair writes beside the archive (the rewritten archive, its .bak, the recovered
    // parts): below the archive's folder nothing is reached through a link, not even one put
    // there while the repair runs.
    const bool anchored_here = AnchorCommandFolder(QFileInfo(file).absolutePath());
    const int result = ZipControl.ZipFix(1);
    if (anchored_here) Fs->ReleaseAnchors();
    if (result == zip::kZipOk) {
      InformationBox(kCompressedFile + file + kIsFine);
    } else if (result == zip::kZipBeyondRepair) {
      InformationBox(kCompressedFile + file + kTooCorrupt);
    } else if (result == zip::kZipRepaired) {
      // The entries that could not be saved are in the Messages list, one line each.
      QString text = kCompressedFile + file +
                     kRepaired.arg(ZipControl.FixKept().size()).arg(ZipControl.FixLost().size());
      if (!ZipControl.FixBackup().isEmpty()) text += kOriginalKept.arg(ZipControl.FixBackup());
      if (!ZipControl.FixPartial().isEmpty()) {
        text += kPartlyRecovered.arg(ZipControl.FixRecoveredFolder(),
                                     ZipControl.FixPartial().join(QStringLiteral(", ")));
      }
      InformationBox(text);
    } else if (result == zip::kZipUnsupportedMethod) {
      InformationBox(kCompressedFile + file + kNotAllChecked);
    } else {
      RunZipOperation(result, kFixing);
    }
    SetCurrentArchive(QString());
  }

  SwitchRunControls(true);
  StatusMsg(kReady);
  app.SetScreenCursor(form::Cursor::Default);
}

}  // namespace qv::ui
