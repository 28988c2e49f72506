#pragma once
#include <cstddef>
#include <string>

namespace platform {

// The SHA-256 digest of n bytes at data as 64 lower-case hexadecimal
// characters; empty when the system's hash service failed. No I/O, never
// blocks; any thread. Used to tell whether two files hold the same bytes,
// not to protect secrets.
std::string Sha256Hex(const void* data, std::size_t n);

}  // namespace platform
