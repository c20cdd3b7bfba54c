#pragma once

// Turns a media file into its videoSource record by running ffprobe (and, for a file with a
// cover picture, ffmpeg to extract it). Stateless: several probes may run at once on
// different threads; each builds and returns its own record.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/media/video_source.h"

namespace reelcraft {

// The default time for one probe, ffprobe and cover extraction together.
inline constexpr std::chrono::milliseconds kProbeTimeout{15'000};

// What the ffprobe document says about one file.
struct probeDocument {
  videoSource source;  // every field but PreviewFrames and EmbeddedCoverArt
  // The `index` of every attached-picture stream, in document order.
  std::vector<std::int64_t> coverStreams;

  // The cover stream to extract: the last one listed.
  std::optional<std::int64_t> coverStream() const {
    return coverStreams.empty() ? std::nullopt : std::optional(coverStreams.back());
  }
};

// Decodes ffprobe's "-print_format json -show_format -show_streams" output for `path`.
// Invalid JSON, or a used key that holds another JSON type than ffprobe writes there, is an
// error; a missing or null key leaves its field at zero or empty.
Expected<probeDocument> decodeProbeOutput(std::string_view json, const std::string& path);

// Whether a probe copies the file's cover picture out into the temporary directory. A probe
// that only checks or measures a file the application wrote has no use for the picture.
enum class coverExtraction { Extract, Skip };

// Probes `path`. The timeout covers the ffprobe run and the cover extraction; a run that is
// still going when it expires is killed. A failed ffprobe run gives that run's error; a
// failed cover extraction is only logged and leaves EmbeddedCoverArt empty. With
// coverExtraction::Skip the cover streams are found and logged but nothing is extracted. A
// stop request kills the running child at once and gives the error "cancelled" (a stop
// requested before the call starts nothing).
Expected<videoSource> probeVideo(const std::string& path,
                                 std::chrono::milliseconds timeout = kProbeTimeout,
                                 const std::stop_token& stop = {},
                                 coverExtraction cover = coverExtraction::Extract);

}  // namespace reelcraft
