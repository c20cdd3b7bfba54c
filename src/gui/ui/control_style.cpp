#include "gui/ui/control_style.h"

#include <algorithm>

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include "gui/ui/palette.h"

namespace reelcraft::ui {
namespace {

// The washes over a flat button, as alpha of its text colour.
constexpr int hoverWash = 36;
constexpr int pressedWash = 76;
// A disabled indicator keeps its shape at this alpha.
constexpr int disabledAlpha = 110;

QColor colour(utils::Color c, bool enabled) {
  QColor q = ToQColor(c);
  if (!enabled) {
    q.setAlpha(disabledAlpha);
  }
  return q;
}

bool keyboardFocus(const QStyleOption* option) {
  return option->state.testFlag(QStyle::State_HasFocus) &&
         option->state.testFlag(QStyle::State_KeyboardFocusChange);
}

// The outline of an indicator: light while it has the keyboard's focus, lighter under the
// pointer, the plain outline otherwise; a checked one is framed in its fill.
QPen indicatorPen(const QStyleOption* option, bool checked) {
  const bool enabled = option->state.testFlag(QStyle::State_Enabled);
  if (keyboardFocus(option)) {
    return {ToQColor(textColor), 2};
  }
  if (checked) {
    return {colour(indicatorColours.checkedFill, enabled), 1};
  }
  const bool hover = enabled && option->state.testFlag(QStyle::State_MouseOver);
  return {colour(hover ? indicatorColours.hoverOutline : indicatorColours.outline, enabled), 1};
}

// A square area centred in the option's rectangle, half a pixel in, so 1-pixel lines are crisp.
QRectF indicatorArea(const QStyleOption* option) {
  const int side = std::min(option->rect.width(), option->rect.height());
  QRectF area(0, 0, side, side);
  area.moveCenter(QRectF(option->rect).center());
  return area.adjusted(0.5, 0.5, -0.5, -0.5);
}

void drawCheckBox(const QStyleOption* option, QPainter* painter) {
  const bool enabled = option->state.testFlag(QStyle::State_Enabled);
  const bool on = option->state.testFlag(QStyle::State_On);
  const bool partly = option->state.testFlag(QStyle::State_NoChange);
  const QRectF box = indicatorArea(option);
  painter->setPen(indicatorPen(option, on || partly));
  painter->setBrush(
      colour(on || partly ? indicatorColours.checkedFill : indicatorColours.fill, enabled));
  painter->drawRoundedRect(box, 2, 2);

  const qreal w = box.width();
  QPen mark(colour(indicatorColours.mark, enabled), std::max(1.5, w / 7));
  mark.setCapStyle(Qt::RoundCap);
  mark.setJoinStyle(Qt::RoundJoin);
  painter->setPen(mark);
  painter->setBrush(Qt::NoBrush);
  if (partly) {
    painter->drawLine(QPointF(box.left() + w * 0.25, box.center().y()),
                      QPointF(box.right() - w * 0.25, box.center().y()));
  } else if (on) {
    QPainterPath tick;
    tick.moveTo(box.left() + w * 0.22, box.top() + w * 0.52);
    tick.lineTo(box.left() + w * 0.42, box.top() + w * 0.72);
    tick.lineTo(box.left() + w * 0.78, box.top() + w * 0.30);
    painter->drawPath(tick);
  }
}

void drawRadioButton(const QStyleOption* option, QPainter* painter) {
  const bool enabled = option->state.testFlag(QStyle::State_Enabled);
  const bool on = option->state.testFlag(QStyle::State_On);
  const QRectF ring = indicatorArea(option);
  painter->setPen(indicatorPen(option, on));
  painter->setBrush(colour(on ? indicatorColours.checkedFill : indicatorColours.fill, enabled));
  painter->drawEllipse(ring);
  if (on) {
    const qreal r = ring.width() * 0.2;
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour(indicatorColours.mark, enabled));
    painter->drawEllipse(ring.center(), r, r);
  }
}

// A flat button: no face at rest; a wash of its text colour under the pointer and while
// pressed, and a frame in that colour while it has the keyboard's focus.
void drawFlatBevel(const QStyleOptionButton* button, QPainter* painter) {
  const QColor text = button->palette.color(QPalette::ButtonText);
  const QRectF face = QRectF(button->rect).adjusted(1.5, 1.5, -1.5, -1.5);
  int wash = 0;
  if (button->state.testFlag(QStyle::State_Sunken) || button->state.testFlag(QStyle::State_On)) {
    wash = pressedWash;
  } else if (button->state.testFlag(QStyle::State_MouseOver) &&
             button->state.testFlag(QStyle::State_Enabled)) {
    wash = hoverWash;
  }
  if (wash > 0) {
    QColor fill = text;
    fill.setAlpha(wash);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(face, 3, 3);
  }
  if (keyboardFocus(button)) {
    painter->setPen(QPen(text, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(face, 3, 3);
  }
}

QStyle* styleNamed(const QString& key) {
  // QProxyStyle takes a null base as the application's default style.
  return key.isEmpty() ? nullptr : QStyleFactory::create(key);
}

}  // namespace

ControlStyle::ControlStyle(const QString& baseKey) : QProxyStyle(styleNamed(baseKey)) {}

void ControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
  if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  if (element == PE_IndicatorCheckBox) {
    drawCheckBox(option, painter);
  } else {
    drawRadioButton(option, painter);
  }
  painter->restore();
}

void ControlStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (element == CE_PushButtonBevel && button != nullptr &&
      button->features.testFlag(QStyleOptionButton::Flat)) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    drawFlatBevel(button, painter);
    painter->restore();
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void ControlStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  // Hover shows only on widgets that ask for hover events.
  if (qobject_cast<QAbstractButton*>(widget) != nullptr) {
    widget->setAttribute(Qt::WA_Hover, true);
  }
}

}  // namespace reelcraft::ui
