// Reading one entry straight from its local header, for an archive whose directory is gone:
// where a plain entry ends (the salvage's walk needs it when its sizes follow its data), and
// what the file still holds of a cut one, every byte of a stored entry and everything a raw
// inflate makes of a deflated one.
#pragma once

#include <cstdint>

#include "platform/Platform.h"
#include "zip/control/EntryReader.h"

namespace qv::zip::internal {

// What came back of an entry read from its local header.
struct LocalRead {
  // A plain (unencrypted) stored or deflated entry whose header could be read; when false
  // nothing was passed on and another reader must do.
  bool handled = false;
  // The entry's whole data came back and matches the CRC and sizes the archive gives for it.
  bool complete = false;
  // The file ends before the entry's data does.
  bool cut = false;
  // The sink refused data, or the file could not be read.
  bool failed = false;
  int64_t length = 0;  // bytes passed to the sink
  // Where the entry ends in the file (past its data and descriptor), when that is known even
  // though its data may be damaged; -1 otherwise. The next local header should start there.
  int64_t end = -1;
};

// Reads the entry whose local header starts at header_offset in file, passing its data to
// sink in order. Nothing is sized by what the damaged archive claims: reading is bounded by
// the bytes present, and by the stated sizes only where they are smaller.
LocalRead ReadFromLocalHeader(platform::FileReader& file, int64_t header_offset,
                              const DataSink& sink);

}  // namespace qv::zip::internal
