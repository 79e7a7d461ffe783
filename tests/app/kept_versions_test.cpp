// The built program run unattended with "Keep replaced and deleted files": a replicate moves
// what it would delete, and an update what it would replace, into the versions folder beside
// the target's files or into the desktop trash, byte for byte; later runs leave the versions
// alone; retention removes only the program's own version folders; and a link standing at
// the versions folder receives nothing, while nothing is deleted unkept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <map>

#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

const QString kVersions = QStringLiteral(".quorvane-versions");

// Every entry below folder (folders end in "/") with the bytes of each file.
std::map<QString, QByteArray> Snapshot(const QString& folder) {
  std::map<QString, QByteArray> tree;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    const QString rel = QDir(folder).relativeFilePath(info.filePath());
    if (info.isSymLink()) {
      tree[rel] = "-> " + info.symLinkTarget().toUtf8();
    } else if (info.isDir()) {
      tree[rel + "/"] = {};
    } else {
      tree[rel] = ReadFile(info.filePath());
    }
  }
  return tree;
}

// The version folders (stamps) in a target's versions folder, oldest first.
QStringList Stamps(const QString& target) {
  QStringList names = QDir(target + "/" + kVersions).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

class KeptVersionsTest : public ::testing::Test {
 protected:
  KeptVersionsTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    data_home = root.path() + "/data";
    for (const QString& dir : {home, src, dst}) QDir().mkpath(dir);
  }

  // The settings: a replicate without its countdown, sub-folders included, hidden items
  // taken (so that the versions folder, a dot-folder, is seen by every walk).
  void Settings(const QByteArray& extra) {
    WriteFile(home + "/QV30.INI",
              "[File Options]\r\nCreateSubFolderOption=0\r\nDeleteUnmatched=1\r\n"
              "DeleteUnmatchedWarningDelay=0\r\nReplicateFolders=1\r\nCheckHidden=1\r\n" +
                  extra + "[Report Options]\r\nListUnMatchedFiles=1\r\nUseReportForm=1\r\n");
  }

  int Run() {
    QProcess p;
    QProcessEnvironment env = ProgramEnvironment(home, root.path());
    env.insert("XDG_DATA_HOME", data_home);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root.path());
    p.start(ProgramUnderTest(), {src, dst, "AUTORUN"});
    EXPECT_TRUE(p.waitForStarted(10000));
    const ProgramOutcome out = FinishProgram(p);
    error_output = out.error_output;
    return out.exit_code;
  }

  // A source and a target that differ in every way a replicate deals with: a file updated,
  // a stray file, a stray folder with a file inside, and a stray file in a sub-folder.
  void MakeTrees() {
    const QDateTime t_old(QDate(2024, 5, 1), QTime(10, 0, 0));
    const QDateTime t_new(QDate(2025, 6, 1), QTime(10, 20, 30));
    WriteFile(src + "/a.txt", "alpha, new", t_new);
    WriteFile(src + "/sub/b.txt", "bravo", t_new);
    WriteFile(dst + "/a.txt", "alpha, the old one", t_old);
    WriteFile(dst + "/sub/b.txt", "bravo", t_new);
    WriteFile(dst + "/junk.txt", "junk", t_old);
    WriteFile(dst + "/sub/stale.txt", "stale", t_old);
    WriteFile(dst + "/old/x.txt", "x", t_old);
  }

  QString Log() const { return QString::fromUtf8(ReadFile(home + "/Quorvane.Log")); }

  QTemporaryDir root;
  QString home, src, dst, data_home;
  QString error_output;
};

TEST_F(KeptVersionsTest, OffTheReplicateDeletesAndReplacesAsBefore) {
  MakeTrees();
  Settings("KeepVersions=0\r\n");
  ASSERT_EQ(Run(), 0) << error_output.toStdString();
  EXPECT_EQ(Snapshot(dst), Snapshot(src));
  EXPECT_FALSE(QFileInfo::exists(dst + "/" + kVersions));
  EXPECT_FALSE(QFileInfo::exists(data_home + "/Trash"));
}

