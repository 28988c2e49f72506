/*
 * Tests the Windows platform layer without a printer attached. The checks cover how system error
 * numbers become results, how every device kind answers when no device is there, and how COM and
 * LPT names resolve. A command line is built and then split back by a real child process, the echo
 * program, whose exit code and hex output are compared. The file and environment helpers are
 * checked last. Each test stands alone; only the environment variable and the created folder reach
 * outside it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "CommandLine_p.h"
#include "IoWinError.h"
#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/Deadline.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/IoStatus.h"
#include "platform/ParallelDevice.h"
#include "platform/ParallelNames.h"
#include "platform/SerialDevice.h"
#include "platform/SerialNames.h"
#include "platform/UsbDevice.h"
#include "platform/UsbPrinters.h"

namespace {

using platform::IoResult;

// Windows errors are translated in one place; a result the ports find
// themselves carries the number that reads back as the same result.
TEST(IoStatusWindows, ErrorsTranslateToOneResult) {
  // Each row pairs a system error number with the result it must translate to; several numbers
  // share a result, and both 87 and 1 land on Failed.
  const struct {
    unsigned long error;
    IoResult result;
  } cases[] = {
      {0, IoResult::Ok},         {2, IoResult::NotFound},    {3, IoResult::NotFound}, {5, IoResult::Denied},
      {32, IoResult::Busy},      {170, IoResult::Busy},      {1167, IoResult::Gone},  {31, IoResult::Gone},
      {121, IoResult::TimedOut}, {995, IoResult::Cancelled}, {87, IoResult::Failed},  {1, IoResult::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const platform::IoStatus status = platform::StatusFromWinError(c.error);
    EXPECT_EQ(status.result, c.result);
    // The raw number is kept beside the result, so 170 reads as Busy with systemError 170.
    EXPECT_EQ(status.systemError, static_cast<int>(c.error));
  }
  // The other direction: StatusOf picks a number for each result that translates back to it;
  // Failed is not checked this way.
  for (IoResult r : {IoResult::Ok, IoResult::TimedOut, IoResult::Cancelled, IoResult::Gone, IoResult::Busy,
                     IoResult::Denied, IoResult::NotFound}) {
    EXPECT_EQ(platform::StatusFromWinError(static_cast<unsigned long>(platform::StatusOf(r).systemError)).result, r);
  }
  // NotFound has two numbers in the table, 2 and 3; StatusOf must pick 2.
  EXPECT_EQ(platform::StatusOf(IoResult::NotFound).systemError, 2);
}

// Every device answers a missing or closed device alike.
TEST(DeviceContractWindows, MissingOrClosedDevicesAnswerAlike) {
  platform::SerialDevice serial;
  platform::UsbDevice usb;
  platform::ParallelDevice parallel;
  // Going through the Device base holds all three kinds to the same answers.
  for (platform::Device* device : std::vector<platform::Device*>{&serial, &usb, &parallel}) {
    // An empty name and a port no machine has both give NotFound and leave the device closed.
    EXPECT_EQ(device->Open("").result, IoResult::NotFound);
    EXPECT_EQ(device->Open("\\\\.\\COM987").result, IoResult::NotFound);
    EXPECT_FALSE(device->IsOpen());
    char byte = 0;
    // A closed device returns -1 and reports Gone, reads in LastReadStatus and writes in
    // LastStatus.
    EXPECT_EQ(device->Read(&byte, 1, platform::Deadline::After(10)), -1);
    EXPECT_EQ(device->LastReadStatus().result, IoResult::Gone);
    EXPECT_EQ(device->Write("x", 1, platform::Deadline::After(10)), -1);
    EXPECT_EQ(device->LastStatus().result, IoResult::Gone);
    // Cancel and Close on a closed device must only return.
    device->Cancel();
    device->Close();
  }
}

TEST(PortNamesWindows, ComAndLptNamesOpenByDeviceName) {
  EXPECT_EQ(platform::ResolveComPort("com7"), "\\\\.\\COM7");
  EXPECT_EQ(platform::ResolveComPort("COM0"), "");
  EXPECT_EQ(platform::ResolveComPort("/dev/ttyS0"), "");
  EXPECT_EQ(platform::ResolveLptPort("LPT2"), "\\\\.\\LPT2");
  EXPECT_EQ(platform::ResolveLptPort("LPT"), "");
  // Each listed port's device name must be built from its number exactly as ResolveComPort builds
  // it.
  for (const platform::ComPort& port : platform::EnumerateComPorts()) {
    EXPECT_EQ(port.device, "\\\\.\\COM" + std::to_string(port.number));
  }
  // No USB printer is attached here: the lists are empty, never a failure.
  EXPECT_TRUE(platform::EnumerateUsbInterfaces(platform::UsbInterfaceClass::Printer).empty());
  // An interface path with no device behind it on this machine gives no node.
  EXPECT_EQ(platform::UsbNodeOf("\\\\?\\usb#vid_3a5c&pid_0a5b#sn0001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"), "");
}

TEST(CommandLine, QuotesSoThatTheParserReadsBackTheSameText) {
  // Plain text stays bare, an empty argument becomes a pair of quotes, and a space or tab brings
  // quotes. Backslashes are doubled only where they come before a quote: a\\"b becomes "a\\\\\"b",
  // four for the two and one to escape the quote. A trailing backslash is doubled only once the
  // argument is quoted.
  const struct {
    std::wstring argument;
    std::wstring quoted;
  } cases[] = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"tab\there", L"\"tab\there\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"C:\\dir\\", L"C:\\dir\\"},
      {L"C:\\my dir\\", L"\"C:\\my dir\\\\\""},
      {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
      {L"back\\slash", L"back\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::detail::QuoteArgument(c.argument), c.quoted);
  // Here the program path is quoted though it holds no space, and arguments are joined by single
  // spaces.
  EXPECT_EQ(platform::detail::BuildCommandLine(L"C:\\p\\x.exe", {L"a b", L"c"}), L"\"C:\\p\\x.exe\" \"a b\" c");
}

// The arguments reach a child exactly: the C runtime of the child splits the
// command line back into what was given.
TEST(CommandLine, ChildReceivesEveryArgumentUnchanged) {
  // Besides the quoting cases, a trailing backslash, a tab, a %NAME% that must not be expanded and
  // non-ASCII UTF-8.
  const std::vector<std::string> args = {"plain",    "",           "two words", "say \"hi\"", "C:\\my dir\\",
                                         "a\\\\\"b", "trailing\\", "tab\tin",   "%PATH%",     "caf\xC3\xA9"};
  // ARG_ECHO, a macro, names the echo program, looked for in the test program's own folder.
  const std::string program = platform::ProgramFolder() + "\\" + ARG_ECHO;
  const platform::ChildResult result = platform::RunProgramCaptured(program, args);
  ASSERT_TRUE(result.started);
  // The echo program exits with its argument count, so a lost or merged argument shows here too.
  EXPECT_EQ(result.exitCode, static_cast<int>(args.size()));
  std::string expected;
  // Built as the echo program prints it: two lowercase hex digits per byte, so the bytes C3 A9
  // become "c3a9", then a newline.
  for (const std::string& a : args) {
    for (unsigned char c : a) {
      static const char* kHex = "0123456789abcdef";
      expected += kHex[c >> 4];
      expected += kHex[c & 15];
    }
    expected += "\n";
  }
  std::string output = result.output;
  // Text-mode console output ends lines with CR LF; only the LF is compared.
  output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
  EXPECT_EQ(output, expected);
}

TEST(FilesWindows, FolderAppendAndFacts) {
  // The tick count gives each run its own folder name.
  const std::string dir = platform::ProgramFolder() + "\\files-test-" + std::to_string(platform::TickCountMs());
  ASSERT_TRUE(platform::MakeFolder(dir));
  // An existing folder counts as success.
  EXPECT_TRUE(platform::MakeFolder(dir));     // already there
  const std::string file = dir + "/log.txt";  // either separator
  EXPECT_FALSE(platform::FileExists(file));
  // Two appends of 2 and 3 bytes to a new file; size 5 proves the second appended rather than
  // replaced.
  ASSERT_TRUE(platform::AppendToFile(file, "ab", 2));
  ASSERT_TRUE(platform::AppendToFile(file, "cde", 3));
  platform::FileFacts facts;
  ASSERT_TRUE(platform::GetFileFacts(file, facts));
  EXPECT_EQ(facts.size, 5u);
  // The creation time must be seconds since the Unix epoch above a fixed floor, so zero fails.
  EXPECT_GT(facts.createdEpochSeconds, 1600000000);
  EXPECT_TRUE(platform::CanOpenForReading(file));
  // Changes must be seen by the C runtime's getenv; the space stays inside the value, and after
  // the unset getenv returns null.
  EXPECT_TRUE(platform::SetEnvironment("VELMARA_WIN_TEST", "x y"));
  EXPECT_STREQ(std::getenv("VELMARA_WIN_TEST"), "x y");
  EXPECT_TRUE(platform::UnsetEnvironment("VELMARA_WIN_TEST"));
  EXPECT_EQ(std::getenv("VELMARA_WIN_TEST"), nullptr);
}

}  // namespace
