// The source and target file listings: each pane's files after the filters, with the
// pane's count, folder size and free space.
#include <algorithm>
#include <cerrno>

#include "engine/DosDateTime.h"
#include "engine/Texts.h"
#include "ui/run/SyncSettings.h"
#include "form/Services.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "ui/MainSyncForm.h"
#include "platform/QtText.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

using texts::kReady;
using texts::kWorking;
const QString kZero = QStringLiteral("0");
using engine::texts::kAllFiles;
using texts::kSynchronizingFolder;
using texts::kUnknown;
const QString kOlderThan1980 =
    QStringLiteral("  Date stamp is older than 1980!  Using date: 1980.");
const QString kDateNotValid = QStringLiteral("  Date stamp is not valid!  Skipping file!.");
using texts::kFolderNotAccessible;
const QString kLinkNotCompressed = QStringLiteral("Link Not Compressed:");
const QString kFolderNotCompressed = QStringLiteral("Folder Not Compressed:");
constexpr int kLabelWidth = 26;
// A folder whose entries lie on more than one file system: left out of the tally.
constexpr uint64_t kNoDevice = ~uint64_t{0};

QString Native(const std::string& s) { return Q(s); }

// How the running folder is named in the status line: a root by its path, any other
// folder by its last component, in upper case.
QString FolderTitle(const QString& folder) {
  const std::string path = Std(folder);
  const std::string last = platform::FileNameOf(path);
  return UpperDisplayText(last.empty() ? folder : Native(last));
}

}  // namespace

QString TMainSyncForm::PaneFolder(Pane pane) const {
  const QString dir = (pane == Pane::Source ? DirectoryListBox1 : DirectoryListBox2).Directory();
  if (dir.isEmpty()) return {};
  return Native(platform::WithTrailingSeparator(Std(dir)));
}

QString TMainSyncForm::TargetRootText() const {
  const QString target = PaneFolder(Pane::Target);
  if (target.isEmpty()) return {};
  return Native(Fs->MountPointOf(Std(target)));
}

int TMainSyncForm::ListingError(Pane pane, const QString& folder) const {
  const ListingFailure& f = listing_failure_[pane == Pane::Source ? 0 : 1];
  return f.error != 0 && f.folder == folder ? f.error : 0;
}

void TMainSyncForm::ReportListingFailure(const QString& folder) {
  QString text = kFolderNotAccessible.leftJustified(kLabelWidth, u' ') + folder;
  // A folder listed as its archive failed for the archive's sake: that is what is said.
  for (const ListingFailure& f : listing_failure_) {
    if (f.folder == folder && !f.text.isEmpty()) text = f.text;
  }
  LogEvent(text, LogAppError);
  AddReportEntry({}, {}, {}, {}, text, ReportMessages);
  Run.OperationFailed = true;
}

void TMainSyncForm::ListPanesAhead(const QStringList& folders, const std::function<void()>& list) {
  // Outside a walk (which has wishes of its own) the platform reads the folders side by side
  // while the panes are listed one after the other as before; each listing then takes its
  // own. Nothing read here outlives the call: a folder no pane went to is not kept.
  const bool side_by_side = !list_ahead_ && !Run.RunInProgress;
  if (side_by_side) {
    std::vector<std::string> wanted;
    for (const QString& folder : folders) {
      if (!folder.isEmpty()) wanted.push_back(Std(folder));
    }
    Fs->PrefetchListings(wanted);
  }
  list();
  if (side_by_side) Fs->DropPrefetchedListings();
}

bool TMainSyncForm::PanesNeverShown(bool unattended) const {
  return unattended && !form::Services::App().HasDisplay() && !UseCompression.Checked() &&
         !SourceViewCompressed.Checked() && !TargetViewCompressed.Checked();
}

