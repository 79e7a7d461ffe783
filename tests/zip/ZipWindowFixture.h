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

#include "engine/RunFixture.h"
#include "support/ExternalTools.h"
#include "support/WindowFixture.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"
#include "zip/control/ZipControl.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace qv::test {

// The run fixture's window and trees, with the archive helpers of these tests.
class ZipWindowTest : public RunTest {
 protected:
  using RunTest::Entries;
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

  QStringList Messages() const { return Entries(ui::TMainSyncForm::ReportMessages); }
  bool MessagesContain(const QString& text) const {
    for (const QString& line : Messages()) {
      if (line.contains(text)) return true;
    }
    return false;
  }

};

}  // namespace qv::test
