/*
 * Builds the widget for one queued job and keeps it in step with newer copies of that job. The
 * free functions turn a job's status, type, times and progress into colours, texts and a bar
 * value, and the card puts their results into its labels, badge, bar and painted strip.
 * Construction lays out the child widgets first and then goes through the same update method as
 * later refreshes, which compares each value with the one last shown and touches only what
 * differs. Clicks travel the other way: a button looks up a member of the shared callbacks and
 * calls it with the job's ID, so the card itself changes no job.
 */
#include "gui/ui/job_item.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "core/convert/progress_reader.h"
#include "core/queue/queue_eta.h"
#include "gui/ui/buttons.h"
#include "gui/ui/control_names.h"
#include "gui/ui/draggable_job_item.h"
#include "gui/ui/elided_label.h"
#include "gui/ui/palette.h"
#include "gui/ui/panel_paint.h"
#include "gui/ui/text.h"
#include "gui/ui/theme.h"

namespace reelcraft::ui {

namespace {

using queue::JobStatus;

constexpr int stripWidth = 6;
constexpr int cardRadius = 4;
constexpr int badgeRadius = 6;
// Both paddings are totals for the two sides together: the text is drawn centred, so 12 leaves 6
// pixels left and 6 right.
constexpr int badgePadX = 12;
constexpr int badgePadY = 6;
// Cards show a fraction 0..1; QProgressBar counts in integers.
constexpr int barSteps = 1000;

QPushButton* cardButton(const QString& text, std::function<void()> action, QWidget* parent) {
  QPushButton* button = MakeButton(text, Emphasis::Medium, std::move(action), parent);
  // The size counts UTF-16 units; each arrow is a single one, so the arrows take this branch and
  // the worded buttons keep their natural width.
  if (text.size() == 1) {
    // The arrows need no room for a word.
    const QFontMetrics metrics(button->font());
    button->setFixedWidth(metrics.height() * 2 + Padding);
  }
  return button;
}

// The bar position from 0 to barSteps. Progress is a percentage: 42.56 becomes 0.4256 and then
// step 426, while values below 0 or above 100 stop at the ends.
int progressValue(const queue::Job& job) {
  // A completed job shows a full bar whatever its last progress report said.
  if (job.Status == JobStatus::Completed) {
    return barSteps;
  }
  const double fraction = std::clamp(job.Progress / 100, 0.0, 1.0);  // NaN stays NaN
  // NaN must be caught before the rounding, since lround has no defined result for it; such a job
  // shows an empty bar.
  return std::isnan(fraction) ? 0 : static_cast<int>(std::lround(fraction * barSteps));
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a status added
// later. Empty and values outside the enum reach the grey at the end.
utils::Color getStatusColor(JobStatus status) {
  switch (status) {
    case JobStatus::Pending:
      return utils::Color{0x96, 0x96, 0x96, 0xFF};
    case JobStatus::Running:
      return utils::Color{0x44, 0x88, 0xFF, 0xFF};
    case JobStatus::Paused:
      return utils::Color{0xFF, 0xC1, 0x07, 0xFF};
    case JobStatus::Completed:
      return utils::Color{0x4C, 0xE8, 0x70, 0xFF};
    case JobStatus::Failed:
      return utils::Color{0xFF, 0x44, 0x44, 0xFF};
    case JobStatus::Cancelled:
      return utils::Color{0xFF, 0x88, 0x44, 0xFF};
    case JobStatus::Empty:
      break;
  }
  return utils::Color{128, 128, 128, 0xFF};
}

// The type is compared exactly, including case, so a differently written name gets the grey for
// unknown types.
utils::Color moduleColor(std::string_view type) {
  struct Entry {
    std::string_view type;
    utils::Color color;
  };
  static constexpr Entry entries[] = {
      {queue::JobTypeConvert, {0x4C, 0xE8, 0x70, 0xFF}},
      {queue::JobTypeMerge, {0x44, 0x88, 0xFF, 0xFF}},
      {queue::JobTypeTrim, {0xFF, 0xC1, 0x07, 0xFF}},
      {queue::JobTypeFilter, {0xA0, 0x56, 0xFF, 0xFF}},
      {queue::JobTypeUpscale, {0xFF, 0x8A, 0x65, 0xFF}},
      {queue::JobTypeAudio, {0xFF, 0xD7, 0x40, 0xFF}},
      {queue::JobTypeThumb, {0x66, 0xD9, 0xEF, 0xFF}},
  };
  for (const Entry& entry : entries) {
    if (entry.type == type) {
      return entry.color;
    }
  }
  return utils::Color{180, 180, 180, 0xFF};
}

// Works on the unsigned magnitude and puts the sign back at the end. Negating ns + 1 and adding
// the 1 afterwards keeps even the smallest 64-bit value from overflowing.
std::string formatDuration(std::chrono::nanoseconds duration) {
  const std::int64_t ns = duration.count();
  // Half a second and more rounds up in magnitude, whatever the sign.
  const std::uint64_t magnitude =
      ns < 0 ? static_cast<std::uint64_t>(-(ns + 1)) + 1 : static_cast<std::uint64_t>(ns);
  // Rounding comes before the split into units, so a carry moves up properly: 59.6 s becomes 60
  // and prints "1m0s", not "60s".
  const std::uint64_t seconds = (magnitude + 500'000'000) / 1'000'000'000;
  // The sign depends on the rounded value, so -0.4 s prints "0s" without a minus, while -2.5 s
  // rounds to 3 and prints "-3s".
  const char* sign = ns < 0 && seconds > 0 ? "-" : "";
  const std::uint64_t h = seconds / 3600;
  const std::uint64_t m = seconds % 3600 / 60;
  const std::uint64_t s = seconds % 60;
  if (h > 0) {
    return fmt::format("{}{}h{}m{}s", sign, h, m, s);
  }
  if (m > 0) {
    return fmt::format("{}{}m{}s", sign, m, s);
  }
  return fmt::format("{}{}s", sign, s);
}

// `now` matters only for a running job; a completed one is measured between its own two stamps. A
// time part whose stamps are unset is left out.
std::string getStatusText(const queue::Job& job, queue::Time now) {
  switch (job.Status) {
    case JobStatus::Pending:
      return fmt::format("Status: Pending | Priority: {}", job.Priority);
    case JobStatus::Running: {
      std::string elapsed;
      if (job.StartedAt) {
        elapsed = " | Elapsed: " + formatDuration(now - *job.StartedAt);
      }
      // The percentage is printed as reported, without the clamping the bar applies; 42.56 gives
      // "Progress: 42.6%".
      return fmt::sprintf("Status: Running | Progress: %.1f%%%s", job.Progress, elapsed);
    }
    case JobStatus::Paused:
      return "Status: Paused";
    case JobStatus::Completed: {
      std::string took;
      if (job.StartedAt && job.CompletedAt) {
        took = " | Duration: " + formatDuration(*job.CompletedAt - *job.StartedAt);
      }
      return "Status: Completed" + took + (job.Note.empty() ? "" : " | " + job.Note);
    }
    case JobStatus::Failed:
      return "Status: Failed | Error: " + job.Error;
    case JobStatus::Cancelled:
      return "Status: Cancelled";
    case JobStatus::Empty:
      break;
  }
  return "Status: " + std::string(queue::StatusText(job.Status));
}

// Reads the system clock, which can be set back while a job runs; the elapsed time may then be
// negative and is printed with a minus.
std::string getStatusText(const queue::Job& job) {
  return getStatusText(job, std::chrono::system_clock::now());
}

std::string getEtaText(const queue::JobRecord& job, queue::Time now) {
  if (job.Status != JobStatus::Running) {
    return {};
  }
  // An estimate that is not available is passed on as an empty string, which etaOrDash turns into
  // the dash.
  const std::optional<double> left = queue::jobSecondsLeft(job, now);
  return "ETA " + etaOrDash(left ? formatShortDuration(*left) : std::string());
}

// --- ModuleBadge ---

ModuleBadge::ModuleBadge(const std::string& type, QWidget* parent) : QWidget(parent) {
  setFont(MonoTheme::Font(0, true));
  // With a fixed policy the layout gives the badge exactly its size hint, so a changed text needs
  // updateGeometry in setType to get a new width.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setType(type);
}

void ModuleBadge::setType(const std::string& type) {
  text_ = OneLine(type);
  color_ = ToQColor(moduleColor(type));
  updateGeometry();
  update();
}

// Measured with the widget's own font, the one paintEvent draws with; another font here would clip
// the label or leave it too much room.
QSize ModuleBadge::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text_) + badgePadX, metrics.height() + badgePadY};
}

