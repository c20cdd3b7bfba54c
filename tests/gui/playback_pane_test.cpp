// Playing a real clip in the convert screen's video pane, in the real window: moving frames
// and a counting clock, pause, seeking while paused, the volume reaching the session, a cover
// from the frame on show, and every way away from the screen (and closing the window) ending
// the session's ffmpeg children. Sound goes to ALSA's null device, so no sound card is needed.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/media/probe.h"
#include "gui/convert/video_pane.h"
#include "gui/playback/session_picture.h"
#include "gui/ui/still_picture.h"
#include "image_difference.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;

// Two probed clips with picture and sound, made once for the program.
struct Clips {
  static const Clips& Get() {
    static const Clips clips;
    return clips;
  }
  std::shared_ptr<videoSource> Source(int i) const {
    return std::make_shared<videoSource>(sources[static_cast<size_t>(i)]);
  }
  testing::TempDir dir;
  std::vector<videoSource> sources;

 private:
  Clips() {
    testing::MediaFixture recipe;
    recipe.duration = 6;
    for (const char* name : {"first.mp4", "second.mkv"}) {
      const fs::path file = testing::MakeMediaFixture(dir.path(), name, recipe);
      Expected<videoSource> probed = probeVideo(file.string());
      if (!probed) {
        throw std::runtime_error(probed.error().message);
      }
      sources.push_back(std::move(probed).value());
    }
  }
};

template <typename T = QWidget>
T* child(QWidget* root, const char* name) {
  T* found = root == nullptr ? nullptr : root->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

class PlaybackPaneTest : public ::testing::Test {
 protected:
  explicit PlaybackPaneTest(std::unique_ptr<Shell> s = std::make_unique<Shell>())
      : shell(std::move(s)),
        state(*shell->state),
        playback(*shell->playback),
        screen(*shell->screen) {}

  // The convert screen on the first clip (a loaded video, as the loader leaves it).
  void showClip(int i = 0) {
    const auto src = Clips::Get().Source(i);
    state.loadedVideos().put(src);
    state.showConvertView(src);
    Settle();
  }
  QWidget* body() const { return shell->Body(); }
  void click(const char* name) {
    if (auto* button = child<QPushButton>(body(), name)) {
      button->click();
    }
    Settle();
  }
  std::string clock() const {
    auto* label = child<QLabel>(body(), "currentTimeLabel");
    return label == nullptr ? "" : label->text().toStdString();
  }
  StillPicture* picture() const { return child<StillPicture>(body(), "videoPicture"); }
  std::int64_t shown() const {
    return playback.playPicture() ? playback.playPicture()->framesShown() : 0;
  }
  // Runs the GUI thread until `more` further frames have been shown.
  bool framesFlow(std::int64_t more = 3) {
    const std::int64_t from = shown();
    return RunUntil([&] { return shown() >= from + more; });
  }
  // Runs the GUI thread for a while (frames would arrive meanwhile if any came).
  static void idle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    RunUntil([&] { return std::chrono::steady_clock::now() > until; });
  }

  testing::ScopedEnv noSoundCard{"REELCRAFT_AUDIO_DEVICE", "null"};
  std::unique_ptr<Shell> shell;
  appState& state;
  playbackState& playback;
  convertScreenState& screen;
};

TEST_F(PlaybackPaneTest, PlayShowsMovingFramesThatPauseHolds) {
  showClip();
  ASSERT_TRUE(playback.playerPaused());
  ASSERT_EQ(playback.playSess(), nullptr);
  click("playPauseButton");
  ASSERT_NE(playback.playSess(), nullptr);
  EXPECT_FALSE(playback.playerPaused());
  ASSERT_TRUE(framesFlow(1));
  // The frames come at the pane's decoding size but are shown in the source's own shape (4:3
  // here), as the still frame was: never stretched to the decoding size's.
  const QImage first = picture()->image().copy();
  EXPECT_EQ(first.size(), QSize(432, 220));
  const QRect drawn = picture()->imageRect();
  EXPECT_NEAR(static_cast<double>(drawn.width()) / drawn.height(), 4.0 / 3, 0.02);
  ASSERT_TRUE(framesFlow(5));
  EXPECT_NE(picture()->image(), first) << "the picture does not move";
  ASSERT_TRUE(RunUntil([&] { return clock() == "00:01"; })) << clock();
  auto* position = child<QSlider>(body(), "positionSlider");
  EXPECT_GE(position->value(), 2);

  click("playPauseButton");
  EXPECT_TRUE(playback.playerPaused());
  EXPECT_TRUE(playback.playSess()->paused());
  idle();  // a frame read before the pause may still come
  const QImage held = picture()->image().copy();
  const std::string heldClock = clock();
  idle();
  EXPECT_EQ(picture()->image(), held);
  EXPECT_EQ(clock(), heldClock);

  // Played again, it goes on from where it was held.
  click("playPauseButton");
  EXPECT_FALSE(playback.playerPaused());
  EXPECT_TRUE(framesFlow(3));
}

