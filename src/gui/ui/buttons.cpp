#include "gui/ui/buttons.h"

#include <utility>

#include <QColor>
#include <QPalette>

#include "gui/ui/palette.h"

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

// A flat button shows no face of its own, only its words over whatever lies behind it: in
// this application one of the dark screens. Its words take the light text colour and the face
// shown while it is pressed the dark grid colour, whatever the desktop's palette says; its
// other colours stay the desktop's.
void onDarkScreen(QPushButton* button) {
  const QColor text = ToQColor(textColor);
  QColor dimmed = text;
  dimmed.setAlpha(110);
  QPalette p;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Button, ToQColor(gridColor));
  }
  p.setColor(QPalette::Disabled, QPalette::ButtonText, dimmed);
  p.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
  p.setColor(QPalette::Disabled, QPalette::Button, ToQColor(gridColor));
  button->setPalette(p);
}

}  // namespace

void SetEmphasis(QPushButton* button, Emphasis emphasis) {
  button->setFlat(emphasis == Emphasis::Low);
  button->setDefault(emphasis == Emphasis::High);
  switch (emphasis) {
    case Emphasis::Low:
      onDarkScreen(button);
      break;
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
