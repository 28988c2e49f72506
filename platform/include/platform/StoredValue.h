#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Value types of the settings store, numbered as the machine-wide registry
// numbers them (REG_SZ 1, REG_DWORD 4, ...) so that the layers above keep the
// registry's type checks. The one list of these types in the program.
enum class ValueType : std::uint32_t {
  None = 0,
  Text = 1,        // REG_SZ: bytes of the text and its terminating NUL
  ExpandText = 2,  // REG_EXPAND_SZ
  Binary = 3,      // REG_BINARY
  Number32 = 4,    // REG_DWORD: 4 bytes, little-endian
  MultiText = 7,   // REG_MULTI_SZ: NUL-terminated texts, then one more NUL
  Number64 = 11,   // REG_QWORD: 8 bytes, little-endian
};

// A typed value as the store keeps it: its type and its bytes in the
// registry's layout for that type.
struct StoredValue {
  ValueType type = ValueType::None;
  std::vector<std::uint8_t> data;
};

// The codec of the stored layouts. Encoding gives the value of that type;
// decoding reads the bytes whatever the type says, so callers check the type
// (and the size, where it matters) themselves. Pure functions; any thread.
StoredValue EncodeNumber32(std::uint32_t number);
StoredValue EncodeNumber64(std::uint64_t number);
// The text and its terminating NUL.
StoredValue EncodeText(std::string_view text);
// Each text with its NUL, then one more NUL; an empty text would end the list
// early when read back, so texts should not be empty.
StoredValue EncodeMultiText(const std::vector<std::string>& texts);

// The first 4 (8) bytes as a little-endian number; missing bytes read as 0.
std::uint32_t DecodeNumber32(const StoredValue& value);
std::uint64_t DecodeNumber64(const StoredValue& value);
// The bytes up to the first NUL (all of them when there is none). A view
// into value.data, so a secret is not copied before the caller wipes it.
std::string_view DecodeText(const StoredValue& value);
// The texts in order, up to the first empty one (the double NUL); views into
// value.data.
std::vector<std::string_view> DecodeMultiText(const StoredValue& value);

}  // namespace platform
