/*
 * Draws a module tile and turns input into its two actions. Mouse presses and releases go through
 * the tap gesture, and a completed tap ends in Tapped(), as does a tap key. The tile has no Qt
 * drag handlers of its own: DraggedOver() and Dropped() run only when other code calls them. The
 * enabled state is fixed at construction and decides the colours, the focus and whether the
 * actions run.
 */
#include "gui/shell/module_tile.h"

#include <utility>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/logging.h"
#include "core/text.h"
#include "gui/ui/palette.h"
#include "gui/ui/theme.h"

namespace reelcraft::ui {
namespace {

// Integer division rounds down: a channel of 200 divided by 3 becomes 66. The divisor must not be
// 0.
utils::Color dimmed(utils::Color c, int divisor) {
  return {static_cast<std::uint8_t>(c.r / divisor), static_cast<std::uint8_t>(c.g / divisor),
          static_cast<std::uint8_t>(c.b / divisor), c.a};
}

const char* flag(bool on) {
  return on ? "true" : "false";
}

std::string urlsText(const QList<QUrl>& items) {
  std::vector<std::string> texts;
  for (const QUrl& url : items) {
    texts.push_back(url.toString().toStdString());
  }
  return utils::ListText(texts);
}

}  // namespace

ModuleTile::ModuleTile(const QString& label, utils::Color color, bool enabled,
                       std::function<void()> onTapped, DropAction onDropped, QWidget* parent)
    : QWidget(parent),
      label_(label.toUpper()),
      color_(color),
      enabled_(enabled),
      onTapped_(std::move(onTapped)),
      onDropped_(std::move(onDropped)) {
  setObjectName(QStringLiteral("moduleTile"));
  setAccessibleName(label_);
  setMinimumSize(MinWidth, MinHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A tile without a tap action stays out of the Tab order and keeps the normal cursor, so it does
  // not look as if it could be tapped.
  if (enabled_ && onTapped_) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
}

utils::Color ModuleTile::fillColor() const {
  return enabled_ ? color_ : dimmed(color_, 3);
}

utils::Color ModuleTile::labelColor() const {
  return enabled_ ? TextColor() : dimmed(TextColor(), 2);
}

void ModuleTile::Tapped() {
  // Needed although a disabled tile takes no focus, because the mouse handlers call this without
  // looking at the enabled state.
  if (enabled_) {
    TapGesture::Run(onTapped_);
  }
}

void ModuleTile::DraggedOver(QPointF position) {
  logging::Debug(logging::UI, "DraggedOver tile=%s enabled=%s pos={%g %g}", label_.toStdString(),
                 flag(enabled_), position.x(), position.y());
}

void ModuleTile::Dropped(QPointF /*position*/, const QList<QUrl>& items) {
  logging::Debug(logging::UI, "Dropped on tile=%s enabled=%s items=%s", label_.toStdString(),
                 flag(enabled_), urlsText(items));
  if (enabled_ && onDropped_) {
    logging::Debug(logging::UI, "Calling onDropped callback for %s", label_.toStdString());
    // The action may replace the screen this tile is on. Running a local copy keeps the function
    // alive even if the tile is destroyed meanwhile, and no member is used after the call.
    const DropAction run = onDropped_;
    run(items);
    return;
  }
  logging::Debug(logging::UI, "Drop ignored: enabled=%s hasCallback=%s", flag(enabled_),
                 flag(static_cast<bool>(onDropped_)));
}

QSize ModuleTile::sizeHint() const {
  // With the fixed vertical policy, this holds the tile at MinHeight, while its width may grow
  // beyond MinWidth.
  return minimumSizeHint();
}

QSize ModuleTile::minimumSizeHint() const {
  return {MinWidth, MinHeight};
}

void ModuleTile::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The 1-pixel outline is drawn inside the widget: half a pixel in from every edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(ToQColor(GridColor()), 1));
  painter.setBrush(ToQColor(fillColor()));
  painter.drawRoundedRect(box, CornerRadius, CornerRadius);

  QFont font = MonoTheme::Font(0, true);
  font.setPixelSize(LabelPixelSize);
  painter.setFont(font);
  painter.setPen(ToQColor(labelColor()));
  painter.drawText(rect(), Qt::AlignCenter, label_);
}

void ModuleTile::mousePressEvent(QMouseEvent* event) {
  tap_.press(event, true);
}

void ModuleTile::mouseReleaseEvent(QMouseEvent* event) {
  if (tap_.release(event, rect(), true)) {
    Tapped();
  }
}

void ModuleTile::keyPressEvent(QKeyEvent* event) {
  if (isTapKey(*event)) {
    Tapped();
    return;
  }
  // Other keys go to the base class, which leaves them unaccepted so that a parent widget can
  // handle them.
  QWidget::keyPressEvent(event);
}

ModuleTile* NewModuleTile(const QString& label, utils::Color color, bool enabled,
                          std::function<void()> onTapped, DropAction onDropped) {
  return new ModuleTile(label, color, enabled, std::move(onTapped), std::move(onDropped));
}

}  // namespace reelcraft::ui
