// Trees that overlap through a bind mount, where no path shows it: the source mounted inside
// the target (replicate would delete the source's own files through the mount), the target
// mounted inside the source (the walk would nest the target into itself), and a folder above
// the source mounted inside the target. The built program refuses the pair: nothing copied,
// nothing deleted, exit 1.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "batch/BatchFile.h"
#include "batch/BatchRows.h"
#include "batch/Startup.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

class BindMountOverlapTest : public ::testing::Test {
 public:  // the cases below lay out their mounts in the fixture's folders
  BindMountOverlapTest() {
    home = root.path() + "/home";
    src = root.path() + "/data/src";
    dst = root.path() + "/dst";
    for (const QString& dir : {home, src, dst}) QDir().mkpath(dir);
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt"}) WriteFile(src + "/" + name, name);
    WriteFile(dst + "/stray.txt", "only in the target");
    WriteFile(home + "/QV30.INI",
              "[File Options]\r\nCreateSubFolderOption=0\r\nDeleteUnmatched=1\r\n"
              "DeleteUnmatchedWarningDelay=0\r\nReplicateFolders=1\r\n"
              "[Report Options]\r\nListUnMatchedFiles=1\r\nUseReportForm=1\r\n");
  }
  ~BindMountOverlapTest() override {
    for (auto it = mounted.rbegin(); it != mounted.rend(); ++it)
      ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
  }

  // Mounts `what` at `at` (made when missing); false when mounting is not allowed here.
  bool Bind(const QString& what, const QString& at) {
    QDir().mkpath(at);
    QProcess p;
    p.start("mount", {"--bind", what, at});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      return false;
    mounted.push_back(at);
    return true;
  }

  // Every file below folder (not entering other mounts), with its bytes.
  static QMap<QString, QByteArray> Files(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      files[path.mid(folder.size())] = ReadFile(path);
    }
    return files;
  }

  QTemporaryDir root;
  QString home, src, dst;
  std::vector<QString> mounted;
};

struct MountCase {
  const char* name;
  // Lays out the mount; returns false when mounting is not allowed.
  std::function<bool(BindMountOverlapTest&)> mount;
  const char* said;  // the refusal's label
};

TEST_F(BindMountOverlapTest, TreesThatOverlapThroughABindMountAreRefused) {
  const MountCase cases[] = {
      {"the source mounted inside the target",
       [](BindMountOverlapTest& t) { return t.Bind(t.src, t.dst + "/mirror"); },
       "Source Inside Target:"},
      {"a folder above the source mounted inside the target",
       [](BindMountOverlapTest& t) {
         return t.Bind(t.root.path() + "/data", t.dst + "/deep/view");
       },
       "Source Inside Target:"},
      {"the target mounted inside the source",
       [](BindMountOverlapTest& t) { return t.Bind(t.dst, t.src + "/sub/inner"); },
       "Target Inside Source:"},
  };
  for (const MountCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.mount(*this)) GTEST_SKIP() << "mount --bind is not allowed here (it needs root)";
    const auto source_before = Files(src);
    const auto target_before = Files(dst);
    QFile::remove(home + "/QVError.LOG");

    const ProgramOutcome out = RunProgramIn(home, root.path(), {src, dst, "AUTORUN"});
    EXPECT_EQ(out.exit_code, batch::kExitFailed) << out.error_output.toStdString();
    EXPECT_EQ(Files(src), source_before);
    EXPECT_EQ(Files(dst), target_before);
    EXPECT_TRUE(QFile::exists(dst + "/stray.txt"));
    const QString said = QString::fromUtf8(ReadFile(home + "/QVError.LOG"));
    EXPECT_TRUE(said.contains(c.said)) << said.toStdString();

    ::umount2(QFile::encodeName(mounted.back()).constData(), MNT_DETACH);
    mounted.pop_back();
  }
  // A batch item whose trees overlap through a mount is refused the same way.
  if (Bind(src, dst + "/mirror")) {
    WriteBatch(home + "/M.SNC", "mounted",
               {DefaultRow(1, src, dst,
                           {{batch::kDeleteUnmatched, "-1"}, {batch::kReplicateFolders, "-1"}})});
    const auto source_before = Files(src);
    const auto target_before = Files(dst);
    const ProgramOutcome out = RunProgramIn(home, root.path(), {"M.SNC", "AUTORUN"});
    EXPECT_EQ(out.exit_code, batch::kExitFailed) << out.error_output.toStdString();
    EXPECT_EQ(Files(src), source_before);
    EXPECT_EQ(Files(dst), target_before);
    ::umount2(QFile::encodeName(mounted.back()).constData(), MNT_DETACH);
    mounted.pop_back();
  }
  // With the mounts gone the same pair runs.
  const ProgramOutcome out = RunProgramIn(home, root.path(), {src, dst, "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
  EXPECT_EQ(ReadFile(dst + "/a.txt"), "a.txt");
  EXPECT_FALSE(QFile::exists(dst + "/stray.txt"));
  EXPECT_EQ(Files(src).size(), 3);
}

}  // namespace
}  // namespace qv::test
