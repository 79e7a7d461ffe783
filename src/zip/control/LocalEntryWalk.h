// The entries of an archive whose central directory is gone, found by walking its local
// headers, and an archive written anew from them byte for byte. Each entry whose extent is
// known (sizes in its local header, or a data descriptor after its data) is carried over
// raw, whatever its method or encryption; only the directory is new.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Platform.h"

namespace qv::zip::internal {

// One local header found in the file.
struct WalkedEntry {
  int64_t header = 0;  // where its local header starts
  int64_t end = -1;    // past its data and descriptor; -1 when its extent is not known
  bool cut = false;    // the file ends before its data does
  QByteArray name;     // as stored
  uint16_t version_needed = 20;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
  QByteArray extra;    // the local extra fields, the zip64 one left out
  bool zip64 = false;  // the local header has a zip64 field: a descriptor's sizes take 8 bytes
};

// Every local header in file order. The walk goes on at the end of each entry whose extent
// is known, and otherwise looks for the next header signature after it.
std::vector<WalkedEntry> WalkLocalHeaders(platform::FileReader& file);

// Writes an archive of the given entries (those with a known extent) to sink: each entry's
// bytes as they stand in file, then a central directory for them. False when the file
// cannot be read or the sink refuses.
bool WriteRawArchive(platform::FileReader& file, const std::vector<const WalkedEntry*>& entries,
                     const std::function<bool(const char*, int64_t)>& sink);

}  // namespace qv::zip::internal
