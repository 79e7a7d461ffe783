// The main window on the screen: folders chosen in the panes, a run started by its
// button, its outcome in the labels, the report window, and the Ctrl+E rule.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "QtTestApp.h"
#include "support/WindowFixture.h"
#include "ui/ReportForm.h"
#include "widgets/DragDrop.h"
#include "widgets/FormWindow.h"
#include "widgets/Views.h"

namespace qv::widgets {
namespace {

// Drives the main window with synthetic clicks, keys and drag events, then checks the outcome in
// the widgets, in the form's controls behind them and on disk. Child finds a widget by its object
// name; for the folder panes the same name also finds the form's control, which is how OpenInPane
// reaches both sides. The fixture fills the form first, then makes the windows and shows them,
// since the tests need a visible, active window for input. Where the form changes the window
// through pending events, processEvents has to run before the widgets are read.
template <class W>
W* Child(QWidget& window, const char* name) {
  W* w = window.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

class WindowFaceTest : public test::WindowTest {
 protected:
  WindowFaceTest() {
    form->FormCreate();
    // The tests start from a closed option area, whatever state FormCreate left. It is closed
    // through the button's own handler, so the check mark and the window's height change together;
    // the 264 and 427 checks rely on this start.
    if (form->ExpandOptions1.Checked()) form->ShowOptionsButtonClick();
    CreateProgramWindows(*form);
    window = EnsureWindow(*form);
    form->Show();
    // Shortcuts such as Ctrl+E and Ctrl+R are matched only in the active window, so showing it is
    // not enough for the key tests.
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
  }
  ~WindowFaceTest() override {
    if (form->ReportForm1) form->ReportForm1->Hide();
    form->Hide();
  }

  // Opens a sub-folder the way a user does: a double click on its entry in the pane.
  void OpenInPane(const char* list_name, const QString& parent, const QString& sub) {
    auto* list = Child<QListWidget>(*window, list_name);
    auto* model = dynamic_cast<form::DirectoryListBox*>(form->FindControl(list_name));
    // Only the last step is done with the mouse: the parent is set on the control, and the events
    // are run so that the list holds the parent's entries before it is searched.
    model->SetDirectory(parent);
    QCoreApplication::processEvents();
    const QList<QListWidgetItem*> found = list->findItems(sub, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << sub.toStdString();
    // The item's rectangle is in viewport coordinates, so an entry scrolled out of sight would put
    // the double click outside the viewport.
    list->scrollToItem(found.front());
    const QRect rect = list->visualItemRect(found.front());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(QDir::cleanPath(model->Directory()), QDir::cleanPath(parent + "/" + sub));
  }

  FormWindow* window = nullptr;
};

TEST_F(WindowFaceTest, SynchronizeFromTheWindowCopiesTheFilesAndShowsDone) {
  QTemporaryDir work;
  test::WriteFile(work.path() + "/source/a.txt", "alpha");
  test::WriteFile(work.path() + "/source/sub/b.txt", "beta beta");
  QDir().mkpath(work.path() + "/target");

  // The Folder Selection page: the source on the left, the target on the right.
  auto* tabs = Child<QTabBar>(*window, "TabSet1");
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  OpenInPane("DirectoryListBox1", work.path(), QStringLiteral("source"));
  OpenInPane("DirectoryListBox2", work.path(), QStringLiteral("target"));
  // One row, for a.txt: the pane lists the chosen folder itself, and b.txt lies a level down in
  // sub.
  EXPECT_EQ(Child<QListView>(*window, "SourceFileList")->model()->rowCount(), 1);

  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  auto* sync = Child<QPushButton>(*window, "SyncButton");
  ASSERT_TRUE(sync->isVisible());
  // The checks follow with no event processing between, so the whole run has to finish inside this
  // click.
  QTest::mouseClick(sync, Qt::LeftButton);

  // With "Create Sub-Folder" on, the run makes target/source and fills it.
  const QString copied = work.path() + "/target/source/";
  EXPECT_EQ(test::ReadFile(copied + "a.txt"), "alpha");
  EXPECT_EQ(test::ReadFile(copied + "sub/b.txt"), "beta beta");
  // The two are a.txt and sub/b.txt: the count covers the whole tree, unlike the pane's single
  // row. The target began empty, so nothing counts as updated.
  EXPECT_EQ(Child<QLabel>(*window, "TotFilesAdded")->text(), "2");
  EXPECT_EQ(Child<QLabel>(*window, "TotFilesUpdated")->text(), "0");
  EXPECT_EQ(Child<QLabel>(*window, "StatusPanel")->text(), "Done!");
  EXPECT_FALSE(Child<QPushButton>(*window, "StopButton")->isEnabled());

  // Ctrl+R shows the report window with the files added.
  QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
  FormWindow* report = WindowOf(*form->ReportForm1);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->isVisible());
  EXPECT_EQ(Child<QListView>(*report, "MemoAdded")->model()->rowCount(), 2);
  EXPECT_EQ(Child<QLabel>(*report, "AddedItemCount")->text(), "2");
}

TEST_F(WindowFaceTest, CtrlETogglesTheOptionAreaAndNeverTheErrorDisplay) {
  // The starting state is remembered rather than assumed, so the checks hold whether the error
  // display begins on or off.
  const bool errors_shown = form->DisplayMessages.Checked();
  auto* option_pages = Child<QWidget>(*window, "Notebook2");
  // isHidden tells the widget's own state, while isVisible would also depend on its parents being
  // shown.
  ASSERT_TRUE(option_pages->isHidden());

  QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(form->ExpandOptions1.Checked());
  EXPECT_FALSE(option_pages->isHidden());
  EXPECT_EQ(window->height(), 427);
  EXPECT_EQ(form->DisplayMessages.Checked(), errors_shown);

  QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
  EXPECT_FALSE(form->ExpandOptions1.Checked());
  EXPECT_TRUE(option_pages->isHidden());
  EXPECT_EQ(window->height(), 264);
  EXPECT_EQ(form->DisplayMessages.Checked(), errors_shown);

  // The menu item still toggles the error display when clicked.
  Child<QAction>(*window, "DisplayMessages")->trigger();
  EXPECT_NE(form->DisplayMessages.Checked(), errors_shown);
}

TEST_F(WindowFaceTest, OptionsButtonShowsItsStateAndTheStatusLineFollowsHints) {
  auto* options = Child<QWidget>(*window, "ShowOptionsButton");
  QTest::mouseClick(options, Qt::LeftButton);
  EXPECT_TRUE(form->ShowOptionsButton.Down());
  EXPECT_EQ(window->height(), 427);
  QTest::mouseClick(options, Qt::LeftButton);
  EXPECT_EQ(window->height(), 264);

  // The controls under the pointer, innermost first, go to the status line.
  if (!form->ShowHints1.Checked()) form->ShowHints1Click();
  // The list runs from the widget outwards, here the button and then the panel holding it. Further
  // enclosing controls may follow, hence a minimum of two rather than an exact size.
  const std::vector<form::Control*> under =
      window->Binder().ControlsAt(Child<QWidget>(*window, "StopButton"));
  ASSERT_GE(under.size(), 2u);
  EXPECT_EQ(under[0], &form->StopButton);
  EXPECT_EQ(under[1], &form->MsgPanel);
  // The hover callback is called directly, so the result does not depend on where the real pointer
  // is. The text expected below is the hint of the innermost control.
  window->Binder().on_hover(under);
  EXPECT_EQ(Child<QLabel>(*window, "StatusPanel")->text(), "Stop current operation");
}

TEST_F(WindowFaceTest, DroppingSelectedSourceFilesOnTheTargetListCopiesThem) {
  QTemporaryDir work;
  test::WriteFile(work.path() + "/source/keep.txt", "keep");
  test::WriteFile(work.path() + "/source/send.txt", "send");
  QDir().mkpath(work.path() + "/target");
  OpenInPane("DirectoryListBox1", work.path(), QStringLiteral("source"));
  OpenInPane("DirectoryListBox2", work.path(), QStringLiteral("target"));

  auto* source_list = Child<QListView>(*window, "SourceFileList");
  // With just two files in the pane, send.txt is in row 1 whenever it is not in row 0, so the test
  // does not depend on the list's order.
  const int send_row = form->SourceFileList.Text(0).startsWith("send") ? 0 : 1;
  const QRect row = source_list->visualRect(source_list->model()->index(send_row, 0));
  QTest::mouseClick(source_list->viewport(), Qt::LeftButton, {}, row.center());
  ASSERT_EQ(form->SourceFileList.SelCount(), 1);

  QMimeData data;
  // The drag carries the name of the list it began in and no file names. What gets copied follows
  // from that list's selection, which is why the click above must have reached the form first.
  data.setData(kDraggedControlMime, QByteArray("SourceFileList"));
  QWidget* target = Child<QListView>(*window, "TargetFileList")->viewport();
  // The events are sent straight to the viewport, which receives an item view's drag events,
  // instead of starting a real drag with its own event loop.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(target, &drop);
  // sendEvent returns once the drop is handled, yet no file is there: the copy is put off until
  // the event loop turns, which processEvents does next.
  EXPECT_FALSE(QFileInfo::exists(work.path() + "/target/send.txt"));  // after the drag ends
  QCoreApplication::processEvents();

  EXPECT_EQ(test::ReadFile(work.path() + "/target/send.txt"), "send");
  // keep.txt was in the same pane but not selected, so it stays behind.
  EXPECT_FALSE(QFileInfo::exists(work.path() + "/target/keep.txt"));
  ASSERT_FALSE(services.boxes.shown.empty());
  EXPECT_TRUE(services.boxes.shown.front().text.startsWith("Are you sure you want to "));

  // Anything else dragged over a file list is refused.
  QMimeData other;
  other.setText("plain text");
  // The same position and action were accepted above, so only the missing control format can make
  // the difference here.
  QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &other, Qt::LeftButton, {});
  QCoreApplication::sendEvent(target, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

}  // namespace
}  // namespace qv::widgets
