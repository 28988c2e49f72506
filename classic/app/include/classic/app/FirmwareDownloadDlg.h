#pragma once
#include <QString>

#include "classic/ClassicDev.h"
#include "foundation/XString.h"
#include "resources/Dialog.h"

// Control ids of the Firmware Download Manager (template 131).
enum FirmwareDownloadControl : int {
  IdcFirmwareStatus = 1003,
  IdcFirmwareProgress = 1005,
  IdcFirmwareStart = 1026,
};

// The older build's window 131, the Firmware Download Manager: Start
// Download offers .fls files and sends the chosen one to the printer in
// pieces of 4096 bytes over the window's own connection, opened for the
// download and closed after it, with the bar following each piece. Exit is
// disabled while the download runs; each piece lets the window paint.
// Message boxes have the caption "Velmara". Interface thread only.
class CFirmwareDownloadDlg : public CDialog {
 public:
  static constexpr int kTemplate = 131;
  static constexpr const char* kCaption = "Velmara";
  static constexpr const char* kFilter = "Firmware File(*.fls)|*.fls||";

  explicit CFirmwareDownloadDlg(QWidget* parent = nullptr);

  // Downloads the file at path, as Start Download does after its file window.
  void Download(const QString& path);

  // Copied in by the program before the window opens.
  CClassicDev m_dev;
  XStringA m_filePath;

 protected:
  void OnCommand(int id, int code) override;
  void OnCancel() override;
  void OnClose() override;

 private:
  void Status(int textId);

  bool m_downloading = false;
};
