#pragma once
#include "foundation/XString.h"
#include "resources/Dialog.h"
#include "settings/CommonVmsm.h"

// Settings page "Printer Setting 1" (template 140): print density, speed,
// code page, font and double-byte mode. Works on its own copy of the
// engine's record; the window of the page exists while the settings manager
// window is open, the object and its fields stay with the main window.
// Interface thread only.
class CDlgVMSMTab1 : public CDialog {
 public:
  static constexpr int kTemplate = 140;
  enum Control : int {
    IdcFontA = 1003,  // first of the font radio group
    IdcFontB = 1004,
    IdcFontC = 1005,
    IdcDoubleByteOff = 1006,  // first of the double-byte radio group
    IdcDoubleByteOn = 1015,
    IdcDensity = 1092,
    IdcSpeed = 1093,
    IdcCodePage = 1094,
    IdcSettingsText = 1108,
  };
  explicit CDlgVMSMTab1(QWidget* parent = nullptr);

  // Save of the settings manager window: the list selections into the
  // fields (a list without selection leaves its field alone).
  void CollectSelections();

  CCommonVmsm m_vmsm;  // the record copy
  int m_density = 0;   // the density code
  int m_speed = 0;
  int m_codePage = 0;
  int m_font = 0;
  int m_charMode = 0;
  // The identification service's settings text, shown in label 1108; while
  // it is empty the label keeps the template's text.
  XStringA m_labelText;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnCommand(int id, int code) override;
};
