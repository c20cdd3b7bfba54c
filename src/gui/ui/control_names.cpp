/*
 * Keeps a control's tip and shortcut as two dynamic properties and rebuilds the tooltip from both
 * whenever either is set, so the calls may come in any order. The tooltip is output only: text set
 * on it directly is lost at the next rebuild once a tip is stored.
 */
#include "gui/ui/control_names.h"

#include <QKeySequence>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace reelcraft::ui {
namespace {

// The parts of the tooltip, kept on the control so that either may change alone.
constexpr const char* tipProperty = "reelcraftTip";
constexpr const char* shortcutProperty = "reelcraftShortcut";

void refreshToolTip(QWidget* control) {
  const QString tip = control->property(tipProperty).toString();
  const auto keys = control->property(shortcutProperty).value<QKeySequence>();
  control->setToolTip(TipWithShortcut(tip, keys));
}

}  // namespace

QString TipWithShortcut(const QString& tip, const QKeySequence& keys) {
  if (keys.isEmpty()) {
    return tip;
  }
  const QString key = QLatin1Char('(') + keys.toString(QKeySequence::NativeText) + u')';
  return tip.isEmpty() ? key : tip + u' ' + key;
}

void TipControl(QWidget* control, const QString& tip) {
  control->setAccessibleDescription(tip);
  control->setProperty(tipProperty, tip);
  refreshToolTip(control);
}

void NameControl(QWidget* control, const QString& name, const QString& tip) {
  control->setAccessibleName(name);
  TipControl(control, tip.isEmpty() ? name : tip);
}

void ShowShortcut(QWidget* control, const QKeySequence& keys) {
  control->setProperty(shortcutProperty, QVariant::fromValue(keys));
  // Without a stored tip, the tooltip the control already has becomes the tip. This must happen
  // once only: reading "Play (Space)" back as the tip would append the key a second time.
  if (!control->property(tipProperty).isValid()) {
    control->setProperty(tipProperty, control->toolTip());
  }
  refreshToolTip(control);
}

void LabelControl(QLabel* label, QWidget* control) {
  label->setBuddy(control);
  // The words are copied now; a label whose text changes later needs another call.
  control->setAccessibleName(label->text());
}

}  // namespace reelcraft::ui
