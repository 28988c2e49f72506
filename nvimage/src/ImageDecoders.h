#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/TraceLog.h"
#include "nvimage/xImage.h"

// Writes the trace line that says why a decoder refused a file; the
// expression is false, so that a decoder can return it.
#define IMAGE_REFUSED(decoder, ...) (TRV_ERROR(kTraceGeneral, (decoder), __VA_ARGS__), false)

// Picture file formats recognised from the first bytes of a file.
enum class ImageFormat { Unknown, Bmp, Png, Jpeg, Gif, Tiff, Jp2, J2k, Pnm, Mng };

ImageFormat SniffImageFormat(const std::uint8_t* data, std::size_t size);

// Each decoder reads a whole file held in memory into a top-down picture.
// False (and an empty picture) for a malformed, truncated, corrupt or
// oversized file, with a trace line saying why. A file whose header claims
// more pixels than its data can hold is refused before the picture is
// allocated, wherever the format lets that be known.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, CxImage& image);
bool DecodePng(const std::uint8_t* data, std::size_t size, CxImage& image);
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, CxImage& image);
bool DecodeGif(const std::uint8_t* data, std::size_t size, CxImage& image);
bool DecodeTiff(const std::uint8_t* data, std::size_t size, CxImage& image);
bool DecodeJpeg2000(const std::uint8_t* data, std::size_t size, bool codestream, CxImage& image);
bool DecodeMng(const std::uint8_t* data, std::size_t size, CxImage& image);
bool DecodePnm(const std::uint8_t* data, std::size_t size, CxImage& image);

// Recognises the format and runs its decoder.
bool DecodeImage(const std::uint8_t* data, std::size_t size, CxImage& image);

// True when a picture of this size may be allocated (see CxImage limits).
bool ImageSizeAllowed(std::int64_t width, std::int64_t height);