TEST_F(PlaybackPaneTest, SeekingWhilePausedStaysPausedAtTheNewPosition) {
  showClip();
  click("playPauseButton");
  ASSERT_TRUE(framesFlow(2));
  click("playPauseButton");
  idle();
  const QImage held = picture()->image().copy();

  auto* position = child<QSlider>(body(), "positionSlider");
  position->setValue(4 * kPositionStepsPerSecond);
  EXPECT_EQ(clock(), "00:04");  // at once, before any frame
  EXPECT_EQ(playback.playSess()->current(), 4.0);
  idle();
  EXPECT_TRUE(playback.playerPaused());
  EXPECT_TRUE(playback.playSess()->paused());
  EXPECT_EQ(picture()->image(), held);
  EXPECT_EQ(clock(), "00:04");
  EXPECT_EQ(position->value(), 4 * kPositionStepsPerSecond);

  click("playPauseButton");
  ASSERT_TRUE(framesFlow(3));
  EXPECT_GE(playback.playSess()->current(), 4.0);
  EXPECT_EQ(clock().substr(0, 4), "00:0");
  EXPECT_GE(clock(), "00:04");
}

TEST_F(PlaybackPaneTest, ASeekBeforeTheFirstPlayOnlyMovesThePosition) {
  showClip();
  child<QSlider>(body(), "positionSlider")->setValue(3 * kPositionStepsPerSecond);
  ASSERT_NE(playback.playSess(), nullptr);
  EXPECT_TRUE(playback.playerPaused());
  EXPECT_TRUE(playback.playSess()->paused());
  idle();
  EXPECT_EQ(shown(), 0);
  click("playPauseButton");
  ASSERT_TRUE(framesFlow(2));
  EXPECT_GE(playback.playSess()->current(), 3.0);
}

// Each step moves the volume slider to a value or (-1) presses the volume button; the session
// follows the state's volume.
TEST_F(PlaybackPaneTest, TheVolumeControlsReachTheSession) {
  playback.setVolume(80);
  showClip();
  struct Step {
    int slider;
    double volume;
    bool muted;
  };
  auto* slider = child<QSlider>(body(), "volumeSlider");
  ASSERT_NE(slider, nullptr);
  for (const Step& step : {Step{-1, 0, true}, Step{-1, 80, false}, Step{40, 40, false},
                           Step{0, 0, true}, Step{-1, 40, false}, Step{100, 100, false}}) {
    SCOPED_TRACE(step.slider);
    if (step.slider < 0) {
      click("volumeButton");
    } else {
      slider->setValue(step.slider);
    }
    ASSERT_NE(playback.playSess(), nullptr);
    EXPECT_EQ(playback.playSess()->volume(), step.volume);
    EXPECT_EQ(playback.playSess()->muted(), step.muted);
    EXPECT_EQ(playback.playerVolume(), step.volume);
  }
  // A session made after a volume change starts at the state's volume.
  slider->setValue(30);
  state.stopPlayer();
  showClip();
  click("playPauseButton");
  EXPECT_EQ(playback.playSess()->volume(), 30);
}

