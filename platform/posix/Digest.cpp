#include "platform/Digest.h"

#include <cups/cups.h>

namespace platform {

// The print server's client library, which the spooler service links
// already, hashes through the system's TLS library.
std::string Sha256Hex(const void* data, std::size_t n) {
  // The library refuses empty input; its digest is the published constant.
  if (n == 0) return "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  unsigned char hash[32];
  if (cupsHashData("sha2-256", data, n, hash, sizeof hash) != static_cast<ssize_t>(sizeof hash)) return {};
  char text[2 * sizeof hash + 1];
  if (cupsHashString(hash, sizeof hash, text, sizeof text) == nullptr) return {};
  return text;
}

}  // namespace platform
