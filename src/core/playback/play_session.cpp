#include "core/playback/play_session.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "core/color.h"
#include "core/logging.h"
#include "core/playback/sound_gain.h"
#include "core/text.h"

namespace reelcraft::player {

namespace {

constexpr auto kHoldStep = std::chrono::milliseconds(30);
constexpr std::size_t kSoundBlock = 4096;
constexpr std::size_t kPipeFrames = 3;
const AudioFormat kSoundFormat{};

// Sleeps until `when` or until the stop is requested; false when it was.
bool sleepUntil(const std::stop_token& stop, PlayClock::time_point when) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  return !wake.wait_until(lock, stop, when, [] { return false; }) && !stop.stop_requested();
}

std::string trimmed(const std::string& text) {
  return std::string(utils::TrimSpace(text));
}

enum class FrameRead { Full, End, Short, Error };

// Fills the whole buffer from the child's output.
FrameRead readFrame(process::Process& child, std::span<std::uint8_t> buffer, std::string& error) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::ptrdiff_t n = child.ReadOutput(
        std::span<char>(reinterpret_cast<char*>(buffer.data()) + filled, buffer.size() - filled));
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n == 0) {
      if (filled == 0) {
        return FrameRead::End;
      }
      error = "unexpected EOF";
      return FrameRead::Short;
    } else {
      error = std::strerror(static_cast<int>(-n));
      return FrameRead::Error;
    }
  }
  return FrameRead::Full;
}

}  // namespace

playSession::playSession(std::string path, std::int64_t width, std::int64_t height, double fps,
                         std::int64_t targetW, std::int64_t targetH, ProgressCallback prog,
                         std::shared_ptr<FrameSlot> img, AudioContextSource audio)
    : path_(std::move(path)),
      fps_(fps),
      width_(width),
      height_(height),
      targetW_(targetW),
      targetH_(targetH),
      prog_(std::move(prog)),
      img_(std::move(img)),
      audio_(std::move(audio)) {}

playSession::~playSession() {
  {
    const std::lock_guard lock(mu_);
    stopLocked();
  }
  if (rePause_.joinable()) {
    rePause_.request_stop();
    rePause_.join();
  }
}

std::unique_ptr<playSession> newPlaySession(std::string path, std::int64_t w, std::int64_t h,
                                            double fps, std::int64_t targetW, std::int64_t targetH,
                                            ProgressCallback prog, std::shared_ptr<FrameSlot> img,
                                            AudioContextSource audio) {
  if (!(fps > 0)) {
    fps = 24;
  }
  if (targetW <= 0) {
    targetW = 640;
  }
  if (targetH <= 0) {
    targetH = static_cast<std::int64_t>(
        static_cast<double>(targetW) *
        (static_cast<double>(h) / static_cast<double>(std::max<std::int64_t>(1, w))));
  }
  if (!audio) {
    audio = [] {
      return getAudioContext(kSoundFormat.sampleRate, kSoundFormat.channels,
                             kSoundFormat.bytesPerSample);
    };
  }
  return std::make_unique<playSession>(std::move(path), w, h, fps, targetW, targetH,
                                       std::move(prog), std::move(img), std::move(audio));
}

void playSession::Play() {
  const std::lock_guard lock(mu_);
  rePauseAt_.reset();  // a pending re-pause of an earlier seek must not undo this play
  if (videoCmd_ || audioCmd_) {
    if (videoEnded_.load()) {
      // The picture has reached its end: play again from the start.
      stopLocked();
      startLocked(0);
      return;
    }
    paused_.store(false);
    return;
  }
  startLocked(current_.load());
}

void playSession::Pause() {
  const std::lock_guard lock(mu_);
  paused_.store(true);
}

void playSession::Seek(double offset) {
  const std::lock_guard lock(mu_);
  const bool wasPaused = paused_.load();
  const double target = offset < 0 ? 0 : offset;
  current_.store(target);
  // The picture task of the old run may still store its position until stopLocked has joined
  // it, so the new run starts from `target`, not from what current_ holds by then.
  stopLocked();
  // The new tasks start held when the session was: a paused seek draws no frame.
  startLocked(target, wasPaused);
  paused_.store(wasPaused);
  if (wasPaused) {
    rePauseAt_ = PlayClock::now() + kHoldStep;
    if (!rePause_.joinable()) {
      rePause_ = std::jthread([this](const std::stop_token& stop) { rePauseTimer(stop); });
    }
    rePauseWake_.notify_all();
  }
  if (prog_) {
    prog_(current_.load());
  }
}

void playSession::rePauseTimer(const std::stop_token& stop) {
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    if (!rePauseAt_) {
      rePauseWake_.wait(lock, stop, [this] { return rePauseAt_.has_value(); });
      continue;
    }
    const PlayClock::time_point due = *rePauseAt_;
    if (PlayClock::now() < due) {
      rePauseWake_.wait_until(lock, stop, due, [this, due] { return rePauseAt_ != due; });
      continue;
    }
    rePauseAt_.reset();
    paused_.store(true);
  }
}

