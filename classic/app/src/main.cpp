#include <QApplication>

#include "app/MirelUtilityApp.h"
#include "classic/app/ClassicTools.h"
#include "resources/ResourceSource.h"

// velmara-classic: the main program's application object and main window
// over the older build's own resources (when no language pack is loaded)
// and tools.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  Q_INIT_RESOURCE(velmara_classic_resources);
  // A language pack's own copies for this program come before its others.
  CResourceSource::UseEdition(QStringLiteral("classic"));
  CMirelUtilityApp app;
  app.m_ownResourceRoot = ":/velmara-classic";
  app.m_registerTools = RegisterClassicTools;
  app.InitInstance();
  return 0;
}
