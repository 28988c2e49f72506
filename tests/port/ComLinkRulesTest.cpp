// The serial and Bluetooth port's line rules as a table: when the printer
// counts as on-line, what is reported when, and when the device is closed
// and reopened. Real ttys: PortListMngTest and ComDatabaseTest.
#include <gtest/gtest.h>

#include <vector>

#include "port/src/ComLinkRules.h"

namespace {

using Flow = ComLinkRules::Flow;
using Line = ComLinkRules::Line;
using Change = ComLinkRules::Change;
using AfterLine = ComLinkRules::AfterLine;

Line Lines(bool cts, bool dsr) {
  Line l;
  l.linesRead = true;
  l.present = true;
  l.cts = cts;
  l.dsr = dsr;
  return l;
}

TEST(ComLinkRules, LineUpByFlowControlAndRequiredLines) {
  Line noLines;  // a pseudo-terminal: read, but no modem lines
  noLines.linesRead = true;
  Line unreadable;  // the modem lines could not be read
  Line hungUp = Lines(true, true);
  hungUp.hungUp = true;
  struct Case {
    const char* name;
    Flow flow;
    bool requireCts, requireDsr;
    Line line;
    bool expected;
  };
  const Case cases[] = {
      {"both lines up", Flow::Hardware, true, true, Lines(true, true), true},
      {"DSR dropped", Flow::Hardware, true, true, Lines(true, false), false},
      {"CTS dropped", Flow::Hardware, true, true, Lines(false, true), false},
      {"DTR/DSR handshake ignores CTS", Flow::Hardware, false, true, Lines(false, true), true},
      {"RTS/CTS handshake ignores DSR", Flow::Hardware, true, false, Lines(true, false), true},
      {"RTS/CTS handshake, CTS dropped", Flow::Hardware, true, false, Lines(false, true), false},
      {"no modem lines count as up", Flow::Hardware, true, true, noLines, true},
      {"lines that cannot be read", Flow::Hardware, true, true, unreadable, false},
      {"XON/XOFF never looks at the lines", Flow::XonXoff, true, true, Lines(false, false), true},
      {"no flow control: always up", Flow::None, true, true, unreadable, true},
      {"a hang-up under hardware flow", Flow::Hardware, true, true, hungUp, false},
      {"a hang-up without flow control", Flow::None, true, true, hungUp, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComLinkRules::LineUp(c.flow, c.requireCts, c.requireDsr, c.line), c.expected) << c.name;
  }
}

// Only changes are reported: a printer that drops DSR is reported off-line
// once however many passes see it, and on-line once when DSR returns.
TEST(ComLinkRules, ReportsEachChangeOnce) {
  ComLinkRules rules;
  const std::vector<bool> passes = {true, true, false, false, false, true, true, false};
  const std::vector<Change> expected = {Change::CameOnline, Change::None,       Change::WentOffline,
                                        Change::None,       Change::None,       Change::CameOnline,
                                        Change::None,       Change::WentOffline};
  for (std::size_t i = 0; i < passes.size(); ++i) {
    EXPECT_EQ(rules.Observe(passes[i]), expected[i]) << "pass " << i;
  }
  // A port whose line is down from its first pass reports that too.
  ComLinkRules down;
  EXPECT_EQ(down.Observe(false), Change::WentOffline);
}

TEST(ComLinkRules, WhatALostLineClosesAndReopens) {
  struct Case {
    bool online, bluetooth, hungUp, open, reopenPending;
    AfterLine expected;
  };
  const Case cases[] = {
      {true, false, false, true, false, AfterLine::Read},
      {false, false, false, true, false, AfterLine::Read},  // a serial port off-line goes on reading
      {false, false, true, true, false, AfterLine::CloseAndReopen},
      {false, true, false, true, false, AfterLine::CloseAsClosedPort},
      {false, true, true, true, false, AfterLine::CloseAsClosedPort},
      {true, true, false, true, false, AfterLine::Read},
      {false, true, false, false, true, AfterLine::CloseAsClosedPort},  // reopened, the link still down
      {true, false, false, false, false, AfterLine::Stop},              // closing
      {false, true, false, false, false, AfterLine::Stop},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComLinkRules::AfterLineCheck(c.online, c.bluetooth, c.hungUp, c.open, c.reopenPending), c.expected)
        << c.online << c.bluetooth << c.hungUp << c.open << c.reopenPending;
  }
}

TEST(ComLinkRules, WaitsForInputAndForTheLinesOfABluetoothLink) {
  // The read's wait: short only where the modem lines must be watched.
  EXPECT_EQ(ComLinkRules::ReadWaitMs(true, Flow::Hardware, true, 100), 100);
  EXPECT_EQ(ComLinkRules::ReadWaitMs(true, Flow::Hardware, false, 100), ComLinkRules::kQuietWaitMs);
  EXPECT_EQ(ComLinkRules::ReadWaitMs(true, Flow::XonXoff, true, 100), ComLinkRules::kQuietWaitMs);
  EXPECT_EQ(ComLinkRules::ReadWaitMs(true, Flow::None, true, 100), ComLinkRules::kQuietWaitMs);
  EXPECT_EQ(ComLinkRules::ReadWaitMs(false, Flow::Hardware, true, 100), 0);
  // The open looks at a Bluetooth link's lines for 5000 ms, at a serial
  // line's once.
  const std::uint64_t start = 7'000'000;
  EXPECT_TRUE(ComLinkRules::KeepWaitingForLines(true, start, start));
  EXPECT_TRUE(ComLinkRules::KeepWaitingForLines(true, start, start + 4999));
  EXPECT_FALSE(ComLinkRules::KeepWaitingForLines(true, start, start + 5000));
  EXPECT_FALSE(ComLinkRules::KeepWaitingForLines(false, start, start));
}

}  // namespace
