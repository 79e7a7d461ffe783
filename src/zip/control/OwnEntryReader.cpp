#include "zip/control/OwnEntryReader.h"

#include <zlib.h>

#include <QByteArray>
#include <algorithm>
#include <optional>

#include "platform/ErrorText.h"
#include "platform/Platform.h"
#include "zip/control/EntryCipher.h"
#include "zip/control/EntryDecompressor.h"
#include "zip/control/ZipFormat.h"

namespace qv::zip::internal {

namespace {

constexpr size_t kChunk = 64 * 1024;

constexpr int64_t kMaxComment = 0xffff;
constexpr uint16_t kAesExtraId = 0x9901;
constexpr int kAesExtraSize = 7;

// Our words for what is wrong with an entry; the decompressors and libzip add their own.
constexpr char kWhyNoDirectory[] = "central directory not found";
constexpr char kWhyDirectory[] = "central directory damaged";
constexpr char kWhyDirectoryMismatch[] = "central directory does not match the entry";
constexpr char kWhyNoAesField[] = "AES entry without its extra field";
constexpr char kWhyAesVersion[] = "AES version not supported";
constexpr char kWhyShort[] = "data shorter than its encryption header";
constexpr char kWhyEndsEarly[] = "data ends early";
constexpr char kWhyCrypto[] = "decryption failed";
constexpr char kWhyMac[] = "authentication code mismatch";
constexpr char kWhyTooLong[] = "more data than the entry's size";
constexpr char kWhyTooShort[] = "less data than the entry's size";
constexpr char kWhyCrc[] = "CRC error";


ReadOutcome Say(QString* why, const char* words, ReadOutcome outcome) {
  *why = QString::fromLatin1(words);
  return outcome;
}

int AesStrength(int encryption_method) {
  switch (encryption_method) {
    case ZIP_EM_AES_128:
      return 1;
    case ZIP_EM_AES_192:
      return 2;
    case ZIP_EM_AES_256:
      return 3;
    default:
      return 0;
  }
}

// What the central directory tells of an entry beyond what libzip passes on.
struct EntryFacts {
  uint16_t flags = 0;
  uint16_t dos_time = 0;
  int aes_version = 0;        // 1 (AE-1, CRC kept) or 2 (AE-2, CRC 0); 0 without the AES field
  uint64_t local_offset = 0;  // where the entry's local header starts
};


// fixed is the record's fixed part: the zip64 field holds, in order, those of the sizes and
// the offset that the fixed part leaves at 0xffffffff.
void ReadExtraFields(const char* fixed, const char* extra, int64_t size, EntryFacts* facts) {
  for (int64_t at = 0; at + 4 <= size;) {
    const uint16_t id = Le16(extra + at);
    const int64_t length = Le16(extra + at + 2);
    if (at + 4 + length > size) return;
    if (id == kAesExtraId && length >= kAesExtraSize) facts->aes_version = Le16(extra + at + 4);
    if (id == kZip64ExtraId && facts->local_offset == kNoSize32) {
      int64_t used =
          (Le32(fixed + 24) == kNoSize32 ? 8 : 0) + (Le32(fixed + 20) == kNoSize32 ? 8 : 0);
      if (used + 8 <= length) facts->local_offset = Le64(extra + at + 4 + used);
    }
    at += 4 + length;
  }
}

// The entry's stored bytes as libzip hands them over, neither decrypted nor unpacked, taken
// in exact amounts and never beyond the compressed size.
class RawData {
 public:
  RawData(zip_file_t* file, uint64_t size) : file_(file), left_(size) {}
  ~RawData() { zip_fclose(file_); }
  RawData(const RawData&) = delete;
  RawData& operator=(const RawData&) = delete;

  bool Take(char* into, size_t length) {
    if (length > left_) return false;
    size_t done = 0;
    while (done < length) {
      const zip_int64_t got = zip_fread(file_, into + done, length - done);
      if (got <= 0) return false;
      done += size_t(got);
    }
    left_ -= length;
    return true;
  }

 private:
  zip_file_t* file_;
  uint64_t left_;
};

}  // namespace

// The central directory, walked forward record by record as the entries are asked for in
// order; only the record asked for is read beyond its fixed part.
class OwnEntryReader::CentralRecords {
 public:
  CentralRecords(platform::Platform& fs, std::string path) : fs_(fs), path_(std::move(path)) {}