QSize ModuleBadge::sizeHint() const {
  return minimumSizeHint();
}

void ModuleBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_);
  painter.drawRoundedRect(rect(), badgeRadius, badgeRadius);
  // Dark text: every badge colour is light, so the label reads on all of them.
  painter.setPen(ToQColor(backgroundColor));
  painter.drawText(rect(), Qt::AlignCenter, text_);
}

ModuleBadge* buildModuleBadge(const std::string& type, QWidget* parent) {
  return new ModuleBadge(type, parent);
}

// --- jobCard ---

jobCard::jobCard(const queue::Job& job, std::shared_ptr<const QueueCallbacks> callbacks,
                 QColor bgColor, queue::Time now, QWidget* parent)
    : QWidget(parent),
      id_(job.ID),
      callbacks_(std::move(callbacks)),
      bgColor_(bgColor),
      stripColor_(ToQColor(getStatusColor(JobStatus::Empty))) {
  // Labels on the card read in the fixed light text colour whatever the desktop's palette,
  // since the card itself is always dark.
  QPalette p = palette();
  // Child widgets inherit this palette, so setting it once on the card covers the labels built
  // below.
  p.setColor(QPalette::WindowText, ToQColor(textColor));
  setPalette(p);

  // A compact card: the title with its badge, the description, then the bar beside the
  // status line, so that a screen of 800 pixels shows a dozen cards.
  auto* row = new QHBoxLayout(this);
  // The painted panel is inset by Padding, so these margins leave another Padding inside it; the
  // left one adds the strip's width to keep the content off the strip.
  row->setContentsMargins(2 * Padding + stripWidth, 2 * Padding, 2 * Padding, 2 * Padding);
  row->setSpacing(2 * Padding);

  // The builders must run before setJob, because the widget pointers have no value until then. The
  // stretch of 1 gives all spare width to the column and none to the buttons.
  row->addLayout(buildColumn(job), 1);
  row->addLayout(buildButtons());

  // The badge was built with this type already; recording it here keeps setJob from setting it a
  // second time.
  type_ = job.Type;
  setJob(job, now);
}

