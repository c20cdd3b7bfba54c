#pragma once

// Embedded playback of one source in the video pane: two ffmpeg children started at the same
// position, one decoding the picture (scaled to the pane, raw RGB frames), one the sound (raw
// 16-bit stereo at 48 kHz). The picture task paces frames against the wall clock on an
// absolute schedule and publishes them to the pane's frame slot; the sound task applies the
// volume and writes blocks to the audio output, whose blocking writes pace it. Pausing holds
// both readers (the children stall on their full pipes); a seek restarts both children.
//
// Thread contract: Play, Pause, Seek, SetVolume and Stop may be called from any thread (the
// GUI thread, the loader's task); the lock mu_ serialises them, the re-pause timer and the
// start and stop of runs, and guards the children and the stop signal. The tasks read
// paused_, muted_, volume_ and write current_, frameN_ without the lock: those are atomics.
// Each task watches the stop token of the run that started it. The tasks never take mu_, so
// stopLocked may wait for them (and the reaping of the killed children) while holding it.
// The progress callback and the frame slot's notification run on the tasks' threads (and
// the progress callback also on Seek's caller, under the lock): the GUI posts from there to
// its own thread, and neither may call back into the session.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/error.h"
#include "core/playback/audio_sink.h"
#include "core/playback/frame_schedule.h"
#include "core/playback/frame_slot.h"
#include "core/process.h"

namespace reelcraft::player {

using ProgressCallback = std::function<void(double seconds)>;
// Where the sound task gets its output context; by default the process-wide one.
using AudioContextSource = std::function<Expected<AudioContext*>()>;

class playSession {
 public:
  playSession(std::string path, std::int64_t width, std::int64_t height, double fps,
              std::int64_t targetW, std::int64_t targetH, ProgressCallback prog,
              std::shared_ptr<FrameSlot> img, AudioContextSource audio);
  // Stops the run: no task or child outlives the session.
  ~playSession();
  playSession(const playSession&) = delete;
  playSession& operator=(const playSession&) = delete;

  // Resumes a held run, or starts one at the current position when there is none. When the
  // picture has reached its end, starts a fresh run from 0.
  void Play();
  // Holds both readers; the children stay.
  void Pause();
  // Restarts both children at `offset` (0 when negative), keeping the pause state.
  void Seek(double offset);
  // Clamps the volume to 0..100; 0 mutes. Takes effect on the next block of sound.
  void SetVolume(double percent);
  // Ends the run: kills and reaps both children.
  void Stop();

  const std::string& path() const { return path_; }
  double fps() const { return fps_; }
  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }
  std::int64_t targetW() const { return targetW_; }
  std::int64_t targetH() const { return targetH_; }
  double volume() const { return volume_.load(); }
  bool muted() const { return muted_.load(); }
  bool paused() const { return paused_.load(); }
  double current() const { return current_.load(); }
  std::int64_t frameN() const { return frameN_.load(); }

 private:
  // One child of a run and the task that reads it.
  struct ChildRun {
    process::Process child;
    std::jthread task;
  };

  void startLocked(double offset, bool startPaused = false);
  void stopLocked();
  // Starts one decoding child of a run ("video" or "audio" in its log lines), or logs why it
  // could not start and gives null.
  std::unique_ptr<ChildRun> startDecoder(process::Command command, std::string_view stream);
  void runVideo(double offset);
  void runAudio(double offset);
  void videoTask(const std::stop_token& stop, process::Process& child, double offset);
  void audioTask(const std::stop_token& stop, process::Process& child,
                 std::unique_ptr<AudioPlayer> player);
  void rePauseTimer(const std::stop_token& stop);

  const std::string path_;
  const double fps_;
  const std::int64_t width_;
  const std::int64_t height_;
  const std::int64_t targetW_;
  const std::int64_t targetH_;
  const ProgressCallback prog_;
  const std::shared_ptr<FrameSlot> img_;
  const AudioContextSource audio_;

  std::atomic<double> volume_{100};
  std::atomic<bool> muted_{false};
  std::atomic<bool> paused_{false};
  std::atomic<double> current_{0};
  std::atomic<std::int64_t> frameN_{0};
  // Set by the picture task when it reached the end of the stream; cleared by each start.
  std::atomic<bool> videoEnded_{false};

  std::mutex mu_;
  std::stop_source stop_;                           // guarded by mu_; the current run's stop signal
  std::unique_ptr<ChildRun> videoCmd_;              // guarded by mu_
  std::unique_ptr<ChildRun> audioCmd_;              // guarded by mu_
  std::optional<PlayClock::time_point> rePauseAt_;  // guarded by mu_
  std::condition_variable_any rePauseWake_;         // waits on mu_
  std::jthread rePause_;  // started lazily by Seek; stopped and joined by the destructor
};

// A session for a source: fps 24 when fps is not greater than 0, targetW 640 when not
// greater than 0, targetH derived from the source's aspect when not greater than 0, volume
// 100, no children, position 0. `audio` empty: the process-wide context.
std::unique_ptr<playSession> newPlaySession(std::string path, std::int64_t w, std::int64_t h,
                                            double fps, std::int64_t targetW, std::int64_t targetH,
                                            ProgressCallback prog, std::shared_ptr<FrameSlot> img,
                                            AudioContextSource audio = {});

}  // namespace reelcraft::player
