// A main window over two real temporary folders, source and target, with the helpers the
// listing, filter, delta and copy tests share: writing files with given times, running one
// folder pair as a run's walk would, and reading what the run said.
#pragma once

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/WindowFixture.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"

namespace qv::test {

class SyncTest : public WindowTest {
 protected:
  using Pane = ui::TMainSyncForm::Pane;

  SyncTest() {
    src = root.path() + "/src/";
    dst = root.path() + "/dst/";
    EmptyFolders();
    Prepare();
  }

  // Both folders, empty (for a table of cases run one after another).
  void EmptyFolders() {
    for (const QString& folder : {src, dst}) {
      QDir(folder).removeRecursively();
      QDir().mkpath(folder);
    }
  }

  // Options most tests start from: every attribute taken, all dates, a fresh log per run
  // with file lines.
  void Prepare() {
    form->UseDatesAll.SetChecked(true);
    for (form::CheckBox* box :
         {&form->CheckArchive, &form->CheckReadOnly, &form->CheckSystem, &form->CheckHidden,
          &form->UseLogFileCheck, &form->ReportAddedFilesCheck, &form->ReportUpdateFilesCheck,
          &form->ReportFileErrorsCheck, &form->UseReportForm, &form->ReportLogOverwrite}) {
      box->SetChecked(true);
    }
    form->DisplayMessages.SetChecked(false);
  }

  void Select() {
    form->DirectoryListBox1.SetDirectory(QDir::cleanPath(src));
    form->DirectoryListBox2.SetDirectory(QDir::cleanPath(dst));
  }

  // One folder pair as the walk runs it: a run in progress, the log open, the source
  // listed, then SyncFolder. The step result as its number (0 done, 4 stopped).
  int RunFolder(form::Control* sender = nullptr) {
    Select();
    form->LogEvent("", 1);
    form->Run.RunInProgress = true;
    form->BuildFileListing(Pane::Source);
    const int result = static_cast<int>(form->SyncFolder(sender ? sender : &form->SyncButton));
    form->Run.RunInProgress = false;
    form->LogEvent("", 2);
    return result;
  }

  QStringList Entries(int category) const { return form->ReportForm1->List(category).Texts(); }
  QStringList Messages() const { return Entries(4); }
  QString Log() const { return QString::fromUtf8(ReadProgramFile("Quorvane.Log")); }
  QStringList Names(form::ListBox& list) const {
    QStringList names;
    for (int i = 0; i < list.Count(); ++i) names << list.Text(i);
    return names;
  }
  // Every name in a folder, hidden ones included.
  static QStringList FolderNames(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }
  static QDateTime MTime(const QString& path) {
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
  }
  static void SetMode(const QString& path, mode_t mode) {
    ::chmod(QFile::encodeName(path).constData(), mode);
  }
  static mode_t Mode(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
  }

  // Well inside the DOS range, even seconds.
  const QDateTime t0{QDate(2024, 5, 1), QTime(10, 0, 0)};
  QTemporaryDir root;
  QString src;
  QString dst;
};

}  // namespace qv::test
