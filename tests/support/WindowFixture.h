// A main window on a temporary program folder with fixed locale formats and clock,
// and scripted message boxes: what most behaviour tests start from.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <memory>

#include "platform/Platform.h"
#include "support/Scripted.h"
#include "ui/MainSyncForm.h"

namespace qv::test {

// Sets QUORVANE_HOME (and HOME, XDG_CONFIG_HOME) to a temporary folder for its lifetime.
class ProgramFolderScope {
 public:
  ProgramFolderScope();
  ~ProgramFolderScope();
  QString Path() const { return dir_.path() + "/"; }

 private:
  QTemporaryDir dir_;
  QByteArray old_home_, old_xdg_, old_qv_;
};

// Fixed formats: "MM/dd/yy", "h:mm:ss AP", "," and "."; the clock stands at
// 2026-03-14 09:26:53.
platform::LocaleFormats TestFormats();
QDateTime TestNow();

class WindowTest : public ::testing::Test {
 protected:
  WindowTest();
  ~WindowTest() override;
  // A new window on `fs` (the real file system by default).
  void MakeWindow(platform::Platform* fs = nullptr);
  // Reads a file of the program folder (CR LF kept).
  QByteArray ReadProgramFile(const QString& name) const;

  ProgramFolderScope home;
  ScriptedServices services;
  std::unique_ptr<ui::TMainSyncForm> form;
};

// Writes a file (creating folders) and optionally sets its modification time.
void WriteFile(const QString& path, const QByteArray& data, const QDateTime& mtime = {});
QByteArray ReadFile(const QString& path);

}  // namespace qv::test
