/*
 * Zeroes memory with SecureZeroMemory; a null pointer or zero length does nothing.
 */
#include "platform/SecureWipe.h"

#include <windows.h>

namespace platform {

void SecureZero(void* p, std::size_t n) noexcept {
  if (p != nullptr && n > 0) ::SecureZeroMemory(p, n);
}

}  // namespace platform
