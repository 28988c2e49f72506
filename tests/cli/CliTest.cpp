/*
 * Runs the command-line tool as a child process against simulated printers. The tests cover help
 * and usage errors, identify, settings read, write and factory reset, raw send, port listing, NV
 * picture management, offline conversion, the config store, and fleets of several targets. Most
 * tests run once over a pty and once over TCP through CliTest. Each checks the exit code and
 * output and also what the simulator logged or received. The exit codes expected are 0 for
 * success, 1 for incomplete work, 2 for usage or input errors, 3 for no connection or answer, 4
 * for a wrong model or a refusal, and 5 for a fleet where some targets failed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Registry.h"
#include "tests/cli/CliFixture.h"

namespace {

// The empty command checks that the bare program also answers --help with exit code 0.
TEST(CliHelp, EverySubcommandHasHelpAndBadUseGivesTheUsageCode) {
  const std::vector<std::vector<std::string>> commands = {{},
                                                          {"ports"},
                                                          {"identify"},
                                                          {"settings"},
                                                          {"settings", "read"},
                                                          {"settings", "write"},
                                                          {"settings", "apply"},
                                                          {"settings", "factory"},
                                                          {"config"},
                                                          {"config", "list"},
                                                          {"config", "get"},
                                                          {"config", "set"},
                                                          {"nv", "ensure"},
                                                          {"nv", "absent"},
                                                          {"send"}};
  for (const auto& command : commands) {
    const Ran r = RunCli(Join(command, {"--help"}));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Usage: velmara-cli"), std::string::npos) << r.out;
  }
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each bad use must end with exit code 2 and name its problem. A host name is refused because it
  // is not an IPv4 address, 70000 is beyond the TCP port range, COM0 is not a COM name, and 1234
  // and mark are not accepted baud or parity values.
  const Case bad[] = {
      {{}, "A subcommand is required"},
      {{"identify", "--no-such-option"}, "no-such-option"},
      {{"--tcp", "printer.local", "identify"}, "no IPv4 address"},
      {{"--tcp", "127.0.0.1:70000", "identify"}, "TCP port"},
      {{"--port", "COM0", "identify"}, "no COM name"},
      {{"--port", "COM3", "--baud", "1234", "identify"}, "--baud"},
      {{"--port", "COM3", "--parity", "mark", "identify"}, "--parity"},
  };
  for (const Case& c : bad) {
    const Ran r = RunCli(c.args);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

TEST_P(CliTest, IdentifiesThePrinterAsTextAndJson) {
  const auto target = StartPrinter("MX-Ginkgo");
  Ran r = RunCli(Join(target, {"identify"}));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("model: MX-Ginkgo"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("maker: TROVANE"), std::string::npos) << r.out;
  r = RunCli(Join(target, {"--json", "identify"}));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("\"model\":\"MX-Ginkgo\""), std::string::npos) << r.out;
  // This field is checked only in the JSON output, against the width reported for this simulated
  // model.
  EXPECT_NE(r.out.find("\"maxImageWidth\":832"), std::string::npos) << r.out;
  // How it is attached, as facts for a fleet's inventory.
  const std::string attached = GetParam() == Transport::Pty ? R"("interface":"serial","port":"COM7")"
                                                            : R"("interface":"tcp","port":")" + target[1] + "\"";
  EXPECT_NE(r.out.find(attached), std::string::npos) << r.out;
}

TEST_P(CliTest, ConnectionAndModelFailuresHaveTheirOwnCodes) {
  // Of the two printers, the first answers as a model the tool does not support, and the second is
  // made silent right after starting.
  const auto foreign = StartPrinter("XP-Other");
  const auto silent = StartPrinter();
  printersim::Faults faults;
  faults.silent = true;
  sims_.back()->SetFaults(faults);
  Ran r = RunCli(Join(foreign, {"identify"}));
  // A wrong model gives 4, while a printer that does not answer gives 3.
  EXPECT_EQ(r.code, 4) << r.out;
  EXPECT_NE(r.out.find("no supported model"), std::string::npos) << r.out;
  r = RunCli(Join(silent, {"identify"}));
  EXPECT_EQ(r.code, 3) << r.out;
  // Nothing listens there / no such COM link.
  r = RunCli(GetParam() == Transport::Pty ? std::vector<std::string>{"--port", "COM99", "identify"}
                                          : std::vector<std::string>{"--tcp", "127.0.0.1:1", "identify"});
  EXPECT_EQ(r.code, 3) << r.out;
}

TEST_P(CliTest, WithoutAPrinterOptionTheMainWindowsStoredChoiceIsUsed) {
  // With no printer option and nothing stored yet, the call is a usage error.
  EXPECT_EQ(RunCli({"identify"}).code, 2);
  const auto target = StartPrinter("MX-Hazel");
  if (GetParam() == Transport::Pty) {
    // For serial the stored choice holds a port type of 0, the COM name and the baud rate. For TCP
    // the type is 3, uPort holds NET followed by the address, and uBaudrate carries the TCP port.
    WriteRegDword(kVelmaraKey, "uPortType", 0);
    WriteRegString(kVelmaraKey, "uPort", XStringA(target[1]));
    WriteRegDword(kVelmaraKey, "uBaudrate", 115200);
  } else {
    WriteRegDword(kVelmaraKey, "uPortType", 3);
    WriteRegString(kVelmaraKey, "uPort", "NET127.0.0.1");
    WriteRegDword(kVelmaraKey, "uBaudrate", static_cast<std::uint32_t>(sims_.back()->TcpPort()));
  }
  const Ran r = RunCli({"identify"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("MX-Hazel"), std::string::npos) << r.out;
}

// read -> write to a second printer -> read: the same profile, PIN included.
TEST_P(CliTest, AProfileReadFromOnePrinterSetsAnother) {
  const auto first = StartPrinter();
  const auto second = StartPrinter();
  // --include-secrets keeps the PIN in the profile, so the copy to the second printer can carry
  // it.
  Ran r = RunCli(Join(first, {"settings", "read", "--include-secrets", "-o", Path("first.json")}));
  ASSERT_EQ(r.code, 0) << r.out;
  // Values of its own on the first printer, so that the copy shows.
  std::string changed = ReadFile(Path("first.json"));
  // Each Replaced call must find its text in the first read, so a change in how default values are
  // written shows up here.
  changed = Replaced(changed, "\"density\": \"100%\"", "\"density\": \"140%\"");
  changed =
      Replaced(changed, "\"codePage\": \"PC437 - USA, Standard Europe\"", "\"codePage\": \"PC850 - Multilingual\"");
  changed = Replaced(changed, "\"tearOff\": 300", "\"tearOff\": 120");
  changed = Replaced(changed, "\"name\": \"MX-Elm\"", "\"name\": \"Shop 12\"");
  changed = Replaced(changed, "\"start\": \"START2\"", "\"start\": \"%B\"");
  WriteFile(Path("changed.json"), changed);
  r = RunCli(Join(first, {"settings", "write", Path("changed.json")}));
  ASSERT_EQ(r.code, 0) << r.out;

  r = RunCli(Join(first, {"settings", "read", "--include-secrets", "-o", Path("a.json")}));
  ASSERT_EQ(r.code, 0) << r.out;
  // A write followed by a read must reproduce the written file byte for byte.
  EXPECT_EQ(ReadFile(Path("a.json")), changed);
  r = RunCli(Join(second, {"settings", "write", Path("a.json")}));
  ASSERT_EQ(r.code, 0) << r.out;
  r = RunCli(Join(second, {"settings", "read", "--include-secrets", "-o", Path("b.json")}));
  ASSERT_EQ(r.code, 0) << r.out;
  // The second printer, written from a.json, must read back exactly as the first one did.
  EXPECT_EQ(ReadFile(Path("b.json")), ReadFile(Path("a.json")));
  // Only the owner's read and write bits may be set on a profile that holds the PIN.
  EXPECT_EQ(std::filesystem::status(Path("b.json")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "a profile with the PIN is its owner's only";
  // Without --include-secrets there is no PIN in the profile.
  r = RunCli(Join(second, {"settings", "read"}));
  EXPECT_EQ(r.out.find("\"pin\""), std::string::npos) << r.out;
}

TEST_P(CliTest, FieldsLeftOutKeepThePrintersValues) {
  const auto target = StartPrinter();
  WriteFile(Path("density.json"),
            R"({"format": "velmara-settings", "version": 1, "model": "MX-Elm", "settings": {"density": "80%"}})");
  Ran r = RunCli(Join(target, {"settings", "read", "-o", Path("before.json")}));
  ASSERT_EQ(r.code, 0) << r.out;
  // Cleared so that the check below sees only the write's commands.
  sims_.back()->ClearCommandLog();
  r = RunCli(Join(target, {"settings", "write", Path("density.json")}));
  ASSERT_EQ(r.code, 0) << r.out;
  // No Bluetooth values in the profile: the printer's stay, none are sent.
  EXPECT_FALSE(LogHas(*sims_.back(), "write sw=116"));
  r = RunCli(Join(target, {"settings", "read", "-o", Path("after.json")}));
  ASSERT_EQ(r.code, 0) << r.out;
  // The whole profile after the write equals the one before it, except for density.
  EXPECT_EQ(ReadFile(Path("after.json")),
            Replaced(ReadFile(Path("before.json")), "\"density\": \"100%\"", "\"density\": \"80%\""));
}

// Every refusal comes before anything is written to the printer.
TEST_P(CliTest, RefusedProfilesNameTheFieldAndSendNothing) {
  const auto elm = StartPrinter();
  const auto fir = StartPrinter("MX-Fir");
  const auto ivy = StartPrinter("MX-Ivy");
  const std::string head = R"({"format": "velmara-settings", "version": 1, "model": ")";
  struct Case {
    const char* name;
    std::vector<std::string> target;
    std::string profile;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"another model", fir, head + R"(MX-Elm", "settings": {"density": "90%"}})", 4, "the profile is for MX-Elm"},
      {"out of every range", elm, head + R"(MX-Elm", "settings": {"powerOffMinutes": 95}})", 4,
       "powerOffMinutes: must be between 0 and 90"},
      {"beyond this model's tear-off", elm, head + R"(MX-Elm", "settings": {"tearOff": 400}})", 4,
       "tearOff: must be between 0 and 320"},
      {"a speed the model lacks", elm, head + R"(MX-Elm", "settings": {"speed": "90mm/s"}})", 4, "speed:"},
      {"card reader on a model without", ivy,
       head + R"(MX-Ivy", "settings": {"msrTrigger": "Track 1 read mode AUTO trigger"}})", 4, "msrTrigger:"},
      {"a PIN too long", elm, head + R"(MX-Elm", "settings": {"bluetooth": {"pin": "12345678901234567"}}})", 2,
       "/settings/bluetooth/pin"},
      {"a density not in the list", elm, head + R"(MX-Elm", "settings": {"density": "145%"}})", 2, "/settings/density"},
      {"a baud rate as text", elm, head + R"(MX-Elm", "settings": {"serial": {"baud": "fast"}}})", 2,
       "/settings/serial/baud"},
      {"an unknown field", elm, head + R"(MX-Elm", "settings": {"darkness": 3}})", 2, "/settings/darkness"},
      {"no model", elm, R"({"format": "velmara-settings", "version": 1})", 2, "required"},
      {"a newer version", elm, head + R"(MX-Elm", "version": 2})", 2, "/version"},
      {"not JSON", elm, R"({"format")", 2, "not JSON"},
  };
  for (const Case& c : cases) {
    WriteFile(Path("refused.json"), c.profile);
    // Clearing every simulator's log ties the " enter" check below to this case alone.
    for (auto& sim : sims_) sim->ClearCommandLog();
    const Ran r = RunCli(Join(c.target, {"settings", "write", Path("refused.json")}));
    EXPECT_EQ(r.code, c.code) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
    // " enter" in the log marks the start of a settings write in the simulator; it must be absent
    // on all three printers.
    for (auto& sim : sims_) EXPECT_FALSE(LogHas(*sim, " enter")) << c.name;
  }
  // --force writes another model's profile all the same.
  WriteFile(Path("other.json"), head + R"(MX-Elm", "settings": {"density": "90%"}})");
  // With --force, the model refused in the first case is written all the same.
  const Ran r = RunCli(Join(fir, {"settings", "write", "--force", Path("other.json")}));
  EXPECT_EQ(r.code, 0) << r.out;
}

// The dry run lists exactly what the write then sends, and sends nothing.
TEST_P(CliTest, ADryRunShowsTheBytesTheWriteSends) {
  const auto target = StartPrinter();
  printersim::Simulator& sim = *sims_.back();
  WriteFile(Path("p.json"), R"({"format": "velmara-settings", "version": 1, "model": "MX-Elm",
      "settings": {"density": "120%", "bluetooth": {"name": "Till 3", "pin": "7788"}}})");
  Ran dry = RunCli(Join(target, {"settings", "write", "--dry-run", Path("p.json")}));
  ASSERT_EQ(dry.code, 0) << dry.out;
  EXPECT_FALSE(LogHas(sim, " enter"));
  // Without --include-secrets the PIN's own bytes must not be listed, only masked ones.
  EXPECT_EQ(dry.out.find("37 37 38 38"), std::string::npos) << "the PIN shows masked: " << dry.out;
  EXPECT_NE(dry.out.find("2A 2A 2A 2A"), std::string::npos) << dry.out;

  dry = RunCli(Join(target, {"settings", "write", "--dry-run", "--include-secrets", Path("p.json")}));
  ASSERT_EQ(dry.code, 0) << dry.out;
  std::vector<std::uint8_t> listed;
  std::istringstream hex(dry.out);
  // Every whitespace-separated token is read as a base-16 byte, so the dry run with secrets must
  // print hex pairs only; std::stoi throws on a token that does not start with a hex digit.
  for (std::string pair; hex >> pair;) listed.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
  sim.ClearReceived();
  const Ran real = RunCli(Join(target, {"settings", "write", Path("p.json")}));
  ASSERT_EQ(real.code, 0) << real.out;
  const std::vector<std::uint8_t> received = sim.Received();
  // Guards the iterator arithmetic below. The real write may send more bytes before the listed
  // ones, but it must end with exactly them.
  ASSERT_GE(received.size(), listed.size());
  EXPECT_TRUE(std::equal(listed.begin(), listed.end(), received.end() - static_cast<long>(listed.size())))
      << "the write ends with the listed commands";
}

TEST_P(CliTest, FactoryResetAsksFirst) {
  const auto target = StartPrinter();
  printersim::Simulator& sim = *sims_.back();
  sim.ClearCommandLog();
  // The test's standard input gives no "y".
  Ran r = RunCli(Join(target, {"settings", "factory"}));
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_FALSE(LogHas(sim, " enter"));
  r = RunCli(Join(target, {"settings", "factory", "--yes"}));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(LogHas(sim, " enter"));
}

TEST_P(CliTest, SendGivesTheFileToThePrinterAsItIs) {
  const auto target = StartPrinter();
  std::string data;
  // 10000 bytes cycling through a to z, enough to cover more than one read by the simulator.
  for (int i = 0; i < 10000; ++i) data += static_cast<char>('a' + i % 26);
  WriteFile(Path("data.bin"), data);
  const Ran r = RunCli(Join(target, {"send", Path("data.bin")}));
  ASSERT_EQ(r.code, 0) << r.out;
  // Waits until the simulator holds the full size before comparing, instead of relying on send
  // having finished delivery.
  ASSERT_TRUE(sims_.back()->WaitForReceived(data.size(), 5000));
  const std::vector<std::uint8_t> captured = sims_.back()->Captured();
  EXPECT_EQ(std::string(captured.begin(), captured.end()), data);
  // A file that does not exist is a usage error.
  EXPECT_EQ(RunCli(Join(target, {"send", Path("missing.bin")})).code, 2);
}

TEST_P(CliTest, PortsListsTheSerialPortsWithTheirDevices) {
  const auto target = StartPrinter();
  // The printer is started before skipping so that COM7 is linked when the list is taken over a
  // pty.
  if (GetParam() == Transport::Tcp) GTEST_SKIP() << "a network printer is no port of the list";
  const Ran r = RunCli({"ports"});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("serial     COM7    " + (env_.ComLinks() / "com7").string()), std::string::npos) << r.out;
}

// The NV Image Manager's work: automatic and chosen key codes, print and
// delete, and the stored download list.
TEST_P(CliTest, NvDownloadPrintAndDelete) {
  const auto target = StartPrinter();
  printersim::Simulator& sim = *sims_.back();
  // The two pictures without --key get the automatic codes 10 and 11; AB is then chosen
  // explicitly.
  Ran r = RunCli(Join(target, {"nv", "download", Fixture("orient.jpg"), Fixture("logo_transparent.png")}));
  ASSERT_EQ(r.code, 0) << r.out;
  r = RunCli(Join(
      target, {"nv", "download", Fixture("orient.png"), "--key", "AB", "--dither", "stucki", "--brightness", "40"}));
  ASSERT_EQ(r.code, 0) << r.out;
  r = RunCli(Join(target, {"nv", "list"}));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"10", "11", "AB"}));
  // The next automatic code passes over those the printer holds.
  r = RunCli(Join(target, {"nv", "download", Fixture("orient.png")}));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("12\t"), std::string::npos) << r.out;

  sim.ClearCommandLog();
  EXPECT_EQ(RunCli(Join(target, {"nv", "print", "AB"})).code, 0);
  EXPECT_TRUE(LogHas(sim, "print key=AB"));
  EXPECT_EQ(RunCli(Join(target, {"nv", "print-all"})).code, 0);
  EXPECT_TRUE(LogHas(sim, "print key=10"));
  EXPECT_EQ(RunCli(Join(target, {"nv", "delete", "10"})).code, 0);
  // The list keeps the printer's order, which is why AB stays before 12 once 10 is deleted.
  EXPECT_EQ(Lines(RunCli(Join(target, {"nv", "list"})).out), (std::vector<std::string>{"11", "AB", "12"}));
  EXPECT_EQ(RunCli(Join(target, {"nv", "delete-all"})).code, 0);
  r = RunCli(Join(target, {"--json", "nv", "list"}));
  EXPECT_EQ(r.out, "[]\n");

  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // Refused with 2: a one-character key, one key for two files, an unknown dither, and a download
  // with neither files nor a stored list.
  const Case bad[] = {{{"nv", "download", Fixture("orient.png"), "--key", "A"}, 2},
                      {{"nv", "download", Fixture("orient.png"), Fixture("orient.jpg"), "--key", "AB"}, 2},
                      {{"nv", "download", Fixture("orient.png"), "--dither", "blue-noise"}, 2},
                      {{"nv", "download"}, 2}};
  for (const Case& c : bad) EXPECT_EQ(RunCli(Join(target, c.args)).code, c.code) << c.args.back();

  // Added to the stored list, then downloaded from it.
  EXPECT_EQ(RunCli(Join(target, {"nv", "add", Fixture("orient.jpg")})).code, 0);
  r = RunCli(Join(target, {"nv", "download"}));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Lines(RunCli(Join(target, {"nv", "list"})).out), (std::vector<std::string>{"10"}));
}

// A printer of 45 pictures that ignores the request for the rest of its
// list: the codes that came are listed with exit status 1; an automatic key
// code is refused (4) and nothing is sent; a key named by the user is used.
TEST_P(CliTest, NvAgainstPartOfTheList) {
  const auto target = StartPrinter();
  printersim::Simulator& sim = *sims_.back();
  std::string state = R"({"nvImages": [)";
  // 45 pictures of 8 by 1 dots, one for each i from 10 to 54.
  for (int i = 10; i < 55; ++i) {
    state += std::string(i > 10 ? "," : "") + R"({"key": ")" + std::to_string(30 + i / 10) +
             std::to_string(30 + i % 10) + R"(", "width": 8, "height": 1, "raster": "80"})";
  }
  WriteFile(Path("state.json"), state + "]}");
  ASSERT_TRUE(sim.LoadState(Path("state.json")));
  printersim::Faults ignoring;
  // The printer ignores the request for the next part of its key list.
  ignoring.nextKeyBlockIgnored = true;
  sim.SetFaults(ignoring);

  Ran r = RunCli(Join(target, {"nv", "list"}));
  EXPECT_EQ(r.code, 1);
  const std::vector<std::string> lines = Lines(r.out);
  // Only 40 of the 45 codes arrive. They are still printed, but the exit code is 1 and a message
  // says the list is partial.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.size() == 2; }), 40);
  EXPECT_NE(r.out.find("only part of its key code list"), std::string::npos) << r.out;
  // With the list incomplete, no automatic code can be chosen safely, so the download is refused
  // and nothing is stored.
  r = RunCli(Join(target, {"nv", "download", Fixture("orient.png")}));
  EXPECT_EQ(r.code, 4) << r.out;
  EXPECT_EQ(sim.NvKeyCodes().size(), 45u);
  // A code the user names needs no full list, so it is stored.
  r = RunCli(Join(target, {"nv", "download", Fixture("orient.png"), "--key", "60"}));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(sim.NvKeyCodes().size(), 46u);
}

TEST(CliConvert, ConvertsOfflineAsADownloadWould) {
  TestEnv env{"cli-convert"};
  const std::string out = (env.Dir() / "out.png").string();
  // Conversion needs no printer option, and it reports the size of the converted picture.
  Ran r = RunCli({"convert", Fixture("orient.jpg"), "-o", out, "--dither", "bayer", "--brightness", "10"});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "48 x 32 dots\n");
  const std::string png = ReadFile(out);
  ASSERT_GT(png.size(), 8u);
  // Bytes 1 to 3 of a PNG file's signature spell PNG.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  WriteFile((env.Dir() / "text.png").string(), "not a picture");
  // A file that cannot be read as a picture gives 1, and an unknown dither gives the usage code 2.
  EXPECT_EQ(RunCli({"convert", (env.Dir() / "text.png").string(), "-o", out}).code, 1);
  EXPECT_EQ(RunCli({"convert", Fixture("orient.jpg"), "-o", out, "--dither", "no-such"}).code, 2);
}

INSTANTIATE_TEST_SUITE_P(Transports, CliTest, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);

// The store's values: read, checked when set, and used by the settings read.
TEST(CliConfig, SetChecksTheValueAndTheProgramReadsIt) {
  TestEnv env{"cli-config"};
  struct Case {
    const char* name;
    const char* value;
    int code;
  };
  // Names are matched without regard to case. Each value is checked against its own range:
  // ShowStatistics takes 0 or 1, DitheringOption takes 255 but not 8, and 9 is refused for
  // uDatabit. An unknown name gives 2.
  const Case cases[] = {{"ShowStatistics", "1", 0},    {"ShowStatistics", "2", 2},  {"showstatistics", "0", 0},
                        {"DitheringOption", "255", 0}, {"DitheringOption", "8", 2}, {"connectLikeSerial", "x", 2},
                        {"uDatabit", "9", 2},          {"FactoryBtPin", "2468", 0}, {"NoSuchValue", "1", 2}};
  for (const Case& c : cases) EXPECT_EQ(RunCli({"config", "set", c.name, c.value}).code, c.code) << c.name << c.value;
  // Whether a set changed the store: a number as a number, a check stores nothing.
  EXPECT_EQ(RunCli({"config", "set", "DitheringOption", "3"}).out, "changed\n");
  // "003" equals the stored 3 as a number, so nothing changes.
  EXPECT_EQ(RunCli({"config", "set", "DitheringOption", "003"}).out, "unchanged\n");
  EXPECT_EQ(RunCli({"--json", "config", "set", "ditheringoption", "3"}).out,
            "{\"name\":\"DitheringOption\",\"changed\":false}\n");
  // --check reports would change but stores nothing, so the next set with 255 still reports
  // changed.
  EXPECT_EQ(RunCli({"config", "set", "DitheringOption", "255", "--check"}).out, "would change\n");
  EXPECT_EQ(RunCli({"--json", "config", "set", "DitheringOption", "255"}).out,
            "{\"name\":\"DitheringOption\",\"changed\":true}\n");
  EXPECT_EQ(RunCli({"config", "get", "DitheringOption"}).out, "255\n");
  std::uint32_t stored = 9;
  // The value lands in the registry as a DWORD; 9 is set first so the check shows that the read
  // overwrote it.
  EXPECT_TRUE(ReadRegDword("Software\\Trovane\\Velmara\\NV", "DitheringOption", stored));
  EXPECT_EQ(stored, 255u);
  const Ran list = RunCli({"config", "list"});
  EXPECT_NE(list.out.find("ShowStatistics"), std::string::npos);
  // The stored factory PIN appears in the list only with --include-secrets.
  EXPECT_EQ(list.out.find("2468"), std::string::npos) << "a secret shows hidden";
  EXPECT_NE(RunCli({"config", "list", "--include-secrets"}).out.find("2468"), std::string::npos);

  printersim::Simulator sim;
  const int port = sim.StartTcp(0);
  const std::vector<std::string> target = {"--tcp", "127.0.0.1:" + std::to_string(port), "settings", "read"};
  // The settings read includes statistics only once ShowStatistics is set to 1.
  EXPECT_EQ(RunCli(target).out.find("\"statistics\""), std::string::npos);
  EXPECT_EQ(RunCli({"config", "set", "ShowStatistics", "1"}).code, 0);
  EXPECT_NE(RunCli(target).out.find("\"statistics\""), std::string::npos);
  sim.Stop();
}

// Five printers at once: one silent, one of another model.
TEST(CliFleet, OneResultLinePerPrinterAndPartialFailureSaysSo) {
  TestEnv env{"cli-fleet"};
  std::vector<std::unique_ptr<printersim::Simulator>> sims;
  std::vector<std::string> args;
  std::vector<std::string> names;
  // Printer 1 is silent and printer 3 answers as another model; the rest can take the profile.
  for (int i = 0; i < 5; ++i) {
    printersim::Options options;
    options.model = i == 3 ? "MX-Fir" : "MX-Elm";
    options.faults.silent = i == 1;
    sims.push_back(std::make_unique<printersim::Simulator>(options));
    const std::string name = "127.0.0.1:" + std::to_string(sims.back()->StartTcp(0));
    names.push_back(name);
    args.insert(args.end(), {"--tcp", name});
  }
  const std::string profile = (env.Dir() / "fleet.json").string();
  WriteFile(profile, R"({"format": "velmara-settings", "version": 1, "model": "MX-Elm",
      "settings": {"density": "110%"}})");
  Ran r = RunCli(Join(args, {"settings", "write", profile}));
  // One result line per target, and 5 for the run as a whole when some targets fail. Each failed
  // line carries that target's own code.
  EXPECT_EQ(r.code, 5) << r.out;
  for (int i = 0; i < 5; ++i) {
    const std::string expected = i == 1 ? "failed 3" : i == 3 ? "failed 4" : "ok";
    EXPECT_NE(r.out.find("--tcp " + names[i] + "\t" + expected), std::string::npos) << names[i] << "\n" << r.out;
  }
  // Earlier failures do not stop the writes to the printers after them.
  EXPECT_TRUE(LogHas(*sims[4], "write sw=1 "));

  // The same from a targets file, as JSON lines; all answering: exit 0.
  const std::string list = (env.Dir() / "targets.txt").string();
  // The targets file ignores a comment line and a blank line, and accepts an address with or
  // without the tcp prefix, which gives two targets.
  WriteFile(list, "# shop printers\ntcp " + names[0] + "\n\n" + names[2] + "\n");
  r = RunCli({"--targets", list, "--json", "-j", "2", "identify"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  EXPECT_NE(r.out.find("{\"target\":\"--tcp " + names[2] + "\",\"exit\":0,\"ok\":true"), std::string::npos) << r.out;
  // One output file for several targets is a usage error.
  EXPECT_EQ(RunCli(Join(args, {"settings", "read", "-o", profile})).code, 2);
  // A factory reset asks once for the whole fleet, and without a yes no printer hears of it.
  r = RunCli(Join(args, {"settings", "factory"}));
  EXPECT_EQ(r.code, 2) << r.out;
  // No target appears in the output, so the refusal comes once for the whole fleet, before any
  // printer is contacted.
  EXPECT_EQ(r.out.find("--tcp"), std::string::npos) << r.out;
  // A malformed profile is refused once, before any printer is reached.
  WriteFile(profile, "{}");
  r = RunCli(Join(args, {"settings", "write", profile}));
  EXPECT_EQ(r.code, 2) << r.out;
  // The profile is checked once, before any target is contacted, so no per-target line is printed.
  EXPECT_EQ(r.out.find("--tcp"), std::string::npos) << r.out;
  for (auto& sim : sims) sim->Stop();
}

}  // namespace
