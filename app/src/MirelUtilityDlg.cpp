/*
 * Runs the main window, where the user picks an interface and its connection values. On start it
 * fills the interface list, reads the stored connection and rebuilds the port and line lists for
 * that interface, then reselects the stored values. ReadControls turns the controls into
 * m_settings, and OnOK stores them. Tool buttons call launchers registered by button id, and
 * m_toolRunning blocks closing and a second launch while one runs.
 */
#include "app/MirelUtilityDlg.h"

#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QShortcut>

#include "app/AboutDlg.h"
#include "app/NetworkFields.h"
#include "foundation/Registry.h"
#include "link/AppFlags.h"
#include "link/PortLists.h"
#include "link/StoredConnection.h"
#include "platform/SettingsStore.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"
#include "resources/UserPrompt.h"

namespace {

// A pack may carry a translation (kStrSettingsReadOnly); one that lacks it
// gets this English text.
constexpr const char* kSettingsReadOnlyText =
    "The settings store cannot be written:\r\n%1\r\nChanged communication settings will not be kept.";

// Order matters: index 6, "115200", is the default that FillLineLists selects.
const char* const kBaudRates[] = {"2400", "4800", "9600", "19200", "38400", "57600", "115200"};

// A function-local table, so launchers can be registered before any window exists; each key is a
// button id.
QHash<int, CMirelUtilityDlg::ToolLauncher>& Launchers() {
  static QHash<int, CMirelUtilityDlg::ToolLauncher> launchers;
  return launchers;
}

// One edition shared by all windows; SetEdition replaces it as a whole.
CMirelUtilityDlg::Edition& CurrentEdition() {
  static CMirelUtilityDlg::Edition edition;
  return edition;
}

// The length is passed, so the whole string is converted, not only up to its first null byte.
QString ToQ(const XStringA& s) {
  return QString::fromUtf8(s.c_str(), s.GetLength());
}
XStringA FromQ(const QString& s) {
  return XStringA(s.toUtf8().toStdString());
}

// A stored address as the address field shows it; anything that is not
// four decimal parts (a damaged stored value) shows as 0.0.0.0.
QString ShownAddress(const XStringA& stored) {
  std::string address;
  if (!ReadDecimalAddress(stored.Str(), address)) return "0.0.0.0";
  return QString::fromStdString(address);
}

}  // namespace

// A second launcher for the same button replaces the first.
void CMirelUtilityDlg::SetToolLauncher(int buttonId, ToolLauncher launcher) {
  Launchers().insert(buttonId, std::move(launcher));
}

void CMirelUtilityDlg::SetEdition(const Edition& edition) {
  CurrentEdition() = edition;
}

const CMirelUtilityDlg::Edition& CMirelUtilityDlg::GetEdition() {
  return CurrentEdition();
}

CMirelUtilityDlg::CMirelUtilityDlg(QWidget* parent)
    : CDialog(kTemplate, parent), m_icon(CResourceSource::LoadIcon(kIconId)) {
  // The program's one top-level window can be minimised, unlike its dialogs.
  m_windowFrame |= Qt::WindowMinimizeButtonHint;
}

QComboBox* CMirelUtilityDlg::List(int id) const {
  return Item<QComboBox>(id);
}

