#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <random>
#include <vector>

#include "ToolTestSupport.h"
#include "app/transfer/FirmwarednDlg.h"
#include "app/transfer/TransferLaunch.h"
#include "resources/ResourceSource.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t n) {
  std::mt19937 random(9000);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::string WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// What one run of the window showed.
struct Seen {
  std::vector<int> progress;       // every position the bar took
  bool startEnabledDuring = true;  // Start Transfer during the transfer
  bool exitEnabledDuring = true;   // Exit during the transfer
  std::size_t requestsDuring = 0;  // file windows asked for during it
  QString statusDuring;
  QString statusAfter;
  bool exitEnabledAfter = false;
};

class FileTransfer : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    CResourceSource::UseProgram();
    CMirelUtilityDlg::SetToolLauncher(IdcFileTransfer, LaunchFileTransfer);
    dir = env.Root();
  }
  void StartPrinter(Transport transport) {
    printer = std::make_unique<SimulatorOnMainWindow>(env, transport);
    ASSERT_TRUE(main.Create());
    printer->Choose(main);
  }
  // Runs File Transfer from the main window and presses Start Transfer
  // once for each file answer; during a transfer it presses Start again.
  Seen Run(int starts = 1, std::function<void(CFirmwarednDlg&)> act = nullptr) {
    Seen seen;
    const auto watch = WhenModal<CFirmwarednDlg>([&](CFirmwarednDlg& window) {
      auto* bar = window.Item<QProgressBar>(IdcTransferProgress);
      QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        seen.progress.push_back(value);
        if (!window.IsTransferring()) return;
        seen.startEnabledDuring = seen.startEnabledDuring && window.GetDlgItem(IdcTransferStart)->isEnabled();
        seen.exitEnabledDuring = seen.exitEnabledDuring && window.GetDlgItem(IdOk)->isEnabled();
        seen.statusDuring = window.GetDlgItemText(IdcTransferStatus);
        window.Item<QPushButton>(IdcTransferStart)->click();
        // Escape asks whether to stop; the tests answer No unless told.
        if (prompt.answers.empty()) prompt.answers.push_back(IdNo);
        QTest::keyClick(&window, Qt::Key_Escape);
        seen.requestsDuring = prompt.fileRequests.size();
      });
      if (act) act(window);
      for (int i = 0; i < starts; ++i) window.Item<QPushButton>(IdcTransferStart)->click();
      seen.statusAfter = window.GetDlgItemText(IdcTransferStatus);
      seen.exitEnabledAfter = window.GetDlgItem(IdOk)->isEnabled();
      EXPECT_FALSE(window.IsEnded());
      window.Item<QPushButton>(IdOk)->click();
    });
    main.Item<QPushButton>(IdcFileTransfer)->click();
    return seen;
  }
  std::vector<QString> Messages() const {
    std::vector<QString> out;
    for (const auto& m : prompt.shown) {
      EXPECT_EQ(m.caption, "Velmara");
      out.push_back(m.text);
    }
    return out;
  }

  AppTestEnv env;
  CScriptedPrompt prompt;
  std::string dir;
  std::unique_ptr<SimulatorOnMainWindow> printer;
  CMirelUtilityDlg main;
};

// 9000 bytes arrive unchanged; the bar shows 45, 91 and 100; nothing can
// start a second transfer meanwhile, and Escape only asks whether to stop;
// the next Start offers the same file.
TEST_P(FileTransfer, SendsTheFileInPieces) {
  StartPrinter(GetParam());
  const std::vector<std::uint8_t> bytes = RandomBytes(9000);
  const QString path = QString::fromStdString(WriteFile(dir + "/data.bin", bytes));
  prompt.fileAnswers.push_back({path});

  const Seen seen = Run(2);
  EXPECT_EQ(seen.progress, (std::vector<int>{45, 91, 100}));
  EXPECT_FALSE(seen.startEnabledDuring);
  EXPECT_FALSE(seen.exitEnabledDuring);
  EXPECT_EQ(seen.requestsDuring, 1u);
  EXPECT_EQ(seen.statusDuring, " Downloading...");
  EXPECT_EQ(seen.statusAfter, "Success to send file!");
  EXPECT_TRUE(seen.exitEnabledAfter);
  EXPECT_EQ(Messages(), (std::vector<QString>{"Do you want to stop?", "Do you want to stop?", "Do you want to stop?",
                                              "Success to send file!"}));
  ASSERT_EQ(prompt.fileRequests.size(), 2u);
  EXPECT_EQ(prompt.fileRequests[0].filter, "All File(*.*)|*||");
  EXPECT_EQ(prompt.fileRequests[0].initialPath, "");
  EXPECT_EQ(prompt.fileRequests[1].initialPath, path);
  ASSERT_TRUE(printer->sim.WaitForReceived(bytes.size(), 5000));
  EXPECT_EQ(printer->sim.Received(), bytes);
}

