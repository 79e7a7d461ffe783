// Dragging from a file list with the real mouse: a drag that starts on one of several
// selected files carries all of them, with or without Ctrl held; a plain click on a
// selected file still narrows the selection to it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QTest>
#include <QTimer>

#include "QtTestApp.h"
#include "support/Scripted.h"
#include "support/WindowFixture.h"
#include "ui/ReportForm.h"
#include "widgets/FormWindow.h"
#include "widgets/Views.h"

namespace qv::widgets {
namespace {

class DragSeveralTest : public test::WindowTest {
 protected:
  DragSeveralTest() {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
      test::WriteFile(work.path() + "/source/" + name, "x");
    form->FormCreate();
    if (form->ExpandOptions1.Checked()) form->ShowOptionsButtonClick();
    CreateProgramWindows(*form);
    window = EnsureWindow(*form);
    form->Show();
    QApplication::setActiveWindow(window);
    form->TabSet1.SetTabIndex(0);
    form->DirectoryListBox1.SetDirectory(work.path() + "/source");
    QCoreApplication::processEvents();
    view = window->findChild<QListView*>("SourceFileList");
  }
  ~DragSeveralTest() override {
    if (form->ReportForm1) form->ReportForm1->Hide();
    form->Hide();
  }
  QPoint At(const QString& name) {
    const int row = form->SourceFileList.IndexOf(name);
    EXPECT_GE(row, 0) << name.toStdString();
    return view->visualRect(view->model()->index(row, 0)).center();
  }
  QStringList Selected() const {
    QStringList names;
    for (int i = 0; i < form->SourceFileList.Count(); ++i)
      if (form->SourceFileList.Selected(i)) names << form->SourceFileList.Text(i);
    names.sort();
    return names;
  }
  // Presses on `name`, moves far enough to start a drag, and returns the files selected
  // while the drag runs (the drag is then cancelled with Escape).
  QStringList DragFrom(const QString& name, Qt::KeyboardModifiers modifiers) {
    QStringList during;
    bool started = false;
    QTimer::singleShot(200, [&] {
      started = true;
      during = Selected();
      QTest::keyClick(view, Qt::Key_Escape);
    });
    const QPoint start = At(name);
    const QPoint moved = start + QPoint(QApplication::startDragDistance() + 16, 4);
    QTest::mousePress(view->viewport(), Qt::LeftButton, modifiers, start);
    QTest::mouseMove(view->viewport(), start + QPoint(QApplication::startDragDistance() + 8, 0));
    QTest::mouseMove(view->viewport(), moved);
    test::RunUntil([&] { return started; }, 2000);
    EXPECT_TRUE(started) << "no drag began";
    // The button comes up where the pointer went.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, modifiers, moved);
    return during;
  }

  QTemporaryDir work;
  FormWindow* window = nullptr;
  QListView* view = nullptr;
};

TEST_F(DragSeveralTest, ADragFromASelectedFileCarriesTheWholeSelection) {
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(form->SourceFileList.Count(), 4);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, At("a.txt"));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, At("b.txt"));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, At("c.txt"));
  const QStringList three = {"a.txt", "b.txt", "c.txt"};
  ASSERT_EQ(Selected(), three);

  EXPECT_EQ(DragFrom("b.txt", {}), three);
  EXPECT_EQ(DragFrom("c.txt", Qt::ControlModifier), three);
  EXPECT_EQ(Selected(), three);

  // Without a drag the click is a click: Ctrl takes one file out, a plain click keeps one.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, At("c.txt"));
  EXPECT_EQ(Selected(), (QStringList{"a.txt", "b.txt"}));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, At("b.txt"));
  EXPECT_EQ(Selected(), QStringList{"b.txt"});
}

}  // namespace
}  // namespace qv::widgets
