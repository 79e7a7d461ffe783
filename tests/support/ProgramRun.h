// Starting the built program as a real process, as cron or a user's terminal starts it:
// without a display, with its program folder and home in the test's own folders. Another
// build of the program can be put to the same tests by naming it in QV_BINARY_UNDER_TEST.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

namespace qv::test {

// The environment of a run: no display, QUORVANE_HOME at program_folder, HOME at home.
inline QProcessEnvironment ProgramEnvironment(const QString& program_folder, const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  env.insert("QUORVANE_HOME", program_folder);
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  return env;
}

inline QString ProgramUnderTest() {
  return qEnvironmentVariable("QV_BINARY_UNDER_TEST", QStringLiteral(QV_BINARY));
}

// Starts the program with args in home as the current folder (behind `wrapper`, a command
// that starts it, when given).
inline void StartProgram(QProcess& p, const QString& program_folder, const QString& home,
                         const QStringList& args, const QStringList& wrapper = {}) {
  p.setProcessEnvironment(ProgramEnvironment(program_folder, home));
  p.setWorkingDirectory(home);
  if (wrapper.isEmpty()) {
    p.start(ProgramUnderTest(), args);
  } else {
    p.start(wrapper.first(), wrapper.mid(1) + QStringList{ProgramUnderTest()} + args);
  }
  EXPECT_TRUE(p.waitForStarted(10000));
}

struct ProgramOutcome {
  int exit_code = -1;  // -1: it did not end normally
  QString error_output;
};

inline ProgramOutcome FinishProgram(QProcess& p) {
  EXPECT_TRUE(p.waitForFinished(120000));
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromLocal8Bit(p.readAllStandardError())};
}

inline ProgramOutcome RunProgramIn(const QString& program_folder, const QString& home,
                                   const QStringList& args, const QStringList& wrapper = {}) {
  QProcess p;
  StartProgram(p, program_folder, home, args, wrapper);
  return FinishProgram(p);
}

// Waits (at most 20 s) until the process catches `signal`: sent before its handler is in
// place, the signal would end the program instead of stopping its run.
inline bool WaitUntilCaught(qint64 pid, int signal) {
  for (int i = 0; i < 400; ++i) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:")) continue;
        bool ok = false;
        const qulonglong caught = line.mid(7).trimmed().toULongLong(&ok, 16);
        if (ok && (caught >> (signal - 1) & 1)) return true;
      }
    }
    QThread::msleep(50);
  }
  return false;
}

}  // namespace qv::test
