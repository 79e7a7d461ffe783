/*
 * Points the program folder at a temporary directory through environment variables, then builds
 * main windows there with fixed formats and a clock that stands still. WindowTest holds the folder
 * scope ahead of the form, so the variables are set before the first window is made and put back
 * after the last one is gone. The file helpers work on whole files.
 */
#include "support/WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv::test {

ProgramFolderScope::ProgramFolderScope()
    : old_home_(qgetenv("HOME")), old_xdg_(qgetenv("XDG_CONFIG_HOME")),
      old_qv_(qgetenv("QUORVANE_HOME")) {
  qputenv("QUORVANE_HOME", dir_.path().toUtf8());
  qputenv("HOME", dir_.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").toUtf8());
}

ProgramFolderScope::~ProgramFolderScope() {
  auto restore = [](const char* name, const QByteArray& value) {
    // A null value means the variable was unset; one set to an empty string is put back as empty.
    if (value.isNull()) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  };
  restore("HOME", old_home_);
  restore("XDG_CONFIG_HOME", old_xdg_);
  restore("QUORVANE_HOME", old_qv_);
}

platform::LocaleFormats TestFormats() {
  platform::LocaleFormats f;
  f.short_date = "MM/dd/yy";
  f.long_time = "h:mm:ss AP";
  f.thousands_separator = ",";
  f.decimal_separator = ".";
  return f;
}

QDateTime TestNow() { return QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)); }

WindowTest::WindowTest() { MakeWindow(); }

WindowTest::~WindowTest() = default;

void WindowTest::MakeWindow(platform::Platform* fs) {
  // Destroys the old window first; assignment alone would build the new one while the old still
  // lived.
  form.reset();
  form = std::make_unique<ui::TMainSyncForm>(fs);
  form->Formats = TestFormats();
  form->Now = [] { return TestNow(); };
}

QByteArray WindowTest::ReadProgramFile(const QString& name) const {
  return ReadFile(home.Path() + name);
}

void WriteFile(const QString& path, const QByteArray& data, const QDateTime& mtime) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) ADD_FAILURE() << "cannot write " << path.toStdString();
  f.write(data);
  f.close();
  if (mtime.isValid()) {
    // The time is set through a second handle after the first is closed, since flushing the data
    // would stamp the file again.
    QFile g(path);
    g.open(QIODevice::ReadWrite);
    g.setFileTime(mtime, QFileDevice::FileModificationTime);
  }
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

}  // namespace qv::test
