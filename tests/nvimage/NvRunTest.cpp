#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/CommonUtil.h"
#include "nvimage/AutoKeyCode.h"
#include "nvimage/CommonNv.h"
#include "nvimage/NvRun.h"
#include "platform/Clock.h"
#include "printersim/Simulator.h"
#include "resources/StringIds.h"
#include "tests/support/SimAttach.h"
#include "tests/support/TestEnv.h"

namespace {

// ---- Automatic key codes ----

TEST(NvAutoKeyCode, CountsOnPastStoredCodes) {
  struct Case {
    std::vector<const char*> stored;
    int pictures;
    std::vector<const char*> codes;
  };
  const Case cases[] = {
      {{}, 12, {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21"}},
      {{"10", "12"}, 3, {"11", "13", "14"}},
      {{"11", "12", "13", "14", "15", "16", "17", "18", "19"}, 2, {"10", "20"}},
      {{"10", "11", "12", "13", "14", "15", "16", "17", "18", "19"}, 1, {"20"}},
      // Stored codes that are no digits pass unnoticed.
      {{"AB", "1\x00"}, 2, {"10", "11"}},
  };
  for (const Case& c : cases) {
    std::vector<XStringA> stored;
    for (const char* s : c.stored) stored.emplace_back(XStringA(s, 2));
    CAutoKeyCode autoKey;
    std::vector<std::string> got;
    for (int i = 0; i < c.pictures; ++i) got.push_back(autoKey.Next(stored).Str());
    EXPECT_EQ(got, std::vector<std::string>(c.codes.begin(), c.codes.end())) << c.stored.size() << " stored";
  }
}

// ---- Runs against the printer simulator, over a pty and over loopback TCP ----

// One count of a run: the state it came in, the caption shown then, the
// count and the pause after it.
struct Count {
  int state;
  int caption;
  int count;
  int pauseMs;
};

class NvRunTest : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    store_ = std::make_unique<TestEnv>("nvrun");
    StartPrinter();
    nv_.SetCommonUtil(&util_);
  }
  void StartPrinter() {
    printersim::Options options;
    options.model = "MX-Elm";
    sim_ = std::make_unique<printersim::Simulator>(options);
    // The printer holds the key codes 10 and 12.
    const auto state = store_->Dir() / "state.json";
    std::ofstream(state) << R"({"nvImages": [{"key": "3130", "width": 8, "height": 1, "raster": "80"},)"
                         << R"( {"key": "3132", "width": 8, "height": 1, "raster": "01"}]})";
    ASSERT_TRUE(sim_->LoadState(state.string()));
    ASSERT_TRUE(AttachToSimulator(*sim_, GetParam(), *store_, util_.m_pendingSettings));
    util_.ApplySettings();
    nv_.m_printerConfirmed = false;
  }
  void TearDown() override {
    util_.Dev().Close();
    sim_->Stop();
    store_.reset();
  }

  // Runs operation from the connect step to its end, as the progress window
  // does, without its pauses; returns the delays between the states.
  std::vector<std::pair<int, int>> Run(int operation, const char* key = "") {
    CNvRun run(nv_, operation, XStringA(key));
    int state = NvRunConnect;
    int caption = 0;
    run.SetStepCallback([&](int count, int pauseMs) { counts_.push_back({state, caption, count, pauseMs}); });
    run.SetCaptionCallback([&](const XStringA&, int textId) { caption = textId; });
    std::vector<std::pair<int, int>> transitions;
    while (state != NvRunEnded) {
      if (vanishBefore_) vanishBefore_(state);
      const CNvRun::Next next = run.Step(state);
      transitions.emplace_back(next.state, next.delayMs);
      state = next.state;
    }
    succeeded_ = run.Succeeded();
    message_ = run.MessageId();
    return transitions;
  }
  // How many counts each (state, caption) added, in order of appearance.
  std::vector<std::pair<int, int>> CountsByState() const {
    std::vector<std::pair<int, int>> out;
    int lastState = -1, lastCaption = -1;
    for (const Count& c : counts_) {
      if (c.state != lastState || c.caption != lastCaption) out.emplace_back(c.state, 0);
      ++out.back().second;
      lastState = c.state;
      lastCaption = c.caption;
    }
    return out;
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> out;
    for (const XStringA& k : nv_.m_keyCodes) out.push_back(k.Str());
    return out;
  }
  // The NV commands the printer received, in order.
  std::vector<std::string> NvCommands() const {
    std::vector<std::string> out;
    for (const std::string& line : sim_->CommandLog()) {
      if (line.rfind("GS ( L", 0) == 0 || line.rfind("GS 8 L", 0) == 0) out.push_back(line);
    }
    return out;
  }
  // A black and white picture of 16 x 2 pixels.
  std::string Picture(const char* name) {
    const auto path = store_->Dir() / name;
    std::ofstream f(path, std::ios::binary);
    f << "P5\n16 2\n255\n" << std::string(8, '\0') << std::string(8, '\xFF') << std::string(16, '\0');
    return path.string();
  }

  // A printer anew, holding 10 and 12, and a closed connection.
  void Restart() {
    util_.Dev().Close();
    sim_->Stop();
    StartPrinter();
  }
  // The printer goes away; the port has noticed by the time the next
  // command is written.
  void Vanish() {
    sim_->Stop();
    platform::SleepMs(300);
  }

  std::unique_ptr<TestEnv> store_;
  std::unique_ptr<printersim::Simulator> sim_;
  std::function<void(int state)> vanishBefore_;
  CCommonUtil util_;
  CCommonNv nv_;
  std::vector<Count> counts_;
  bool succeeded_ = false;
  int message_ = 0;
};

// One picture over an open connection: the connect step confirms the
// printer again (10), the start 5, the picture 70, the end 5 at 500 ms per
// count, the finish the last 10; 1000 ms pass between the records.
TEST_P(NvRunTest, DownloadPacesTheBarByStep) {
  ASSERT_TRUE(util_.Dev().Open());
  NvImageEntry entry;
  entry.name = "logo.pgm";
  entry.path = Picture("logo.pgm").c_str();
  ASSERT_EQ(nv_.PrepareDownloadItem(entry, XStringA("11")), ResultDone);

  const auto transitions = Run(NvRunDownload);
  EXPECT_TRUE(succeeded_);
  EXPECT_EQ(
      CountsByState(),
      (std::vector<std::pair<int, int>>{
          {NvRunConnect, 10}, {NvRunDownload, 5}, {NvRunDownloadItem, 70}, {NvRunDownloadItem, 5}, {NvRunFinish, 10}}));
  EXPECT_EQ(transitions, (std::vector<std::pair<int, int>>{{NvRunDownload, 100},
                                                           {NvRunDownloadItem, 100},
                                                           {NvRunDownloadItem, 1000},
                                                           {NvRunFinish, 100},
                                                           {NvRunEnded, 0}}));
  for (const Count& c : counts_) {
    const bool finishing = c.caption == kStrFinishDownload && c.state == NvRunDownloadItem;
    EXPECT_EQ(c.pauseMs, finishing ? 500 : 2) << c.count;
  }
  EXPECT_TRUE(nv_.m_printerConfirmed);
  ASSERT_TRUE(sim_->WaitForCommand("GS 8 L C key=11", 3000));
  EXPECT_EQ(NvCommands(), (std::vector<std::string>{"GS 8 L C key=11 w=16 h=2 bytes=4"}));
}

// Each operation sends its commands and steps as listed; the connect step
// opens the connection (5) and confirms the printer (10) first.
TEST_P(NvRunTest, OperationsSendTheirCommandsAndSteps) {
  struct Case {
    int operation;
    const char* key;
    std::vector<std::string> commands;
    std::vector<std::pair<int, int>> steps;
    std::vector<std::string> keysAfter;
  };
  const Case cases[] = {
      {NvRunReadKeyCodes, "", {"GS ( L list"}, {{1, 15}, {1000, 20}, {9999, 65}}, {"10", "12"}},
      {NvRunPrintImage, "12", {"GS ( L print key=12 x=1 y=1"}, {{1, 15}, {1005, 5}, {1005, 99}}, {"10", "12"}},
      {NvRunPrintAll,
       "",
       {"GS ( L print key=10 x=1 y=1", "GS ( L print key=12 x=1 y=1"},
       {{1, 15}, {1004, 5}, {1004, 80}},
       {"10", "12"}},
      {NvRunDeleteImage,
       "10",
       {"GS ( L delete key=10", "GS ( L list"},
       {{1, 15}, {1001, 5}, {1001, 20}, {1000, 20}, {9999, 40}},
       {"12"}},
      {NvRunDeleteAll,
       "",
       {"GS ( L delete all", "GS ( L list"},
       {{1, 15}, {1002, 5}, {1002, 20}, {1000, 20}, {9999, 40}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    util_.Dev().Close();
    nv_.m_printerConfirmed = false;
    nv_.m_keyCodes = {XStringA("10"), XStringA("12")};
    sim_->ClearCommandLog();
    counts_.clear();
    Run(c.operation, c.key);
    EXPECT_TRUE(succeeded_);
    // Commands without a reply may still be on their way.
    ASSERT_TRUE(sim_->WaitForCommand(c.commands.back(), 3000));
    EXPECT_EQ(NvCommands(), c.commands);
    EXPECT_EQ(CountsByState(), c.steps);
    EXPECT_EQ(Keys(), c.keysAfter);
    // Printed or deleted: put the two images back for the next case.
    if (c.operation == NvRunDeleteImage || c.operation == NvRunDeleteAll) {
      for (const char* key : {"10", "12"}) {
        NvImageEntry entry;
        entry.path = Picture("back.pgm").c_str();
        ASSERT_EQ(nv_.PrepareDownloadItem(entry, XStringA(key)), ResultDone);
        ASSERT_EQ(nv_.SendDownloadItem(*nv_.m_downloadItems.back()), ResultDone);
        ASSERT_TRUE(sim_->WaitForCommand(std::string("GS 8 L C key=") + key, 3000));
      }
      nv_.ClearDownloadItems();
    }
  }
}

// A printer of another make or model is refused before anything is sent.
TEST_P(NvRunTest, ForeignPrinterIsRefused) {
  sim_->SetModel("XP-Other");
  Run(NvRunReadKeyCodes);
  EXPECT_FALSE(succeeded_);
  EXPECT_EQ(message_, kStrModelNotMatched);
  sim_->SetModel("MX-Elm");
  sim_->SetMaker("OTHER");
  Run(NvRunReadKeyCodes);
  EXPECT_FALSE(succeeded_);
  EXPECT_EQ(message_, kStrModelNotMatched);
  EXPECT_FALSE(nv_.m_printerConfirmed);
  EXPECT_EQ(NvCommands(), std::vector<std::string>{});
}

// A printer that goes away while the manager is open, or between two
// pictures of a download: the operation ends with the write failure and a
// closed connection, never with success.
TEST_P(NvRunTest, VanishedPrinterEndsWithTheWriteFailure) {
  for (int operation : {NvRunPrintImage, NvRunPrintAll, NvRunDeleteImage, NvRunDeleteAll, NvRunDownload}) {
    SCOPED_TRACE(operation);
    Restart();
    Run(NvRunReadKeyCodes);
    ASSERT_TRUE(succeeded_);
    for (const char* key : {"11", "13"}) {
      NvImageEntry entry;
      entry.name = key;
      entry.path = Picture("p.pgm").c_str();
      ASSERT_EQ(nv_.PrepareDownloadItem(entry, XStringA(key)), ResultDone);
    }
    // The download loses its printer after the first picture.
    int items = 0;
    vanishBefore_ = [&](int state) {
      if (operation == NvRunDownload ? (state == NvRunDownloadItem && ++items == 2) : state == operation) Vanish();
    };
    Run(operation, "10");
    vanishBefore_ = nullptr;
    nv_.ClearDownloadItems();
    EXPECT_FALSE(succeeded_);
    EXPECT_EQ(message_, kStrWriteDataFailed);
    EXPECT_FALSE(util_.Dev().IsOpen());
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, NvRunTest, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);

}  // namespace
