// The network port's liveness rules on fake milliseconds: what the read
// thread does for each thing it observes, without a socket or a wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "port/src/NetLinkRules.h"

namespace {

using Echo = NetLinkRules::Echo;
using Liveness = NetLinkRules::Liveness;

// A clock the test moves by hand; it starts well past 0, as a tick count does.
struct FakeClock {
  std::uint64_t now = 5'000'000;
  void Advance(int ms) { now += static_cast<std::uint64_t>(ms); }
};

constexpr int kSilent = 60000;  // the printer was last heard a minute ago
constexpr int kUnanswered = 2000;

// One echo request as the port sends it: how long it waited, what came back,
// and what the system says about the connection afterwards.
struct Ping {
  Echo echo;
  int waitedMs;
  int heardAfterMs;
};

struct AliveCase {
  const char* name;
  int heardMs;  // before the first ping
  std::vector<Ping> pings;
  Liveness expected;
  int pingsSent;
};

// The port's alive check loop, on the fake clock.
Liveness RunAliveCheck(NetLinkRules& rules, FakeClock& clock, int heardMs, const std::vector<Ping>& pings, int* sent) {
  rules.BeginAliveCheck();
  *sent = 0;
  Liveness step = Liveness::Keep;
  for (;;) {
    step = rules.NextPing(clock.now, heardMs);
    if (step != Liveness::Ping) return step;
    if (*sent >= static_cast<int>(pings.size())) return step;  // the case asked for no more
    const Ping& p = pings[static_cast<std::size_t>((*sent)++)];
    clock.Advance(p.waitedMs);
    heardMs = p.heardAfterMs;
    step = rules.AfterEcho(clock.now, p.echo, p.waitedMs, heardMs);
    if (step != Liveness::Again) return step;
  }
}

TEST(NetLinkRules, ConnectionShowsLifeWithinThreeSeconds) {
  struct Case {
    int heardMs;
    int dataAgoMs;  // -1: nothing received on this connection
    bool expected;
  };
  const Case cases[] = {
      {0, -1, true},
      {3000, -1, true},
      {3001, 10, false},  // what the system says wins over the bytes received
      {NetLinkRules::kNotTold, -1, false},
      {NetLinkRules::kNotTold, 2999, true},  // the last bytes received stand in
      {NetLinkRules::kNotTold, 3001, false},
      {NetLinkRules::kNoConnection, 0, false},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    NetLinkRules rules;
    rules.Opened();
    if (c.dataAgoMs >= 0) {
      rules.BytesReceived(clock.now);
      clock.Advance(c.dataAgoMs);
    }
    EXPECT_EQ(rules.ConnectionShowsLife(clock.now, c.heardMs), c.expected) << c.heardMs << " " << c.dataAgoMs;
  }
}

TEST(NetLinkRules, PingsOnlyASilentConnectionAndGivesUpAfterTheAttempts) {
  const AliveCase cases[] = {
      {"heard on the connection: no ping at all", 100, {}, Liveness::Alive, 0},
      {"heard by the acknowledgement of a probe", 2900, {}, Liveness::Alive, 0},
      {"silent, answered at once", kSilent, {{Echo::Answered, 3, kSilent}}, Liveness::Alive, 1},
      {"silent, answered at the reply limit", kSilent, {{Echo::Answered, 800, kSilent}}, Liveness::Alive, 1},
      {"silent, every echo unanswered",
       kSilent,
       {{Echo::Unanswered, kUnanswered, kSilent},
        {Echo::Unanswered, kUnanswered, kSilent},
        {Echo::Unanswered, kUnanswered, kSilent}},
       Liveness::Dead,
       3},
      {"silent, every reply slower than the limit",
       kSilent,
       {{Echo::Answered, 801, kSilent}, {Echo::Answered, 900, kSilent}, {Echo::Answered, 1500, kSilent}},
       Liveness::Dead,
       3},
      {"silent, the second echo answered",
       kSilent,
       {{Echo::Unanswered, kUnanswered, kSilent}, {Echo::Answered, 4, kSilent}},
       Liveness::Alive,
       2},
      {"the printer speaks up between two echoes", kSilent, {{Echo::Unanswered, kUnanswered, 50}}, Liveness::Alive, 1},
      {"pings dropped, the connection answers by the last attempt",
       kSilent,
       {{Echo::Unanswered, kUnanswered, kSilent},
        {Echo::Unanswered, kUnanswered, kSilent},
        {Echo::Unanswered, kUnanswered, 20}},
       Liveness::AliveDespitePings,
       3},
      {"bytes arrive while the echo is awaited", kSilent, {{Echo::Interrupted, 7, kSilent}}, Liveness::Alive, 1},
      {"no ICMP on this system", kSilent, {{Echo::Unavailable, 0, kSilent}}, Liveness::Alive, 1},
      {"the port closes during the echo", kSilent, {{Echo::Cancelled, 30, kSilent}}, Liveness::Stop, 1},
      {"no connection at all", NetLinkRules::kNoConnection, {{Echo::Answered, 2, kSilent}}, Liveness::Alive, 1},
  };
  for (const AliveCase& c : cases) {
    FakeClock clock;
    NetLinkRules rules;
    rules.Opened();
    int sent = 0;
    EXPECT_EQ(RunAliveCheck(rules, clock, c.heardMs, c.pings, &sent), c.expected) << c.name;
    EXPECT_EQ(sent, c.pingsSent) << c.name;
  }
}

TEST(NetLinkRules, AttemptsAreTheSetNumberAndCountedPerCheck) {
  for (const int attempts : {1, 3, 5}) {
    FakeClock clock;
    NetLinkRules::Options o;
    o.pingAttempts = attempts;
    NetLinkRules rules(o);
    rules.Opened();
    const std::vector<Ping> silence(8, Ping{Echo::Unanswered, kUnanswered, kSilent});
    int sent = 0;
    EXPECT_EQ(RunAliveCheck(rules, clock, kSilent, silence, &sent), Liveness::Dead);
    EXPECT_EQ(sent, attempts);
    EXPECT_EQ(rules.FailedPings(), attempts);
    // The next pass starts counting again.
    EXPECT_EQ(RunAliveCheck(rules, clock, kSilent, silence, &sent), Liveness::Dead);
    EXPECT_EQ(sent, attempts);
  }
}

// After a good ping the port asks again only once the ping interval has
// passed; a printer heard on its connection needs none then either.
TEST(NetLinkRules, AGoodPingHoldsForThePingInterval) {
  struct Case {
    Echo first;
    int laterMs;
    int heardMs;
    Liveness expected;
  };
  const Case cases[] = {
      {Echo::Answered, 0, kSilent, Liveness::Keep},
      {Echo::Answered, 499, kSilent, Liveness::Keep},
      {Echo::Answered, 500, kSilent, Liveness::Ping},
      {Echo::Answered, 500, 10, Liveness::Alive},
      {Echo::Unavailable, 499, kSilent, Liveness::Keep},
      {Echo::Unavailable, 500, kSilent, Liveness::Ping},
      // An interrupted wait is no good ping: the next pass looks again.
      {Echo::Interrupted, 0, kSilent, Liveness::Ping},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    NetLinkRules rules;
    rules.Opened();
    int sent = 0;
    RunAliveCheck(rules, clock, kSilent, {{c.first, 5, kSilent}}, &sent);
    clock.Advance(c.laterMs);
    rules.BeginAliveCheck();
    EXPECT_EQ(rules.NextPing(clock.now, c.heardMs), c.expected) << static_cast<int>(c.first) << " +" << c.laterMs;
  }
  // A new connection forgets the last good ping.
  FakeClock clock;
  NetLinkRules rules;
  int sent = 0;
  RunAliveCheck(rules, clock, kSilent, {{Echo::Answered, 5, kSilent}}, &sent);
  rules.Opened();
  EXPECT_EQ(rules.NextPing(clock.now, kSilent), Liveness::Ping);
}

// The state list of the network port: on-line (open and alive); off-line
// with a reconnect pending; reconnecting; back on-line.
TEST(NetLinkRules, PassesMoveThePortBetweenItsStates) {
  using Pass = NetLinkRules::Pass;
  using Connect = NetLinkRules::Connect;
  using Settled = NetLinkRules::Settled;
  using Read = NetLinkRules::Read;
  // Once the alive check is done (alive, reconnect pending).
  EXPECT_EQ(NetLinkRules::NextPass(true, false), Pass::Go);
  EXPECT_EQ(NetLinkRules::NextPass(false, false), Pass::GoOffline);
  EXPECT_EQ(NetLinkRules::NextPass(false, true), Pass::GoOffline);  // not before the printer answers again
  EXPECT_EQ(NetLinkRules::NextPass(true, true), Pass::Reconnect);
  // The reconnect (connected, still reading on-line).
  EXPECT_EQ(NetLinkRules::CloseWaitMs(true), 2500);
  EXPECT_EQ(NetLinkRules::CloseWaitMs(false), 0);
  EXPECT_EQ(NetLinkRules::AfterConnect(true, false), Connect::Settle);
  EXPECT_EQ(NetLinkRules::AfterConnect(true, true), Connect::Settle);
  EXPECT_EQ(NetLinkRules::AfterConnect(false, false), Connect::RetryLater);
  EXPECT_EQ(NetLinkRules::AfterConnect(false, true), Connect::RetryLaterAndOffline);
  EXPECT_EQ(NetLinkRules::kRetryWaitMs, 1000);
  EXPECT_EQ(NetLinkRules::kSettleMs, 300);
  // After settling (the printer closed it again, ping check on).
  EXPECT_EQ(NetLinkRules::AfterSettle(true, true), Settled::StayPending);
  EXPECT_EQ(NetLinkRules::AfterSettle(true, false), Settled::StayPending);
  EXPECT_EQ(NetLinkRules::AfterSettle(false, true), Settled::BackOnline);
  EXPECT_EQ(NetLinkRules::AfterSettle(false, false), Settled::BackOnlineAndAlive);
  // Before the read (close from the printer, open, alive, closing).
  struct ReadCase {
    bool peerClosed, open, alive, terminating;
    Read expected;
  };
  const ReadCase reads[] = {
      {false, true, true, false, Read::Wait},
      {true, true, true, false, Read::ReconnectNextPass},
      {true, false, false, true, Read::ReconnectNextPass},
      {false, false, true, false, Read::Pause},
      {false, true, false, false, Read::Pause},
      {false, true, true, true, Read::Pause},
  };
  for (const ReadCase& r : reads) {
    EXPECT_EQ(NetLinkRules::BeforeRead(r.peerClosed, r.open, r.alive, r.terminating), r.expected)
        << r.peerClosed << r.open << r.alive << r.terminating;
  }
}

// A printer that vanishes and comes back, pass by pass on the fake clock:
// off-line after three unanswered echoes, reconnected once it answers again.
TEST(NetLinkRules, VanishedPrinterTimeline) {
  FakeClock clock;
  NetLinkRules rules;
  rules.Opened();
  bool alive = true;
  bool pending = false;
  int sent = 0;
  std::vector<std::string> log;
  const auto pass = [&](int heardMs, const std::vector<Ping>& pings) {
    const Liveness l = RunAliveCheck(rules, clock, heardMs, pings, &sent);
    if (l == Liveness::Alive || l == Liveness::AliveDespitePings) alive = true;
    if (l == Liveness::Dead) alive = false;
    switch (NetLinkRules::NextPass(alive, pending)) {
      case NetLinkRules::Pass::GoOffline:
        pending = true;
        log.push_back("off-line");
        break;
      case NetLinkRules::Pass::Reconnect:
        clock.Advance(NetLinkRules::CloseWaitMs(true));
        clock.Advance(NetLinkRules::kSettleMs);
        if (NetLinkRules::AfterSettle(false, true) == NetLinkRules::Settled::BackOnline) pending = false;
        log.push_back("reconnected");
        break;
      case NetLinkRules::Pass::Go:
        log.push_back("read");
        break;
    }
  };
  pass(10, {});  // answering
  pass(kSilent, {{Echo::Answered, 2, kSilent}});
  clock.Advance(100);
  pass(kSilent, {});  // a good ping 100 ms ago holds
  clock.Advance(500);
  const std::vector<Ping> gone(3, Ping{Echo::Unanswered, kUnanswered, kSilent});
  pass(kSilent, gone);                            // the printer is gone
  pass(kSilent, gone);                            // still gone: off-line again, no reconnect
  pass(kSilent, {{Echo::Answered, 1, kSilent}});  // back: reconnect
  pass(5, {});                                    // and reading
  const std::vector<std::string> expected = {"read", "read", "read", "off-line", "off-line", "reconnected", "read"};
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(pending);
}

TEST(NetLinkRules, ProbesOnlyAnIdleLink) {
  struct Step {
    int advanceMs;
    bool writing;
    int lastWriteAgoMs;  // -1: nothing written on this connection
    bool open, alive, enabled;
    bool expected;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"first idle read probes, then every 500 ms",
       {{0, false, -1, true, true, true, true},
        {499, false, -1, true, true, true, false},
        {1, false, -1, true, true, true, true},
        {500, false, -1, true, true, true, true}}},
      {"never while a write runs",
       {{0, true, -1, true, true, true, false},
        {600, true, -1, true, true, true, false},
        {1, false, -1, true, true, true, true}}},
      {"never within 500 ms of the last bytes written",
       {{0, false, 0, true, true, true, false},
        {0, false, 499, true, true, true, false},
        {0, false, 500, true, true, true, true}}},
      {"switched off: the slot passes without a probe",
       {{0, false, -1, true, true, false, false},
        {100, false, -1, true, true, true, false},
        {400, false, -1, true, true, true, true}}},
      {"not open or not alive", {{0, false, -1, false, true, true, false}, {500, false, -1, true, false, true, false}}},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    NetLinkRules rules;
    rules.Opened();
    int i = 0;
    for (const Step& s : c.steps) {
      clock.Advance(s.advanceMs);
      NetLinkRules::ProbeView v;
      v.writing = s.writing;
      v.lastWriteMs = s.lastWriteAgoMs < 0 ? 0 : clock.now - static_cast<std::uint64_t>(s.lastWriteAgoMs);
      v.open = s.open;
      v.alive = s.alive;
      v.enabled = s.enabled;
      EXPECT_EQ(rules.ProbeDue(clock.now, v), s.expected) << c.name << ", step " << i;
      ++i;
    }
  }
}

TEST(NetLinkRules, AnIdleReadWaitsAtLeastUntilTheNextProbe) {
  NetLinkRules rules;
  EXPECT_EQ(rules.ReadWaitMs(200), 500);
  EXPECT_EQ(rules.ReadWaitMs(600000), 600000);
}

}  // namespace
