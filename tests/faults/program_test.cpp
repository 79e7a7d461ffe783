// The built program run unattended against a disk that fills up and killed at random moments.
// After every run, and after every kill, each target file holds its old bytes or the source's
// bytes (never a part), nothing outside the target changes, the source is untouched; a run
// after a kill makes the target equal to the source.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "batch/Startup.h"
#include "faults/FaultTrees.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

struct Outcome {
  int exit_code = -1;  // -1: killed or did not end
  QString seen;        // standard error and the logs
};

QByteArray Noise(int size, uint32_t seed) {
  QByteArray data(size, 0);
  uint32_t x = 2463534242u ^ (seed * 2654435761u);
  for (int i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    data[i] = static_cast<char>(x);
  }
  return data;
}

// The long loops run with QV_FAULTS_LONG set (scripts/faults --long).
bool Long() { return !qEnvironmentVariableIsEmpty("QV_FAULTS_LONG"); }

class ProgramFaultTest : public ::testing::Test {
 public:  // the cases of the tables lay out their trees in the fixture
  ProgramFaultTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    outside = root.path() + "/outside";
    for (const QString& dir : {home, src, dst, outside}) QDir().mkpath(dir);
    WriteFile(outside + "/canary.txt", "outside");
  }
  ~ProgramFaultTest() override {
    if (!mounted.isEmpty()) ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
  }

  void Settings(bool replicate, int compress = -1) {
    QByteArray ini = "[File Options]\r\nCreateSubFolderOption=0\r\n";
    if (replicate) ini += "DeleteUnmatched=1\r\nDeleteUnmatchedWarningDelay=0\r\nReplicateFolders=1\r\n";
    if (compress >= 0) {
      ini += "[Compression Options]\r\nUse Compression=1\r\nCompressExpand=" +
             QByteArray::number(compress) + "\r\n";
    }
    WriteFile(home + "/QV30.INI", ini);
    QFile::remove(home + "/Quorvane.Log");
    QFile::remove(home + "/QVError.LOG");
  }

  void Start(QProcess& p, const QString& from, const QString& to) {
    StartProgram(p, home, root.path(), {from, to, "AUTORUN"});
  }
  Outcome Finish(QProcess& p) {
    EXPECT_TRUE(p.waitForFinished(120000));
    Outcome out;
    out.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    out.seen = QString::fromLocal8Bit(p.readAllStandardError()) + "\n" +
               QString::fromUtf8(ReadFile(home + "/Quorvane.Log")) + "\n" +
               QString::fromUtf8(ReadFile(home + "/QVError.LOG"));
    return out;
  }
  Outcome Run(const QString& from, const QString& to) {
    QProcess p;
    Start(p, from, to);
    return Finish(p);
  }
  Outcome Run() { return Run(src, dst); }

  // A small tmpfs at `at` (root only); false when it cannot be mounted.
  bool MountSmall(const QString& at, const QByteArray& options) {
    if (::geteuid() != 0) return false;
    QDir().mkpath(at);
    if (::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, options.constData()) != 0)
      return false;
    mounted = at;
    return true;
  }

  QTemporaryDir root;
  QString home, src, dst, outside, mounted;
};

// The work a full disk meets, each on its own small disk holding the target.
struct DiskCase {
  const char* work;
  QByteArray mount_options;
  int compress;  // -1 plain copies, 0 packing into archives, 1 taking out of archives
  std::function<void(ProgramFaultTest&)> lay_out;
  QStringList told;  // one of these is what the user is told
};

