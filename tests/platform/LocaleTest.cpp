/*
 * Tests that LangIdFromLocaleName turns locale strings into 16-bit language ids, with the region
 * choosing among ids of one language. It also tests that SystemDefaultLangId reads LC_ALL before
 * LANG and passes over empty values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/Locale.h"
#include "tests/support/ScopedEnv.h"

namespace {

TEST(LangIdFromLocaleName, MapsLocalesToLanguageIds) {
  struct Case {
    const char* locale;
    std::uint16_t langId;
  } cases[] = {
      {"ja_JP.UTF-8", 0x0411},   {"de_DE@euro", 0x0407},
      {"de_AT.UTF-8", 0x0C07},   {"zh_TW.UTF-8", 0x0404},
      {"zh_CN.GB18030", 0x0804}, {"zh_HK", 0x0C04},
      {"zh_SG", 0x1004},         {"zh", 0x0804},
      {"en_US.UTF-8", 0x0409},   {"C", 0x0409},
      {"POSIX", 0x0409},         {"", 0x0409},
      {"xx_YY", 0x0409},         {"ko_KR.EUC-KR", 0x0412},
      {"ru_RU", 0x0419},         {"fr_CA", 0x0C0C},
  };
  // Unknown names, "C", "POSIX" and empty input all give 0x0409, the id en_US gets; a bare "zh"
  // gives the zh_CN id.
  for (const Case& c : cases) EXPECT_EQ(platform::LangIdFromLocaleName(c.locale), c.langId) << c.locale;
}

TEST(LangIdFromLocaleName, SystemLanguageTakesLcAllFirst) {
  {
    ScopedEnv all("LC_ALL", "ja_JP.UTF-8");
    ScopedEnv lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(platform::SystemDefaultLangId(), 0x0411);
    // Emptied LC_ALL and LC_MESSAGES count as unset, so the lookup falls through to LANG and gets
    // the de_DE id.
    ScopedEnv emptyAll("LC_ALL", "");
    ScopedEnv emptyMessages("LC_MESSAGES", "");
    EXPECT_EQ(platform::SystemDefaultLangId(), 0x0407);
  }
  ScopedEnv noAll("LC_ALL", std::nullopt);
  ScopedEnv noMessages("LC_MESSAGES", std::nullopt);
  ScopedEnv noLang("LANG", std::nullopt);
  // With all three unset the result is the same fallback id that unknown locales get.
  EXPECT_EQ(platform::SystemDefaultLangId(), 0x0409);
}

}  // namespace