void playSession::SetVolume(double percent) {
  const std::lock_guard lock(mu_);
  const double v = std::clamp(percent, 0.0, 100.0);
  volume_.store(v);
  muted_.store(!(v > 0));
}

void playSession::Stop() {
  const std::lock_guard lock(mu_);
  stopLocked();
}

void playSession::startLocked(double offset, bool startPaused) {
  paused_.store(startPaused);
  current_.store(offset);
  frameN_.store(0);
  videoEnded_.store(false);
  logging::Debug(logging::FFMPEG, "playSession start path=%s offset=%.3f fps=%.3f target=%dx%d",
                 path_, offset, fps_, targetW_, targetH_);
  runVideo(offset);
  runAudio(offset);
}

void playSession::stopLocked() {
  stop_.request_stop();
  // Killing a child ends the read its task is blocked in; the task then reaps it.
  for (std::unique_ptr<ChildRun>* run : {&videoCmd_, &audioCmd_}) {
    if (*run) {
      (*run)->child.Kill();
      if ((*run)->task.joinable()) {
        (*run)->task.join();
      }
      run->reset();  // reaps a child that no task took
    }
  }
  stop_ = std::stop_source();
}

std::unique_ptr<playSession::ChildRun> playSession::startDecoder(process::Command command,
                                                                 std::string_view stream) {
  command.output = process::Output::Stream;
  command.errorOutput = process::ErrorOutput::Capture;
  process::Process child = process::Process::Start(command);
  if (!child.started()) {
    const process::Result failed = child.Wait();
    if (failed.outputPipeFailed) {
      logging::Debug(logging::FFMPEG, "%s pipe error: %s", stream, failed.error);
    } else {
      logging::Debug(logging::FFMPEG, "%s start failed: %s (%s)", stream, failed.error,
                     trimmed(failed.err));
    }
    return nullptr;
  }
  auto run = std::make_unique<ChildRun>();
  run->child = std::move(child);
  return run;
}

void playSession::runVideo(double offset) {
  process::Command command;
  command.argv = {"ffmpeg",    "-hide_banner",
                  "-loglevel", "error",
                  "-ss",       fmt::sprintf("%.3f", offset),
                  "-i",        process::PathArg(path_),
                  "-vf",       fmt::sprintf("scale=%d:%d", targetW_, targetH_),
                  "-f",        "rawvideo",
                  "-pix_fmt",  "rgb24",
                  "-r",        fmt::sprintf("%.3f", fps_),
                  "-"};
  // Room for a few whole frames in the pipe: ffmpeg writes each frame in one go and the
  // task reads it in one go, instead of both waking up for every 64 KiB.
  command.outputPipeBytes = static_cast<std::size_t>(targetW_ * targetH_) * 3 * kPipeFrames;
  videoCmd_ = startDecoder(std::move(command), "video");
  if (!videoCmd_) {
    return;
  }
  videoCmd_->task = std::jthread([this, stop = stop_.get_token(), &proc = videoCmd_->child,
                                  offset] { videoTask(stop, proc, offset); });
}

void playSession::videoTask(const std::stop_token& stop, process::Process& child, double offset) {
  const std::chrono::nanoseconds frameDuration = FrameDuration(fps_);
  FrameSchedule schedule(frameDuration, PlayClock::now());
  const auto pixelCount = static_cast<std::size_t>(targetW_ * targetH_);
  std::vector<std::uint8_t> buffer(pixelCount * 3);  // one read buffer for the whole run
  bool started = false;                              // the first frame has been read
  while (!stop.stop_requested()) {
    if (paused_.load()) {
      sleepUntil(stop, PlayClock::now() + kHoldStep);
      schedule.Hold(PlayClock::now());
      continue;
    }
    std::string error;
    const FrameRead read = readFrame(child, buffer, error);
    if (stop.stop_requested()) {
      break;  // the read ended because the run was stopped and the child killed
    }
    if (read == FrameRead::End) {
      // The end of the stream is clean only when ffmpeg also ended well: an unreadable or
      // vanished file closes the pipe too.
      const process::Result result = child.FinishOutput(false);
      if (!result.ok() && !result.cancelled) {
        logging::Debug(logging::FFMPEG, "video read failed: %s (%s)", result.error,
                       trimmed(result.err));
      } else {
        videoEnded_.store(true);
      }
      return;
    }
    if (read != FrameRead::Full) {
      const process::Result result = child.FinishOutput(true);
      logging::Debug(logging::FFMPEG, "video read failed: %s (%s)", error, trimmed(result.err));
      return;
    }
    if (!started) {
      // The schedule starts with the first frame: time the decoder took to start must not
      // make the first frames race through to catch up.
      schedule = FrameSchedule(frameDuration, PlayClock::now());
      started = true;
    }
    if (schedule.Due() > PlayClock::now() && !sleepUntil(stop, schedule.Due())) {
      break;
    }
    schedule.Advance();

    const std::int64_t shown = frameN_.load();
    if (img_) {
      // Converted once, straight into the layout the window paints, in a buffer an earlier
      // frame was done with (sized already, so neither allocated nor cleared).
      Frame frame;
      frame.width = targetW_;
      frame.height = targetH_;
      frame.pixels = img_->Spare();
      frame.pixels.resize(pixelCount);
      utils::CopyRGBToXRGB(frame.pixels, buffer);
      frame.number = shown + 1;
      frame.position = static_cast<double>(shown + 1) / fps_ + offset;
      img_->Publish(std::move(frame));
    }
    if (shown < 3) {
      logging::Debug(logging::FFMPEG, "video frame %d drawn (%.2fs)", shown + 1, current_.load());
    }
    frameN_.store(shown + 1);
    current_.store(static_cast<double>(shown + 1) / fps_ + offset);
    if (prog_) {
      prog_(current_.load());
    }
  }
  logging::Debug(logging::FFMPEG, "video loop stop");
  child.FinishOutput(true);
}

