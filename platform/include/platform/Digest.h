#pragma once
#include <cstddef>
#include <string>

namespace platform {

// The SHA-256 digest of n bytes at data as 64 lower-case hexadecimal
// characters; empty when the system's hash service is missing or failed.
// The first call may load a system library (file reads); otherwise no I/O.
// Any thread. Used to tell whether two files hold the same bytes, not to
// protect secrets.
std::string Sha256Hex(const void* data, std::size_t n);

}  // namespace platform
