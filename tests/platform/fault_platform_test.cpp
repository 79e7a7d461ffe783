/*
 * Checks FaultPlatform, a wrapper that passes calls on to a real platform until a planned fault
 * matches the operation and path. The tests plan faults, run an operation or a whole copy through
 * the wrapper, and then look at the disk for damage or leftovers. Besides the faults themselves,
 * this exercises the promise that a failed copy leaves the old target whole and no temporary
 * behind.
 */
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "platform/ErrorText.h"
#include "platform/FaultPlatform.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

using testing::Exists;
using testing::ReadAll;
using testing::TempFolder;

class FaultPlatformTest : public ::testing::Test {
 protected:
  // Copies source to target as the engine does, returning the first error (0 when the copy
  // was committed); a failed copy is discarded.
  int Copy(const std::string& source, const std::string& target, int64_t chunk) {
    // The source is opened first, so a failure here returns before a temporary exists.
    auto reader = faults_.OpenForRead(source);
    if (!reader) return reader.error;
    auto writer = faults_.CreateTempSibling(target);
    if (!writer) return writer.error;
    for (;;) {
      const Result<int64_t> got = faults_.CopyChunk(*reader.value, *writer.value, chunk);
      if (!got) return got.error;  // the writer's destructor discards the temporary
      // Zero bytes mark the end of the source. A short chunk does not, so the loop goes on after
      // one.
      if (got.value == 0) break;
    }
    return writer.value->Commit(std::nullopt, std::nullopt);
  }

  bool NoTemporariesLeft() {
    // Asks the real platform, so planned faults cannot distort the answer.
    for (const DirEntry& entry : real_.ListFolder(dir_.Path()).value) {
      if (IsTempName(entry.name)) return false;
    }
    return true;
  }

  // Must stay above faults_, which is built from it: members are constructed in the order of
  // declaration.
  PosixPlatform real_;
  FaultPlatform faults_{real_};
  TempFolder dir_;
};

TEST_F(FaultPlatformTest, DiskFullInTheMiddleOfAWrite) {
  // The fault names the final file although the bytes go to a temporary, so matching uses the
  // target path. Of the two 8192-byte writes the first stays below 10000; the second would reach
  // 16384 and fails.
  faults_.Fail(FaultOp::kWrite, "out.bin", ENOSPC, 10000);
  auto writer = faults_.CreateTempSibling(dir_ / "out.bin");
  ASSERT_TRUE(writer.ok());
  const std::string block(8192, 'w');
  EXPECT_EQ(writer.value->Write(block.data(), 8192), kOk);
  EXPECT_EQ(writer.value->Write(block.data(), 8192), ENOSPC);
  EXPECT_EQ(ErrorText(ENOSPC), "No space left on device");
  writer.value->Discard();
  EXPECT_FALSE(Exists(dir_ / "out.bin"));
  EXPECT_TRUE(NoTemporariesLeft());
  EXPECT_EQ(faults_.Hits(FaultOp::kWrite), 1);
}

TEST_F(FaultPlatformTest, ReadAndWriteFaultsSurfaceThroughCopyChunk) {
  const std::string source = dir_.Write("source.bin", std::string(3 << 20, 's'));
  const std::string old_target = dir_.Write("target.bin", "previous content");
  struct Case {
    FaultOp op;
    const char* match;
    int error;
    int64_t after;
    int64_t chunk;
  };
  // The source holds 3 MiB, so each threshold is crossed before the copy can finish. The last case
  // fails at the first byte.
  const Case cases[] = {
      {FaultOp::kRead, "source.bin", EIO, 1 << 20, 65536},
      {FaultOp::kRead, "source.bin", EIO, 1000, 1 << 30},  // mid-chunk, one big chunk
      {FaultOp::kWrite, "target.bin", ENOSPC, 2 << 20, 65536},
      {FaultOp::kWrite, "/target.bin", ENOSPC, 0, 8192},  // matched by path ending
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    // These faults have no hit limit, so one left from the case before would still fire.
    faults_.ClearFaults();
    faults_.Fail(c.op, c.match, c.error, c.after);
    EXPECT_EQ(Copy(source, dir_ / "target.bin", c.chunk), c.error);
    // old_target and the copy's target are the same path, which only Commit replaces.
    EXPECT_EQ(ReadAll(old_target), "previous content");  // the old file is whole
    EXPECT_TRUE(NoTemporariesLeft());
  }
  faults_.ClearFaults();
  // With the faults gone the same copy succeeds, which ties the failures above to the faults.
  ASSERT_EQ(Copy(source, dir_ / "target.bin", 1 << 20), kOk);
  EXPECT_EQ(ReadAll(old_target).size(), size_t(3 << 20));
}

