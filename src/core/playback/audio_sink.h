#pragma once

// The audio-sink seam of playback: an output context that opens write streams ("players")
// of raw interleaved samples. The ALSA implementation plays them; tests and benchmarks use
// the recording one.
//
// Thread contract: a context is shared by every session of the process and OpenPlayer may be
// called from any thread. A player belongs to the one sound task that opened it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/error.h"

namespace reelcraft::player {

// What the session plays: 48 kHz, 2 channels interleaved, signed 16-bit little-endian.
struct AudioFormat {
  int sampleRate = 48000;
  int channels = 2;
  int bytesPerSample = 2;

  int FrameBytes() const { return channels * bytesPerSample; }
};

// The output buffer of a player, in bytes.
inline constexpr std::size_t kAudioBufferBytes = 2048;

// One write stream. Destroying it closes the stream.
class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;
  // Writes a block of whole frames, blocking until the output has taken all of it (which
  // paces the sound).
  virtual Status Write(std::span<const std::uint8_t> block) = 0;
  // Waits until what was written has played; at the end of a stream, before closing.
  virtual void Drain() {}
};

class AudioContext {
 public:
  virtual ~AudioContext() = default;
  // A new player, or null when none can be opened.
  virtual std::unique_ptr<AudioPlayer> OpenPlayer() = 0;
};

// The process-wide output context. The first call creates it (ALSA, see alsa_sink.h) with the
// format given and a 2048-byte buffer; every later call returns the same context, or the same
// creation error, whatever it passes. The context is never closed.
Expected<AudioContext*> getAudioContext(int sampleRate, int channels, int bytesPerSample);

}  // namespace reelcraft::player
