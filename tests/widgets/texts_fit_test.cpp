// Every text of every window fits its widget at the window's smallest size and a larger one with
// the default font (the pane's values as wide as they get too):
// labels, buttons, check boxes, grid headers, the report lists' columns, and menus show no
// stray separator text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QToolTip>

#include "QtTestApp.h"
#include "batch/DelTimer.h"
#include "ui/DelTFrm.h"
#include "support/WindowFixture.h"
#include "ui/AboutBox.h"
#include "ui/CustomText.h"
#include "ui/NetworkDriveForm.h"
#include "ui/ReplicateForm.h"
#include "ui/ReportForm.h"
#include "widgets/FormWindow.h"
#include "widgets/ListModel.h"
#include "widgets/ReportListView.h"
#include "widgets/Views.h"
#include "zip/ChgPwd.h"

namespace qv::widgets {
namespace {

// The text as drawn: the '&' that marks a key is not shown, "&&" shows one '&'.
QString Drawn(QString text) {
  text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
  text.remove(u'&');
  text.replace(u'\x01', u'&');
  return text;
}

// Room a check box or radio button leaves for its text.
int TextRoom(const QAbstractButton& b) {
  const QStyle* style = b.style();
  if (qobject_cast<const QCheckBox*>(&b)) {
    return b.width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &b) -
           style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &b);
  }
  if (qobject_cast<const QRadioButton*>(&b)) {
    return b.width() - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &b) -
           style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, &b);
  }
  // A push button draws its text inside its frame.
  QStyleOptionButton option;
  option.initFrom(&b);
  return style->subElementRect(QStyle::SE_PushButtonContents, &option, &b).width();
}

// The texts of `window` that do not fit, as "name: text (needs N, has M)".
QStringList Overflows(QWidget& window) {
  QStringList out;
  auto check = [&out](const QWidget& w, const QString& text, int need, int room) {
    if (need > room) {
      out << QStringLiteral("%1: \"%2\" (needs %3, has %4)")
                 .arg(w.objectName(), text)
                 .arg(need)
                 .arg(room);
    }
  };
  for (QLabel* label : window.findChildren<QLabel*>()) {
    // Paths elide by design; wrapped and picture labels have no single line to measure.
    if (label->property("elide").toBool() || label->wordWrap() || label->text().isEmpty()) continue;
    if (!label->isVisibleTo(&window)) continue;
    const QString text = Drawn(label->text());
    const int room = label->contentsRect().width() - 2 * label->margin();
    check(*label, text, label->fontMetrics().horizontalAdvance(text), room);
  }
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->text().isEmpty() || !button->isVisibleTo(&window)) continue;
    if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QCheckBox*>(button) &&
        !qobject_cast<QRadioButton*>(button))
      continue;
    const QString text = Drawn(button->text());
    int need = button->fontMetrics().horizontalAdvance(text);
    if (!button->icon().isNull()) need += button->iconSize().width() + 4;
    check(*button, text, need, TextRoom(*button));
  }
  for (QTableWidget* grid : window.findChildren<QTableWidget*>()) {
    if (!grid->isVisibleTo(&window)) continue;
    QHeaderView* header = grid->horizontalHeader();
    if (!header->isVisible()) continue;
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int col = 0; col < grid->columnCount(); ++col) {
      QTableWidgetItem* item = grid->horizontalHeaderItem(col);
      if (!item || item->text().isEmpty() || header->isSectionHidden(col)) continue;
      // A heading shows only as far as the grid does without scrolling.
      const int room = std::min(header->sectionSize(col),
                                header->viewport()->width() - header->sectionViewportPosition(col));
      check(*grid, item->text(), metrics.horizontalAdvance(item->text()) + 2 * margin, room);
    }
  }
  return out;
}

// Separator entries carry "-" as their caption; no menu may draw it.
QStringList SeparatorTexts(QWidget& window) {
  QStringList out;
  for (QMenu* menu : window.findChildren<QMenu*>()) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() && !action->text().isEmpty())
        out << menu->objectName() + QStringLiteral(": \"") + action->text() + u'"';
    }
  }
  return out;
}

class TextsFitTest : public test::WindowTest {
 protected:
  void ExpectFits(form::Form& model) {
    FormWindow* window = EnsureWindow(model);
    ASSERT_NE(window, nullptr);
    window->show();
    QCoreApplication::processEvents();
    const QStringList overflows = Overflows(*window);
    EXPECT_TRUE(overflows.isEmpty()) << model.Name().toStdString() << ":\n  "
                                     << overflows.join(QStringLiteral("\n  ")).toStdString();
    const QStringList separators = SeparatorTexts(*window);
    EXPECT_TRUE(separators.isEmpty()) << separators.join(' ').toStdString();
    window->hide();
  }
};