// The order matters: the interface list must hold its stored index before OnInterfaceChanged
// builds the lists, and stored choices are applied only after that.
bool CMirelUtilityDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const QString about = CResourceSource::LoadString(kStrAboutMenu);
  if (!about.isEmpty()) {
    AppendSystemMenuSeparator();
    AppendSystemMenuItem(kAboutCommand, about);
    // Shown beside the entry; the menu only takes it while it is open.
    SystemMenu()->actions().constLast()->setShortcut(QKeySequence(Qt::Key_F1));
  }
  // F1 reaches the About box from the keyboard: under a window manager
  // Alt+Space opens the manager's own menu, not the window's.
  if (m_aboutKey == nullptr) {
    // Created only once, so a second OnInitDialog adds no second shortcut.
    m_aboutKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(m_aboutKey, &QShortcut::activated, this, [this] { SendSysCommand(kAboutCommand); });
  }
  setWindowIcon(m_icon);

  QComboBox* interfaces = List(IdcInterface);
  interfaces->clear();
  // The list index is the interface code that the switches below, ReadControls and the store use:
  // 0 serial, 1 Bluetooth, 2 USB, 3 TCP/IP.
  for (const char* name : {"Serial / RS232C", "Bluetooth", "USB", "TCP/IP"}) AddString(interfaces, name);
  interfaces->setCurrentIndex(0);
  if (auto* ip = Item<QLineEdit>(IdcIpAddress)) {
    // Partial text such as "192.168." passes while typing; ReadControls checks the full address.
    ip->setValidator(new QRegularExpressionValidator(QRegularExpression(R"(^(\d{1,3})(\.\d{0,3}){0,3}$)"), ip));
  }

  const bool statisticsValues = GetEdition().statisticsValues;
  // Only the statistics edition reads this flag from the registry.
  if (statisticsValues) ReadRegDword(kVelmaraKey, "ShowStatistics", showStatistics);

  // A line value the store lacks reads as 0, as the registry helpers give it.
  ConnectionSettings stored{
      .port = m_settings.port, .baud = 0, .dataBits = 0, .parity = 0, .stopBits = 0, .flowControl = 0};
  int savedInterface = 0;
  // When nothing is stored, m_settings and the interface list keep their start values.
  const bool found = ReadStoredConnection(stored, &savedInterface);
  if (found) {
    m_settings = stored;
    interfaces->setCurrentIndex(stored.interfaceCode);
    // A missing value sets connectLikeSerial back to 1.
    if (statisticsValues && !ReadRegDword(kVelmaraKey, "connectLikeSerial", connectLikeSerial)) connectLikeSerial = 1;
  }

  OnInterfaceChanged();
  // The stored choices are applied only when the interface survived the rebuild; a stored USB
  // interface with no printer falls back to serial, and its device path must not be matched
  // against serial ports.
  if (found && savedInterface == interfaces->currentIndex()) RestoreSavedChoices(savedInterface);

  SetDlgItemText(IdcDescription, CResourceSource::LoadString(kStrDescription));
  setWindowTitle(CResourceSource::LoadString(kStrCaption));
  return true;
}

// With serial, "7" comes before "8", so index 1 selects 8 data bits; otherwise "8" is the only
// entry, at index 0. Both start at 115200 baud, no parity, 1 stop bit.
void CMirelUtilityDlg::FillLineLists(bool serial) {
  QComboBox* baud = List(IdcBaud);
  baud->clear();
  for (const char* rate : kBaudRates) AddString(baud, rate);

  QComboBox* dataBits = List(IdcDataBits);
  dataBits->clear();
  if (serial) AddString(dataBits, "7");
  AddString(dataBits, "8");

  const QString none = CResourceSource::LoadString(kStrNoneAllCaps);
  QComboBox* parity = List(IdcParity);
  parity->clear();
  // ReadControls stores this index as the parity: 0 none, 1 ODD, 2 EVEN.
  for (const QString& p : {none, QString("ODD"), QString("EVEN")}) AddString(parity, p);

  QComboBox* stopBits = List(IdcStopBits);
  stopBits->clear();
  AddString(stopBits, "1");
  AddString(stopBits, "2");

  QComboBox* flow = List(IdcFlowControl);
  flow->clear();
  AddString(flow, none);
  AddString(flow, "DTR/DSR");

  List(IdcPort)->setCurrentIndex(0);
  baud->setCurrentIndex(6);
  dataBits->setCurrentIndex(serial ? 1 : 0);
  parity->setCurrentIndex(0);
  stopBits->setCurrentIndex(0);
  flow->setCurrentIndex(0);

  for (int id : {IdcBaud, IdcDataBits, IdcParity, IdcStopBits}) EnableItem(id, serial);
  // Flow control is never enabled, so it stays at none.
  EnableItem(IdcFlowControl, false);
}

