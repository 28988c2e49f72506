#pragma once
// What the tool window tests share: the printer simulator attached to the
// main window as the user attaches a printer, a way to act inside a modal
// window once it is up, and small picture files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "AppTestEnv.h"
#include "app/MirelUtilityDlg.h"
#include "printersim/Simulator.h"
#include "resources/UserPrompt.h"
#include "tests/support/SimAttach.h"

// Runs act on the first modal window of type T that comes up, from inside
// its modal run, then ends that window if act left it open (so a failed
// assertion inside act cannot leave the test waiting for ever). The watch
// lasts as long as the returned object, so that one that never fired cannot
// reach into a later test.
template <class T>
[[nodiscard]] std::unique_ptr<QTimer> WhenModal(std::function<void(T&)> act) {
  auto poll = std::make_unique<QTimer>();
  QTimer* timer = poll.get();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (window == nullptr) return;
    timer->stop();
    act(*window);
    if (!window->IsEnded()) window->EndDialog(IdCancel);
  });
  timer->start(10);
  return poll;
}

// Stops a progress window whose printer stopped taking data: waits (events
// running) until the printer has taken more than after bytes and then
// nothing for half a second, presses Escape (the prompt answers Yes) and
// waits for the window to end, which takes a quarter second. The waits are
// bounded, a guard against a hang only.
struct StallStop {
  bool runningAtEscape = false;
  bool endedAfterStop = false;
};
inline StallStop EscapeOnceStalled(CDialog& progress, const printersim::Simulator& sim, std::size_t after) {
  std::size_t last = 0;
  for (int quiet = 0, i = 0; quiet < 5 && i < 300; ++i) {
    QTest::qWait(100);
    const std::size_t now = sim.ReceivedCount();
    quiet = now > after && now == last ? quiet + 1 : 0;
    last = now;
  }
  StallStop stop;
  stop.runningAtEscape = !progress.IsEnded();
  QTest::keyClick(&progress, Qt::Key_Escape);
  for (int i = 0; i < 100 && !progress.IsEnded(); ++i) QTest::qWait(50);
  stop.endedAfterStop = progress.IsEnded();
  return stop;
}

// Starts the simulator on the transport and chooses it in the main window:
// the pseudo-terminal as COM7 through the test's COM link folder (before
// the window is created, so that its port list holds COM7), or TCP on
// loopback. Call Choose after the window has been created.
class SimulatorOnMainWindow {
 public:
  SimulatorOnMainWindow(AppTestEnv& env, Transport transport, printersim::Options options = {})
      : sim(options), transport_(transport) {
    if (transport == Transport::Pty) {
      const std::string slave = sim.StartPty();
      EXPECT_FALSE(slave.empty());
      std::filesystem::create_symlink(slave, env.Root() + "/com/com7");
    } else {
      port_ = sim.StartTcp(0);
      EXPECT_GT(port_, 0);
    }
  }
  ~SimulatorOnMainWindow() { sim.Stop(); }

  void Choose(CMirelUtilityDlg& main) {
    if (transport_ == Transport::Pty) {
      auto* ports = main.Item<QComboBox>(IdcPort);
      const int at = ports->findText("COM7");
      ASSERT_GE(at, 0);
      ports->setCurrentIndex(at);
    } else {
      ChooseEntry(main.Item<QComboBox>(IdcInterface), 3);
      main.SetDlgItemText(IdcIpAddress, "127.0.0.1");
      main.SetDlgItemText(IdcTcpPort, QString::number(port_));
    }
  }

  printersim::Simulator sim;

 private:
  Transport transport_;
  int port_ = -1;
};

// A printer state in which the key codes 10 and 12 are stored.
inline std::string StateWithCodes10And12(const std::string& folder) {
  const std::string path = folder + "/printer-state.json";
  std::ofstream(path) << R"({"nvImages": [{"key": "3130", "width": 8, "height": 1, "raster": "80"},)"
                      << R"( {"key": "3132", "width": 8, "height": 1, "raster": "01"}]})";
  return path;
}

// A black and white picture (raw PGM) given row by row as '#' for black and
// '.' for white.
inline std::string WritePicture(const std::string& path, const std::vector<std::string>& rows) {
  std::ofstream f(path, std::ios::binary);
  f << "P5\n" << rows.front().size() << " " << rows.size() << "\n255\n";
  for (const std::string& row : rows) {
    for (char c : row) f.put(c == '#' ? '\0' : '\xFF');
  }
  return path;
}
