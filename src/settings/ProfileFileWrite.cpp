// Reading and writing a settings file through the platform layer, kept apart from the parsing
// so that the file format's reader stands alone (the fuzzers compile it in without the
// platform).
#include <cerrno>

#include "platform/ErrorText.h"
#include "platform/FileHelpers.h"
#include "platform/QtText.h"
#include "settings/ProfileFile.h"

namespace qv::settings {

ProfileFile ReadProfileFile(const QString& path, QString* error, platform::Platform& fs) {
  const platform::Result<std::string> read = platform::ReadWholeFile(fs, Std(path));
  if (!read) {
    // Nothing at the name (or a file where a folder of the path should be) reads as empty.
    if (error && read.error != ENOENT && read.error != ENOTDIR)
      *error = Q(platform::ErrorText(read.error));
    return ProfileFile();
  }
  return ProfileFile::Parse(QByteArrayView(read.value.data(), qsizetype(read.value.size())));
}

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
