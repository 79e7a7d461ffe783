/*
 * Builds a fixed-size modal notice that warns what replication deletes and lets the user set a
 * number of seconds. The number comes from the tag of the caller's check box, read when the form
 * is built and again at each show, and goes back there only through Button1Click. The check box is
 * held by reference, so it must outlive the form.
 */
#include "ui/ReplicateForm.h"

#include "form/Services.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {
const QString kCaption = QStringLiteral("Replicate Notice");
const QString kText1 =
    QStringLiteral("Replicate folders will match the target folder and all sub-folders ") +
    QStringLiteral("with the selected source folder.");
const QString kText2 = QStringLiteral("Any Files or folders that are found in the target folder ") +
                       QStringLiteral("that do not have a matching file in the ") +
                       QStringLiteral("source folder will be deleted.");
const QString kText3 = QStringLiteral("All file option settings will be ignored during ") +
                       QStringLiteral("replication operation.");
const QString kDelayLead = QStringLiteral("Display Deletetion Warning For ");
const QString kDelayTail = QStringLiteral("Seconds.");
using texts::kCancelButtonA;
using texts::kNotInteger;
using texts::kOkButton;
constexpr int kClientWidth = 427;
constexpr int kClientHeight = 222;
constexpr int kFontPoints = 10;
}  // namespace

TReplicateForm::TReplicateForm(form::CheckBox& delay_holder)
    : form::Form(QStringLiteral("ReplicateForm")), delay_holder_(delay_holder) {
  SetCaption(kCaption);
  SetResizable(false);
  SetStayOnTop(true);
  SetBounds(0, 0, kClientWidth, kClientHeight);
  form::Font font = GetFont();
  font.size = kFontPoints;
  SetFont(font);
  Label1.SetCaption(kText1);
  Label2.SetCaption(kText2);
  Label3.SetCaption(kText3);
  Label21.SetCaption(kDelayLead);
  Edit1.SetText(QString::number(delay_holder_.Tag()));
  Label32.SetCaption(kDelayTail);
  Button1.SetCaption(kOkButton);
  Button1.SetDefault(true);
  Button1.OnClick = [this] { Button1Click(); };
  Button2.SetCaption(kCancelButtonA);
  Button2.SetCancel(true);
  // Cancel carries its own modal result and has no handler, so the text in Edit1 is not read and
  // the tag keeps its value.
  Button2.SetModalResult(form::ModalResult::Cancel);
  OnShow = [this] { FormShow(); };
}

bool TReplicateForm::Execute() { return ShowModal() == form::ModalResult::Ok; }

// Reading the tag again drops whatever was typed before an earlier cancel.
void TReplicateForm::FormShow() { Edit1.SetText(QString::number(delay_holder_.Tag())); }

// Spaces around the number are accepted: " 15 " stores 15. Empty text, "1.5" or a number too large
// for an int is refused.
void TReplicateForm::Button1Click() {
  bool ok = false;
  const int seconds = Edit1.Text().trimmed().toInt(&ok);
  if (!ok) {
    // The notice stays open with nothing stored.
    form::Services::Messages().ShowError(kNotInteger.arg(Edit1.Text()));
    return;
  }
  // Stored before the result is set, so a caller that gets true from Execute finds the new value
  // in the tag.
  delay_holder_.SetTag(seconds);
  SetModalResult(form::ModalResult::Ok);
}

}  // namespace qv::ui
