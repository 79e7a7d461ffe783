// Writing a settings file through the platform layer, kept apart from the parsing so that the
// file format's reader stands alone (the fuzzers compile it in without the platform).
#include "platform/ErrorText.h"
#include "platform/FileHelpers.h"
#include "platform/QtText.h"
#include "settings/ProfileFile.h"

namespace qv::settings {

bool WriteProfileFile(const QString& path, const ProfileFile& profile, QString* error,
                      platform::Platform& fs) {
  const QByteArray bytes = profile.Format();
  // A link standing at the name is replaced by the rename, never written through.
  const int failed = platform::WriteWholeFile(
      fs, Std(path), std::string_view(bytes.constData(), size_t(bytes.size())));
  if (failed != platform::kOk) {
    if (error) *error = Q(platform::ErrorText(failed));
    return false;
  }
  return true;
}

}  // namespace qv::settings
