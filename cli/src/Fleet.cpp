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
    for (int i; (i = next.fetch_add(1)) < count;) {
      job(i);
      const std::lock_guard<std::mutex> hold(doneLock);
      done(i);
    }
  };
  std::vector<std::thread> threads;
  const int n = std::clamp(workers, 1, std::max(count, 1));
  threads.reserve(static_cast<std::size_t>(n));
  for (int t = 0; t < n; ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
}

}  // namespace cli
