#include "zip/ChgPwd.h"

#include "form/Services.h"
#include "ui/Texts.h"

namespace qv::zip {

namespace {
const QString kCaption = QStringLiteral("Password Change");
const QString kOldLabel = QStringLiteral("Old Password:");
const QString kNewLabel = QStringLiteral("New Password:");
using ui::texts::kCancelButton;
using ui::texts::kOkButton;
const QString kWrongOld = QStringLiteral("Sorry, I do not recognize that Old Password.") + u'\n' +
                          QStringLiteral("Please try again.");
constexpr QChar kMaskChar = u'*';
}  // namespace

TPassWordCheckForm::TPassWordCheckForm(form::Edit& password_name)
    : form::Form(QStringLiteral("PassWordCheckForm")), password_name_(password_name) {
  SetCaption(kCaption);
  SetResizable(false);
  Label1.SetCaption(kOldLabel);
  Label2.SetCaption(kNewLabel);
  OldPassword.SetPasswordChar(kMaskChar);
  NewPassword.SetPasswordChar(kMaskChar);
  Button1.SetCaption(kOkButton);
  Button1.SetDefault(true);
  Button1.OnClick = [this] { Button1Click(); };
  Button2.SetCaption(kCancelButton);
  Button2.SetCancel(true);
  Button2.OnClick = [this] { Button2Click(); };
  OnShow = [this] { FormShow(); };
}

void TPassWordCheckForm::FormShow() {
  OldPassword.SetText(QString());
  NewPassword.SetText(QString());
}

void TPassWordCheckForm::Button1Click() {
  // Letter case counts: the password opens archives exactly as typed.
  if (OldPassword.Text() != password_name_.Text()) {
    form::Services::Messages().MessageDlg(kWrongOld, form::MsgType::Information, form::kMbOk);
    OldPassword.SetText(QString());
    NewPassword.SetText(QString());
    return;
  }
  // The new entry is not checked, so an empty one clears the password. The reference carries the
  // change straight into the caller's box, before the modal result is set.
  password_name_.SetText(NewPassword.Text());
  SetModalResult(form::ModalResult::Ok);
}

void TPassWordCheckForm::Button2Click() { SetModalResult(form::ModalResult::Cancel); }

}  // namespace qv::zip
