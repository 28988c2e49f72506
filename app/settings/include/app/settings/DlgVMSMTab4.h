#pragma once
#include <QString>

#include "resources/Dialog.h"
#include "settings/CommonVmsm.h"

// Settings page "Statistics" (template 142): the printer's usage counters,
// read-only, with a note when its firmware keeps none. Shown only when the
// process-wide flag showStatistics is set. Interface thread only.
class CDlgVMSMTab4 : public CDialog {
 public:
  static constexpr int kTemplate = 142;
  enum Control : int {
    IdcMotor = 1115,
    IdcHead = 1116,
    IdcCover = 1117,
    IdcPowerButton = 1118,
    IdcFeedButton = 1119,
    IdcReader = 1120,
    IdcUnsupported = 1121,
  };

  explicit CDlgVMSMTab4(QWidget* parent = nullptr);

  CCommonVmsm m_vmsm;  // the record copy
  QString m_motor;
  QString m_head;
  QString m_cover;
  QString m_powerButton;
  QString m_feedButton;
  QString m_reader;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
};
