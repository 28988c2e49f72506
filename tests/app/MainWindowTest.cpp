/*
 * Drives the main connection window through its widgets and checks what it shows and what its exit
 * paths write to the settings store. gtest builds a fresh MainWindow fixture for each test: an
 * AppTestEnv with serial links COM1 and COM3, and a scripted prompt that records each message box
 * in prompt.shown. A test creates a CMirelUtilityDlg, changes its lists with ChooseEntry or typed
 * keys, and ends it with Exit, Escape or the close box. It then reads stored values back with
 * Dword and Text. EitherEdition reruns two tests under ClassicEdition, and ScriptedApp stands in
 * for the main window run so InitInstance can be checked without a user.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <optional>

#include "AppTestEnv.h"
#include "app/MirelUtilityApp.h"
#include "app/MirelUtilityDlg.h"
#include "foundation/Registry.h"
#include "link/AppFlags.h"
#include "link/PortLists.h"
#include "printersim/Simulator.h"
#include "resources/ResourceSource.h"
#include "tests/classic/ClassicEdition.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StoreBlockers.h"

namespace {

class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from the program's own templates and strings, so a test that switches to a
    // folder pack and stops early cannot leave the next one reading that pack.
    CResourceSource::UseProgram();
    // COM1 and COM3 are the names the first-run test expects in the serial list.
    env.AddComLink(1, pty1);
    env.AddComLink(3, pty3);
  }

  // The serial list of this machine: the test's links and any real ports.
  static QStringList SerialNames() {
    QStringList names;
    // The order of ListSerialPorts is kept, so comparing this list with the port list also checks
    // the order of the entries.
    for (const XStringA& n : ListSerialPorts()) names << QString::fromStdString(n.Str());
    return names;
  }
  QComboBox* List(CMirelUtilityDlg& d, int id) { return d.Item<QComboBox>(id); }
  bool Shown(CMirelUtilityDlg& d, int id) { return !d.GetDlgItem(id)->isHidden(); }
  bool Enabled(CMirelUtilityDlg& d, int id) { return d.GetDlgItem(id)->isEnabled(); }
  // The check is EXPECT rather than ASSERT, so a missing value fails the test but returns 0 and
  // lets the remaining checks run. The name is streamed so the failure shows which value was
  // missing.
  std::uint32_t Dword(const char* name) {
    std::uint32_t v = 0;
    EXPECT_TRUE(ReadRegDword(kVelmaraKey, name, v)) << name;
    return v;
  }
  // A missing value fails the test the same way and yields an empty string.
  std::string Text(const char* name) {
    XStringA v;
    EXPECT_TRUE(ReadRegString(kVelmaraKey, name, v)) << name;
    return v.Str();
  }
  // Shows the window and makes it the active one, as on a desktop, so that
  // key presses and the focus behave as for a user.
  static bool ShowActive(CMirelUtilityDlg& d) {
    d.show();
    d.activateWindow();
    // This returns false if the window never becomes active. Callers assert on it, so no key press
    // is sent to a window without focus.
    return QTest::qWaitForWindowActive(&d);
  }
  // Replaces the text of an edit field by typing, as the user does (the
  // field's validator sees every key).
  static void TypeInto(CMirelUtilityDlg& d, int id, const QString& text) {
    auto* field = d.Item<QLineEdit>(id);
    field->setFocus();
    field->clear();
    // Characters the validator refuses are dropped, so the field can end up holding less than
    // text. The TCP/IP test checks the address field afterwards for that reason.
    QTest::keyClicks(field, text);
  }

  // Members are built in this order and destroyed in reverse, so the environment outlives the
  // links and the prompt.
  AppTestEnv env;
  Pty pty1, pty3;
  // This records each message box the code under test raises as an entry with text, caption and
  // style, instead of showing it.
  CScriptedPrompt prompt;
};

// With an empty store the window opens on Serial with the first port and 115200 8-NONE-1, and no
// message is raised.
TEST_F(MainWindow, FirstRunShowsSerialDefaults) {
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.windowTitle(), "Velmara for POS V2.0.0");
  EXPECT_EQ(dlg.GetDlgItemText(IdcDescription),
            " * Select Menu \n This application is Velmara. You can change communication setting, code page and "
            "download NV image, etc.");
  EXPECT_EQ(Entries(List(dlg, IdcInterface)), (QStringList{"Serial / RS232C", "Bluetooth", "USB", "TCP/IP"}));
  EXPECT_EQ(List(dlg, IdcInterface)->currentIndex(), 0);
  EXPECT_EQ(dlg.GetDlgItemText(IdcPortLabel), "Port :");
  EXPECT_EQ(Entries(List(dlg, IdcPort)), SerialNames());
  EXPECT_TRUE(SerialNames().contains("COM1"));
  EXPECT_TRUE(SerialNames().contains("COM3"));
  EXPECT_EQ(List(dlg, IdcPort)->currentIndex(), 0);
  EXPECT_EQ(List(dlg, IdcBaud)->currentText(), "115200");
  EXPECT_EQ(Entries(List(dlg, IdcDataBits)), (QStringList{"7", "8"}));
  EXPECT_EQ(List(dlg, IdcDataBits)->currentText(), "8");
  EXPECT_EQ(Entries(List(dlg, IdcParity)), (QStringList{"NONE", "ODD", "EVEN"}));
  EXPECT_EQ(List(dlg, IdcParity)->currentIndex(), 0);
  EXPECT_EQ(List(dlg, IdcStopBits)->currentText(), "1");
  EXPECT_EQ(List(dlg, IdcFlowControl)->currentText(), "NONE");
  // On Serial the flow control list stays disabled, while the other four line lists are enabled.
  EXPECT_FALSE(Enabled(dlg, IdcFlowControl));
  for (int id : {IdcBaud, IdcDataBits, IdcParity, IdcStopBits}) EXPECT_TRUE(Enabled(dlg, id)) << id;
  EXPECT_TRUE(Shown(dlg, IdcPort));
  EXPECT_FALSE(Shown(dlg, IdcIpAddress));
  EXPECT_FALSE(Shown(dlg, IdcTcpPort));
  // The store has no ShowStatistics value here, and the global reads 0.
  EXPECT_EQ(showStatistics, 0);
  EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(MainWindow, SwitchingInterfacesRebuildsTheLists) {
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  const int lineLists[] = {IdcBaud, IdcDataBits, IdcParity, IdcStopBits, IdcFlowControl};

  // Bluetooth: no rfcomm port here, so the one placeholder entry.
  ChooseEntry(List(dlg, IdcInterface), 1);
  // With no Bluetooth port the list holds only the placeholder, which stays selected.
  EXPECT_EQ(Entries(List(dlg, IdcPort)), (QStringList{"Please select a port."}));
  EXPECT_EQ(List(dlg, IdcPort)->currentIndex(), 0);
  EXPECT_EQ(Entries(List(dlg, IdcDataBits)), (QStringList{"8"}));
  EXPECT_EQ(List(dlg, IdcBaud)->currentText(), "115200");
  // All five line lists are disabled for Bluetooth, baud included, even though it still shows
  // 115200.
  for (int id : lineLists) EXPECT_FALSE(Enabled(dlg, id)) << id;

  // TCP/IP: address and TCP port replace the port and baud lists.
  ChooseEntry(List(dlg, IdcInterface), 3);
  EXPECT_TRUE(Shown(dlg, IdcIpAddress));
  EXPECT_TRUE(Shown(dlg, IdcTcpPort));
  EXPECT_FALSE(Shown(dlg, IdcPort));
  EXPECT_FALSE(Shown(dlg, IdcBaud));
  // The port label is reused for the address and becomes "IP : " with a trailing space. The baud
  // label keeps its text while the baud list is hidden.
  EXPECT_EQ(dlg.GetDlgItemText(IdcPortLabel), "IP : ");
  EXPECT_EQ(dlg.GetDlgItemText(IdcBaudLabel), "Baud Rate :");
  EXPECT_EQ(dlg.GetDlgItemText(IdcIpAddress), "0.0.0.0");
  EXPECT_EQ(dlg.GetDlgItemText(IdcTcpPort), "9100");
  // Each line list other than baud stays disabled on TCP/IP.
  for (int id : {IdcDataBits, IdcParity, IdcStopBits, IdcFlowControl}) EXPECT_FALSE(Enabled(dlg, id)) << id;

  // Back to Serial: the serial lists again, line lists enabled.
  ChooseEntry(List(dlg, IdcInterface), 0);
  EXPECT_EQ(Entries(List(dlg, IdcPort)), SerialNames());
  EXPECT_EQ(Entries(List(dlg, IdcDataBits)), (QStringList{"7", "8"}));
  EXPECT_EQ(dlg.GetDlgItemText(IdcPortLabel), "Port :");
  EXPECT_TRUE(Enabled(dlg, IdcBaud));
  EXPECT_FALSE(Enabled(dlg, IdcFlowControl));
  EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(MainWindow, UsbWithoutPrinterFallsBackToSerial) {
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  // The environment has no USB printer here, so choosing USB raises one message and the window
  // switches itself back to Serial.
  ChooseEntry(List(dlg, IdcInterface), 2);
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].text, "Not connected USB printer!");
  EXPECT_EQ(prompt.shown[0].caption, "Velmara");
  // Only the low four bits of the style are compared with MbOk, so any other bits set in the style
  // do not affect this check.
  EXPECT_EQ(prompt.shown[0].style & 0x0Fu, unsigned(MbOk));
  EXPECT_EQ(List(dlg, IdcInterface)->currentIndex(), 0);
  EXPECT_EQ(Entries(List(dlg, IdcPort)), SerialNames());
  EXPECT_TRUE(Enabled(dlg, IdcBaud));
}

TEST_F(MainWindow, ExitStoresSerialChoicesAndRestartRestoresThem) {
  {
    CMirelUtilityDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    ChooseEntry(List(dlg, IdcPort), List(dlg, IdcPort)->findText("COM3"));
    // Index 2 of the baud list is 9600, stored as 9600. Data bits index 0 is 7, parity index 2 is
    // EVEN (stored 2), and stop bits index 1 is "2" (stored 2).
    ChooseEntry(List(dlg, IdcBaud), 2);
    ChooseEntry(List(dlg, IdcDataBits), 0);
    ChooseEntry(List(dlg, IdcParity), 2);
    ChooseEntry(List(dlg, IdcStopBits), 1);
    QTest::keyClick(&dlg, Qt::Key_Return);  // Enter presses Exit
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.DialogResult(), IdOk);
  }
  EXPECT_EQ(Dword("uPortType"), 0u);
  EXPECT_EQ(Text("uPort"), "COM3");
  EXPECT_EQ(Dword("uBaudrate"), 9600u);
  EXPECT_EQ(Dword("uDatabit"), 7u);
  EXPECT_EQ(Dword("uParity"), 2u);
  EXPECT_EQ(Dword("uStopbit"), 2u);
  EXPECT_EQ(Dword("uFlowcontrol"), 0u);

  // This is written before the second window starts, so its start reads 1 into showStatistics. It
  // is set back to 0 at the end of the test.
  WriteRegDword(kVelmaraKey, "ShowStatistics", 1);
  CMirelUtilityDlg again;
  ASSERT_TRUE(again.Create());
  EXPECT_EQ(List(again, IdcPort)->currentText(), "COM3");
  EXPECT_EQ(List(again, IdcBaud)->currentText(), "9600");
  EXPECT_EQ(List(again, IdcDataBits)->currentText(), "8");  // data bits are not restored
  EXPECT_EQ(List(again, IdcParity)->currentText(), "EVEN");
  EXPECT_EQ(List(again, IdcStopBits)->currentText(), "2");
  EXPECT_EQ(showStatistics, 1);
  EXPECT_EQ(connectLikeSerial, 1);  // absent value reads as 1
  WriteRegDword(kVelmaraKey, "ShowStatistics", 0);
}

// Exit while another program holds the settings store: the user is told,
// the window stays open with the choice made, and the store keeps the whole
// connection stored before; Exit once the store is free stores the new one.
TEST_F(MainWindow, ExitWithTheStoreBusyKeepsTheWindowAndTheStoredConnection) {
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  // The window must be active for the Return key to reach it as the Exit button.
  ASSERT_TRUE(ShowActive(dlg));
  ChooseEntry(List(dlg, IdcPort), List(dlg, IdcPort)->findText("COM1"));
  QTest::keyClick(&dlg, Qt::Key_Return);
  // The first Exit stores COM1 with the default 115200 baud. These are the values a refused Exit
  // must leave in place.
  ASSERT_TRUE(dlg.IsEnded());

  CMirelUtilityDlg again;
  ASSERT_TRUE(again.Create());
  ASSERT_TRUE(ShowActive(again));
  ChooseEntry(List(again, IdcPort), List(again, IdcPort)->findText("COM3"));
  ChooseEntry(List(again, IdcBaud), 2);
  {
    // While other holds the store's lock, Exit cannot write. The lock is released when the block
    // ends, before the checks run.
    StoreLockHolder other(env.Registry());
    ASSERT_TRUE(other.Held());
    QTest::keyClick(&again, Qt::Key_Return);
  }
  EXPECT_FALSE(again.IsEnded());
  EXPECT_EQ(List(again, IdcPort)->currentText(), "COM3");
  // Both port and baud keep their old values, so a refused Exit writes none of the new connection.
  EXPECT_EQ(Text("uPort"), "COM1");
  EXPECT_EQ(Dword("uBaudrate"), 115200u);
  ASSERT_EQ(prompt.shown.size(), 1u);
  // The message names the store's path, with CRLF line breaks around it.
  EXPECT_EQ(prompt.shown[0].text, "The settings store cannot be written:\r\n" + QString::fromStdString(env.Registry()) +
                                      "\r\nChanged communication settings will not be kept.");
  EXPECT_EQ(prompt.shown[0].style, unsigned(MbOk | MbIconExclamation));

  // A second Return once the lock is free stores COM3 and 9600 and closes the window.
  QTest::keyClick(&again, Qt::Key_Return);
  EXPECT_TRUE(again.IsEnded());
  EXPECT_EQ(Text("uPort"), "COM3");
  EXPECT_EQ(Dword("uBaudrate"), 9600u);
}

TEST_F(MainWindow, ExitStoresOneStopBitAsZero) {
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  // Clicking Exit on a window that was never changed stores the defaults. One stop bit is stored
  // as 0 and parity NONE as 0.
  QTest::mouseClick(dlg.GetDlgItem(IdOk), Qt::LeftButton);
  EXPECT_EQ(Dword("uStopbit"), 0u);
  EXPECT_EQ(Dword("uParity"), 0u);
  // value(0) gives an empty string instead of failing when no serial port exists.
  EXPECT_EQ(Text("uPort"), SerialNames().value(0).toStdString());
  EXPECT_EQ(Dword("uBaudrate"), 115200u);
}

TEST_F(MainWindow, UsbExitStoresTheDevicePathAndRestartSelectsIt) {
  // Each call adds a fake USB printer and returns its device path. These paths are what the window
  // must store, not the list text.
  const std::string first = env.AddUsbPrinter(0);
  const std::string second = env.AddUsbPrinter(1);
  {
    CMirelUtilityDlg dlg;
    ASSERT_TRUE(dlg.Create());
    ChooseEntry(List(dlg, IdcInterface), 2);
    EXPECT_TRUE(prompt.shown.empty());
    // Entries are numbered from 01 in the order the printers were added, and m_usbPaths holds the
    // matching paths in the same order.
    EXPECT_EQ(Entries(List(dlg, IdcPort)), (QStringList{"USB01", "USB02"}));
    EXPECT_EQ(dlg.m_usbPaths, (std::vector<std::string>{first, second}));
    for (int id : {IdcBaud, IdcDataBits, IdcParity, IdcStopBits, IdcFlowControl}) EXPECT_FALSE(Enabled(dlg, id)) << id;
    ChooseEntry(List(dlg, IdcPort), 1);
    // The hand-over copies the current choice into m_pendingSettings. For USB the port is the
    // device path of the selected entry, and the interface code is 2.
    ASSERT_TRUE(dlg.ToolHost().HandOverConnection());
    EXPECT_EQ(dlg.m_util.m_pendingSettings.port.Str(), second);
    EXPECT_EQ(dlg.m_util.m_pendingSettings.interfaceCode, 2);
    QTest::mouseClick(dlg.GetDlgItem(IdOk), Qt::LeftButton);
  }
  // The stored type is the interface list index (2) and the stored port is the second printer's
  // path. The restart then selects USB02 from them.
  EXPECT_EQ(Dword("uPortType"), 2u);
  EXPECT_EQ(Text("uPort"), second);

  CMirelUtilityDlg again;
  ASSERT_TRUE(again.Create());
  EXPECT_EQ(List(again, IdcInterface)->currentIndex(), 2);
  EXPECT_EQ(List(again, IdcPort)->currentText(), "USB02");
}

TEST_F(MainWindow, UsbPrinterWithoutRightsIsExplained) {
  // The test is skipped where the fake device tree cannot make an open fail.
  if (!FakeDeviceTree::CanRefuse()) GTEST_SKIP() << "no way to refuse an open here";
  // The printer node exists but refuses to open. The window then explains the missing right and
  // returns to Serial instead of listing the printer.
  env.Tree().AddPrinter(0, AppTestEnv::UsbPrinterIds(0), FakeDeviceTree::NodeKind::Refusing);
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  ChooseEntry(List(dlg, IdcInterface), 2);
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_TRUE(prompt.shown[0].text.startsWith("A USB printer is connected, but this user has no right to use it."))
      << prompt.shown[0].text.toStdString();
  EXPECT_EQ(prompt.shown[0].caption, "Velmara");
  EXPECT_EQ(List(dlg, IdcInterface)->currentIndex(), 0);
}

TEST_F(MainWindow, UsbDeviceNodeStoredBeforeIsSelected) {
  env.AddUsbPrinter(0);
  const std::string second = env.AddUsbPrinter(1);
  WriteRegDword(kVelmaraKey, "uPortType", 2);
  // The stored value is the lp1 node under the fake tree, not the string AddUsbPrinter returned.
  // The window still selects USB02 and hands over second, so the stored node is matched to the
  // listed printer.
  WriteRegString(kVelmaraKey, "uPort", XStringA((env.Tree().Dev() / "usb" / "lp1").string()));
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(List(dlg, IdcPort)->currentText(), "USB02");
  ASSERT_TRUE(dlg.ToolHost().HandOverConnection());
  EXPECT_EQ(dlg.m_util.m_pendingSettings.port.Str(), second);
}

// There are no tool windows yet: the launcher below does what each tool
// does first (hand over the settings, apply them, open the connection,
// identify the printer). Pressing the tool button with USB chosen must reach
// the simulated printer behind the fake USB device.
TEST_F(MainWindow, ToolButtonWithUsbReachesThePrinter) {
  printersim::Simulator printer;
  // This returns the terminal path the simulated printer listens on, or an empty string if it
  // could not start.
  const std::string slave = printer.StartPty();
  ASSERT_FALSE(slave.empty());
  // The fake USB device is backed by the simulator's terminal, so opening the USB port reaches the
  // simulated printer.
  const std::string path = env.AddUsbPrinter(0, slave);

  int result = -1;
  std::string openedPath;
  // The launcher is set on the class and captures this test's locals by reference. It is cleared
  // right after the click so no later test can call it once those locals are gone.
  CMirelUtilityDlg::SetToolLauncher(IdcVmsm, [&](CToolHost& host) {
    // Any early return leaves result at -1 and openedPath empty, which fails the checks below.
    if (!host.HandOverConnection()) return;
    CCommonUtil& util = host.Identification();
    util.ApplySettings();
    if (!util.m_dev.Open()) return;
    openedPath = util.m_dev.m_settings.port.Str();
    result = util.CheckPrinter(CheckModelName);
    // The launcher closes the device itself, so the last check can show the window leaves no
    // connection open.
    util.m_dev.Close();
  });
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.show();
  ChooseEntry(List(dlg, IdcInterface), 2);
  EXPECT_TRUE(prompt.shown.empty());
  EXPECT_EQ(Entries(List(dlg, IdcPort)), QStringList{"USB01"});
  QTest::mouseClick(dlg.GetDlgItem(IdcVmsm), Qt::LeftButton);
  CMirelUtilityDlg::SetToolLauncher(IdcVmsm, nullptr);

  EXPECT_EQ(openedPath, path);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dlg.m_util.m_model, ModelElm);
  // Identifying the model costs exactly one command to the printer.
  EXPECT_EQ(printer.CommandLog(), (std::vector<std::string>{"GS I C"}));
  EXPECT_FALSE(dlg.m_util.m_dev.IsOpen());
}

TEST_F(MainWindow, TcpIpRestoresTheAddressButNotThePortNumber) {
  WriteRegDword(kVelmaraKey, "uPortType", 3);
  // A TCP/IP port is stored as NET followed by the address. The stored 9000 is not restored: the
  // field shows 9100, and 9100 is handed over as the baud.
  WriteRegString(kVelmaraKey, "uPort", "NET10.0.0.5");
  WriteRegDword(kVelmaraKey, "uBaudrate", 9000);
  WriteRegDword(kVelmaraKey, "connectLikeSerial", 0);
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(List(dlg, IdcInterface)->currentIndex(), 3);
  EXPECT_EQ(dlg.GetDlgItemText(IdcIpAddress), "10.0.0.5");
  EXPECT_EQ(dlg.GetDlgItemText(IdcTcpPort), "9100");
  EXPECT_EQ(connectLikeSerial, 0);
  ASSERT_TRUE(dlg.ToolHost().HandOverConnection());
  EXPECT_EQ(dlg.m_util.m_pendingSettings.port.Str(), "NET10.0.0.5");
  EXPECT_EQ(dlg.m_util.m_pendingSettings.baud, 9100);
  EXPECT_EQ(dlg.m_util.m_pendingSettings.interfaceCode, 3);
  // The global keeps its value across tests, so it is set back to 1, the value an absent entry
  // gives.
  connectLikeSerial = 1;
}

// What Exit does with the TCP/IP fields: a refused row shows its message,
// keeps the window open with the focus on the field and leaves the earlier
// settings in the store; an accepted row is stored in its plain decimal form
// (leading zeros are decimal, never octal).
TEST_F(MainWindow, TcpIpFieldsAreCheckedBeforeAnythingIsStored) {
  // kNone (0) marks an accepted row. Otherwise refused holds the id of the field expected to get
  // the focus.
  constexpr int kAddress = IdcIpAddress, kPort = IdcTcpPort, kNone = 0;
  struct Row {
    const char* address;
    const char* port;
    int refused;         // field refused, or kNone
    const char* stored;  // "uPort" after Exit when accepted
    std::uint32_t baud;  // "uBaudrate" after Exit when accepted
  };
  const Row rows[] = {
      {"192.168.001.010", "9100", kNone, "NET192.168.1.10", 9100},
      {"010.0.0.1", "9100", kNone, "NET10.0.0.1", 9100},
      {"0.0.0.0", "1", kNone, "NET0.0.0.0", 1},
      {"255.255.255.255", "65535", kNone, "NET255.255.255.255", 65535},
      {"000.00.0.007", "09100", kNone, "NET0.0.0.7", 9100},
      {"999.1.1.1", "9100", kAddress, nullptr, 0},
      {"256.1.1.1", "9100", kAddress, nullptr, 0},
      {"1.2.3.", "9100", kAddress, nullptr, 0},
      {"10.1", "9100", kAddress, nullptr, 0},
      {"07.1", "9100", kAddress, nullptr, 0},
      {"1..2.3", "9100", kAddress, nullptr, 0},
      {"", "9100", kAddress, nullptr, 0},
      {"1.2.3.4", "-5", kPort, nullptr, 0},
      {"1.2.3.4", "70000", kPort, nullptr, 0},
      {"1.2.3.4", "0", kPort, nullptr, 0},
      {"1.2.3.4", "", kPort, nullptr, 0},
      {"1.2.3.4", "abc", kPort, nullptr, 0},
      {"1.2.3.4", "9100abc", kPort, nullptr, 0},
      {"1.2.3.4", "99999999999999999999", kPort, nullptr, 0},
      {"256.1.1.1", "0", kAddress, nullptr, 0},  // the address is looked at first
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.address) + " port " + row.port);
    // Earlier settings that a refused Exit must leave as they are.
    WriteRegDword(kVelmaraKey, "uPortType", 3);
    WriteRegString(kVelmaraKey, "uPort", "NET10.9.8.7");
    WriteRegDword(kVelmaraKey, "uBaudrate", 4242);
    prompt.shown.clear();

    CMirelUtilityDlg dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(ShowActive(dlg));
    TypeInto(dlg, IdcIpAddress, row.address);
    TypeInto(dlg, IdcTcpPort, row.port);
    // The address field holds exactly what was typed, so refusals come from Exit's check and not
    // from the field's validator.
    EXPECT_EQ(dlg.GetDlgItemText(IdcIpAddress), row.address);
    QTest::mouseClick(dlg.GetDlgItem(IdOk), Qt::LeftButton);

    if (row.refused == kNone) {
      EXPECT_TRUE(prompt.shown.empty());
      EXPECT_TRUE(dlg.IsEnded());
      EXPECT_EQ(dlg.DialogResult(), IdOk);
      EXPECT_EQ(Dword("uPortType"), 3u);
      EXPECT_EQ(Text("uPort"), row.stored);
      EXPECT_EQ(Dword("uBaudrate"), row.baud);
      continue;
    }
    ASSERT_EQ(prompt.shown.size(), 1u);
    // The expected text comes from string resources 252 and 253. The emptiness check keeps the
    // comparison from passing on two empty strings.
    const QString expected = CResourceSource::LoadString(row.refused == kAddress ? 252 : 253);
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(prompt.shown[0].text, expected);
    EXPECT_EQ(prompt.shown[0].caption, "Velmara");
    EXPECT_EQ(prompt.shown[0].style & 0x0Fu, unsigned(MbOk));
    EXPECT_FALSE(dlg.IsEnded());
    // A refusal moves the focus to the refused field.
    EXPECT_EQ(QApplication::focusWidget(), dlg.GetDlgItem(row.refused));
    EXPECT_EQ(Text("uPort"), "NET10.9.8.7");
    EXPECT_EQ(Dword("uBaudrate"), 4242u);
    // A tool gets nothing either.
    const XStringA pending = dlg.m_util.m_pendingSettings.port;
    // The hand-over is refused as well and raises a second message. The pending settings keep the
    // port and the serial interface they had before.
    EXPECT_FALSE(dlg.ToolHost().HandOverConnection());
    EXPECT_EQ(dlg.m_util.m_pendingSettings.port.Str(), pending.Str());
    EXPECT_EQ(dlg.m_util.m_pendingSettings.interfaceCode, InterfaceSerial);
    EXPECT_EQ(prompt.shown.size(), 2u);
  }
  // The window stays usable: mended fields are stored.
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(ShowActive(dlg));
  TypeInto(dlg, IdcTcpPort, "9100abc");
  QTest::mouseClick(dlg.GetDlgItem(IdOk), Qt::LeftButton);
  ASSERT_FALSE(dlg.IsEnded());
  TypeInto(dlg, IdcTcpPort, "9101");
  QTest::mouseClick(dlg.GetDlgItem(IdOk), Qt::LeftButton);
  EXPECT_TRUE(dlg.IsEnded());
  EXPECT_EQ(Text("uPort"), "NET10.9.8.7");
  EXPECT_EQ(Dword("uBaudrate"), 9101u);
}

TEST_F(MainWindow, DamagedStoredValuesFallBackToDefaults) {
  // Type 9 is outside the four interfaces and parity 77 outside the three entries, so both lists
  // fall back to index 0.
  WriteRegDword(kVelmaraKey, "uPortType", 9);
  WriteRegString(kVelmaraKey, "uPort", "NET999.1.2.3");
  WriteRegDword(kVelmaraKey, "uParity", 77);
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(List(dlg, IdcInterface)->currentIndex(), 0);
  EXPECT_EQ(List(dlg, IdcParity)->currentIndex(), 0);

  WriteRegDword(kVelmaraKey, "uPortType", 3);
  CMirelUtilityDlg tcp;
  ASSERT_TRUE(tcp.Create());
  EXPECT_EQ(tcp.GetDlgItemText(IdcIpAddress), "0.0.0.0");
}

// What velmara-classic's window does as the main program's does: the same
// window under the older build's edition, templates and tools.
enum class Edition { Main, Classic };

class EitherEdition : public MainWindow, public testing::WithParamInterface<Edition> {
 protected:
  void SetUp() override {
    // The base SetUp runs first, so the links and the program's resources exist before the classic
    // edition starts.
    MainWindow::SetUp();
    if (GetParam() == Edition::Classic) classic_.emplace();
  }
  // The classic edition ends here, before the fixture object is destroyed.
  void TearDown() override { classic_.reset(); }

  std::optional<ClassicEdition> classic_;
};

TEST_P(EitherEdition, EscapeAndCloseBoxStoreNothing) {
  {
    CMirelUtilityDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    // Changing a choice before Escape shows that changes made in the window are still not stored.
    ChooseEntry(List(dlg, IdcPort), 1);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.DialogResult(), IdCancel);
  }
  {
    CMirelUtilityDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    EXPECT_TRUE(dlg.close());
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.DialogResult(), IdCancel);
  }
  std::uint32_t v = 0;
  // Both reads fail, so neither the Escape path nor the close box wrote a connection.
  EXPECT_FALSE(ReadRegDword(kVelmaraKey, "uPortType", v));
  XStringA port;
  EXPECT_FALSE(ReadRegString(kVelmaraKey, "uPort", port));
}

TEST_P(EitherEdition, CloseBoxClosesAConnectionAToolLeftOpen) {
  printersim::Options options;
  // The simulator's link is placed in the environment's com folder with number 7, so it is listed
  // as COM7.
  options.comLinkDir = env.Root() + "/com";
  options.comLinkNumber = 7;
  printersim::Simulator printer(options);
  ASSERT_FALSE(printer.StartPty().empty());

  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.show();
  ChooseEntry(List(dlg, IdcPort), List(dlg, IdcPort)->findText("COM7"));
  // These are the first steps of a tool, and they leave m_dev open when the close box is pressed.
  ASSERT_TRUE(dlg.ToolHost().HandOverConnection());
  dlg.m_util.ApplySettings();
  ASSERT_TRUE(dlg.m_util.m_dev.Open());
  EXPECT_TRUE(dlg.close());
  EXPECT_FALSE(dlg.m_util.m_dev.IsOpen());
  EXPECT_EQ(dlg.DialogResult(), IdCancel);
  std::uint32_t v = 0;
  EXPECT_FALSE(ReadRegDword(kVelmaraKey, "uPortType", v));
}

INSTANTIATE_TEST_SUITE_P(Editions, EitherEdition, testing::Values(Edition::Main, Edition::Classic),
                         [](const testing::TestParamInfo<Edition>& info) {
                           // The test names end in Main or Classic instead of a parameter index.
                           return std::string(info.param == Edition::Main ? "Main" : "Classic");
                         });

TEST_F(MainWindow, WindowMenuOffersTheAboutBox) {
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  const QList<QAction*> actions = dlg.SystemMenu()->actions();
  // The window menu holds exactly a separator and the About entry.
  ASSERT_EQ(actions.size(), 2);
  EXPECT_TRUE(actions[0]->isSeparator());
  EXPECT_EQ(actions[1]->text(), "&About Velmara");
  EXPECT_EQ(actions[1]->data().toInt(), 16);
  EXPECT_EQ(actions[1]->shortcut(), QKeySequence(Qt::Key_F1));

  QString shownTitle;
  // Triggering the entry opens a modal box that runs its own event loop. This timer fires inside
  // that loop, records the title and closes the box, so trigger can return.
  QTimer::singleShot(50, [&shownTitle] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      shownTitle = w->windowTitle();
      w->close();
    }
  });
  actions[1]->trigger();
  EXPECT_EQ(shownTitle, "About Velmara");
  dlg.SendSysCommand(0xF020);  // other window commands are left alone
  EXPECT_FALSE(dlg.IsEnded());
}

TEST_F(MainWindow, F1OpensTheAboutBox) {
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(ShowActive(dlg));
  int opened = 0;
  QString shownTitle;
  // The lambda skips the main window and counts boxes, so the test fails if F1 opens none or more
  // than one.
  QTimer closer;  // stopped with the test if no box ever opens
  closer.setSingleShot(true);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* w = QApplication::activeModalWidget(); w != nullptr && w != &dlg) {
      ++opened;
      shownTitle = w->windowTitle();
      w->close();
    }
  });
  closer.start(50);
  QTest::keyClick(&dlg, Qt::Key_F1);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(shownTitle, "About Velmara");
  EXPECT_FALSE(dlg.IsEnded());
}

TEST_F(MainWindow, EmptyAboutStringAddsNoMenuEntry) {
  // A pack laid out in a folder: the program's template 102 and a string
  // table whose entry 101 is empty.
  QTemporaryDir pack;
  QDir().mkpath(pack.path() + "/dialogs");
  QDir().mkpath(pack.path() + "/strings");
  // Only template 102 and four strings are packed. String 101, the About text and the description
  // here, is empty, and the pack holds no icon.
  const QString source = VELMARA_SOURCE_DIR;
  ASSERT_TRUE(QFile::copy(source + "/resources/dialogs/102.ui", pack.path() + "/dialogs/102.ui"));
  QFile strings(pack.path() + "/strings/strings.json");
  ASSERT_TRUE(strings.open(QIODevice::WriteOnly));
  strings.write(R"({"101": "", "103": "Packed caption", "104": "Port", "234": "NONE"})");
  strings.close();

  // Everything from here on loads from the pack. UseProgram is called again at the end, and the
  // next test's SetUp resets it too.
  CResourceSource::UseRoot(pack.path());
  CMirelUtilityDlg dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_TRUE(dlg.SystemMenu()->actions().isEmpty());
  EXPECT_EQ(dlg.windowTitle(), "Packed caption");
  // An empty packed string yields an empty description instead of the program's own text.
  EXPECT_TRUE(dlg.GetDlgItemText(IdcDescription).isEmpty());  // no fall-back to the program's text
  EXPECT_TRUE(dlg.m_icon.isNull());
  CResourceSource::UseProgram();
}

class ScriptedApp : public CMirelUtilityApp {
 public:
  QString caption;

 protected:
  // This replaces the window run with a creation that records the caption and ends at once with
  // IdCancel. If Create fails it returns -1 and the caption stays empty.
  int RunMainWindow(CMirelUtilityDlg& dialog) override {
    if (!dialog.Create()) return -1;
    caption = dialog.windowTitle();
    dialog.EndDialog(IdCancel);
    return IdCancel;
  }
};

TEST_F(MainWindow, GermanSystemWithoutGermanPackStartsInEnglishSilently) {
  ScriptedApp app;
  {
    // The override of LANG lasts only for the block, so the rest of the test runs with the
    // variable as it was before.
    ScopedEnv german("LANG", "de_DE.UTF-8");
    EXPECT_FALSE(app.InitInstance());
  }
  // With no German pack, InitInstance loads none and shows the English caption without raising any
  // message.
  EXPECT_FALSE(app.m_packLoaded);
  EXPECT_EQ(app.caption, "Velmara for POS V2.0.0");
  EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(MainWindow, UnwritableSettingsStoreIsReportedOnceAtStart) {
  // The parent of this file is a file, so the store can neither open nor write.
  env.ReopenStore(env.Registry() + "/registry.db");
  ScriptedApp app;
  EXPECT_FALSE(app.InitInstance());
  // The normal store is reopened before the checks, so a failed assertion does not leave the
  // environment on the broken path.
  env.ReopenStore();
  ASSERT_EQ(prompt.shown.size(), 1u);
  // The warning counter and the single prompt show the failure is reported once, and the path in
  // the text ends in the doubled file name.
  EXPECT_EQ(app.m_settingsWarningShown, 1);
  EXPECT_EQ(prompt.shown[0].caption, "Velmara");
  EXPECT_TRUE(prompt.shown[0].text.contains("registry.db/registry.db"));
  EXPECT_EQ(app.caption, "Velmara for POS V2.0.0");
}

}  // namespace
