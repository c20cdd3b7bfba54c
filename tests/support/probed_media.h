#pragma once

// The source record of a file a test made or a run wrote, for tests that check what a real
// file holds.

#include <filesystem>
#include <stdexcept>

#include "core/media/probe.h"

namespace reelcraft::testing {

// `file` probed as the loader probes it (covers extracted unless told to skip them). Throws
// std::runtime_error with the probe's error.
inline videoSource Probed(const std::filesystem::path& file,
                          coverExtraction cover = coverExtraction::Extract) {
  const Expected<videoSource> source = probeVideo(file.string(), kProbeTimeout, {}, cover);
  if (!source) {
    throw std::runtime_error(source.error().message);
  }
  return *source;
}

}  // namespace reelcraft::testing