void CMirelUtilityDlg::OnInterfaceChanged() {
  // Every interface starts from all four fields hidden and shows only its own.
  for (int id : {IdcPort, IdcBaud, IdcTcpPort, IdcIpAddress}) ShowItem(id, false);
  const QString portLabel = CResourceSource::LoadString(kStrPort) + " :";
  QComboBox* ports = List(IdcPort);

  switch (List(IdcInterface)->currentIndex()) {
    case 0:
    case 1: {
      const bool serial = List(IdcInterface)->currentIndex() == 0;
      ShowItem(IdcPort, true);
      ShowItem(IdcBaud, true);
      SetDlgItemText(IdcPortLabel, portLabel);
      ports->clear();
      std::vector<XStringA> names;
      // The fixed edition lists COM1 to COM<kFixedComPorts> without asking the system.
      if (GetEdition().fixedComList) {
        for (int n = 1; n <= kFixedComPorts; ++n) {
          XStringA name;
          name.Format("COM%d", n);
          names.push_back(name);
        }
      } else {
        names = serial ? ListSerialPorts() : ListBluetoothPorts();
        // With no Bluetooth ports, the prompt becomes the list's only entry.
        if (!serial && names.empty()) AddString(ports, "Please select a port.");
      }
      for (const XStringA& name : names) AddString(ports, ToQ(name));
      FillLineLists(serial);
      break;
    }
    case 2: {
      ShowItem(IdcPort, true);
      ShowItem(IdcBaud, true);
      SetDlgItemText(IdcPortLabel, portLabel);
      ports->clear();
      m_usbPaths.clear();
      std::vector<XStringA> names;
      // The return value is how many printers were found but could not be opened; it chooses the
      // message below.
      const int refused = ListUsbPrinters(names, m_usbPaths);
      for (const XStringA& name : names) AddString(ports, ToQ(name));
      ports->setCurrentIndex(0);
      for (int id : {IdcBaud, IdcDataBits, IdcParity, IdcStopBits, IdcFlowControl}) EnableItem(id, false);
      // With no usable printer, the window falls back to serial and rebuilds; the inner call
      // cannot come back here, since index 0 is serial.
      if (m_usbPaths.empty()) {
        // A printer is there but the user may not open it: say why.
        MessageBox(CResourceSource::LoadString(refused > 0 ? kStrUsbNoPermission : kStrNoUsbPrinter), MbOk);
        List(IdcInterface)->setCurrentIndex(0);
        OnInterfaceChanged();
      }
      break;
    }
    case 3:
      ShowItem(IdcTcpPort, true);
      ShowItem(IdcIpAddress, true);
      SetDlgItemText(IdcPortLabel, "IP : ");
      // These defaults replace what was typed each time TCP/IP is chosen; RestoreSavedChoices then
      // puts the stored address back.
      SetDlgItemText(IdcIpAddress, "0.0.0.0");
      SetDlgItemText(IdcTcpPort, "9100");
      for (int id : {IdcDataBits, IdcParity, IdcStopBits, IdcFlowControl}) EnableItem(id, false);
      break;
    default:
      break;
  }
}

// Selects stored values in the freshly built lists; a value that is not listed leaves the default
// selection in place.
void CMirelUtilityDlg::RestoreSavedChoices(int savedInterface) {
  QComboBox* ports = List(IdcPort);
  switch (savedInterface) {
    case 0:
    case 1: {
      const QString port = ToQ(m_settings.port);
      for (int i = 0; i < ports->count(); ++i) {
        if (ports->itemText(i) == port) {
          ports->setCurrentIndex(i);
          break;
        }
      }
      QComboBox* baud = List(IdcBaud);
      for (int i = 0; i < baud->count(); ++i) {
        if (baud->itemText(i).toInt() == m_settings.baud) {
          baud->setCurrentIndex(i);
          break;
        }
      }
      QComboBox* parity = List(IdcParity);
      const int parityIndex = m_settings.parity;
      if (parityIndex >= 0 && parityIndex < parity->count()) parity->setCurrentIndex(parityIndex);
      QComboBox* stopBits = List(IdcStopBits);
      // Matches ReadControls: a stored 2 selects index 1 ("2"), and 0 selects index 0 ("1").
      const int stopIndex = m_settings.stopBits == 2 ? 1 : m_settings.stopBits;
      if (stopIndex >= 0 && stopIndex < stopBits->count()) stopBits->setCurrentIndex(stopIndex);
      List(IdcFlowControl)->setCurrentIndex(0);
      break;
    }
    case 2: {
      // For USB the stored port is a device path; its place in m_usbPaths is also its place in the
      // port list, since both were filled together.
      const int at = FindUsbPrinter(m_usbPaths, m_settings.port.Str());
      if (at >= 0 && at < ports->count()) ports->setCurrentIndex(at);
      break;
    }
    case 3: {
      SetDlgItemText(IdcIpAddress, ShownAddress(m_settings.NetworkAddress()));
      break;
    }
    default:
      break;
  }
}

// Always returns false, so a caller can return its result as its own refusal.
bool CMirelUtilityDlg::RefuseField(int id, int textId) {
  MessageBox(CResourceSource::LoadString(textId), MbOk | MbIconExclamation);
  QWidget* field = GetDlgItem(id);
  field->setFocus();
  if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
  return false;
}

