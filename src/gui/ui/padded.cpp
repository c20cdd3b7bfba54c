/*
 * Wraps a widget in a parentless box whose layout makes the widget its child; the caller has to
 * place or delete the box.
 */
#include "gui/ui/padded.h"

#include <QVBoxLayout>
#include <QWidget>

#include "gui/ui/theme.h"

namespace reelcraft::ui {

QWidget* Padded(QWidget* inner) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(Padding, Padding, Padding, Padding);
  layout->setSpacing(0);
  layout->addWidget(inner);
  return box;
}

}  // namespace reelcraft::ui