  // The facts of the record at index, which must carry raw_name as libzip read it.
  bool Find(zip_uint64_t index, const QByteArray& raw_name, EntryFacts* facts, QString* why) {
    if (found_ && index == found_index_) {
      *facts = found_facts_;
      return true;
    }
    if (!file_ && !Open(why)) return false;
    if (index >= count_) return Fail(why, kWhyDirectoryMismatch);
    if (index < next_index_) {
      next_index_ = 0;
      next_pos_ = start_;
    }
    char fixed[kCentralSize];
    while (next_index_ <= index) {
      if (next_pos_ + kCentralSize > end_ || !ReadExactly(next_pos_, fixed, kCentralSize) ||
          Le32(fixed) != kCentralSignature) {
        return Fail(why, kWhyDirectory);
      }
      const int64_t name_size = Le16(fixed + 28);
      const int64_t extra_size = Le16(fixed + 30);
      const int64_t length = kCentralSize + name_size + extra_size + Le16(fixed + 32);
      if (next_pos_ + length > end_) return Fail(why, kWhyDirectory);
      if (next_index_ == index) {
        QByteArray variable(int(name_size + extra_size), Qt::Uninitialized);
        if (!ReadExactly(next_pos_ + kCentralSize, variable.data(), variable.size())) {
          return Fail(why, kWhyDirectory);
        }
        if (variable.left(int(name_size)) != raw_name) return Fail(why, kWhyDirectoryMismatch);
        found_facts_ = EntryFacts{};
        found_facts_.flags = Le16(fixed + 8);
        found_facts_.dos_time = Le16(fixed + 12);
        found_facts_.local_offset = Le32(fixed + 42);
        ReadExtraFields(fixed, variable.constData() + name_size, extra_size, &found_facts_);
      }
      next_pos_ += length;
      ++next_index_;
    }
    found_ = true;
    found_index_ = index;
    *facts = found_facts_;
    return true;
  }

  // Whether a local header with the entry's name stands where the record says it does.
  bool LocalHeaderAt(uint64_t offset, const QByteArray& raw_name) {
    char fixed[kLocalSize];
    if (!file_ || offset > uint64_t(file_->Size())) return false;
    if (!ReadExactly(int64_t(offset), fixed, kLocalSize) || Le32(fixed) != kLocalSignature) {
      return false;
    }
    if (Le16(fixed + 26) != raw_name.size()) return false;
    QByteArray name(raw_name.size(), Qt::Uninitialized);
    return ReadExactly(int64_t(offset) + kLocalSize, name.data(), name.size()) && name == raw_name;
  }

 private:
  bool Fail(QString* why, const char* words) {
    *why = QString::fromLatin1(words);
    return false;
  }

  bool ReadExactly(int64_t pos, char* into, int64_t length) {
    int64_t done = 0;
    while (done < length) {
      const platform::Result<int64_t> got = file_->ReadAt(into + done, length - done, pos + done);
      if (!got || got.value <= 0) return false;
      done += got.value;
    }
    return true;
  }

  // Finds the end record (the last one whose comment fits in the file and whose directory
  // lies before it) and, for a zip64 archive, the zip64 end record it points to.
  bool Open(QString* why) {
    auto opened = fs_.OpenForRead(path_, platform::Follow::kNo);
    if (!opened) {
      *why = QString::fromStdString(platform::ErrorText(opened.error));
      return false;
    }
    file_ = std::move(opened.value);
    const int64_t size = file_->Size();
    const int64_t tail_size = std::min(size, kEndSize + kMaxComment);
    QByteArray tail(int(tail_size), Qt::Uninitialized);
    if (!ReadExactly(size - tail_size, tail.data(), tail_size)) return Fail(why, kWhyNoDirectory);
    for (int64_t i = tail_size - kEndSize; i >= 0; --i) {
      const char* end = tail.constData() + i;
      if (Le32(end) != kEndSignature || i + kEndSize + Le16(end + 20) > tail_size) continue;
      const int64_t at = size - tail_size + i;
      uint64_t count = Le16(end + 10);
      uint64_t directory_size = Le32(end + 12);
      uint64_t directory_at = Le32(end + 16);
      if ((count == 0xffff || directory_size == 0xffffffff || directory_at == 0xffffffff) &&
          !ReadEnd64(at, &count, &directory_size, &directory_at)) {
        continue;
      }
      if (directory_at > uint64_t(at) || directory_size > uint64_t(at) - directory_at) continue;
      start_ = int64_t(directory_at);
      end_ = start_ + int64_t(directory_size);
      count_ = count;
      next_pos_ = start_;
      next_index_ = 0;
      return true;
    }
    return Fail(why, kWhyNoDirectory);
  }

