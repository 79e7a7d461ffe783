/*
 * Packs a regular file's permissions and hidden flag into external attributes, and decodes an
 * entry's attributes by merging mode bits, DOS bits and hints from the name.
 */
#include "zip/control/EntryAttributes.h"

#include <zip.h>

#include "zip/control/ZipTypes.h"

namespace qv::zip {

namespace {
constexpr int kWriteBits = 0222;
constexpr int kPermBits = 0777;
}  // namespace

uint32_t ExternalAttributesForFile(int perm, bool hidden) {
  const int mode = kModeRegular | (perm & kPermBits);
  int dos = 0;
  // The owner's write bit alone decides: 0444 is marked read-only, 0644 is not.
  if ((perm & 0200) == 0) dos |= kAttrReadOnly;
  if (hidden) dos |= kAttrHidden;
  return uint32_t(mode) << 16 | uint32_t(dos);
}

DecodedAttributes DecodeAttributes(uint8_t opsys, uint32_t external, const QString& name) {
  DecodedAttributes out;
  out.dos =
      int(external & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive));
  const int mode = int(external >> 16);
  // Unix-like hosts keep a full mode; a mode without type bits is not trusted.
  const bool unix_host =
      opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_MACINTOSH || opsys == ZIP_OPSYS_OS_X;
  if (unix_host && (mode & kModeTypeMask) != 0) {
    out.has_perm = true;
    out.perm = mode & kPermBits;
    out.is_link = (mode & kModeTypeMask) == kModeLink;
    out.is_directory = (mode & kModeTypeMask) == kModeDirectory;
    // Added only when nobody may write; a DOS read-only bit already set stays, whatever the mode
    // says.
    if ((mode & kWriteBits) == 0) out.dos |= kAttrReadOnly;
  }
  if (out.dos & kAttrDirectory) out.is_directory = true;
  if (name.endsWith('/')) out.is_directory = true;
  QString bare = name.section('/', -1);
  // A folder name ends in an empty section: for "a/.git/" the one before it, ".git", is tested.
  if (bare.isEmpty() && name.endsWith('/')) bare = name.section('/', -2, -2);
  if (bare.startsWith('.') && bare != "." && bare != "..") out.dos |= kAttrHidden;
  return out;
}

}  // namespace qv::zip
