#pragma once
#include <cstddef>

namespace platform {

// Overwrites n bytes at p with zeros in a way the compiler may not remove,
// even when the memory is freed right after. Safe with p == nullptr.
void SecureZero(void* p, std::size_t n) noexcept;

}  // namespace platform
