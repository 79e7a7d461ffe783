// A main window with the options a missing settings file gives, over a temporary source and
// target tree, for tests that drive whole Synchronize commands as a user would.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>

#include "support/WindowFixture.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"

namespace qv::test {

class RunTest : public WindowTest {
 protected:
  RunTest() {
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
  void Synchronize() {
    Select();
    form->SyncButton.Click();
  }
  void PreReport() {
    Select();
    form->PreReportButton.Click();
  }

  // Every file and folder below `folder` (relative paths, folders ending in "/"), with the
  // content and time of each file; links are listed as "-> target" and not followed.
  static std::map<QString, QString> Tree(const QString& folder) {
    std::map<QString, QString> tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      const QFileInfo info = it.fileInfo();
      const QString rel = QDir(folder).relativeFilePath(info.filePath());
      if (info.isSymLink()) {
        tree[rel] = "-> " + info.symLinkTarget();
      } else if (info.isDir()) {
        tree[rel + "/"] = "";
      } else {
        tree[rel] = QString::fromUtf8(ReadFile(info.filePath())) + " @" +
                    info.lastModified().toString(Qt::ISODateWithMs);
      }
    }
    return tree;
  }
  // Only the regular files, outside hidden folders.
  static std::map<QString, QString> VisibleFiles(const QString& folder) {
    std::map<QString, QString> files;
    for (const auto& [path, value] : Tree(folder)) {
      if (path.endsWith('/') || value.startsWith("-> ")) continue;
      if (path.startsWith('.') || path.contains("/.")) continue;
      files[path] = value;
    }
    return files;
  }

  QStringList Entries(int category) const { return form->ReportForm1->List(category).Texts(); }
  QString SyncLog() const { return QString::fromUtf8(ReadProgramFile("Quorvane.Log")); }
  QString PreLog() const { return QString::fromUtf8(ReadProgramFile("PreSync.Log")); }

  const QDateTime t_old{QDate(2024, 5, 1), QTime(10, 0, 0)};
  const QDateTime t_new{QDate(2025, 6, 1), QTime(10, 20, 30)};
  QTemporaryDir root;
  QString src;
  QString dst;
};

}  // namespace qv::test
