// Kept versions as a run makes them: files a run would replace or delete are moved aside by a
// rename on their own file system (no copy), into `<target>/.quorvane-versions/<stamp>/<relative
// path>` or into the desktop trash. A file that cannot be moved aside is never deleted or
// replaced. Every move, folder and information file goes through the platform, reached from
// the run's anchored folders, so a link placed at the versions folder or inside it redirects
// nothing.
#include "engine/KeptVersions.h"
#include <QRegularExpression>
#include <algorithm>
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

const QString kCouldNotKeep = QStringLiteral("Could Not Keep File:");
const QString kKeptWord = QStringLiteral("Kept");
const QString kKeptIn = QStringLiteral(" in ");
const QString kPrunedWord = QStringLiteral("Removed");
const QString kOldVersionsRemoved = QStringLiteral("Old Versions Removed");
using report::texts::kFolderMark;
const QString kVersionsNameLeftOut = QStringLiteral("Reserved Name Left Out:");
const QString kVersionsNameReason =
    QStringLiteral(" (the target's kept versions are kept at that name)");
constexpr int kLabelWidth = 26;
constexpr uint32_t kPrivateFolderMode = 0700;
constexpr uint32_t kPrivateFileMode = 0600;
// More candidates than any trash holds of one name.
constexpr int kMaxTrashCandidates = 10000;
constexpr int kMaxRunsOfSecond = 100;

QString WithSeparator(const QString& p) { return Q(platform::WithTrailingSeparator(Std(p))); }
QString WithoutSeparator(const QString& p) { return Q(platform::WithoutTrailingSeparator(Std(p))); }

}  // namespace

const QString TMainSyncForm::kMovedToVersions = QStringLiteral("File Moved to Versions");
const QString TMainSyncForm::kMovedToTrash = QStringLiteral("File Moved to Trash");

void TMainSyncForm::ForgetKeptVersions() {
  last_trash_info_.clear();
  replaced_info_.clear();
  kept_folders_made_.clear();
  kept_stamp_folders_.clear();
  kept_roots_.clear();
  kept_trash_.clear();
  replaced_from_.clear();
  replaced_to_.clear();
}

bool TMainSyncForm::IsReservedVersionsPath(const QString& path, const QString& root) const {
  const engine::SyncSettings settings(*this);
  if (!settings.KeepVersions() ||
      settings.KeepVersionsIn() != int(engine::KeptPlace::kVersionsFolder) || root.isEmpty())
    return false;
  return WithoutSeparator(path) ==
         WithSeparator(root) + Q(std::string(engine::kVersionsFolderName));
}

bool TMainSyncForm::IsReservedVersionsPath(const QString& path) const {
  QStringList roots = kept_roots_;
  if (!run_root_target_.isEmpty()) roots.append(run_root_target_);
  for (const QString& root : roots) {
    if (IsReservedVersionsPath(path, root)) return true;
  }
  return false;
}

void TMainSyncForm::ReportVersionsNameLeftOut(const QString& source_path) {
  const QString text =
      kVersionsNameLeftOut.leftJustified(kLabelWidth) + source_path + kVersionsNameReason;
  LogEvent(text, LogLine);
  AddReportEntry({}, {}, {}, {}, text, ReportMessages);
}

void TMainSyncForm::RememberRunTarget(const QString& target) {
  if (target.isEmpty() || !platform::IsAbsolutePath(Std(target))) return;
  const QString root = WithSeparator(target);
  // The versions earlier runs kept are never deleted as unmatched, also with kept versions
  // off now (a source folder of that name is then copied into it like any other).
  ProtectFromDeletion(root + Q(std::string(engine::kVersionsFolderName)));
  const engine::SyncSettings settings(*this);
  // A trash that lies inside the target is the user's, never a stray of the target.
  if (settings.KeepVersions() && settings.KeepVersionsIn() == int(engine::KeptPlace::kTrash)) {
    ProtectFromDeletion(Q(platform::HomeTrashFolder()));
    const QString top = WithSeparator(Q(Fs->MountPointOf(Std(root))));
    ProtectFromDeletion(top + Q(platform::MountTrashName()));
    ProtectFromDeletion(top + QStringLiteral(".Trash"));
  }
  if (!kept_roots_.contains(root)) kept_roots_.append(root);
}