// Copies the controls of the selected interface into m_settings; false only when a TCP/IP field is
// refused.
bool CMirelUtilityDlg::ReadControls() {
  const int selected = List(IdcInterface)->currentIndex();
  switch (selected) {
    case 0:
    case 1:
      m_settings.port = FromQ(List(IdcPort)->currentText());
      m_settings.baud = List(IdcBaud)->currentText().toInt();
      m_settings.dataBits = List(IdcDataBits)->currentText().toInt();
      m_settings.parity = List(IdcParity)->currentIndex();
      // The stop bits are stored as 0 or 2, never 1.
      m_settings.stopBits = List(IdcStopBits)->currentIndex() != 0 ? 2 : 0;
      m_settings.flowControl = List(IdcFlowControl)->currentIndex();
      break;
    case 2: {
      const int at = List(IdcPort)->currentIndex();
      // With no valid selection, the port is empty.
      m_settings.port = (at >= 0 && at < static_cast<int>(m_usbPaths.size())) ? XStringA(m_usbPaths[at]) : XStringA();
      break;
    }
    case 3: {
      // Both fields are checked before anything is taken, so a refused
      // field leaves the record as it was.
      std::string address;
      int tcpPort = 0;
      if (!ReadDecimalAddress(GetDlgItemText(IdcIpAddress).toStdString(), address))
        return RefuseField(IdcIpAddress, kStrBadAddress);
      if (!ReadTcpPortNumber(GetDlgItemText(IdcTcpPort).toStdString(), tcpPort))
        return RefuseField(IdcTcpPort, kStrBadTcpPort);
      m_settings.port.Format("NET%s", address.c_str());
      m_settings.baud = tcpPort;
      break;
    }
    default:
      break;
  }
  // Set for every interface, including an unknown index, and copied to the pending settings of the
  // identification helper.
  m_settings.interfaceCode = selected;
  m_util.m_pendingSettings.interfaceCode = selected;
  return true;
}

QString CMirelUtilityDlg::StoreNotWritableText() {
  QString text = CResourceSource::LoadString(kStrSettingsReadOnly);
  if (text.isEmpty()) text = kSettingsReadOnlyText;
  // %1 becomes the path of the machine's settings store.
  return text.replace("%1", QString::fromStdString(platform::SettingsStore::Machine().Path()));
}

bool CMirelUtilityDlg::StoreSettings() {
  if (WriteStoredConnection(m_settings, List(IdcInterface)->currentIndex())) return true;
  // The store keeps the connection stored before; the window stays open
  // with the user's choice, for another Exit or Escape.
  MessageBox(StoreNotWritableText(), MbOk | MbIconExclamation);
  return false;
}

void CMirelUtilityDlg::OnCommand(int id, int code) {
  if (id == IdcInterface && code == NotifySelChange) {
    OnInterfaceChanged();
    return;
  }
  // The flag is held only for the launcher's call, so while a tool runs this handler, OnOK,
  // OnCancel and OnClose all return at once. A button with no launcher, or an empty one, does
  // nothing.
  if (code == NotifyClicked && (id == IdcVmsm || id == IdcNvManager || id == IdcFileTransfer)) {
    if (m_toolRunning) return;
    auto it = Launchers().find(id);
    if (it != Launchers().end() && it.value()) {
      m_toolRunning = true;
      it.value()(m_host);
      m_toolRunning = false;
    }
    return;
  }
  CDialog::OnCommand(id, code);
}

void CMirelUtilityDlg::OnOK() {
  if (m_toolRunning) return;
  // A refused field keeps the window open with nothing stored.
  if (!ReadControls()) return;
  if (!StoreSettings()) return;
  EndDialog(IdOk);
}

void CMirelUtilityDlg::OnCancel() {
  if (m_toolRunning) return;
  CDialog::OnCancel();
}

void CMirelUtilityDlg::OnClose() {
  if (m_toolRunning) return;
  // An open device is closed before the window ends.
  if (m_util.m_dev.IsOpen()) m_util.m_dev.Close();
  EndDialog(IdCancel);
}

void CMirelUtilityDlg::OnSysCommand(int commandId) {
  // The low four bits are masked off before the command is compared.
  if ((commandId & 0xFFF0) == kAboutCommand) {
    CAboutDlg about(this);
    about.DoModal();
  }
}
