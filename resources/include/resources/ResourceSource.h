#pragma once
#include <QIcon>
#include <QString>
#include <QWidget>

// The current resource source: the one place every dialog template, string
// table entry and icon of the program is loaded from, by id. At start it is
// the program's own compiled resources (":/velmara"); once a language pack
// has been loaded it is the pack's (":/velmara-pack") for the rest of the
// run. There is no fall-back from the pack to the program's own resources:
// an id the pack lacks yields an empty string, a null icon or no template.
//
// Layout under a root: dialogs/<id>.ui (Qt Designer form whose top-level
// widget is a plain QWidget; controls are named "IDC_<id>"),
// strings/strings.json (an object mapping the decimal id to its text) and
// icons/<id>.png. A root may also carry an edition's own copies under
// <edition>/dialogs and <edition>/strings (the older build's templates and
// title, in the program's own resources as in a pack); with that edition
// chosen they are taken before the root's. Interface thread only.
class CResourceSource {
 public:
  static constexpr const char* kProgramRoot = ":/velmara";
  static constexpr const char* kPackRoot = ":/velmara-pack";

  // Makes the program's own resources current again.
  static void UseProgram();
  // Makes the language pack's resources current when a pack has registered
  // them; false (nothing changes) when none is present.
  static bool UsePack();
  static bool PackRegistered();
  // Makes another root current: a folder laid out like the resources (tests
  // and translators trying a pack without building it).
  static void UseRoot(const QString& root);
  // Chooses the edition whose own copies are taken first (empty: none).
  static void UseEdition(const QString& edition);
  static bool UsingPack();
  static QString Root();

  // Text of a string-table entry (ids: resources/StringIds.h); empty when
  // the id is missing.
  static QString LoadString(int id);
  // Builds the widgets of a dialog template as a child of parent; nullptr
  // when the current source has no such template or it cannot be read.
  static QWidget* LoadTemplate(int id, QWidget* parent);
  static bool HasTemplate(int id);
  static QIcon LoadIcon(int id);
};