void playSession::runAudio(double offset) {
  process::Command command;
  command.argv = {"ffmpeg",    "-hide_banner",
                  "-loglevel", "error",
                  "-ss",       fmt::sprintf("%.3f", offset),
                  "-i",        process::PathArg(path_),
                  "-vn",       "-ac",
                  "2",         "-ar",
                  "48000",     "-f",
                  "s16le",     "-"};
  audioCmd_ = startDecoder(std::move(command), "audio");
  if (!audioCmd_) {
    return;
  }

  // Without an output the child stays recorded and is killed at the next stop.
  Expected<AudioContext*> context = audio_();
  if (!context) {
    logging::Debug(logging::FFMPEG, "audio context error: %s", context.error().message);
    return;
  }
  std::unique_ptr<AudioPlayer> player = (*context)->OpenPlayer();
  if (!player) {
    logging::Debug(logging::FFMPEG, "audio player creation failed");
    return;
  }
  audioCmd_->task =
      std::jthread([this, stop = stop_.get_token(), &proc = audioCmd_->child,
                    p = std::move(player)]() mutable { audioTask(stop, proc, std::move(p)); });
}

void playSession::audioTask(const std::stop_token& stop, process::Process& child,
                            std::unique_ptr<AudioPlayer> player) {
  // The read buffer holds, at its start, the bytes of a frame that the previous read ended
  // inside of; only whole frames (two whole samples) go to the output.
  std::array<std::uint8_t, kSoundBlock> input{};
  std::array<std::uint8_t, kSoundBlock> output{};
  const auto frameBytes = static_cast<std::size_t>(kSoundFormat.FrameBytes());
  std::size_t carried = 0;
  bool delivering = false;
  while (!stop.stop_requested()) {
    if (paused_.load()) {
      sleepUntil(stop, PlayClock::now() + kHoldStep);
      continue;
    }
    const std::ptrdiff_t n = child.ReadOutput(
        std::span<char>(reinterpret_cast<char*>(input.data()) + carried, input.size() - carried));
    if (stop.stop_requested()) {
      break;
    }
    if (n > 0) {
      if (!delivering) {
        delivering = true;
        logging::Debug(logging::FFMPEG, "audio stream delivering bytes");
      }
      const std::size_t total = carried + static_cast<std::size_t>(n);
      const std::size_t whole = total - total % frameBytes;
      ApplyGain(std::span(input.data(), whole), output, volume_.load(), muted_.load());
      const Status written = player->Write(std::span(output.data(), whole));
      carried = total - whole;
      std::memmove(input.data(), input.data() + whole, carried);
      if (!written) {
        logging::Debug(logging::FFMPEG, "audio write failed: %s", written.error().message);
        break;
      }
      continue;
    }
    if (n < 0) {
      const process::Result result = child.FinishOutput(true);
      logging::Debug(logging::FFMPEG, "audio read failed: %s (%s)",
                     std::strerror(static_cast<int>(-n)), trimmed(result.err));
      return;
    }
    // End of the stream. It is clean when ffmpeg ended well, or when it found no sound in
    // the source (a picture-only file plays without a message); any other failure (an
    // unreadable or vanished file) is logged.
    const process::Result result = child.FinishOutput(false);
    const bool noSoundStream =
        !delivering && result.err.find("does not contain any stream") != std::string::npos;
    if (!result.ok() && !result.cancelled && !noSoundStream) {
      logging::Debug(logging::FFMPEG, "audio read failed: %s (%s)", result.error,
                     trimmed(result.err));
    } else {
      player->Drain();  // the last block plays out before the player closes
    }
    return;
  }
  if (stop.stop_requested()) {
    logging::Debug(logging::FFMPEG, "audio loop stop");
  }
  child.FinishOutput(true);
}

}  // namespace reelcraft::player
