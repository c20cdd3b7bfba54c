#pragma once

// The configuration map of a convert job: everything its conversion needs, copied from the
// settings and the probed source when the job is added, so that a queued job never refers
// back to the live settings. Writing it (job creation) and reading it back (the queued
// executor) live here together so the two sides cannot drift apart.
//
// Pure functions on values; safe from any thread.

#include <string>

#include "core/convert/convert_args.h"
#include "core/convert/convert_config.h"
#include "core/error.h"
#include "core/media/video_source.h"
#include "core/queue/config_value.h"

namespace reelcraft {

// The 26 entries of a job added for the shown source: texts, the booleans "twoPass" and
// "inverseTelecine", the integers "sourceWidth" and "sourceHeight", the real number
// "sourceDuration" and the format record "selectedFormat", each under its own kind.
// "inputPath" is the source's path, "outputBase" the settings' name as typed.
queue::ConfigMap convertJobConfig(const convertConfig& settings, const videoSource& source,
                                  const std::string& outputPath);

// The same for a file of a batch: "outputBase" is `outputBase` (the file's own name followed
// by "-converted") and "coverArtPath" is always empty.
queue::ConfigMap batchJobConfig(const convertConfig& settings, const videoSource& source,
                                const std::string& outputPath, const std::string& outputBase);

// A convert job's map read back: the settings and inputs of buildConvertArgs, and the
// duration its progress is measured against.
struct queuedConversion {
  convertConfig settings;
  convertInputs inputs;
  double duration = 0;  // seconds; 0 when unknown
};

// Reads the map the way the queued executor does, every entry that convertJobConfig writes:
// an entry counts only when it holds exactly the expected kind; a missing entry or one of
// another kind (a real where an integer belongs, as a job read back from JSON holds) takes its
// fallback, which is the empty text, false or 0 ("mode": convertMode::None). "selectedFormat"
// is a format record (whose ".mpg" turns the DVD rules on), or a decoded key/value map whose
// "Ext" text decides only the fast-start flag (its other texts are kept), or else the first
// format of the table. Whether the source has sound is not in the map: inputs.SourceHasAudio
// stays true (prepareConvertJob asks the source).
//
// Fails with "convert job is missing inputPath" (or outputPath) when that entry is not a
// non-empty text: such a job must not start anything.
Expected<queuedConversion> readConvertJobConfig(const queue::ConfigMap& config);

}  // namespace reelcraft
