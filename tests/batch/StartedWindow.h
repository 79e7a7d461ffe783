// A main window that went through its creation sequence (settings loaded from the temporary
// program folder), with folders to synchronize and helpers for the settings file.
#pragma once

#include <QDir>
#include <QTemporaryDir>

#include "form/Headless.h"
#include "form/Services.h"
#include "settings/ProfileFile.h"
#include "support/WindowFixture.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"

namespace qv::test {

// The headless services, but with a display: the window stays open where it would.
class DisplayApplication : public form::HeadlessApplication {
 public:
  bool HasDisplay() const override { return true; }
};

class StartedWindowTest : public WindowTest {
 protected:
  // Runs the window's creation sequence, which loads QV30.INI.
  void Start() { form->FormCreate(); }
  // A fresh window on the same program folder, started.
  void Restart() {
    MakeWindow();
    Start();
  }
  void WriteIni(const QByteArray& text) { WriteFile(home.Path() + "QV30.INI", text); }
  settings::ProfileFile Ini() const {
    return settings::ProfileFile::Parse(ReadProgramFile("QV30.INI"));
  }
  QString Folder(const QString& rel) {
    const QString path = data.path() + "/" + rel;
    QDir().mkpath(path);
    return path;
  }
  QStringList Entries(int category) const { return form->ReportForm1->List(category).Texts(); }
  QTemporaryDir data;
};

}  // namespace qv::test
