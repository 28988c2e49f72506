/*
 * Tests the base class's Write rules through ScriptedPort, whose device write returns scripted
 * counts and records each length it was asked for. The cases cover chunking, retry when the buffer
 * is full, the time limit on a stalled device or on waiting for another writer, rejection of bad
 * arguments, and masking of secret bytes in the dump. The second half runs CPortCom on a raw
 * pseudo-terminal that porttest::Env links to COM4, both with and without the read thread. Each
 * port's id matches the trace channel registered for it, so CountLog sees its log lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "port/PortCom.h"
#include "port/PortInterface.h"
#include "tests/port/PortTestEnv.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A port whose device write answers from a script: the chunking and retry
// rules of Write are the base class's own and need no device.
class ScriptedPort : public CPortInterface {
 public:
  // Id 130 matches the PortTest130 trace channel and, plus kTraceDumpOffset, the dump channel.
  ScriptedPort() { portId = 130; }
  ~ScriptedPort() override { StopReadThread(); }
  bool OpenPort() override {
    // The base OpenPort runs first, and only then is the port marked open and on-line.
    CPortInterface::OpenPort();
    m_bOpen = true;
    connectStatus = ConnectStatusOnline;
    return true;
  }
  void ClosePort() override {
    m_bOpen = false;
    CPortInterface::ClosePort();
  }
  // Each call takes the next script entry, clamped to the requested length, while negative entries
  // pass through unchanged. Once the script is used up, it returns the full length, or 0 when
  // alwaysZero is set. Only bytes reported as written are dumped.
  int WritePort(const std::uint8_t* bytes, int length, int) override {
    asked.push_back(length);
    int r = alwaysZero ? 0 : length;
    if (next < script.size()) {
      r = script[next++];
      r = r < 0 ? r : std::min(r, length);
    }
    if (r > 0) DumpWritten(bytes, r);
    return r;
  }
  std::vector<int> script;
  std::size_t next = 0;
  bool alwaysZero = false;
  std::vector<int> asked;
};

struct WriteCase {
  const char* name;
  int length;
  std::vector<int> script;
  int result;
  std::vector<int> asked;
  const char* logLine;
};

TEST(PortWrite, ChunksRetriesAndFailures) {
  porttest::Env env;
  CTraceLog::Register(130, 1, "PortTest130");
  const WriteCase cases[] = {
      {"two chunks", 4196, {4096, 100}, 4196, {4096, 100}, nullptr},
      {"short chunk ends the write", 100, {50}, 50, {100}, "Fail(50/100)"},
      {"buffer full is retried", 100, {0, 0, 100}, 100, {100, 100, 100}, "Write buffer full continue (0/100)"},
      {"failure", 100, {-1}, 0, {100}, "Return -1, Fail(0/100)"},
      {"other negative", 5000, {4096, -7}, 4096, {4096, 904}, "Fail(4096/5000)"},
  };
  // One 5000-byte buffer serves every case, and each case writes only its first length bytes.
  const Bytes data(5000, 0x41);
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    // With no read thread, each case stays single-threaded and its ScriptedPort can be dropped
    // straight after ClosePort.
    port.useReadThread = false;
    ASSERT_TRUE(port.OpenPort());
    port.script = c.script;
    // The asked lists show a chunk size of 4096. A short positive count ends the write, and zeros
    // are retried with the same length. After 4096 bytes, the -7 in the last case comes on a
    // request of 904, and the 4096 already written is returned.
    EXPECT_EQ(port.Write(data.data(), c.length, 0), c.result);
    EXPECT_EQ(port.asked, c.asked);
    EXPECT_FALSE(port.IsWriting());
    if (c.logLine != nullptr) {
      EXPECT_GE(env.CountLog("PortTest130", c.logLine), 1);
    }
    port.ClosePort();
  }
  CTraceLog::Unregister(130);
}

// A device that never takes a byte does not keep Write for ever.
TEST(PortWrite, ZeroByteRetryIsBounded) {
  ScriptedPort port;
  port.useReadThread = false;
  // With a 200 ms stall limit, the endless zeros from alwaysZero must end in a return of 0 after
  // at least two tries.
  port.writeStallLimitMs = 200;
  ASSERT_TRUE(port.OpenPort());
  port.alwaysZero = true;
  const Bytes data(10, 0x41);
  EXPECT_EQ(port.Write(data.data(), 10, 0), 0);
  EXPECT_GE(port.asked.size(), 2u);
  port.ClosePort();
}

// Writes from two threads take turns: one waiting for a Write that the
// device holds up gives up at its own time limit, and says why.
TEST(PortWrite, WaitForAnotherWriteIsBounded) {
  porttest::Env env;
  CTraceLog::Register(130, 1, "PortTest130");
  ScriptedPort port;
  port.useReadThread = false;
  port.writeStallLimitMs = 5000;
  ASSERT_TRUE(port.OpenPort());
  port.alwaysZero = true;
  const Bytes data(10, 0x41);
  // -2 marks that the holder's Write has not returned yet.
  std::atomic<int> held{-2};
  std::thread holder([&] { held = port.Write(data.data(), 10, 0); });
  // The second Write starts only once the holder is inside its write, so it must wait for its
  // turn.
  ASSERT_TRUE(porttest::WaitFor([&] { return port.IsWriting(); }, 2000));
  // The fourth argument, 100, is this call's own wait limit, far shorter than the holder's 5000 ms
  // stall limit.
  EXPECT_EQ(port.Write(data.data(), 10, 0, 100), 0);
  EXPECT_EQ(env.CountLog("PortTest130", "Fail(0/10) : another write holds the port"), 1);
  port.ClosePort();  // ends the write the device holds up
  holder.join();
  EXPECT_EQ(held.load(), 0);
  CTraceLog::Unregister(130);
}

TEST(PortWrite, InvalidArguments) {
  porttest::Env env;
  CTraceLog::Register(130, 1, "PortTest130");
  ScriptedPort port;
  const Bytes data(4, 0x41);
  CTRVQueue q;
  EXPECT_EQ(port.Write(data.data(), 4, 0), 0);  // not open
  EXPECT_EQ(port.Read(q, 4, 10, 0), 0);
  port.useReadThread = false;
  port.OpenPort();
  EXPECT_EQ(port.Write(nullptr, 4, 0), 0);
  EXPECT_EQ(port.Write(data.data(), 0, 0), 0);
  EXPECT_EQ(port.Read(q, 0, 10, 0), 0);
  // Five rejected calls: Write and Read before opening, then a null buffer, a zero-length Write
  // and a zero-length Read.
  EXPECT_EQ(env.CountLog("PortTest130", "-fail to invalid parameters"), 5);
  port.ClosePort();
  CTraceLog::Unregister(130);
}

// A secret among the written bytes reaches the dump as '*', however the
// write is cut into chunks and wherever the range lies.
TEST(PortWrite, SecretIsMaskedInTheDump) {
  porttest::Env env;
  constexpr int kDumpChannel = 130 + kTraceDumpOffset;
  CTraceLog::Register(kDumpChannel, 1, "PortTestDump");
  struct MaskCase {
    const char* name;
    SecretRange secret;
    std::string dumped;
  };
  // Each range is a start and a length. A start before 0 masks nothing, a range past the end is
  // clipped, and INT_MAX masks from its start to the end of the data.
  const MaskCase cases[] = {
      {"across a chunk boundary", {3, 4}, "ABC****HIJ"},
      {"none", {}, "ABCDEFGHIJ"},
      {"at the start", {0, 2}, "**CDEFGHIJ"},
      {"past the end", {8, 5}, "ABCDEFGH**"},
      {"before the start", {-2, 4}, "ABCDEFGHIJ"},
      {"longest length", {1, INT_MAX}, "A*********"},
  };
  const std::string data = "ABCDEFGHIJ";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  std::string expected;
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    port.useReadThread = false;
    // With 4-byte chunks, the 10 bytes go out as 4, 4 and 2, so the range starting at 3 with
    // length 4 spans bytes 3 to 6, across the first boundary.
    port.writeChunkSize = 4;
    ASSERT_TRUE(port.OpenPort());
    EXPECT_EQ(port.Write(bytes, 10, 0, -1, c.secret), 10);
    port.ClosePort();
    // The dump channel stays registered across cases, so the file grows and the expected text is
    // built up to match.
    expected += c.dumped;
    std::ifstream in(CTraceLog::Folder().Str() + "/" + CTraceLog::FileNameOf(kDumpChannel).Str(), std::ios::binary);
    const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(dump, expected);
  }
  CTraceLog::Unregister(kDumpChannel);
}

// A serial port on a raw pseudo-terminal: the test writes the printer's bytes.
class RawSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty_.Slave().empty());
    // Linking 4 to the pty slave makes the COM4 name in the option string open the
    // pseudo-terminal.
    env_.Link(4, pty_.Slave());
    CTraceLog::Register(140, 1, "PortCom");
    port_.portId = 140;
    port_.portType = PortTypeSerial;
    ASSERT_TRUE(port_.CreateDeviceOption(PortTypeSerial, "COM4:115200:8:0:0:2"));
    ASSERT_TRUE(port_.OpenPort());
    ASSERT_TRUE(port_.SetUseDevice(0, true));
  }
  void TearDown() override {
    port_.ClosePort();
    CTraceLog::Unregister(140);
  }
  static Bytes Of(const CTRVQueue& q) { return Bytes(q.GetData(), q.GetData() + q.GetLength()); }

  porttest::Env env_;
  porttest::RawPty pty_;
  CPortCom port_;
};

TEST_F(RawSerial, ShortReadDeliversWhatCame) {
  pty_.Send({1, 2, 3});
  // The read thread is on, so the bytes are waited for in device 0's queue before the read is
  // made.
  ASSERT_TRUE(porttest::WaitFor([&] { return port_.QueueLength(0) == 3; }));
  CTRVQueue q;
  // Asked for 5 with 3 queued, the read returns the 3 once its 200 ms wait runs out and logs the
  // shortfall.
  EXPECT_EQ(port_.ReadQueue(q, 5, 200, 0), 3);
  EXPECT_EQ(Of(q), (Bytes{1, 2, 3}));
  EXPECT_EQ(env_.CountLog("PortCom", "-fail (3/5)"), 1);
}

TEST_F(RawSerial, ReadsContinueWhereTheLastStopped) {
  pty_.Send({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ASSERT_TRUE(porttest::WaitFor([&] { return port_.QueueLength(0) == 10; }));
  CTRVQueue a, b;
  EXPECT_EQ(port_.Read(a, 4, 200, 0), 4);
  EXPECT_EQ(Of(a), (Bytes{1, 2, 3, 4}));
  // The second read starts at byte 5, where the first one stopped, so bytes already read leave the
  // queue.
  EXPECT_EQ(port_.Read(b, 6, 200, 0), 6);
  EXPECT_EQ(Of(b), (Bytes{5, 6, 7, 8, 9, 10}));
}

TEST_F(RawSerial, WritesReachTheDevice) {
  const Bytes data = {0x1D, 0x49, 0x43};
  EXPECT_EQ(port_.Write(data.data(), 3, 0), 3);
  EXPECT_EQ(pty_.Receive(), data);
}

// Without the read thread the caller's Read reads the device itself.
TEST(RawSerialDirect, ReadWithoutTheReadThread) {
  porttest::Env env;
  porttest::RawPty pty;
  env.Link(4, pty.Slave());
  CPortCom port;
  port.portId = 141;
  port.useReadThread = false;
  ASSERT_TRUE(port.CreateDeviceOption(PortTypeSerial, "COM4:9600:8:N:0:N"));
  ASSERT_TRUE(port.OpenPort());
  port.SetUseDevice(0, true);
  pty.Send({0x5F, 0x41, 0x00});
  CTRVQueue q;
  EXPECT_EQ(port.Read(q, 3, 500, 0), 3);
  CTRVQueue none;
  // Nothing is left on the line, so this short 50 ms read returns 0.
  EXPECT_EQ(port.Read(none, 3, 50, 0), 0);
  port.ClosePort();
}

// Line settings the line cannot do fail the open with the driver's refusal.
TEST(RawSerialDirect, UnsupportedLineFailsToOpen) {
  porttest::Env env;
  porttest::RawPty pty;
  env.Link(4, pty.Slave());
  for (const char* name : {"COM4:9600:8:0:1:2", "COM9:9600"}) {
    SCOPED_TRACE(name);
    CPortCom port;
    port.portId = 142;
    ASSERT_TRUE(port.CreateDeviceOption(PortTypeSerial, name));
    // Both option strings fail to open, and the ClosePort that follows still leaves the port
    // closed.
    EXPECT_FALSE(port.OpenPort());
    port.ClosePort();
    EXPECT_FALSE(port.IsOpen());
  }
}

// Rates outside the standard table open, and the port talks (the line's
// speed itself is checked with the serial device in the platform tests).
TEST(RawSerialDirect, AnyBaudRateOpens) {
  porttest::Env env;
  porttest::RawPty pty;
  env.Link(4, pty.Slave());
  for (const int baud : {12345, 1, 9600, 250000}) {
    SCOPED_TRACE(baud);
    CPortCom port;
    port.portId = 143;
    // Each rate goes into the same option string at the position of the baud field.
    ASSERT_TRUE(port.CreateDeviceOption(PortTypeSerial, ("COM4:" + std::to_string(baud) + ":8:0:0:2").c_str()));
    ASSERT_TRUE(port.OpenPort());
    port.SetUseDevice(0, true);
    const Bytes command = {0x1D, 0x49, 0x43};
    EXPECT_EQ(port.Write(command.data(), 3, 0), 3);
    EXPECT_EQ(pty.Receive(), command);
    port.ClosePort();
  }
}

}  // namespace
