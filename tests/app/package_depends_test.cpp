// The Debian package's dependencies name every package that holds a library the built program
// or its window module links to directly: a library added to the build without its package
// would install cleanly here and fail to start on a machine that lacks it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include "support/ExternalTools.h"

namespace qv::test {
namespace {

QString BuildDir() { return QFileInfo(QStringLiteral(QV_BINARY)).dir().absoluteFilePath(".."); }

// The Depends field as the package will carry it, package names only.
QSet<QString> PackageDepends() {
  QFile config(BuildDir() + "/CPackConfig.cmake");
  if (!config.open(QIODevice::ReadOnly)) return {};
  const QRegularExpression line(
      QStringLiteral("set\\(CPACK_DEBIAN_PACKAGE_DEPENDS \"([^\"]*)\"\\)"));
  const QString text = line.match(QString::fromUtf8(config.readAll())).captured(1);
  QSet<QString> names;
  for (const QString& entry : text.split(',', Qt::SkipEmptyParts))
    names.insert(entry.trimmed().section(' ', 0, 0));
  return names;
}

// The Debian packages of the libraries the file names as NEEDED, found where the loader finds
// them.
QSet<QString> NeededPackages(const QString& file) {
  QSet<QString> packages;
  const ToolRun ldd = RunTool("ldd", {file});
  const QRegularExpression resolved(QStringLiteral("^\\s*(\\S+) => (\\S+) "),
                                    QRegularExpression::MultilineOption);
  QMap<QString, QString> paths;
  for (auto it = resolved.globalMatch(ldd.output); it.hasNext();) {
    const auto match = it.next();
    paths[match.captured(1)] = match.captured(2);
  }
  const ToolRun dynamic = RunTool("readelf", {"-d", file});
  const QRegularExpression needed(QStringLiteral("\\(NEEDED\\).*\\[(.+)\\]"));
  for (auto it = needed.globalMatch(dynamic.output); it.hasNext();) {
    const QString library = it.next().captured(1);
    if (!paths.contains(library)) continue;  // the loader itself
    // By the library's own folder name (x86_64-linux-gnu), whichever of /lib and /usr/lib
    // the package lists it under.
    const QFileInfo where(paths[library]);
    const ToolRun owner =
        RunTool("dpkg", {"-S", "*/" + where.dir().dirName() + "/" + where.fileName()});
    const QString package = owner.output.section(':', 0, 0).trimmed();
    if (owner.exit_code == 0 && !package.isEmpty()) packages.insert(package);
  }
  return packages;
}

TEST(PackageDepends, NameEveryPackageTheProgramLinksTo) {
  if (!HaveTool("dpkg") || !HaveTool("readelf") || !HaveTool("ldd"))
    GTEST_SKIP() << "dpkg, readelf or ldd is missing";
#ifdef QV_SANITIZED
  GTEST_SKIP() << "a sanitizer build links the sanitizers' runtimes and more than the package";
#endif
  const QSet<QString> depends = PackageDepends();
  ASSERT_FALSE(depends.isEmpty()) << "no Depends in CPackConfig.cmake";
  // libc6 depends on it: every Debian system has it.
  const QSet<QString> with_libc{QStringLiteral("libgcc-s1")};
  const QString module =
      QFileInfo(QStringLiteral(QV_BINARY)).dir().filePath("libquorvane-window.so");
  for (const QString& file : {QStringLiteral(QV_BINARY), module}) {
    if (!QFileInfo::exists(file)) continue;
    SCOPED_TRACE(file.toStdString());
    const QSet<QString> needed = NeededPackages(file);
    EXPECT_FALSE(needed.isEmpty());
    for (const QString& package : needed) {
      if (with_libc.contains(package)) continue;
      EXPECT_TRUE(depends.contains(package)) << package.toStdString() << " is not in Depends";
    }
  }
}

}  // namespace
}  // namespace qv::test
