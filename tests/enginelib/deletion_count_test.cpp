// The deletion count the mass-deletion guard judges, on the engine alone: exactly the files a
// replication of the item would delete, against the target's files that take part, counted on
// the target as it stands before anything is copied.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "engine/DeletionCount.h"

namespace qv::engine {
namespace {

class DeletionCountTest : public ::testing::Test {
 protected:
  DeletionCountTest() {
    src = dir.path() + "/src/";
    dst = dir.path() + "/dst/";
    rules.takes_part = [](const platform::DirEntry& e) { return e.name.front() != '.'; };
    rules.protected_folder = [this](const QString& f) { return protected_.contains(f); };
    rules.kept_out_of_tree = [](const QString&) { return false; };
  }
  void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  DeletionCount Count() {
    FolderQueue queue;
    queue.AddPair(src, dst);
    queue.AddItemEnd();
    queue.AddPair(dir.path() + "/other/", dir.path() + "/elsewhere/");  // the next item's
    return CountDeletion(platform::DefaultPlatform(), queue, rules);
  }

  QTemporaryDir dir;
  QString src, dst;
  DeletionCountRules rules;
  QStringList protected_;
};

TEST_F(DeletionCountTest, CountsTheFilesTheTargetHasAndTheSourceLacksAtAnyDepth) {
  for (const char* f : {"a", "b"}) Touch(src + f);
  for (const char* f : {"a", "b", "c", "d", "old/x", "old/deep/y", "old/deep/z"}) Touch(dst + f);
  const DeletionCount n = Count();
  EXPECT_EQ(n.doomed, 5);  // c, d and the three files of the unmatched folder
  EXPECT_EQ(n.files, 7);
}

TEST_F(DeletionCountTest, WhatTheRunNeverDeletesDoesNotCount) {
  Touch(src + "a");
  Touch(src + ".cache-src");
  // Files that take no part (left out by the filters), a protected folder, the versions
  // folder at the root: none of them is deleted.
  for (const char* f : {"a", ".cache1", ".cache2", "kept/p", ".quorvane-versions/2027/v"})
    Touch(dst + f);
  protected_ << dst + "kept/";
  DeletionCount n = Count();
  EXPECT_EQ(n.doomed, 0);
  EXPECT_EQ(n.files, 1);

  // A folder of that name further down is data like any other.
  Touch(dst + "sub/.quorvane-versions/v");
  n = Count();
  EXPECT_EQ(n.doomed, 1);
}

TEST_F(DeletionCountTest, AFolderWithNothingThatTakesPartIsComparedOnlyUnderReplication) {
  QDir().mkpath(src);
  for (const char* f : {"a", "b"}) Touch(dst + f);
  EXPECT_EQ(Count().doomed, 0);
  rules.replicate = true;
  EXPECT_EQ(Count().doomed, 2);
  rules.replicate = false;

  // Without sub-folders an unmatched folder is nobody's to delete either.
  Touch(src + "a");
  Touch(dst + "old/x");
  rules.with_sub_folders = false;
  EXPECT_EQ(Count().doomed, 1);  // b
  rules.with_sub_folders = true;
  EXPECT_EQ(Count().doomed, 2);  // b, old/x
}

}  // namespace
}  // namespace qv::engine
