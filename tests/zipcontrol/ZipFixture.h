// Shared fixture of the zip component tests: a real temporary folder, files with chosen
// times, and the command-line archivers used to check what we write.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>

#include "support/ExternalTools.h"
#include "zip/control/ZipControl.h"

namespace qv::zip::test {

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using qv::test::HaveTool;
using qv::test::RunTool;
using qv::test::ToolRun;

class ZipFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    source_ = Path("src");
    ASSERT_TRUE(QDir().mkpath(source_));
    archive_ = Path("src/src.zip");
    zip_.OnSkippingFile = [this](const QString& name, SkipReason reason, const QString& text) {
      skipped_[name] = reason;
      messages_ << text;
    };
  }

  QString Path(const QString& relative) const { return dir_.filePath(relative); }

  // Writes a file with the given content and modification time (seconds since the epoch).
  QString MakeFile(const QString& relative, const QByteArray& content, qint64 mtime) {
    const QString path = Path(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.flush();  // a later flush would move the time again
    file.setFileTime(QDateTime::fromSecsSinceEpoch(mtime), QFileDevice::FileModificationTime);
    file.close();
    return path;
  }

  int AddFiles(const QStringList& paths, int mode = kAddUpdate) {
    zip_.SetZipFileName(archive_);
    zip_.FilesToProcess() = paths;
    return zip_.ZipAdd(mode);
  }

  std::map<QString, ZipEntryInfo> Entries() {
    zip_.SetZipFileName(archive_);
    std::vector<ZipEntryInfo> list;
    EXPECT_EQ(zip_.ReadEntries(list), kZipOk);
    std::map<QString, ZipEntryInfo> by_name;
    for (const ZipEntryInfo& entry : list) by_name[entry.FileName] = entry;
    return by_name;
  }

  QTemporaryDir dir_;
  QString source_;
  QString archive_;
  ZipControl zip_;
  std::map<QString, SkipReason> skipped_;
  QStringList messages_;
};

// Builds an archive with libzip directly, with whatever names the test wants.
inline void WriteRawArchive(const QString& path,
                            const std::vector<std::pair<QString, QByteArray>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, data] : entries) {
    // The data stays alive until zip_close, since entries outlives it.
    zip_source_t* source = zip_source_buffer(archive, data.constData(), data.size(), 0);
    ASSERT_GE(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

}  // namespace qv::zip::test
