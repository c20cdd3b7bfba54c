#include "gui/ui/rounded_panel.h"

#include <utility>

#include <QPainter>

namespace reelcraft::ui {

RoundedPanel::RoundedPanel(PanelStyle style, QWidget* parent)
    : QWidget(parent), style_(std::move(style)) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawPanel(painter, rect(), style_);
}

}  // namespace reelcraft::ui
