#pragma once
#include <string>

#include "cli/src/CliCommon.h"
#include "foundation/XString.h"

class CCommonNv;

// What the nv commands share: running one NV operation and naming methods.
namespace cli {

// Runs one NV operation state by state, as the NV progress window does;
// true when it succeeded, else message names the failed step.
bool RunNv(CCommonNv& nv, int operation, const XStringA& key, const Output& out, std::string& message);

// The name --dither gives a dithering method (floyd-steinberg ... bayer),
// "none" for -1, the number for any other.
std::string DitherName(int method);

}  // namespace cli
