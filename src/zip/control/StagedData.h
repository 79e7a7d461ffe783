// Data prepared ahead of an archive operation by its workers: a file's data already
// deflated for the archive, or an entry's data already unpacked and checked.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "platform/Platform.h"

namespace qv::zip::internal {

// Files and entries up to this size are prepared ahead; larger ones stream as they are
// written, so that what is held in memory stays small.
inline constexpr int64_t kStageLimit = 4 << 20;
// What the work ahead of one operation may hold at a time.
inline constexpr int64_t kStageBudget = 64 << 20;

struct StagedFile {
  bool ok = false;
  QByteArray deflated;  // raw deflate data, as an entry stores it
  uint32_t crc = 0;     // of the file's data
  int64_t size = 0;     // the file's size when it was read
};

// An entry unpacked ahead: its data read in full, checked, and written to a file not yet
// under its name (made where nothing stood at the name).
struct StagedEntry {
  std::unique_ptr<platform::FileWriter> file;
};

// Reads the regular file at path through the platform (never through a link at its name)
// and deflates it at level, the way the archive writer deflates a file of its own: the same
// bytes come out either way. False when the file cannot be read or is not of size bytes.
bool StageFile(platform::Platform& fs, const QString& path, int64_t size, int level,
               StagedFile* out);

// The general purpose flag bits of a deflated entry at level, as the archive writer sets them.
uint16_t DeflateLevelFlags(int level);

}  // namespace qv::zip::internal
