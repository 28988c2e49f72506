#include "platform/Digest.h"

#include "CupsClient.h"

namespace platform {

// The print server's client library, loaded for the spooler already, hashes
// through the system's TLS library.
std::string Sha256Hex(const void* data, std::size_t n) {
  // The library refuses empty input; its digest is the published constant.
  if (n == 0) return "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  std::string error;
  const CupsClient* cups = LoadCupsClient(error);
  if (cups == nullptr) return {};
  unsigned char hash[32];
  if (cups->cupsHashData("sha2-256", data, n, hash, sizeof hash) != static_cast<ssize_t>(sizeof hash)) return {};
  char text[2 * sizeof hash + 1];
  if (cups->cupsHashString(hash, sizeof hash, text, sizeof text) == nullptr) return {};
  return text;
}

}  // namespace platform
