// The two encryptions of zip entries, undone as the data streams through, a chunk at a time:
// the traditional PKWARE cipher, and WinZip's AES (counter mode, with an HMAC-SHA1 over the
// encrypted bytes that tells whether they are the ones that were written).
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv::zip::internal {

class TraditionalCipher {
 public:
  // The encrypted header in front of the data; its last byte checks the password.
  static constexpr int kHeaderSize = 12;

  explicit TraditionalCipher(const QByteArray& password);

  void Decrypt(char* data, size_t length);

 private:
  void Update(uint8_t plain);

  uint32_t keys_[3];
};

class AesCipher {
 public:
  static constexpr int kVerifierSize = 2;
  static constexpr int kMacSize = 10;

  // The salt in front of the data for strength 1, 2 and 3 (AES-128, -192, -256); 0 for any
  // other strength, which nothing writes.
  static int SaltSizeFor(int strength);

  AesCipher();
  ~AesCipher();
  AesCipher(const AesCipher&) = delete;
  AesCipher& operator=(const AesCipher&) = delete;

  enum class Start { kOk, kWrongPassword, kFailed };
  // Derives the keys from the password and the entry's salt (SaltSizeFor bytes) and compares
  // the password verifier stored after it.
  Start Begin(int strength, const QByteArray& password, const char* salt, const char* verifier);

  // Decrypts in place, taking the encrypted bytes into the authentication code first. False
  // only when the crypto library fails.
  bool Decrypt(char* data, size_t length);

  // Whether the authentication code over everything decrypted equals the stored one
  // (kMacSize bytes).
  bool MacMatches(const char* stored);

 private:
  struct State;
  bool Refill();

  std::unique_ptr<State> state_;
};

}  // namespace qv::zip::internal
