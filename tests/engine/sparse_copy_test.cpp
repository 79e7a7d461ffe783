// Copies of sparse files through a run: the holes stay holes, the gauge moves and Stop stops
// as for any large file, the space check counts the blocks the copy needs; and attributes a
// copy could not carry are mentioned once in the run's log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QObject>
#include <set>

#include "engine/SyncFixture.h"
#include "platform/FaultPlatform.h"

using qv::form::ModalResult;

namespace {

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kSparseSize = 256 * kMiB;

class SparseRunTest : public qv::test::SyncTest {
 protected:
  void UseFaults() {
    faults = std::make_unique<qv::platform::FaultPlatform>(qv::platform::DefaultPlatform());
    MakeWindow(faults.get());
    Prepare();
  }
  // A file of kSparseSize bytes holding two small pieces of data, the rest holes.
  void MakeSparse(const QString& path) {
    qv::test::WriteFile(path, "head", t0);
    const int fd = open(path.toStdString().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "tail", 4, kSparseSize - 4), 4);
    close(fd);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(t0, QFileDevice::FileModificationTime));
  }
  static struct stat StatOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.toStdString().c_str(), &st), 0);
    return st;
  }

  std::unique_ptr<qv::platform::FaultPlatform> faults;
};

TEST_F(SparseRunTest, ASparseFileIsCopiedWithItsHolesAndTheGaugeMovesThroughThem) {
  UseFaults();
  MakeSparse(src + "disk.img");
  ASSERT_EQ(StatOf(src + "disk.img").st_size, kSparseSize);
  // Far less room than the file's size, enough for its blocks.
  faults->SetFreeSpace("dst/", 4 * kMiB);
  std::set<int> seen;
  QObject::connect(&form->FileGauge, &qv::form::Control::changed,
                   [&] { seen.insert(form->FileGauge.Progress()); });

  EXPECT_EQ(RunFolder(), 0);
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join("\n").toStdString();
  const struct stat st = StatOf(dst + "disk.img");
  EXPECT_EQ(st.st_size, kSparseSize);
  EXPECT_LE(int64_t(st.st_blocks) * 512, 1 * kMiB);
  QFile copy(dst + "disk.img");
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.read(4), "head");
  ASSERT_TRUE(copy.seek(kSparseSize / 2));
  EXPECT_EQ(copy.read(4), QByteArray(4, '\0'));
  ASSERT_TRUE(copy.seek(kSparseSize - 4));
  EXPECT_EQ(copy.read(4), "tail");
  // Step by step (holes pass many blocks a step), not in one leap.
  EXPECT_GE(seen.size(), 4u);
  EXPECT_TRUE(seen.count(100));
  EXPECT_EQ(form->Run.FilesAdded, 1);
}

TEST_F(SparseRunTest, AStopInTheMiddleOfASparseFileLeavesNoCopy) {
  MakeSparse(src + "disk.img");
  bool pressed = false;
  QObject::connect(&form->FileGauge, &qv::form::Control::changed, [&] {
    if (!pressed && form->FileGauge.Progress() >= 30) {
      pressed = true;
      form->Run.StopState = 1;  // the Stop button
      services.boxes.Answer(ModalResult::Yes);
    }
  });
  EXPECT_EQ(RunFolder(), 4);
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(QFile::exists(dst + "disk.img"));
  for (const QString& name : FolderNames(dst))
    EXPECT_FALSE(name.startsWith(".quorvane-")) << name.toStdString();
}

TEST_F(SparseRunTest, ASparseFileWhoseBlocksDoNotFitAsksAndStops) {
  UseFaults();
  MakeSparse(src + "disk.img");
  faults->SetFreeSpace("dst/", 2048);  // less than the blocks of "head" and "tail"
  EXPECT_EQ(RunFolder(), 4);
  EXPECT_FALSE(QFile::exists(dst + "disk.img"));
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].endsWith("\" Does Not Have Enough Available Space!"));
}

// A platform whose copies all lose their extended attributes.
class LosingPlatform : public qv::platform::FaultPlatform {
 public:
  using FaultPlatform::FaultPlatform;
  std::optional<std::string> TakeAttributeCopyFailure() override {
    if (told_) return std::nullopt;
    told_ = true;
    return first_;
  }
  std::string first_;
  bool told_ = false;
};

TEST_F(SparseRunTest, AttributesACopyCouldNotCarryAreLoggedOnceWithTheFirstFile) {
  LosingPlatform losing(qv::platform::DefaultPlatform());
  losing.first_ = (dst + "a.txt").toStdString();
  MakeWindow(&losing);
  Prepare();
  qv::test::WriteFile(src + "a.txt", "a", t0);
  qv::test::WriteFile(src + "b.txt", "b", t0);
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_EQ(form->Run.FilesAdded, 2);
  const QString line = "Extended Attributes Or ACLs Not Copied (First File Of The Run): " + dst + "a.txt";
  EXPECT_EQ(Log().count(line), 1) << Log().toStdString();
  EXPECT_EQ(Log().count("Extended Attributes"), 1);
}

}  // namespace
