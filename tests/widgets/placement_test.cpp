// Where the secondary windows open: centred over the window they belong to and kept above it
// (never at the screen's corner), the start-up display over the main window, the report
// window beside the main window or over its lower half, never hiding it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

#include "QtTestApp.h"
#include "ui/DelTFrm.h"
#include "support/WindowFixture.h"
#include "ui/AboutBox.h"
#include "ui/CustomText.h"
#include "ui/NetworkDriveForm.h"
#include "ui/ReplicateForm.h"
#include "ui/ReportForm.h"
#include "widgets/FormWindow.h"
#include "widgets/QtServices.h"
#include "widgets/Views.h"
#include "zip/ChgPwd.h"

namespace qv::widgets {
namespace {

constexpr QPoint kMainAt(100, 90);

class PlacementTest : public test::WindowTest {
 protected:
  void SetUp() override {
    form->FormCreate();
    if (form->ExpandOptions1.Checked()) form->ShowOptionsButtonClick();
    form->SetLeft(kMainAt.x());
    form->SetTop(kMainAt.y());
    main_window = EnsureWindow(*form);
    ASSERT_NE(main_window, nullptr);
    form->Show();
    QCoreApplication::processEvents();
    ASSERT_EQ(main_window->pos(), kMainAt);
  }
  void TearDown() override { form->Hide(); }

  // The window's centre lies on the main window's centre.
  void ExpectCentredOverMain(const QWidget& window) {
    const QPoint centre = window.frameGeometry().center();
    const QPoint main_centre = main_window->frameGeometry().center();
    EXPECT_LE((centre - main_centre).manhattanLength(), 4)  // halves of odd sizes
        << "at " << window.x() << "," << window.y();
    EXPECT_NE(window.pos(), QPoint(0, 0));
  }

  FormWindow* main_window = nullptr;
};

TEST_F(PlacementTest, EverySmallWindowOpensCentredOverTheMainWindowAndAboveIt) {
  ui::TReplicateForm replicate(form->DeleteUnmatched);
  engine::TFileDelTimer warning;
  zip::TPassWordCheckForm password(form->PassWordName);
  ui::TNetworkDriveForm network;
  ui::TfrmCustomText custom;
  form::Form* const windows[] = {&replicate, &warning, &password, &network, &custom};
  for (form::Form* model : windows) {
    SCOPED_TRACE(model->Name().toStdString());
    FormWindow* window = EnsureWindow(*model);
    ASSERT_NE(window, nullptr);
    model->Show();
    QCoreApplication::processEvents();
    ExpectCentredOverMain(*window);
    // The window manager keeps a window above the one it belongs to.
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), main_window->windowHandle());
    model->Hide();
    QCoreApplication::processEvents();
  }
  // Wherever the main window went, the next one opens over it again.
  form->SetLeft(180);
  form->SetTop(150);
  QCoreApplication::processEvents();
  replicate.Show();
  QCoreApplication::processEvents();
  ExpectCentredOverMain(*EnsureWindow(replicate));
  replicate.Hide();
}

TEST_F(PlacementTest, MessageBoxesOpenCentredOverTheMainWindow) {
  QRect box_at;
  QTimer::singleShot(0, [&box_at] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    box_at = box->frameGeometry();
    box->close();
  });
  QtMessageBoxes boxes;
  boxes.MessageDlg(QStringLiteral("Folder Does Not Exist:    /nowhere"), form::MsgType::Warning,
                   form::kMbOk, form::ModalResult::None);
  ASSERT_TRUE(box_at.isValid());
  EXPECT_LE((box_at.center() - main_window->frameGeometry().center()).manhattanLength(), 4);
}

TEST_F(PlacementTest, TheStartupDisplayStandsOverTheMainWindowOnTop) {
  form->Hide();
  QCoreApplication::processEvents();
  ui::TAboutBox about(*form);
  FormWindow* window = EnsureWindow(about);
  ASSERT_NE(window, nullptr);
  about.Show();  // before the main window, as at the program's start
  form->Show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window->y(), main_window->y());
  EXPECT_LE(
      std::abs(window->frameGeometry().center().x() - main_window->frameGeometry().center().x()),
      2);
  about.Timer1.SetTimerEnabled(false);
  about.Hide();
}

TEST_F(PlacementTest, TheReportWindowLeavesTheMainWindowInSight) {
  form->UseReportForm.SetChecked(true);
  FormWindow* report = EnsureWindow(*form->ReportForm1);
  ASSERT_NE(report, nullptr);
  form->DisplayReportFormButtonClick();
  QCoreApplication::processEvents();
  ASSERT_TRUE(report->isVisible());
  const QRect main = main_window->frameGeometry();
  const QRect over = report->frameGeometry().intersected(main);
  EXPECT_LT(qint64(over.width()) * over.height() * 2, qint64(main.width()) * main.height());
  // The main window's menus and its top stay uncovered.
  EXPECT_GT(report->y(), main.top() + main.height() / 3);
  EXPECT_NE(report->pos(), QPoint(0, 0));
  form->DisplayReportFormButtonClick();
}

}  // namespace
}  // namespace qv::widgets
