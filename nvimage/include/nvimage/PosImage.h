#pragma once
#include <cstdint>

#include "nvimage/TRVImage.h"
#include "nvimage/TRVPosEmul.h"

// Turns one picture into one "define NV graphics data, raster format"
// command (GS 8 L, function 67) under a two-character key code. Load the
// picture and set its brightness through the CTRVImage part, call
// CreateNVImage once, then read the command from the queue.
class CPosImage : public CTRVPosEmul, public CTRVImage {
 public:
  CPosImage() = default;
  ~CPosImage() override;

  // Lays a picture with transparency over white, converts it (scaling,
  // dithering when method >= 0), chooses the black/white limit and appends
  // the command; appends nothing when there is no picture to convert.
  void CreateNVImage(const char* keyCode, int targetWidth, int method);
  // True after CreateNVImage when the picture had dark pixels but its
  // raster has no dot: stored, it would print blank.
  bool LostEveryDot() const { return m_lostEveryDot; }
  // Packs the held picture with threshold t and appends the command bytes.
  void CreateGS8LNVImageData(const char* keyCode, int threshold);
  // True when pixel (x, y) prints a dot at threshold t.
  bool PixelIsDot(int x, int y, int threshold) const;

 private:
  bool m_lostEveryDot = false;
};
