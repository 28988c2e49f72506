/*
 * Tests the stored-value codec. Numbers are stored little-endian at their own width, a text is
 * stored with one trailing NUL, and a text list is stored as NUL-ended texts closed by one more
 * NUL. Each decoder takes whatever bytes it is given, ignores the type tag, and returns a value
 * rather than failing on short, long or unterminated data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StoredValue.h"

namespace {

using platform::StoredValue;
using platform::ValueType;
using Bytes = std::vector<std::uint8_t>;

// The registry's byte layouts: other programs and older files read them.
TEST(StoredValueCodec, EncodesTheRegistryLayouts) {
  const StoredValue dword = platform::EncodeNumber32(0x12345678u);
  EXPECT_EQ(dword.type, ValueType::Number32);
  EXPECT_EQ(dword.data, (Bytes{0x78, 0x56, 0x34, 0x12}));
  const StoredValue qword = platform::EncodeNumber64(0x0102030405060708ull);
  EXPECT_EQ(qword.type, ValueType::Number64);
  EXPECT_EQ(qword.data, (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
  const StoredValue text = platform::EncodeText("COM3");
  EXPECT_EQ(text.type, ValueType::Text);
  EXPECT_EQ(text.data, (Bytes{'C', 'O', 'M', '3', 0}));
  EXPECT_EQ(platform::EncodeText("").data, (Bytes{0}));
  const StoredValue multi = platform::EncodeMultiText({"a", "bc"});
  EXPECT_EQ(multi.type, ValueType::MultiText);
  // {"a","bc"} gives a\0 then bc\0 then the closing \0: six bytes.
  EXPECT_EQ(multi.data, (Bytes{'a', 0, 'b', 'c', 0, 0}));
}

TEST(StoredValueCodec, DecodesWhatItEncodesAndToleratesDamagedBytes) {
  EXPECT_EQ(platform::DecodeNumber32(platform::EncodeNumber32(0xFFFFFFFEu)), 0xFFFFFFFEu);
  EXPECT_EQ(platform::DecodeNumber64(platform::EncodeNumber64(1ull << 40)), 1ull << 40);
  EXPECT_EQ(platform::DecodeText(platform::EncodeText("NET10.0.0.5")), "NET10.0.0.5");
  EXPECT_EQ(platform::DecodeMultiText(platform::EncodeMultiText({"a", "b"})),
            (std::vector<std::string_view>{"a", "b"}));

  struct Case {
    Bytes data;
    std::uint32_t number32;
    std::uint64_t number64;
    std::string_view text;
    std::vector<std::string_view> texts;
  };
  // Number decoders read up to their width low byte first and zero-fill short data. So {0x34,0x12}
  // gives 0x1234, and the nine-byte row gives 1 in 32 bits but 0x200000001 in 64. Text stops at
  // the first NUL or the data's end; a list stops at an empty text.
  const Case cases[] = {
      {{}, 0, 0, "", {}},                                                  // nothing stored
      {{0x34, 0x12}, 0x1234, 0x1234, "\x34\x12", {"\x34\x12"}},            // short, no NUL
      {{'a', 0, 0, 'b', 0}, 0x62000061, 0x62000061, "a", {"a"}},           // an empty text ends the list
      {{'a', 0, 'b'}, 0x620061, 0x620061, "a", {"a", "b"}},                // last text without its NUL
      {{1, 0, 0, 0, 2, 0, 0, 0, 3}, 1, 0x200000001ull, "\x01", {"\x01"}},  // longer than the type
  };
  for (const Case& c : cases) {
    // Tagging every case Binary shows the decoders go by the bytes alone.
    const StoredValue value{ValueType::Binary, c.data};
    SCOPED_TRACE(testing::PrintToString(c.data));
    EXPECT_EQ(platform::DecodeNumber32(value), c.number32);
    EXPECT_EQ(platform::DecodeNumber64(value), c.number64);
    EXPECT_EQ(platform::DecodeText(value), c.text);
    EXPECT_EQ(platform::DecodeMultiText(value), c.texts);
  }
}

}  // namespace
