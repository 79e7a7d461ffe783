// The selection filters in the form a listing applies them: the option texts read once
// per listing and turned into patterns, limits and a date window, plus the pure matching
// rules. The window's `PassesFilters` decides with them and reports.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv::engine {

// An include pattern matched the way the program's wildcards work: "*" any run of
// characters, "?" one character, letter case ignored; "*.*" takes every name, and a
// pattern ending in ".*" also takes the name without that extension.
class IncludePattern {
 public:
  explicit IncludePattern(const QString& pattern);
  // The name must be case-folded already (QString::toCaseFolded).
  bool Matches(const QString& folded_name) const;
  bool MatchesAll() const { return matches_all_; }
  const QString& Text() const { return text_; }

 private:
  QString text_;
  QString folded_;
  std::optional<QString> without_any_extension_;  // "abc.*" also matches "abc"
  bool matches_all_ = false;
};

// The include box's text without blanks, an empty text read as "*.*".
QString NormalizedIncludeText(const QString& text);
// The patterns of a normalized include text: split at ";", an empty piece ends the list.
std::vector<IncludePattern> ParseIncludePatterns(const QString& normalized);

// The exclusion entries of an exclude box's text: blanks removed, ";" appended when
// missing, split at every ";", each piece once (letter case ignored); empty text gives none.
QStringList ParseExcludeText(const QString& text);

// Upper case for the letters a to z only (the exclusion test ignores other letters' case).
QString UpperAsciiLetters(const QString& text);

// A size limit text: empty or beginning with "0" sets none; other texts are read as a
// decimal number, a text that is not a number reading as 0.
std::optional<int64_t> ParseSizeLimit(const QString& text);

// True when the name matches the wildcard text (used by the pattern class).
bool WildcardMatch(const QString& folded_pattern, const QString& folded_name);

// Everything a listing needs to test its files, read from the option controls once.
struct FilterSet {
  bool replicate = false;  // DeleteUnmatched with ReplicateFolders: every file is taken
  bool check_archive = true;
  bool check_system = true;
  bool check_hidden = true;
  bool check_read_only = true;
  struct Exclusion {
    QString cut;  // the entry in upper case, cut to its first 25 characters
  };
  std::vector<Exclusion> exclusions;
  std::optional<int64_t> min_size;
  std::optional<int64_t> max_size;
  bool use_dates = false;
  std::optional<QDate> date_from;  // unset: the window is open on that side
  std::optional<QDate> date_to;
  bool use_compression = false;
  // Links are listed (to be copied as links); else a source link is excluded as "Link" and
  // a target link is left alone. Archives never hold links.
  bool take_links = true;
  bool same_source_and_target = false;
  QString archive_name;  // the current archive when compressing, else empty
};

// The first exclusion found in the name, or nullptr.
const FilterSet::Exclusion* FindExclusion(const FilterSet& filters, const QString& name);

// Empty when a listed file passes the filters (links aside); else the reason of the first
// test it fails, as the Excluded list names it: its attributes in the order archive, system,
// hidden, read-only, then the exclusions, the size limits and the date window.
QString ExclusionReason(const FilterSet& filters, const QString& name, int64_t size,
                        uint32_t time, const QString& attributes);
// The reason of a file left out for its archive attribute (its date is shown without a time).
extern const QString kArchiveFileExclusion;
// Whether a file takes part in a listing, links and replication included, without a reason.
bool PassesQuietly(const FilterSet& filters, const QString& name, int64_t size, uint32_t time,
                   const QString& attributes, bool is_link);

}  // namespace qv::engine
