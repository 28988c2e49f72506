/*
 * Asks for the code of a new NV key, at most two characters. OK ends the dialog only when the code
 * is not among the known codes and passes the key-code test. When the known list may be
 * incomplete, the user must also confirm the code. Every refusal shows a message and reselects the
 * edit's text.
 */
#include "app/nv/NvAddrDlg.h"

#include <QLineEdit>
#include <algorithm>

#include "nvimage/CommonNv.h"
#include "resources/DataExchange.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"
#include "resources/UserPrompt.h"

CNvAddrDlg::CNvAddrDlg(std::vector<XStringA> keyCodes, QWidget* parent, bool listIncomplete)
    : CDialog(kTemplate, parent), m_keyCodes(std::move(keyCodes)), m_listIncomplete(listIncomplete) {}

bool CNvAddrDlg::IsKeyCode(const XStringA& code) {
  return CCommonNv::IsNewKeyCode(code);
}

void CNvAddrDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IdcNvAddress, m_address);
  DDV_MaxChars(dx, m_address, 2);
}

void CNvAddrDlg::Refuse(int textId) {
  // An existing code gets a plain box; every other refusal adds the exclamation icon.
  const unsigned style = textId == kStrAddressExists ? MbOk : MbOk | MbIconExclamation;
  MessageBox(CResourceSource::LoadString(textId), CResourceSource::LoadString(kStrNvTitle), style);
  SelectAddress();
}

void CNvAddrDlg::SelectAddress() {
  if (auto* edit = Item<QLineEdit>(IdcNvAddress)) {
    edit->setFocus();
    edit->selectAll();
  }
}

void CNvAddrDlg::OnOK() {
  if (!UpdateData(true)) return;
  if (std::find(m_keyCodes.begin(), m_keyCodes.end(), m_address) != m_keyCodes.end()) {
    Refuse(kStrAddressExists);
    return;
  }
  // A shorter code would send a key with a zero byte, or none at all.
  if (!IsKeyCode(m_address)) {
    Refuse(kStrAddressTooShort);
    return;
  }
  if (m_listIncomplete) {
    // The typed bytes fill the message's placeholder as Latin-1 text.
    const QString code = QString::fromLatin1(m_address.c_str(), m_address.GetLength());
    if (MessageBox(CResourceSource::LoadString(kStrAddressMayExist).arg(code), CResourceSource::LoadString(kStrNvTitle),
                   MbYesNo | MbIconQuestion) != IdYes) {
      SelectAddress();
      return;
    }
  }
  EndDialog(IdOk);
}
