#pragma once
#include <string>
#include <vector>

#include "platform/Process.h"

// One print queue held by one run of the program.
struct QueueHold {
  std::string queue;    // the queue's name on the print server
  std::string port;     // the port it is held for ("COM3")
  std::string device;   // that port's device path
  std::string message;  // the state message the queue shows while held
  platform::ProcessIdentity holder;
};

// The record of held queues in the machine-wide settings store, under
// "Software\Trovane\Velmara\QueueHolds\<queue>\<pid>-<start time>", so that
// the next run finds the holds of a run that ended without giving its queues
// back (killed, crashed, powered off). A hold is recorded before its queue is
// paused and forgotten after it is resumed, so a queue we paused always has
// a record. Any thread; each call is one or a few store transactions.
class CQueueHoldRecord {
 public:
  static constexpr const char* kKey = "Software\\Trovane\\Velmara\\QueueHolds";

  // False when the store cannot be written.
  static bool Add(const QueueHold& hold);
  static void Remove(const std::string& queue, const platform::ProcessIdentity& holder);
  // Every recorded hold, of every run.
  static std::vector<QueueHold> ReadAll();
};
