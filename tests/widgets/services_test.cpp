// The Qt services: real message boxes answered by a click, file dialog filters, the
// folder dialog's offer to create, printing to a PDF file, the clipboard and the pointer.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "QtTestApp.h"
#include "platform/Platform.h"
#include "support/Scripted.h"
#include "support/WindowFixture.h"
#include "widgets/FolderDialog.h"
#include "widgets/QtServices.h"
#include "widgets/Style.h"

namespace qv::widgets {
namespace {

using form::ModalResult;

// Answers the next message box once it is up: `act` gets the box.
void WhenBoxShows(std::function<void(QMessageBox&)> act) {
  // Call this before the code that opens the box. MessageDlg blocks, and the zero timer fires
  // inside the event loop the box runs. `act` is captured by copy because this function has
  // returned by then.
  QTimer::singleShot(0, [act] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    act(*box);
  });
}

// The '&' key marks are removed before comparing, so "&No" is found as "No". The result is null
// when no button matches, and the callers here use it unchecked.
QAbstractButton* ButtonText(QMessageBox& box, const QString& text) {
  for (QAbstractButton* b : box.buttons()) {
    if (b->text().remove('&') == text) return b;
  }
  return nullptr;
}

TEST(QtMessageBoxes, AnswersWithTheButtonClickedAndCancelWhenClosedByItsFrame) {
  QtMessageBoxes qt_boxes;
  form::MessageBoxes& boxes = qt_boxes;  // the default fallback is the interface's
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString default_button;
  WhenBoxShows([&](QMessageBox& box) {
    // Everything is copied out before the click, since the click ends the box. Capturing locals by
    // reference works because MessageDlg does not return until the box is done.
    title = box.windowTitle();
    text = box.text();
    icon = box.icon();
    default_button = box.defaultButton() ? box.defaultButton()->text().remove('&') : QString();
    ButtonText(box, "No")->click();
  });
  // The carriage return in the message has to arrive in the box as a line feed, as the check on
  // `text` shows.
  EXPECT_EQ(boxes.MessageDlg("Delete 2 file(s)?\rSure?", form::MsgType::Confirmation,
                             form::kMbYes | form::kMbNo),
            ModalResult::No);
  EXPECT_EQ(title, "Confirm");
  EXPECT_EQ(text, "Delete 2 file(s)?\nSure?");
  EXPECT_EQ(icon, QMessageBox::Question);
  EXPECT_EQ(default_button, "Yes");

  WhenBoxShows([](QMessageBox& box) { ButtonText(box, "Ignore")->click(); });
  EXPECT_EQ(boxes.MessageDlg("Could Not Read File:", form::MsgType::Error,
                             form::kMbAbort | form::kMbIgnore),
            ModalResult::Ignore);

  // Closing the box gives Cancel even though only Yes and No were offered, so callers must expect
  // an answer they did not list.
  WhenBoxShows([](QMessageBox& box) { box.close(); });
  EXPECT_EQ(boxes.MessageDlg("Replace?", form::MsgType::Warning, form::kMbYes | form::kMbNo),
            ModalResult::Cancel);
}

TEST(QtNameFilters, DesignFiltersBecomeQtFiltersMatchingAnyCase) {
  // Design filters alternate caption and patterns, split by '|'. Each pattern is followed by its
  // upper and lower case forms without repeats: "*.Log" gives three, "*.SNC" two. "*.*" becomes
  // "*", which also matches names without a dot.
  struct Case {
    QString design;
    QStringList qt;
  } cases[] = {
      {"Sync Files (*.SNC)|*.SNC", {"Sync Files (*.SNC *.snc)"}},
      {"Quorvane Report Files (*.QVR)|*.QVR|All Files (*.*)|*.*",
       {"Quorvane Report Files (*.QVR *.qvr)", "All Files (*)"}},
      {"Text|*.txt;*.Log", {"Text (*.txt *.TXT *.Log *.LOG *.log)"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(QtNameFilters(c.design), c.qt) << c.design.toStdString();
}

TEST(PrintLines, PrintsEveryLineOnAsManyPagesAsItNeeds) {
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.path() + "/report.pdf");
  form::PrintJob job;
  job.title = "Added";
  // For i = 7 the line is "file7.txt", "70" and the date, parted by tabs. The 150 lines are meant
  // to overflow a single page.
  for (int i = 0; i < 150; ++i)
    job.lines << QStringLiteral("file%1.txt\t%2\t03/14/26").arg(i).arg(i * 10);
  ASSERT_TRUE(PrintLines(printer, job));
  const QByteArray pdf = test::ReadFile(dir.path() + "/report.pdf");
  EXPECT_TRUE(pdf.startsWith("%PDF"));
  // The character after "/Page" is part of each search, so the "/Type /Pages" tree node is not
  // counted as a page.
  EXPECT_GE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 2);
}

TEST(FolderDialog, OffersToCreateAMissingFolderAndCreatesItOnYes) {
  // The scripted boxes must be in place before accept() runs, because the dialog asks its question
  // during that call.
  test::ScriptedServices services;
  QTemporaryDir dir;
  // Two levels are missing, so the parent "new" has to be created along with "deeper".
  const QString wanted = dir.path() + "/new/deeper";
  FolderDialog dialog(platform::DefaultPlatform(), wanted, true, nullptr);

  services.boxes.Answer(ModalResult::No);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);  // still open: the path can be corrected
  EXPECT_FALSE(QFileInfo(wanted).exists());

  services.boxes.Answer(ModalResult::Yes);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(QFileInfo(wanted).isDir());
  // Each accept() asked once: the No did not settle the matter for the second try.
  ASSERT_EQ(services.boxes.shown.size(), 2u);
  EXPECT_EQ(services.boxes.shown[0].text, kCreateFolderQuestion);
  EXPECT_EQ(dialog.Folder(), wanted);

  // Without the offer a missing folder is refused.
  FolderDialog plain(platform::DefaultPlatform(), dir.path() + "/absent", false, nullptr);
  plain.accept();
  EXPECT_EQ(plain.result(), QDialog::Rejected);
  EXPECT_FALSE(QFileInfo(dir.path() + "/absent").exists());
}

TEST(QtApplication, BusyPointerOnEveryWindowAndClipboardRoundTrip) {
  QtApplication app;
  QWidget window;
  window.show();
  app.SetScreenCursor(form::Cursor::HourGlass);
  // cursor() gives the widget's own cursor, so this checks that the busy pointer was set on the
  // window itself. An application-wide override cursor would not show here.
  EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
  app.SetScreenCursor(form::Cursor::Arrow);
  EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
  app.SetScreenCursor(form::Cursor::Default);
  // A window without a cursor of its own reports the arrow, so Default and Arrow read the same.
  EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(app.HasDisplay());
  EXPECT_GT(app.ScreenWidth(), 0);

  QtClipboard clipboard;
  // The Windows line ends must come back unchanged, not turned into single line feeds.
  clipboard.SetText("a.txt\r\nb.txt\r\n");
  EXPECT_EQ(clipboard.Text(), "a.txt\r\nb.txt\r\n");
}

TEST(Style, DesignFontsMapToTheInstalledClearFonts) {
  const QFont base = DefaultFont();
  form::Font courier{"Courier New", 8, false, false, form::Color::Default};
  EXPECT_EQ(ToQFont(courier, base).family(), kMonoFamily);
  // Only `bold` is set, so the family has to come from the base font.
  form::Font bold_only;
  bold_only.bold = true;
  const QFont bold = ToQFont(bold_only, base);
  EXPECT_EQ(bold.family(), base.family());
  EXPECT_TRUE(bold.bold());
  // The way back is not exact: the size 8 survives, but the family returns as the installed one,
  // not "Courier New".
  const form::Font back = FromQFont(ToQFont(courier, base), courier);
  EXPECT_EQ(back.size, 8);
  EXPECT_EQ(back.family, kMonoFamily);
}

}  // namespace
}  // namespace qv::widgets
