#include "core/playback/audio_sink.h"

#include <mutex>
#include <optional>

#include "core/playback/alsa_sink.h"

namespace reelcraft::player {

namespace {

// Created once under the run-once guard and kept, with its error, for the rest of the
// process: the context is leaked on purpose, as players of late tasks may still use it at exit.
struct AudioContextGlobal {
  std::once_flag once;
  AudioContext* context = nullptr;
  std::optional<Error> error;
};

AudioContextGlobal& audioCtxGlobal() {
  static AudioContextGlobal global;
  return global;
}

}  // namespace

Expected<AudioContext*> getAudioContext(int sampleRate, int channels, int bytesPerSample) {
  AudioContextGlobal& global = audioCtxGlobal();
  std::call_once(global.once, [&] {
    const AudioFormat format{sampleRate, channels, bytesPerSample};
    Expected<std::unique_ptr<AudioContext>> made =
        OpenAlsaContext(AudioDeviceName(), format, kAudioBufferBytes);
    if (made) {
      global.context = std::move(made).value().release();
    } else {
      global.error = made.error();
    }
  });
  if (global.error) {
    return *global.error;
  }
  return global.context;
}

}  // namespace reelcraft::player
