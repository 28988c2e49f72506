#pragma once
#include <QString>

#include "app/MirelUtilityApp.h"
#include "app/MirelUtilityDlg.h"
#include "classic/app/ClassicTools.h"
#include "resources/ResourceSource.h"

// velmara-classic's edition for as long as it lives, set up as the program
// does with no language pack loaded: the program's resources current with
// the older build's own copies over them, its window edition and its tools
// registered. On destruction the window edition and the resource root are
// as before, no edition's own copies are chosen and the three tool buttons
// have no launcher (as a test starts).
class ClassicEdition {
 public:
  ClassicEdition() : root_(CResourceSource::Root()), windowEdition_(CMirelUtilityDlg::GetEdition()) {
    CMirelUtilityApp app;
    UseClassicEdition(app);
    CResourceSource::UseProgram();
    app.m_registerTools();
  }
  ~ClassicEdition() {
    CMirelUtilityDlg::SetEdition(windowEdition_);
    for (int id : {IdcVmsm, IdcNvManager, IdcFileTransfer}) CMirelUtilityDlg::SetToolLauncher(id, nullptr);
    CResourceSource::UseEdition(QString());
    CResourceSource::UseRoot(root_);
  }
  ClassicEdition(const ClassicEdition&) = delete;
  ClassicEdition& operator=(const ClassicEdition&) = delete;

 private:
  QString root_;
  CMirelUtilityDlg::Edition windowEdition_;
};
