#include "engine/DeletionCount.h"

#include <QSet>

#include "engine/WalkedFolders.h"
#include "platform/PathNames.h"
#include "platform/QtText.h"

namespace qv::engine {

namespace {

// Pairs of folders listed ahead while the deletion is counted.
constexpr std::size_t kPlanAheadPairs = 8;


bool IsListedFile(const platform::DirEntry& e) {
  return (e.kind == platform::EntryKind::kFile || e.link) && !e.name.empty() &&
         !platform::IsTempName(e.name);
}

}  // namespace

int64_t CountTreeFiles(platform::Platform& fs, const QString& folder,
                       const DeletionCountRules& rules) {
  auto listed = fs.ListFolder(Std(folder));
  if (!listed.ok()) return 0;
  int64_t count = 0;
  for (const platform::DirEntry& entry : listed.value) {
    if (entry.kind != platform::EntryKind::kFolder) {
      ++count;
      continue;
    }
    const QString sub = WithSeparator(folder) + Q(entry.name) + QLatin1Char('/');
    // What no deletion takes (the program's own folders, a kept tree) holds nothing doomed.
    if (rules.protected_folder(sub) || IsProgramTempFolder(fs, sub, rules.temp_folder) ||
        rules.kept_out_of_tree(sub))
      continue;
    if (fs.SameFileSystem(Std(folder), Std(sub))) count += CountTreeFiles(fs, sub, rules);
  }
  return count;
}

DeletionCount CountDeletion(platform::Platform& fs, const FolderQueue& queue,
                            const DeletionCountRules& rules) {
  DeletionCount count;
  // The pairs of this item, in the order the walk takes them (a folder before the folders
  // below it). A target sub-folder that is no pair's goes as a whole, with all in it.
  const std::size_t pairs = queue.PairsOfItem();
  QSet<QString> queued;
  for (std::size_t i = 0; i < pairs; ++i) queued.insert(WithSeparator(queue[i].target));
  for (std::size_t i = 0; i < pairs; ++i) {
    if (rules.list_ahead && i % kPlanAheadPairs == 0) {
      std::vector<std::string> folders;
      for (std::size_t k = i; k < pairs && k < i + kPlanAheadPairs; ++k) {
        folders.push_back(Std(queue[k].source));
        folders.push_back(Std(queue[k].target));
      }
      rules.list_ahead(folders);
    }
    const QString source = WithSeparator(queue[i].source);
    const QString target = WithSeparator(queue[i].target);
    if (rules.protected_folder(target)) continue;
    auto source_listing = fs.ListFolder(Std(source));
    auto target_listing = fs.ListFolder(Std(target));
    // A source folder that cannot be listed keeps its target copy whole (and the walk leaves
    // out what lies below it); a target folder that is not there holds nothing to delete.
    if (!source_listing.ok() || !target_listing.ok()) continue;
    const bool fold_case = fs.NamesIgnoreCase(Std(target));
    QSet<QString> names;
    QSet<QString> folded;
    for (const platform::DirEntry& e : source_listing.value) {
      if (!IsListedFile(e) || !rules.takes_part(e)) continue;
      names.insert(Q(e.name));
      if (fold_case) folded.insert(Q(e.name).toCaseFolded());
    }
    // A source folder with nothing that takes part leaves its target folder's files alone,
    // unless replication compares it all the same.
    if (!names.isEmpty() || rules.replicate) {
      for (const platform::DirEntry& e : target_listing.value) {
        if (!IsListedFile(e) || !rules.takes_part(e)) continue;
        ++count.files;
        const QString name = Q(e.name);
        if (!names.contains(name) && (!fold_case || !folded.contains(name.toCaseFolded())))
          ++count.doomed;
      }
    }
    if (!rules.with_sub_folders) continue;
    for (const platform::DirEntry& e : target_listing.value) {
      if (e.kind != platform::EntryKind::kFolder || e.link) continue;
      if (!WalksSubFolder(e.name, rules.hidden_folders)) continue;
      const QString sub = target + Q(e.name) + QLatin1Char('/');
      if (queued.contains(sub) || rules.protected_folder(sub)) continue;
      if (IsProgramTempFolder(fs, sub, rules.temp_folder)) continue;
      // The root's versions folder is never unmatched; one further down is data.
      if (i == 0 && e.name == kVersionsFolderName) continue;
      const int64_t n = CountTreeFiles(fs, sub, rules);
      count.files += n;
      count.doomed += n;
    }
  }
  return count;
}

}  // namespace qv::engine
