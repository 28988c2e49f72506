#pragma once
#include <functional>
#include <string>

namespace cli {

// Runs job(0) .. job(count - 1) on at most `workers` threads at once (at
// least one), each index once, and returns when all have ended. A job that
// waits (a printer that does not answer) holds only its own worker, so the
// whole run takes about the longest chain of jobs on one worker, not their
// sum. done(i) runs after job i, one call at a time.
void RunFleet(int count, int workers, const std::function<void(int)>& job, const std::function<void(int)>& done);

// A fleet child tells its parent whether it changed anything by a last line
// of its output that no command prints (it starts with a control character):
// ChangedMark gives the line; TakeChangedMark removes it from output and
// sets changed, or returns false (output untouched) when output has none.
std::string ChangedMark(bool changed);
bool TakeChangedMark(std::string& output, bool& changed);

}  // namespace cli
