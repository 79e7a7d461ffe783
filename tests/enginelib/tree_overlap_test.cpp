// How two trees lie, told by the folders' identities: links and spellings of a path do not
// hide an overlap, and a target the run has still to create is judged by its existing parents.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include "engine/TreeOverlap.h"

namespace qv::engine {
namespace {

TEST(TreeOverlapTest, FoldersAreJudgedByIdentityNotBySpelling) {
  QTemporaryDir dir;
  const QString r = dir.path();
  QDir().mkpath(r + "/music/rock");
  QDir().mkpath(r + "/backup");
  ASSERT_EQ(::symlink((r + "/music").toUtf8().constData(), (r + "/link-to-music").toUtf8()), 0);
  ASSERT_EQ(::symlink((r + "/music/rock").toUtf8().constData(), (r + "/backup/rock-link").toUtf8()),
            0);
  platform::Platform& fs = platform::DefaultPlatform();
  struct Case {
    const char* source;
    const char* target;
    TreeOverlap overlap;
  } cases[] = {
      {"/music", "/backup", TreeOverlap::kApart},
      {"/music", "/music", TreeOverlap::kSourceInsideTarget},
      {"/music", "/music/", TreeOverlap::kSourceInsideTarget},
      {"/music/rock", "/music", TreeOverlap::kSourceInsideTarget},
      {"/music", "/music/rock/new/deeper", TreeOverlap::kTargetInsideSource},  // not made yet
      {"/link-to-music/rock", "/music", TreeOverlap::kSourceInsideTarget},
      {"/music", "/link-to-music/../music/rock", TreeOverlap::kTargetInsideSource},
      {"/backup/rock-link", "/music", TreeOverlap::kSourceInsideTarget},
      {"/music", "/backup/rock-link", TreeOverlap::kTargetInsideSource},
      {"", "/music", TreeOverlap::kApart},
  };
  for (const Case& c : cases) {
    for (bool subs : {true, false}) {
      const QString source = *c.source ? r + c.source : QString();
      EXPECT_EQ(OverlapOf(fs, source, r + c.target, subs), c.overlap)
          << c.source << " into " << c.target << (subs ? " with" : " without") << " sub-folders";
    }
  }
}

}  // namespace
}  // namespace qv::engine
