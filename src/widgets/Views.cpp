#include "widgets/Views.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

#include "batch/DelTimer.h"
#include "ui/AboutBox.h"
#include "ui/CustomText.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"
#include "ui_AboutBox.h"
#include "ui_ChgPwd.h"
#include "ui_CustomText.h"
#include "ui_DelTFrm.h"
#include "ui_DelTimer.h"
#include "ui_MainSyncForm.h"
#include "ui_NetworkDriveForm.h"
#include "ui_ReplicateForm.h"
#include "ui_ReportForm.h"
#include "widgets/DragDrop.h"
#include "widgets/FormWindow.h"
#include "widgets/QtServices.h"
#include "widgets/ReportListView.h"
#include "widgets/Style.h"

namespace qv::widgets {

namespace {

// The main window: system menu, minimize and maximize; it can be made larger than its
// design size, never smaller.
constexpr Qt::WindowFlags kMainFrame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                       Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
// Dialog border with the close button.
constexpr Qt::WindowFlags kDialogFrame = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint;
// Dialog border without title-bar buttons.
constexpr Qt::WindowFlags kBareFrame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

constexpr int kImageSize = 17;
constexpr int kIconSize = 32;

void DecorateMain(FormWindow& window) {
  window.setWindowIcon(QIcon(ProgramPixmap(kIconSize)));
  if (auto* image = window.findChild<QLabel*>(QStringLiteral("Image1"))) {
    image->setPixmap(ProgramPixmap(kImageSize));
  }
  if (auto* options = window.findChild<QToolButton*>(QStringLiteral("ShowOptionsButton"))) {
    options->setIcon(window.style()->standardIcon(QStyle::SP_TitleBarUnshadeButton));
  }
}

void DecorateAbout(FormWindow& window) {
  if (auto* icon = window.findChild<QLabel*>(QStringLiteral("ProgramIcon"))) {
    icon->setPixmap(ProgramPixmap(kIconSize));
  }
}

struct Layout {
  const char* form_name;
  FormWindow* (*create)(form::Form&);
};

template <class Ui>
FormWindow* Make(form::Form& form, const WindowOptions& options,
                 void (*decorate)(FormWindow&) = nullptr) {
  FormWindow* window = FormWindow::Create<Ui>(form, options);
  if (decorate) decorate(*window);
  return window;
}

const Layout kLayouts[] = {
    {"TMainSyncForm",
     [](form::Form& f) {
       return Make<Ui::MainSyncFormView>(f, {kMainFrame, false, true, false}, DecorateMain);
     }},
    {"TReportForm1",
     [](form::Form& f) {
       return Make<Ui::ReportFormView>(f, {Qt::Window, false, true}, [](FormWindow& window) {
         InstallFolderColumns(window);
         InstallReportHeadings(window);
       });
     }},
    {"AboutBox",
     [](form::Form& f) {
       return Make<Ui::AboutBoxView>(f, {kBareFrame, false, false}, DecorateAbout);
     }},
    {"DelayTimer",
     [](form::Form& f) {
       return Make<Ui::DelayTimerView>(f, {kBareFrame, false, false});
     }},
    {"FileDelTimer",
     [](form::Form& f) {
       return Make<Ui::FileDelTimerView>(f, {kDialogFrame, true, false});
     }},
    {"ReplicateForm",
     [](form::Form& f) {
       return Make<Ui::ReplicateFormView>(f, {kDialogFrame, true, false});
     }},
    {"PassWordCheckForm",
     [](form::Form& f) {
       return Make<Ui::PassWordCheckFormView>(f, {kDialogFrame, true, false});
     }},
    {"frmCustomText",
     [](form::Form& f) {
       // Over the main window rather than the screen's middle, like the other dialogs.
       return Make<Ui::CustomTextView>(f, {kDialogFrame, true, false});
     }},
    {"NetworkDriveForm",
     [](form::Form& f) {
       return Make<Ui::NetworkDriveFormView>(f, {kDialogFrame, true, false});
     }},
};

QHash<const form::Form*, QPointer<FormWindow>>& Windows() {
  static QHash<const form::Form*, QPointer<FormWindow>> windows;
  return windows;
}

}  // namespace

FormWindow* WindowOf(const form::Form& form) { return Windows().value(&form).data(); }

FormWindow* EnsureWindow(form::Form& form) {
  if (FormWindow* existing = WindowOf(form)) return existing;
  for (const Layout& layout : kLayouts) {
    if (form.Name() != QLatin1String(layout.form_name)) continue;
    FormWindow* window = layout.create(form);
    Windows().insert(&form, window);
    // A form made where it is used goes away with its window; forget it at once, so a
    // new form at the same place gets its own window.
    QObject::connect(&form, &QObject::destroyed, [key = &form] { Windows().remove(key); });
    return window;
  }
  return nullptr;
}

QStringList LaidOutForms() {
  QStringList out;
  for (const Layout& layout : kLayouts) out << QString::fromLatin1(layout.form_name);
  return out;
}

void CreateProgramWindows(ui::TMainSyncForm& main) {
  FormWindow* main_window = EnsureWindow(main);
  if (auto* app = dynamic_cast<QtApplication*>(&form::Services::App())) {
    app->SetMainWindow(main_window);
  }
  // Hints under the pointer go to the main window's status line.
  main_window->Binder().on_hover = [&main](const std::vector<form::Control*>& under) {
    main.ShowHintInStatus(under);
  };
  InstallDragAndDrop(main, *main_window);
  if (main.ReportForm1) EnsureWindow(*main.ReportForm1);
  if (main.AboutBox) EnsureWindow(*main.AboutBox);
  if (main.DelayTimer) EnsureWindow(*main.DelayTimer);
  if (main.frmCustomText) EnsureWindow(*main.frmCustomText);
}

}  // namespace qv::widgets
