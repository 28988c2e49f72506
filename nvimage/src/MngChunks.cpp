#include "MngChunks.h"

#include <zlib.h>

#include <cstring>
#include <initializer_list>

#include "ImageDecoders.h"

// libmng offers no way to read an image row by row: it holds every image
// whole. The common MNG of one PNG-coded image is therefore found by walking
// the chunk list here, so that the PNG reader can take it row by row.
namespace {

bool Is(const std::uint8_t* type, const char* name) {
  return std::memcmp(type, name, 4) == 0;
}

// Chunks that change nothing of the first frame as the library shows it.
bool Harmless(const std::uint8_t* type) {
  for (const char* name : {"tEXt", "zTXt", "iTXt", "tIME", "pHYs"}) {
    if (Is(type, name)) return true;
  }
  return false;
}

// Chunks of the embedded image that the PNG reader takes as the library
// does (no colour correction, no background).
bool PlainImageChunk(const std::uint8_t* type) {
  return Is(type, "PLTE") || Is(type, "tRNS") || Is(type, "IDAT") || Harmless(type);
}

enum class Stage { Header, BeforeImage, InImage, AfterImage };

}  // namespace

bool FindSinglePngImage(const std::uint8_t* data, std::size_t size, MngPngSpan& span) {
  if (size < 8 || std::memcmp(data, "\x8aMNG\r\n\x1a\n", 8) != 0) return false;
  Stage stage = Stage::Header;
  std::uint32_t frameWidth = 0;
  std::uint32_t frameHeight = 0;
  std::size_t imageStart = 0;
  for (std::size_t at = 8; size - at >= 12;) {
    const std::uint32_t length = ReadBe32(data + at);
    // A chunk never claims more than 2^31 - 1 bytes, nor more than is left.
    if (length > 0x7fffffffU || length > size - at - 12) return false;
    const std::uint8_t* type = data + at + 4;
    const std::uint8_t* body = type + 4;
    const uLong crc = crc32(crc32(0, nullptr, 0), type, static_cast<uInt>(length + 4));
    if (crc != ReadBe32(body + length)) return false;
    const std::size_t next = at + 12 + length;
    switch (stage) {
      case Stage::Header:
        if (!Is(type, "MHDR") || length != 28) return false;
        frameWidth = ReadBe32(body);
        frameHeight = ReadBe32(body + 4);
        stage = Stage::BeforeImage;
        break;
      case Stage::BeforeImage:
        if (Is(type, "IHDR")) {
          // The frame's size, standard compression and filtering (not the
          // MNG-only filter method), and no 16-bit alpha: the library
          // judges full transparency on all 16 bits, the PNG reader on 8.
          const bool alpha16 = body[8] == 16 && (body[9] & 4) != 0;
          if (length != 13 || ReadBe32(body) != frameWidth || ReadBe32(body + 4) != frameHeight || body[10] != 0 ||
              body[11] != 0 || alpha16) {
            return false;
          }
          imageStart = at;
          stage = Stage::InImage;
        } else if (!Harmless(type)) {
          return false;
        }
        break;
      case Stage::InImage:
        if (Is(type, "IEND")) {
          span.offset = imageStart;
          span.size = next - imageStart;
          stage = Stage::AfterImage;
        } else if (!PlainImageChunk(type)) {
          return false;
        }
        break;
      case Stage::AfterImage:
        if (Is(type, "MEND")) return true;
        if (!Harmless(type)) return false;
        break;
    }
    at = next;
  }
  return false;
}
