#include "gui/ui/stats_bar.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "gui/ui/buttons.h"
#include "gui/ui/control_names.h"
#include "gui/ui/palette.h"
#include "gui/ui/panel_paint.h"
#include "gui/ui/text.h"
#include "gui/ui/theme.h"

namespace reelcraft::ui {

namespace {

constexpr std::size_t maxTitleBytes = 30;
constexpr std::size_t cutTitleBytes = 27;
// The bar shows a fraction 0..1; QProgressBar counts in integers.
constexpr int barSteps = 1000;

const QColor backgroundFill(0x1E, 0x1E, 0x1E);
const QColor grooveFill(0x34, 0x34, 0x34);
const QColor runningColor(0x64, 0xDC, 0x64);
const QColor waitingColor(0xFF, 0xC8, 0x64);
const QColor finishedColor(0x96, 0x96, 0x96);
const QColor idleColor(0x64, 0x64, 0x64);

bool isContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The bar's progress bar, painted here rather than by the style: the style's gradients
// make Qt's raster engine hand the fill to its thread pool, which costs more than the rest
// of a refresh together. The groove is a shade lighter than the bar's own fixed background;
// the done part is the palette's highlight.
class Meter : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF area = rect();
    const qreal radius = area.height() / 4;
    painter.setBrush(grooveFill);
    painter.drawRoundedRect(area, radius, radius);
    const int span = maximum() - minimum();
    const qreal done = span > 0 ? qreal(value() - minimum()) / span : 0;
    if (done > 0) {
      painter.setBrush(palette().color(QPalette::Highlight));
      painter.drawRoundedRect(QRectF(area.left(), area.top(), area.width() * done, area.height()),
                              radius, radius);
    }
  }
};

}  // namespace

std::string formatCount(int count, std::string_view label) {
  return fmt::format("{} {}", count, label);
}

std::string formatProgress(double progress) {
  return fmt::sprintf("%.1f%%", progress);
}

std::string statsBarTitle(std::string_view jobTitle) {
  if (jobTitle.empty()) {
    return "Processing";
  }
  if (jobTitle.size() <= maxTitleBytes) {
    return std::string(jobTitle);
  }
  // Back up to the start of the character the cut would split, so no broken sequence is
  // left in front of the dots.
  std::size_t cut = cutTitleBytes;
  while (cut > 0 && isContinuationByte(jobTitle[cut])) {
    --cut;
  }
  return std::string(jobTitle.substr(0, cut)) + "...";
}

ConversionStatsBar::ConversionStatsBar(std::function<void()> onTapped, QWidget* parent)
    : QWidget(parent),
      onTapped_(std::move(onTapped)),
      textColor_(ToQColor(TextColor())),
      progressBar_(new Meter(this)),
      cancelRun_(MakeButton(
          QStringLiteral("Cancel"), Emphasis::Danger,
          [this] {
            // The action may refresh this bar and take the button away.
            const std::function<void()> cancel = onCancelRun_;
            if (cancel) {
              cancel();
            }
          },
          this)),
      noticeTimer_(new QTimer(this)) {
  noticeTimer_->setSingleShot(true);
  noticeTimer_->setInterval(NoticeMilliseconds);
  connect(noticeTimer_, &QTimer::timeout, this, [this] { ShowNotice(QString()); });
  // 11 pixels: a notch below the body text, like every size of the screens given in pixels.
  QFont small = MonoTheme::Font();
  small.setPixelSize(11);
  setFont(small);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  progressBar_->setRange(0, barSteps);
  progressBar_->setTextVisible(false);
  progressBar_->setFixedSize(BarWidth, BarHeight);
  progressBar_->hide();
  cancelRun_->setObjectName(QStringLiteral("statsBarCancel"));
  TipControl(cancelRun_, QStringLiteral("Stop the conversion that runs outside the queue"));
  cancelRun_->setFont(small);
  cancelRun_->setFixedHeight(MinHeight - TextInset);
  cancelRun_->setFocusPolicy(Qt::NoFocus);
  cancelRun_->hide();
  refresh();
}

void ConversionStatsBar::ShowRun(const QString& status, bool cancellable) {
  const QString line = OneLine(status.toStdString());
  if (line == runStatus_ && cancelRun_->isEnabled() == cancellable) {
    return;
  }
  const QSize oldHint = sizeHint();
  runStatus_ = line;
  cancelRun_->setEnabled(cancellable);
  layoutBar();
  if (sizeHint() != oldHint) {
    updateGeometry();
  }
  update();
}

void ConversionStatsBar::UpdateStats(int running, int pending, int completed, int failed,
                                     double progress, const std::string& jobTitle) {
  // The application refreshes the bar twice a second whether or not the queue moved.
  if (running == running_ && pending == pending_ && completed == completed_ && failed == failed_ &&
      progress == progress_ && jobTitle == jobTitle_) {
    return;
  }
  running_ = running;
  pending_ = pending;
  completed_ = completed;
  failed_ = failed;
  progress_ = progress;
  jobTitle_ = jobTitle;
  refresh();
}

void ConversionStatsBar::ShowNotice(const QString& notice) {
  notice_ = OneLine(notice.toStdString());
  setToolTip(notice_);
  if (notice_.isEmpty()) {
    noticeTimer_->stop();
  } else {
    noticeTimer_->start();
  }
  update();
}

