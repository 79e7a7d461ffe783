// Copies through the platform as the engine makes them (CopyChunk in blocks, then Commit):
// holes stay holes, a clone where the file system shares extents, the owner and group kept
// when running as root, extended attributes and the access ACL carried along.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "TempFolder.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

using testing::ReadAll;
using testing::TempFolder;

constexpr int64_t kMiB = 1 << 20;

// A piece of data at an offset of a sparse file.
struct Piece {
  int64_t offset;
  std::string bytes;
};

// A file of the given apparent size holding only the pieces (the rest is holes).
void MakeSparse(const std::string& path, int64_t size, const std::vector<Piece>& pieces) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  for (const Piece& piece : pieces) {
    ASSERT_EQ(pwrite(fd, piece.bytes.data(), piece.bytes.size(), piece.offset),
              static_cast<ssize_t>(piece.bytes.size()));
  }
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The bytes of the file at offset, n of them.
std::string BytesAt(const std::string& path, int64_t offset, size_t n) {
  std::string bytes(n, '\0');
  const int fd = open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  const ssize_t got = pread(fd, bytes.data(), n, offset);
  close(fd);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

class SparseCopyTest : public ::testing::Test {
 protected:
  // Copies source to target as the engine does: chunks of a block until one comes up short
  // at the end, then the commit with the source's bits. The chunk sizes it saw.
  std::vector<int64_t> Copy(const std::string& source, const std::string& target) {
    std::vector<int64_t> chunks;
    auto reader = platform_.OpenForRead(source);
    EXPECT_TRUE(reader.ok()) << reader.error;
    if (!reader) return chunks;
    auto writer = platform_.CreateTempSibling(target);
    EXPECT_TRUE(writer.ok()) << writer.error;
    if (!writer) return chunks;
    int64_t copied = 0;
    for (;;) {
      const Result<int64_t> got = platform_.CopyChunk(*reader.value, *writer.value, kMiB);
      EXPECT_TRUE(got.ok()) << got.error;
      if (!got || got.value == 0) break;
      chunks.push_back(got.value);
      copied += got.value;
      if (got.value < kMiB && copied >= reader.value->Size()) break;
    }
    EXPECT_EQ(writer.value->Commit(std::nullopt, reader.value->Mode()), kOk);
    return chunks;
  }

  PosixPlatform platform_;
  TempFolder dir_;
};

TEST_F(SparseCopyTest, HolesStayHolesAndTheBytesAreTheSame) {
  const std::string a(4096, 'a');
  const std::string b(8192, 'b');
  struct Case {
    const char* what;
    int64_t size;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"only a hole", 64 * kMiB, {}},
      {"data, hole, data", 32 * kMiB, {{0, a}, {20 * kMiB + 123, b}}},
      {"hole, data, hole to the end", 16 * kMiB, {{5 * kMiB, b}}},
      {"data across a block's end, odd size", 3 * kMiB + 17, {{kMiB - 100, a}, {3 * kMiB, "xyz"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = dir_ / "source.bin";
    const std::string target = dir_ / "target.bin";
    MakeSparse(source, c.size, c.pieces);
    const std::vector<int64_t> chunks = Copy(source, target);

    const struct stat st = StatOf(target);
    EXPECT_EQ(st.st_size, c.size);
    // The copy takes no more blocks than the source (ext4 may round up to a few).
    EXPECT_LE(int64_t(st.st_blocks) * 512, int64_t(StatOf(source).st_blocks) * 512 + 64 * 1024);
    for (const Piece& piece : c.pieces) {
      EXPECT_EQ(BytesAt(target, piece.offset, piece.bytes.size()), piece.bytes);
    }
    // The holes read as zeros, up to the last byte.
    EXPECT_EQ(BytesAt(target, c.size - 1, 1), BytesAt(source, c.size - 1, 1));
    EXPECT_EQ(BytesAt(target, 2 * kMiB + 5, 64), std::string(64, '\0'));
    // Every chunk but the last is a whole block: the gauge moves through the holes.
    int64_t total = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
      if (i + 1 < chunks.size()) {
        EXPECT_EQ(chunks[i], kMiB) << "chunk " << i;
      }
      total += chunks[i];
    }
    EXPECT_EQ(total, c.size);
    unlink(target.c_str());
  }
}

TEST_F(SparseCopyTest, AFullFileIsCopiedWhole) {
  std::string data(3 * kMiB + 5, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
  const std::string source = dir_.Write("full.bin", data);
  Copy(source, dir_ / "copy.bin");
  EXPECT_EQ(ReadAll(dir_ / "copy.bin"), data);
}

TEST_F(SparseCopyTest, ReaderTellsTheBlocksASparseFileNeeds) {
  const std::string source = dir_ / "sparse.bin";
  MakeSparse(source, 256 * kMiB, {{kMiB, std::string(4096, 'x')}});
  auto reader = platform_.OpenForRead(source);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader.value->Size(), 256 * kMiB);
  EXPECT_LE(reader.value->Allocated(), 64 * 1024);
  EXPECT_GT(reader.value->Allocated(), 0);
  EXPECT_LE(platform_.Stat(source).value.allocated, 64 * 1024);
  // A small full file needs its size, not the block it is rounded up to.
  const std::string small = dir_.Write("small.txt", "hello");
  EXPECT_EQ(platform_.OpenForRead(small).value->Allocated(), 5);
  EXPECT_EQ(platform_.Stat(small).value.allocated, 5);
}

// Whether the file system of the folder shares extents (btrfs, XFS with reflinks, ...).
bool FolderClones(const std::string& folder) {
  const std::string a = folder + "probe-a";
  const std::string b = folder + "probe-b";
  const int in = open(a.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  const int out = open(b.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  const bool clones = in >= 0 && out >= 0 && write(in, "probe", 5) == 5 &&
                      ioctl(out, FICLONE, in) == 0;
  close(in);
  close(out);
  unlink(a.c_str());
  unlink(b.c_str());
  return clones;
}

TEST_F(SparseCopyTest, ACopyOnAFileSystemThatSharesExtentsIsAClone) {
  if (!FolderClones(dir_.Path())) {
    GTEST_SKIP() << "the file system of " << dir_.Path()
                 << " refuses FICLONE: clones cannot be tested here (the copy by extents is)";
  }
  std::string data(5 * kMiB, 'c');
  const std::string source = dir_.Write("clone-me.bin", data);
  const std::vector<int64_t> chunks = Copy(source, dir_ / "clone.bin");
  EXPECT_EQ(ReadAll(dir_ / "clone.bin"), data);
  // Counted out block by block all the same.
  ASSERT_EQ(chunks.size(), 5u);
  EXPECT_EQ(chunks.front(), kMiB);
}

TEST_F(SparseCopyTest, OwnerAndGroupAreKeptWhenRunningAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  const std::string source = dir_.Write("owned.txt", "theirs");
  ASSERT_EQ(chown(source.c_str(), 65534, 65534), 0);  // nobody / nogroup
  Copy(source, dir_ / "owned-copy.txt");
  const struct stat st = StatOf(dir_ / "owned-copy.txt");
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(ReadAll(dir_ / "owned-copy.txt"), "theirs");
  // Also when the copy replaces a file of root's.
  dir_.Write("replaced.txt", "root's");
  Copy(source, dir_ / "replaced.txt");
  EXPECT_EQ(StatOf(dir_ / "replaced.txt").st_uid, 65534u);
}

// An access ACL in the kernel's form: the owner rw, user 65534 r, the group r, the mask r,
// others nothing.
std::string AccessAcl() {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  const uint32_t version = 2;
  const Entry entries[] = {{0x01, 6, 0xffffffff}, {0x02, 4, 65534}, {0x04, 4, 0xffffffff},
                           {0x10, 4, 0xffffffff}, {0x20, 0, 0xffffffff}};
  std::string acl(reinterpret_cast<const char*>(&version), 4);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return acl;
}

std::string AttributeOf(const std::string& path, const char* name) {
  char value[16384];
  const ssize_t got = lgetxattr(path.c_str(), name, value, sizeof value);
  return got < 0 ? std::string("<none>") : std::string(value, static_cast<size_t>(got));
}

TEST_F(SparseCopyTest, ExtendedAttributesAndTheAccessAclAreCopied) {
  const std::string source = dir_.Write("tagged.txt", "tagged");
  if (setxattr(source.c_str(), "user.origin", "camera-7", 8, 0) != 0) {
    GTEST_SKIP() << "the file system of " << dir_.Path()
                 << " refuses user extended attributes: " << std::strerror(errno);
  }
  const std::string acl = AccessAcl();
  const bool has_acl =
      setxattr(source.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  Copy(source, dir_ / "tagged-copy.txt");
  EXPECT_EQ(AttributeOf(dir_ / "tagged-copy.txt", "user.origin"), "camera-7");
  if (has_acl) {
    EXPECT_EQ(AttributeOf(dir_ / "tagged-copy.txt", "system.posix_acl_access"), acl);
    EXPECT_EQ(StatOf(dir_ / "tagged-copy.txt").st_mode & 0777, StatOf(source).st_mode & 0777);
  }
  EXPECT_EQ(platform_.TakeAttributeCopyFailure(), std::nullopt);
}

TEST_F(SparseCopyTest, AttributesTheTargetRefusesAreReportedOnceUntilTheAnchorsGo) {
  // tmpfs holds large attribute values that ext4 cannot.
  QTemporaryDir shm("/dev/shm/qv-sparse-XXXXXX");
  const std::string source = shm.path().toStdString() + "/big-attr.txt";
  std::ofstream(source) << "x";
  const std::string value(8000, 'v');
  if (!shm.isValid() ||
      setxattr(source.c_str(), "user.big", value.data(), value.size(), 0) != 0) {
    GTEST_SKIP() << "no tmpfs with user attributes at /dev/shm";
  }
  const std::string probe = dir_.Write("probe.txt", "");
  if (setxattr(probe.c_str(), "user.big", value.data(), value.size(), 0) == 0) {
    GTEST_SKIP() << "the file system of " << dir_.Path() << " holds the large value";
  }
  Copy(source, dir_ / "a.txt");
  Copy(source, dir_ / "b.txt");
  EXPECT_EQ(ReadAll(dir_ / "a.txt"), "x");  // the copy itself is made
  EXPECT_EQ(platform_.TakeAttributeCopyFailure(), dir_ / "a.txt");
  EXPECT_EQ(platform_.TakeAttributeCopyFailure(), std::nullopt);  // once
  platform_.ReleaseAnchors();  // the next run
  Copy(source, dir_ / "c.txt");
  EXPECT_EQ(platform_.TakeAttributeCopyFailure(), dir_ / "c.txt");
}

TEST_F(SparseCopyTest, AFolderGetsTheAttributesAndDefaultAclOfItsSource) {
  const std::string source = dir_.MakeFolder("from");
  const std::string target = dir_.MakeFolder("to");
  if (setxattr(source.c_str(), "user.kind", "photos", 6, 0) != 0) {
    GTEST_SKIP() << "the file system of " << dir_.Path() << " refuses user extended attributes";
  }
  const std::string acl = AccessAcl();
  const bool has_acl =
      setxattr(source.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;
  platform_.CopyFolderAttributes(source + "/", target + "/");
  EXPECT_EQ(AttributeOf(target, "user.kind"), "photos");
  if (has_acl) {
    EXPECT_EQ(AttributeOf(target, "system.posix_acl_default"), acl);
  }
  EXPECT_EQ(platform_.TakeAttributeCopyFailure(), std::nullopt);
}

}  // namespace
}  // namespace qv::platform