  bool ReadEnd64(int64_t end_at, uint64_t* count, uint64_t* directory_size,
                 uint64_t* directory_at) {
    if (end_at < kEnd64LocatorSize) return false;
    char locator[kEnd64LocatorSize];
    if (!ReadExactly(end_at - kEnd64LocatorSize, locator, kEnd64LocatorSize) ||
        Le32(locator) != kEnd64LocatorSignature) {
      return false;
    }
    const uint64_t record_at = Le64(locator + 8);
    char record[kEnd64Size];
    if (record_at > uint64_t(end_at - kEnd64LocatorSize - kEnd64Size) ||
        !ReadExactly(int64_t(record_at), record, kEnd64Size) || Le32(record) != kEnd64Signature) {
      return false;
    }
    *count = Le64(record + 32);
    *directory_size = Le64(record + 40);
    *directory_at = Le64(record + 48);
    return true;
  }

  platform::Platform& fs_;
  const std::string path_;
  std::unique_ptr<platform::FileReader> file_;
  int64_t start_ = 0;
  int64_t end_ = 0;
  uint64_t count_ = 0;
  zip_uint64_t next_index_ = 0;
  int64_t next_pos_ = 0;
  bool found_ = false;
  zip_uint64_t found_index_ = 0;
  EntryFacts found_facts_;
};

OwnEntryReader::OwnEntryReader(platform::Platform& fs, std::string path)
    : central_(std::make_unique<CentralRecords>(fs, std::move(path))) {}

OwnEntryReader::~OwnEntryReader() = default;

bool OwnEntryReader::LocalHeaderIntact(zip_t* archive, zip_uint64_t index) {
  const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  const QByteArray raw_name(raw ? raw : "");
  EntryFacts facts;
  QString why;
  return central_->Find(index, raw_name, &facts, &why) &&
         central_->LocalHeaderAt(facts.local_offset, raw_name);
}

ReadOutcome OwnEntryReader::Read(zip_t* archive, zip_uint64_t index, const zip_stat_t& st,
                                 const QString& password,
                                 const std::function<bool(const char*, qint64)>& sink,
                                 const bool* abort_flag, QString* why_out) {
  QString ignored;
  QString* why = why_out ? why_out : &ignored;
  const uint64_t needed =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if ((st.valid & needed) != needed) return Say(why, kWhyDirectory, ReadOutcome::kDamaged);
  const int strength = AesStrength(st.encryption_method);
  // libzip leaves the CRC of some AES entries unset (AE-2 keeps none): it is 0 then.
  const uint32_t stated_crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
  const bool aes = strength != 0;
  const char* raw_name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  EntryFacts facts;
  if (!central_->Find(index, QByteArray(raw_name ? raw_name : ""), &facts, why)) {
    return ReadOutcome::kDamaged;
  }
  if (aes && facts.aes_version == 0) return Say(why, kWhyNoAesField, ReadOutcome::kDamaged);
  if (aes && facts.aes_version != 1 && facts.aes_version != 2) {
    return Say(why, kWhyAesVersion, ReadOutcome::kUnsupported);
  }
  std::unique_ptr<Decompressor> decompressor = MakeDecompressor(int(st.comp_method), st.size);
  if (!decompressor) return ReadOutcome::kUnsupported;

  // The stored bytes as they are: neither decrypted nor unpacked by libzip.
  zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_ENCRYPTED | ZIP_FL_COMPRESSED);
  if (file == nullptr) {
    *why = LibzipErrorText(zip_error_code_zip(zip_get_error(archive)));
    zip_error_clear(archive);
    return ReadOutcome::kDamaged;
  }
  RawData data(file, st.comp_size);
  const QByteArray secret = password.toUtf8();

  // The encryption header: the password is checked here, before any data is unpacked.
  std::optional<TraditionalCipher> traditional;
  AesCipher aes_cipher;
  uint64_t left = 0;
  const bool plain = st.encryption_method == ZIP_EM_NONE;
  if (plain) {
    left = st.comp_size;
  } else if (aes) {
    const int salt_size = AesCipher::SaltSizeFor(strength);
    const uint64_t overhead = uint64_t(salt_size) + AesCipher::kVerifierSize + AesCipher::kMacSize;
    char head[16 + AesCipher::kVerifierSize];
    if (st.comp_size < overhead || !data.Take(head, size_t(salt_size) + AesCipher::kVerifierSize)) {
      return Say(why, kWhyShort, ReadOutcome::kDamaged);
    }
    switch (aes_cipher.Begin(strength, secret, head, head + salt_size)) {
      case AesCipher::Start::kOk:
        break;
      case AesCipher::Start::kWrongPassword:
        return ReadOutcome::kWrongPassword;
      case AesCipher::Start::kFailed:
        return Say(why, kWhyCrypto, ReadOutcome::kDamaged);
    }
    left = st.comp_size - overhead;
  } else {
    char head[TraditionalCipher::kHeaderSize];
    if (!data.Take(head, sizeof head)) return Say(why, kWhyShort, ReadOutcome::kDamaged);
    traditional.emplace(secret);
    traditional->Decrypt(head, sizeof head);
    // The check byte is the CRC's high byte; with the sizes after the data, writers that did
    // not know the CRC yet put the DOS time's high byte there instead (and some the CRC's all
    // the same, so both are taken then).
    const uint8_t check = uint8_t(head[sizeof head - 1]);
    const bool by_time = (facts.flags & kFlagDescriptor) != 0;
    if (check != uint8_t(stated_crc >> 24) && !(by_time && check == uint8_t(facts.dos_time >> 8))) {
      return ReadOutcome::kWrongPassword;
    }
    left = st.comp_size - sizeof head;
  }