// Every transfer starts from an empty bar and shows the share of its file
// sent: after 9000 bytes, an empty file is a whole transfer with nothing
// sent and leaves the bar at 0; a file that cannot be opened gives 247 in
// the box and the status, and nothing happens.
TEST_F(FileTransfer, EmptyAndMissingFiles) {
  StartPrinter(Transport::Pty);
  const std::vector<std::uint8_t> bytes = RandomBytes(9000);
  prompt.fileAnswers.push_back({QString::fromStdString(WriteFile(dir + "/data.bin", bytes))});
  prompt.fileAnswers.push_back({QString::fromStdString(WriteFile(dir + "/empty.bin", {}))});
  prompt.fileAnswers.push_back({QString::fromStdString(dir + "/missing.bin")});
  QStringList statuses;
  std::vector<int> bars;  // the bar once each transfer has ended
  const Seen seen = Run(3, [&](CFirmwarednDlg& window) {
    QObject::connect(window.Item<QPushButton>(IdcTransferStart), &QPushButton::clicked, &window, [&] {
      statuses << window.GetDlgItemText(IdcTransferStatus);
      bars.push_back(window.Item<QProgressBar>(IdcTransferProgress)->value());
    });
  });
  EXPECT_EQ(seen.progress, (std::vector<int>{45, 91, 100, 0}));
  EXPECT_EQ(bars, (std::vector<int>{100, 0, 0}));
  EXPECT_EQ(statuses, (QStringList{"Success to send file!", "Success to send file!", "Error : File Open Error!"}));
  EXPECT_EQ(Messages(),
            (std::vector<QString>{"Do you want to stop?", "Do you want to stop?", "Do you want to stop?",
                                  "Success to send file!", "Success to send file!", "Error : File Open Error!"}));
  ASSERT_TRUE(printer->sim.WaitForReceived(bytes.size(), 5000));
  QTest::qWait(100);
  EXPECT_EQ(printer->sim.Received(), bytes);
}

// A file nobody may write (read-only, and a running program, which not even
// root may open for writing) is sent all the same.
TEST_F(FileTransfer, ReadOnlyFileIsSent) {
  StartPrinter(Transport::Pty);
  const std::string program = dir + "/busy";
  std::filesystem::copy_file("/bin/sleep", program);
  ::chmod(program.c_str(), 0555);
  pid_t pid = -1;
  char arg0[] = "busy";
  char arg1[] = "30";
  char* argv[] = {arg0, arg1, nullptr};
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, nullptr), 0);
  QTest::qWait(100);
  prompt.fileAnswers.push_back({QString::fromStdString(program)});
  const Seen seen = Run();
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // Escape during the transfer only asked.
  const std::vector<QString> messages = Messages();
  EXPECT_EQ(messages.back(), "Success to send file!");
  EXPECT_EQ(std::count(messages.begin(), messages.end(), QString("Do you want to stop?")),
            static_cast<long>(messages.size()) - 1);
  EXPECT_EQ(seen.progress.back(), 100);
  const auto size = std::filesystem::file_size(program);
  ASSERT_TRUE(printer->sim.WaitForReceived(size, 5000));
  EXPECT_EQ(printer->sim.Received().size(), size);
}

// No printer on the chosen address: 181, in the box and as the status.
TEST_F(FileTransfer, AbsentPrinterGives181) {
  StartPrinter(Transport::Tcp);
  printer->sim.Stop();
  prompt.fileAnswers.push_back({QString::fromStdString(WriteFile(dir + "/data.bin", RandomBytes(10)))});
  const Seen seen = Run();
  EXPECT_EQ(Messages(), (std::vector<QString>{"Port open error!"}));
  EXPECT_EQ(seen.statusAfter, "Port open error!");
  EXPECT_TRUE(seen.exitEnabledAfter);
  EXPECT_TRUE(seen.progress.empty());
}

