// The Compression page: the switch and its mirror, direction, speed, archive extension, and
// the password with its change dialog and the password file.
#include "batch/Scramble.h"
#include "form/Services.h"
#include "platform/FileHelpers.h"
#include "platform/Platform.h"
#include "ui/MainSyncForm.h"
#include "zip/ChgPwd.h"
#include "platform/QtText.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {
using texts::kPasswordFileName;
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
// The password file holds a scrambled secret: its owner alone may read it.
constexpr uint32_t kOwnerOnly = 0600;

std::string PasswordFilePath(platform::Platform& fs) {
  return fs.ProgramFolder() + Std(kPasswordFileName);
}
}  // namespace

void TMainSyncForm::WireCompressionPage() {
  UseCompression.OnClick = [this] { UseCompressionClick(); };
  SyncOptUseCompression.OnClick = [this] { SyncOptUseCompressionClick(); };
  SyncOptUseCompression.OnMouseUp = [this](form::MouseButton button, form::ShiftState, int, int) {
    SyncOptUseCompressionMouseUp(button);
  };
  CompressExpand.OnClick = [this] { CompressExpandClick(); };
  CompressionSpeed.OnClick = [this] { CompressionSpeedClick(); };
  CompressedFileExt.OnChange = [this] { CompressedFileExtChange(); };
  CompressedFileExt.OnKeyUp = [this](int& key, form::ShiftState shift) {
    CompressedFileExtKeyUp(key, shift);
  };
  PassWordName.OnChange = [this] { PassWordNameChange(); };
  ChgPassWordButton.OnClick = [this] { ChgPassWordButtonClick(); };
  SavePassword.OnClick = [this] { SavePasswordClick(); };
}

void TMainSyncForm::UseCompressionClick() {
  const bool on = UseCompression.Checked();
  SyncOptUseCompression.SetChecked(on);
  for (form::Control* c : std::initializer_list<form::Control*>{
           &PasswordEncrypt, &CompressExpand, &CompressionSpeed, &CompressedFileExt,
           &CompressedFileExtLabel, &ChgPassWordButton, &TraditionalEncryption})
    c->SetEnabled(on);
  if (RunBatchListClickHook) RunBatchListClickHook(&UseCompression);
  BatchUpdateMark();
}

void TMainSyncForm::SyncOptUseCompressionClick() {
  UseCompression.SetChecked(SyncOptUseCompression.Checked());
}

void TMainSyncForm::SyncOptUseCompressionMouseUp(form::MouseButton button) {
  if (button != form::MouseButton::Right || !UseCompression.Checked()) return;
  CompressExpand.SetItemIndex(CompressExpand.ItemIndex() == 0 ? 1 : 0);
}

void TMainSyncForm::CompressExpandClick() {
  if (RunBatchListClickHook) RunBatchListClickHook(&CompressExpand);
  BatchUpdateMark();
}

void TMainSyncForm::CompressionSpeedClick() { BatchUpdateMark(); }

void TMainSyncForm::CompressedFileExtChange() {
  BatchUpdateMark();
  ArchiveExt = ArchiveExtFor(CompressedFileExt.Text());
}

void TMainSyncForm::CompressedFileExtKeyUp(int& key, form::ShiftState /*shift*/) {
  // Enter: the panes look for archives with the new extension.
  if (key == form::kKeyReturn) RefreshFileListings(&CompressedFileExt);
}

void TMainSyncForm::PassWordNameChange() {
  BatchUpdateMark();
  SavePassword.SetEnabled(true);
}

void TMainSyncForm::ChgPassWordButtonClick() {
  zip::TPassWordCheckForm dialog(PassWordName);
  dialog.ShowModal();
}

void TMainSyncForm::SavePasswordClick() {
  // One line, any byte value carried by the stored form; a failed write is not reported.
  const QByteArray line = batch::ScramblePassword(PassWordName.Text()).toUtf8() + kLineEnd;
  platform::WriteWholeFile(*Fs, PasswordFilePath(*Fs),
                           std::string_view(line.constData(), line.size()), kOwnerOnly);
  SavePassword.SetEnabled(false);
}

}  // namespace qv::ui