void TMainSyncForm::RefreshFileListings(form::Control* /*sender*/) {
  if (ListingHold > 0) return;
  if (PanesNeverShown(UnattendedRun)) {
    // The walk lists every folder it reads itself, and the program ends after the run:
    // listing the panes (before a batch item, or when the run is over) would show nothing
    // to anyone. They are emptied instead, so no rows of another folder stay in them. A
    // target folder the run did not list is listed all the same, for what a listing does
    // there besides: the temporaries an interrupted copy left in it go.
    SourceFileList.Clear();
    const QString target = PaneFolder(Pane::Target);
    if (!target.isEmpty() && !target_tally_.contains(target) && CheckStop() != 1) {
      BuildFileListing(Pane::Target);
    } else {
      TargetFileList.Clear();
    }
    NormalizeIncludeString();
    StatusMsg(kReady);
    return;
  }
  ListPanesAhead({PaneFolder(Pane::Source), PaneFolder(Pane::Target)}, [this] {
    for (Pane pane : {Pane::Source, Pane::Target}) {
      if (CheckStop() != 1) BuildFileListing(pane);
      form::Services::App().ProcessMessages();
    }
  });
  StatusMsg(kReady);
}

void TMainSyncForm::BuildFileListing(Pane pane) {
  StatusMsg(kWorking);
  const QString folder = PaneFolder(pane);
  const bool source = pane == Pane::Source;
  listing_failure_[source ? 0 : 1] = {};
  if (!source) target_left_out_.clear();
  if (source) {
    SourceFileCount.SetCaption(kZero);
    if (Run.RunInProgress) SyncTarget.SetCaption(TargetRootText());
  } else {
    FlushDeferredUnmatched();
    UnMatchedInsertIndex = 0;
    TargetFileCount.SetCaption(kZero);
  }

  // A folder with an archive may be shown as the archive's entries instead.
  form::CheckBox& view = source ? SourceViewCompressed : TargetViewCompressed;
  const QString archive = ArchivePathFor && !folder.isEmpty() ? ArchivePathFor(folder) : QString();
  // The archive lies in the folder: unless it is to be shown instead of the files, the
  // folder's listing tells whether it is there.
  const bool look_now = !archive.isEmpty() && view.Checked() && ListPaneArchive;
  const bool has_archive = look_now && Fs->FileExists(Std(archive));
  view.SetEnabled(has_archive);
  if (has_archive) {
    CurrentArchivePath = archive;
    PrepareFilters();
    PaneList(pane).Clear();
    ListPaneArchive(pane);
    return;
  }

  PrepareFilters();
  form::ListBox& list = PaneList(pane);
  list.SetFontColor(form::Color::Black);
  (source ? SourceFileCount : TargetFileCount).SetFontColor(form::Color::Black);
  (source ? SourceDirSize : TargetDirSize).SetFontColor(form::Color::Black);
  ListFolderFiles(pane, folder, look_now ? QString() : archive);
}

