#include "ui/CustomText.h"

#include "form/Services.h"

namespace qv::ui {

namespace {
constexpr auto kCaption = "User Form";
constexpr auto kOk = "&Ok";
constexpr int kWidth = 435;
constexpr int kHeight = 300;
}  // namespace

TfrmCustomText::TfrmCustomText() : form::Form(QStringLiteral("frmCustomText")) {
  SetCaption(QString::fromUtf8(kCaption));
  SetStayOnTop(true);
  const form::Application& app = form::Services::App();
  SetBounds((app.ScreenWidth() - kWidth) / 2, (app.ScreenHeight() - kHeight) / 2, kWidth, kHeight);
  Button1.SetCaption(QString::fromUtf8(kOk));
  // The one button is both the default and the cancel button and closes the window.
  Button1.SetDefault(true);
  Button1.SetCancel(true);
  Button1.SetModalResult(form::ModalResult::Ok);
}

}  // namespace qv::ui
