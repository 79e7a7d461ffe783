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

// The examples installed for cron and systemd name the program where the install puts it: an
// install under /usr/local, as the README shows, runs /usr/local/bin/quorvane.
TEST(InstalledExamples, NameTheProgramUnderTheInstallPrefix) {
  const QString script = BuildDir() + "/packaging/cmake_install.cmake";
  if (Tool("cmake").isEmpty() || !QFileInfo::exists(script)) GTEST_SKIP() << "no install script";
  QTemporaryDir staging;
  const QString prefix = QStringLiteral("/usr/local");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DESTDIR", staging.path());
  const Ran installed =
      RunTool(Tool("cmake"), {"-DCMAKE_INSTALL_PREFIX=" + prefix, "-P", script}, env);
  ASSERT_EQ(installed.code, 0) << installed.output.toStdString();
  const QString examples = staging.path() + prefix + "/share/doc/quorvane/examples/";
  for (const char* name : {"quorvane.crontab", "quorvane-sync.service"}) {
    QFile f(examples + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("/usr/local/bin/quorvane --quiet ")) << name;
    EXPECT_FALSE(text.contains("/usr/bin/quorvane")) << name;
  }
  EXPECT_TRUE(QFileInfo::exists(examples + "quorvane-sync.timer"));
}

// One version everywhere: what --version says, the man page's header, the AppStream release,
// and (below) the package.
TEST(Version, IsTheSameInTheProgramTheManPageAndTheMetainfo) {
  const QString version = QStringLiteral(QV_VERSION);
  const Ran said = RunTool(QStringLiteral(QV_BINARY), {"--version"});
  EXPECT_EQ(said.output, "Quorvane " + version + "\n");
  QFile man(BuildDir() + "/manual/quorvane.1");
  if (man.open(QIODevice::ReadOnly)) {
    EXPECT_TRUE(man.readLine().contains("\"Quorvane " + version.toUtf8() + "\""));
  }
  QFile meta(QStringLiteral(QV_SOURCE_DIR "/packaging/io.github.quorvane.Quorvane.metainfo.xml"));
  ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
  EXPECT_TRUE(meta.readAll().contains("<release version=\"" + version.toUtf8() + "\""));
}

// The package as built from this tree passes lintian without an error or a warning (the
// informational tags left are the design's own hint text and unneeded .comment sections).
TEST(Lintian, ThePackageHasNoErrorsOrWarnings) {
  if (Tool("lintian").isEmpty() || Tool("cpack").isEmpty())
    GTEST_SKIP() << "lintian or cpack is not installed (scripts/setup installs lintian)";
#ifdef QV_SANITIZED
  GTEST_SKIP() << "a sanitizer build is not what is shipped";
#endif
  QTemporaryDir work;
  const Ran packed = RunTool(
      Tool("cpack"),
      {"-G", "DEB", "--config", BuildDir() + "/CPackConfig.cmake", "-B", work.path() + "/deb"});
  ASSERT_EQ(packed.code, 0) << packed.output.toStdString();
  const QStringList debs = QDir(work.path() + "/deb").entryList({"quorvane_*.deb"}, QDir::Files);
  ASSERT_EQ(debs.size(), 1) << packed.output.toStdString();
  const QString deb = work.path() + "/deb/" + debs.first();
  EXPECT_EQ(debs.first(), "quorvane_" QV_VERSION "_amd64.deb");
  // Stripped: a few megabytes, not forty.
  EXPECT_LT(QFileInfo(deb).size(), 10 * 1024 * 1024);
  const Ran lint = RunTool(Tool("lintian"), {"--fail-on", "error,warning", deb});
  QStringList findings;
  for (const QString& line : lint.output.split('\n'))
    if (line.startsWith("E: ") || line.startsWith("W: ")) findings << line;
  EXPECT_EQ(lint.code, 0) << lint.output.toStdString();
  EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
  const Ran fields = RunTool(Tool("dpkg-deb"), {"--field", deb, "Recommends", "Maintainer"});
  EXPECT_TRUE(fields.output.contains("Recommends: xdg-utils")) << fields.output.toStdString();
  EXPECT_FALSE(fields.output.contains("localhost")) << fields.output.toStdString();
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
  EXPECT_EQ(version.output, "Quorvane " QV_VERSION "\n") << version.output.toStdString();
  const Ran listed = RunTool(Tool("dpkg"), {"-L", "quorvane"});
  for (const char* file :
       {"/usr/share/applications/quorvane.desktop", "/usr/share/man/man1/quorvane.1.gz",
        "/usr/share/doc/quorvane/copyright", "/usr/share/doc/quorvane/changelog.gz",
        "/usr/share/icons/hicolor/48x48/apps/quorvane.png",
        "/usr/share/icons/hicolor/256x256/apps/quorvane.png",
        "/usr/share/icons/hicolor/scalable/apps/quorvane.svg",
        "/usr/share/metainfo/io.github.quorvane.Quorvane.metainfo.xml",
        "/usr/share/doc/quorvane/quorvane.html", "/usr/lib/quorvane/libquorvane-window.so"}) {
    EXPECT_TRUE(listed.output.contains(QString::fromUtf8(file))) << file;
  }
  // The examples name the installed program.
  QFile service(QStringLiteral("/usr/share/doc/quorvane/examples/quorvane-sync.service"));
  ASSERT_TRUE(service.open(QIODevice::ReadOnly));
  EXPECT_TRUE(service.readAll().contains("ExecStart=/usr/bin/quorvane --quiet"));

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
