// A target on another machine, reached through a mount made by existing means: a folder of this
// machine mounted with sshfs through an sshd of the test's own on 127.0.0.1. A first run copies
// the tree, a second one copies nothing (times and sizes survive the trip), and a replicate run
// deletes what the source no longer has. Skipped where sshd, sshfs or /dev/fuse is missing or
// the mount cannot be made.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "batch/Startup.h"
#include "support/ExternalTools.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

const QString kSshd = QStringLiteral("/usr/sbin/sshd");
// sshd refuses to start without the folder its unprivileged child works in.
const QString kPrivilegeSeparationFolder = QStringLiteral("/run/sshd");

// A port of 127.0.0.1 that nothing listens on now.
int FreePort() {
  // The port stays at zero in the zeroed address, which asks the kernel to choose a free one;
  // getsockname then reads back its choice. The port is held only while this socket is bound.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // If either call fails, port stays 0, and SetUp's check that it is above 0 fails the test.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  // The socket has to be closed before sshd can bind the same port.
  close(fd);
  return port;
}

// The folder remote plays the other machine's disk and mount is the view of it through sshfs. Runs
// write to mount, while checks read remote directly, so data that never left the mount's side
// would not pass.
class SshfsTargetTest : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, but TearDown is still called, so it must cope
  // with a server or mount that never came up.
  void SetUp() override {
    if (!QFileInfo::exists(kSshd) || !HaveTool("sshfs") || !HaveTool("ssh-keygen"))
      GTEST_SKIP() << "openssh-server or sshfs is not installed";
    if (!QFileInfo::exists("/dev/fuse")) GTEST_SKIP() << "/dev/fuse is missing";
    // Creating this folder needs root, so another user is skipped when it is absent.
    if (!QFileInfo::exists(kPrivilegeSeparationFolder)) {
      if (geteuid() != 0 || !QDir().mkpath(kPrivilegeSeparationFolder))
        GTEST_SKIP() << "sshd cannot start without " << kPrivilegeSeparationFolder.toStdString();
    }
    home = root.path() + "/home";
    src = root.path() + "/src";
    remote = root.path() + "/remote";
    mount = root.path() + "/mnt";
    const QString keys = root.path() + "/keys";
    for (const QString& dir : {home, src, remote, mount, keys}) QDir().mkpath(dir);
    // One key pair identifies the server, the other logs the client in.
    for (const char* key : {"host", "id"}) {
      const ToolRun made =
          RunTool("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", keys + "/" + key});
      ASSERT_EQ(made.exit_code, 0) << made.output.toStdString();
    }
    QFile::copy(keys + "/id.pub", keys + "/authorized_keys");
    const int port = FreePort();
    ASSERT_GT(port, 0);
    const QString config = root.path() + "/sshd_config";
    // The first arg call fills %1 with the port, the second fills %2 with the key folder and %3
    // with the root. StrictModes is off because sshd would otherwise judge the owner and mode of
    // the folders above the key file.
    WriteFile(config, QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2/host\n"
                                     "AuthorizedKeysFile %2/authorized_keys\nPidFile %3/sshd.pid\n"
                                     "StrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                                     "KbdInteractiveAuthentication no\n"
                                     "Subsystem sftp internal-sftp\n")
                          .arg(port)
                          .arg(keys, root.path())
                          .toUtf8());
    sshd.setProcessChannelMode(QProcess::MergedChannels);
    // With -D sshd stays in the foreground, so this QProcess remains its handle for stopping it;
    // -e sends its log to standard error, where the skip message can pick it up.
    sshd.start(kSshd, {"-D", "-e", "-f", config});
    if (!sshd.waitForStarted(5000)) GTEST_SKIP() << "sshd does not start";
    // The mount, once sshd listens.
    const QStringList options{"-p", QString::number(port), "-o",
                              "IdentityFile=" + keys +
                                  "/id,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                                  "BatchMode=yes"};
    const passwd* account = getpwuid(geteuid());
    const QString user = account ? QString::fromLocal8Bit(account->pw_name) : QString();
    ToolRun mounted;
    // A started process may not be listening yet, so the mount is tried up to 20 times with 100 ms
    // before each try, at least 2 seconds in all before giving up.
    for (int attempt = 0; attempt < 20 && !mounted_; ++attempt) {
      QThread::msleep(100);
      if (sshd.state() == QProcess::NotRunning) break;
      mounted = RunTool("sshfs", options + QStringList{user + "@127.0.0.1:" + remote, mount});
      mounted_ = mounted.exit_code == 0;
    }
    if (!mounted_) {
      GTEST_SKIP() << "the sshfs mount cannot be made: " << mounted.output.toStdString()
                   << QString::fromLocal8Bit(sshd.readAll()).toStdString();
    }
    // With this option at 0 the tree lands directly in the mount, so a.txt is expected at
    // remote/a.txt and not remote/src/a.txt.
    WriteFile(home + "/QV30.INI", "[File Options]\r\nCreateSubFolderOption=0\r\n");
    WriteFile(src + "/a.txt", "alpha");
    WriteFile(src + "/sub/b.txt", "beta");
    WriteFile(src + "/sub/deeper/c.bin", QByteArray(300000, 'c'));
  }
  void TearDown() override {
    // Unmounting comes first, while sshd can still answer, and before root, which contains the
    // mount point, is deleted.
    if (mounted_) RunTool("fusermount3", {"-u", mount});
    if (sshd.state() != QProcess::NotRunning) {
      sshd.terminate();
      if (!sshd.waitForFinished(5000)) sshd.kill();
    }
  }
  // The exit code, and the summary with the errors.
  ProgramOutcome Run(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Both output channels are merged, so error_output also holds what the program writes to
    // standard output.
    StartProgram(p, home, root.path(), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAll())};
  }

  // Members are destroyed in reverse order, so sshd goes before the folder holding its keys and
  // configuration.
  QTemporaryDir root;
  QString home, src, remote, mount;
  QProcess sshd;
  bool mounted_ = false;
};

