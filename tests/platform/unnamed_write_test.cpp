// Writers of likely new files: made unnamed and linked under their name only when committed,
// whatever appeared at the name meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempFolder.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

using testing::Exists;
using testing::ReadAll;
using testing::TempFolder;

WriteOptions LikelyNew() {
  WriteOptions options;
  options.likely_new = true;
  return options;
}

int Entries(const std::string& folder) {
  int n = 0;
  for (const auto& e : PosixPlatform().ListFolder(folder).value) n += e.name.empty() ? 0 : 1;
  return n;
}

TEST(UnnamedWriteTest, TheFileShowsUnderItsNameOnlyWhenCommitted) {
  TempFolder dir;
  PosixPlatform fs;
  const std::string path = dir / "new.txt";
  auto made = fs.CreateTempSibling(path, LikelyNew());
  ASSERT_TRUE(made.ok());
  ASSERT_EQ(made.value->Write("content", 7), kOk);
  EXPECT_EQ(Entries(dir.Path()), 0);  // nothing under any name yet
  ASSERT_EQ(made.value->Commit(1'600'000'000'000'000'000LL, 0640), kOk);
  EXPECT_EQ(ReadAll(path), "content");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'600'000'000);
  EXPECT_EQ(Entries(dir.Path()), 1);
}

TEST(UnnamedWriteTest, WhatAppearedMeanwhileIsReplacedOrRefusedAndDiscardLeavesNothing) {
  TempFolder dir;
  PosixPlatform fs;
  // A file that appeared after the writer was made is replaced, as by any copy.
  const std::string appeared = dir / "appeared.txt";
  auto a = fs.CreateTempSibling(appeared, LikelyNew());
  ASSERT_TRUE(a.ok());
  a.value->Write("new", 3);
  dir.Write("appeared.txt", "someone else's");
  ASSERT_EQ(a.value->Commit(std::nullopt, 0644), kOk);
  EXPECT_EQ(ReadAll(appeared), "new");
  EXPECT_EQ(Entries(dir.Path()), 1);  // no temporary left beside it

  // A read-only file that appeared is never replaced.
  const std::string locked = dir / "locked.txt";
  auto b = fs.CreateTempSibling(locked, LikelyNew());
  ASSERT_TRUE(b.ok());
  b.value->Write("new", 3);
  chmod(dir.Write("locked.txt", "kept").c_str(), 0444);
  EXPECT_EQ(b.value->Commit(std::nullopt, 0644), EACCES);
  EXPECT_EQ(ReadAll(locked), "kept");

  // Discarded before its commit: nothing of it anywhere.
  auto c = fs.CreateTempSibling(dir / "dropped.txt", LikelyNew());
  ASSERT_TRUE(c.ok());
  c.value->Write("x", 1);
  c.value->Discard();
  EXPECT_FALSE(Exists(dir / "dropped.txt"));
  EXPECT_EQ(Entries(dir.Path()), 2);
}

}  // namespace
}  // namespace qv::platform
