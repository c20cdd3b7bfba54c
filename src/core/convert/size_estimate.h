#pragma once

// What a conversion will weigh, shown under the output hint before the user commits to it.
// With a bit rate (CBR, VBR) the sum of the video and audio rates over the duration says it;
// with a quality target (CRF) only an encode does, so a snippet made with the same settings
// on the same source is scaled up to the whole length.
//
// Thread contract: pure functions over values; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/convert/convert_config.h"
#include "core/media/video_source.h"

namespace reelcraft {

// A snippet that was written: which source and settings made it, and what came out.
struct snippetSample {
  std::string sourcePath;
  std::string settingsKey;  // snippetSettingsKey of the settings it was made with
  std::int64_t bytes = 0;
  double seconds = 0;  // its length
  // Encoded with the settings. A stream copy only tells what a conversion that copies the
  // video would weigh.
  bool reEncoded = false;
};

// The settings a snippet's encode depends on, as one comparable text.
std::string snippetSettingsKey(const convertConfig& settings);

// An ffmpeg rate ("5000k", "5M", "800000") in bits per second; none for anything else.
std::optional<double> parseBitRate(std::string_view rate);

// The estimate in bytes: from the bit rates, or else from a matching snippet; none when
// neither tells.
std::optional<double> estimatedBytes(const convertConfig& settings, const videoSource& source,
                                     const std::optional<snippetSample>& snippet);

// The line under the output hint: "Estimated size: ~%s", or, for a quality target without a
// matching snippet, "Estimated size: make a snippet to estimate". Empty without a source or a
// usable duration.
std::string estimatedSizeText(const convertConfig& settings, const videoSource* source,
                              const std::optional<snippetSample>& snippet);

}  // namespace reelcraft
