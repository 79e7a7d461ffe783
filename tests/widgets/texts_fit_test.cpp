// Every text of every window fits its widget at the fixed window size with the default font:
// labels, buttons, check boxes, grid headers, and menus show no stray separator text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>

#include "QtTestApp.h"
#include "batch/DelTimer.h"
#include "engine/DelTFrm.h"
#include "support/WindowFixture.h"
#include "ui/AboutBox.h"
#include "ui/CustomText.h"
#include "ui/NetworkDriveForm.h"
#include "ui/ReplicateForm.h"
#include "ui/ReportForm.h"
#include "widgets/FormWindow.h"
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
  // Values as wide as they get in use: sizes in the hundreds of a unit.
  for (form::Label* size : {&form->SourceDirSize, &form->TargetDirSize})
    size->SetCaption(QStringLiteral("282.12 KB"));
  form->Show();
  for (int upper = 0; upper < 3; ++upper) {
    form->SetTabs1AndMenus(upper);
    for (int lower = 0; lower < 4; ++lower) {
      SCOPED_TRACE(testing::Message() << "pages " << upper << "/" << lower);
      form->SetTabs2AndMenus(lower);
      ExpectFits(*form);
    }
  }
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

}  // namespace
}  // namespace qv::widgets
