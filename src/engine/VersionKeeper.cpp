#include "engine/VersionKeeper.h"

#include <cerrno>

#include "engine/Texts.h"
#include "platform/ErrorText.h"
#include "platform/PathNames.h"
#include "platform/QtText.h"
#include "platform/TrashFolders.h"

namespace qv::engine {

namespace {

const QString kCouldNotKeep = QStringLiteral("Could Not Keep File:");
const QString kKeptWord = QStringLiteral("Kept");
const QString kKeptIn = QStringLiteral(" in ");
const QString kPrunedWord = QStringLiteral("Removed");
const QString kOldVersionsRemoved = QStringLiteral("Old Versions Removed");
constexpr int kLabelWidth = 26;
constexpr uint32_t kPrivateFolderMode = 0700;
constexpr uint32_t kPrivateFileMode = 0600;
// More candidates than any trash holds of one name.
constexpr int kMaxTrashCandidates = 10000;
constexpr int kMaxRunsOfSecond = 100;

QString WithoutSeparator(const QString& p) { return Q(platform::WithoutTrailingSeparator(Std(p))); }


}  // namespace

const QString VersionKeeper::kMovedToVersions = QStringLiteral("File Moved to Versions");
const QString VersionKeeper::kMovedToTrash = QStringLiteral("File Moved to Trash");

void VersionKeeper::Forget() {
  last_trash_info_.clear();
  replaced_info_.clear();
  folders_made_.clear();
  stamp_folders_.clear();
  roots_.clear();
  trash_.clear();
  replaced_from_.clear();
  replaced_to_.clear();
}

bool VersionKeeper::IsReservedPath(const KeepOptions& options, const QString& path,
                                   const QString& root) {
  if (!options.keep || options.place != KeptPlace::kVersionsFolder || root.isEmpty())
    return false;
  return WithoutSeparator(path) == WithSeparator(root) + Q(std::string(kVersionsFolderName));
}

// The run target a path lies strictly below (the deepest one), or empty.
QString VersionKeeper::RootOf(const QString& path, const QStringList& roots) const {
  QString best;
  for (const QStringList* list : {&roots_, &roots}) {
    for (const QString& root : *list) {
      if (path.size() > root.size() && path.startsWith(root) && root.size() > best.size())
        best = root;
    }
  }
  return best;
}

// Creates a folder that kept files need, unless made already; true when a real folder (not
// a link) stands there now.
bool VersionKeeper::MakeFolder(const QString& folder, bool private_folder) {
  const QString key = WithSeparator(folder);
  if (folders_made_.contains(key)) return true;
  const std::string path = Std(WithoutSeparator(folder));
  const int made = fs_.CreateFolder(path);
  if (made == platform::kOk && private_folder) fs_.SetPermissions(path, kPrivateFolderMode);
  if (made != platform::kOk && made != EEXIST) return false;
  if (!fs_.IsRealFolder(path)) return false;
  folders_made_.insert(key);
  return true;
}

// This run's version folder below root, made on first use; empty when it cannot be made.
QString VersionKeeper::VersionFolderFor(const QString& root) {
  if (auto it = stamp_folders_.constFind(root); it != stamp_folders_.cend()) return it.value();
  const QString versions = root + Q(std::string(kVersionsFolderName)) + u'/';
  if (!MakeFolder(versions, false)) return {};
  const QDateTime now = now_();
  for (int n = 1; n <= kMaxRunsOfSecond; ++n) {
    const QString stamp_folder = versions + VersionStamp(now, n) + u'/';
    const int made = fs_.CreateFolder(Std(WithoutSeparator(stamp_folder)));
    if (made == EEXIST) continue;  // another run of the same second
    if (made != platform::kOk) return {};
    folders_made_.insert(stamp_folder);
    stamp_folders_.insert(root, stamp_folder);
    return stamp_folder;
  }
  return {};
}

// The trash for a file at path: the home trash when it lies on the same file system, else
// the trash at the top of the file system holding the file. Its files/ and info/ folders
// are made ready; empty when they cannot be.
QString VersionKeeper::TrashFor(const QString& path, bool* home_trash) {
  const std::string folder = platform::FolderOf(Std(path));
  const QString mount = Q(fs_.MountPointOf(folder));
  if (auto it = trash_.constFind(mount); it != trash_.cend()) {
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
    while (!fs_.FolderExists(probe) && probe != "/") {
      probe = platform::WithoutTrailingSeparator(platform::FolderOf(probe));
      if (probe.empty()) probe.assign(1, '/');  // (g++ 12 warns wrongly on = "/" here)
    }
    if (fs_.SameFileSystem(probe, folder)) {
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
    while (!fs_.FolderExists(up) && up != "/" && !up.empty()) {
      missing.prepend(Q(up));
      up = platform::WithoutTrailingSeparator(platform::FolderOf(up));
    }
    for (const QString& f : missing) {
      if (!MakeFolder(f, false)) return {};
    }
    if (fs_.AnchorOwnFolder(Std(WithoutSeparator(trash)), platform::Platform::OwnFolder::kOwned) !=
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
    if (fs_.AnchorOwnFolder(Std(own), Rule::kOwnedInSticky) == platform::kOk) {
      trash = own + u'/';
    } else {
      trash = top + Q(platform::MountTrashName()) + u'/';
      if (fs_.AnchorOwnFolder(Std(WithoutSeparator(trash)), Rule::kPrivate) != platform::kOk)
        return {};
    }
  }
  if (!MakeFolder(trash + QStringLiteral("files"), true) ||
      !MakeFolder(trash + QStringLiteral("info"), true))
    return {};
  trash_.insert(mount, {trash, *home_trash});
  return trash;
}

VersionKeeper::Outcome VersionKeeper::MoveToTrash(const QString& path, QString* kept_at) {
  bool home_trash = false;
  const QString trash = TrashFor(path, &home_trash);
  if (trash.isEmpty()) return Outcome::kFailed;
  // The home trash records the whole path, a mount's trash the path below its top.
  const std::string native = Std(path);
  const std::string mount = Std(WithSeparator(Q(fs_.MountPointOf(platform::FolderOf(native)))));
  const std::string recorded =
      home_trash || native.rfind(mount, 0) != 0 ? native : native.substr(mount.size());
  const std::string name = platform::FileNameOf(native);
  const std::string files = Std(trash) + "files/";
  const std::string info = Std(trash) + "info/";
  for (int n = 1; n <= kMaxTrashCandidates; ++n) {
    const std::string candidate = TrashCandidateName(name, n);
    const std::string info_path = info + candidate + ".trashinfo";
    if (fs_.Stat(files + candidate).ok() || fs_.Stat(info_path).ok()) continue;
    // The information file first: it claims the name, and a file in the trash without one
    // could not be put back.
    auto writer = fs_.CreateTempSibling(info_path);
    if (!writer) return Outcome::kFailed;
    const QByteArray text = TrashInfoText(recorded, now_());
    if (writer.value->Write(text.constData(), text.size()) != platform::kOk ||
        writer.value->Commit(std::nullopt, kPrivateFileMode) != platform::kOk) {
      writer.value->Discard();
      return Outcome::kFailed;
    }
    if (fs_.Rename(native, files + candidate) != platform::kOk) {
      fs_.DeleteFile(info_path);
      return Outcome::kFailed;
    }
    if (kept_at) *kept_at = Q(files + candidate);
    last_trash_info_ = info_path;
    return Outcome::kKept;
  }
  return Outcome::kFailed;
}

void VersionKeeper::ReportFailure(const QString& path) {
  const QString text = kCouldNotKeep.leftJustified(kLabelWidth) + path;
  // In the log too, where an unattended run's summary finds its failures.
  report_.LogEvent(text, RunReport::LogFileError);
  report_.ShowFailure(text);
  report_.RecordFailure(text);
}

VersionKeeper::Outcome VersionKeeper::Keep(const KeepOptions& options, const QString& path,
                                           const QStringList& roots, QString* action,
                                           QString* kept_at) {
  if (!options.keep) return Outcome::kNotKept;
  last_trash_info_.clear();
  const bool to_trash = options.place == KeptPlace::kTrash;
  QString where;
  Outcome outcome = Outcome::kFailed;
  if (to_trash) {
    outcome = MoveToTrash(path, &where);
  } else {
    const QString root = RootOf(path, roots);
    if (root.isEmpty()) return Outcome::kNotKept;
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
        ready = MakeFolder(folder, false);
      }
      const QString target = stamp_folder + rel;
      if (ready && !fs_.Stat(Std(target)).ok() &&
          fs_.Rename(Std(path), Std(target)) == platform::kOk) {
        outcome = Outcome::kKept;
        where = target;
      }
    }
  }
  if (outcome != Outcome::kKept) {
    ReportFailure(path);
    return outcome;
  }
  report_.LogEvent(kKeptWord.rightJustified(8, u' ') + u' ' + path + kKeptIn + where,
                   RunReport::LogLine);
  if (action) *action = to_trash ? kMovedToTrash : kMovedToVersions;
  if (kept_at) *kept_at = where;
  return outcome;
}

bool VersionKeeper::KeepReplaced(const KeepOptions& options, const std::string& target_path,
                                 const QStringList& roots) {
  replaced_from_.clear();
  replaced_to_.clear();
  replaced_info_.clear();
  if (!options.keep) return true;
  const auto standing = fs_.Stat(target_path);
  // Nothing to keep; a folder at the name makes the copy fail by itself.
  if (!standing.ok() || standing.value.kind == platform::EntryKind::kFolder) return true;
  QString kept_at;
  switch (Keep(options, Q(target_path), roots, nullptr, &kept_at)) {
    case Outcome::kKept:
      replaced_from_ = target_path;
      replaced_to_ = Std(kept_at);
      replaced_info_ = last_trash_info_;
      return true;
    case Outcome::kNotKept:
      // Outside every tree a versions folder serves: the old file is not replaced unkept.
      ReportFailure(Q(target_path));
      return false;
    case Outcome::kFailed:
      return false;
  }
  return false;
}

void VersionKeeper::RestoreReplaced(const std::string& target_path) {
  if (replaced_from_.empty() || replaced_from_ != target_path) return;
  // Only when the name is still free: a copy that did take it stays. A file taken back out of
  // the trash takes its information file with it.
  if (!fs_.Stat(target_path).ok() && fs_.Rename(replaced_to_, replaced_from_) == platform::kOk &&
      !replaced_info_.empty())
    fs_.DeleteFile(replaced_info_);
  replaced_from_.clear();
  replaced_to_.clear();
  replaced_info_.clear();
}

void VersionKeeper::Prune(const KeepOptions& options, bool report_only) {
  // A version folder of this run that received nothing (its first file could not be moved
  // there) does not stay behind; one that holds files cannot be removed this way.
  for (auto it = stamp_folders_.begin(); it != stamp_folders_.end();) {
    if (fs_.RemoveFolder(Std(WithoutSeparator(it.value()))) != platform::kOk) {
      ++it;
      continue;
    }
    folders_made_.remove(it.value());
    it = stamp_folders_.erase(it);
  }
  if (report_only || !options.keep || options.place != KeptPlace::kVersionsFolder) return;
  if (options.days == 0 && options.count == 0) return;
  const QDateTime now = now_();
  for (const QString& root : roots_) {
    const QString versions = root + Q(std::string(kVersionsFolderName)) + u'/';
    // Listed from the anchored target: a link at the versions folder lists nothing.
    auto listed = fs_.ListSubFolders(Std(versions));
    if (!listed.ok()) continue;
    QStringList names;
    for (const std::string& name : listed.value) names.append(Q(name));
    for (const QString& stamp : StampsToPrune(names, now, options.days, options.count)) {
      const QString folder = versions + stamp;
      const platform::DeleteTreeResult removed = fs_.DeleteTree(Std(folder), false, nullptr);
      if (removed.error != platform::kOk) {
        const QString text = texts::kCouldNotDeleteFolder.leftJustified(kLabelWidth) +
                             Q(removed.error_path.empty() ? Std(folder) : removed.error_path);
        report_.ShowFailure(text);
        report_.RecordFailure(text + Reason(removed.error), true);
        continue;
      }
      report_.LogEvent(kPrunedWord.rightJustified(8, u' ') + u' ' + WithSeparator(folder),
                       RunReport::LogLine);
      report_.AddReportEntry(stamp, versions, QStringLiteral("0"), texts::kFolderMark,
                             kOldVersionsRemoved, RunReport::ReportDeletions);
    }
  }
}

}  // namespace qv::engine
