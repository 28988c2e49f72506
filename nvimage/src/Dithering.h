#pragma once
#include "nvimage/xImage.h"

// The dithering families behind CTRVImage::Dither, on an 8-bit gray picture
// whose rows they turn into 0 (black) and 1 (white) in place; the caller
// then makes it a 1-bit picture.

// Ordered dither with a 4 x 4 matrix: DitherOrdered or DitherBayer.
void DitherOrderedMatrix(CxImage& gray, int method);

// Error diffusion with the kernel of method (DitherBurkes, DitherStucki,
// DitherJarvisJudiceNinke, DitherSierra, DitherStevensonArce; any other
// value Floyd-Steinberg).
void DiffuseError(CxImage& gray, int method);
