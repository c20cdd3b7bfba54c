/*
 * Drop-downs and radio groups that show labels but exchange stored string values, plus the form's
 * label helpers. In a drop-down, a user's choice reaches both handlers through the index-change
 * signal, while setValue blocks that signal and calls the first handler directly, so neither path
 * runs it twice. A radio group has one path for both, its button group's toggle signal.
 */
#include "gui/convert/settings_controls.h"

#include <utility>

#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "gui/ui/theme.h"
#include "gui/ui/wrapped_label.h"

namespace reelcraft {
namespace {

QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

settingCombo::settingCombo(settingChoices choices, const QString& objectName) {
  setObjectName(objectName);
  for (const settingChoice& choice : choices) {
    addItem(qs(choice.label), qs(choice.value));
  }
  setPlaceholderText(QStringLiteral("(Select one)"));
  setFocusPolicy(Qt::StrongFocus);
  // Adding items selects the first; the form starts with no selection.
  setCurrentIndex(-1);
  // The user's choice; a choice made from code is reported by setValue itself.
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Comes before the early return, so that clearing the selection also clears the tooltip.
    showSelectionToolTip();
    if (index < 0) {
      return;
    }
    // Read once, before the handlers run: the first may change the selection, and the second still
    // gets the value that was picked.
    const std::string value = this->value();
    if (handler_) {
      handler_(value);
    }
    if (pickHandler_) {
      pickHandler_(value);
    }
  });
}

int settingCombo::indexOfValue(const std::string& value) const {
  return findData(qs(value), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void settingCombo::setValue(const std::string& value) {
  if (indexOfValue(value) < 0) {
    return;
  }
  // The signal is blocked in here, so the handler below runs exactly once, even when the index
  // stays the same.
  showValue(value);
  if (handler_) {
    handler_(value);
  }
}

void settingCombo::showValue(const std::string& value) {
  const int index = indexOfValue(value);
  if (index >= 0) {
    // This also silences the lambda that refreshes the tooltip, hence the explicit refresh below.
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
  }
  showSelectionToolTip();
}

void settingCombo::setUsable(const std::function<bool(const std::string& value)>& usable,
                             const QString& whyNot) {
  auto* items = qobject_cast<QStandardItemModel*>(model());
  if (items == nullptr) {
    return;
  }
  for (int row = 0; row < count(); ++row) {
    QStandardItem* item = items->item(row);
    const bool ok = usable(itemData(row).toString().toStdString());
    item->setEnabled(ok);
    item->setToolTip(ok ? QString() : whyNot);
  }
  showSelectionToolTip();
}

void settingCombo::showSelectionToolTip() {
  setToolTip(currentIndex() < 0 ? QString() : itemData(currentIndex(), Qt::ToolTipRole).toString());
}

void settingCombo::wheelEvent(QWheelEvent* event) {
  if (hasFocus()) {
    QComboBox::wheelEvent(event);
  } else {
    // An ignored event goes on to the parent widget, which lets the form scroll.
    event->ignore();
  }
}

std::string settingCombo::value() const {
  return currentIndex() < 0 ? std::string() : currentData().toString().toStdString();
}

radioChoice::radioChoice(settingChoices choices, const QString& objectName)
    : group_(new QButtonGroup(this)) {
  setObjectName(objectName);
  group_->setExclusive(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const settingChoice& choice : choices) {
    auto* button = new QRadioButton(qs(choice.label));
    // The id is the index the value gets in the next line: 0 for the first button, 1 for the
    // second. The handler, setValue and value rely on this match.
    group_->addButton(button, static_cast<int>(values_.size()));
    values_.emplace_back(choice.value);
    column->addWidget(button);
  }
  connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    // An exclusive group reports a change twice, for the button switched off and for the one
    // switched on; only the latter passes a value.
    if (checked && handler_) {
      handler_(values_[static_cast<std::size_t>(id)]);
    }
  });
}

void radioChoice::setValue(const std::string& value) {
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (values_[i] == value) {
      group_->button(static_cast<int>(i))->setChecked(true);
      return;
    }
  }
}

std::string radioChoice::value() const {
  const int id = group_->checkedId();
  return id < 0 ? std::string() : values_[static_cast<std::size_t>(id)];
}

QLabel* fieldTitle(const QString& text) {
  auto* label = new QLabel(text);
  // Automatic detection could otherwise treat a title as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setFont(ui::MonoTheme::Font(0, true));
  return label;
}

QLabel* sectionTitle(const QString& text) {
  QLabel* label = fieldTitle(text);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

QLabel* noteLabel(const QString& text) {
  return new ui::WrappedLabel(text);
}

QFrame* separatorLine() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace reelcraft
