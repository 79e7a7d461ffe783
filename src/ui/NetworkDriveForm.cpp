#include "ui/NetworkDriveForm.h"

#include "ui/Texts.h"

namespace qv::ui {

namespace {
const QString kOk = QStringLiteral("&OK");
using texts::kCancelButton;
constexpr int kWidth = 480;
constexpr int kHeightWithList = 220;
constexpr int kHeightWithoutList = 110;
constexpr int kWaitWidth = 300;
constexpr int kWaitHeight = 90;
}  // namespace

TNetworkDriveForm::TNetworkDriveForm() : form::Form(QStringLiteral("NetworkDriveForm")) {
  SetResizable(false);
  OkButton.SetCaption(kOk);
  OkButton.SetDefault(true);
  OkButton.OnClick = [this] { OkButtonClick(); };
  CancelButton.SetCaption(kCancelButton);
  CancelButton.SetCancel(true);
  CancelButton.OnClick = [this] { CancelButtonClick(); };
  MountList.OnClick = [this] { MountListClick(); };
}

std::optional<QString> TNetworkDriveForm::Execute(const QString& caption, const QString& prompt,
                                                  const QStringList& mounts,
                                                  const QString& initial) {
  PrepareLocation(caption, prompt, mounts, initial);
  if (ShowModal() != form::ModalResult::Ok) return std::nullopt;
  // OK alone is not an answer: text made only of spaces trims to nothing and counts as a cancel.
  const QString location = LocationEdit.Text().trimmed();
  if (location.isEmpty()) return std::nullopt;
  return location;
}

void TNetworkDriveForm::PrepareLocation(const QString& caption, const QString& prompt,
                                        const QStringList& mounts, const QString& initial) {
  SetCaption(caption);
  PromptLabel.SetCaption(prompt);
  // Shows again what PrepareWaiting hides, so one object can serve both shapes in turn.
  LocationEdit.SetVisible(true);
  OkButton.SetVisible(true);
  MountList.SetItems(mounts);
  MountList.SetVisible(!mounts.isEmpty());
  SetBounds(Left(), Top(), kWidth, mounts.isEmpty() ? kHeightWithoutList : kHeightWithList);
  LocationEdit.SetText(initial);
}

void TNetworkDriveForm::PrepareWaiting(const QString& caption, const QString& text) {
  SetCaption(caption);
  PromptLabel.SetCaption(text);
  LocationEdit.SetVisible(false);
  MountList.SetVisible(false);
  OkButton.SetVisible(false);
  SetBounds(Left(), Top(), kWaitWidth, kWaitHeight);
}

form::ModalResult TNetworkDriveForm::ShowWaiting(const QString& caption, const QString& text) {
  PrepareWaiting(caption, text);
  return ShowModal();
}

void TNetworkDriveForm::EndWaiting() {
  // The tool may end before the box is shown or after it was closed; a result is set only while
  // the dialog runs.
  if (Modal()) SetModalResult(form::ModalResult::Ok);
}

void TNetworkDriveForm::OkButtonClick() { SetModalResult(form::ModalResult::Ok); }

void TNetworkDriveForm::CancelButtonClick() { SetModalResult(form::ModalResult::Cancel); }

void TNetworkDriveForm::MountListClick() {
  const int index = MountList.ItemIndex();
  // A click with no row selected leaves the typed text alone.
  if (index >= 0 && index < MountList.Count()) LocationEdit.SetText(MountList.Text(index));
}

}  // namespace qv::ui
