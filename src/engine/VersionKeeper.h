// Kept versions as a run makes them: a file a run would replace or delete is moved aside by a
// rename on its own file system (no copy), into `<target>/.quorvane-versions/<stamp>/<relative
// path>` or into the desktop trash, instead of being lost. A file that cannot be moved aside is
// never deleted or replaced. Every move, folder and information file goes through the
// platform, reached from the run's anchored folders, so a link placed at the versions folder
// or inside it redirects nothing.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <utility>

#include "engine/KeptVersions.h"
#include "engine/RunReport.h"
#include "platform/Platform.h"

namespace qv::engine {

// The options that decide what is kept, as the run reads them.
struct KeepOptions {
  bool keep = false;  // replaced and deleted files are moved aside
  KeptPlace place = KeptPlace::kVersionsFolder;
  int days = 0;   // retention of version folders in days, 0 for no limit
  int count = 0;  // version folders kept, 0 for no limit
};

class VersionKeeper {
 public:
  // What keeping the file at a path came to.
  enum class Outcome {
    kKept,     // moved aside; the name is free
    kFailed,   // it could not be moved aside (reported): the file stays where it is
    kNotKept,  // the option is off, or the path lies outside the trees a versions folder serves
  };
  // The Deletions list's action for a file moved to the versions folder or to the trash.
  static const QString kMovedToVersions;
  static const QString kMovedToTrash;

  // `now` is the clock of the stamps and the trash's information files.
  VersionKeeper(platform::Platform& fs, RunReport& report, std::function<QDateTime()> now)
      : fs_(fs), report_(report), now_(std::move(now)) {}

  // Clears what one run remembered.
  void Forget();
  // The trashes found so far are found again next time (each is reached only from the
  // descriptor its checks opened, released with the run's anchors).
  void ForgetTrash() { trash_.clear(); }
  // A target root of the run (with or without its separator).
  void AddRoot(const QString& root) {
    if (!roots_.contains(root)) roots_.append(root);
  }
  void RemoveRoot(const QString& root) { roots_.removeAll(root); }
  const QStringList& Roots() const { return roots_; }

  // Whether `path` is the versions folder of the target root `root` while kept versions go
  // to the versions folder: the one place the name is reserved.
  static bool IsReservedPath(const KeepOptions& options, const QString& path, const QString& root);

  // Moves the file or link at `path` aside as the options say. `roots` are the run's target
  // roots besides those added (each with a trailing separator). `action` gets the Deletions
  // list's action text for it, `kept_at` where it went.
  Outcome Keep(const KeepOptions& options, const QString& path, const QStringList& roots,
               QString* action = nullptr, QString* kept_at = nullptr);
  // Before a copy takes the name of a file that stands at `target_path`: keeps the old file
  // when the option is on. False when it could not be kept (reported): the copy must not
  // replace it.
  bool KeepReplaced(const KeepOptions& options, const std::string& target_path,
                    const QStringList& roots);
  // A copy that failed after the old file was moved aside: the old file takes its name back.
  void RestoreReplaced(const std::string& target_path);
  // The end of a run: removes this run's empty version folders and, unless `report_only`,
  // the version folders that retention no longer keeps below each root's versions folder.
  void Prune(const KeepOptions& options, bool report_only);

 private:
  QString RootOf(const QString& path, const QStringList& roots) const;
  QString VersionFolderFor(const QString& root);
  bool MakeFolder(const QString& folder, bool private_folder);
  QString TrashFor(const QString& path, bool* home_trash);
  Outcome MoveToTrash(const QString& path, QString* kept_at);
  void ReportFailure(const QString& path);

  platform::Platform& fs_;
  RunReport& report_;
  std::function<QDateTime()> now_;
  // Folders made ready for kept files in this run (versions, stamp and trash folders).
  QSet<QString> folders_made_;
  // Each target root's version folder of this run (root with separator -> stamp folder).
  QHash<QString, QString> stamp_folders_;
  // The target roots of the last run, longest first when looked up.
  QStringList roots_;
  // The trash chosen for each mount: its folder with a separator, and whether it is the home
  // trash.
  QHash<QString, std::pair<QString, bool>> trash_;
  // The last file kept before a copy replaced it: where it stood and where it went.
  std::string replaced_from_;
  std::string replaced_to_;
  // The trash's information file of the last file moved to the trash (empty otherwise).
  std::string last_trash_info_;
  std::string replaced_info_;
};

}  // namespace qv::engine
