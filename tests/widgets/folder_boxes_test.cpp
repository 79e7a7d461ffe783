// The folder boxes and their buttons in the window, and the report lists' headings: what a
// user types, clicks and presses reaches the form as it should.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "QtTestApp.h"
#include "support/WindowFixture.h"
#include "ui/ReportForm.h"
#include "widgets/FormWindow.h"
#include "widgets/ListModel.h"
#include "widgets/ReportListView.h"
#include "widgets/Views.h"

namespace qv::widgets {
namespace {

// Drives the real widgets of the bound window with typed keys and mouse clicks, then reads the
// result back from the form's own controls. Setup makes two folders, points the form's two
// directory lists at them and only then asks for the window, so the window has to pick up a state
// the form already holds. Tests look widgets up by object name, which ties them to the names in
// the layout.
class FolderBoxWindowTest : public test::WindowTest {
 protected:
  void SetUp() override {
    form->FormCreate();
    source = dir.path() + "/src";
    target = dir.path() + "/dst";
    // The folders have to exist before the directory lists are pointed at them; /sub gives the
    // tests a second valid folder to move to.
    QDir().mkpath(source + "/sub");
    QDir().mkpath(target);
    form->DirectoryListBox1.SetDirectory(source);
    form->DirectoryListBox2.SetDirectory(target);
    window = EnsureWindow(*form);
    // A fatal failure in SetUp keeps the test body from running, so the tests use the window
    // without checking it again.
    ASSERT_NE(window, nullptr);
    form->Show();
    QCoreApplication::processEvents();
  }
  void TearDown() override { form->Hide(); }
  template <class W>
  W* Find(const char* name) {
    return window->findChild<W*>(QString::fromLatin1(name));
  }
  QTemporaryDir dir;
  QString source, target;
  FormWindow* window = nullptr;
};

TEST_F(FolderBoxWindowTest, TypingAFolderAndPressingEnterOrLeavingTheBoxChoosesIt) {
  auto* box = Find<QLineEdit>("SourceFolderBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), source);
  box->setFocus();
  // Selecting all makes the typed path replace the one shown; otherwise the keys would be inserted
  // into it.
  box->selectAll();
  QTest::keyClicks(box, source + "/sub");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(form->DirectoryListBox1.Directory(), source + "/sub");
  // Typed, then the focus moves on.
  auto* other = Find<QLineEdit>("TargetFolderBox");
  box->selectAll();
  QTest::keyClicks(box, source);
  // No Enter this time: losing the focus alone has to commit the typed path.
  other->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(form->DirectoryListBox1.Directory(), source);
  // A folder that does not exist: told, and nothing changes.
  services.boxes.shown.clear();
  other->selectAll();
  QTest::keyClicks(other, target + "/missing");
  QTest::keyClick(other, Qt::Key_Return);
  EXPECT_EQ(form->DirectoryListBox2.Directory(), target);
  ASSERT_EQ(services.boxes.shown.size(), 1u);
  EXPECT_TRUE(services.boxes.shown[0].text.startsWith("Folder Does Not Exist:"));
}

TEST_F(FolderBoxWindowTest, TheButtonBesideTheBoxOpensTheFolderDialog) {
  // The scripted answer lies under the source folder, so the target list can only get there
  // through the dialog's result.
  services.dialogs.folder_answers = {source + "/sub"};
  auto* button = Find<QPushButton>("TargetFolderButton");
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(services.dialogs.folder_asked.size(), 1u);
  EXPECT_EQ(services.dialogs.folder_asked[0], target);
  EXPECT_EQ(form->DirectoryListBox2.Directory(), source + "/sub");
  EXPECT_EQ(Find<QLineEdit>("TargetFolderBox")->text(), source + "/sub");
}

TEST_F(FolderBoxWindowTest, AClickOnAReportHeadingSortsItsList) {
  form->Run.RunInProgress = true;
  form->AddReportEntry("small.txt", "/a/", "5", "03/01/26 1:00:00 PM", "Add", 0);
  form->AddReportEntry("big.txt", "/b/", "900", "03/01/26 1:00:00 PM", "Add", 0);
  form->Run.RunInProgress = false;
  ui::TReportForm1& report = *form->ReportForm1;
  FormWindow* report_window = EnsureWindow(report);
  ASSERT_NE(report_window, nullptr);
  report.Show();
  // isVisible() below needs the list's page to be the current one, and the events processed next
  // settle the layout before positions are compared.
  report.TabbedNotebook1.SetTabIndex(0);
  QCoreApplication::processEvents();
  auto* heading = report_window->findChild<QWidget*>(QStringLiteral("_headingMemoAdded"));
  auto* view = report_window->findChild<QListView*>(QStringLiteral("MemoAdded"));
  ASSERT_TRUE(heading && view);
  EXPECT_TRUE(heading->isVisible());
  EXPECT_EQ(heading->y() + heading->height(), view->y());  // right above its list
  auto* model = qobject_cast<ListBoxModel*>(view->model());
  ASSERT_NE(model, nullptr);
  // The Size heading stands where the entries' sizes do.
  QFont bold = model->Font();
  bold.setBold(true);
  const QString line = ui::TReportForm1::HeadingLine(0);
  // The first field's width up to and including its tab is the x where the second field begins, so
  // a point 2 pixels further must give field 2. The heading is measured in bold, the rows in the
  // normal font, yet both use the same tabs.
  const int size_column = TabbedTextWidth(QFontMetrics(model->Font()), model->Tabs(),
                                          report.MemoAdded.Text(0).section('\t', 0, 0) + '\t', 0);
  EXPECT_EQ(HeadingFieldAt(QFontMetrics(bold), model->Tabs(), line, size_column + 2), 2);
  QTest::mouseClick(heading, Qt::LeftButton, {},
                    QPoint(3 + size_column + 2, heading->height() / 2));
  EXPECT_EQ(report.SortField[0], 2);
  EXPECT_TRUE(report.MemoAdded.Text(0).startsWith("small.txt"));
  // A second click on the same heading reverses the order, so 900 now stands above 5.
  QTest::mouseClick(heading, Qt::LeftButton, {},
                    QPoint(3 + size_column + 2, heading->height() / 2));
  EXPECT_TRUE(report.MemoAdded.Text(0).startsWith("big.txt"));
  // The Messages list has no headings.
  EXPECT_EQ(report_window->findChild<QWidget*>(QStringLiteral("_headingMemoMessages")), nullptr);
  // TearDown hides only the main form, so the report is hidden here.
  report.Hide();
}

}  // namespace
}  // namespace qv::widgets
