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

int TMainSyncForm::CopyOneLink(const QString& name, const QString& target_name,
                               const QString& source_folder, const QString& target_folder,
                               uint32_t file_time, int64_t mtime_ns) {
  const QString src = InFolder(source_folder, name);
  const QString dst = InFolder(target_folder, target_name);
  // The text is read now: the link made is the one the source holds at this moment.
  const auto text = Fs->ReadLink(Std(src));
  if (!text) {
    ReportCopyFailure(kCouldNotRead, src, text.error);
    return 1;
  }
  SetFileGauge(0);
  // With kept versions what the link replaces is moved aside first; one that cannot be stays.
  if (!KeepReplacedFile(Std(dst))) return 1;
  if (const int error =
          Fs->CreateLink(text.value, Std(dst), engine::CopyTimeNs(file_time, mtime_ns));
      error != platform::kOk) {
    RestoreReplacedFile(Std(dst));
    ReportCopyFailure(kCouldNotWrite, dst, error);
    return 1;
  }
  SetFileGauge(100);
  return 0;
}

}  // namespace qv::ui
