// The external attributes of an entry: Unix mode bits in the high 16 bits (host system Unix,
// so that UTF-8 names stay readable to other tools) and DOS bits in the low byte.
#pragma once

#include <QString>
#include <cstdint>

namespace qv::zip {

// The file type bits of the Unix mode as ZIP archives store them.
inline constexpr int kModeTypeMask = 0170000;
inline constexpr int kModeRegular = 0100000;
inline constexpr int kModeDirectory = 0040000;
inline constexpr int kModeLink = 0120000;

// Attributes of a regular file with permission bits perm (0..07777; set-id bits dropped).
uint32_t ExternalAttributesForFile(int perm, bool hidden);

struct DecodedAttributes {
  int dos = 0;   // kAttr* bits
  int perm = 0;  // permission bits 0..0777, 0 when the archive keeps none
  bool has_perm = false;
  bool is_link = false;
  bool is_directory = false;
};

// Reads an entry's attributes as written by any host system; name supplies what the host
// leaves out (a leading "." is hidden, a trailing "/" a folder).
DecodedAttributes DecodeAttributes(uint8_t opsys, uint32_t external, const QString& name);

}  // namespace qv::zip
