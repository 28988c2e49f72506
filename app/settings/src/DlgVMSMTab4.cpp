/*
 * Shows a read-only status page with the printer's counters for motor, head, cover, power and feed
 * buttons and card reader, each as text. The counters come from the record copy, and a notice is
 * shown when m_statSupported is 0.
 */
#include "app/settings/DlgVMSMTab4.h"

#include "resources/DataExchange.h"

CDlgVMSMTab4::CDlgVMSMTab4(QWidget* parent) : CDialog(kTemplate, parent) {}

bool CDlgVMSMTab4::OnInitDialog() {
  m_motor = QString::number(m_vmsm.m_statMotor);
  m_head = QString::number(m_vmsm.m_statHead);
  m_cover = QString::number(m_vmsm.m_statCover);
  m_powerButton = QString::number(m_vmsm.m_statPowerButton);
  m_feedButton = QString::number(m_vmsm.m_statFeedButton);
  m_reader = QString::number(m_vmsm.m_statMsr);
  if (m_vmsm.m_statSupported == 0) ShowItem(IdcUnsupported, true);
  UpdateData(false);
  return true;
}

void CDlgVMSMTab4::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IdcMotor, m_motor);
  DDX_Text(dx, IdcHead, m_head);
  DDX_Text(dx, IdcCover, m_cover);
  DDX_Text(dx, IdcPowerButton, m_powerButton);
  DDX_Text(dx, IdcFeedButton, m_feedButton);
  DDX_Text(dx, IdcReader, m_reader);
}
