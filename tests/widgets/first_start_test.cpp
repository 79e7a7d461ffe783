// The window as a new user first sees it: no settings file yet, and both panes of the
// Folder Selection page and both folder lists of the Build Batch Lists page on the home
// folder, its files listed; the password box that never takes typing; the report window's
// key back to the main window.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include "QtTestApp.h"
#include "support/Scripted.h"
#include "support/WindowFixture.h"
#include "ui/ReportForm.h"
#include "widgets/FormWindow.h"
#include "widgets/Views.h"

namespace qv::widgets {
namespace {

class FirstStartTest : public test::WindowTest {
 protected:
  void Start() {
    form->FormCreate();
    CreateProgramWindows(*form);
    window = EnsureWindow(*form);
    form->Show();
    QCoreApplication::processEvents();
  }
  ~FirstStartTest() override {
    if (form->ReportForm1) form->ReportForm1->Hide();
    form->Hide();
  }
  QString CurrentFolderShown(const char* name) {
    auto* list = window->findChild<QListWidget*>(QString::fromLatin1(name));
    EXPECT_NE(list, nullptr) << name;
    if (!list || !list->currentItem()) return {};
    return list->currentItem()->text();
  }
  FormWindow* window = nullptr;
};

TEST_F(FirstStartTest, EveryFolderListStartsOnTheHomeFolderWithItsFilesListed) {
  const QString home_path = QDir::cleanPath(home.Path());
  ASSERT_EQ(QDir::cleanPath(QDir::homePath()), home_path);
  test::WriteFile(home_path + "/notes.txt", "a note");
  QDir().mkpath(home_path + "/Documents");
  Start();

  const QString home_name = QDir(home_path).dirName();
  for (const char* name :
       {"DirectoryListBox1", "DirectoryListBox2", "BatchSDirectoryList", "BatchTDirectoryList"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CurrentFolderShown(name), home_name);
    auto* list = window->findChild<QListWidget*>(QString::fromLatin1(name));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->findItems("Documents", Qt::MatchExactly).size(), 1);
  }
  for (const char* name : {"SourceFileList", "TargetFileList"}) {
    SCOPED_TRACE(name);
    auto* files = window->findChild<QListView*>(QString::fromLatin1(name));
    ASSERT_NE(files, nullptr);
    ASSERT_GE(files->model()->rowCount(), 1);
    bool listed = false;
    for (int row = 0; row < files->model()->rowCount(); ++row)
      listed |= files->model()->index(row, 0).data().toString() == "notes.txt";
    EXPECT_TRUE(listed);
  }
}

// The password changes only through its dialog: ticking Use Compression wakes the group
// around the box, never the box.
TEST_F(FirstStartTest, ThePasswordBoxStaysDisabledWhenCompressionIsTicked) {
  Start();
  auto* box = window->findChild<QLineEdit*>("PassWordName");
  auto* group = window->findChild<QWidget*>("PasswordEncrypt");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(group, nullptr);
  form->PassWordName.SetText("secret");
  for (bool on : {true, false, true}) {
    form->UseCompression.SetChecked(on);
    QCoreApplication::processEvents();
    EXPECT_EQ(group->isEnabled(), on);
    EXPECT_FALSE(box->isEnabled());
  }
  box->setFocus();
  QTest::keyClicks(box, "typed");
  QCoreApplication::processEvents();
  EXPECT_EQ(form->PassWordName.Text(), "secret");
}

// The report window's hidden Ctrl+S hands the keyboard to the main window and leaves the
// report open.
TEST_F(FirstStartTest, CtrlSInTheReportWindowGivesTheKeyboardToTheMainWindow) {
  Start();
  form->UseReportForm.SetChecked(true);
  form->DisplayReportFormButtonClick();
  FormWindow* report = WindowOf(*form->ReportForm1);
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(report->isVisible());
  report->activateWindow();
  QApplication::setActiveWindow(report);
  ASSERT_TRUE(test::RunUntil([&] { return QApplication::activeWindow() == report; }, 2000));

  QTest::keyClick(report, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(test::RunUntil([&] { return QApplication::activeWindow() == window; }, 2000));
  EXPECT_TRUE(report->isVisible());
}

}  // namespace
}  // namespace qv::widgets
