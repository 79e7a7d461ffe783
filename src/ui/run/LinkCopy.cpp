// The copy of one symbolic link: made again as a link with the same text, never followed on
// either side, and put in place by a rename over whatever file or link stands at its name.
#include "engine/DosDateTime.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"

namespace qv::ui {

namespace {

using texts::kCouldNotRead;
using texts::kCouldNotWrite;

QString InFolder(const QString& folder, const QString& name) {
  return Q(platform::WithTrailingSeparator(Std(folder))) + name;
}

}  // namespace

engine::StepResult TMainSyncForm::CopyOneLink(const engine::DeltaRow& row) {
  const QString src = InFolder(row.source_folder, row.Name());
  const QString dst = InFolder(row.target_folder, row.target_name);
  // The text is read now: the link made is the one the source holds at this moment.
  const auto text = Fs->ReadLink(Std(src));
  if (!text) {
    ReportCopyFailure(kCouldNotRead, src, text.error);
    return engine::StepResult::kFailed;
  }
  SetFileGauge(0);
  // With kept versions what the link replaces is moved aside first; one that cannot be stays.
  if (!KeepReplacedFile(Std(dst))) return engine::StepResult::kFailed;
  if (const int error =
          Fs->CreateLink(text.value, Std(dst), engine::CopyTimeNs(row.DosTime(), row.MTimeNs()));
      error != platform::kOk) {
    RestoreReplacedFile(Std(dst));
    ReportCopyFailure(kCouldNotWrite, dst, error);
    return engine::StepResult::kFailed;
  }
  SetFileGauge(100);
  return engine::StepResult::kDone;
}

}  // namespace qv::ui
