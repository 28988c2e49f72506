/*
 * Checks platform::Sha256Hex against known input/digest pairs, from empty input to a million bytes
 * spanning many blocks, and checks that the length argument, not a terminator, bounds what is
 * hashed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Digest.h"

namespace {

// The published SHA-256 test vectors, and a size past one block.
TEST(Digest, Sha256GivesThePublishedDigests) {
  struct Case {
    std::string data;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Streaming the size names the failing case without printing a million-character input.
  for (const Case& c : cases) EXPECT_EQ(platform::Sha256Hex(c.data.data(), c.data.size()), c.hex) << c.data.size();
  const std::vector<unsigned char> bytes = {0x00, 0xFF, 0x00};
  // Same buffer, shorter length: leaving off the last byte must change the digest.
  EXPECT_NE(platform::Sha256Hex(bytes.data(), bytes.size()), platform::Sha256Hex(bytes.data(), 2));
}

}  // namespace
