/*
 * Finds the manual by trying two places in turn: the path relative to the program's folder, then,
 * for a program run from the build folder, the built manual. The macros give way to values the
 * build defines.
 */
#include "platform/ManualPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qv::platform {

namespace {
#ifndef QV_MANUAL_FROM_BIN
#define QV_MANUAL_FROM_BIN "../share/doc/quorvane/quorvane.html"
#endif
#ifndef QV_BUILD_PROGRAM_DIR
#define QV_BUILD_PROGRAM_DIR ""
#endif
#ifndef QV_BUILD_MANUAL
#define QV_BUILD_MANUAL ""
#endif
// The installed manual relative to the installed program's folder.
const QString kManualFromBin = QStringLiteral(QV_MANUAL_FROM_BIN);
// The build tree's program folder and the manual built there.
const QString kBuildProgramDir = QStringLiteral(QV_BUILD_PROGRAM_DIR);
const QString kBuildManual = QStringLiteral(QV_BUILD_MANUAL);
}  // namespace

QString ManualPath(const QString& program_folder) {
  QString folder = program_folder;
  // Qt knows the program's folder only while an application object exists; without one the result
  // is empty.
  if (folder.isEmpty() && QCoreApplication::instance())
    folder = QCoreApplication::applicationDirPath();
  if (folder.isEmpty()) return {};
  const QString installed = QDir::cleanPath(QDir(folder).absoluteFilePath(kManualFromBin));
  if (QFileInfo(installed).isFile()) return installed;
  // Comparing canonical paths lets a build folder reached through a link still match.
  if (!kBuildProgramDir.isEmpty() &&
      QFileInfo(folder).canonicalFilePath() == QFileInfo(kBuildProgramDir).canonicalFilePath() &&
      QFileInfo(kBuildManual).isFile())
    return kBuildManual;
  return {};
}

}  // namespace qv::platform
