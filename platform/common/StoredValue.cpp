/*
 * Converts numbers and text to and from typed byte vectors. Numbers are stored as fixed-width
 * little-endian, text with a terminating NUL, and a text list as NUL-terminated strings followed
 * by one more NUL. The decoders never look at value.type. The string_views they return point into
 * value.data, so they stay valid only while that data lives unchanged.
 */
#include "platform/StoredValue.h"

namespace platform {

namespace {

StoredValue LittleEndian(ValueType type, std::uint64_t number, std::size_t width) {
  StoredValue value{type, std::vector<std::uint8_t>(width)};
  // Writes the lowest byte first: 0x12345678 at width 4 becomes 78 56 34 12.
  for (std::size_t i = 0; i < width; ++i) value.data[i] = static_cast<std::uint8_t>(number >> (8 * i));
  return value;
}

std::uint64_t ReadLittleEndian(const std::vector<std::uint8_t>& data, std::size_t width) {
  std::uint64_t number = 0;
  // Short data reads as if the missing high bytes were zero: the bytes 34 12 give 0x1234.
  for (std::size_t i = 0; i < width && i < data.size(); ++i) number |= static_cast<std::uint64_t>(data[i]) << (8 * i);
  return number;
}

}  // namespace

StoredValue EncodeNumber32(std::uint32_t number) {
  return LittleEndian(ValueType::Number32, number, 4);
}

StoredValue EncodeNumber64(std::uint64_t number) {
  return LittleEndian(ValueType::Number64, number, 8);
}

StoredValue EncodeText(std::string_view text) {
  StoredValue value{ValueType::Text, std::vector<std::uint8_t>(text.begin(), text.end())};
  value.data.push_back(0);
  return value;
}

StoredValue EncodeMultiText(const std::vector<std::string>& texts) {
  StoredValue value{ValueType::MultiText, {}};
  for (const std::string& text : texts) {
    value.data.insert(value.data.end(), text.begin(), text.end());
    value.data.push_back(0);
  }
  // This extra NUL ends the list: {"a","b"} becomes a\0b\0\0, and an empty list becomes a single 0
  // byte.
  value.data.push_back(0);
  return value;
}

std::uint32_t DecodeNumber32(const StoredValue& value) {
  return static_cast<std::uint32_t>(ReadLittleEndian(value.data, 4));
}

std::uint64_t DecodeNumber64(const StoredValue& value) {
  return ReadLittleEndian(value.data, 8);
}

std::string_view DecodeText(const StoredValue& value) {
  const auto* bytes = reinterpret_cast<const char*>(value.data.data());
  const std::string_view all(bytes, value.data.size());
  // Without any NUL, the whole data is returned.
  return all.substr(0, all.find('\0'));
}

std::vector<std::string_view> DecodeMultiText(const StoredValue& value) {
  std::vector<std::string_view> texts;
  std::string_view rest(reinterpret_cast<const char*>(value.data.data()), value.data.size());
  // A NUL at the start of the rest ends the list, so an empty string inside the list stops
  // decoding: {"a","","b"} decodes to {"a"}.
  while (!rest.empty() && rest.front() != '\0') {
    const std::size_t end = rest.find('\0');
    texts.push_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return texts;
}

}  // namespace platform