void TMainSyncForm::ListFolderFiles(Pane pane, const QString& folder, const QString& archive) {
  const engine::SyncSettings s(*this);
  const bool source = pane == Pane::Source;
  form::ListBox& list = PaneList(pane);
  list.BeginUpdate();
  list.Clear();
  int64_t total = 0;

  if (!source && Run.RunInProgress) {
    StatusMsg(kSynchronizingFolder + FolderTitle(s.SourceFolder()));
  }

  const QString include = NormalizeIncludeString();
  const std::vector<engine::IncludePattern> patterns =
      engine::ParseIncludePatterns(s.ReplicateFolders() ? kAllFiles : include);

  std::vector<platform::DirEntry> entries;
  if (!folder.isEmpty()) {
    const std::string native = Std(folder);
    auto listed = Fs->ListFolder(native);
    if (listed) {
      entries = std::move(listed.value);
    } else {
      // An empty listing would say the folder holds nothing: the run must know it does
      // not know (it reports the failure where it decides what to do about it).
      listing_failure_[source ? 0 : 1] = {folder, listed.error, {}};
      if (listed.error != ENOENT && !Run.RunInProgress) {
        ReportError(kFolderNotAccessible.leftJustified(kLabelWidth, u' ') + folder,
                    ErrorKind::LogOnly);
      }
    }
  }

  // Regular files and links (the filters decide whether links take part); temporaries of an
  // interrupted copy are never listed, and those met in a target folder by a run that writes
  // are removed and logged (a report or a look at the folder changes nothing).
  const std::string archive_name =
      archive.isEmpty() ? std::string() : platform::FileNameOf(Std(archive));
  bool has_archive = false;
  std::vector<const platform::DirEntry*> files;
  files.reserve(entries.size());
  const bool tally = !source && Run.RunInProgress && !folder.isEmpty();
  TargetTally seen;
  std::vector<QString> removed_temporaries;
  for (const platform::DirEntry& e : entries) {
    if (tally && e.kind != platform::EntryKind::kFolder && !platform::IsTempName(e.name)) {
      // Entries of a folder lie on the folder's file system, unless one is a mount point.
      if (seen.files != 0 && seen.device != e.device) seen.device = kNoDevice;
      if (seen.files == 0) seen.device = e.device;
      ++seen.files;
    }
    if ((e.kind != platform::EntryKind::kFile && !e.link) || e.name.empty()) continue;
    if (!has_archive && !archive_name.empty() && e.kind == platform::EntryKind::kFile &&
        e.name == archive_name) {
      has_archive = true;
    }
    if (platform::IsTempName(e.name)) {
      if (!source && run_removes_temporaries_ && e.kind == platform::EntryKind::kFile &&
          Fs->DeleteFile(Std(folder) + e.name) == platform::kOk) {
        removed_temporaries.push_back(folder + Q(e.name));
      }
      continue;
    }
    files.push_back(&e);
  }
  for (const QString& removed : removed_temporaries) LogDeletion(removed);
  if (!archive.isEmpty()) {
    (source ? SourceViewCompressed : TargetViewCompressed).SetEnabled(has_archive);
  }
  // A compress takes a folder's regular files only: the links in it, and its sub-folders
  // when they are not walked, are named in the log once a run.
  if (source && Run.RunInProgress && s.UseCompression() && s.CompressExpand() == 0) {
    for (const platform::DirEntry& e : entries) {
      const bool folder_left =
          e.kind == platform::EntryKind::kFolder && !e.link && !s.IncludeSubFolderOption();
      if ((!e.link && !folder_left) || platform::IsTempName(e.name)) continue;
      const QString path = folder + Native(e.name);
      if (compress_left_out_.contains(path)) continue;
      compress_left_out_.insert(path);
      const QString& label = e.link ? kLinkNotCompressed : kFolderNotCompressed;
      LogEvent(label.leftJustified(kLabelWidth, u' ') + path, LogLine);
    }
  }
  if (tally) target_tally_.insert(folder, seen);

  const bool fold = !(patterns.size() == 1 && patterns.front().MatchesAll());
  std::vector<QString> names(files.size());
  std::vector<QString> folded(fold ? files.size() : 0);
  for (size_t i = 0; i < files.size(); ++i) {
    names[i] = Native(files[i]->name);
    if (fold) folded[i] = names[i].toCaseFolded();
  }

  const int side = source ? 1 : 2;
  const bool skip_archive = !source && Run.RunInProgress && s.UseCompression();
  // A sorted pane takes the names in its own order, so that each goes to its end (and the
  // unmatched candidates of a run follow the order the pane shows).
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (list.Sorted()) {
    std::stable_sort(order.begin(), order.end(), [&names](size_t a, size_t b) {
      return form::ListBox::SortsBefore(names[a], names[b]);
    });
  }
  // Archive entries hold DOS times only: with compression, times outside their range are
  // taken as the DOS range allows (a file past 2107 is left out), as they always were. Plain
  // copies compare and carry the real times.
  const bool archive_times = s.UseCompression();
  // Files of the folder the filters (or a time) leave out: a target file among them still
  // stands at its name, and a copy must not take that name from a newer file unseen.
  int64_t left_out = static_cast<int64_t>(files.size());
  // A name is listed once, by the first pattern that takes it.
  std::vector<char> taken(files.size(), 0);
  for (const engine::IncludePattern& pattern : patterns) {
    for (const size_t i : order) {
      if (taken[i] || (fold && !pattern.Matches(folded[i]))) continue;
      if (CheckStop() > 0) break;
      taken[i] = 1;
      --left_out;
      const platform::DirEntry& e = *files[i];
      const QString& name = names[i];
      if (source && Run.RunInProgress) ++Run.FilesSeen;
      if (skip_archive && folder + name == CurrentArchivePath) continue;
      uint32_t time = e.dos_time;
      int64_t mtime_ns = e.mtime_ns;
      bool outside = false;
      if (e.dos_status == platform::DosTimeStatus::kClampedTo1980) {
        ReportError(folder + name + kOlderThan1980, ErrorKind::LogOnly);
        time = platform::kDosTime1980;
        if (archive_times) {
          mtime_ns = engine::CopyTimeNs(time, 0).value_or(0);
        } else {
          // A plain copy carries the file's own time: the line above is a notice only.
          outside = true;
          if (mtime_ns == 0) mtime_ns = engine::kTimeAtEpochNs;
        }
      } else if (e.dos_status == platform::DosTimeStatus::kNotValid) {
        ReportError(folder + name + kDateNotValid, ErrorKind::LogOnly);
        if (archive_times || e.mtime_ns <= 0) {
          ++left_out;
          continue;
        }
        time = platform::kLastDosTime;
        outside = true;
      }
      if (PassesFilters(name, folder, side, e.size, time, Native(e.attr_letters), -1, mtime_ns,
                        e.link, outside)) {
        total += e.size;
      } else {
        ++left_out;
      }
    }
  }
  list.EndUpdate();
  if (!source) target_left_out_ = left_out > 0 ? folder : QString();
  ShowListingLabels(pane, folder, total);
}

