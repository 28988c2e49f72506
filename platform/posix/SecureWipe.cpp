/*
 * Zeroes memory with explicit_bzero, a write that optimization may not remove; a null pointer or a
 * zero length does nothing.
 */
#include "platform/SecureWipe.h"

#include <string.h>

namespace platform {

void SecureZero(void* p, std::size_t n) noexcept {
  if (p != nullptr && n != 0) explicit_bzero(p, n);
}

}  // namespace platform