// A file dropped onto the window is sent as if it had been chosen.
TEST_F(FileTransfer, DroppedFileIsSent) {
  StartPrinter(Transport::Pty);
  const std::vector<std::uint8_t> bytes = RandomBytes(5000);
  const QString path = QString::fromStdString(WriteFile(dir + "/dropped.bin", bytes));
  const Seen seen = Run(0, [&](CFirmwarednDlg& window) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QTest::qWait(50);
  });
  EXPECT_EQ(seen.progress, (std::vector<int>{81, 100}));
  EXPECT_EQ(Messages(),
            (std::vector<QString>{"Do you want to stop?", "Do you want to stop?", "Success to send file!"}));
  EXPECT_TRUE(prompt.fileRequests.empty());
  ASSERT_TRUE(printer->sim.WaitForReceived(bytes.size(), 5000));
  EXPECT_EQ(printer->sim.Received(), bytes);
}

// A printer that stops taking data after 20000 bytes: the window goes on
// answering keys while the write is stalled (Escape asks, No goes on), and
// the transfer ends with 249 once nothing has been taken for the stall
// limit. The next transfer to the same stalled printer is stopped at once
// by Escape and Yes.
TEST_F(FileTransfer, StalledPrinterFailsOrStopsAndTheWindowAnswers) {
  printersim::Options options;
  options.faults.stallAfterBytes = 20000;
  printer = std::make_unique<SimulatorOnMainWindow>(env, Transport::Pty, options);
  ASSERT_TRUE(main.Create());
  printer->Choose(main);
  const std::vector<std::uint8_t> bytes = RandomBytes(1 << 20);
  const QString path = QString::fromStdString(WriteFile(dir + "/big.bin", bytes));
  prompt.fileAnswers.push_back({path});
  prompt.fileAnswers.push_back({path});
  prompt.answers = {IdNo, IdYes};

  // Presses Escape once per transfer, once the printer has taken nothing
  // for half a second; notes whether the transfer still ran then.
  std::vector<bool> runningAtEscape;
  std::vector<QString> statusAtEscape;
  std::size_t lastCount = 0;
  int quietTicks = 0;
  QStringList statuses;  // one per transfer, once it has ended
  QTimer poll;
  CFirmwarednDlg* shown = nullptr;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (shown == nullptr || !shown->IsTransferring()) return;
    const std::size_t now = printer->sim.ReceivedCount();
    quietTicks = now == lastCount ? quietTicks + 1 : 0;
    lastCount = now;
    if (quietTicks >= 5 && runningAtEscape.size() <= static_cast<std::size_t>(statuses.size())) {
      statusAtEscape.push_back(shown->GetDlgItemText(IdcTransferStatus));
      QTest::keyClick(shown, Qt::Key_Escape);
      runningAtEscape.push_back(shown->IsTransferring());
    }
  });
  poll.start(100);
  const auto watch = WhenModal<CFirmwarednDlg>([&](CFirmwarednDlg& window) {
    shown = &window;
    for (int i = 0; i < 2; ++i) {
      window.Item<QPushButton>(IdcTransferStart)->click();
      statuses << window.GetDlgItemText(IdcTransferStatus);
    }
    shown = nullptr;
    window.Item<QPushButton>(IdOk)->click();
  });
  main.Item<QPushButton>(IdcFileTransfer)->click();

  EXPECT_EQ(runningAtEscape, (std::vector<bool>{true, true}));
  EXPECT_EQ(statusAtEscape, (std::vector<QString>{" Downloading...", " Downloading..."}));
  EXPECT_EQ(Messages(), (std::vector<QString>{"Do you want to stop?", "Error : Send Failed!", "Do you want to stop?",
                                              "The transfer was stopped."}));
  EXPECT_EQ(statuses, (QStringList{"Error : Send Failed!", "The transfer was stopped."}));
  EXPECT_LT(printer->sim.ReceivedCount(), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Transports, FileTransfer, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);

}  // namespace
