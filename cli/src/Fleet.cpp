/*
 * Runs fleet jobs in parallel and carries each child's "changed" answer back to the parent.
 * Workers draw indices from one shared atomic counter, and a mutex makes done calls follow one
 * another. A child ends its output with ChangedMark, and the parent strips that line with
 * TakeChangedMark.
 */
#include "cli/src/Fleet.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace cli {

void RunFleet(int count, int workers, const std::function<void(int)>& job, const std::function<void(int)>& done) {
  std::atomic<int> next{0};
  std::mutex doneLock;
  auto work = [&] {
    // fetch_add hands each index to exactly one worker. A worker stops when it draws an index at
    // or past count, so the counter may end above count.
    for (int i; (i = next.fetch_add(1)) < count;) {
      job(i);
      // The lock covers only done, so jobs still run at the same time.
      const std::lock_guard<std::mutex> hold(doneLock);
      done(i);
    }
  };
  std::vector<std::thread> threads;
  // For example, 3 jobs with 8 workers start 3 threads, and 0 jobs start one thread that ends at
  // once.
  const int n = std::clamp(workers, 1, std::max(count, 1));
  threads.reserve(static_cast<std::size_t>(n));
  for (int t = 0; t < n; ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
}

namespace {
constexpr const char* kMark =
    "\x1f"
    "changed=";
}  // namespace

std::string ChangedMark(bool changed) {
  return std::string(kMark) + (changed ? "1" : "0") + "\n";
}

bool TakeChangedMark(std::string& output, bool& changed) {
  const std::size_t at = output.rfind(kMark);
  // The last mark must start the output or a line. A mark elsewhere is not taken, and the output
  // is left untouched.
  if (at == std::string::npos || (at > 0 && output[at - 1] != '\n')) return false;
  const std::string rest = output.substr(at + std::char_traits<char>::length(kMark));
  if (rest != "0\n" && rest != "1\n") return false;
  changed = rest[0] == '1';
  output.erase(at);
  return true;
}

}  // namespace cli
