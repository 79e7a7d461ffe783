// View, Font in the report window with the real font dialog: it opens with the Added list's
// font, and OK without touching anything leaves all six lists as they were.
#include <gtest/gtest.h>

#include <QFontDialog>
#include <QTimer>

#include "QtTestApp.h"
#include "platform/Platform.h"
#include "support/WindowFixture.h"
#include "ui/ReportForm.h"
#include "widgets/QtServices.h"
#include "widgets/Style.h"

namespace qv::widgets {
namespace {

class FontDialogTest : public test::WindowTest {
 protected:
  FontDialogTest() { InstallQtServices(platform::DefaultPlatform()); }
};

TEST_F(FontDialogTest, OkWithoutTouchingAnythingChangesNoList) {
  ui::TReportForm1& report = *form->ReportForm1;
  const form::Font start = report.List(ui::TMainSyncForm::ReportAdded).GetFont();
  ASSERT_FALSE(start.italic);
  ASSERT_FALSE(start.bold);
  struct Case {
    const char* name;
    bool bold, italic;
  };
  const Case cases[] = {{"as created", false, false},
                        {"bold", true, false},
                        {"italic", false, true},
                        {"bold italic", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form::Font before = start;
    before.bold = c.bold;
    before.italic = c.italic;
    for (int page = 0; page < 6; ++page) report.List(page).SetFont(before);
    QFont shown;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      shown = dialog->currentFont();
      dialog->accept();
    });
    form->Font1Click();
    // The dialog shows the Added list's font, in its own style.
    EXPECT_EQ(shown.italic(), c.italic) << shown.toString().toStdString();
    EXPECT_EQ(shown.bold(), c.bold) << shown.toString().toStdString();
    EXPECT_EQ(shown.pointSize(), start.size);
    for (int page = 0; page < 6; ++page) EXPECT_EQ(report.List(page).GetFont(), before) << page;
  }
}

}  // namespace
}  // namespace qv::widgets
