#include "gui/convert/video_pane.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "core/logging.h"
#include "core/media/clock.h"
#include "core/media/preview_frames.h"
#include "gui/convert/convert_screen_state.h"
#include "gui/convert/full_screen_toggle.h"
#include "gui/convert/video_pane_actions.h"
#include "gui/playback/playback_state.h"
#include "gui/ui/buttons.h"
#include "gui/ui/control_names.h"
#include "gui/ui/look_cache.h"
#include "gui/ui/palette.h"
#include "gui/ui/rounded_panel.h"
#include "gui/ui/still_picture.h"
#include "gui/ui/theme.h"

namespace reelcraft {
namespace {

const QColor kStageFill(0x0F, 0x15, 0x29);
const QColor kControlBarFill(12, 17, 31, 180);
const QColor kEmptyIconColor(0x4C, 0xE8, 0x70);
constexpr int kControlBarHeight = 72;
constexpr int kVolumeSliderMinWidth = 90;
constexpr qreal kIconPointSize = 13;

// An icon button with its symbol large enough to read over a picture, and only as wide as the
// symbol needs: the style's minimum button width would leave no room for the volume slider in
// a narrow pane.
QPushButton* compact(QPushButton* button) {
  button->setFont(ui::MonoTheme::Font(kIconPointSize));
  const int symbol = button->fontMetrics().horizontalAdvance(button->text());
  button->setFixedWidth(symbol + 4 * ui::Padding);
  return button;
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

QMargins padding() {
  return {ui::Padding, ui::Padding, ui::Padding, ui::Padding};
}

// Light words whatever the desktop's palette: every part of the pane is dark.
void lightText(QWidget* widget) {
  QPalette p = widget->palette();
  p.setColor(QPalette::WindowText, ui::ToQColor(ui::textColor));
  widget->setPalette(p);
}

ui::PanelStyle panelStyle(qreal radius, const QColor& fill, const QColor& outline = {}) {
  ui::PanelStyle style;
  style.radius = radius;
  style.fill = fill;
  style.outline = outline;
  return style;
}

// The outer frame both kinds of pane sit in.
ui::RoundedPanel* outerFrame(QSize minimum) {
  auto* frame =
      new ui::RoundedPanel(panelStyle(8, ui::ToQColor(ui::cardColor), ui::ToQColor(ui::gridColor)));
  frame->setObjectName(QStringLiteral("videoPane"));
  frame->setMinimumSize(minimum);
  lightText(frame);
  return frame;
}

// The first preview frame of the source, captured now when the loader made none. Empty when
// there is none.
std::string pickFrame(videoSource& source) {
  if (source.PreviewFrames.empty()) {
    Expected<std::vector<std::string>> frames = capturePreviewFrames(source.Path, source.Duration);
    if (!frames) {
      logging::Debug(logging::FFMPEG, "preview frames unavailable for %s: %s", source.Path,
                     frames.error().message);
      return "";
    }
    source.PreviewFrames = std::move(*frames);
  }
  return source.PreviewFrames.empty() ? "" : source.PreviewFrames.front();
}

// One pane's controls and the state only it keeps. Shared by the controls' handlers, so it
// lives as long as the pane's widgets do.
struct paneControls {
  explicit paneControls(convertScreenState& s) : state(s) {}

  convertScreenState& state;
  paneSessionTarget target;
  QPointer<QLabel> currentTime;
  QPointer<QSlider> position;
  QPointer<QPushButton> volIcon;
  QPointer<QPushButton> play;
  // Set while the pane itself moves the position slider, so that the move is no seek.
  bool updatingProgress = false;

  // What the session's last progress step put on show, so that a position showing the same
  // time and slider step (most frames: the slider moves twice a second, the time once) posts
  // no step at all. Any thread; the pane's own moves forget it.
  struct shownProgress {
    std::mutex mutex;
    std::string time;
    int step = -1;
  };
  std::shared_ptr<shownProgress> lastPosted = std::make_shared<shownProgress>();

  static int positionStep(double seconds) {
    return static_cast<int>(std::lround(seconds * kPositionStepsPerSecond));
  }

  // Whether the position changes what the progress row shows since the last step posted.
  static bool changesWhatIsShown(shownProgress& shown, double seconds) {
    std::string time = formatClock(seconds);
    const int step = positionStep(seconds);
    const std::lock_guard lock(shown.mutex);
    if (time == shown.time && step == shown.step) {
      return false;
    }
    shown.time = std::move(time);
    shown.step = step;
    return true;
  }

  // The position shown: the time label and the slider. GUI thread.
  void showProgress(double seconds) {
    updatingProgress = true;
    if (currentTime) {
      currentTime->setText(qs(formatClock(seconds)));
    }
    if (position) {
      position->setValue(positionStep(seconds));
    }
    updatingProgress = false;
  }

  // The volume button's symbol and name follow the sound: muted, it unmutes.
  void refreshVolumeSymbol() const {
    if (volIcon) {
      volIcon->setText(state.playback().volumeSymbol());
      ui::NameControl(volIcon, state.playback().volumeButtonName(),
                      QStringLiteral("Mute or unmute the sound"));
    }
  }

  // The play button is named for what a press does next.
  void refreshPlayName() const {
    if (play) {
      ui::NameControl(
          play, state.playback().playerPaused() ? QStringLiteral("Play") : QStringLiteral("Pause"),
          QStringLiteral("Play or pause the video"));
    }
  }

  // A new session starts held, so the first press plays it.
  void playPause() const {
    state.playback().playPause(target);
    refreshPlayName();
  }

  void positionMoved(int value) {
    if (updatingProgress) {
      return;
    }
    const double seconds = static_cast<double>(value) / kPositionStepsPerSecond;
    showProgress(seconds);
    {
      // The row shows a position the session did not report: its next report posts.
      const std::lock_guard lock(lastPosted->mutex);
      lastPosted->step = -1;
    }
    state.playback().seek(target, seconds);
  }

  void volumeMoved(int value) {
    state.playback().setVolume(value);
    refreshVolumeSymbol();
  }

  void volumeButton() {
    state.playback().toggleMute(target);
    refreshVolumeSymbol();
  }
};

// The progress updater handed to the session: any thread; the widgets change in a step on the
// GUI thread, and not at all once the pane is gone.
std::function<void(double)> progressUpdater(convertScreenState& state,
                                            const std::shared_ptr<paneControls>& controls) {
  return [&state, weak = std::weak_ptr<paneControls>(controls),
          shown = controls->lastPosted](double seconds) {
    if (!paneControls::changesWhatIsShown(*shown, seconds)) {
      return;
    }
    state.app().post([weak, seconds] {
      if (std::shared_ptr<paneControls> c = weak.lock()) {
        c->showProgress(seconds);
      }
    });
  };
}

// The progress row: the current time, the position slider and the total time.
QHBoxLayout* progressRow(const std::shared_ptr<paneControls>& c, const videoSource& source,
                         QWidget* bar) {
  // Of a fixed size, that of the longest time it shows: a label that may change size has the
  // whole window laid out again with each new text, every second of playback.
  // (Clock times are never shorter than the first "0:00".)
  c->currentTime = new QLabel(qs(formatClock(std::max(0.0, source.Duration))));
  c->currentTime->setFixedSize(c->currentTime->sizeHint());
  c->currentTime->setText(QStringLiteral("0:00"));
  c->currentTime->setObjectName(QStringLiteral("currentTimeLabel"));
  c->currentTime->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* total = new QLabel(qs(source.DurationString()));
  total->setObjectName(QStringLiteral("totalTimeLabel"));
  total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  c->position = new QSlider(Qt::Horizontal);
  c->position->setObjectName(QStringLiteral("positionSlider"));
  ui::NameControl(c->position, QStringLiteral("Position"), QStringLiteral("Position in the video"));
  const double end = std::max(1.0, source.Duration);
  c->position->setRange(0, static_cast<int>(std::ceil(end * kPositionStepsPerSecond)));
  c->position->setSingleStep(1);
  QObject::connect(c->position, &QSlider::valueChanged, bar, [c](int v) { c->positionMoved(v); });

  auto* row = new QHBoxLayout;
  row->setSpacing(2 * ui::Padding);
  row->addWidget(c->currentTime);
  row->addWidget(c->position, 1);
  row->addWidget(total);
  return row;
}

QWidget* controlBar(const std::shared_ptr<paneControls>& c, QSize minimum,
                    const videoSource& source, QWidget* pane, coverChangedFunc onCover) {
  convertScreenState& state = c->state;
  auto* bar = new ui::RoundedPanel(panelStyle(0, kControlBarFill));
  bar->setObjectName(QStringLiteral("controlBar"));
  bar->setMinimumSize(std::max(0, minimum.width() - 32), kControlBarHeight);

  auto* play = compact(ui::MakeIconButton(QStringLiteral("▶/⏸"), [c] { c->playPause(); }));
  play->setObjectName(QStringLiteral("playPauseButton"));
  c->play = play;
  c->refreshPlayName();
  auto* fullScreen = new FullScreenToggle(pane, ui::ToQColor(ui::backgroundColor));
  auto* full =
      compact(ui::MakeIconButton(QStringLiteral("⛶"), [fullScreen] { fullScreen->toggle(); }));
  full->setObjectName(QStringLiteral("fullScreenButton"));
  ui::NameControl(full, QStringLiteral("Full screen"),
                  QStringLiteral("Show the video full screen, or leave full screen"));
  auto* cover = compact(ui::MakeIconButton(
      QStringLiteral("⌾"), [&state, onCover] { coverFromCurrentPicture(state, onCover); }));
  cover->setObjectName(QStringLiteral("coverCaptureButton"));
  ui::NameControl(cover, QStringLiteral("Use this frame as cover art"));
  auto* import =
      compact(ui::MakeIconButton(QStringLiteral("⬆"), [&state, onCover = std::move(onCover)] {
        importCoverFromDialog(state, onCover);
      }));
  import->setObjectName(QStringLiteral("coverImportButton"));
  ui::NameControl(import, QStringLiteral("Import cover art"),
                  QStringLiteral("Import a picture file as cover art"));
  // Sized for the wider of its two symbols, so a change of symbol moves nothing.
  c->volIcon = compact(ui::MakeIconButton(QStringLiteral("🔇"), [c] { c->volumeButton(); }));
  c->refreshVolumeSymbol();
  c->volIcon->setObjectName(QStringLiteral("volumeButton"));

  auto* volume = new QSlider(Qt::Horizontal);
  volume->setObjectName(QStringLiteral("volumeSlider"));
  ui::NameControl(volume, QStringLiteral("Volume"));
  volume->setRange(0, 100);
  volume->setSingleStep(1);
  volume->setMinimumWidth(kVolumeSliderMinWidth);
  volume->setValue(
      static_cast<int>(std::lround(std::clamp(state.playback().playerVolume(), 0.0, 100.0))));
  QObject::connect(volume, &QSlider::valueChanged, bar, [c](int v) { c->volumeMoved(v); });

  auto* controlRow = new QHBoxLayout;
  controlRow->setSpacing(ui::Padding);
  for (QWidget* w : {static_cast<QWidget*>(play), static_cast<QWidget*>(full),
                     static_cast<QWidget*>(cover), static_cast<QWidget*>(import)}) {
    controlRow->addWidget(w);
  }
  controlRow->addStretch(1);
  auto* volumeGroup = new QHBoxLayout;
  volumeGroup->setSpacing(ui::Padding);
  volumeGroup->addWidget(c->volIcon);
  volumeGroup->addWidget(volume, 1);
  controlRow->addLayout(volumeGroup, 1);

  auto* controls = new QVBoxLayout(bar);
  controls->setContentsMargins(padding());
  controls->setSpacing(ui::Padding);
  controls->addLayout(controlRow);
  controls->addLayout(progressRow(c, source, bar));
  // The bar lies over the playing picture: every frame repaints it, from its kept look.
  ui::LookCache::Keep(bar);
  return bar;
}

QWidget* paneWithSource(convertScreenState& state, QSize minimum,
                        std::shared_ptr<videoSource> source, coverChangedFunc onCover) {
  videoSource& src = *source;
  const std::string frame = pickFrame(src);
  if (!frame.empty()) {
    state.app().setCurrentFrame(frame);
  }

  ui::RoundedPanel* pane = outerFrame(minimum);
  // The pane takes the focus, so the player's keys reach it wherever no control wants them.
  pane->setFocusPolicy(Qt::StrongFocus);
  pane->setAccessibleName(QStringLiteral("Video player"));
  auto c = std::make_shared<paneControls>(state);

  auto* stage = new ui::RoundedPanel(panelStyle(6, kStageFill));
  stage->setObjectName(QStringLiteral("videoStage"));
  auto* picture = new StillPicture;
  if (source->Width > 0 && source->Height > 0) {
    // Playback decodes to the pane's fixed size; frames are shown in the source's shape.
    picture->setDisplayAspect(static_cast<double>(source->Width) /
                              static_cast<double>(source->Height));
  }
  if (!frame.empty()) {
    picture->setImage(state.previewImages().picture(frame));
  }
  auto* stageLayout = new QVBoxLayout(stage);
  stageLayout->setContentsMargins(0, 0, 0, 0);
  stageLayout->addWidget(picture);

  c->target = {.source = std::move(source),
               .picture = picture,
               .decodingSize = embeddedDecodingSize(minimum),
               .onProgress = progressUpdater(state, c)};

  // The overlay keeps the control bar at the bottom of the stage.
  auto* overlay = new QWidget;
  overlay->setObjectName(QStringLiteral("videoOverlay"));
  auto* overlayLayout = new QVBoxLayout(overlay);
  overlayLayout->setContentsMargins(0, 0, 0, 0);
  overlayLayout->addStretch(1);
  QWidget* bar = controlBar(c, minimum, src, pane, std::move(onCover));
  overlayLayout->addWidget(bar);
  // Frames shown through a window of their own carry the bar's look over them.
  picture->setOverlay(ui::LookCache::Keep(bar));

  // One grid cell holds both: the overlay, added last, lies on top of the stage.
  auto* video = new QWidget;
  auto* stack = new QGridLayout(video);
  stack->setContentsMargins(padding());
  stack->addWidget(stage, 0, 0);
  stack->addWidget(overlay, 0, 0);

  state.playback().setPlayerSurface(stage, minimum.width() - 12, minimum.height() - 12);

  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(padding());
  column->addWidget(video);
  return pane;
}

QWidget* paneWithoutSource(convertScreenState& state, QSize minimum) {
  ui::RoundedPanel* pane = outerFrame(minimum);

  auto* icon = new QLabel(QStringLiteral("▶"));
  icon->setObjectName(QStringLiteral("emptyIcon"));
  icon->setFont(ui::MonoTheme::Font(42, true));
  QPalette p = icon->palette();
  p.setColor(QPalette::WindowText, kEmptyIconColor);
  icon->setPalette(p);
  auto* hint = new QLabel(QStringLiteral("Drop a video or open one to start playback"));
  hint->setObjectName(QStringLiteral("emptyHint"));
  hint->setFont(ui::MonoTheme::Font(0, true));
  auto* subHint = new QLabel(QStringLiteral("MP4, MOV, MKV and more"));
  subHint->setObjectName(QStringLiteral("emptySubHint"));
  for (QLabel* label : {icon, hint, subHint}) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(label != icon);
  }

  auto* open = ui::MakeButton(QStringLiteral("Open File…"), ui::Emphasis::Medium,
                              [&state] { openVideoFromDialog(state); });
  open->setObjectName(QStringLiteral("openFileButton"));
  auto* addMany = ui::MakeButton(QStringLiteral("Add Multiple…"), ui::Emphasis::Medium,
                                 [&state] { addVideosFromDialog(state); });
  addMany->setObjectName(QStringLiteral("addMultipleButton"));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(2 * ui::Padding);
  buttons->addStretch(1);
  buttons->addWidget(open);
  buttons->addWidget(addMany);
  buttons->addStretch(1);

  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(padding());
  column->setSpacing(2 * ui::Padding);
  column->addStretch(1);
  column->addWidget(icon);
  column->addWidget(hint);
  column->addWidget(subHint);
  column->addLayout(buttons);
  column->addStretch(1);
  return pane;
}

}  // namespace

QSize embeddedDecodingSize(QSize pane) {
  return {pane.width() - 28, pane.height() - 40};
}

QWidget* buildVideoPane(convertScreenState& state, QSize minimum,
                        std::shared_ptr<videoSource> source, coverChangedFunc onCover) {
  if (!source) {
    return paneWithoutSource(state, minimum);
  }
  return paneWithSource(state, minimum, std::move(source), std::move(onCover));
}

}  // namespace reelcraft
