// Runs a fleet may repeat: settings apply and nv ensure / absent change the
// printer only where it differs, check what they changed, and say so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/CliFixture.h"

namespace {

class CliIdempotence : public CliTest {};

// Commands that change what a printer holds, as the simulator logs them.
bool SentAChange(const printersim::Simulator& sim) {
  for (const std::string& line : sim.CommandLog()) {
    for (const char* change : {" enter", " write ", "GS 8 L", "GS ( L C", "delete"}) {
      if (line.find(change) != std::string::npos) return true;
    }
  }
  return false;
}

const std::string kHead = R"({"format": "velmara-settings", "version": 1, "model": "MX-Elm", "settings": )";

TEST_P(CliIdempotence, ApplyWritesOnlyWhatDiffersThenReadsItBack) {
  const auto target = StartPrinter();
  printersim::Simulator& sim = *sims_.back();
  const std::string profile = Path("shop.json");
  WriteFile(profile,
            kHead + R"({"density": "140%", "powerOffMinutes": 20, "codePage": "PC437 - USA, Standard Europe"}})");

  Ran r = RunCli(Join(target, {"--json", "settings", "apply", profile}));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, R"({"changed":true,"diff":[{"field":"/settings/density","before":"100%","after":"140%"},)"
                   R"({"field":"/settings/powerOffMinutes","before":15,"after":20}],"verified":true})"
                   "\n");
  // The write, then the whole read that checks it.
  const std::vector<std::string> log = sim.CommandLog();
  std::size_t lastWrite = 0;
  std::size_t lastRead = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].find(" write sw=1 ") != std::string::npos) lastWrite = i;
    if (log[i].find(" read sw=1") != std::string::npos) lastRead = i;
  }
  EXPECT_GT(lastWrite, 0u);
  EXPECT_GT(lastRead, lastWrite) << "read back after the write";

  // Again: the printer already holds it, nothing is sent.
  sim.ClearCommandLog();
  r = RunCli(Join(target, {"settings", "apply", profile, "--diff"}));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "unchanged\n");
  EXPECT_FALSE(SentAChange(sim));

  // A changed profile checked first: the differing field shown, nothing sent.
  WriteFile(profile, kHead + R"({"density": "120%", "powerOffMinutes": 20, "bluetooth": {"pin": "2468"}}})");
  r = RunCli(Join(target, {"settings", "apply", profile, "--check", "--diff"}));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out,
            "/settings/density: 140% -> 120%\n"
            "/settings/bluetooth/pin: *** -> ***\n"
            "would change\n");
  r = RunCli(Join(target, {"settings", "apply", profile, "--check", "--diff", "--include-secrets"}));
  EXPECT_NE(r.out.find("/settings/bluetooth/pin: 5183 -> 2468\n"), std::string::npos) << r.out;
  EXPECT_FALSE(SentAChange(sim));

  // A profile of another model is refused before anything is read or sent.
  WriteFile(profile, R"({"format": "velmara-settings", "version": 1, "model": "MX-Fir", "settings": {}})");
  sim.ClearCommandLog();
  r = RunCli(Join(target, {"settings", "apply", profile}));
  EXPECT_EQ(r.code, 4) << r.out;
  for (const std::string& line : sim.CommandLog()) EXPECT_EQ(line.rfind("GS I ", 0), 0u) << line;
}

// A printer that takes the write without a word but keeps its old density.
TEST_P(CliIdempotence, ApplyFailsNamingTheFieldThePrinterDidNotTake) {
  const auto target = StartPrinter();
  printersim::Faults faults;
  faults.stuckSwitch = 1;  // density, speed and double-byte mode
  sims_.back()->SetFaults(faults);
  const std::string profile = Path("shop.json");
  WriteFile(profile, kHead + R"({"density": "140%", "powerOffMinutes": 20}})");
  const Ran r = RunCli(Join(target, {"--json", "settings", "apply", profile}));
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find(R"("changed":true,)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("verified":false)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("holds other values: /settings/density (holds 100%, sent 140%)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("holds other values: /settings/powerOffMinutes"), std::string::npos) << "it took that one";
}

