/*
 * Loads a batch of videos on a few threads that draw slot numbers from a shared counter.
 * loadVideosInParallel hands each slot to loadOne, which reuses what is known, probes otherwise
 * and then captures preview frames. Results keep the input order whichever worker finishes first.
 */
#include "core/media/parallel_loading.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "core/logging.h"
#include "core/media/preview_frames.h"
#include "core/media/probe.h"

namespace reelcraft {

int loaderCount() {
  // hardware_concurrency may return 0 when the number is unknown; the clamp makes that 1.
  static const int count = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
  return count;
}

void forEachIndexInParallel(std::size_t count, int workers, std::stop_token stop,
                            const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    while (!stop.stop_requested()) {
      // The atomic increment gives each index to exactly one worker; the counter may run past
      // count.
      const std::size_t i = next++;
      if (i >= count) {
        return;
      }
      work(i);
    }
  };
  // Raised to 1 before the cast, since a negative number would become a huge unsigned one. A count
  // of 0 starts no thread.
  const auto threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(workers, 1)), count);
  // Declared after next and run, so it is destroyed first and its threads join while both still
  // exist.
  std::vector<std::jthread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) {
    pool.emplace_back(run);
  }
}  // joined here

namespace {

// The video of one slot, or null when it does not probe (or the load was stopped).
std::shared_ptr<videoSource> loadOne(videoToLoad& video, const std::stop_token& stop) {
  if (video.loaded) {
    return std::move(video.loaded);
  }
  if (video.failed) {
    return nullptr;
  }
  Expected<videoSource> probed = video.probed ? Expected<videoSource>(std::move(*video.probed))
                                              : probeVideo(video.path, kProbeTimeout, stop);
  // Tested before the probe's result, so a probe ended by the stop is not logged as a failure.
  if (stop.stop_requested()) {
    return nullptr;
  }
  if (!probed) {
    logging::Debug(logging::FFMPEG, "ffprobe failed for %s: %s", video.path,
                   probed.error().message);
    return nullptr;
  }
  auto result = std::make_shared<videoSource>(std::move(probed).value());
  if (auto frames = capturePreviewFrames(result->Path, result->Duration, stop); frames) {
    result->PreviewFrames = std::move(frames).value();
  }
  return result;
}

}  // namespace

std::vector<std::shared_ptr<videoSource>> loadVideosInParallel(
    std::vector<videoToLoad> videos, const std::stop_token& stop,
    const std::function<void(int done, int total)>& onLoaded) {
  const int total = static_cast<int>(videos.size());
  // Each slot is written by the one worker that loads its video.
  std::vector<std::shared_ptr<videoSource>> results(videos.size());
  std::mutex countMu;
  int finished = 0;  // guarded by countMu
  forEachIndexInParallel(videos.size(), loaderCount(), stop, [&](std::size_t i) {
    std::shared_ptr<videoSource> result = loadOne(videos[i], stop);
    // Leaves the slot null, even if loadOne returned a video, and reports no progress.
    if (stop.stop_requested()) {
      return;
    }
    int done = 0;
    {
      std::lock_guard lock(countMu);
      results[i] = std::move(result);
      done = ++finished;
    }
    // Called outside the lock so a slow callback does not hold up other workers; the counts can
    // therefore arrive out of order, 3 before 2.
    if (onLoaded) {
      onLoaded(done, total);
    }
  });
  return results;
}

}  // namespace reelcraft