// The still frame and a frame of playback look on screen as a smoothly scaled copy of them
// drawn into the picture's rectangle does.
TEST_F(PlaybackPaneTest, StillAndPlayingFramesLookSmoothlyScaled) {
  showClip();
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "still");
    if (playing) {
      click("playPauseButton");
      ASSERT_TRUE(framesFlow(3));
      click("playPauseButton");
      idle();
    }
    const QImage image = picture()->image().copy();
    ASSERT_FALSE(image.isNull());
    const QRect rect = picture()->imageRect();
    ASSERT_TRUE(rect.width() > image.width() || playing == false) << "frames are enlarged";
    const QImage drawn = picture()->grab(rect).toImage();
    const QImage scaled =
        image.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_EQ(drawn.size(), scaled.size());
    EXPECT_LE(testing::WorstChannelDifference(drawn, scaled), 2);
    // And the window's own buffer, which a playing frame is scaled straight into, above the
    // translucent control bar.
    QWidget* window = picture()->window();
    const auto* bar = child<QWidget>(body(), "controlBar");
    ASSERT_NE(bar, nullptr);
    const QRect onWindow(picture()->mapTo(window, rect.topLeft()), rect.size());
    const int aboveBar = bar->mapTo(window, QPoint(0, 0)).y() - onWindow.top();
    ASSERT_GT(aboveBar, 0);
    const QImage buffer =
        window->screen()
            ->grabWindow(window->winId(), onWindow.x(), onWindow.y(), onWindow.width(), aboveBar)
            .toImage();
    EXPECT_LE(testing::WorstChannelDifference(buffer, scaled.copy(0, 0, rect.width(), aboveBar)),
              2);
  }
}

TEST_F(PlaybackPaneTest, TheCoverIsTheFrameOnShowWhilePaused) {
  showClip();
  std::vector<std::string> covers;
  // The convert form's cover handler takes the path; here the test keeps it.
  const QImage preview = picture()->image().copy();
  click("playPauseButton");
  ASSERT_TRUE(framesFlow(3));
  click("playPauseButton");
  idle();
  const QImage shownFrame = picture()->image().copy();
  const QImage onShow = shownFrame.convertToFormat(QImage::Format_RGBA8888);
  ASSERT_NE(onShow, preview.convertToFormat(QImage::Format_RGBA8888));
  click("coverCaptureButton");
  EXPECT_TRUE(testing::OpenDialogs("errorDialog").empty());
  const std::string cover = screen.convert().CoverArtPath;
  ASSERT_TRUE(fs::path(cover).filename().string().starts_with("reelcraft-cover-")) << cover;
  EXPECT_EQ(fs::path(cover).extension(), ".png");
  const QImage saved(QString::fromStdString(cover), "PNG");
  ASSERT_FALSE(saved.isNull());
  // The frame on show, in the source's shape (4:3), not the decoding size's.
  EXPECT_EQ(saved.size(), QSize(432, 324));
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGBA8888),
            shownFrame.scaled(432, 324, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGBA8888));
}

