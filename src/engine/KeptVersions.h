// Kept versions: a file that a run would replace or delete is moved aside instead, into a
// folder of versions beside the target's files (one sub-folder per run, named after the
// moment the run kept its first file) or into the desktop's trash. These are the pieces
// that need no window: the names of the version folders, which of them retention removes,
// and the information file the trash keeps beside each file.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "engine/WalkedFolders.h"

namespace qv::engine {

// Where the kept files go (the item index of the "Keep in" choice).
enum class KeptPlace { kVersionsFolder = 0, kTrash = 1 };

// The name of a run's version folder: "YYYY-MM-DD hhmmss" in local time. A second run
// within the same second gets "-2", "-3", ... after it.
QString VersionStamp(const QDateTime& when, int run_of_second = 1);
// The moment a version folder's name stands for; nullopt for any other name, so that only
// folders the program made are ever pruned.
std::optional<QDateTime> StampTime(const QString& name);
inline bool IsVersionStamp(const QString& name) { return StampTime(name).has_value(); }

// Which of the version folders `names` retention removes at `now`: those older than `days`
// days (0: no age limit) and all but the newest `count` (0: no limit). Names that are not
// stamps are never among them.
QStringList StampsToPrune(const QStringList& names, const QDateTime& now, int days, int count);

// The text of the trash's information file for a file that stood at `original` (the path
// as the trash records it: absolute for the home trash, relative to the mount's top for a
// mount's trash), trashed at `when`.
QByteArray TrashInfoText(const std::string& original, const QDateTime& when);

// The n-th name tried for `name` in the trash: the name itself first, then "stem.2.ext",
// "stem.3.ext", ... (a name starting with its only point keeps it whole).
std::string TrashCandidateName(const std::string& name, int n);

}  // namespace qv::engine