TEST_F(TextsFitTest, MainWindowPagesWithTypicalValues) {
  form->FormCreate();
  if (!form->ExpandOptions1.Checked()) form->ShowOptionsButtonClick();
  // Values as wide as they get in use: folder sizes in the thousands of megabytes, counts in
  // the hundred thousands, a drive of many terabytes.
  const QString wide_sizes[] = {QStringLiteral("4,768.37 MB"), QStringLiteral("1,024.00 KB"),
                                QStringLiteral("1023 bytes")};
  form->Show();
  for (const QSize& size : {QSize(529, 264), QSize(900, 520)}) {
    form->SetBounds(form->Left(), form->Top(), size.width(), size.height() + 163);
    for (const QString& value : wide_sizes) {
      for (form::Label* label : {&form->SourceDirSize, &form->TargetDirSize})
        label->SetCaption(value);
      for (form::Label* label : {&form->SourceFileCount, &form->TargetFileCount})
        label->SetCaption(QStringLiteral("123456"));
      for (form::Label* label : {&form->SDriveSpaceValue, &form->TDriveSpaceValue})
        label->SetCaption(QStringLiteral("19,073,486.33 MB"));
      for (int upper = 0; upper < 3; ++upper) {
        form->SetTabs1AndMenus(upper);
        for (int lower = 0; lower < form->TabSet2.Tabs().size(); ++lower) {
          SCOPED_TRACE(testing::Message()
                       << size.width() << "x" << size.height() << ", " << value.toStdString()
                       << ", pages " << upper << "/" << lower);
          form->SetTabs2AndMenus(lower);
          ExpectFits(*form);
        }
      }
    }
  }
}

// The pane's size and count stand side by side: the size's text ends before "File Count:".
TEST_F(TextsFitTest, TheFolderSizeIsNotOverlappedByTheFileCount) {
  form->FormCreate();
  FormWindow* window = EnsureWindow(*form);
  ASSERT_NE(window, nullptr);
  form->Show();
  for (const char* value : {"4,768.37 MB", "1,024.00 KB", "1023 bytes"}) {
    SCOPED_TRACE(value);
    form->SourceDirSize.SetCaption(QString::fromLatin1(value));
    form->TargetDirSize.SetCaption(QString::fromLatin1(value));
    QCoreApplication::processEvents();
    for (auto [size_name, count_name] :
         {std::pair{"SourceDirSize", "Label9"}, std::pair{"TargetDirSize", "Label21"}}) {
      auto* size = window->findChild<QLabel*>(QString::fromLatin1(size_name));
      auto* count = window->findChild<QLabel*>(QString::fromLatin1(count_name));
      ASSERT_TRUE(size && count);
      const int text_end = size->mapTo(window, QPoint(0, 0)).x() + size->contentsRect().left() +
                           size->fontMetrics().horizontalAdvance(size->text());
      EXPECT_LE(text_end, count->mapTo(window, QPoint(0, 0)).x()) << size_name;
    }
  }
  form->Hide();
}

TEST_F(TextsFitTest, EveryOtherWindow) {
  ExpectFits(*form->ReportForm1);
  ui::TAboutBox about(*form);
  ExpectFits(about);
  ui::TDelayTimer delay(*form);
  ExpectFits(delay);
  ui::TfrmCustomText custom;
  ExpectFits(custom);
  ui::TReplicateForm replicate(form->DeleteUnmatched);
  ExpectFits(replicate);
  engine::TFileDelTimer warning;
  ExpectFits(warning);
  zip::TPassWordCheckForm password(form->PassWordName);
  ExpectFits(password);
  ui::TNetworkDriveForm network;
  ExpectFits(network);
}