  uint64_t total = 0;
  uLong crc = crc32(0, nullptr, 0);
  bool too_long = false;
  bool aborted = false;
  bool unsupported = false;  // the unpacking asked for what we do not unpack
  // A small piece of input may unpack to a great deal: the stop is looked at for each piece of
  // output as well.
  auto out = [&](const char* piece, size_t length) {
    if (abort_flag && *abort_flag) {
      aborted = true;
      return false;
    }
    if (length > st.size - total) {
      too_long = true;
      return false;
    }
    total += length;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(piece), uInt(length));
    return sink(piece, qint64(length));
  };
  QByteArray buffer(int(kChunk), Qt::Uninitialized);
  bool ended = false;
  // A wrong traditional password passes the check byte once in 256 times and then gives
  // noise, which does not unpack: data that does not unpack is a wrong password there. Data
  // that unpacks whole to the entry's size and only fails its CRC is damage.
  const ReadOutcome garbled = traditional ? ReadOutcome::kWrongPassword : ReadOutcome::kDamaged;
  // Every stored byte is read once; after the compressed stream has ended, AES still needs
  // the rest for its authentication code.
  do {
    if (abort_flag && *abort_flag) return ReadOutcome::kAborted;
    const size_t length = size_t(std::min<uint64_t>(left, kChunk));
    if (!data.Take(buffer.data(), length)) return Say(why, kWhyEndsEarly, ReadOutcome::kDamaged);
    left -= length;
    if (aes) {
      if (!aes_cipher.Decrypt(buffer.data(), length)) {
        return Say(why, kWhyCrypto, ReadOutcome::kDamaged);
      }
    } else if (!plain) {
      traditional->Decrypt(buffer.data(), length);
    }
    if (ended) continue;
    switch (decompressor->Feed(buffer.constData(), length, left == 0, out)) {
      case Decompressor::Step::kMore:
        break;
      case Decompressor::Step::kEnd:
        ended = true;
        break;
      case Decompressor::Step::kDamaged:
        *why = decompressor->Why();
        return garbled;
      case Decompressor::Step::kUnsupported:
        // Decrypted data that asks for what we do not unpack is only believed when it is
        // known to be the stored data: with traditional encryption a wrong password passes
        // the check byte once in 256 times and gives noise, which is no method of anybody's.
        // AES data is believed once its authentication code matches.
        *why = decompressor->Why();
        if (plain) return ReadOutcome::kUnsupported;
        if (!aes) return garbled;
        unsupported = true;
        ended = true;
        break;
      case Decompressor::Step::kStopped:
        if (aborted) return ReadOutcome::kAborted;
        if (too_long) return Say(why, kWhyTooLong, garbled);
        return ReadOutcome::kSinkFailed;
    }
  } while (left > 0 && (aes || !ended));

  if (aes) {
    char mac[AesCipher::kMacSize];
    if (!data.Take(mac, sizeof mac)) return Say(why, kWhyEndsEarly, ReadOutcome::kDamaged);
    if (!aes_cipher.MacMatches(mac)) return Say(why, kWhyMac, ReadOutcome::kDamaged);
    if (unsupported) return ReadOutcome::kUnsupported;
  }
  if (!ended) return Say(why, kWhyEndsEarly, garbled);
  if (total != st.size) return Say(why, kWhyTooShort, garbled);
  // AE-2 leaves the CRC out (0): its authentication code stands for it.
  const bool crc_kept = !aes || facts.aes_version == 1;
  if (crc_kept && uint32_t(crc) != stated_crc) return Say(why, kWhyCrc, ReadOutcome::kDamaged);
  return ReadOutcome::kOk;
}

}  // namespace qv::zip::internal
