#pragma once
#include "resources/Dialog.h"

// The About box (template 100): product name, a second line, OK.
class CAboutDlg : public CDialog {
 public:
  static constexpr int kTemplate = 100;
  explicit CAboutDlg(QWidget* parent = nullptr) : CDialog(kTemplate, parent) {}
};
