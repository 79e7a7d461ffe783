// The manual: built from its one source into the HTML page Help opens and the man page, and
// found from the program's folder whether the program is installed or runs from the build tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "batch/DelTimer.h"
#include "ui/DelTFrm.h"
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
  for (const char* heading : {"<h1 id=\"synopsis\">SYNOPSIS</h1>",
                              "<h1 id=\"exit-codes\">EXIT CODES</h1>", "<h1 id=\"files\">FILES</h1>"})
    EXPECT_TRUE(html.contains(heading)) << heading;
  // A table of contents leads to every section.
  EXPECT_TRUE(html.contains("<nav id=\"contents\">"));
  EXPECT_TRUE(html.contains("<li class=\"sub\"><a href=\"#replicate\">Replicate</a></li>"));
  // Every screenshot installed is shown.
  for (const QFileInfo& png :
       QDir(QStringLiteral(QV_SOURCE_DIR "/docs/screenshots")).entryInfoList({"*.png"}))
    EXPECT_TRUE(html.contains("src=\"screenshots/" + png.fileName().toUtf8() + "\""))
        << png.fileName().toStdString();
  EXPECT_TRUE(html.contains("<code>QVError.LOG</code>"));
  // The pictures it shows stand beside it.
  EXPECT_TRUE(html.contains("src=\"screenshots/main_after_run.png\""));
  EXPECT_TRUE(QFileInfo::exists(BuildDir() + "/manual/screenshots/main_after_run.png"));

  const QByteArray man = Read(BuildDir() + "/manual/quorvane.1");
  EXPECT_TRUE(man.startsWith(".TH QUORVANE 1 ")) << man.left(80).toStdString();
  EXPECT_TRUE(man.contains("EXIT CODES"));
  // A man page shows no pictures, and no placeholder for them either.
  EXPECT_FALSE(man.contains("[IMAGE:"));
  EXPECT_TRUE(man.contains("\"Quorvane " QV_VERSION "\""));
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

// Every option page and window has a section of its own, and every key of a run's settings is
// in the settings table with the section that tells what it does, which exists.
TEST_F(ManualCoverage, EveryOptionPageWindowAndSettingsKeyHasItsSection) {
  const QStringList lines =
      QString::fromUtf8(Read(QStringLiteral(QV_SOURCE_DIR "/docs/manual/quorvane.md"))).split('\n');
  QStringList headings;
  for (const QString& line : lines)
    if (line.startsWith("# ") || line.startsWith("## ")) headings << line.section(' ', 1).trimmed();
  form->FormCreate();
  for (const QString& page : form->TabSet2.Tabs())
    EXPECT_TRUE(headings.contains(page)) << "option page " << page.toStdString();
  for (const char* window : {"The report window", "The replicate notice", "The deletion warning",
                             "The delay notice", "The about window", "The custom text window",
                             "The password window", "Map Network Drive", "Waiting for gio"})
    EXPECT_TRUE(headings.contains(QString::fromUtf8(window))) << window;

  // The settings table: bullets of key names, each ending in "See *Section*.".
  const qsizetype table = lines.indexOf("## QV30.INI, the settings");
  ASSERT_GE(table, 0);
  QMap<QString, QString> section_of;
  QString entry;
  auto take = [&] {
    static const QRegularExpression kSee(QStringLiteral("See \\*([^*]+)\\*"));
    const QRegularExpressionMatch see = kSee.match(entry);
    static const QRegularExpression kKey(QStringLiteral("`([^`]+)`"));
    for (auto it = kKey.globalMatch(entry); it.hasNext();) {
      const QString key = it.next().captured(1);
      if (see.hasMatch()) section_of[key] = see.captured(1).simplified();
    }
    entry.clear();
  };
  for (qsizetype i = table + 1; i < lines.size() && !lines[i].startsWith("## "); ++i) {
    if (lines[i].trimmed().startsWith("- ")) take();
    entry += ' ' + lines[i].trimmed();
  }
  take();
  for (auto it = section_of.cbegin(); it != section_of.cend(); ++it)
    EXPECT_TRUE(headings.contains(it.value()))
        << it.key().toStdString() << ": no section " << it.value().toStdString();
  form->SaveSettings();
  QStringList unlisted;
  QString section;
  for (const QString& line : QString::fromUtf8(ReadProgramFile("QV30.INI")).split('\n')) {
    if (line.startsWith('[')) section = line.trimmed();
    const QString key = line.section('=', 0, 0).trimmed();
    const bool list_section = section.contains("List]");
    if (line.contains('=') && !list_section && !section_of.contains(key)) unlisted << key;
  }
  EXPECT_TRUE(unlisted.isEmpty()) << unlisted.join(", ").toStdString();
}
