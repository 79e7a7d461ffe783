/*
 * Undoes the byte-by-byte traditional cipher and AES in counter mode, both in place and across
 * calls. A TraditionalCipher is ready once built from the password and then carries three key
 * words from byte to byte. An AesCipher needs Begin to return kOk first, then Decrypt for the data
 * in order, then MacMatches after the last piece. Decrypt draws on a buffered key stream that
 * Refill renews, and State keeps the counter, that buffer and the running HMAC between calls.
 */
#include "zip/control/EntryCipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace qv::zip::internal {

namespace {

// The bare CRC-32 table step, without the inversions before and after that zlib's crc32() adds;
// the cipher's key words need the bare register.
uint32_t Crc32Step(uint32_t crc, uint8_t byte) {
  return get_crc_table()[(crc ^ byte) & 0xff] ^ (crc >> 8);
}

// WinZip AES: PBKDF2-HMAC-SHA1 with this many rounds gives the AES key, the HMAC key and the
// password verifier, in that order.
constexpr int kKeyRounds = 1000;
constexpr int kBlock = 16;
// Key stream is made this many counter blocks at a time, to keep the cipher calls few.
constexpr int kStreamBlocks = 256;
constexpr int kStreamSize = kBlock * kStreamBlocks;

// Strength 1, 2 and 3 give 16, 24 and 32 bytes; 0 marks a strength that Begin refuses.
int KeySizeFor(int strength) { return strength >= 1 && strength <= 3 ? 8 + 8 * strength : 0; }

// ECB, because Refill builds the counter mode itself: OpenSSL's own counts big-endian, this format
// little-endian.
const EVP_CIPHER* CipherFor(int strength) {
  switch (strength) {
    case 1:
      return EVP_aes_128_ecb();
    case 2:
      return EVP_aes_192_ecb();
    case 3:
      return EVP_aes_256_ecb();
    default:
      return nullptr;
  }
}

}  // namespace

TraditionalCipher::TraditionalCipher(const QByteArray& password)
    : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
  for (const char c : password) Update(uint8_t(c));
}

// Each key word feeds the next, so the order of the three lines matters. The state depends on
// every plain byte so far: bytes must be decrypted in order with none skipped, the encrypted
// header included.
void TraditionalCipher::Update(uint8_t plain) {
  keys_[0] = Crc32Step(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813u + 1;
  keys_[2] = Crc32Step(keys_[2], uint8_t(keys_[1] >> 24));
}

void TraditionalCipher::Decrypt(char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // In 32 bits: the 16-bit product would overflow an int.
    const uint32_t t = (keys_[2] | 2) & 0xffff;
    // With 0x0100 in the low half of keys_[2], t is 0x0102, the product 0x0102 * 0x0103 is
    // 0x10506, and the key byte is 0x05.
    const uint8_t plain = uint8_t(data[i]) ^ uint8_t((t * (t ^ 1)) >> 8);
    data[i] = char(plain);
    Update(plain);
  }
}

// Owns the OpenSSL objects. Their free functions accept null, so a State that Begin filled only
// partly, or not at all, is still destroyed correctly.
struct AesCipher::State {
  ~State() {
    EVP_CIPHER_CTX_free(cipher);
    EVP_MAC_CTX_free(mac_ctx);
    EVP_MAC_free(mac);
  }
  EVP_CIPHER_CTX* cipher = nullptr;
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* mac_ctx = nullptr;
  // A little-endian block counter: the first block is encrypted with counter 1.
  unsigned char counter[kBlock] = {};
  unsigned char counters[kStreamSize];
  unsigned char stream[kStreamSize];
  // The stream bytes already spent. Starting at the full size means "empty", so the first Decrypt
  // calls Refill.
  int used = kStreamSize;
};

int AesCipher::SaltSizeFor(int strength) { return KeySizeFor(strength) / 2; }

AesCipher::AesCipher() : state_(std::make_unique<State>()) {}

AesCipher::~AesCipher() = default;