void ConversionStatsBar::refresh() {
  const QSize oldHint = sizeHint();
  std::string line;
  QColor color;
  if (running_ > 0) {
    line = "▶ " + statsBarTitle(jobTitle_) + " • " + formatProgress(progress_);
    if (pending_ > 0) {
      line += " • " + formatCount(pending_, "pending");
    }
    color = runningColor;
    const double fraction = std::clamp(progress_ / 100, 0.0, 1.0);
    progressBar_->setValue(static_cast<int>(std::lround(fraction * barSteps)));
  } else if (pending_ > 0) {
    line = "⏸ " + formatCount(pending_, "queued");
    color = waitingColor;
  } else if (completed_ > 0 || failed_ > 0) {
    line = "✓ ";
    if (completed_ > 0) {
      line += formatCount(completed_, "completed");
    }
    if (failed_ > 0) {
      line += std::string(completed_ > 0 ? " • " : "") + formatCount(failed_, "failed");
    }
    color = finishedColor;
  } else {
    line = "○ No active jobs";
    color = idleColor;
  }
  text_ = OneLine(line);
  textColor_ = color;
  layoutBar();
  if (sizeHint() != oldHint) {
    updateGeometry();
  }
  update();
}

void ConversionStatsBar::layoutBar() {
  int right = width() - TextInset;
  if (runStatus_.isEmpty()) {
    cancelRun_->hide();
  } else {
    right -= cancelRun_->sizeHint().width();
    cancelRun_->setGeometry(right, (height() - cancelRun_->height()) / 2,
                            cancelRun_->sizeHint().width(), cancelRun_->height());
    cancelRun_->show();
    right -= TextInset;
  }
  // The bar shows while a job runs, once there is some progress to show.
  if (running_ > 0 && progress_ > 0) {
    progressBar_->move(right - BarWidth, (height() - BarHeight) / 2);
    progressBar_->show();
  } else {
    progressBar_->hide();
  }
}

QSize ConversionStatsBar::sizeHint() const {
  const QFontMetrics metrics(font());
  int width = TextInset + metrics.horizontalAdvance(text_) + TextInset;
  if (running_ > 0 && progress_ > 0) {
    width += BarWidth + TextInset;
  }
  if (!runStatus_.isEmpty()) {
    width += 3 * TextInset + metrics.horizontalAdvance(runStatus_) + TextInset +
             cancelRun_->sizeHint().width();
  }
  return {width, std::max(MinHeight, metrics.height())};
}

int ConversionStatsBar::runLeft() const {
  return TextInset + QFontMetrics(font()).horizontalAdvance(text_) + 3 * TextInset;
}

QSize ConversionStatsBar::minimumSizeHint() const {
  return {0, MinHeight};
}

void ConversionStatsBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor outline = ToQColor(GridColor());
  DrawPanel(painter, rect(),
            PanelStyle{.radius = 4,
                       .fill = backgroundFill,
                       .outline = outline.alpha() ? outline : QColor(),
                       .stripWidth = 0,
                       .strip = QColor()});

  const QFontMetrics metrics(font());
  const int top = (height() - metrics.height()) / 2;
  painter.setPen(textColor_);
  painter.drawText(TextInset, top + metrics.ascent(), text_);

  // What lies right of the summary ends before the meter, the run's Cancel or the edge.
  int right = width() - TextInset;
  if (progressBar_->isVisible()) {
    right = progressBar_->x() - TextInset;
  } else if (!cancelRun_->isHidden()) {
    right = cancelRun_->x() - TextInset;
  }
  int left = TextInset + metrics.horizontalAdvance(text_) + 2 * TextInset;
  if (!runStatus_.isEmpty()) {
    // The run's line after the summary, set apart from it; cut when the bar is narrow.
    const int runAt = runLeft();
    const QString shown =
        metrics.elidedText(runStatus_, Qt::ElideRight, std::max(0, right - runAt));
    painter.setPen(runningColor);
    painter.drawText(runAt, top + metrics.ascent(), shown);
    left = runAt + metrics.horizontalAdvance(shown) + 2 * TextInset;
  }

  if (!notice_.isEmpty()) {
    // Right-aligned between the summary (and the run's line) and the meter, the run's Cancel
    // or the edge, cut with an ellipsis when the bar is too narrow; the tooltip has it whole.
    const QString shown = metrics.elidedText(notice_, Qt::ElideRight, std::max(0, right - left));
    if (!shown.isEmpty()) {
      painter.setPen(waitingColor);
      painter.drawText(right - metrics.horizontalAdvance(shown), top + metrics.ascent(), shown);
    }
  }
}

void ConversionStatsBar::resizeEvent(QResizeEvent*) {
  layoutBar();
}

void ConversionStatsBar::mousePressEvent(QMouseEvent* event) {
  tap_.press(event, true);
}

void ConversionStatsBar::mouseReleaseEvent(QMouseEvent* event) {
  // The action switches screens and may take this bar out of its parent.
  if (tap_.release(event, rect(), true)) {
    TapGesture::Run(onTapped_);
  }
}

}  // namespace reelcraft::ui