// The report lists at the window's own size: every column of every entry shows whole, except
// a folder too long for the room left, which is cut and shows whole as the tooltip over it.
TEST_F(TextsFitTest, ReportListColumnsShowWholeOrTheFolderWithItsTooltip) {
  const QString long_folder = QStringLiteral(
      "/home/somebody/Documents/Projects/2026/quarterly-reports/drafts/with-a-long-name/");
  const QString short_folder = QStringLiteral("/srv/a/");
  // As wide as the fields get: a name of the full 28 characters, a size of 8 digits, a
  // date-time of 20 characters.
  const QString name = QStringLiteral("quarterly-summary-2026-q1.md");
  const QString date_time = QStringLiteral("12/31/26 11:59:58 PM");
  form->UseReportForm.SetChecked(true);
  form->ListUnMatchedFiles.SetChecked(true);
  form->Run.RunInProgress = true;
  const int categories[] = {ui::TMainSyncForm::ReportAdded, ui::TMainSyncForm::ReportUpdated,
                            ui::TMainSyncForm::ReportExcluded, ui::TMainSyncForm::ReportUnMatched,
                            ui::TMainSyncForm::ReportDeletions};
  for (int category : categories) {
    for (const QString& folder : {long_folder, short_folder}) {
      const bool unmatched = category == ui::TMainSyncForm::ReportUnMatched;
      form->AddReportEntry(
          name, folder, QStringLiteral("12345678"), date_time,
          unmatched ? QStringLiteral("UnMatched Files") : QStringLiteral("Read Only File"),
          category);
    }
  }
  form->Run.RunInProgress = false;
  ui::TReportForm1& report = *form->ReportForm1;
  FormWindow* window = EnsureWindow(report);
  ASSERT_NE(window, nullptr);
  window->show();
  for (int category : categories) {
    SCOPED_TRACE(ui::TReportForm1::PageCaption(category).toStdString());
    report.TabbedNotebook1.SetTabIndex(category);
    QCoreApplication::processEvents();
    auto* view = window->findChild<QListView*>(report.List(category).Name());
    ASSERT_NE(view, nullptr);
    auto* model = qobject_cast<ListBoxModel*>(view->model());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 2);
    const QFontMetrics metrics(model->Font());
    int cut = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
      const QModelIndex index = model->index(row);
      const QString line = index.data().toString();
      const QStringList fields = line.split(u'\t');
      const QRect rect = view->visualRect(index);
      // The entries' text starts a small margin into the entry.
      const int origin = rect.left() + 3;
      const int room = view->viewport()->width() - origin;
      for (int f = 0; f + 1 < fields.size(); ++f) {
        const QString through = QStringList(fields.mid(0, f + 1)).join(u'\t');
        EXPECT_LE(TabbedTextWidth(metrics, model->Tabs(), through, 0), room)
            << "column " << f + 1 << " is cut: \"" << fields[f].toStdString() << '"';
      }
      const int folder_left =
          TabbedTextWidth(metrics, model->Tabs(), line.left(line.lastIndexOf(u'\t') + 1), 0);
      const QString folder = fields.back();
      if (folder_left + metrics.horizontalAdvance(folder) <= room) continue;
      ++cut;
      EXPECT_EQ(folder.toStdString(), long_folder.toStdString());
      // Over the folder, the tooltip shows it whole.
      QToolTip::hideText();
      const QPoint at(origin + folder_left + (room - folder_left) / 2, rect.center().y());
      QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
      QCoreApplication::sendEvent(view->viewport(), &help);
      EXPECT_EQ(QToolTip::text().toStdString(), folder.toStdString());
      QToolTip::hideText();
    }
    EXPECT_EQ(cut, 1);  // the short folder shows whole, the long one does not fit
  }
  window->hide();
}

// What of a folder shows in the room left: all of it, or as much as fits before "...".
TEST(FolderColumnTest, AFolderTooLongIsCutAtItsEndWithinTheRoom) {
  const QFont font(QStringLiteral("DejaVu Sans Mono"), 8);
  const QFontMetrics metrics(font);
  const TabLayout tabs = TabLayoutFor(font, {});
  const QString line = QStringLiteral("a.txt\t     100\t/home/somebody/Documents/");
  const int left = TabbedTextWidth(metrics, tabs, QStringLiteral("a.txt\t     100\t"), 0);
  const int whole = metrics.horizontalAdvance(QStringLiteral("/home/somebody/Documents/"));
  struct Case {
    int room;
    const char* shown;
  };
  const int char_width = metrics.horizontalAdvance(u'M');
  const Case cases[] = {
      {whole, "/home/somebody/Documents/"},  // exactly fits
      {whole + 50, "/home/somebody/Documents/"},
      {whole - 1, "/home/somebody/Docume..."},
      {10 * char_width, "/home/s..."},
      {char_width, "..."},  // nothing of it fits: the mark alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    const FolderColumn folder = LayOutFolderColumn(metrics, tabs, line, left + c.room);
    EXPECT_TRUE(folder.present);
    EXPECT_EQ(folder.left, left);
    EXPECT_EQ(folder.full, "/home/somebody/Documents/");
    EXPECT_EQ(folder.shown, c.shown);
  }
  // A message has no columns.
  EXPECT_FALSE(
      LayOutFolderColumn(metrics, tabs, QStringLiteral("Could Not Read File"), 10).present);
}

}  // namespace
}  // namespace qv::widgets
