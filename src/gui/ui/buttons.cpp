#include "gui/ui/buttons.h"

#include <utility>

#include <QColor>
#include <QPalette>

namespace reelcraft::ui {

namespace {

const QColor dangerColor(0xD3, 0x2F, 0x2F);  // red

// Colours a button's face for styles that paint it from the palette. Styles lighten the
// face colour for their gradient, so it is darkened first to keep white text readable.
void fill(QPushButton* button, const QColor& colour, const QColor& text) {
  const QColor face = colour.darker(160);
  QPalette p = button->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Button, face);
    p.setColor(group, QPalette::ButtonText, text);
  }
  button->setPalette(p);
}

}  // namespace

void SetEmphasis(QPushButton* button, Emphasis emphasis) {
  button->setFlat(emphasis == Emphasis::Low);
  button->setDefault(emphasis == Emphasis::High);
  switch (emphasis) {
    case Emphasis::Low:
    case Emphasis::Medium:
      button->setPalette(QPalette());
      break;
    case Emphasis::High: {
      const QPalette p = button->palette();
      fill(button, p.color(QPalette::Highlight), p.color(QPalette::HighlightedText));
      break;
    }
    case Emphasis::Danger:
      fill(button, dangerColor, Qt::white);
      break;
  }
}

QPushButton* MakeButton(const QString& text, Emphasis emphasis, std::function<void()> action,
                        QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  if (emphasis != Emphasis::Medium) {
    SetEmphasis(button, emphasis);
  }
  if (action) {
    // A copy runs, so an action that deletes the button (and this connection) stays valid.
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
      const std::function<void()> run = action;
      run();
    });
  }
  return button;
}

QPushButton* MakeIconButton(const QString& symbol, std::function<void()> action, QWidget* parent) {
  return MakeButton(symbol, Emphasis::Low, std::move(action), parent);
}

}  // namespace reelcraft::ui