void TMainSyncForm::RemoveLeftoverTemporaries(const QString& folder) {
  if (!run_removes_temporaries_ || folder.isEmpty()) return;
  const QString parent = Q(platform::WithTrailingSeparator(Std(folder)));
  auto listed = Fs->ListFolder(Std(parent));
  if (!listed.ok()) return;
  for (const platform::DirEntry& e : listed.value) {
    if (e.kind != platform::EntryKind::kFile || !platform::IsTempName(e.name)) continue;
    if (Fs->DeleteFile(Std(parent) + e.name) == platform::kOk) LogDeletion(parent + Q(e.name));
  }
}

QString TMainSyncForm::NormalizeIncludeString() {
  const QString include =
      engine::NormalizedIncludeText(engine::SyncSettings(*this).IncludeString());
  if (IncludeString.Text() != include) IncludeString.SetText(include);
  return include;
}

int64_t TMainSyncForm::TargetFilesAtLeast() {
  // A run that failed somewhere may have moved files aside without replacing them.
  if (target_tally_.isEmpty() || run_root_target_.isEmpty() || Run.OperationFailed) return 0;
  const auto root = Fs->Identity(Std(run_root_target_), platform::Follow::kYes);
  if (!root) return 0;
  const QString below = Native(platform::WithTrailingSeparator(Std(run_root_target_)));
  int64_t files = 0;
  for (auto it = target_tally_.cbegin(); it != target_tally_.cend(); ++it) {
    if (it.value().device == root.value.device && it.key().startsWith(below)) {
      files += it.value().files;
    }
  }
  return files;
}

void TMainSyncForm::ShowListingLabels(Pane pane, const QString& folder, int64_t total) {
  const bool source = pane == Pane::Source;
  form::ListBox& list = PaneList(pane);
  (source ? SourcePath : TargetPath).SetCaption((source ? SyncSource : SyncTarget).Caption());
  (source ? SourceFileCount : TargetFileCount).SetCaption(QString::number(list.Count()));
  (source ? SourceDirSize : TargetDirSize).SetCaption(total > 0 ? FormatSize(total) : kZero);
  if (source) source_listing_bytes_ = total;
  (source ? SDirSize : TDirSize).SetCaption(QString::number(total));
  if (folder.isEmpty()) return;
  const int64_t free_space = Fs->FreeSpace(Std(folder));
  if (source) {
    SDriveSpaceValue.SetCaption(free_space < 0 ? kUnknown : FormatSize(free_space));
  } else {
    Run.TargetFreeSpace = free_space;
    ShowTargetFreeSpace();
  }
}

}  // namespace qv::ui
