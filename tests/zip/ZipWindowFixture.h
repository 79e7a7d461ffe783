// A main window with the options a missing settings file gives, over a temporary source and
// target tree, for tests that drive compression as a user would: through the panes, the
// Compression page, the Synchronize button and the file pane's pop-up menu.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>
#include <ostream>
#include <vector>

#include "support/WindowFixture.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"
#include "zip/control/ZipControl.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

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

class ZipWindowTest : public WindowTest {
 protected:
  ZipWindowTest() {
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    QDir().mkpath(src);
    QDir().mkpath(dst);
    form->ApplySettingsDefaults();
    form->DisplayMessages.SetChecked(false);
    form->CreateSubFolder.SetChecked(false);
  }

  void Select() {
    form->DirectoryListBox1.SetDirectory(src);
    form->DirectoryListBox2.SetDirectory(dst);
  }
  // A Synchronize run with compression in the given direction.
  void RunCompressed(bool compress) {
    form->UseCompression.SetChecked(true);
    form->CompressExpand.SetItemIndex(compress ? 0 : 1);
    Select();
    form->SyncButton.Click();
  }

  // The entries of an archive by stored name, read with a component of its own.
  static std::map<QString, zip::ZipEntryInfo> Entries(const QString& archive) {
    zip::ZipControl reader;
    reader.SetZipFileName(archive);
    std::vector<zip::ZipEntryInfo> list;
    reader.ReadEntries(list);
    std::map<QString, zip::ZipEntryInfo> by_name;
    for (const zip::ZipEntryInfo& e : list) by_name[e.FileName] = e;
    return by_name;
  }
  static QStringList EntryNames(const QString& archive) {
    QStringList names;
    for (const auto& [name, entry] : Entries(archive)) names << name;
    return names;
  }
  // Regular files directly inside a folder, sorted.
  static QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }

  QStringList Entries(int category) const { return form->ReportForm1->List(category).Texts(); }
  QStringList Messages() const { return Entries(ui::TMainSyncForm::ReportMessages); }
  bool MessagesContain(const QString& text) const {
    for (const QString& line : Messages()) {
      if (line.contains(text)) return true;
    }
    return false;
  }

  const QDateTime t_old{QDate(2024, 5, 1), QTime(10, 0, 0)};
  const QDateTime t_new{QDate(2025, 6, 1), QTime(10, 20, 30)};
  QTemporaryDir root;
  QString src;
  QString dst;
};

}  // namespace qv::test