QVBoxLayout* jobCard::buildColumn(const queue::Job& job) {
  auto* column = new QVBoxLayout();
  column->setSpacing(0);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(Padding);
  title_ = new ElidedLabel(this);
  title_->setFont(MonoTheme::Font(0, true));
  badge_ = new ModuleBadge(job.Type, this);
  titleRow->addWidget(title_, 1);
  titleRow->addWidget(badge_, 0, Qt::AlignRight | Qt::AlignVCenter);
  column->addLayout(titleRow);

  description_ = new ElidedLabel(this);
  description_->setFont(MonoTheme::Font(0, false, true));
  column->addWidget(description_);

  auto* progressRow = new QHBoxLayout();
  progressRow->setSpacing(2 * Padding);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, barSteps);
  progress_->setValue(0);
  progress_->setFixedHeight(QFontMetrics(font()).height());
  progressRow->addWidget(progress_, 2);
  statusLine_ = new QLabel(this);
  // Without an explicit minimum, a label asks for the width of its whole text, and a long error
  // would force the card wider. With 1 the layout may shrink it and cut the text.
  statusLine_->setMinimumWidth(1);
  progressRow->addWidget(statusLine_, 3);
  eta_ = new QLabel(this);
  eta_->setObjectName(QStringLiteral("jobEta"));
  progressRow->addWidget(eta_);
  column->addSpacing(Padding / 2);
  column->addLayout(progressRow);
  return column;
}

