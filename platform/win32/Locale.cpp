#include "platform/Locale.h"

#include <windows.h>

namespace platform {

std::uint16_t SystemDefaultLangId() {
  // The language the user's interface is shown in: the one a language pack
  // must match.
  return static_cast<std::uint16_t>(::GetUserDefaultUILanguage());
}

}  // namespace platform