TEST_P(CliIdempotence, EnsureStoresAPictureOnceAndRefusesAnotherOnesCode) {
  if (GetParam() == Transport::Pty) {
    GTEST_SKIP() << "what is the same picture does not depend on the line; NvDownloadPrintAndDelete takes a pty";
  }
  const auto target = StartPrinter();
  printersim::Simulator& sim = *sims_.back();
  const std::string logo = Fixture("orient.png");

  Ran r = RunCli(Join(target, {"nv", "ensure", logo, "--key", "LG", "--dither", "none"}));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "changed\n");
  EXPECT_EQ(sim.NvKeyCodes(), std::vector<std::string>{"LG"});

  // The same picture, the same way: nothing sent.
  sim.ClearCommandLog();
  r = RunCli(Join(target, {"--json", "nv", "ensure", logo, "--key", "LG", "--dither", "none"}));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "{\"changed\":false,\"key\":\"LG\"}\n");
  EXPECT_FALSE(SentAChange(sim));

  // Another conversion of it, or a code this computer never stored: refused,
  // nothing sent, unless replacing is asked for.
  ASSERT_EQ(RunCli(Join(target, {"nv", "download", logo, "--key", "XY"})).code, 0);
  sim.ClearCommandLog();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case refused[] = {
      {{"nv", "ensure", logo, "--key", "LG", "--dither", "none", "--brightness", "30"},
       "key code LG that this computer stored from another picture"},
      {{"nv", "ensure", logo, "--key", "XY", "--dither", "none"}, "key code XY that this computer did not store"},
      {{"nv", "ensure", logo, "--key", "XY", "--check"}, "key code XY"},
  };
  for (const Case& c : refused) {
    r = RunCli(Join(target, c.args));
    EXPECT_EQ(r.code, 4) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
  EXPECT_FALSE(SentAChange(sim));
  r = RunCli(Join(target, {"nv", "ensure", logo, "--key", "XY", "--dither", "none", "--replace"}));
  EXPECT_EQ(r.out, "changed\n") << r.out;
  r = RunCli(Join(target, {"nv", "ensure", logo, "--key", "XY", "--dither", "none"}));
  EXPECT_EQ(r.out, "unchanged\n") << r.out;

  // Absent deletes only what the printer lists; a deleted code is no longer "the same".
  EXPECT_EQ(RunCli(Join(target, {"nv", "absent", "--key", "LG", "--check"})).out, "would change\n");
  EXPECT_EQ(RunCli(Join(target, {"nv", "absent", "--key", "LG"})).out, "changed\n");
  sim.ClearCommandLog();
  EXPECT_EQ(RunCli(Join(target, {"nv", "absent", "--key", "LG"})).out, "unchanged\n");
  EXPECT_FALSE(SentAChange(sim));
  EXPECT_EQ(sim.NvKeyCodes(), std::vector<std::string>{"XY"});
  r = RunCli(Join(target, {"nv", "ensure", logo, "--key", "LG", "--dither", "none", "--check"}));
  EXPECT_EQ(r.out, "would change\n") << r.out;
  EXPECT_EQ(RunCli(Join(target, {"nv", "ensure", logo, "--key", "L"})).code, 2);
}

INSTANTIATE_TEST_SUITE_P(Transports, CliIdempotence, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);

// Each printer of a fleet says on its result line whether it changed.
TEST(CliFleetChanged, EveryResultLineCarriesChanged) {
  TestEnv env{"cli-fleet-changed"};
  std::vector<std::unique_ptr<printersim::Simulator>> sims;
  std::vector<std::string> args;
  for (int i = 0; i < 2; ++i) {
    sims.push_back(std::make_unique<printersim::Simulator>());
    args.insert(args.end(), {"--tcp", "127.0.0.1:" + std::to_string(sims.back()->StartTcp(0))});
  }
  const std::string profile = (env.Dir() / "fleet.json").string();
  WriteFile(profile, kHead + R"({"powerSavingSeconds": 30}})");
  Ran r = RunCli(Join(args, {"--json", "settings", "apply", profile}));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Lines(r.out).size(), 2u) << r.out;
  for (const std::string& line : Lines(r.out)) EXPECT_NE(line.find("\"ok\":true,\"changed\":true,"), std::string::npos);
  r = RunCli(Join(args, {"settings", "apply", profile}));
  for (const std::string& line : Lines(r.out)) EXPECT_NE(line.find("\tok unchanged\tunchanged"), std::string::npos);
  for (auto& sim : sims) sim->Stop();
}

}  // namespace
