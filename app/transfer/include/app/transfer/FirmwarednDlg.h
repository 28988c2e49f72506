#pragma once
#include <QString>
#include <atomic>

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
// closed after it. The file is read piece by piece as it is sent, on a
// worker thread that owns the connection for the transfer, while the window
// goes on painting and moving its bar; a printer that takes nothing for
// GuardedWrite::kStallMs ends the transfer with "Error : Send Failed!".
// While a transfer runs, Start Transfer and Exit are disabled, and Escape or
// the close box asks whether to stop it (it then stops within a second).
// The bar and the status start afresh with every transfer and show how it
// ended. A file dropped onto the window is sent as if it had been chosen.
// Every message box has the caption "Velmara". The window's methods are for
// the interface thread only.
class CFirmwarednDlg : public CDialog {
 public:
  static constexpr int kTemplate = 131;
  static constexpr const char* kCaption = "Velmara";
  // Any file; "*" because "*.*" leaves out names without a dot here.
  static constexpr const char* kFilter = "All File(*.*)|*||";

  explicit CFirmwarednDlg(QWidget* parent = nullptr);
  ~CFirmwarednDlg() override;

  // Sends the file at path, as Start Transfer does after its file window;
  // returns when the transfer has ended, the window answering meanwhile.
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
  // Shows textId in a message box and as the status.
  void Finish(int textId);
  void Tell(int textId);
  // Asks whether the running transfer is to stop; raises m_stop on Yes.
  void AskStop();

  bool m_transferring = false;
  std::atomic<bool> m_stop{false};  // read by the transfer's worker
};
