/*
 * Shows and edits the first settings page: print density, print speed, code page, font, character
 * mode and the settings text. OnInitDialog copies values from the page's record copy m_vmsm into
 * member fields, fills the lists and sets their positions. Radio clicks and list changes call
 * UpdateData(true), which moves only the radio and text values back into the fields.
 * CollectSelections then reads the list positions into m_density, m_speed and m_codePage.
 */
#include "app/settings/DlgVMSMTab1.h"

#include "PageHelpers.h"
#include "resources/DataExchange.h"
#include "resources/StringIds.h"

using namespace vmsmpage;

CDlgVMSMTab1::CDlgVMSMTab1(QWidget* parent) : CDialog(kTemplate, parent) {}

bool CDlgVMSMTab1::OnInitDialog() {
  // The density entries by position; DensityCodeAt gives each one's code.
  QStringList density;
  for (int at = 0; at < kDensityEntries; ++at)
    density << Text(kStrPrintDensity) + QString::number(DensityPercent(DensityCodeAt(at))).rightJustified(4) + "%";
  FillList(Item<QComboBox>(IdcDensity), density);
  m_density = m_vmsm.m_density;
  // DensityPosition turns the stored code into the list position that is shown.
  Item<QComboBox>(IdcDensity)->setCurrentIndex(DensityPosition(m_density));

  // Only two entries: position 0 is the model's top speed and position 1 is a fixed 50 mm/s.
  // m_speed stores the position itself.
  FillList(Item<QComboBox>(IdcSpeed), {QString("%1mm/s").arg(InfoOf(m_vmsm).maxPrintSpeed), "50mm/s"});
  m_speed = m_vmsm.m_speed;
  Item<QComboBox>(IdcSpeed)->setCurrentIndex(m_speed);

  // Positions are the code page numbers of the printer; 32 to 35 are reserved.
  QStringList codePages;
  // This needs the string ids from kStrCodePagePc437 to kStrCodePageKhmer to be consecutive, so
  // that list positions match code page numbers.
  for (int id = kStrCodePagePc437; id <= kStrCodePageKhmer; ++id) codePages << Text(id);
  for (int i = 0; i < 4; ++i) codePages << Text(kStrCodePageReserved);
  codePages << Text(kStrCodePageWpc1250);
  FillList(Item<QComboBox>(IdcCodePage), codePages);
  m_codePage = m_vmsm.m_codePage;
  // A code outside 0 to kCodePageEntries-1 leaves no selection. CollectSelections then gets -1,
  // and TakeSelection keeps the stored code.
  Item<QComboBox>(IdcCodePage)->setCurrentIndex(m_codePage >= 0 && m_codePage < kCodePageEntries ? m_codePage : -1);

  ShowItem(IdcFontA, true);
  m_font = m_vmsm.m_font;
  m_charMode = m_vmsm.m_charMode;
  // A record with no identification service gets an empty text, so DoDataExchange leaves the
  // settings text field alone.
  m_labelText = m_vmsm.m_util != nullptr ? m_vmsm.m_util->m_settingsText : XStringA();

  // These models print no double-byte characters.
  if (DoubleByteFixed(ModelOf(m_vmsm))) {
    EnableItem(IdcDoubleByteOff, false);
    EnableItem(IdcDoubleByteOn, false);
  }
  UpdateData(false);
  return true;
}

void CDlgVMSMTab1::DoDataExchange(CDataExchange& dx) {
  DDX_Radio(dx, IdcFontA, m_font);
  DDX_Radio(dx, IdcDoubleByteOff, m_charMode);
  // Nothing fills the settings text: an empty one leaves the template's text.
  if (!m_labelText.IsEmpty()) DDX_Text(dx, IdcSettingsText, m_labelText);
}

void CDlgVMSMTab1::OnCommand(int id, int code) {
  const bool radio = code == NotifyClicked && (id == IdcFontA || id == IdcFontB || id == IdcFontC ||
                                               id == IdcDoubleByteOff || id == IdcDoubleByteOn);
  const bool list = code == NotifySelChange && (id == IdcDensity || id == IdcSpeed || id == IdcCodePage);
  if (radio || list) {
    UpdateData(true);
    return;
  }
  CDialog::OnCommand(id, code);
}

void CDlgVMSMTab1::CollectSelections() {
  const int density = Selected(Item<QComboBox>(IdcDensity));
  // If the selected position gives a negative code, m_density keeps its value.
  if (DensityCodeAt(density) >= 0) m_density = DensityCodeAt(density);
  TakeSelection(Item<QComboBox>(IdcSpeed), m_speed);
  TakeSelection(Item<QComboBox>(IdcCodePage), m_codePage);
}
