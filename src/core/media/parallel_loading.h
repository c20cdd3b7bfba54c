#pragma once

// Running the probes and captures of many files a few at a time: each of them runs outside
// tools, so a small bound keeps the machine responsive while the files load in parallel.
//
// Thread contract: forEachIndexInParallel and loadVideosInParallel run their work on threads
// of their own and return only when every call has returned; `work` and `onLoaded` must be
// safe to call from several threads at once.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/media/video_source.h"

namespace reelcraft {

// How many files load at once: the processors seen at start-up, at least 1 and at most 4.
int loaderCount();

// Calls work(i) for every i below count on min(workers, count) threads (at least one), the
// indices handed out in ascending order. Once `stop` is requested no further index is handed
// out; the calls under way are expected to end soon (they get the same token).
void forEachIndexInParallel(std::size_t count, int workers, std::stop_token stop,
                            const std::function<void(std::size_t)>& work);

// One path of a batch load, with what is known of it already.
struct videoToLoad {
  std::string path;
  // Already in the loaded list: taken as it is (no probe, no new preview frames).
  std::shared_ptr<videoSource> loaded;
  // Probed already (by the batch add): only its preview frames are made.
  std::optional<videoSource> probed;
  // Failed to probe already: left out without a second probe.
  bool failed = false;
};

// Probes each video not known yet and captures its preview frames, loaderCount() at a time.
// Returns one slot per video in input order, null for a video that fails to probe (logged; a
// failed capture only leaves the video without preview). After each video, onLoaded(done,
// total) runs on the worker that loaded it. A stop request kills the running probes and
// captures and hands out no further video; the result is then incomplete and meant to be
// dropped.
std::vector<std::shared_ptr<videoSource>> loadVideosInParallel(
    std::vector<videoToLoad> videos, const std::stop_token& stop,
    const std::function<void(int done, int total)>& onLoaded);

}  // namespace reelcraft
