// The folder walk of a Synchronize command on real folders: which folders are visited and
// created, the sub-folder options, and the pre-report that leaves the target as it was.
#include <gtest/gtest.h>

#include "engine/RunFixture.h"
#include "platform/FaultPlatform.h"

namespace qv::test {
namespace {

// Base of the plain tests here and of SubFolderOptions, so both kinds walk the same source tree.
class WalkTest : public RunTest {
 protected:
  // Lays out visible files at three depths, a hidden folder at the top and another inside sub, and
  // a chain of folders without files. The tests count on exactly this: one more visible file here
  // changes FilesAdded and the file lists of the SubFolderOptions cases.
  void MakeSourceTree() {
    WriteFile(src + "/a.txt", "alpha", t_new);
    WriteFile(src + "/sub/b.txt", "bravo", t_new);
    WriteFile(src + "/sub/deep/c.txt", "charlie", t_new);
    WriteFile(src + "/.hidden/h.txt", "hidden", t_new);
    WriteFile(src + "/sub/.cache/x.txt", "cached", t_new);
    QDir().mkpath(src + "/empty/inner");
  }
};

TEST_F(WalkTest, NestedTreeIsCopiedHiddenAndFilelessFoldersAreNot) {
  MakeSourceTree();
  // Hidden folders are walked only with hidden items taken.
  form->CheckHidden.SetChecked(false);
  Synchronize();

  // Keys ending in a slash are folders and have an empty value; a file's value is its content and
  // time. The whole map is compared, so a stray empty/ or sub/.cache/ in the target fails the test
  // just as a lost file does.
  const std::map<QString, QString> expected = {
      {"a.txt", "alpha @" + t_new.toString(Qt::ISODateWithMs)},
      {"sub/", ""},
      {"sub/b.txt", "bravo @" + t_new.toString(Qt::ISODateWithMs)},
      {"sub/deep/", ""},
      {"sub/deep/c.txt", "charlie @" + t_new.toString(Qt::ISODateWithMs)},
  };
  EXPECT_EQ(Tree(dst), expected);
  const QString log = SyncLog();
  EXPECT_TRUE(log.contains("Creating Folder: " + dst + "/sub\r\n")) << log.toStdString();
  EXPECT_TRUE(log.contains("Creating Folder: " + dst + "/sub/deep\r\n"));
  EXPECT_FALSE(log.contains(".hidden"));
  // Counts a.txt, b.txt and c.txt, not the two folders created to hold them.
  EXPECT_EQ(form->Run.FilesAdded, 3);
  EXPECT_FALSE(form->Run.OperationFailed);
  EXPECT_EQ(form->StatusPanel.Caption(), "Done!");
  // The panes are back on the folders of the run.
  EXPECT_EQ(form->DirectoryListBox1.Directory(), src);
  EXPECT_EQ(form->DirectoryListBox2.Directory(), dst);
}

struct SubFolderCase {
  const char* name;
  bool create_sub_folder;
  bool include_sub_folders;
  std::vector<QString> files;  // what the target holds afterwards
};

// WalkTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second ::testing::Test base.
class SubFolderOptions : public WalkTest, public ::testing::WithParamInterface<SubFolderCase> {};

TEST_P(SubFolderOptions, DecideWhereAndHowDeepFilesGo) {
  const SubFolderCase& c = GetParam();
  MakeSourceTree();
  form->CreateSubFolder.SetChecked(c.create_sub_folder);
  form->IncludeSubFolderOption.SetChecked(c.include_sub_folders);
  Synchronize();
  std::vector<QString> files;
  // Keeps the paths alone. Vectors compare in order, so each case has to list its files in the
  // order VisibleFiles yields them.
  for (const auto& [path, value] : VisibleFiles(dst)) files.push_back(path);
  EXPECT_EQ(files, c.files);
  // Holds for the cases that write into dst/src too: the pane ends on the chosen target, not on
  // the sub-folder.
  EXPECT_EQ(form->DirectoryListBox2.Directory(), dst);
}

// The four cases are the four combinations of the two switches. Their names become parts of test
// names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Walk, SubFolderOptions,
    ::testing::Values(
        SubFolderCase{
            "IntoSubFolder", true, true, {"src/a.txt", "src/sub/b.txt", "src/sub/deep/c.txt"}},
        SubFolderCase{"IntoTarget", false, true, {"a.txt", "sub/b.txt", "sub/deep/c.txt"}},
        SubFolderCase{"TopFolderOnly", false, false, {"a.txt"}},
        SubFolderCase{"TopFolderIntoSubFolder", true, false, {"src/a.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalkTest, TargetNamedLikeTheSourceGetsNoFurtherSubFolder) {
  WriteFile(src + "/a.txt", "alpha", t_new);
  form->CreateSubFolder.SetChecked(true);
  // SRC differs from the source folder's name in case only, so the test also pins that this
  // likeness of names ignores case.
  QDir().mkpath(root.path() + "/out/SRC");
  form->DirectoryListBox1.SetDirectory(src);
  form->DirectoryListBox2.SetDirectory(root.path() + "/out/SRC");
  form->SyncButton.Click();
  EXPECT_TRUE(QFileInfo::exists(root.path() + "/out/SRC/a.txt"));
  EXPECT_FALSE(QFileInfo::exists(root.path() + "/out/SRC/src"));
}

TEST_F(WalkTest, PreReportCreatesMissingFoldersAndRemovesThemAgain) {
  WriteFile(src + "/one/two/three/f.txt", "deep", t_new);
  WriteFile(src + "/top.txt", "top", t_new);
  WriteFile(dst + "/keep.txt", "kept", t_old);
  QDir().mkpath(dst + "/empty-before");
  form->CreateSubFolder.SetChecked(true);  // the sub-folder is missing too
  // Taken once keep.txt and empty-before exist, so the comparison after the run also shows that a
  // folder which was empty beforehand is not removed with the created ones.
  const auto before = Tree(dst);

  PreReport();

  EXPECT_EQ(Tree(dst), before);
  const QString log = PreLog();
  const QString base = dst + "/src";
  for (const QString& folder : {base, base + "/one", base + "/one/two", base + "/one/two/three"})
    EXPECT_TRUE(log.contains("Need to Create Folder: " + folder + "\r\n")) << folder.toStdString();
  // src, one, two and three make four; a fifth line would mean a folder reported twice, or one
  // reported that was already there.
  EXPECT_EQ(log.count("Need to Create Folder: "), 4);
  EXPECT_TRUE(log.contains("    Add: f.txt"));
  // The walk's record of created folders has to be used up by the end, or a later run would start
  // with leftovers.
  EXPECT_TRUE(form->RunWalk.CreatedFolders().empty());
  EXPECT_FALSE(QFileInfo::exists(home.Path() + "Quorvane.Log"));
}

TEST_F(WalkTest, AFolderThatCannotBeCreatedIsLoggedAndSkipped) {
  WriteFile(src + "/a.txt", "alpha", t_new);
  WriteFile(src + "/bad/b.txt", "bravo", t_new);
  WriteFile(src + "/good/c.txt", "charlie", t_new);
  platform::FaultPlatform faulty(platform::DefaultPlatform());
  // EACCES is the error whose system text is the "Permission denied" expected in the log below.
  faulty.Fail(platform::FaultOp::kCreateFolder, "bad", EACCES);
  // Comes before the option lines because those act on form, which must by then be the window
  // using the faulty platform.
  MakeWindow(&faulty);
  form->ApplySettingsDefaults();
  form->DisplayMessages.SetChecked(false);
  form->CreateSubFolder.SetChecked(false);

  Synchronize();

  // The failure costs only its own branch: the file at the top and the sibling folder good are
  // still copied.
  EXPECT_TRUE(QFileInfo::exists(dst + "/a.txt"));
  EXPECT_TRUE(QFileInfo::exists(dst + "/good/c.txt"));
  EXPECT_FALSE(QFileInfo::exists(dst + "/bad"));
  // With the system's reason, once in each log.
  EXPECT_EQ(SyncLog().count("Could not create folder: " + dst + "/bad (Permission denied)\r\n"),
            1);
  EXPECT_TRUE(QString::fromUtf8(ReadProgramFile("QVError.LOG"))
                  .contains("Could not create folder: " + dst + "/bad"));
  EXPECT_TRUE(form->Run.OperationFailed);
}

TEST_F(WalkTest, ALinkInTheTargetIsNeverWalkedInto) {
  WriteFile(src + "/sub/b.txt", "bravo", t_new);
  QDir().mkpath(root.path() + "/outside");
  // Asserted, because without the link nothing could reach outside and the check on b.txt would
  // pass without proving anything.
  ASSERT_TRUE(QFile::link(root.path() + "/outside", dst + "/sub"));

  Synchronize();

  EXPECT_FALSE(QFileInfo::exists(root.path() + "/outside/b.txt"));
  // Leaving the linked folder alone is not silent: b.txt was not copied, and the run counts as
  // failed.
  EXPECT_TRUE(form->Run.OperationFailed);
}

TEST_F(WalkTest, BatchItemsRunInTurnAndAnUnrunnableOneIsPassedOver) {
  const QString base = root.path();
  WriteFile(base + "/s1/a.txt", "one", t_new);
  WriteFile(base + "/s1/deep/b.txt", "one-deep", t_new);
  WriteFile(base + "/s3/c.txt", "three", t_new);
  form::StringGrid& grid = form->BatchSyncGrid;
  const QStringList sources = {base + "/s1", base + "/s2-missing", base + "/s3"};
  // Grid rows start at 1 and the list at 0, so row 2 gets s2-missing, which is not created. Column
  // 1 holds the source and column 3 the target.
  for (int row = 1; row <= 3; ++row) {
    grid.SetCell(1, row, sources[row - 1]);
    grid.SetCell(3, row, base + "/t" + QString::number(row));
  }
  std::vector<int> applied;
  // The stand-in below applies the rows itself; the run grid's own row selection would
  // apply these option-less rows a second time.
  form->BatchSyncGrid.OnClick = nullptr;
  // Stands in for the batch runner: a row applies its folders, or is not accessible.
  form->InitiateBatchItemHook = [&](int row) {
    // Noted before the folder check, so calls for the unrunnable row 2 appear in the list as well.
    applied.push_back(row);
    grid.SetRow(row);
    // A non-zero result marks the row as not runnable. Returning here, ahead of mkpath, is also
    // why t2 never comes into being.
    if (!QFileInfo(grid.Cell(1, row)).isDir()) return 1;
    form->DirectoryListBox1.SetDirectory(grid.Cell(1, row));
    QDir().mkpath(grid.Cell(3, row));
    form->DirectoryListBox2.SetDirectory(grid.Cell(3, row));
    return 0;
  };
  form->RunBatchList.SetChecked(true);
  form->SyncButton.Click();

  EXPECT_EQ(ReadFile(base + "/t1/a.txt"), "one");
  EXPECT_EQ(ReadFile(base + "/t1/deep/b.txt"), "one-deep");
  EXPECT_EQ(ReadFile(base + "/t3/c.txt"), "three");
  EXPECT_FALSE(QFileInfo::exists(base + "/t2"));
  // The total covers the whole batch: two files from row 1 and one from row 3.
  EXPECT_EQ(form->Run.FilesAdded, 3);
  // Counting passes over every row; the walk moves on at each end-of-item marker and
  // makes the first row current again at the end.
  EXPECT_EQ(applied, (std::vector<int>{1, 2, 3, 1, 2, 3, 1}));
  EXPECT_TRUE(form->RunWalk.Queue().Empty());
}

}  // namespace
}  // namespace qv::test