QHBoxLayout* jobCard::buildButtons() {
  // The buttons have fixed places, one per action (the pause and resume of a job share one),
  // and a status shows its own and leaves the others' places empty: when the status changes
  // under the pointer, no other action moves in beneath it. Every card has the same places,
  // so the buttons and the bars of all cards line up.
  auto* buttonBox = new QHBoxLayout();
  buttonBox->setSpacing(Padding);
  // Makes one hidden button whose width is fixed for good. Each text in `widest` is tried on the
  // button and the largest hint wins, so "Pause" can turn into "Resume" without moving its
  // neighbours. The arrows skip this and keep the width from cardButton.
  auto slot = [&](const char* text, const std::vector<const char*>& widest,
                  std::function<void()> action) {
    QPushButton* button = cardButton(QString::fromUtf8(text), std::move(action), this);
    if (QString::fromUtf8(text).size() > 1) {
      int width = 0;
      for (const char* each : widest) {
        button->setText(QString::fromUtf8(each));
        width = std::max(width, button->sizeHint().width());
      }
      button->setText(QString::fromUtf8(text));
      button->setFixedWidth(width);
    }
    QSizePolicy policy = button->sizePolicy();
    // A layout normally gives away the space of a hidden widget; this setting keeps the place
    // reserved.
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    button->hide();
    buttonBox->addWidget(button, 0, Qt::AlignVCenter);
    return button;
  };
  up_ = slot("↑", {}, action(&QueueCallbacks::onMoveUp));
  down_ = slot("↓", {}, action(&QueueCallbacks::onMoveDown));
  NameControl(up_, QStringLiteral("Move up"), QStringLiteral("Move this job up the queue"));
  NameControl(down_, QStringLiteral("Move down"), QStringLiteral("Move this job down the queue"));
  pauseResume_ = slot("Pause", {"Pause", "Resume"}, [this] {
    // Which of the two it is follows the status shown when it was clicked.
    if (buttonSet_ == ButtonSet::Running) {
      run(&QueueCallbacks::onPause);
    } else if (buttonSet_ == ButtonSet::Paused) {
      run(&QueueCallbacks::onResume);
    }
  });
  cancel_ = slot("Cancel", {"Cancel"}, action(&QueueCallbacks::onCancel));
  remove_ = slot("Remove", {"Remove"}, action(&QueueCallbacks::onRemove));
  return buttonBox;
}

// The closure holds the card's bare pointer, so it must not be called after the card is gone; here
// it is handed only to the card's own buttons.
std::function<void()> jobCard::action(JobAction QueueCallbacks::*which) {
  return [this, which] { run(which); };
}

void jobCard::run(JobAction QueueCallbacks::*which) const {
  // Copies: the call may update, or drop, this very card.
  const std::shared_ptr<const QueueCallbacks> callbacks = callbacks_;
  const std::string id = id_;
  // The reference points into the callbacks object, which the local shared_ptr keeps alive during
  // the call. No member may be used after the call. The shared pointer itself must not be null; an
  // unset callback in it is skipped.
  if (const JobAction& call = (*callbacks).*which) {
    call(id);
  }
}

jobCard::ButtonSet jobCard::buttonSetFor(JobStatus status) {
  switch (status) {
    case JobStatus::Running:
      return ButtonSet::Running;
    case JobStatus::Paused:
      return ButtonSet::Paused;
    case JobStatus::Pending:
      return ButtonSet::Pending;
    case JobStatus::Completed:
    case JobStatus::Failed:
    case JobStatus::Cancelled:
      return ButtonSet::Finished;
    case JobStatus::Empty:
      break;
  }
  return ButtonSet::None;
}