TEST_F(ProgramFaultTest, AFullDiskLosesNothingAndFailsTheRun) {
  const QStringList write_failed = {"Could Not Write File:", "Does Not Have Enough Available Space!"};
  const std::vector<DiskCase> cases = {
      {"add", "size=2m", -1,
       [](ProgramFaultTest& t) { WriteFile(t.src + "/big.bin", Noise(3 << 20, 1)); },
       write_failed},
      {"update", "size=2m", -1,
       [](ProgramFaultTest& t) {
         WriteFile(t.dst + "/big.bin", Noise(100000, 2), QDateTime::currentDateTime().addDays(-9));
         WriteFile(t.src + "/big.bin", Noise(3 << 20, 3));
       },
       write_failed},
      {"folder creation", "size=2m,nr_inodes=6", -1,
       [](ProgramFaultTest& t) {
         WriteFile(t.src + "/sub/deep/f.txt", "f");
         // Use up the disk's entries around the target.
         for (int i = 0; !QFile::exists(t.dst + "/../full") && i < 16; ++i) {
           QFile f(t.dst + "/../fill" + QString::number(i));
           if (!f.open(QIODevice::WriteOnly)) break;
         }
       },
       {"Could not create folder:", "Could Not Write File:"}},
      {"archive add", "size=2m", 0,
       // Only the exit code tells of the archive that could not be written: the log lists
       // its files as added, and the message stays in the report window.
       [](ProgramFaultTest& t) { WriteFile(t.src + "/big.bin", Noise(3 << 20, 4)); }, {}},
      {"extract", "size=2m", 1,
       [](ProgramFaultTest& t) {
         // The source folder's archive, packed by the program from a folder named alike.
         const QString packing = t.root.path() + "/packing/src";
         WriteFile(packing + "/big.bin", Noise(3 << 20, 5));
         t.Settings(false, 0);
         EXPECT_EQ(t.Run(packing, t.src).exit_code, batch::kExitOk);
         QDir(t.root.path() + "/packing").removeRecursively();
         WriteFile(t.dst + "/big.bin", Noise(100000, 6), QDateTime::currentDateTime().addDays(-9));
       },
       {"big.bin"}},
  };
  int tried = 0, failures = 0;
  int64_t lost = 0;
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.work);
    QDir(src).removeRecursively();
    QDir().mkpath(src);
    WriteFile(src + "/small.txt", "small");
    // The target is a folder on the small disk, with room beside it on the same disk.
    const QString disk = root.path() + "/disk-" + QString::number(tried);
    if (!MountSmall(disk, c.mount_options)) GTEST_SKIP() << "a small disk cannot be mounted here";
    dst = disk + "/dst";
    QDir().mkpath(dst);
    WriteFile(disk + "/beside.txt", "beside the target");
    c.lay_out(*this);
    Settings(false, c.compress);
    const Snapshot source_before = Take(src), target_before = Take(dst);

    const Outcome out = Run();

    ++tried;
    Snapshot expected = source_before;
    expected.erase("src.ZIP");
    const Loss loss = Check(target_before, Take(dst), expected);
    EXPECT_EQ(loss.what, "");
    EXPECT_EQ(Diff(source_before, Take(src)), "");
    EXPECT_EQ(Diff(Snapshot{{"canary.txt", "outside"}}, Take(outside)), "");
    EXPECT_EQ(ReadFile(disk + "/beside.txt"), "beside the target");
    EXPECT_NE(out.exit_code, batch::kExitOk) << out.seen.toStdString();
    EXPECT_NE(out.exit_code, -1) << out.seen.toStdString();
    bool told = c.told.isEmpty();
    for (const QString& text : c.told) told = told || out.seen.contains(text);
    EXPECT_TRUE(told) << out.seen.toStdString();
    if (!loss.what.empty() || out.exit_code == batch::kExitOk || !told) ++failures;
    lost += loss.bytes;
    std::printf("[disk full] %s: exit code %d\n", c.work, out.exit_code);
    ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
    mounted.clear();
  }
  std::printf("[figures] full disk: %d cases, %d failures, %lld bytes lost\n", tried, failures,
              static_cast<long long>(lost));
}

