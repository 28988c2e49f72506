#include <QApplication>

#include "app/MirelUtilityApp.h"
#include "classic/app/ClassicTools.h"

// velmara-classic: the main program's application object and main window
// with the older build's own resources laid over the current ones, and its
// tools.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  Q_INIT_RESOURCE(velmara_classic_resources);
  CMirelUtilityApp app;
  UseClassicEdition(app);
  app.InitInstance();
  return 0;
}
