#pragma once

// Not part of CWinHelper's interface: the correction GetOsGeneration applies
// to the generation code, on its own so that tests can give it any version.
namespace detail {

// The generation code for code, corrected by the system's major and minor
// version as the settings store records them.
int CorrectOsGeneration(int code, int major, int minor);

}  // namespace detail
