// The compare step of a folder pair: the source listing against the target listing, giving
// the delta rows (the files to add or update) as typed records. It touches no file itself:
// what needs the file system (the texts of links, a target file the listing left out) and
// what the run says about a file comes in through CompareHooks.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/RunTypes.h"

namespace qv::engine {

// What one step of a run (the copy of a file or link, a file's access check, a folder pair's
// synchronization) came to. The values are those the steps always used.
enum class StepResult {
  kDone = 0,
  kFailed = 1,
  kIgnored = 2,        // the user chose to go on without the file
  kAbandonFolder = 3,  // the rest of the folder pair is not done; the run goes on
  kStopped = 4,        // the run ends
};

// What the comparison settles for a source file.
enum class Action {
  kAdd,          // no target file of its name: copied there
  kUpdate,       // the target file of its name is older (or empty, or another link): replaced
  kLeave,        // an add or update that is switched off: listed, nothing done
  kDiscrepancy,  // the very same time as the target file, another size: said, never copied
  kUpToDate,     // the same file, or the target's is newer: no row
};

// One row of the delta list: a source file to add or update, and where it goes.
struct DeltaRow {
  Action action = Action::kAdd;  // kAdd, kUpdate or kLeave
  TFileData source;
  // The size of the target file it replaces (also for a kLeave update), unset for a new file.
  std::optional<int64_t> target_size;
  // The name it takes in the target: the matched target file's, whose letter case may differ
  // from the source's on a case-blind target; else the source's own.
  QString target_name;
  // The folders of the pair, with a trailing separator.
  QString source_folder;
  QString target_folder;
  // The native paths of the copy, once worked out for a copy ahead (empty before).
  std::string source_path;
  std::string target_path;

  const QString& Name() const { return source.FileName; }
  int64_t Size() const { return source.FileSize; }
  uint32_t DosTime() const { return source.FileTime; }
  int64_t MTimeNs() const { return source.MTimeNs; }
  // The source is a link, made again as a link.
  bool IsLink() const { return source.IsLink; }
  // No target file stands at the name: an addition (else an update).
  bool IsNew() const { return !target_size.has_value(); }
};

struct CompareOptions {
  // Whether new files are added and older target files updated; a row switched off is
  // listed as kLeave.
  bool add_files = true;
  bool update_files = true;
  // Times within this many seconds are the same moment (0: none).
  int time_tolerance = 0;
  // Times an hour apart (within the tolerance) are the same moment too: a FAT or network
  // target that shows its times shifted by a daylight-saving change.
  bool hour_shifts = false;
  // The target folder tells names apart without regard to letter case.
  bool names_ignore_case = false;
  // A source file without a listed target file of its name asks the hooks for an unlisted
  // one (the filters left some target files out of the listing).
  bool look_up_unlisted = false;
  // The folders stamped on the rows, with a trailing separator.
  QString source_folder;
  QString target_folder;
};

// What the compare step asks of its caller and tells it, in the order of the source files.
class CompareHooks {
 public:
  virtual ~CompareHooks() = default;
  // Asked before each source file: false ends the comparison there (that file and the
  // rest are not gone through).
  virtual bool Proceed() { return true; }
  // Whether the source file at `index` is compared at all (false: passed over, no row).
  virtual bool Takes(size_t index) { return true; }
  // A target file was found for a source file of its name (before the two are compared).
  virtual void Matched(size_t source_index, size_t target_index) {}
  // Whether two links hold the same text; false when either cannot be read.
  virtual bool SameLinkText(const TFileData& source, const TFileData& target) { return false; }
  // The target file of this name that the listing left out, when one stands there (not a
  // folder).
  virtual std::optional<TFileData> UnlistedTarget(const QString& name) { return std::nullopt; }
  // A source file and its target file of the very same time and another size.
  virtual void Discrepancy(const TFileData& source, const TFileData& target) {}
};

// A source file against the target file of its name: kUpdate, kDiscrepancy or kUpToDate.
// A pair of which one is a link is settled by the link rules (SameLinkText for two links).
Action CompareFiles(const TFileData& source, const TFileData& target, const CompareOptions& options,
                    CompareHooks& hooks);

struct CompareOutcome {
  std::vector<DeltaRow> rows;  // in the order of the source files
  // The source files gone through: all of them unless Proceed ended the comparison.
  size_t consumed = 0;
  // Per target file, whether a source file matched it.
  std::vector<char> target_taken;
  size_t taken_count = 0;
};

// A listing as the compare step reads it: its files by index, the record of one made when it
// is asked for (a pane keeps its entries packed; a copy of every record would double what a
// large folder's listing holds).
class ListingView {
 public:
  virtual ~ListingView() = default;
  virtual size_t Count() const = 0;
  virtual QString Name(size_t index) const = 0;
  virtual TFileData At(size_t index) const = 0;
};

// A listing held as records.
class SpanListing final : public ListingView {
 public:
  explicit SpanListing(std::span<const TFileData> records) : records_(records) {}
  size_t Count() const override { return records_.size(); }
  QString Name(size_t index) const override { return records_[index].FileName; }
  TFileData At(size_t index) const override { return records_[index]; }

 private:
  std::span<const TFileData> records_;
};

// The delta rows of two listings. Names match exactly, or without regard to letter case on
// a case-blind target, where a target file of exactly the same name is preferred; each
// target file is matched once, the first free one of its name.
CompareOutcome CompareListings(const ListingView& sources, const ListingView& targets,
                               const CompareOptions& options, CompareHooks& hooks);
CompareOutcome CompareListings(std::span<const TFileData> sources,
                               std::span<const TFileData> targets, const CompareOptions& options,
                               CompareHooks& hooks);

}  // namespace qv::engine