// The run target a path lies strictly below (the deepest one), or empty.
QString TMainSyncForm::KeptRootOf(const QString& path) const {
  QStringList roots = kept_roots_;
  if (!run_root_target_.isEmpty()) roots.append(WithSeparator(run_root_target_));
  if (roots.isEmpty() && !DirectoryListBox2.Directory().isEmpty())
    roots.append(WithSeparator(DirectoryListBox2.Directory()));
  QString best;
  for (const QString& root : roots) {
    if (path.size() > root.size() && path.startsWith(root) && root.size() > best.size())
      best = root;
  }
  return best;
}

// Creates a folder that kept files need, unless made already; true when a real folder (not
// a link) stands there now.
bool TMainSyncForm::MakeKeptFolder(const QString& folder, bool private_folder) {
  const QString key = WithSeparator(folder);
  if (kept_folders_made_.contains(key)) return true;
  const std::string path = Std(WithoutSeparator(folder));
  const int made = Fs->CreateFolder(path);
  if (made == platform::kOk && private_folder) Fs->SetPermissions(path, kPrivateFolderMode);
  if (made != platform::kOk && made != EEXIST) return false;
  if (!Fs->IsRealFolder(path)) return false;
  kept_folders_made_.insert(key);
  return true;
}

// This run's version folder below root, made on first use; empty when it cannot be made.
QString TMainSyncForm::VersionFolderFor(const QString& root) {
  if (auto it = kept_stamp_folders_.constFind(root); it != kept_stamp_folders_.cend())
    return it.value();
  const QString versions = root + Q(std::string(engine::kVersionsFolderName)) + u'/';
  if (!MakeKeptFolder(versions, false)) return {};
  const QDateTime now = Now();
  for (int n = 1; n <= kMaxRunsOfSecond; ++n) {
    const QString stamp_folder = versions + engine::VersionStamp(now, n) + u'/';
    const int made = Fs->CreateFolder(Std(WithoutSeparator(stamp_folder)));
    if (made == EEXIST) continue;  // another run of the same second
    if (made != platform::kOk) return {};
    kept_folders_made_.insert(stamp_folder);
    kept_stamp_folders_.insert(root, stamp_folder);
    return stamp_folder;
  }
  return {};
}

// The trash for a file at path: the home trash when it lies on the same file system, else
// the trash at the top of the file system holding the file. Its files/ and info/ folders
// are made ready; empty when they cannot be.
QString TMainSyncForm::TrashFor(const QString& path, bool* home_trash) {
  const std::string folder = platform::FolderOf(Std(path));
  const QString mount = Q(Fs->MountPointOf(folder));
  if (auto it = kept_trash_.constFind(mount); it != kept_trash_.cend()) {
    *home_trash = it.value().second;
    return it.value().first;
  }
  QString trash;
  const QString home = Q(platform::HomeTrashFolder());
  *home_trash = false;
  if (!home.isEmpty()) {
    // The nearest existing folder above the home trash tells its file system (the trash
    // itself is looked at only through its parent's descriptor, below).
    std::string probe = platform::WithoutTrailingSeparator(
        platform::FolderOf(platform::WithoutTrailingSeparator(Std(home))));
    while (!Fs->FolderExists(probe) && probe != "/") {
      probe = platform::WithoutTrailingSeparator(platform::FolderOf(probe));
      if (probe.empty()) probe = "/";
    }
    if (Fs->SameFileSystem(probe, folder)) {
      trash = home;
      *home_trash = true;
    }
  }
  // The trash is opened from its parent's descriptor, never through a link at its name, and
  // from then on reached from its own descriptor: a trash swapped for a link, before or
  // during the run, never leads a kept file elsewhere. Only a trash that is the user's own
  // takes the file; otherwise it is not kept (and so not deleted).
  if (*home_trash) {
    // The folders down to the trash are made as needed.
    QStringList missing;
    std::string up = platform::WithoutTrailingSeparator(
        platform::FolderOf(platform::WithoutTrailingSeparator(Std(home))));
    while (!Fs->FolderExists(up) && up != "/" && !up.empty()) {
      missing.prepend(Q(up));
      up = platform::WithoutTrailingSeparator(platform::FolderOf(up));
    }
    for (const QString& f : missing) {
      if (!MakeKeptFolder(f, false)) return {};
    }
    if (Fs->AnchorOwnFolder(Std(WithoutSeparator(trash)), platform::Platform::OwnFolder::kOwned) !=
        platform::kOk)
      return {};
  } else {
    // At the top of the file's own file system: the administrator's shared .Trash, when it
    // is a real folder with the sticky bit, holds a folder of the user's own; else the
    // user's .Trash-UID, which no one else may enter.
    const QString top = WithSeparator(mount);
    const QString shared = top + QStringLiteral(".Trash");
    const QString own = shared + u'/' + QString::number(platform::CurrentUserId());
    using Rule = platform::Platform::OwnFolder;
    if (Fs->AnchorOwnFolder(Std(own), Rule::kOwnedInSticky) == platform::kOk) {
      trash = own + u'/';
    } else {
      trash = top + Q(platform::MountTrashName()) + u'/';
      if (Fs->AnchorOwnFolder(Std(WithoutSeparator(trash)), Rule::kPrivate) != platform::kOk)
        return {};
    }
  }
  if (!MakeKeptFolder(trash + QStringLiteral("files"), true) ||
      !MakeKeptFolder(trash + QStringLiteral("info"), true))
    return {};
  kept_trash_.insert(mount, {trash, *home_trash});
  return trash;
}

