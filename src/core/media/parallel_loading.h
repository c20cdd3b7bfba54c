#pragma once

// Running the probes and captures of many files a few at a time: each of them runs outside
// tools, so a small bound keeps the machine responsive while the files load in parallel.
//
// Thread contract: forEachIndexInParallel runs `work` on threads of its own and returns only
// when every call has returned; `work` must be safe to call from several threads at once.

#include <cstddef>
#include <functional>
#include <stop_token>

namespace reelcraft {

// How many files load at once: the processors seen at start-up, at least 1 and at most 4.
int loaderCount();

// Calls work(i) for every i below count on min(workers, count) threads (at least one), the
// indices handed out in ascending order. Once `stop` is requested no further index is handed
// out; the calls under way are expected to end soon (they get the same token).
void forEachIndexInParallel(std::size_t count, int workers, std::stop_token stop,
                            const std::function<void(std::size_t)>& work);

}  // namespace reelcraft
