#pragma once
#include <functional>

namespace cli {

// Runs job(0) .. job(count - 1) on at most `workers` threads at once (at
// least one), each index once, and returns when all have ended. A job that
// waits (a printer that does not answer) holds only its own worker, so the
// whole run takes about the longest chain of jobs on one worker, not their
// sum. done(i) runs after job i, one call at a time.
void RunFleet(int count, int workers, const std::function<void(int)>& job, const std::function<void(int)>& done);

}  // namespace cli