TMainSyncForm::KeepOutcome TMainSyncForm::MoveToTrash(const QString& path, QString* kept_at) {
  bool home_trash = false;
  const QString trash = TrashFor(path, &home_trash);
  if (trash.isEmpty()) return KeepOutcome::kFailed;
  // The home trash records the whole path, a mount's trash the path below its top.
  const std::string native = Std(path);
  const std::string mount = Std(WithSeparator(Q(Fs->MountPointOf(platform::FolderOf(native)))));
  const std::string recorded =
      home_trash || native.rfind(mount, 0) != 0 ? native : native.substr(mount.size());
  const std::string name = platform::FileNameOf(native);
  const std::string files = Std(trash) + "files/";
  const std::string info = Std(trash) + "info/";
  for (int n = 1; n <= kMaxTrashCandidates; ++n) {
    const std::string candidate = engine::TrashCandidateName(name, n);
    const std::string info_path = info + candidate + ".trashinfo";
    if (Fs->Stat(files + candidate).ok() || Fs->Stat(info_path).ok()) continue;
    // The information file first: it claims the name, and a file in the trash without one
    // could not be put back.
    auto writer = Fs->CreateTempSibling(info_path);
    if (!writer) return KeepOutcome::kFailed;
    const QByteArray text = engine::TrashInfoText(recorded, Now());
    if (writer.value->Write(text.constData(), text.size()) != platform::kOk ||
        writer.value->Commit(std::nullopt, kPrivateFileMode) != platform::kOk) {
      writer.value->Discard();
      return KeepOutcome::kFailed;
    }
    if (Fs->Rename(native, files + candidate) != platform::kOk) {
      Fs->DeleteFile(info_path);
      return KeepOutcome::kFailed;
    }
    if (kept_at) *kept_at = Q(files + candidate);
    last_trash_info_ = info_path;
    return KeepOutcome::kKept;
  }
  return KeepOutcome::kFailed;
}

void TMainSyncForm::ReportKeepFailure(const QString& path) {
  const QString text = kCouldNotKeep.leftJustified(kLabelWidth) + path;
  // In the log too, where an unattended run's summary finds its failures.
  LogEvent(text, LogFileError);
  ReportError(text, ErrorKind::Notice);
  RecordFailure(text);
}

TMainSyncForm::KeepOutcome TMainSyncForm::KeepVersionOf(const QString& path, QString* action,
                                                        QString* kept_at) {
  const engine::SyncSettings settings(*this);
  if (!settings.KeepVersions()) return KeepOutcome::kNotKept;
  last_trash_info_.clear();
  const bool to_trash = settings.KeepVersionsIn() == int(engine::KeptPlace::kTrash);
  QString where;
  KeepOutcome outcome = KeepOutcome::kFailed;
  if (to_trash) {
    outcome = MoveToTrash(path, &where);
  } else {
    const QString root = KeptRootOf(path);
    if (root.isEmpty()) return KeepOutcome::kNotKept;
    const QString stamp_folder = VersionFolderFor(root);
    if (!stamp_folder.isEmpty()) {
      // The folders of the relative path, then the file itself, which never replaces one
      // kept before.
      const QString rel = path.mid(root.size());
      QString folder = stamp_folder;
      bool ready = true;
      const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
      for (qsizetype i = 0; i + 1 < parts.size() && ready; ++i) {
        folder += parts[i] + u'/';
        ready = MakeKeptFolder(folder, false);
      }
      const QString target = stamp_folder + rel;
      if (ready && !Fs->Stat(Std(target)).ok() &&
          Fs->Rename(Std(path), Std(target)) == platform::kOk) {
        outcome = KeepOutcome::kKept;
        where = target;
      }
    }
  }
  if (outcome != KeepOutcome::kKept) {
    ReportKeepFailure(path);
    return outcome;
  }
  LogEvent(kKeptWord.rightJustified(8, u' ') + u' ' + path + kKeptIn + where, LogLine);
  if (action) *action = to_trash ? kMovedToTrash : kMovedToVersions;
  if (kept_at) *kept_at = where;
  return outcome;
}

