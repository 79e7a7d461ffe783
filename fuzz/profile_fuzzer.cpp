// The settings file reader: any bytes read without a crash, and what a save writes reads back
// with the same values, so that a save never changes a setting it did not touch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "settings/ProfileFile.h"

using qv::settings::ProfileFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  ProfileFile profile = ProfileFile::Parse(bytes);
  const QStringList sections = {"Application Options", "Report Options", "File Options",
                                "Exclude File List"};
  for (const QString& section : sections) {
    for (const QString& key : profile.Keys(section)) {
      profile.ReadBool(section, key, false);
      QString problem;
      profile.ReadInteger(section, key, 0, -100, 100, ProfileFile::OutOfRange::kClamp, &problem);
    }
  }
  // A save of one changed key: every other key keeps its value.
  profile.WriteInteger(u"Application Options", u"MainLeft", 42);
  const ProfileFile reread = ProfileFile::Parse(profile.Format());
  if (reread.ReadInteger(u"Application Options", u"MainLeft", 0) != 42) std::abort();
  for (const QString& section : sections) {
    for (const QString& key : profile.Keys(section)) {
      if (profile.Value(section, key) != reread.Value(section, key)) std::abort();
    }
  }
  return 0;
}
