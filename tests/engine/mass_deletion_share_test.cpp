// The mass-deletion guard judges the share of the target tree's files a replicate would
// delete; the files the walk already saw in the target folders spare it counting the tree
// when they show the share to be small. The guard must come out exactly as a count of the
// whole tree says: unmatched files in walked folders, in folders the source lacks, and the
// share right at the limit.
#include <gtest/gtest.h>

#include "ui/DelTFrm.h"
#include "engine/RunFixture.h"
#include "form/Services.h"

namespace qv::test {
namespace {

struct ShareCase {
  const char* what;
  int matched;        // files in both trees (walked folders)
  int unmatched;      // target files the source lacks, in walked folders
  int target_only;    // files in a target folder the source lacks
  bool mass_warning;  // the guard's question instead of the countdown
  const char* count;  // the guard's "N of the target's M files" when it asks
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.what; }

class MassDeletionShareTest : public RunTest, public ::testing::WithParamInterface<ShareCase> {
 protected:
  ~MassDeletionShareTest() override { form::Services::App().OnModalStarted = nullptr; }
};

TEST_P(MassDeletionShareTest, TheGuardAsksExactlyWhenTheWholeTreeCountSaysSo) {
  const ShareCase& c = GetParam();
  for (int i = 0; i < c.matched; ++i) {
    const QString name = QString("/f%1/m%2.txt").arg(i % 4).arg(i);
    WriteFile(src + name, "same", t_new);
    WriteFile(dst + name, "same", t_new);
  }
  for (int i = 0; i < c.unmatched; ++i)
    WriteFile(dst + QString("/f%1/u%2.txt").arg(i % 4).arg(i), "extra", t_old);
  for (int i = 0; i < c.target_only; ++i)
    WriteFile(dst + QString("/gone/t%1.txt").arg(i), "extra", t_old);
  form->SetDeleteUnmatchedQuietly(true);
  form->DeleteUnmatched.SetTag(5);
  form->ReplicateFolders.SetChecked(true);

  int warnings = 0;
  bool countdown = false;
  QString count;
  form::Services::App().OnModalStarted = [&](form::Form& f) {
    if (auto* w = dynamic_cast<engine::TFileDelTimer*>(&f)) {
      ++warnings;
      countdown = w->Timer1.TimerEnabled();
      count = w->Label5.Caption();
      w->Button2.Click();  // keep everything
    }
  };
  Synchronize();

  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(countdown, !c.mass_warning);
  if (c.mass_warning) {
    EXPECT_EQ(count, c.count);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shares, MassDeletionShareTest,
    ::testing::Values(
        ShareCase{"most of the walked files", 50, 100, 0, true, "100 of the target's 150 files"},
        ShareCase{"a small share of the walked files", 150, 100, 0, false, ""},
        ShareCase{"exactly the limit", 100, 100, 0, false, ""},
        ShareCase{"just above the limit", 99, 100, 0, true, "100 of the target's 199 files"},
        ShareCase{"mostly in a folder the walk never lists", 20, 80, 30, true,
                  "110 of the target's 130 files"}),
    [](const ::testing::TestParamInfo<ShareCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(*p) ? *p : '_';
      return name;
    });

}  // namespace
}  // namespace qv::test
