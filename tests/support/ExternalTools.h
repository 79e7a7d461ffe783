// Running the general archivers and tools (zip, unzip, 7z) that tests check our files with.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace qv::test {

struct ToolRun {
  int exit_code = -1;
  QString output;
};

inline ToolRun RunTool(const QString& program, const QStringList& arguments,
                       const QString& folder = {}) {
  QProcess process;
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  process.waitForFinished(60000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAll())};
}

inline bool HaveTool(const QString& program) {
  return !QStandardPaths::findExecutable(program).isEmpty();
}

}  // namespace qv::test
