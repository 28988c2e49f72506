#pragma once
#include <string>

// Not part of the platform interface: lets tests load the print server's
// client library by another file name (one that is not there), as on a
// system without the library.
namespace platform::detail {

// The next LoadCupsClient loads fileName afresh; "" goes back to the real
// library's name.
void UseCupsClientLibraryForTest(const std::string& fileName);

}  // namespace platform::detail
