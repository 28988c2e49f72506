#pragma once
#include <QString>

#include "foundation/XString.h"
#include "link/ConnectionSettings.h"
#include "link/Dev.h"
#include "resources/Dialog.h"

// Control ids of the File Transfer window (template 131).
enum TransferControl : int {
  IdcTransferStatus = 1003,
  IdcTransferProgress = 1005,
  IdcTransferStart = 1026,
};

// File Transfer: sends the bytes of a chosen file, unchanged, to the printer
// through the window's own device connection, opened for each transfer and
// closed after it. The file is read piece by piece as it is sent. While a
// transfer runs, Start Transfer and Exit are disabled and Escape and the
// close box do nothing; window events are handled between pieces. A file
// dropped onto the window is sent as if it had been chosen. Every message
// box has the caption "Velmara". Interface thread only.
class CFirmwarednDlg : public CDialog {
 public:
  static constexpr int kTemplate = 131;
  static constexpr const char* kCaption = "Velmara";
  // Any file; "*" because "*.*" leaves out names without a dot here.
  static constexpr const char* kFilter = "All File(*.*)|*||";

  explicit CFirmwarednDlg(QWidget* parent = nullptr);
  ~CFirmwarednDlg() override;

  // Sends the file at path, as Start Transfer does after its file window.
  void Transfer(const QString& path);
  bool IsTransferring() const { return m_transferring; }

  // Copied in by the main window before the window opens.
  ConnectionSettings m_settings;
  CDev m_dev;
  // The file chosen last; offered by the next file window.
  XStringA m_filePath;

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnCancel() override;
  void OnClose() override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void OnStartTransfer();
  void Tell(int textId);

  bool m_transferring = false;
};
