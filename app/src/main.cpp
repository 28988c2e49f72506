/*
 * Runs the utility's application object; the process always exits with 0.
 */
#include <QApplication>

#include "app/MirelUtilityApp.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  CMirelUtilityApp app;
  app.InitInstance();
  return 0;
}
