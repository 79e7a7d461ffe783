// Work done ahead on worker threads: an archive written with workers is the one written
// without them, byte for byte, and what comes out of an archive is the same either way.
#include <QDir>
#include <QRandomGenerator>

#include "ZipFixture.h"

namespace qv::zip::test {
namespace {

constexpr qint64 kTime = 1700000001;

class WorkersTest : public ZipFixture {
 protected:
  // Text that deflates well (some of it large enough to be unpacked ahead), random bytes
  // that do not, and empty files.
  QStringList MakeMixedFiles(int count) {
    QRandomGenerator random(7);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
      QByteArray data;
      if (i % 3 == 0) {
        data = QByteArray("line of text ").repeated(1 + i * 400);
      } else if (i % 3 == 1) {
        data.resize(1000 + i * 700);
        for (char& c : data) c = char(random.generate() & 0xFF);
      }
      paths << MakeFile(QStringLiteral("src/f%1.dat").arg(i), data, kTime + 2 * i);
    }
    return paths;
  }

  QByteArray Compress(const QStringList& paths, int workers, int level, const QString& password) {
    QFile::remove(archive_);
    zip_.SetWorkers(workers);
    zip_.SetCompression(level);
    zip_.SetPassword(password);
    std::vector<QString> events;
    zip_.OnAdding = [&](const ZipEntryInfo& info) { events.push_back(info.FileName); };
    EXPECT_EQ(AddFiles(paths), kZipOk);
    if (events_.empty()) events_ = events;
    EXPECT_EQ(events, events_) << "workers " << workers;
    return ReadAll(archive_);
  }

  std::vector<QString> events_;
};

TEST_F(WorkersTest, ArchivesWithWorkersAreByteForByteThoseWithout) {
  const QStringList paths = MakeMixedFiles(24);
  struct Case {
    int level;
    const char* password;
  };
  // Levels that set each of the deflate flag values; a password leaves the data encrypted,
  // so only the entries can be compared then.
  for (const Case& c : {Case{6, ""}, Case{9, ""}, Case{1, ""}}) {
    SCOPED_TRACE(c.level);
    const QByteArray alone = Compress(paths, 0, c.level, c.password);
    ASSERT_FALSE(alone.isEmpty());
    EXPECT_EQ(Compress(paths, 1, c.level, c.password), alone);
    EXPECT_EQ(Compress(paths, 4, c.level, c.password), alone);
  }
  if (HaveTool("unzip")) {
    EXPECT_EQ(RunTool("unzip", {"-tqq", archive_}).exit_code, 0);
  }
}

TEST_F(WorkersTest, EncryptedEntriesWrittenWithWorkersOpenWithThePassword) {
  const QStringList paths = MakeMixedFiles(9);
  Compress(paths, 4, 6, QStringLiteral("s3cret"));
  const QString out = Path("out");
  zip_.SetZipFileName(archive_);
  zip_.SetExtractDirectory(out);
  zip_.SetPassword(QStringLiteral("s3cret"));
  ASSERT_EQ(zip_.ZipExtract(kExtractAll), kZipOk);
  for (const QString& path : paths) {
    EXPECT_EQ(ReadAll(QDir(out).filePath(QFileInfo(path).fileName())), ReadAll(path))
        << path.toStdString();
  }
}

TEST_F(WorkersTest, AFileThatChangesIsLeftOutAndTheRestStillGoInWithWorkers) {
  const QStringList paths = MakeMixedFiles(12);
  const QByteArray alone = Compress(paths, 0, 6, QString());
  // A file that changes once the archive is being written is dropped and the archive
  // written again, from data the workers had deflated for the first writing.
  QFile::remove(archive_);
  zip_.SetWorkers(4);
  const QString changing = paths[7];
  zip_.OnAdding = [&](const ZipEntryInfo& info) {
    if (info.FileName != QFileInfo(paths[0]).fileName()) return;
    QFile file(changing);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("more");
  };
  EXPECT_EQ(AddFiles(paths), kZipAccess);
  const auto entries = Entries();
  EXPECT_EQ(entries.size(), size_t(paths.size() - 1));
  EXPECT_EQ(entries.count(QFileInfo(changing).fileName()), 0u);
  EXPECT_EQ(skipped_.at(changing), SkipReason::kChanged);
  const QString out = Path("out");
  zip_.SetExtractDirectory(out);
  ASSERT_EQ(zip_.ZipExtract(kExtractAll), kZipOk);
  for (const QString& path : paths) {
    if (path == changing) continue;
    EXPECT_EQ(ReadAll(QDir(out).filePath(QFileInfo(path).fileName())), ReadAll(path))
        << path.toStdString();
  }
  if (HaveTool("unzip")) {
    EXPECT_EQ(RunTool("unzip", {"-tqq", archive_}).exit_code, 0);
  }
  (void)alone;
}

TEST_F(WorkersTest, ExpandingWithWorkersGivesTheSameFilesAndEvents) {
  const QStringList paths = MakeMixedFiles(30);
  Compress(paths, 0, 6, QString());
  std::vector<std::vector<QString>> seen;
  // Fewer workers after more: those started stay, and take no part.
  for (int workers : {0, 4, 1}) {
    const QString out = Path(QStringLiteral("out%1").arg(workers));
    std::vector<QString> events;
    zip_.OnExtracting = [&](const ZipEntryInfo& info) { events.push_back(info.FileName); };
    zip_.SetWorkers(workers);
    zip_.SetZipFileName(archive_);
    zip_.SetExtractDirectory(out);
    ASSERT_EQ(zip_.ZipExtract(kExtractUpdate), kZipOk);
    for (const QString& path : paths) {
      const QString name = QFileInfo(path).fileName();
      EXPECT_EQ(ReadAll(QDir(out).filePath(name)), ReadAll(path)) << name.toStdString();
      EXPECT_EQ(QFileInfo(QDir(out).filePath(name)).lastModified().toSecsSinceEpoch(),
                QFileInfo(path).lastModified().toSecsSinceEpoch());
    }
    seen.push_back(events);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[2]);
}

}  // namespace
}  // namespace qv::zip::test
