#pragma once
// Shared by the backends: reading the number out of a port name such as
// "COM12" or "lpt1".
#include <string>

namespace platform::detail {

// n for a name "<prefix>n": the prefix in any case, n of one to four digits
// without a leading zero and at most max. 0 for any other name.
int NumberedName(const std::string& name, const char* prefix, int max);

}  // namespace platform::detail
