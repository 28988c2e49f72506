#pragma once
#include <cstdint>

// Makes Qt's own texts (file windows, standard buttons, context menus)
// speak the language of the pack chosen for langId: loads Qt's translation
// catalogue for that language from Qt's translations folder and installs it
// into the application object, which must exist. False, silently, when the
// language has no pack, or Qt's catalogue for it is not installed; Qt then
// stays in English. Interface thread only; call once, after the pack.
bool LoadQtTranslations(std::uint16_t langId);

// Qt's name of the language of the pack for langId ("ja" for Japanese), or
// nullptr when langId has no pack.
const char* QtLanguageName(std::uint16_t langId);
