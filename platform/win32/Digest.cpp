#include "platform/Digest.h"

#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

namespace platform {

// The system's cryptography primitives (CNG), through a provider opened for
// the one call.
std::string Sha256Hex(const void* data, std::size_t n) {
  if (n > 0xffffffffu) return {};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return {};
  unsigned char hash[32];
  BCRYPT_HASH_HANDLE session = nullptr;
  bool ok = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &session, nullptr, 0, nullptr, 0, 0));
  ok = ok && BCRYPT_SUCCESS(
                 ::BCryptHashData(session, static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(n), 0));
  ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(session, hash, sizeof hash, 0));
  if (session != nullptr) ::BCryptDestroyHash(session);
  ::BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * sizeof hash);
  for (const unsigned char b : hash) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace platform