// For one call per object: the contexts are created anew and the counter is not set back. kOk does
// not prove the password, since a wrong one passes the two-byte verifier about once in 65536
// times; MacMatches settles it.
AesCipher::Start AesCipher::Begin(int strength, const QByteArray& password, const char* salt,
                                  const char* verifier) {
  const int key_size = KeySizeFor(strength);
  const EVP_CIPHER* cipher = CipherFor(strength);
  if (key_size == 0 || cipher == nullptr) return Start::kFailed;
  unsigned char keys[2 * 32 + kVerifierSize];
  // For strength 3 this is 66 bytes: AES key at 0, HMAC key at 32, verifier at 64. For strength 1
  // it is 34, with the parts at 0, 16 and 32.
  const int derived = 2 * key_size + kVerifierSize;
  if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                        reinterpret_cast<const unsigned char*>(salt), SaltSizeFor(strength),
                        kKeyRounds, EVP_sha1(), derived, keys) != 1) {
    return Start::kFailed;
  }
  if (std::memcmp(keys + 2 * key_size, verifier, kVerifierSize) != 0) {
    OPENSSL_cleanse(keys, sizeof keys);
    return Start::kWrongPassword;
  }
  State& s = *state_;
  s.cipher = EVP_CIPHER_CTX_new();
  s.mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  s.mac_ctx = s.mac ? EVP_MAC_CTX_new(s.mac) : nullptr;
  char digest[] = "SHA1";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_END};
  const bool ready = s.cipher && s.mac_ctx &&
                     EVP_EncryptInit_ex(s.cipher, cipher, nullptr, keys, nullptr) == 1 &&
                     EVP_CIPHER_CTX_set_padding(s.cipher, 0) == 1 &&
                     EVP_MAC_init(s.mac_ctx, keys + key_size, size_t(key_size), params) == 1;
  // The contexts hold their own copies of the keys by now, so the local ones are wiped whether or
  // not the setup worked.
  OPENSSL_cleanse(keys, sizeof keys);
  return ready ? Start::kOk : Start::kFailed;
}

bool AesCipher::Refill() {
  State& s = *state_;
  for (int b = 0; b < kStreamBlocks; ++b) {
    // Adds one with carry from the lowest byte up: ff 00 becomes 00 01. The loop stops at the
    // first byte that does not wrap to zero.
    for (int i = 0; i < kBlock && ++s.counter[i] == 0; ++i) {
    }
    std::memcpy(s.counters + b * kBlock, s.counter, kBlock);
  }
  int written = 0;
  if (EVP_EncryptUpdate(s.cipher, s.stream, &written, s.counters, kStreamSize) != 1 ||
      written != kStreamSize) {
    return false;
  }
  s.used = 0;
  return true;
}

bool AesCipher::Decrypt(char* data, size_t length) {
  State& s = *state_;
  if (!s.mac_ctx) return false;
  auto* bytes = reinterpret_cast<unsigned char*>(data);
  // Must come before the XOR below, which overwrites the encrypted bytes the code is computed
  // over.
  if (EVP_MAC_update(s.mac_ctx, bytes, length) != 1) return false;
  size_t done = 0;
  while (done < length) {
    if (s.used == kStreamSize && !Refill()) return false;
    // Chunks need not match blocks: 5000 bytes take 4096 from one stream and 904 from the next,
    // and the following call goes on at byte 904.
    const size_t take = std::min(length - done, size_t(kStreamSize - s.used));
    for (size_t i = 0; i < take; ++i) bytes[done + i] ^= s.stream[size_t(s.used) + i];
    s.used += int(take);
    done += take;
  }
  return true;
}

// Finishes the HMAC, so it is called once, after the last Decrypt. Only the first 10 of SHA-1's 20
// bytes are stored and compared.
bool AesCipher::MacMatches(const char* stored) {
  State& s = *state_;
  unsigned char mac[EVP_MAX_MD_SIZE];
  size_t length = 0;
  if (!s.mac_ctx || EVP_MAC_final(s.mac_ctx, mac, &length, sizeof mac) != 1 ||
      length < size_t(kMacSize)) {
    return false;
  }
  return CRYPTO_memcmp(mac, stored, kMacSize) == 0;
}

}  // namespace qv::zip::internal
