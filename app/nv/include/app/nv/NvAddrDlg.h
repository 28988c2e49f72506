#pragma once
#include <vector>

#include "foundation/XString.h"
#include "resources/Dialog.h"

// Control ids of the address window (template 134).
enum NvAddressControl : int {
  IdcNvAddress = 1039,
};

// Asks for the two-character key code of one picture of a manual download.
// OK keeps the window open with a message when the code is one of keyCodes
// (those the printer holds and those already chosen for other pictures of
// the same download), or is not two characters from space to "~". When
// keyCodes is only part of the printer's list (listIncomplete), a code not
// among them may hold a picture: OK asks first, and No keeps the window
// open. Otherwise it ends with IdOk and m_address holds the code. Cancel
// ends with IdCancel. Interface thread only.
class CNvAddrDlg : public CDialog {
 public:
  static constexpr int kTemplate = 134;

  explicit CNvAddrDlg(std::vector<XStringA> keyCodes, QWidget* parent = nullptr, bool listIncomplete = false);

  XStringA m_address = "00";

  // Two bytes, each a printable ASCII character (the range printers take
  // for key codes).
  static bool IsKeyCode(const XStringA& code);

 protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnOK() override;

 private:
  void Refuse(int textId);
  // The edit box takes the focus with its text selected, for another try.
  void SelectAddress();

  std::vector<XStringA> m_keyCodes;
  bool m_listIncomplete;
};
