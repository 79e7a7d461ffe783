// Every form's .ui layout names exactly the form's controls, and the main window keeps
// the design's geometry.
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>
#include <functional>
#include <memory>

#include "QtTestApp.h"
#include "batch/DelTimer.h"
#include "engine/DelTFrm.h"
#include "form/Timer.h"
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

// Names starting with `_` or `qt_` are kept out of the comparison, so a layout can hold helper
// widgets and actions that no control stands for.
bool IsLayoutName(const QString& name) {
  return name.startsWith('_') || name.startsWith(QLatin1String("qt_"));
}

// The widget and action names a .ui file gives, without its top widget.
QSet<QString> NamesInLayout(const QString& file) {
  // The path is pasted together at compile time, so QV_SOURCE_DIR has to be a string literal. The
  // layout is read from the source tree, not from the built program.
  QFile f(QStringLiteral(QV_SOURCE_DIR "/src/widgets/") + file);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
  QXmlStreamReader xml(&f);
  QSet<QString> names;
  bool top = true;
  // atEnd() is also true after a parse error, so a malformed file ends the loop early and is
  // reported by the hasError() check below.
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() != QLatin1String("widget") && xml.name() != QLatin1String("action")) continue;
    const QString name = xml.attributes().value(QLatin1String("name")).toString();
    // The first widget element is the form itself. It is skipped here because Controls() is
    // compared without it; Check() compares its name through the window's objectName().
    if (xml.name() == QLatin1String("widget") && top) {
      top = false;
      continue;
    }
    if (!IsLayoutName(name)) names.insert(name);
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return names;
}

QSet<QString> ControlNames(const form::Form& form) {
  QSet<QString> names;
  for (form::Control* c : form.Controls()) {
    // Timers have nothing to draw and no place in a layout, so counting them would report each one
    // as a control without a widget.
    if (!dynamic_cast<form::Timer*>(c)) names.insert(c->Name());
  }
  return names;
}

class LayoutTest : public test::WindowTest {
 protected:
  // Checks one form against its layout file and its bound window.
  void Check(form::Form& model, const QString& file) {
    SCOPED_TRACE(file.toStdString());
    const QSet<QString> in_layout = NamesInLayout(file);
    const QSet<QString> controls = ControlNames(model);
    // The difference is taken both ways: controls {A, B} against a layout of {B, C} give A as
    // missing and C as extra. Both lists are sorted because a QSet has no fixed order and failure
    // messages should read the same from run to run.
    QStringList missing = QStringList((controls - in_layout).values());
    QStringList extra = QStringList((in_layout - controls).values());
    missing.sort();
    extra.sort();
    EXPECT_TRUE(missing.isEmpty())
        << "controls without a widget: " << missing.join(' ').toStdString();
    EXPECT_TRUE(extra.isEmpty()) << "widgets without a control: " << extra.join(' ').toStdString();

    FormWindow* window = EnsureWindow(model);
    // A failure here returns from Check() only, so the calling test goes on to the next form.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), model.Name());
    EXPECT_TRUE(window->Binder().UnboundViews().isEmpty())
        << window->Binder().UnboundViews().join(' ').toStdString();
    EXPECT_TRUE(window->Binder().UnboundControls().isEmpty())
        << window->Binder().UnboundControls().join(' ').toStdString();
    EXPECT_EQ(EnsureWindow(model), window);  // one window per form
  }
};

// The forms built here are locals, several of them tied to the fixture's main form, which outlives
// them.
TEST_F(LayoutTest, EveryFormAndItsLayoutNameTheSameControls) {
  Check(*form, QStringLiteral("MainSyncForm.ui"));
  Check(*form->ReportForm1, QStringLiteral("ReportForm.ui"));
  ui::TAboutBox about(*form);
  Check(about, QStringLiteral("AboutBox.ui"));
  ui::TDelayTimer delay(*form);
  Check(delay, QStringLiteral("DelTimer.ui"));
  ui::TfrmCustomText custom;
  Check(custom, QStringLiteral("CustomText.ui"));
  ui::TReplicateForm replicate(form->DeleteUnmatched);
  Check(replicate, QStringLiteral("ReplicateForm.ui"));
  engine::TFileDelTimer warning;
  Check(warning, QStringLiteral("DelTFrm.ui"));
  zip::TPassWordCheckForm password(form->PassWordName);
  Check(password, QStringLiteral("ChgPwd.ui"));
  ui::TNetworkDriveForm network;
  Check(network, QStringLiteral("NetworkDriveForm.ui"));
  // One for each Check() call above. A tenth laid-out form fails here until it gets a call of its
  // own.
  EXPECT_EQ(LaidOutForms().size(), 9);
}

TEST_F(LayoutTest, WindowGoesWithItsForm) {
  // QPointer turns null when the window is destroyed, so the test can ask about it without
  // touching freed memory.
  QPointer<FormWindow> window;
  {
    ui::TReplicateForm replicate(form->DeleteUnmatched);
    window = EnsureWindow(replicate);
    ASSERT_TRUE(window);
  }
  // deleteLater() waits for an event loop and none is running here, so the pending deletions are
  // delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  // A new form at the same place gets a window of its own.
  ui::TReplicateForm again(form->DeleteUnmatched);
  // The new form may reuse the old one's address. A window remembered under that address would be
  // found again by mistake, which the Model() check rules out.
  FormWindow* second = EnsureWindow(again);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Model(), &again);
}

TEST_F(LayoutTest, MainWindowHasTheFixedLinuxGeometry) {
  form->FormCreate();
  // ShowOptionsButtonClick() toggles the options area, so it is called only when the area is open.
  // The sizes below count on a collapsed start.
  if (form->ExpandOptions1.Checked()) form->ShowOptionsButtonClick();
  FormWindow* window = EnsureWindow(*form);
  ASSERT_NE(window, nullptr);
  form->Show();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->size(), QSize(529, 264));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  auto* option_pages = window->findChild<QWidget*>(QStringLiteral("Notebook2"));
  ASSERT_NE(option_pages, nullptr);
  // isHidden() tells the widget's own state, whereas isVisible() would also depend on its parents.
  EXPECT_TRUE(option_pages->isHidden());

  form->ShowOptionsButtonClick();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->size(), QSize(529, 427));
  EXPECT_FALSE(option_pages->isHidden());
  // Nothing of the expanded window falls outside it.
  EXPECT_LE(window->findChild<QWidget*>(QStringLiteral("MsgPanel"))->geometry().bottom(), 427);
  // A second toggle has to give back the 163 pixels of height that the first one added, 427 down
  // to 264.
  form->ShowOptionsButtonClick();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->size(), QSize(529, 264));
  form->Hide();
}

}  // namespace
}  // namespace qv::widgets
