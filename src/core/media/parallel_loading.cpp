#include "core/media/parallel_loading.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace reelcraft {

int loaderCount() {
  static const int count = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
  return count;
}

void forEachIndexInParallel(std::size_t count, int workers, std::stop_token stop,
                            const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    while (!stop.stop_requested()) {
      const std::size_t i = next++;
      if (i >= count) {
        return;
      }
      work(i);
    }
  };
  const auto threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(workers, 1)), count);
  std::vector<std::jthread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) {
    pool.emplace_back(run);
  }
}  // joined here

}  // namespace reelcraft
