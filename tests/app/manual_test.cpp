// The manual: built from its one source into the HTML page Help opens and the man page, and
// found from the program's folder whether the program is installed or runs from the build tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "batch/DelTimer.h"
#include "engine/DelTFrm.h"
#include "form/Buttons.h"
#include "form/Display.h"
#include "form/Menus.h"
#include "form/Pages.h"
#include "platform/ManualPath.h"
#include "support/WindowFixture.h"
#include "ui/AboutBox.h"
#include "ui/CustomText.h"
#include "ui/NetworkDriveForm.h"
#include "ui/ReplicateForm.h"
#include "ui/ReportForm.h"
#include "zip/ChgPwd.h"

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

// Every switch, button, group and menu command of the main window, the report window and the
// small windows is named in the manual by the caption the user sees, and every key the settings
// file is written with is listed: a new option that the manual does not tell about fails here.
class ManualCoverage : public qv::test::WindowTest {};

QString Plain(QString caption) { return caption.remove('&').trimmed(); }

TEST_F(ManualCoverage, NamesEveryCaptionAndSettingsKey) {
  const QString manual =
      QString::fromUtf8(Read(QStringLiteral(QV_SOURCE_DIR "/docs/manual/quorvane.md")))
          .remove(QStringLiteral("**"))
          .simplified();
  ASSERT_FALSE(manual.isEmpty());
  form->FormCreate();
  QStringList missing;
  auto check = [&](const qv::form::Form& window) {
    for (const qv::form::Control* control : window.Controls()) {
      const bool named_kind = qobject_cast<const qv::form::CheckBox*>(control) ||
                              qobject_cast<const qv::form::RadioButton*>(control) ||
                              qobject_cast<const qv::form::Button*>(control) ||
                              qobject_cast<const qv::form::MenuItem*>(control) ||
                              qobject_cast<const qv::form::Panel*>(control);
      // The page tabs, by their texts.
      if (const auto* tabs = qobject_cast<const qv::form::TabSet*>(control)) {
        for (const QString& tab : tabs->Tabs())
          if (!manual.contains(Plain(tab), Qt::CaseInsensitive))
            missing << control->Name() + ": " + tab;
      }
      const QString caption = Plain(control->Caption());
      // The status line's text changes all the time; hidden holders are never seen.
      if (!named_kind || caption.isEmpty() || caption == "-" || !control->Visible() ||
          control->Name() == "StatusPanel")
        continue;
      if (!manual.contains(caption, Qt::CaseInsensitive))
        missing << control->Name() + ": " + caption;
    }
  };
  check(*form);
  check(*form->ReportForm1);
  check(qv::ui::TDelayTimer(*form));
  check(qv::engine::TFileDelTimer());
  check(qv::ui::TReplicateForm(form->DeleteUnmatched));
  check(qv::zip::TPassWordCheckForm(form->PassWordName));
  check(qv::ui::TAboutBox(*form));
  check(qv::ui::TfrmCustomText());
  check(qv::ui::TNetworkDriveForm());
  EXPECT_TRUE(missing.isEmpty()) << missing.join('\n').toStdString();

  // The keys as a save writes them.
  form->SaveSettings();
  QStringList keys_missing;
  for (const QString& line : QString::fromUtf8(ReadProgramFile("QV30.INI")).split('\n')) {
    const QString key = line.section('=', 0, 0).trimmed();
    if (line.contains('=') && !key.isEmpty() && !key.front().isDigit() && !manual.contains(key))
      keys_missing << key;
  }
  EXPECT_TRUE(keys_missing.isEmpty()) << keys_missing.join(", ").toStdString();
}

// The password window as the manual tells it: its caption and the labels of its two boxes
// (the old password and the new one), never a new password typed twice.
TEST_F(ManualCoverage, TellsThePasswordWindowAsItIs) {
  const QString manual =
      QString::fromUtf8(Read(QStringLiteral(QV_SOURCE_DIR "/docs/manual/quorvane.md")))
          .remove(QStringLiteral("**"))
          .simplified();
  ASSERT_FALSE(manual.isEmpty());
  qv::zip::TPassWordCheckForm dialog(form->PassWordName);
  for (const QString& text :
       {dialog.Caption(), dialog.Label1.Caption().chopped(1), dialog.Label2.Caption().chopped(1)}) {
    EXPECT_TRUE(manual.contains(text)) << text.toStdString();
  }
  EXPECT_FALSE(manual.contains(QRegularExpression("password[^.]*twice|twice[^.]*password",
                                                  QRegularExpression::CaseInsensitiveOption)))
      << "the manual says the password is asked twice";
}
