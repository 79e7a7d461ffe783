// Compress and expand runs over many folders with the zip component's workers: the same log,
// report and archives as with none, a stop that leaves no half-written archive, and a full
// target disk whose files left out are failures, not files added.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDirIterator>
#include <QRandomGenerator>

#include "zip/ZipWindowFixture.h"

namespace qv::test {
namespace {

using form::ModalResult;

class ArchiveWorkersTest : public ZipWindowTest {
 protected:
  void SetUp() override {
    form->IncludeSubFolderOption.SetChecked(true);
    form->UseLogFileCheck.SetChecked(true);
    form->ReportLogOverwrite.SetChecked(true);
  }

  // Folders of files that deflate well, files that do not, and an empty one.
  void MakeTree(int folders, int files_each) {
    QRandomGenerator random(11);
    for (int f = 0; f < folders; ++f) {
      const QString folder = f == 0 ? src : src + QStringLiteral("/folder%1").arg(f);
      for (int i = 0; i < files_each; ++i) {
        QByteArray data;
        if (i % 3 == 0) {
          data = QByteArray("some text to pack ").repeated(200 * (i + 1));
        } else if (i % 3 == 1) {
          data.resize(3000 + 5000 * i);
          for (char& c : data) c = char(random.generate() & 0xFF);
        }
        WriteFile(folder + QStringLiteral("/file%1.dat").arg(i), data, i % 2 ? t_old : t_new);
      }
    }
  }

  // The log without its start and end times.
  QStringList LogLines() const {
    QStringList lines;
    for (const QString& line : SyncLog().split(QStringLiteral("\r\n"))) {
      if (line.contains(QStringLiteral("Started:")) || line.contains(QStringLiteral("Completed:")))
        continue;
      lines << line;
    }
    return lines;
  }

  // Every file below a folder with its content, by relative path.
  static std::map<QString, QByteArray> Tree(const QString& root) {
    std::map<QString, QByteArray> tree;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      tree[QDir(root).relativeFilePath(path)] = ReadFile(path);
    }
    return tree;
  }

  struct Outcome {
    QStringList log;
    QStringList added;
    QStringList messages;
    std::map<QString, QByteArray> tree;
  };

  Outcome RunWith(int workers, bool compress, const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    form->ZipControl.SetWorkers(workers);
    // Listing an archive ends the include filter with ";": every run starts with it so.
    form->IncludeString.SetText(QStringLiteral("*.*;"));
    src = from;
    dst = to;
    RunCompressed(compress);
    return {LogLines(), Entries(ui::TMainSyncForm::ReportAdded), Messages(), Tree(to)};
  }
};

TEST_F(ArchiveWorkersTest, ManyFoldersGiveTheSameLogReportAndArchivesWithAnyNumberOfWorkers) {
  MakeTree(7, 9);
  const QString source = src;
  const QString packed = root.path() + "/packed";
  const Outcome alone = RunWith(0, true, source, packed);
  ASSERT_EQ(alone.added.size(), 7 * 9);
  ASSERT_EQ(alone.tree.size(), 7u);  // one archive per folder
  for (int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    const Outcome pooled = RunWith(workers, true, source, packed);
    EXPECT_EQ(pooled.log, alone.log);
    EXPECT_EQ(pooled.added, alone.added);
    EXPECT_EQ(pooled.messages, alone.messages);
    EXPECT_TRUE(pooled.tree == alone.tree) << "the archives differ";
  }

  // And back out of those archives.
  const QString expanded = root.path() + "/expanded";
  const Outcome out_alone = RunWith(0, false, packed, expanded);
  ASSERT_EQ(out_alone.added.size(), 7 * 9);
  const Outcome out_pooled = RunWith(4, false, packed, expanded);
  EXPECT_EQ(out_pooled.log, out_alone.log);
  EXPECT_EQ(out_pooled.added, out_alone.added);
  EXPECT_TRUE(out_pooled.tree == out_alone.tree);
  EXPECT_TRUE(out_pooled.tree == Tree(source)) << "the expanded tree is not the source";
}

TEST_F(ArchiveWorkersTest, AStopMidwayLeavesNoHalfWrittenArchiveAndNoFileAddedThatIsNotIn) {
  MakeTree(5, 6);
  form->ZipControl.SetWorkers(4);
  // The user presses Stop while the third folder's files go into its archive, and confirms.
  int folders_started = 0;
  const auto adding = form->ZipControl.OnAdding;
  form->ZipControl.OnAdding = [&](const zip::ZipEntryInfo& e) {
    if (e.FileName == "file0.dat" && ++folders_started == 3) form->Run.StopState = 1;
    adding(e);
  };
  services.boxes.Answer(ModalResult::Yes);
  RunCompressed(true);
  EXPECT_TRUE(form->LastRunStopped);
  EXPECT_TRUE(MessagesContain("The compressing operation was aborted."));

  // Two archives, whole; nothing else was left in the target, no temporary either.
  QStringList archives;
  for (const auto& [path, data] : Tree(dst)) {
    EXPECT_TRUE(path.endsWith(".ZIP")) << path.toStdString();
    archives << path;
    if (HaveTool("unzip")) {
      EXPECT_EQ(RunTool("unzip", {"-tqq", dst + "/" + path}).exit_code, 0);
    }
  }
  EXPECT_EQ(archives.size(), 2);
  // Only the files of those two archives are logged and counted as added.
  const int added = int(Entries(ui::TMainSyncForm::ReportAdded).size());
  EXPECT_EQ(added, 2 * 6);
  EXPECT_EQ(form->TotFilesAdded.Caption(), QString::number(added));
  EXPECT_EQ(LogLines().filter(QStringLiteral("Added: ")).size(), added);
}

// A small file system of its own as the target, so that its disk really fills.
class FullDiskTest : public ArchiveWorkersTest {
 protected:
  void SetUp() override {
    ArchiveWorkersTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", dst}) != 0)
      GTEST_SKIP() << "tmpfs could not be mounted";
    mounted_ = true;
  }
  void TearDown() override {
    // Lazily: the window may still hold a descriptor of the folder.
    if (mounted_) QProcess::execute("umount", {"-l", dst});
  }
  bool mounted_ = false;
};

TEST_F(FullDiskTest, FilesThatDidNotGetIntoAnArchiveAreFailuresNotFilesAdded) {
  // The top folder fits; the sub-folder's archive (1.2 MB that do not deflate) cannot.
  WriteFile(src + "/small.txt", "small", t_old);
  QRandomGenerator random(5);
  for (int i = 0; i < 4; ++i) {
    QByteArray data(300000, '\0');
    for (char& c : data) c = char(random.generate() & 0xFF);
    WriteFile(src + QStringLiteral("/big/part%1.bin").arg(i), data, t_old);
  }
  RunCompressed(true);

  EXPECT_TRUE(MessagesContain("Disk full while compressing."));
  EXPECT_EQ(EntryNames(dst + "/dst.ZIP"), QStringList{"small.txt"});
  // No archive at all in the full folder, and no half-written one under another name.
  EXPECT_TRUE(Tree(dst + "/big").empty());
  const QStringList added = LogLines().filter(QStringLiteral("Added: "));
  ASSERT_EQ(added.size(), 1) << added.join('\n').toStdString();
  EXPECT_TRUE(added[0].contains("small.txt"));
  EXPECT_EQ(form->TotFilesAdded.Caption(), "1");
  EXPECT_EQ(Entries(ui::TMainSyncForm::ReportAdded).size(), 1);
  EXPECT_TRUE(form->Run.OperationFailed);
}

}  // namespace
}  // namespace qv::test
