/*
 * Plays interleaved samples through blocking ALSA streams. OpenAlsaContext sends ALSA's messages
 * to the log, tries the settings on a probe stream and closes it, then returns a context that
 * holds only those settings and no device handle. Each OpenPlayer call opens a PCM of its own
 * through openPcm and hands it to an AlsaPlayer, which owns it until destruction.
 */
#include "core/playback/alsa_sink.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include <alsa/asoundlib.h>

#include "core/logging.h"

namespace reelcraft::player {

namespace {

// ALSA prints its errors to standard error unless a handler takes them: ours writes them to
// the log. Installed once, before the first PCM is opened.
void logAlsaError(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  // Longer messages are cut to fit and still end in a null byte.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  if (err != 0) {
    logging::Debug(logging::SYS, "alsa: %s: %s (%s:%d %s)", text, snd_strerror(err), file, line,
                   function);
  } else {
    logging::Debug(logging::SYS, "alsa: %s (%s:%d %s)", text, file, line, function);
  }
}

void routeAlsaErrorsToLog() {
  // Callers that arrive together wait here until the handler is in place, so none goes on to open
  // a PCM without it.
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&logAlsaError); });
}

Error alsaError(const std::string& device, int err) {
  return Error{device + ": " + snd_strerror(err)};
}

// Opens a blocking playback PCM set to the format with a buffer of about bufferBytes.
Expected<snd_pcm_t*> openPcm(const std::string& device, const AudioFormat& format,
                             std::size_t bufferBytes) {
  snd_pcm_t* pcm = nullptr;
  int err = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
  if (err < 0) {
    return alsaError(device, err);
  }
  snd_pcm_hw_params_t* params = nullptr;
  // Allocated on this function's stack, so no return path has to free it.
  snd_pcm_hw_params_alloca(&params);
  // With 2048 bytes and 4-byte frames this is 512 frames, about 10.7 ms at 48 kHz, in periods of
  // 128.
  const auto frames = static_cast<snd_pcm_uframes_t>(bufferBytes / format.FrameBytes());
  snd_pcm_uframes_t buffer = frames;
  snd_pcm_uframes_t period = frames / 4;
  unsigned int rate = static_cast<unsigned int>(format.sampleRate);
  const snd_pcm_format_t sampleFormat =
      format.bytesPerSample == 1 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
  // The first call fills params with all the device can do and each later one narrows that; the
  // last installs the result and prepares the stream for writing. The chain stops at the first
  // failure, with its code left in err. The "near" calls settle for the closest value on offer, so
  // the buffer size is approximate.
  if ((err = snd_pcm_hw_params_any(pcm, params)) < 0 ||
      (err = snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
      (err = snd_pcm_hw_params_set_format(pcm, params, sampleFormat)) < 0 ||
      (err = snd_pcm_hw_params_set_channels(pcm, params,
                                            static_cast<unsigned int>(format.channels))) < 0 ||
      (err = snd_pcm_hw_params_set_rate_near(pcm, params, &rate, nullptr)) < 0 ||
      (err = snd_pcm_hw_params_set_buffer_size_near(pcm, params, &buffer)) < 0 ||
      (err = snd_pcm_hw_params_set_period_size_near(pcm, params, &period, nullptr)) < 0 ||
      (err = snd_pcm_hw_params(pcm, params)) < 0) {
    // The caller gets only an error and no handle, so the PCM has to be closed here.
    snd_pcm_close(pcm);
    return alsaError(device, err);
  }
  return pcm;
}

class AlsaPlayer final : public AudioPlayer {
 public:
  // Takes ownership of pcm, which must already be configured; frameBytes must not be 0, as Write
  // divides by it.
  AlsaPlayer(snd_pcm_t* pcm, std::string device, int frameBytes)
      : pcm_(pcm), device_(std::move(device)), frameBytes_(frameBytes) {}
  ~AlsaPlayer() override {
    // Whatever is still buffered (a few milliseconds) is dropped: a stopped run goes quiet
    // at once.
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }
  // A copy would close the same handle a second time.
  AlsaPlayer(const AlsaPlayer&) = delete;
  AlsaPlayer& operator=(const AlsaPlayer&) = delete;

  Status Write(std::span<const std::uint8_t> block) override {
    const std::uint8_t* data = block.data();
    // Bytes beyond the last whole frame are ignored, and a block shorter than one frame writes
    // nothing and succeeds.
    auto frames = static_cast<snd_pcm_uframes_t>(block.size() / frameBytes_);
    while (frames > 0) {
      const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, data, frames);
      if (written < 0) {
        // An underrun (the reader paused) or a suspend: prepare the stream again and go on.
        const int err = snd_pcm_recover(pcm_, static_cast<int>(written), 1);
        if (err < 0) {
          return alsaError(device_, err);
        }
        // data and frames have not moved, so the same frames are offered again.
        continue;
      }
      // ALSA counts frames, the pointer bytes: if 200 of 512 four-byte frames were taken, data
      // moves on 800 bytes and 312 frames remain.
      data += static_cast<std::size_t>(written) * frameBytes_;
      frames -= static_cast<snd_pcm_uframes_t>(written);
    }
    return Status::Ok();
  }

  // Leaves the stream stopped, so it is meant as the last call before destruction; the
  // destructor's drop then finds nothing to discard.
  void Drain() override { snd_pcm_drain(pcm_); }

 private:
  snd_pcm_t* pcm_;
  std::string device_;
  std::size_t frameBytes_;
};

class AlsaContext final : public AudioContext {
 public:
  AlsaContext(std::string device, AudioFormat format, std::size_t bufferBytes)
      : device_(std::move(device)), format_(format), bufferBytes_(bufferBytes) {}

  // Reads only members set at construction, so concurrent calls need no lock. The cause of a
  // failure goes to the log alone, as the caller just sees null.
  std::unique_ptr<AudioPlayer> OpenPlayer() override {
    Expected<snd_pcm_t*> pcm = openPcm(device_, format_, bufferBytes_);
    if (!pcm) {
      logging::Debug(logging::SYS, "alsa: %s", pcm.error().message);
      return nullptr;
    }
    return std::make_unique<AlsaPlayer>(*pcm, device_, format_.FrameBytes());
  }

 private:
  std::string device_;
  AudioFormat format_;
  std::size_t bufferBytes_;
};

}  // namespace

std::string AudioDeviceName() {
  const char* name = std::getenv("REELCRAFT_AUDIO_DEVICE");
  return name != nullptr && *name != '\0' ? name : "default";
}

Expected<std::unique_ptr<AudioContext>> OpenAlsaContext(const std::string& device,
                                                        const AudioFormat& format,
                                                        std::size_t bufferBytes) {
  // Has to come before the probe, whose errors would otherwise go to standard error.
  routeAlsaErrorsToLog();
  Expected<snd_pcm_t*> probe = openPcm(device, format, bufferBytes);
  if (!probe) {
    return probe.error();
  }
  // Closed at once because some devices accept a single stream and the first player needs it. A
  // good probe is no promise: OpenPlayer opens the device anew and can still fail.
  snd_pcm_close(*probe);
  return std::unique_ptr<AudioContext>(std::make_unique<AlsaContext>(device, format, bufferBytes));
}

}  // namespace reelcraft::player
