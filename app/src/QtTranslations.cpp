/*
 * Installs Qt's own translation catalogue for the language of the system's language pack, so that
 * Qt's standard dialogs and buttons match it.
 */
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstring>

#include "app/LanguagePack.h"

// Gives the Qt locale name for a pack's language; a language with no pack, or one missing from the
// table, gives null.
const char* QtLanguageName(std::uint16_t langId) {
  const char* pack = LanguagePackName(langId);
  if (pack == nullptr) return nullptr;
  static const struct {
    const char* pack;
    const char* qt;
  } kNames[] = {
      {"Japanese", "ja"},
      {"Korean", "ko"},
      {"German", "de"},
      {"Spanish", "es"},
      {"French", "fr"},
      {"Hungarian", "hu"},
      {"Italian", "it"},
      {"Polish", "pl"},
      {"Russian", "ru"},
      {"SimplifiedChinese", "zh_CN"},
      {"TraditionalChinese", "zh_TW"},
  };
  for (const auto& name : kNames) {
    if (std::strcmp(name.pack, pack) == 0) return name.qt;
  }
  return nullptr;
}

bool LoadQtTranslations(std::uint16_t langId) {
  const char* language = QtLanguageName(langId);
  QCoreApplication* app = QCoreApplication::instance();
  if (language == nullptr || app == nullptr) return false;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // "qt" gathers Qt's modules for the language; a system that has only the
  // base module's catalogue still gets the dialogs and buttons.
  for (const char* catalogue : {"qt_", "qtbase_"}) {
    // A translator that is installed is owned by the application; one that fails is deleted before
    // the next catalogue is tried.
    auto* translator = new QTranslator(app);
    // The first catalogue that both loads and installs ends the search, so "qtbase_" is tried only
    // when "qt_" fails.
    if (translator->load(QString(catalogue) + language, folder) && QCoreApplication::installTranslator(translator)) {
      return true;
    }
    delete translator;
  }
  return false;
}
