// The compare step on its own, from records to delta rows: the time and size rules of a pair
// of files, links, times no DOS value holds, and the matching of two listings by name.
#include "engine/Compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/DosTime.h"

namespace {

using qv::engine::Action;
using qv::engine::CompareFiles;
using qv::engine::CompareHooks;
using qv::engine::CompareListings;
using qv::engine::CompareOptions;
using qv::engine::DeltaRow;
using qv::engine::TFileData;

// DOS times count in steps of two seconds, so the tests pass even seconds; an odd one could not be
// told from its neighbour.
uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
  return qv::platform::PackDosFields({year, month, day, hour, minute, second}).value;
}

// The reference time of the tables: most pairs set one side to it and move the other.
const uint32_t kNoon = Dos(2024, 5, 1, 12, 0, 0);

// Leaves the other members at their defaults, MTimeNs included, so pairs built this way are told
// apart by size and DOS time alone.
TFileData File(const QString& name, int64_t size, uint32_t time) {
  TFileData f;
  f.FileName = name;
  f.FileSize = size;
  f.FileTime = time;
  return f;
}

// The fixed size of 4 differs from the 5 given to the files named l below. Link against file pairs
// therefore also show that unequal sizes at the same time do not make a discrepancy once a link is
// involved.
TFileData Link(const QString& name, uint32_t time) {
  TFileData f = File(name, 4, time);
  f.IsLink = true;
  return f;
}

// A time before 1980: the DOS value is held at 1980, the real time is kept beside it.
TFileData Before1980(const QString& name, int64_t size, int year) {
  // Every such record gets the same FileTime, so only the flag and MTimeNs can tell 1972 from
  // 1975.
  TFileData f = File(name, size, qv::platform::kDosTime1980);
  f.OutsideDosRange = true;
  // Leap days are left out, as only the order and the wide gap matter: 1975 gives 5 * 365 * 86400
  // = 157680000 seconds, 1972 gives 63072000. Starting from int64_t keeps the product in 64 bits;
  // in int it would overflow.
  f.MTimeNs = int64_t{year - 1970} * 365 * 86400 * 1000000000;
  return f;
}

// Link texts by name, target files the listing left out, and what the step said.
class Hooks : public CompareHooks {
 public:
  // Counts down one per call: from 2 it answers true, true, false. From -1 it moves away from zero
  // and does not stop the comparison. After the false the counter stands at -1, so the caller has
  // to stop at the first false and not ask again.
  bool Proceed() override { return proceed_left-- != 0; }
  // The index is that of the source listing. Presence of the key decides; the bool stored under it
  // is not looked at.
  bool Takes(size_t index) override { return !passed_over.count(index); }
  void Matched(size_t source, size_t target) override { matched.emplace_back(source, target); }
  bool SameLinkText(const TFileData& s, const TFileData& t) override {
    // Both names must be registered, otherwise the texts count as different. The count checks come
    // first because operator[] would insert an empty text for an unknown name, and two empty texts
    // would compare equal.
    return source_links.count(s.FileName) && target_links.count(t.FileName) &&
           source_links[s.FileName] == target_links[t.FileName];
  }
  std::optional<TFileData> UnlistedTarget(const QString& name) override {
    // Noted before the lookup, so names that are not found are recorded too; the tests use this to
    // see exactly which names were asked for.
    asked_unlisted.push_back(name);
    const auto it = unlisted.find(name);
    if (it == unlisted.end()) return std::nullopt;
    return it->second;
  }
  // Keeps both names of the pair, so a test can see which target a source was held against.
  void Discrepancy(const TFileData& s, const TFileData& t) override {
    discrepancies.push_back(s.FileName + '|' + t.FileName);
  }

  int proceed_left = -1;  // how many source files may be gone through (-1: all)
  // Keyed by position in the source listing, not by name.
  std::map<size_t, bool> passed_over;
  std::map<QString, QString> source_links, target_links;
  std::map<QString, TFileData> unlisted;
  std::vector<std::pair<size_t, size_t>> matched;
  QStringList asked_unlisted;
  QStringList discrepancies;
};

