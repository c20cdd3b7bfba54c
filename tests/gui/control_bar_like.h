#pragma once

// The player's control bar as the GUI tests build it: a translucent rounded bar of a button,
// a label and a slider, at the bottom of a transparent overlay that lies over a picture in one
// grid cell of a window.

#include <functional>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include "gui/ui/rounded_panel.h"

namespace reelcraft::ui {

struct controlBarLike {
  // Lays `picture` and the bar over it out in `window`, `margin` from its edges. `keep` runs
  // on the bare bar before its controls are added, as a screen built from the inside out
  // keeps its look.
  controlBarLike(QWidget& window, QWidget* picture, int margin,
                 const std::function<void(RoundedPanel*)>& keep) {
    auto* overlay = new QWidget;
    auto* column = new QVBoxLayout(overlay);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    PanelStyle style;
    style.fill = QColor(12, 17, 31, 180);
    bar = new RoundedPanel(style);
    keep(bar);
    auto* row = new QHBoxLayout(bar);
    button = new QPushButton(QStringLiteral("▶/⏸"));
    label = new QLabel(QStringLiteral("0:00"));
    slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 20);
    row->addWidget(button);
    row->addWidget(label);
    row->addWidget(slider, 1);
    column->addWidget(bar);
    auto* stack = new QGridLayout(&window);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->addWidget(picture, 0, 0);
    stack->addWidget(overlay, 0, 0);
  }

  RoundedPanel* bar = nullptr;
  QPushButton* button = nullptr;
  QLabel* label = nullptr;
  QSlider* slider = nullptr;
};

}  // namespace reelcraft::ui