// The three runs build on each other: the second needs the first one's copies, the third needs
// something to delete.
TEST_F(SshfsTargetTest, FirstRunCopiesReRunCopiesNothingReplicateDeletes) {
  const ProgramOutcome first = Run({"--verbose", src, mount, "AUTORUN"});
  EXPECT_EQ(first.exit_code, batch::kExitOk) << first.error_output.toStdString();
  // On the other machine's disk, not only as the mount shows it.
  EXPECT_EQ(ReadFile(remote + "/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(remote + "/sub/b.txt"), "beta");
  EXPECT_EQ(ReadFile(remote + "/sub/deeper/c.bin"), QByteArray(300000, 'c'));
  // Whole seconds are compared because the SFTP protocol OpenSSH speaks carries no finer file
  // times.
  EXPECT_EQ(QFileInfo(remote + "/a.txt").lastModified().toSecsSinceEpoch(),
            QFileInfo(src + "/a.txt").lastModified().toSecsSinceEpoch());

  const ProgramOutcome again = Run({"--verbose", src, mount, "AUTORUN"});
  EXPECT_EQ(again.exit_code, batch::kExitOk);
  // A size or time changed by the trip would make a file look different and show up here as an
  // update.
  EXPECT_TRUE(again.error_output.contains("0 added, 0 updated, 0 deleted"))
      << again.error_output.toStdString();

  // One file goes from a folder that stays, and one folder goes with its content, so both kinds of
  // deletion are tried.
  QFile::remove(src + "/sub/b.txt");
  QDir(src + "/sub/deeper").removeRecursively();
  // Deletion is switched on only now; the delay of 0 leaves out the countdown before it.
  WriteFile(home + "/QV30.INI",
            "[File Options]\r\nCreateSubFolderOption=0\r\nDeleteUnmatched=1\r\n"
            "DeleteUnmatchedWarningDelay=0\r\nReplicateFolders=1\r\n");
  const ProgramOutcome replicate = Run({"--verbose", src, mount, "AUTORUN"});
  EXPECT_EQ(replicate.exit_code, batch::kExitOk) << replicate.error_output.toStdString();
  EXPECT_EQ(ReadFile(remote + "/a.txt"), "alpha");
  EXPECT_FALSE(QFile::exists(remote + "/sub/b.txt"));
  EXPECT_FALSE(QFile::exists(remote + "/sub/deeper"));
  // The source still has sub, though now empty, so replication must keep it.
  EXPECT_TRUE(QFileInfo(remote + "/sub").isDir());
}

}  // namespace
}  // namespace qv::test
