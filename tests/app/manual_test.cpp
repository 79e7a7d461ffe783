// The manual: built from its one source into the HTML page Help opens and the man page, and
// found from the program's folder whether the program is installed or runs from the build tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/ManualPath.h"

namespace {

QString BuildDir() { return QFileInfo(QStringLiteral(QV_BINARY)).dir().absoluteFilePath(".."); }

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Manual, BuiltIntoHtmlAndAManPageFromOneSource) {
  const QByteArray html = Read(BuildDir() + "/manual/quorvane.html");
  ASSERT_FALSE(html.isEmpty()) << "the manual is not built (cmark missing?)";
  EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
  for (const char* heading : {"<h1>SYNOPSIS</h1>", "<h1>EXIT CODES</h1>", "<h1>FILES</h1>"})
    EXPECT_TRUE(html.contains(heading)) << heading;
  EXPECT_TRUE(html.contains("<code>QVError.LOG</code>"));
  // The pictures it shows stand beside it.
  EXPECT_TRUE(html.contains("src=\"screenshots/main_after_run.png\""));
  EXPECT_TRUE(QFileInfo::exists(BuildDir() + "/manual/screenshots/main_after_run.png"));

  const QByteArray man = Read(BuildDir() + "/manual/quorvane.1");
  EXPECT_TRUE(man.startsWith(".TH QUORVANE 1 ")) << man.left(80).toStdString();
  EXPECT_TRUE(man.contains("EXIT CODES"));
}

TEST(Manual, FoundFromTheProgramFolder) {
  // Running from the build tree: the manual built there.
  const QString program_dir = QFileInfo(QStringLiteral(QV_BINARY)).absolutePath();
  EXPECT_EQ(QFileInfo(qv::platform::ManualPath(program_dir)).canonicalFilePath(),
            QFileInfo(BuildDir() + "/manual/quorvane.html").canonicalFilePath());

  // Installed under a prefix: the documentation folder beside bin/.
  QTemporaryDir prefix;
  QDir().mkpath(prefix.path() + "/bin");
  QDir().mkpath(prefix.path() + "/share/doc/quorvane");
  EXPECT_TRUE(qv::platform::ManualPath(prefix.path() + "/bin").isEmpty());
  QFile html(prefix.path() + "/share/doc/quorvane/quorvane.html");
  ASSERT_TRUE(html.open(QIODevice::WriteOnly));
  html.close();
  EXPECT_EQ(qv::platform::ManualPath(prefix.path() + "/bin"),
            prefix.path() + "/share/doc/quorvane/quorvane.html");
}

}  // namespace
