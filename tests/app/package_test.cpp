// The installed program: the desktop entry and AppStream description pass their validators, and
// the Debian package built from this tree installs with dpkg, runs from its installed path (the
// version, one unattended sync, the window module found in its library folder) and removes
// cleanly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct Ran {
  int code = -1;
  QString output;  // standard output and error together
};

Ran RunTool(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
            int timeout_ms = 120000) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(timeout_ms)) {
    p.kill();
    p.waitForFinished();
    return {-1, "timed out: " + program};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromLocal8Bit(p.readAll())};
}

QString Tool(const char* name) { return QStandardPaths::findExecutable(QString::fromUtf8(name)); }

QString BuildDir() { return QFileInfo(QStringLiteral(QV_BINARY)).dir().absoluteFilePath(".."); }

TEST(DesktopFiles, DesktopEntryAndMetainfoPassTheirValidators) {
  const QString packaging = QStringLiteral(QV_SOURCE_DIR "/packaging/");
  if (Tool("desktop-file-validate").isEmpty() || Tool("appstreamcli").isEmpty())
    GTEST_SKIP() << "desktop-file-utils or appstream is not installed";
  const Ran desktop = RunTool(Tool("desktop-file-validate"), {packaging + "quorvane.desktop"});
  EXPECT_EQ(desktop.code, 0) << desktop.output.toStdString();
  EXPECT_TRUE(desktop.output.trimmed().isEmpty()) << desktop.output.toStdString();
  const Ran meta =
      RunTool(Tool("appstreamcli"), {"validate", "--no-net", "--pedantic",
                                     packaging + "io.github.quorvane.Quorvane.metainfo.xml"});
  EXPECT_EQ(meta.code, 0) << meta.output.toStdString();
}

// The program's own build target (what scripts/run builds) holds the program, its window
// module, icons and manual, and none of the test suite.
TEST(ProgramTarget, BuildsTheProgramWithoutTheTests) {
  const QString ninja = Tool("ninja");
  if (ninja.isEmpty() || !QFileInfo::exists(BuildDir() + "/build.ninja"))
    GTEST_SKIP() << "not a Ninja build";
  const Ran commands = RunTool(ninja, {"-C", BuildDir(), "-t", "commands", "quorvane_program"});
  ASSERT_EQ(commands.code, 0) << commands.output.toStdString();
  for (const char* part : {"-o src/quorvane", "libquorvane-window.so", "quorvane.html"})
    EXPECT_TRUE(commands.output.contains(QString::fromUtf8(part))) << part;
  EXPECT_FALSE(commands.output.contains("tests/")) << "the program target builds tests";
  EXPECT_FALSE(commands.output.contains("gtest"));
}

class PackageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (installed_) RunTool(Tool("dpkg"), {"--purge", "quorvane"});
  }
  bool installed_ = false;
};

TEST_F(PackageTest, InstallsRunsFromItsPathAndRemoves) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
  if (Tool("dpkg").isEmpty() || Tool("cpack").isEmpty()) GTEST_SKIP() << "dpkg or cpack is missing";
  // Never replace or remove a copy the machine already has.
  const Ran present = RunTool(Tool("dpkg-query"), {"-W", "-f=${Status}", "quorvane"});
  if (present.output.contains("install ok installed"))
    GTEST_SKIP() << "a quorvane package is already installed";

  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const Ran packed = RunTool(
      Tool("cpack"),
      {"-G", "DEB", "--config", BuildDir() + "/CPackConfig.cmake", "-B", work.path() + "/deb"});
  ASSERT_EQ(packed.code, 0) << packed.output.toStdString();
  const QStringList debs = QDir(work.path() + "/deb").entryList({"quorvane_*.deb"}, QDir::Files);
  ASSERT_EQ(debs.size(), 1) << packed.output.toStdString();
  const QString deb = work.path() + "/deb/" + debs.first();

  const Ran fields = RunTool(Tool("dpkg-deb"), {"--field", deb, "Depends"});
  EXPECT_TRUE(fields.output.contains("libqt6widgets6")) << fields.output.toStdString();

  const Ran install = RunTool(Tool("dpkg"), {"-i", deb});
  ASSERT_EQ(install.code, 0) << install.output.toStdString();
  installed_ = true;

  const QString program = QStringLiteral("/usr/bin/quorvane");
  const Ran version = RunTool(program, {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_TRUE(version.output.startsWith("Quorvane 3.4")) << version.output.toStdString();
  const Ran listed = RunTool(Tool("dpkg"), {"-L", "quorvane"});
  for (const char* file :
       {"/usr/share/applications/quorvane.desktop", "/usr/share/man/man1/quorvane.1",
        "/usr/share/icons/hicolor/48x48/apps/quorvane.png",
        "/usr/share/icons/hicolor/256x256/apps/quorvane.png",
        "/usr/share/icons/hicolor/scalable/apps/quorvane.svg",
        "/usr/share/metainfo/io.github.quorvane.Quorvane.metainfo.xml",
        "/usr/share/doc/quorvane/quorvane.html", "/usr/lib/quorvane/libquorvane-window.so"}) {
    EXPECT_TRUE(listed.output.contains(QString::fromUtf8(file))) << file;
  }

  // One unattended run of the installed program, as cron would start it.
  QDir().mkpath(work.path() + "/source/sub");
  QDir().mkpath(work.path() + "/target");
  QDir().mkpath(work.path() + "/home");
  QFile f(work.path() + "/source/sub/a.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("alpha");
  f.close();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  env.insert("QUORVANE_HOME", work.path() + "/home");
  const Ran sync =
      RunTool(program, {work.path() + "/source", work.path() + "/target", "AUTORUN"}, env, 60000);
  EXPECT_EQ(sync.code, 0) << sync.output.toStdString();
  QFile copied(work.path() + "/target/source/sub/a.txt");
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly)) << sync.output.toStdString();
  EXPECT_EQ(copied.readAll(), "alpha");

  // With a display named, the installed program finds its window module in its library
  // folder (a missing module would say "the window cannot be shown").
  env.insert("QT_QPA_PLATFORM", "offscreen");
  const Ran windowed =
      RunTool(program, {work.path() + "/source", work.path() + "/target", "AUTORUN"}, env, 60000);
  EXPECT_FALSE(windowed.output.contains("cannot be shown")) << windowed.output.toStdString();

  const Ran removed = RunTool(Tool("dpkg"), {"--purge", "quorvane"});
  EXPECT_EQ(removed.code, 0) << removed.output.toStdString();
  installed_ = removed.code != 0;
  EXPECT_FALSE(QFileInfo::exists(program));
}

}  // namespace
