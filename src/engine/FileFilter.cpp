// The selection filters: include patterns, the exclusion list, size limits and the date
// window, and the test each listed file goes through.
#include "engine/FileFilter.h"

#include "engine/DosDateTime.h"
#include "engine/Texts.h"
#include "platform/DosTime.h"

namespace qv::engine {

namespace {

using texts::kAllFiles;
}  // namespace

// Characters are compared exactly, so pattern and name must both be case-folded by the caller.
bool WildcardMatch(const QString& pattern, const QString& name) {
  // Greedy match with one backtrack point: the last "*" seen.
  qsizetype p = 0, n = 0, star = -1, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star >= 0) {
      // A mismatch after a star lets that star take one more character and tries again: "*ab" on
      // "aab" fails at the second "a", resumes at name index 1 and then matches. Only the last
      // star needs retrying.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

IncludePattern::IncludePattern(const QString& pattern)
    : text_(pattern), folded_(pattern.toCaseFolded()) {
  // As a plain wildcard "*.*" would demand a point in the name; this flag lets it take "README"
  // too. An empty pattern is kept out, since its zero stars would equal its zero length.
  matches_all_ =
      folded_ == kAllFiles || (!folded_.isEmpty() && folded_.count(u'*') == folded_.size());
  // The length test keeps a bare ".*" from storing an empty alternative.
  if (folded_.size() > 2 && folded_.endsWith(QStringLiteral(".*"))) {
    without_any_extension_ = folded_.chopped(2);
  }
}

bool IncludePattern::Matches(const QString& folded_name) const {
  if (matches_all_) return true;
  if (WildcardMatch(folded_, folded_name)) return true;
  return without_any_extension_ && WildcardMatch(*without_any_extension_, folded_name);
}

QString NormalizedIncludeText(const QString& text) {
  QString out = text;
  out.remove(u' ');
  return out.isEmpty() ? kAllFiles : out;
}

std::vector<IncludePattern> ParseIncludePatterns(const QString& normalized) {
  std::vector<IncludePattern> patterns;
  for (const QString& piece : normalized.split(u';')) {
    // With "*.c;;*.h" only "*.c" is kept, and a text that begins with ";" gives no pattern at all.
    if (piece.isEmpty()) break;
    patterns.emplace_back(piece);
  }
  return patterns;
}

QStringList ParseExcludeText(const QString& text) {
  QString rest = text;
  rest.remove(u' ');
  QStringList entries;
  if (rest.isEmpty()) return entries;
  // With a closing ";" the last piece of the split is empty, so dropping it loses no entry: "a;b"
  // becomes "a;b;" and splits into "a", "b" and "".
  if (!rest.endsWith(u';')) rest += u';';
  QStringList pieces = rest.split(u';');
  pieces.removeLast();  // what follows the final ";"
  for (const QString& piece : pieces) {
    if (!entries.contains(piece, Qt::CaseInsensitive)) entries.append(piece);
  }
  return entries;
}

QString UpperAsciiLetters(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
  }
  return out;
}

std::optional<int64_t> ParseSizeLimit(const QString& text) {
  if (text.isEmpty() || text.startsWith(u'0')) return std::nullopt;
  bool ok = false;
  const int64_t value = text.toLongLong(&ok);
  // A number too large for 64 bits also reads as 0; as a maximum, 0 shuts out every file that
  // isn't empty.
  return ok ? value : 0;
}

const FilterSet::Exclusion* FindExclusion(const FilterSet& filters, const QString& name) {
  if (filters.exclusions.empty()) return nullptr;
  const QString upper = UpperAsciiLetters(name);
  for (const FilterSet::Exclusion& e : filters.exclusions) {
    // An entry is plain text found anywhere in the name, not a wildcard. An empty cut is passed
    // over because every name contains it. The pointer returned lasts only as long as the
    // exclusions stay unchanged.
    if (!e.cut.isEmpty() && upper.contains(e.cut)) return &e;
  }
  return nullptr;
}

const QString kArchiveFileExclusion = QStringLiteral("Archive File");

namespace {

const QString kSystemFile = QStringLiteral("System File");
const QString kHiddenFile = QStringLiteral("Hidden File");
const QString kReadOnlyFile = QStringLiteral("Read Only File");
const QString kExcludePrefix = QStringLiteral("Exclude: ");
const QString kSizeExclusion = QStringLiteral("Size Exclusion");
const QString kDateExclusion = QStringLiteral("Date Exclusion");

// The attribute tests in their order: letter, the switch that lets such files in, reason.
struct AttributeTest {
  char letter;
  bool FilterSet::*allowed;
  const QString* reason;
};
// The order decides the reason given: a file with both "h" and "s", neither let in, is reported as
// a system file.
const AttributeTest kAttributeTests[] = {
    {'a', &FilterSet::check_archive, &kArchiveFileExclusion},
    {'s', &FilterSet::check_system, &kSystemFile},
    {'h', &FilterSet::check_hidden, &kHiddenFile},
    {'r', &FilterSet::check_read_only, &kReadOnlyFile},
};

}  // namespace

QString ExclusionReason(const FilterSet& f, const QString& name, int64_t size, uint32_t time,
                        const QString& attributes) {
  for (const AttributeTest& t : kAttributeTests) {
    if (attributes.contains(QChar(t.letter)) && !(f.*t.allowed)) return *t.reason;
  }
  if (const auto* e = FindExclusion(f, name)) return kExcludePrefix + u'"' + e->cut + u'"';
  // Both limits are inclusive: with 10 and 20 set, sizes 10 and 20 pass while 9 and 21 don't.
  if ((f.min_size && *f.min_size > size) || (f.max_size && *f.max_size < size)) {
    return kSizeExclusion;
  }
  if (f.use_dates) {
    const QDate date = DosToDateTime(time).date();
    // Only the day counts, so a file from late on the last day still passes. A time that gives no
    // valid date fails even when the window is open on both sides.
    if (!date.isValid() || (f.date_from && date < *f.date_from) ||
        (f.date_to && date > *f.date_to)) {
      return kDateExclusion;
    }
  }
  return {};
}

bool PassesQuietly(const FilterSet& f, const QString& name, int64_t size, uint32_t time,
                   const QString& attributes, bool is_link) {
  // Links are settled before replication, which therefore can't bring in a link that isn't taken.
  if (is_link && !f.take_links) return false;
  return f.replicate || ExclusionReason(f, name, size, time, attributes).isEmpty();
}

}  // namespace qv::engine
