#pragma once

// The bytes of a buffer that hold a secret (a Bluetooth PIN): offset and
// length counted from the buffer's start. Writes carry it down to the port,
// which puts '*' in place of those bytes in its dump of written bytes.
struct SecretRange {
  int offset = 0;
  int length = 0;
  bool Empty() const { return offset < 0 || length <= 0; }
};
