// What the deletion of a batch item's (or pair's) unmatched items will take, counted on the
// target as it stands before anything of the item is copied: the files the replication would
// delete, at any depth, against the target's files that take part in the run. The
// mass-deletion guard judges the share.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/FolderQueue.h"
#include "platform/Platform.h"

namespace qv::engine {

struct DeletionCountRules {
  // Replicate Folders: every target file of a walked folder is compared, also where the
  // source folder has nothing that takes part.
  bool replicate = false;
  bool hidden_folders = false;  // hidden folders are walked (hidden items taken)
  bool with_sub_folders = true;
  // Whether a listed file takes part in the run (the listing's filters, without reports).
  std::function<bool(const platform::DirEntry&)> takes_part;
  // A folder (with a trailing separator) that no deletion enters: kept trees, the source
  // inside the target, the program's folders.
  std::function<bool(const QString&)> protected_folder;
  // A folder below an unmatched folder that is kept out of its deletion (its files count
  // as neither doomed nor the target's).
  std::function<bool(const QString&)> kept_out_of_tree;
  // The program's temporary folder, never counted.
  QString temp_folder;
  // Called with the next pairs' folders before they are listed (to have them read ahead).
  std::function<void(const std::vector<std::string>&)> list_ahead;
};

struct DeletionCount {
  int64_t doomed = 0;  // files the deletion would take
  int64_t files = 0;   // the target's files the run takes part in (those it could delete)
};

// The files below a folder on its own file system, kept-out folders left out.
int64_t CountTreeFiles(platform::Platform& fs, const QString& folder,
                       const DeletionCountRules& rules);
// Counts the item at the front of the queue (its pairs up to the first end mark). Names
// match as the comparison matches them: exactly, unless the target folder's file system is
// blind to letter case.
DeletionCount CountDeletion(platform::Platform& fs, const FolderQueue& queue,
                            const DeletionCountRules& rules);

}  // namespace qv::engine
