#pragma once

// One line that says what a conversion will make, read from the very argument list ffmpeg
// would get, so that settings the visible form does not show (a codec chosen elsewhere, a
// resolution, a frame rate) still appear: "H.265 · CRF 28 · 1280×720 · 30 fps · AAC 192 kb/s
// stereo · MKV", "video copied · AAC 192 kb/s · MP4".
//
// Pure; safe from any thread.

#include <string>
#include <vector>

#include "core/convert/convert_config.h"
#include "core/media/video_source.h"

namespace reelcraft {

// The summary of ffmpeg arguments (program name not included, output path last) that convert
// `source`. Parts, in order: the video (encoder family, rate control, pixel format when not
// 4:2:0, deinterlacing, the output frame size worked out through the filter chain, the frame
// rate), the audio (codec, bit rate, channels, sample rate), the cover, then the container
// from the output's extension. A source without sound says "no audio", one without a picture
// "no video"; stream copies say "video copied" or "audio copied".
std::string conversionSummary(const std::vector<std::string>& args, const videoSource& source);

// The summary of what "CONVERT NOW" would run for `source` with `settings`: the direct
// conversion's argument list, built without logging it.
std::string directConversionSummary(const convertConfig& settings, const videoSource& source);

}  // namespace reelcraft