// One pair per case, straight through CompareFiles without any listing, so a failure points at the
// time, size or link rules and not at the matching by name.
TEST(CompareFilesTest, TimesSizesAndLinks) {
  struct Case {
    const char* what;
    TFileData source;
    TFileData target;
    int tolerance;
    bool hour_shifts;
    bool same_link_text;
    Action expected;
  };
  // The tolerance of 10 used below lies between these two: 6 seconds apart is within it, 20
  // seconds is beyond.
  const uint32_t noon_6 = Dos(2024, 5, 1, 12, 0, 6);
  const uint32_t noon_20 = Dos(2024, 5, 1, 12, 0, 20);
  const uint32_t one_pm = Dos(2024, 5, 1, 13, 0, 0);
  // After the two records come tolerance, hour_shifts and same_link_text. Sizes 7 and 5 show how
  // the rules interact: at equal times they are a discrepancy, tolerance or not, but 6 seconds
  // apart within a tolerance of 10 they mean an update, even from the older source. With hour
  // shifts ignored, 13:00:20 against 12:00:00 is 3620 seconds, 20 away from the hour and so beyond
  // the tolerance of 2.
  const Case cases[] = {
      {"newer source", File("f", 5, noon_20), File("f", 5, kNoon), 0, false, false,
       Action::kUpdate},
      {"two seconds newer", File("f", 5, Dos(2024, 5, 1, 12, 0, 2)), File("f", 5, kNoon), 0, false,
       false, Action::kUpdate},
      {"older source", File("f", 5, kNoon), File("f", 9, noon_20), 0, false, false,
       Action::kUpToDate},
      {"the same file", File("f", 5, kNoon), File("f", 5, kNoon), 0, false, false,
       Action::kUpToDate},
      {"same time, another size", File("f", 100, kNoon), File("f", 120, kNoon), 0, false, false,
       Action::kDiscrepancy},
      {"same time, empty target", File("f", 100, kNoon), File("f", 0, kNoon), 0, false, false,
       Action::kUpdate},
      {"same time, both empty", File("f", 0, kNoon), File("f", 0, kNoon), 0, false, false,
       Action::kUpToDate},
      {"within the tolerance", File("f", 5, noon_6), File("f", 5, kNoon), 10, false, false,
       Action::kUpToDate},
      {"within the tolerance, older", File("f", 5, kNoon), File("f", 5, noon_6), 10, false, false,
       Action::kUpToDate},
      {"within the tolerance, another size", File("f", 7, noon_6), File("f", 5, kNoon), 10, false,
       false, Action::kUpdate},
      {"within the tolerance, another size, older source", File("f", 7, kNoon),
       File("f", 5, noon_6), 10, false, false, Action::kUpdate},
      {"same time, another size, with a tolerance", File("f", 7, kNoon), File("f", 5, kNoon), 10,
       false, false, Action::kDiscrepancy},
      {"beyond the tolerance", File("f", 5, noon_20), File("f", 5, kNoon), 10, false, false,
       Action::kUpdate},
      {"beyond the tolerance, older", File("f", 5, kNoon), File("f", 5, noon_20), 10, false, false,
       Action::kUpToDate},
      {"an hour apart", File("f", 5, one_pm), File("f", 5, kNoon), 2, false, false,
       Action::kUpdate},
      {"an hour apart, hour shifts ignored", File("f", 5, one_pm), File("f", 5, kNoon), 2, true,
       false, Action::kUpToDate},
      {"an hour and 20 s apart, hour shifts ignored", File("f", 5, Dos(2024, 5, 1, 13, 0, 20)),
       File("f", 5, kNoon), 2, true, false, Action::kUpdate},
      // DOS values past 2043 set the top bit: they still count as later.
      {"2050 against 2040", File("f", 5, Dos(2050, 1, 1, 0, 0, 0)),
       File("f", 5, Dos(2040, 1, 1, 0, 0, 0)), 0, false, false, Action::kUpdate},
      {"2040 against 2050", File("f", 5, Dos(2040, 1, 1, 0, 0, 0)),
       File("f", 5, Dos(2050, 1, 1, 0, 0, 0)), 0, false, false, Action::kUpToDate},
      // Times before 1980 share one DOS value: their real times decide.
      {"1975 against 1972", Before1980("f", 5, 1975), Before1980("f", 5, 1972), 0, false, false,
       Action::kUpdate},
      {"1972 against 1975", Before1980("f", 5, 1972), Before1980("f", 5, 1975), 0, false, false,
       Action::kUpToDate},
      {"1975 against 1975", Before1980("f", 5, 1975), Before1980("f", 5, 1975), 0, false, false,
       Action::kUpToDate},
      {"1975, other sizes", Before1980("f", 5, 1975), Before1980("f", 6, 1975), 0, false, false,
       Action::kDiscrepancy},
      {"1975 against 2024", Before1980("f", 5, 1975), File("f", 5, kNoon), 0, false, false,
       Action::kUpToDate},
      {"2024 against 1975", File("f", 5, kNoon), Before1980("f", 5, 1975), 0, false, false,
       Action::kUpdate},
      {"1975 against 1972 with a tolerance", Before1980("f", 5, 1975), Before1980("f", 5, 1972), 10,
       false, false, Action::kUpdate},
      // A link replaces an older or equal file; a file always replaces a link.
      {"link over an older file", Link("l", noon_20), File("l", 5, kNoon), 0, false, false,
       Action::kUpdate},
      {"link over a file of its time", Link("l", kNoon), File("l", 5, kNoon), 0, false, false,
       Action::kUpdate},
      {"link against a newer file", Link("l", kNoon), File("l", 5, noon_20), 0, false, false,
       Action::kUpToDate},
      {"file over a newer link", File("l", 5, kNoon), Link("l", noon_20), 0, false, false,
       Action::kUpdate},
      {"two links, same text, same time", Link("l", kNoon), Link("l", kNoon), 0, false, true,
       Action::kUpToDate},
      {"two links, same text, newer source", Link("l", noon_20), Link("l", kNoon), 0, false, true,
       Action::kUpdate},
      {"two links, other texts, older source", Link("l", kNoon), Link("l", noon_20), 0, false,
       false, Action::kUpdate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so link texts set for one do not carry over to the next.
    Hooks hooks;
    // Without entries SameLinkText answers false, which is what the case with other texts relies
    // on. The key l is the name shared by the link cases.
    if (c.same_link_text) {
      hooks.source_links["l"] = "to";
      hooks.target_links["l"] = "to";
    }
    CompareOptions options;
    options.time_tolerance = c.tolerance;
    options.hour_shifts = c.hour_shifts;
    EXPECT_EQ(CompareFiles(c.source, c.target, options, hooks), c.expected);
  }
}

// The rows of listings, each row as action, name, target name, "new" or "old".
QStringList Rows(const std::vector<DeltaRow>& rows) {
  QStringList out;
  for (const DeltaRow& row : rows) {
    // Actions other than these three turn into "?", so a row that should not have been made, such
    // as one for an up-to-date pair, shows up as a mismatch.
    const char* action = row.action == Action::kAdd      ? "add"
                         : row.action == Action::kUpdate ? "update"
                         : row.action == Action::kLeave  ? "leave"
                                                         : "?";
    // A source a.txt replacing A.TXT reads "update a.txt>A.TXT old". The arg call with several
    // texts fills the places in one pass, so a percent sign in a name is not taken for a place
    // marker.
    out << QString("%1 %2>%3 %4")
               .arg(action, row.Name(), row.target_name, row.IsNew() ? "new" : "old");
  }
  return out;
}

// Runs whole listings through CompareListings and checks the rows together with the bookkeeping of
// which target files were matched.
TEST(CompareListingsTest, MatchingAndSwitches) {
  struct Case {
    const char* what;
    std::vector<TFileData> sources;
    std::vector<TFileData> targets;
    bool ignore_case;
    bool add_files;
    bool update_files;
    QStringList rows;
    // One flag per target file in the order of targets, 1 where a source file was matched to it.
    // It says nothing of whether a row came out: an up-to-date pair is taken as well.
    std::vector<char> taken;
  };
  // A minute after noon, well over the two-second step, so these sources are newer with no
  // tolerance set.
  const uint32_t later = Dos(2024, 5, 1, 12, 1, 0);
  // Rows come in the order of the sources, whatever the order of the targets. In the case of a and
  // A against a lone A, a is first, finds no exact name and takes A regardless of case; the source
  // A then finds nothing free and becomes an add. A switched-off action still yields a row, marked
  // leave, and an old one keeps its target taken.
  const Case cases[] = {
      {"a new file", {File("a", 1, kNoon)}, {}, false, true, true, {"add a>a new"}, {}},
      {"a newer source",
       {File("a", 1, later)},
       {File("a", 1, kNoon)},
       false,
       true,
       true,
       {"update a>a old"},
       {1}},
      {"up to date, and a target file of its own",
       {File("a", 1, kNoon)},
       {File("a", 1, kNoon), File("x", 1, kNoon)},
       false,
       true,
       true,
       {},
       {1, 0}},
      {"case differs, case-sensitive target",
       {File("Report.TXT", 1, later)},
       {File("report.txt", 1, kNoon)},
       false,
       true,
       true,
       {"add Report.TXT>Report.TXT new"},
       {0}},
      {"case differs, case-blind target",
       {File("Report.TXT", 1, later)},
       {File("report.txt", 1, kNoon)},
       true,
       true,
       true,
       {"update Report.TXT>report.txt old"},
       {1}},
      {"case-blind target: the exact name first",
       {File("a", 1, later)},
       {File("A", 1, kNoon), File("a", 1, kNoon)},
       true,
       true,
       true,
       {"update a>a old"},
       {0, 1}},
      {"case-blind target: each target file matched once",
       {File("a", 1, later), File("A", 1, later)},
       {File("A", 1, kNoon)},
       true,
       true,
       true,
       {"update a>A old", "add A>A new"},
       {1}},
      {"listings in another order",
       {File("b", 1, later), File("a", 1, later)},
       {File("a", 1, kNoon), File("b", 1, kNoon)},
       false,
       true,
       true,
       {"update b>b old", "update a>a old"},
       {1, 1}},
      {"adding switched off",
       {File("n", 1, kNoon), File("u", 1, later)},
       {File("u", 1, kNoon)},
       false,
       false,
       true,
       {"leave n>n new", "update u>u old"},
       {1}},
      {"updating switched off",
       {File("n", 1, kNoon), File("u", 1, later)},
       {File("u", 1, kNoon)},
       false,
       true,
       false,
       {"add n>n new", "leave u>u old"},
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hooks hooks;
    CompareOptions options;
    options.names_ignore_case = c.ignore_case;
    options.add_files = c.add_files;
    options.update_files = c.update_files;
    const auto out = CompareListings(c.sources, c.targets, options, hooks);
    EXPECT_EQ(Rows(out.rows), c.rows);
    EXPECT_EQ(out.target_taken, c.taken);
    // These hooks never stop the comparison, so the whole source listing must have been gone
    // through.
    EXPECT_EQ(out.consumed, c.sources.size());
    // The count is kept apart from the flags, so the two are checked against each other.
    EXPECT_EQ(out.taken_count, size_t(std::count(c.taken.begin(), c.taken.end(), 1)));
    // look_up_unlisted is left at its default here, so not even a source without a target may lead
    // to a question.
    EXPECT_TRUE(hooks.asked_unlisted.isEmpty());
  }
}

TEST(CompareListingsTest, RowsCarryTheRecordsAndFolders) {
  TFileData source = File("a.txt", 7, Dos(2024, 5, 1, 12, 0, 10));
  // Finer than the two-second step of a DOS time: a row that worked out MTimeNs from FileTime,
  // rather than carrying it along, would lose these digits.
  source.MTimeNs = 1714557610123456789;
  source.AttrLetters = "r";
  Hooks hooks;
  CompareOptions options;
  // Needed for a.txt to meet A.TXT; otherwise the row would be an add without a target size.
  options.names_ignore_case = true;
  options.source_folder = "/s/";
  options.target_folder = "/t/";
  const TFileData target = File("A.TXT", 1, kNoon);
  const auto out = CompareListings(std::vector{source}, std::vector{target}, options, hooks);
  // Asserted, since rows[0] is read next and would be out of range on an empty result.
  ASSERT_EQ(out.rows.size(), 1u);
  const DeltaRow& row = out.rows[0];
  EXPECT_EQ(row.action, Action::kUpdate);
  // The row's size is that of the source, 7; the 1 byte of the file to be replaced is kept apart
  // in target_size.
  EXPECT_EQ(row.Size(), 7);
  EXPECT_EQ(row.DosTime(), source.FileTime);
  EXPECT_EQ(row.MTimeNs(), source.MTimeNs);
  EXPECT_EQ(row.source.AttrLetters, "r");
  EXPECT_FALSE(row.IsLink());
  ASSERT_TRUE(row.target_size.has_value());
  EXPECT_EQ(*row.target_size, 1);
  // The target's own spelling is kept, so the update goes to the file that is there and not to a
  // second one named in the source's case.
  EXPECT_EQ(row.target_name, "A.TXT");
  EXPECT_EQ(row.source_folder, "/s/");
  EXPECT_EQ(row.target_folder, "/t/");
  EXPECT_TRUE(row.source_path.empty());
  EXPECT_EQ(hooks.matched, (std::vector<std::pair<size_t, size_t>>{{0, 0}}));
}

TEST(CompareListingsTest, DiscrepanciesLinksAndPassedOverFiles) {
  Hooks hooks;
  // Index 1 is the source file named skipped.
  hooks.passed_over[1] = true;
  hooks.source_links["same"] = "x";
  hooks.target_links["same"] = "x";
  hooks.source_links["other"] = "x";
  hooks.target_links["other"] = "y";
  const std::vector sources = {File("d", 100, kNoon), File("skipped", 1, kNoon),
                               Link("same", kNoon), Link("other", kNoon)};
  // In another order than the sources, so that index pairs in the result cannot come out right by
  // mere position. The time 0 makes the target skipped older than its source: were that source not
  // passed over, an update row would appear.
  const std::vector targets = {File("skipped", 1, 0), Link("same", kNoon), File("d", 120, kNoon),
                               Link("other", kNoon)};
  const auto out = CompareListings(sources, targets, CompareOptions{}, hooks);
  // One row from four sources: d is a discrepancy, skipped is passed over, same has equal text and
  // time, and only the text of other differs.
  EXPECT_EQ(Rows(out.rows), QStringList{"update other>other old"});
  EXPECT_EQ(hooks.discrepancies, QStringList{"d|d"});
  // A file passed over takes no target file: its namesake stays unmatched.
  EXPECT_EQ(out.target_taken, (std::vector<char>{0, 1, 1, 1}));
  // Pairs are source index, then target index. Matched is told of d and same too, although neither
  // gives a row.
  EXPECT_EQ(hooks.matched, (std::vector<std::pair<size_t, size_t>>{{0, 2}, {2, 1}, {3, 3}}));
}

TEST(CompareListingsTest, TargetFilesLeftOutOfTheListing) {
  Hooks hooks;
  // Each entry leads to a different outcome against its source: older is half an hour behind and
  // is updated, newer is an hour ahead and gives no row, and odd has the same time but 2 bytes
  // against 1, a discrepancy. The source none has no entry and stays an add.
  hooks.unlisted["older"] = File("older", 1, kNoon);
  hooks.unlisted["newer"] = File("newer", 1, Dos(2024, 5, 1, 13, 0, 0));
  hooks.unlisted["odd"] = File("odd", 2, kNoon);
  const std::vector sources = {File("older", 1, Dos(2024, 5, 1, 12, 30, 0)),
                               File("newer", 1, kNoon), File("odd", 1, kNoon),
                               File("none", 1, kNoon), File("listed", 1, kNoon)};
  const std::vector targets = {File("listed", 1, kNoon)};
  CompareOptions options;
  options.look_up_unlisted = true;
  const auto out = CompareListings(sources, targets, options, hooks);
  EXPECT_EQ(Rows(out.rows), (QStringList{"update older>older old", "add none>none new"}));
  EXPECT_EQ(hooks.discrepancies, QStringList{"odd|odd"});
  // Only names without a listed target file are looked for.
  EXPECT_EQ(hooks.asked_unlisted, (QStringList{"older", "newer", "odd", "none"}));

  // Not asked for: a new file whatever stands there.
  Hooks plain;
  plain.unlisted = hooks.unlisted;
  const auto without = CompareListings(sources, targets, CompareOptions{}, plain);
  // older, newer, odd and none each give a row now; listed is still matched in the listing and up
  // to date.
  EXPECT_EQ(without.rows.size(), 4u);
  EXPECT_TRUE(plain.asked_unlisted.isEmpty());
}

TEST(CompareListingsTest, AStopEndsTheComparisonWhereItCame) {
  Hooks hooks;
  // Lets a and b through; the third question is answered with false, before c is compared.
  hooks.proceed_left = 2;
  const std::vector sources = {File("a", 1, kNoon), File("b", 1, kNoon), File("c", 1, kNoon)};
  const std::vector targets = {File("c", 1, kNoon)};
  const auto out = CompareListings(sources, targets, CompareOptions{}, hooks);
  // Tells the caller how far the comparison came: the sources from this index on were not looked
  // at.
  EXPECT_EQ(out.consumed, 2u);
  EXPECT_EQ(Rows(out.rows), (QStringList{"add a>a new", "add b>b new"}));
  // c stands in both listings, yet its target stays untaken because the stop came first. An
  // untaken target after a stop is therefore no proof that the source lacks the file. The braces
  // make a vector of one element, 0, not an empty one.
  EXPECT_EQ(out.target_taken, std::vector<char>{0});
  EXPECT_EQ(out.taken_count, 0u);
}

}  // namespace