// The controls pressed in a random (seeded) order while frames arrive: nothing hangs, the
// session follows the state after every press, and stopping leaves no child.
TEST_F(PlaybackPaneTest, ControlsInRandomOrderWhileFramesArrive) {
  showClip();
  std::mt19937 random(20261220);
  auto* position = child<QSlider>(body(), "positionSlider");
  auto* volume = child<QSlider>(body(), "volumeSlider");
  ASSERT_TRUE(position != nullptr && volume != nullptr);
  click("playPauseButton");
  for (int press = 0; press < 80; ++press) {
    SCOPED_TRACE(press);
    switch (random() % 5) {
      case 0:
        click("playPauseButton");
        break;
      case 1:
        position->setValue(static_cast<int>(random() % static_cast<unsigned>(position->maximum())));
        break;
      case 2:
        volume->setValue(static_cast<int>(random() % 101));
        break;
      case 3:
        click("volumeButton");
        break;
      default:
        click("coverCaptureButton");
        break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(random() % 40));
    ASSERT_NE(playback.playSess(), nullptr);
    EXPECT_EQ(playback.playSess()->paused(), playback.playerPaused());
    EXPECT_EQ(playback.playSess()->volume(), playback.playerVolume());
  }
  EXPECT_TRUE(testing::OpenDialogs("errorDialog").empty());
  state.stopPlayer();
  Settle();
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

// Every way of leaving the playing screen, or showing it with another source or none, stops
// the session first: no ffmpeg child is left and the player is paused.
TEST(PlaybackStopTest, EveryWayAwayEndsThePlayback) {
  struct Case {
    const char* name;
    std::function<void(appState&)> leave;
  };
  const Clips& clips = Clips::Get();
  const std::vector<Case> cases = {
      {"the main menu", [](appState& s) { s.showMainMenu(); }},
      {"the queue screen", [](appState& s) { s.showQueue(); }},
      {"clearing the videos", [](appState& s) { s.clearVideo(); }},
      {"the next video", [](appState& s) { s.nextVideo(); }},
      {"another source", [&](appState& s) { s.showConvertView(clips.Source(1)); }},
      {"the convert screen built anew", [](appState& s) { s.showModule("convert"); }},
      {"loading another file",
       [&](appState& s) {
         const std::string path = clips.sources[1].Path;
         s.startTask([&s, path](const std::stop_token& stop) { s.loadVideo(path, stop); });
         RunUntil([&] { return s.runningTasks() == 0 && s.source() && s.source()->Path == path; });
       }},
      {"shutdown", [](appState& s) { s.shutdown(); }},
  };
  const testing::ScopedEnv noSoundCard("REELCRAFT_AUDIO_DEVICE", "null");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shell shell;
    appState& state = *shell.state;
    const playbackState& playback = *shell.playback;
    state.loadedVideos().put(clips.Source(0));
    state.loadedVideos().put(clips.Source(1));
    state.switchToVideo(0);
    Settle();
    auto* play = child<QPushButton>(shell.Body(), "playPauseButton");
    ASSERT_NE(play, nullptr);
    play->click();
    ASSERT_TRUE(RunUntil(
        [&] { return playback.playPicture() && playback.playPicture()->framesShown() > 0; }));
    ASSERT_FALSE(testing::ChildProcesses().empty());

    c.leave(state);
    Settle();
    EXPECT_EQ(playback.playSess(), nullptr);
    EXPECT_TRUE(playback.playerPaused());
    EXPECT_TRUE(testing::ChildProcesses().empty()) << testing::ChildProcesses().size();
  }
}

// The window closed while the clip plays, the way the application runs: the close ends the
// event loop with status 0, shutdown follows, and no child is left.
TEST(PlaybackCloseTest, ClosingTheWindowWhilePlayingLeavesNoChild) {
  const testing::ScopedEnv noSoundCard("REELCRAFT_AUDIO_DEVICE", "null");
  Shell shell;
  appState& state = *shell.state;
  const playbackState& playback = *shell.playback;
  shell.window->setCloseHandler([] { QCoreApplication::quit(); });
  const auto src = Clips::Get().Source(0);
  state.loadedVideos().put(src);
  state.showConvertView(src);
  Settle();
  child<QPushButton>(shell.Body(), "playPauseButton")->click();
  ASSERT_TRUE(RunUntil(
      [&] { return playback.playPicture() && playback.playPicture()->framesShown() > 2; }));
  ASSERT_FALSE(testing::ChildProcesses().empty());

  // As the platform delivers the window manager's close button, from within the event loop.
  QTimer::singleShot(0, shell.window.get(), [&] {
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        shell.window->windowHandle());
  });
  const int status = QApplication::exec();
  state.shutdown();
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(shell.window->isVisible());
  EXPECT_EQ(playback.playSess(), nullptr);
  EXPECT_TRUE(testing::ChildProcesses().empty());
}

// The player surface goes to the outside player as its window target.
TEST_F(PlaybackPaneTest, ThePlayerSurfaceBecomesTheOutsidePlayersTarget) {
  const testing::ShellLog log;
  showClip();
  bool logged = false;
  for (const std::string& message : log.Messages(logging::UI)) {
    logged = logged || (message.starts_with("player window target pos=(") &&
                        message.ends_with(") size=448x248"));
  }
  EXPECT_TRUE(logged);
}

// A look at the pane while it plays (test-output/screens/).
TEST_F(PlaybackPaneTest, ScreenshotWhilePlaying) {
  ui::MonoTheme::Install();
  showClip();
  click("playPauseButton");
  ASSERT_TRUE(framesFlow(10));
  const fs::path shots = fs::current_path() / "test-output" / "screens";
  fs::create_directories(shots);
  const fs::path file = shots / "video-pane-playing.png";
  QWidget* pane = child(body(), "videoPane");
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->grab().toImage().save(QString::fromStdString(file.string())));
  std::cout << "screenshot: " << file.string() << "\n";
}

}  // namespace
}  // namespace reelcraft
