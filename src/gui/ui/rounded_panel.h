#pragma once

// A card: a rounded rectangle in a fill colour, optionally outlined, behind whatever layout
// the caller gives it. Cards of the convert screen (the metadata panel, the cover
// placeholder) are drawn with it.
//
// Thread contract: GUI thread only.

#include <QWidget>

#include "gui/ui/panel_paint.h"

namespace reelcraft::ui {

class RoundedPanel : public QWidget {
  Q_OBJECT

 public:
  explicit RoundedPanel(const PanelStyle& style, QWidget* parent = nullptr);

  const PanelStyle& style() const { return style_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PanelStyle style_;
};

}  // namespace reelcraft::ui