bool TMainSyncForm::KeepReplacedFile(const std::string& target_path) {
  replaced_from_.clear();
  replaced_to_.clear();
  replaced_info_.clear();
  if (!engine::SyncSettings(*this).KeepVersions()) return true;
  const auto standing = Fs->Stat(target_path);
  // Nothing to keep; a folder at the name makes the copy fail by itself.
  if (!standing.ok() || standing.value.kind == platform::EntryKind::kFolder) return true;
  QString kept_at;
  switch (KeepVersionOf(Q(target_path), nullptr, &kept_at)) {
    case KeepOutcome::kKept:
      replaced_from_ = target_path;
      replaced_to_ = Std(kept_at);
      replaced_info_ = last_trash_info_;
      return true;
    case KeepOutcome::kNotKept:
      // Outside every tree a versions folder serves: the old file is not replaced unkept.
      ReportKeepFailure(Q(target_path));
      return false;
    case KeepOutcome::kFailed:
      return false;
  }
  return false;
}

void TMainSyncForm::RestoreReplacedFile(const std::string& target_path) {
  if (replaced_from_.empty() || replaced_from_ != target_path) return;
  // Only when the name is still free: a copy that did take it stays. A file taken back out of
  // the trash takes its information file with it.
  if (!Fs->Stat(target_path).ok() && Fs->Rename(replaced_to_, replaced_from_) == platform::kOk &&
      !replaced_info_.empty())
    Fs->DeleteFile(replaced_info_);
  replaced_from_.clear();
  replaced_to_.clear();
  replaced_info_.clear();
}

void TMainSyncForm::PruneKeptVersions(form::Control* sender) {
  // A version folder of this run that received nothing (its first file could not be moved
  // there) does not stay behind; one that holds files cannot be removed this way.
  for (auto it = kept_stamp_folders_.begin(); it != kept_stamp_folders_.end();) {
    if (Fs->RemoveFolder(Std(WithoutSeparator(it.value()))) != platform::kOk) {
      ++it;
      continue;
    }
    kept_folders_made_.remove(it.value());
    it = kept_stamp_folders_.erase(it);
  }
  const engine::SyncSettings settings(*this);
  if (IsPreReport(sender) || !settings.KeepVersions() ||
      settings.KeepVersionsIn() != int(engine::KeptPlace::kVersionsFolder))
    return;
  const int days = settings.KeepVersionsDays();
  const int count = settings.KeepVersionsCount();
  if (days == 0 && count == 0) return;
  const QDateTime now = Now();
  for (const QString& root : kept_roots_) {
    const QString versions = root + Q(std::string(engine::kVersionsFolderName)) + u'/';
    // Listed from the anchored target: a link at the versions folder lists nothing.
    auto listed = Fs->ListSubFolders(Std(versions));
    if (!listed.ok()) continue;
    QStringList names;
    for (const std::string& name : listed.value) names.append(Q(name));
    for (const QString& stamp : engine::StampsToPrune(names, now, days, count)) {
      const QString folder = versions + stamp;
      const platform::DeleteTreeResult removed = Fs->DeleteTree(Std(folder), false, nullptr);
      if (removed.error != platform::kOk) {
        const QString text = texts::kCouldNotDeleteFolder.leftJustified(kLabelWidth) +
                             Q(removed.error_path.empty() ? Std(folder) : removed.error_path);
        ReportError(text, ErrorKind::Notice);
        RecordFailure(text + Reason(removed.error), true);
        continue;
      }
      LogEvent(kPrunedWord.rightJustified(8, u' ') + u' ' + WithSeparator(folder), LogLine);
      AddReportEntry(stamp, versions, QStringLiteral("0"), kFolderMark, kOldVersionsRemoved,
                     ReportDeletions);
    }
  }
}

}  // namespace qv::ui