// Compares the raw job texts with the ones last shown, not the one-line forms in the labels.
// status_ must be updated first, since the tooltip below is chosen by it.
void jobCard::setJob(const queue::Job& job, queue::Time now) {
  if (job.Status != status_) {
    status_ = job.Status;
    stripColor_ = ToQColor(getStatusColor(status_));
    // The strip is painted by the card itself, so it needs a repaint request; the child widgets
    // are refreshed through their setters.
    update();
  }
  if (job.Title != titleText_) {
    titleText_ = job.Title;
    title_->setFullText(OneLine(titleText_));
  }
  if (job.Type != type_) {
    type_ = job.Type;
    badge_->setType(type_);
  }
  if (job.Description != descriptionText_) {
    descriptionText_ = job.Description;
    description_->setFullText(OneLine(descriptionText_));
  }
  // The kept value starts at -1, which no job yields, so the first call sets the bar. Later
  // changes within one step, such as 42.51 to 42.54, are skipped.
  if (const int value = progressValue(job); value != progressValue_) {
    progressValue_ = value;
    progress_->setValue(value);
  }
  if (std::string text = getStatusText(job, now); text != statusText_) {
    statusText_ = std::move(text);
    statusLine_->setText(OneLine(statusText_));
    // A long error is cut at the card's edge; the tip shows all of it, or, when the tool
    // said more, everything it said (the kept tail of its standard error). A note (a job
    // saved under another name) is shown whole in the tip too.
    QString tip;
    if (status_ == JobStatus::Failed) {
      tip = job.ErrorDetail.empty() ? statusLine_->text() : QString::fromStdString(job.ErrorDetail);
    } else if (status_ == JobStatus::Completed && !job.Note.empty()) {
      tip = statusLine_->text();
    }
    statusLine_->setToolTip(tip);
  }
  // A job that stops running yields an empty text here, which clears the old estimate.
  if (std::string text = getEtaText(job, now); text != etaText_) {
    etaText_ = std::move(text);
    eta_->setText(QString::fromStdString(etaText_));
  }
  // For a card that starts with the Empty status the set is None from the beginning, so nothing is
  // called and the buttons stay hidden as built.
  if (const ButtonSet set = buttonSetFor(job.Status); set != buttonSet_) {
    showButtons(set);
  }
}

void jobCard::showButtons(ButtonSet set) {
  buttonSet_ = set;
  // Pending and paused jobs can be moved; both can be cancelled too, as can a running one. A
  // finished job offers only Remove.
  const bool movable = set == ButtonSet::Pending || set == ButtonSet::Paused;
  up_->setVisible(movable);
  down_->setVisible(movable);
  pauseResume_->setText(set == ButtonSet::Paused ? QStringLiteral("Resume")
                                                 : QStringLiteral("Pause"));
  pauseResume_->setVisible(set == ButtonSet::Running || set == ButtonSet::Paused);
  cancel_->setVisible(movable || set == ButtonSet::Running);
  remove_->setVisible(set == ButtonSet::Finished);
  buttons_.clear();
  for (QPushButton* button : {up_, down_, pauseResume_, cancel_, remove_}) {
    // isHidden tells whether the button itself was hidden. isVisible would be false for every
    // button while the card is not yet on screen, and the list would come out empty.
    if (!button->isHidden()) {
      buttons_.push_back(button);
    }
  }
}

void jobCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The outline is an invalid QColor. The panel's inset leaves a gap around it, which the layout
  // margins in the constructor count on.
  DrawPanel(painter, rect().adjusted(Padding, Padding, -Padding, -Padding),
            PanelStyle{.radius = cardRadius,
                       .fill = bgColor_,
                       .outline = QColor(),
                       .stripWidth = stripWidth,
                       .strip = stripColor_});
}

draggableJobItem* buildJobItem(const queue::Job& job,
                               const std::shared_ptr<const QueueCallbacks>& callbacks,
                               utils::Color bgColor, QWidget* parent) {
  return buildJobItem(job, callbacks, bgColor, std::chrono::system_clock::now(), parent);
}

draggableJobItem* buildJobItem(const queue::Job& job,
                               const std::shared_ptr<const QueueCallbacks>& callbacks,
                               utils::Color bgColor, queue::Time now, QWidget* parent) {
  auto* card = new jobCard(job, callbacks, ToQColor(bgColor), now);
  // The closure shares ownership of the callbacks, so it does not depend on the caller keeping
  // them. A negative direction moves the job up, anything else down, and an unset callback does
  // nothing.
  auto onReorder = [callbacks](const std::string& id, int direction) {
    const JobAction& move = direction < 0 ? callbacks->onMoveUp : callbacks->onMoveDown;
    if (move) {
      move(id);
    }
  };
  return newDraggableJobItem(job.ID, card, std::move(onReorder), parent);
}

}  // namespace reelcraft::ui
