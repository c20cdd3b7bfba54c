#pragma once

// Push buttons at the four emphasis levels every screen uses.
//
// Thread contract: GUI thread only, like every widget.

#include <functional>

#include <QPushButton>
#include <QString>

class QWidget;

namespace reelcraft::ui {

enum class Emphasis {
  Low,     // flat: no frame, light words for the dark screens under any desktop palette
  Medium,  // the style's standard button
  High,    // the default button, filled with the palette's highlight colour
  Danger,  // filled red, for destructive actions
};

// A button with the text that runs `action` (when set) on every click. The action may delete
// the button's screen: it runs from the clicked signal, so a caller that replaces the screen
// must do so with deleteLater.
QPushButton* MakeButton(const QString& text, Emphasis emphasis, std::function<void()> action,
                        QWidget* parent = nullptr);

// A low-emphasis button labelled with one pictographic symbol (a play or volume sign).
QPushButton* MakeIconButton(const QString& symbol, std::function<void()> action,
                            QWidget* parent = nullptr);

// Sets the look of an existing button to the level.
void SetEmphasis(QPushButton* button, Emphasis emphasis);

}  // namespace reelcraft::ui
