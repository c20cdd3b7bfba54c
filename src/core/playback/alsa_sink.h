#pragma once

// Sound out through ALSA. The device is "default" unless REELCRAFT_AUDIO_DEVICE names
// another ("null" discards, "file:'/tmp/x.raw',raw" writes the samples to a file). ALSA's own
// error printing goes to the log under [SYS], never to the terminal.

#include <cstddef>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/playback/audio_sink.h"

namespace reelcraft::player {

// REELCRAFT_AUDIO_DEVICE when set and not empty, else "default".
std::string AudioDeviceName();

// A context whose players are blocking PCM streams on `device` with the format and a buffer
// of about `bufferBytes`. Creation opens and configures the device once, so that a missing or
// unsuitable device is reported here: "<device>: <ALSA's text>".
Expected<std::unique_ptr<AudioContext>> OpenAlsaContext(const std::string& device,
                                                        const AudioFormat& format,
                                                        std::size_t bufferBytes);

}  // namespace reelcraft::player