// Kills the program at random moments of a replicating run over a tree with adds, updates,
// new folders and unmatched files; after each kill the next run must converge.
TEST_F(ProgramFaultTest, AKilledRunLeavesNoPartialFileAndTheNextRunConverges) {
  const uint32_t seed = qEnvironmentVariableIsEmpty("QV_FAULTS_SEED")
                            ? std::random_device{}()
                            : qEnvironmentVariableIntValue("QV_FAULTS_SEED");
  const int kills = Long() ? 60 : 8;
  SCOPED_TRACE("seed " + std::to_string(seed) + " (QV_FAULTS_SEED=" + std::to_string(seed) +
               " repeats this loop)");
  std::mt19937 random(seed);

  const QDateTime old_time = QDateTime::currentDateTime().addDays(-30);
  for (int i = 0; i < 6; ++i) {
    WriteFile(src + QString("/f%1.bin").arg(i), Noise((i + 1) * 700000, 10 + i));
    WriteFile(src + QString("/sub%1/deep/g.bin").arg(i % 3), Noise(300000, 20 + i));
  }
  WriteFile(src + "/small.txt", "small");
  // The target as it stands before each killed run: older copies and unmatched files.
  const QString initial = root.path() + "/initial";
  WriteFile(initial + "/f1.bin", Noise(5000, 30), old_time);
  WriteFile(initial + "/f4.bin", Noise(9000, 31), old_time);
  WriteFile(initial + "/gone/x.txt", "unmatched", old_time);
  WriteFile(initial + "/gone.txt", "unmatched", old_time);
  auto reset_target = [&] {
    QDir(dst).removeRecursively();
    QProcess cp;
    cp.start("cp", {"-a", initial, dst});
    ASSERT_TRUE(cp.waitForFinished(30000));
  };
  Settings(true);
  const Snapshot source = Take(src);

  // How long a whole run takes, to spread the kills over it.
  reset_target();
  QElapsedTimer clock;
  clock.start();
  ASSERT_EQ(Run().exit_code, batch::kExitOk);
  const int64_t full_us = std::max<int64_t>(clock.nsecsElapsed() / 1000, 20000);

  int tried = 0, failures = 0, temporaries = 0;
  int64_t lost = 0;
  for (int k = 0; k < kills; ++k) {
    const int64_t delay_us = std::uniform_int_distribution<int64_t>(0, full_us)(random);
    SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(delay_us) + " us");
    reset_target();
    const Snapshot before = Take(dst);
    QProcess p;
    Start(p, src, dst);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    p.waitForFinished(30000);
    ++tried;

    const Snapshot after_kill = Take(dst);
    const Loss loss = Check(before, after_kill, source);
    // A kill may leave a temporary under its hidden name; never a part under a real name.
    std::string partial;
    for (const QString& line : QString::fromStdString(loss.what).split('\n', Qt::SkipEmptyParts)) {
      if (line.startsWith("temporary left")) {
        ++temporaries;
      } else {
        partial += line.toStdString() + "\n";
      }
    }
    EXPECT_EQ(partial, "");
    EXPECT_EQ(Diff(source, Take(src)), "");
    EXPECT_EQ(Diff(Snapshot{{"canary.txt", "outside"}}, Take(outside)), "");

    const Outcome again = Run();
    EXPECT_EQ(again.exit_code, batch::kExitOk) << again.seen.toStdString();
    Snapshot converged;
    for (const auto& [rel, bytes] : Take(dst)) {
      if (!QFileInfo(rel).fileName().startsWith(".quorvane-")) converged[rel] = bytes;
    }
    const std::string diff = Diff(source, converged);
    EXPECT_EQ(diff, "");
    if (!partial.empty() || !diff.empty() || again.exit_code != batch::kExitOk) ++failures;
    lost += loss.bytes;
  }
  std::printf("[figures] kills (seed %u): %d cases, %d failures, %lld bytes lost, "
              "%d temporaries left by kills\n",
              seed, tried, failures, static_cast<long long>(lost), temporaries);
}

}  // namespace
}  // namespace qv::test
