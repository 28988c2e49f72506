/*
 * Starts the simulator program as a child process through posix_spawn with its stdout on a pipe,
 * then reads the lines in which it announces its endpoints. It talks to those endpoints with
 * RawClient, sends signals to the child, and afterwards inspects the state, log and capture files
 * it wrote. SimProcess owns the child and the read end of the pipe and kills the child if a test
 * leaves it running.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtest/gtest.h"
#include "tests/simulator/RawClient.h"

using namespace simtest;

// posix_spawn needs the environment passed explicitly; the child gets the test's own.
extern char** environ;

namespace {

// The program under test, started with arguments; its stdout is read line by line.
class SimProcess {
 public:
  // If the pipe or the spawn fails, pid_ stays or becomes -1 and Started reports false.
  explicit SimProcess(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // In the child, the pipe's write end becomes stdout, and the unused read end is closed.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    args.insert(args.begin(), PRINTER_SIM_PROGRAM);
    std::vector<char*> argv;
    // The argv pointers point into args, which stays alive until posix_spawn has returned.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, PRINTER_SIM_PROGRAM, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    out_ = out[0];
  }
  // SIGKILL followed by waitpid, so no child is left running or unreaped.
  ~SimProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  // One line of stdout ("" after 5 s without one).
  std::string ReadLine() {
    std::string line;
    char c;
    while (true) {
      pollfd p{out_, POLLIN, 0};
      // Waits up to 5 s for each byte, so a slow line can take longer than 5 s in total; on a
      // timeout, end of file or read error it returns whatever part of the line it has.
      if (::poll(&p, 1, 5000) <= 0 || ::read(out_, &c, 1) != 1) return line;
      if (c == '\n') return line;
      line.push_back(c);
    }
  }
  int Terminate() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // The exit code when the child exited normally, -1 when a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Started() const { return pid_ > 0; }
  void Signal(int sig) const { ::kill(pid_, sig); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

TEST(SimulatorCli, ServesBothTransportsAndSavesStateOnTerminate) {
  std::string dir = ::testing::TempDir() + "/simcli";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  SimProcess sim({"--tcp", "0", "--link", dir + "/com:3", "--model", "MX-Fir", "--state", dir + "/state.json", "--log",
                  dir + "/log.txt", "--capture", dir + "/capture.bin"});
  ASSERT_TRUE(sim.Started());
  // The program prints its endpoints in this order: the pty, the COM link to it, then the TCP
  // port.
  std::string ptyLine = sim.ReadLine();
  std::string linkLine = sim.ReadLine();
  std::string tcpLine = sim.ReadLine();
  ASSERT_EQ(ptyLine.rfind("pty /dev/", 0), 0u) << ptyLine;
  // "--link dir/com:3" becomes the link dir/com/com3.
  EXPECT_EQ(linkLine, "link " + dir + "/com/com3");
  ASSERT_EQ(tcpLine.rfind("tcp 127.0.0.1:", 0), 0u) << tcpLine;

  RawClient tcp;
  ASSERT_TRUE(tcp.ConnectTcp(std::stoi(tcpLine.substr(14))));
  EXPECT_EQ(tcp.Exchange(B({0x1D, 0x49, 0x43}), 8), Cat({B({0x5F}), Text("MX-Fir"), B({0})}));
  RawClient serial;
  ASSERT_TRUE(serial.OpenPty(dir + "/com/com3"));
  // "raw" matches no command, so it alone goes to the capture file. The tear-off write carries 34
  // 12, which read little-endian is 0x1234 = 4660, the value expected in the state file.
  ASSERT_TRUE(serial.Send(Cat({Text("raw"), B({0x1D, 0x28, 0x45, 0x04, 0x00, 0x20, 0x00, 0x34, 0x12})})));
  EXPECT_EQ(serial.Exchange(B({0x1D, 0x28, 0x45, 0x02, 0x00, 0x21, 0x00}), 7),
            B({0x37, 0x35, 0x30, 0x1F, 0x34, 0x12, 0x00}));

  EXPECT_EQ(sim.Terminate(), 0);
  std::ifstream state(dir + "/state.json");
  std::stringstream text;
  text << state.rdbuf();
  EXPECT_NE(text.str().find("\"tearOff\": 4660"), std::string::npos);
  std::ifstream log(dir + "/log.txt");
  std::stringstream lines;
  lines << log.rdbuf();
  EXPECT_EQ(lines.str(),
            "GS I C\nGS ( E fn=20 len=4 write tearoff=4660 args=00 34 12\nGS ( E fn=21 len=2 read tearoff\n");
  std::ifstream capture(dir + "/capture.bin", std::ios::binary);
  std::stringstream raw;
  raw << capture.rdbuf();
  EXPECT_EQ(raw.str(), "raw");
  // Terminating removes the COM link.
  EXPECT_FALSE(std::filesystem::is_symlink(dir + "/com/com3"));
}

// SIGUSR2 saves the state while the printer serves on; a stuck switch keeps
// its value in it.
TEST(SimulatorCli, SavesTheStateOnRequestAndKeepsAStuckSwitch) {
  std::string dir = ::testing::TempDir() + "/simcli-save";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Switch 5 is stuck, so the switch write below is taken without changing its value in the saved
  // state.
  SimProcess sim({"--tcp", "0", "--stuck-switch", "5", "--state", dir + "/state.json"});
  ASSERT_TRUE(sim.Started());
  const std::string tcpLine = sim.ReadLine();
  ASSERT_EQ(tcpLine.rfind("tcp 127.0.0.1:", 0), 0u) << tcpLine;
  RawClient tcp;
  ASSERT_TRUE(tcp.ConnectTcp(std::stoi(tcpLine.substr(14))));
  const Bytes writeFive = {0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, 0x05, '1', '1', '1', '1', '1', '1', '1', '1'};
  const Bytes tearOff = {0x1D, 0x28, 0x45, 0x04, 0x00, 0x20, 0x00, 0x34, 0x12};
  ASSERT_TRUE(tcp.Send(Cat({writeFive, tearOff})));
  // The tear-off query is answered after both writes were taken.
  EXPECT_EQ(tcp.Exchange(B({0x1D, 0x28, 0x45, 0x02, 0x00, 0x21, 0x00}), 7),
            B({0x37, 0x35, 0x30, 0x1F, 0x34, 0x12, 0x00}));
  sim.Signal(SIGUSR2);
  // After SIGUSR2 the state is written and "saved" is printed, while the TCP link keeps serving.
  EXPECT_EQ(sim.ReadLine(), "saved");
  std::ifstream state(dir + "/state.json");
  std::stringstream text;
  text << state.rdbuf();
  EXPECT_NE(text.str().find("\"tearOff\": 4660"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\"5\": \"00001111\""), std::string::npos) << text.str();
  EXPECT_EQ(tcp.Exchange(B({0x1D, 0x49, 0x43}), 8), Cat({B({0x5F}), Text("MX-Elm"), B({0})})) << "still serving";
  EXPECT_EQ(sim.Terminate(), 0);
}

TEST(SimulatorCli, RefusesBadArguments) {
  // Each argument set must be refused before any endpoint line is printed. ReadLine returns "" on
  // end of file, so a quick exit passes at once.
  for (std::vector<std::string> args : {std::vector<std::string>{"--tcp", "70000"},
                                        {"--delay", "x"},
                                        {"--bogus"},
                                        {"--stray", "1FF"},
                                        {"--stuck-switch", "256"},
                                        {"--link", "nodigits"}}) {
    SimProcess sim(args);
    ASSERT_TRUE(sim.Started());
    EXPECT_EQ(sim.ReadLine(), "");
  }
}

}  // namespace
