// The zip format's records as our own readers and salvage read them: the signatures, the fixed
// sizes and the fields every one of them needs, and little-endian numbers from raw bytes.
#pragma once

#include <cstdint>

namespace qv::zip::internal {

inline constexpr uint32_t kLocalSignature = 0x04034b50;
inline constexpr uint32_t kDescriptorSignature = 0x08074b50;
inline constexpr uint32_t kCentralSignature = 0x02014b50;
inline constexpr uint32_t kEndSignature = 0x06054b50;
inline constexpr uint32_t kEnd64Signature = 0x06064b50;
inline constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
// The fixed parts of a local header, a central directory record and the end records.
inline constexpr int64_t kLocalSize = 30;
inline constexpr int64_t kCentralSize = 46;
inline constexpr int64_t kEndSize = 22;
inline constexpr int64_t kEnd64LocatorSize = 20;
inline constexpr int64_t kEnd64Size = 56;
inline constexpr uint16_t kZip64ExtraId = 0x0001;
// General-purpose flags: encrypted; sizes and CRC follow the data in a descriptor.
inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagDescriptor = 0x0008;
// A 32-bit size or offset that stands in the zip64 field instead.
inline constexpr uint32_t kNoSize32 = 0xffffffffu;

inline uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le32(const unsigned char* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }
inline uint64_t Le64(const unsigned char* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }
inline uint16_t Le16(const char* p) { return Le16(reinterpret_cast<const unsigned char*>(p)); }
inline uint32_t Le32(const char* p) { return Le32(reinterpret_cast<const unsigned char*>(p)); }
inline uint64_t Le64(const char* p) { return Le64(reinterpret_cast<const unsigned char*>(p)); }

}  // namespace qv::zip::internal
