#pragma once
#include <QIcon>
#include <functional>
#include <string>
#include <vector>

#include "app/MainToolHost.h"
#include "foundation/XString.h"
#include "link/CommonUtil.h"
#include "resources/Dialog.h"

class QShortcut;

// Control ids of the main window (template 102).
enum MainWindowControl : int {
  IdcDescription = 1003,
  IdcInterface = 1006,
  IdcPort = 1007,
  IdcBaud = 1008,
  IdcParity = 1009,
  IdcStopBits = 1010,
  IdcDataBits = 1011,
  IdcFlowControl = 1012,
  IdcIpAddress = 1074,
  IdcTcpPort = 1075,
  IdcPortLabel = 1077,
  IdcBaudLabel = 1084,
  IdcVmsm = 1000,
  IdcNvManager = 1001,
  IdcFileTransfer = 1002,
};

// The main window: the interface and line settings of the printer
// connection, kept in the settings store between runs, and the buttons that
// start the tools. Owns for its whole life the printer identification
// service (and through it the device connection) and, through its tool
// host, what each tool keeps between runs. The tools see it only as a
// CToolHost. Interface thread only.
class CMirelUtilityDlg : public CDialog {
 public:
  static constexpr int kTemplate = 102;
  static constexpr int kIconId = 128;
  static constexpr int kAboutCommand = 0x0010;

  // Starts a tool for one of the buttons 1000, 1001, 1002 on this window's
  // tool host; the program registers them at start. Without one a button
  // does nothing.
  using ToolLauncher = std::function<void(CToolHost&)>;
  static void SetToolLauncher(int buttonId, ToolLauncher launcher);
  // The message that the settings store cannot be written, naming its file.
  static QString StoreNotWritableText();

  // What the older build's main window does differently; the program sets
  // it at start. The default is the main program's window.
  struct Edition {
    // Serial and Bluetooth lists always hold COM1 to COM49, nothing enumerated.
    bool fixedComList = false;
    // The stored "ShowStatistics" and "connectLikeSerial" are read.
    bool statisticsValues = true;
  };
  static void SetEdition(const Edition& edition);
  static const Edition& GetEdition();
  static constexpr int kFixedComPorts = 49;

  explicit CMirelUtilityDlg(QWidget* parent = nullptr);

  // Reads the controls into the settings record (first step of every tool
  // and of Exit) and sets the service's interface code. In TCP/IP mode an
  // address that is not four decimal parts 0..255, or a TCP port outside
  // 1..65535, is refused: its message (kStrBadAddress, kStrBadTcpPort) has
  // been shown, the field has the focus, the record is unchanged and the
  // result is false; the caller then stops.
  [[nodiscard]] bool ReadControls();

  // The settings record; the port stays empty until read from the store or
  // the controls.
  ConnectionSettings m_settings{.port = XStringA()};
  // One device path per port list entry, in USB mode only.
  std::vector<std::string> m_usbPaths;

  CCommonUtil m_util;
  QIcon m_icon;

  // This window as its tools see it.
  CToolHost& ToolHost() { return m_host; }

  // True while a tool runs: its progress steps handle waiting events, so
  // clicks on this window get through; none of them may start a second
  // tool on the same connection or close the window under it.
  bool IsToolRunning() const { return m_toolRunning; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;
  void OnSysCommand(int commandId) override;

 private:
  void OnInterfaceChanged();
  void FillLineLists(bool serial);
  void RestoreSavedChoices(int savedInterface);
  // Stores the connection chosen; when the store cannot be written, says so
  // and gives false.
  bool StoreSettings();
  // Shows string textId, puts the focus on control id; always false.
  bool RefuseField(int id, int textId);
  QComboBox* List(int id) const;

  QShortcut* m_aboutKey = nullptr;  // F1: the About box
  bool m_toolRunning = false;
  // After m_util: the tools' states go before the service they borrow.
  CMainToolHost m_host{*this};
};