TEST_F(FaultPlatformTest, ReadFaultThroughPlainReads) {
  const std::string source = dir_.Write("data.txt", std::string(5000, 'd'));
  faults_.Fail(FaultOp::kRead, "data.txt", EIO, 3000);
  auto reader = faults_.OpenForRead(source);
  ASSERT_TRUE(reader.ok());
  char buf[2048];
  EXPECT_EQ(reader.value->Read(buf, 2048).value, 2048);
  // 2048 + 952 = 3000: the read that meets the threshold comes back short, and the error waits for
  // the next call.
  EXPECT_EQ(reader.value->Read(buf, 2048).value, 952);  // the bytes before the fault
  EXPECT_EQ(reader.value->Read(buf, 2048).error, EIO);
}

TEST_F(FaultPlatformTest, PathOperationsFailOnlyForMatchingPaths) {
  const std::string file = dir_.Write("victim.txt", "v");
  dir_.Write("other.txt", "o");
  faults_.Fail(FaultOp::kOpenRead, "victim.txt", EACCES);
  faults_.Fail(FaultOp::kCreateTemp, "victim.txt", EROFS);
  faults_.Fail(FaultOp::kDeleteFile, "victim.txt", EBUSY);
  faults_.Fail(FaultOp::kCreateFolder, "newdir", ENOSPC);
  faults_.Fail(FaultOp::kRename, "victim.txt", EXDEV);
  faults_.Fail(FaultOp::kFreeSpace, "full", EIO);

  EXPECT_EQ(faults_.OpenForRead(file).error, EACCES);
  EXPECT_EQ(faults_.CreateTempSibling(file).error, EROFS);
  EXPECT_EQ(faults_.DeleteFile(file), EBUSY);
  EXPECT_EQ(faults_.CreateFolder(dir_ / "newdir"), ENOSPC);
  // The fault matches the rename's target; the source is other.txt.
  EXPECT_EQ(faults_.Rename(dir_ / "other.txt", file), EXDEV);
  // FreeSpace cannot pass EIO on, so the fault shows as -1.
  EXPECT_EQ(faults_.FreeSpace(dir_ / "full"), -1);
  EXPECT_TRUE(Exists(file));
  EXPECT_FALSE(Exists(dir_ / "newdir"));

  // The faults are still in place; these calls pass because their paths do not match.
  EXPECT_TRUE(faults_.OpenForRead(dir_ / "other.txt").ok());
  EXPECT_EQ(faults_.CreateFolder(dir_ / "otherdir"), kOk);
  EXPECT_GT(faults_.FreeSpace(dir_.Path()), 0);
  EXPECT_EQ(faults_.DeleteFile(dir_ / "other.txt"), kOk);
}

TEST_F(FaultPlatformTest, LimitedFaultsStopAfterTheirCount) {
  // The last two fields are the byte threshold, 0, and the number of hits after which the fault is
  // spent, 1.
  faults_.AddFault(Fault{FaultOp::kCreateFolder, "", EIO, 0, 1});
  EXPECT_EQ(faults_.CreateFolder(dir_ / "first"), EIO);
  EXPECT_EQ(faults_.CreateFolder(dir_ / "second"), kOk);
  EXPECT_EQ(faults_.Hits(FaultOp::kCreateFolder), 1);
}

TEST_F(FaultPlatformTest, FreeSpaceCanBeSetForTheSpaceCheck) {
  faults_.SetFreeSpace("", 1000);
  faults_.SetFreeSpace("small", 10);
  EXPECT_EQ(faults_.FreeSpace(dir_.Path()), 1000);
  // The folder small is not created: a planned value is returned without asking the disk, and the
  // entry naming the path wins over the general one.
  EXPECT_EQ(faults_.FreeSpace(dir_ / "small/"), 10);
}

}  // namespace
}  // namespace qv::platform
