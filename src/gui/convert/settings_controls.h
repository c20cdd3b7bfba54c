#pragma once

// The kinds of control the convert settings form is made of, with the rules the form relies
// on when it sets them from code:
// - a drop-down set from code to one of its options selects it and runs its handler, even
//   when that option was selected already; set to anything else it changes nothing;
// - a radio choice or a text entry set from code runs its handler only when the choice or the
//   text changes (they report their own change signals);
// - a choice the user makes runs the handler once.
// Also the label styles of the form: bold titles, centred section headings, plain lines.
//
// Thread contract: GUI thread only.

#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QWidget>

#include "core/convert/setting_choices.h"

class QButtonGroup;
class QFrame;
class QLabel;

namespace reelcraft {

using choiceHandler = std::function<void(const std::string& value)>;

// A drop-down of a setting's choices that shows "(Select one)" while nothing is selected. It
// shows each choice's label; values given to it and reported by it are the stored values.
class settingCombo : public QComboBox {
 public:
  settingCombo(settingChoices choices, const QString& objectName);

  // Replaces the handler (empty: none) that runs with the new value.
  void setHandler(choiceHandler handler) { handler_ = std::move(handler); }
  // A second handler, run after the first only for a choice the user makes (never for one
  // made from code).
  void setPickHandler(choiceHandler handler) { pickHandler_ = std::move(handler); }
  // Selects `value` and runs the handler, when it is one of the options; otherwise nothing.
  void setValue(const std::string& value);
  // Selects `value` without running the handler, when it is one of the options.
  void showValue(const std::string& value);
  // The index of the option whose value is `value`, or -1.
  int indexOfValue(const std::string& value) const;
  // The selected option, or "" for none.
  std::string value() const;
  // Enables the options `usable` accepts and disables the others, which keep their places and
  // show `whyNot` as their tooltip: the user cannot pick them, while code may still select
  // one (a stored value stays shown). The drop-down's own tooltip is that of its selection.
  void setUsable(const std::function<bool(const std::string& value)>& usable,
                 const QString& whyNot);

 protected:
  // The form scrolls: a wheel turned over a drop-down the user has not clicked scrolls the
  // form instead of changing the setting under the pointer.
  void wheelEvent(QWheelEvent* event) override;

 private:
  // The drop-down's tooltip follows the selected option's.
  void showSelectionToolTip();

  choiceHandler handler_;
  choiceHandler pickHandler_;
};

// A vertical group of radio buttons, one per choice (showing its label, standing for its
// value), one of which stays selected once one is.
class radioChoice : public QWidget {
 public:
  radioChoice(settingChoices choices, const QString& objectName);

  void setHandler(choiceHandler handler) { handler_ = std::move(handler); }
  // Selects `value` when it is one of the options; the handler runs if the choice changed.
  void setValue(const std::string& value);
  std::string value() const;

 private:
  QButtonGroup* group_;
  std::vector<std::string> values_;
  choiceHandler handler_;
};

// Bold, left-aligned.
QLabel* fieldTitle(const QString& text);
// Bold and centred: the "═══ OUTPUT ═══" headings.
QLabel* sectionTitle(const QString& text);
// Plain, left-aligned, wrapping when the panel is narrow.
QLabel* noteLabel(const QString& text);
QFrame* separatorLine();

}  // namespace reelcraft
