// Files removed or replaced are freed off the caller's thread: their names go at once, the
// holds on them stay bounded, and the room they took is back when it is asked for outright.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>

#include "TempFolder.h"
#include "platform/LateRelease.h"
#include "platform/PathNames.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

using testing::Exists;
using testing::ReadAll;
using testing::TempFolder;

int OpenDescriptors() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++count;
    closedir(d);
  }
  return count;
}

TEST(LateReleaseTest, OnlyARegularFileWithOneNameIsHeld) {
  TempFolder dir;
  dir.Write("twice", "x");
  ASSERT_EQ(link((dir / "twice").c_str(), (dir / "twice-too").c_str()), 0);
  dir.MakeFolder("folder");
  ASSERT_EQ(symlink("twice", (dir / "link").c_str()), 0);
  const int folder_fd = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder_fd, 0);
  // Removing any of these frees no blocks, or it is not ours to hold open.
  for (const char* name : {"twice", "folder", "link", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(HoldForRelease(folder_fd, name), -1);
  }
  close(folder_fd);
}

TEST(LateReleaseTest, RemovedFilesLeaveTheirFolderAtOnce) {
  PosixPlatform fs;
  TempFolder dir;
  dir.MakeFolder("tree");
  for (int i = 0; i < 200; ++i) dir.Write("tree/f" + std::to_string(i), std::string(5000, 'a'));
  const int before = OpenDescriptors();
  int most = before;
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(fs.DeleteFile(dir / ("tree/f" + std::to_string(i))), kOk);
    most = std::max(most, OpenDescriptors());
  }
  // The holds waiting to be closed stay few, however many files go.
  EXPECT_LT(most - before, 100);
  // No name lingers: the folder can go straight away.
  EXPECT_EQ(fs.RemoveFolder(dir / "tree"), kOk);
  EXPECT_FALSE(Exists(dir / "tree"));
  SettleReleases();
  EXPECT_EQ(PendingReleases(), 0);
  EXPECT_LE(OpenDescriptors(), before);
}

TEST(LateReleaseTest, ReplacedFilesHoldTheNewDataOnly) {
  PosixPlatform fs;
  TempFolder dir;
  for (int i = 0; i < 50; ++i) dir.Write("f" + std::to_string(i), "old " + std::to_string(i));
  for (int i = 0; i < 50; ++i) {
    const std::string path = dir / ("f" + std::to_string(i));
    auto made = fs.CreateTempSibling(path);
    ASSERT_TRUE(made.ok()) << made.error;
    const std::string text = "new " + std::to_string(i);
    ASSERT_EQ(made.value->Write(text.data(), int64_t(text.size())), kOk);
    ASSERT_EQ(made.value->Commit(std::nullopt, 0644), kOk);
  }
  SettleReleases();
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(ReadAll(dir / ("f" + std::to_string(i))), "new " + std::to_string(i));
  int names = 0;
  for (const DirEntry& e : fs.ListFolder(dir.Path()).value) {
    EXPECT_FALSE(IsTempName(e.name)) << e.name;
    ++names;
  }
  EXPECT_EQ(names, 50);
}

TEST(LateReleaseTest, RoomOfARemovedFileIsBackWhenAskedOutright) {
  // A memory file system, where nothing else is likely to take or give room meanwhile.
  struct statfs shm;
  if (statfs("/dev/shm", &shm) != 0 || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no writable /dev/shm";
  }
  QTemporaryDir dir(QStringLiteral("/dev/shm/qv-release-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.path().toStdString() + "/big";
  constexpr int64_t kSize = 8 << 20;
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(size_t(kSize), 'b');
  }
  PosixPlatform fs;
  const std::string folder = dir.path().toStdString() + "/";
  const int64_t with_file = fs.FreeSpaceSettled(folder);
  if (with_file < 0) GTEST_SKIP() << "no free space figure for /dev/shm";
  ASSERT_EQ(fs.DeleteFile(path), kOk);
  EXPECT_FALSE(Exists(path));
  EXPECT_GE(fs.FreeSpaceSettled(folder), with_file + kSize * 7 / 8);
}

}  // namespace
}  // namespace qv::platform