TEST_F(KeptVersionsTest, DeletedAndReplacedFilesGoToOneVersionFolderByteForByte) {
  MakeTrees();
  const std::map<QString, QByteArray> before = Snapshot(dst);
  Settings("KeepVersions=1\r\n");
  ASSERT_EQ(Run(), 0) << error_output.toStdString();

  // The target is the source's copy, apart from its versions folder.
  std::map<QString, QByteArray> target = Snapshot(dst);
  std::erase_if(target, [](const auto& e) { return e.first.startsWith(kVersions); });
  EXPECT_EQ(target, Snapshot(src));

  const QStringList stamps = Stamps(dst);
  ASSERT_EQ(stamps.size(), 1);
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{6}$").match(stamps[0]).hasMatch())
      << stamps[0].toStdString();
  const QString kept = dst + "/" + kVersions + "/" + stamps[0];
  const std::map<QString, QByteArray> expected = {
      {"a.txt", before.at("a.txt")},
      {"junk.txt", before.at("junk.txt")},
      {"old/", {}},
      {"old/x.txt", before.at("old/x.txt")},
      {"sub/", {}},
      {"sub/stale.txt", before.at("sub/stale.txt")},
  };
  EXPECT_EQ(Snapshot(kept), expected);
  // The kept copy of the replaced file keeps its time too.
  EXPECT_EQ(QFileInfo(kept + "/a.txt").lastModified(),
            QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
  const QString log = Log();
  EXPECT_TRUE(log.contains("Kept " + dst + "/junk.txt in " + kept + "/junk.txt"))
      << log.toStdString();
  EXPECT_FALSE(log.contains("Deleted " + dst + "/junk.txt")) << log.toStdString();
}

// An expansion that replaces a target file with a newer entry of the source's archive keeps
// the old file as a copy's update does; with the option off it replaces it as before.
TEST_F(KeptVersionsTest, AnExpansionKeepsTheFilesItReplaces) {
  if (QStandardPaths::findExecutable("python3").isEmpty()) GTEST_SKIP() << "python3 is missing";
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    QDir(src).removeRecursively();
    QDir(dst).removeRecursively();
    QDir().mkpath(src);
    QDir().mkpath(dst);
    const QString archive = src + "/" + QFileInfo(src).fileName() + ".ZIP";
    QProcess zip;
    zip.start("python3", {"-c",
                          "import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                          "    z.writestr(zipfile.ZipInfo('a.txt', (2025, 6, 1, 10, 20, 30)),"
                          " 'alpha, new')\n",
                          archive});
    ASSERT_TRUE(zip.waitForFinished(20000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
    WriteFile(dst + "/a.txt", "alpha, the old one", QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    Settings(QByteArray(keep ? "KeepVersions=1\r\n" : "KeepVersions=0\r\n") +
             "[Compression Options]\r\nUse Compression=1\r\nCompressExpand=1\r\n"
             "CompressedFileExt=ZIP\r\n");
    ASSERT_EQ(Run(), 0) << error_output.toStdString();

    EXPECT_EQ(ReadFile(dst + "/a.txt"), "alpha, new") << Log().toStdString();
    const QStringList stamps = Stamps(dst);
    if (!keep) {
      EXPECT_TRUE(stamps.isEmpty());
      continue;
    }
    ASSERT_EQ(stamps.size(), 1) << Log().toStdString();
    const QString kept = dst + "/" + kVersions + "/" + stamps[0];
    EXPECT_EQ(Snapshot(kept), (std::map<QString, QByteArray>{{"a.txt", "alpha, the old one"}}));
  }
}

// A compression that rewrites a folder's archive keeps the archive it replaces, byte for byte.
TEST_F(KeptVersionsTest, ACompressionKeepsTheArchiveItRewrites) {
  const QByteArray compress =
      "[Compression Options]\r\nUse Compression=1\r\nCompressExpand=0\r\n"
      "CompressedFileExt=ZIP\r\n";
  WriteFile(src + "/a.txt", "alpha", QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
  Settings("KeepVersions=1\r\n" + compress);
  ASSERT_EQ(Run(), 0) << error_output.toStdString();
  const QStringList archives = QDir(dst).entryList({"*.ZIP"}, QDir::Files);
  ASSERT_EQ(archives.size(), 1) << Log().toStdString();
  const QString archive = dst + "/" + archives[0];
  const QByteArray first = ReadFile(archive);
  EXPECT_TRUE(Stamps(dst).isEmpty());  // a new archive replaces nothing

  WriteFile(src + "/a.txt", "alpha, new", QDateTime(QDate(2025, 6, 1), QTime(10, 20, 30)));
  ASSERT_EQ(Run(), 0) << error_output.toStdString();
  EXPECT_NE(ReadFile(archive), first);
  const QStringList stamps = Stamps(dst);
  ASSERT_EQ(stamps.size(), 1) << Log().toStdString();
  EXPECT_EQ(Snapshot(dst + "/" + kVersions + "/" + stamps[0]),
            (std::map<QString, QByteArray>{{archives[0], first}}));
}

TEST_F(KeptVersionsTest, ASecondReplicateLeavesTheVersionsFolderAsItWas) {
  MakeTrees();
  Settings("KeepVersions=1\r\n");
  ASSERT_EQ(Run(), 0) << error_output.toStdString();
  const std::map<QString, QByteArray> versions = Snapshot(dst + "/" + kVersions);
  const QStringList first = Stamps(dst);
  ASSERT_EQ(first.size(), 1);

  // Without kept versions too: the folder is neither synchronized nor deleted as unmatched.
  WriteFile(dst + "/more junk.txt", "more");
  Settings("KeepVersions=0\r\n");
  const qint64 log_before = QFileInfo(home + "/Quorvane.Log").size();
  ASSERT_EQ(Run(), 0) << error_output.toStdString();
  EXPECT_EQ(Snapshot(dst + "/" + kVersions), versions);
  EXPECT_FALSE(QFileInfo::exists(dst + "/more junk.txt"));
  const QString second_log = Log().mid(log_before);
  EXPECT_FALSE(second_log.contains(kVersions)) << second_log.toStdString();

  // With them, the next run's versions go into a folder of their own beside the first.
  WriteFile(dst + "/third.txt", "third");
  Settings("KeepVersions=1\r\n");
  ASSERT_EQ(Run(), 0) << error_output.toStdString();
  const QStringList stamps = Stamps(dst);
  ASSERT_EQ(stamps.size(), 2) << stamps.join(", ").toStdString();
  EXPECT_EQ(stamps[0], first[0]);
  std::map<QString, QByteArray> now = Snapshot(dst + "/" + kVersions);
  std::erase_if(now, [&](const auto& e) { return e.first.startsWith(stamps[1]); });
  EXPECT_EQ(now, versions);
  EXPECT_EQ(ReadFile(dst + "/" + kVersions + "/" + stamps[1] + "/third.txt"), "third");
}

TEST_F(KeptVersionsTest, TheDesktopTrashGetsTheFilesAndWellFormedInformation) {
  MakeTrees();
  // Two files of one name, and a name that must be percent-encoded.
  WriteFile(dst + "/old/junk.txt", "the other junk");
  WriteFile(dst + "/with space \xC3\xA9.txt", "encoded");
  Settings("KeepVersions=1\r\nKeepVersionsIn=1\r\n");
  const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
  ASSERT_EQ(Run(), 0) << error_output.toStdString();
  const QDateTime ended = QDateTime::currentDateTime().addSecs(1);

  EXPECT_FALSE(QFileInfo::exists(dst + "/" + kVersions));
  const QString trash = data_home + "/Trash";
  const QStringList files = QDir(trash + "/files").entryList(QDir::Files);
  // Each trashed file has exactly one information file naming where it stood.
  std::map<QString, QByteArray> restored;
  for (const QString& name : files) {
    const QString info_path = trash + "/info/" + name + ".trashinfo";
    ASSERT_TRUE(QFileInfo::exists(info_path)) << name.toStdString();
    const QStringList lines = QString::fromUtf8(ReadFile(info_path)).split('\n');
    ASSERT_GE(lines.size(), 3) << name.toStdString();
    EXPECT_EQ(lines[0], "[Trash Info]");
    ASSERT_TRUE(lines[1].startsWith("Path=")) << lines[1].toStdString();
    ASSERT_TRUE(lines[2].startsWith("DeletionDate=")) << lines[2].toStdString();
    const QString path = QUrl::fromPercentEncoding(lines[1].mid(5).toLatin1());
    EXPECT_FALSE(lines[1].contains(' ')) << lines[1].toStdString();
    const QDateTime when = QDateTime::fromString(lines[2].mid(13), Qt::ISODate);
    EXPECT_TRUE(when >= started && when <= ended) << lines[2].toStdString();
    restored[QDir(dst).relativeFilePath(path)] = ReadFile(trash + "/files/" + name);
  }
  EXPECT_EQ(QDir(trash + "/info").entryList(QDir::Files).size(), files.size());
  const std::map<QString, QByteArray> expected = {
      {"a.txt", "alpha, the old one"},    {"junk.txt", "junk"},
      {"old/junk.txt", "the other junk"}, {"old/x.txt", "x"},
      {"sub/stale.txt", "stale"},         {"with space \xC3\xA9.txt", "encoded"},
  };
  EXPECT_EQ(restored, expected);
  EXPECT_TRUE(files.contains("junk.txt") && files.contains("junk.2.txt"))
      << files.join(", ").toStdString();
}

TEST_F(KeptVersionsTest, ALinkReplacingAFileKeepsTheFile) {
  WriteFile(src + "/a.txt", "alpha");
  ASSERT_TRUE(QFile::link("a.txt", src + "/latest"));
  WriteFile(dst + "/a.txt", "alpha");
  WriteFile(dst + "/latest", "a file the link replaces",
            QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
  Settings("KeepVersions=1\r\n");
  ASSERT_EQ(Run(), 0) << error_output.toStdString();
  EXPECT_EQ(QFileInfo(dst + "/latest").symLinkTarget(), QFileInfo(dst + "/a.txt").filePath());
  const QStringList stamps = Stamps(dst);
  ASSERT_EQ(stamps.size(), 1);
  EXPECT_EQ(ReadFile(dst + "/" + kVersions + "/" + stamps[0] + "/latest"),
            "a file the link replaces");
}

// A target on another file system than the home trash: the trash at the top of the target's
// own file system takes the files, and its information files name them below that top.
TEST_F(KeptVersionsTest, ATargetOnAnotherFileSystemUsesThatFileSystemsTrash) {
  const QString shm = QStringLiteral("/dev/shm");
  if (!QFileInfo(shm).isWritable() || QStorageInfo(shm).rootPath() != shm ||
      QStorageInfo(shm).device() == QStorageInfo(root.path()).device())
    GTEST_SKIP() << "no writable file system of its own at /dev/shm";
  QTemporaryDir target(shm + "/qv-kept-XXXXXX");
  ASSERT_TRUE(target.isValid());
  dst = target.path();
  const QString name = QFileInfo(dst).fileName() + ".txt";  // a name no one else trashes
  WriteFile(src + "/a.txt", "alpha");
  WriteFile(dst + "/a.txt", "alpha");
  WriteFile(dst + "/" + name, "stray");
  Settings("KeepVersions=1\r\nKeepVersionsIn=1\r\n");

  ASSERT_EQ(Run(), 0) << error_output.toStdString();

  const QString trash = shm + "/.Trash-" + QString::number(getuid());
  const QString info = trash + "/info/" + name + ".trashinfo";
  EXPECT_EQ(ReadFile(trash + "/files/" + name), "stray");
  EXPECT_TRUE(ReadFile(info).contains("\nPath=" + QFileInfo(dst).fileName().toUtf8() + "/" +
                                      name.toUtf8() + "\n"))
      << ReadFile(info).toStdString();
  EXPECT_EQ(QFileInfo(trash).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
  EXPECT_FALSE(QFileInfo::exists(data_home + "/Trash/files/" + name));
  QFile::remove(trash + "/files/" + name);
  QFile::remove(info);
}

struct RetentionCase {
  const char* name;
  QByteArray settings;
  // Ages in days of the version folders there before the run; -1 marks the ones retention
  // removes in the expectations below.
  std::vector<int> removed_ages;
  std::vector<int> kept_ages;
};

class RetentionTest : public KeptVersionsTest,
                      public ::testing::WithParamInterface<RetentionCase> {};

TEST_P(RetentionTest, OnlyStampFoldersPastRetentionGo) {
  const RetentionCase& c = GetParam();
  MakeTrees();
  const QString versions = dst + "/" + kVersions;
  const QDateTime now = QDateTime::currentDateTime();
  const auto stamp = [&](int age) { return now.addDays(-age).toString("yyyy-MM-dd HHmmss"); };
  for (int age : c.removed_ages) WriteFile(versions + "/" + stamp(age) + "/f.txt", "old");
  for (int age : c.kept_ages) WriteFile(versions + "/" + stamp(age) + "/f.txt", "kept");
  // What the program did not make stays, whatever its age and whatever it looks like.
  const QString old_date = now.addDays(-400).toString("yyyy-MM-dd HHmmss");
  const QStringList foreign = {"notes", old_date + " copy", old_date + "-x", "2020-13-45 990000"};
  for (const QString& name : foreign) WriteFile(versions + "/" + name + "/mine.txt", "mine");
  WriteFile(versions + "/README", "mine too");
  Settings("KeepVersions=1\r\n" + c.settings);

  ASSERT_EQ(Run(), 0) << error_output.toStdString();

  for (int age : c.removed_ages)
    EXPECT_FALSE(QFileInfo::exists(versions + "/" + stamp(age))) << age;
  for (int age : c.kept_ages)
    EXPECT_EQ(ReadFile(versions + "/" + stamp(age) + "/f.txt"), "kept") << age;
  for (const QString& name : foreign)
    EXPECT_EQ(ReadFile(versions + "/" + name + "/mine.txt"), "mine") << name.toStdString();
  EXPECT_EQ(ReadFile(versions + "/README"), "mine too");
  // This run's own version folder is the newest and always stays.
  QStringList own = Stamps(dst).filter(QRegularExpression("^" + now.toString("yyyy-MM-dd")));
  EXPECT_FALSE(own.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Retention, RetentionTest,
    ::testing::Values(RetentionCase{"ByDays", "KeepVersionsDays=30\r\n", {400, 31}, {29, 2}},
                      // The run's own folder and the newest two before it.
                      RetentionCase{"ByCount", "KeepVersionsCount=3\r\n", {400, 31}, {29, 2}},
                      RetentionCase{"KeepAll",
                                    "KeepVersionsDays=0\r\nKeepVersionsCount=0\r\n",
                                    {},
                                    {400, 31, 2}}),
    [](const ::testing::TestParamInfo<RetentionCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(KeptVersionsTest, ALinkAtTheVersionsFolderReceivesNothingAndNothingIsDeleted) {
  MakeTrees();
  const QString outside = root.path() + "/outside";
  QDir().mkpath(outside);
  ASSERT_TRUE(QFile::link(outside, dst + "/" + kVersions));
  const std::map<QString, QByteArray> before = Snapshot(dst);
  Settings("KeepVersions=1\r\nKeepVersionsCount=1\r\n");

  EXPECT_NE(Run(), 0);

  EXPECT_TRUE(QDir(outside).isEmpty());
  // Every stray stays, and the file the update would have replaced keeps its old bytes.
  std::map<QString, QByteArray> after = Snapshot(dst);
  EXPECT_EQ(after, before);
  const QByteArray errors =
      ReadFile(home + "/QVError.LOG") + ReadFile(home + "/Quorvane.Log") + error_output.toUtf8();
  EXPECT_TRUE(errors.contains("Could Not Keep File:")) << errors.toStdString();
}

}  // namespace
}  // namespace qv::test
