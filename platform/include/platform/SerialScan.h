#pragma once
#include <string>

#include "platform/SerialNames.h"

namespace platform {

// The folder of comN links: $VELMARA_COM_LINKS when set and not empty, else
// /etc/velmara/com.
std::string ComLinksFolder();

// The number n of a name "COMn" (any case, n >= 1), or 0 when the name has
// another form.
int ComNumber(const std::string& name);

// The key of the settings store that holds the COM number database: one
// text value per number, named "COMn", holding the key of the device that
// owns it (SerialIdentity::key, or "node:<name>" for a device without one).
inline constexpr const char* kComDatabaseKey = "Software\\Trovane\\Velmara\\ComDB";

}  // namespace platform
