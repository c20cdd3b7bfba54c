#include "gui/convert/settings_controls.h"

#include <utility>

#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "gui/ui/theme.h"

namespace reelcraft {
namespace {

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

settingCombo::settingCombo(const std::vector<std::string>& options, const QString& objectName) {
  setObjectName(objectName);
  for (const std::string& option : options) {
    addItem(qs(option));
  }
  setPlaceholderText(QStringLiteral("(Select one)"));
  setFocusPolicy(Qt::StrongFocus);
  // Adding items selects the first; the form starts with no selection.
  setCurrentIndex(-1);
  // The user's choice; a choice made from code is reported by setValue itself.
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) {
      return;
    }
    const std::string value = currentText().toStdString();
    if (handler_) {
      handler_(value);
    }
    if (pickHandler_) {
      pickHandler_(value);
    }
  });
}

void settingCombo::setValue(const std::string& value) {
  if (findText(qs(value), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
    return;
  }
  showValue(value);
  if (handler_) {
    handler_(value);
  }
}

void settingCombo::showValue(const std::string& value) {
  const int index = findText(qs(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0) {
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
  }
}

void settingCombo::wheelEvent(QWheelEvent* event) {
  if (hasFocus()) {
    QComboBox::wheelEvent(event);
  } else {
    event->ignore();
  }
}

std::string settingCombo::value() const {
  return currentIndex() < 0 ? std::string() : currentText().toStdString();
}

radioChoice::radioChoice(const std::vector<std::string>& options, const QString& objectName)
    : group_(new QButtonGroup(this)), options_(options) {
  setObjectName(objectName);
  group_->setExclusive(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (std::size_t i = 0; i < options_.size(); ++i) {
    auto* button = new QRadioButton(qs(options_[i]));
    group_->addButton(button, static_cast<int>(i));
    column->addWidget(button);
  }
  connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked && handler_) {
      handler_(options_[static_cast<std::size_t>(id)]);
    }
  });
}

void radioChoice::setValue(const std::string& value) {
  for (std::size_t i = 0; i < options_.size(); ++i) {
    if (options_[i] == value) {
      group_->button(static_cast<int>(i))->setChecked(true);
      return;
    }
  }
}

std::string radioChoice::value() const {
  const int id = group_->checkedId();
  return id < 0 ? std::string() : options_[static_cast<std::size_t>(id)];
}

QLabel* fieldTitle(const QString& text) {
  auto* label = new QLabel(text);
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
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QFrame* separatorLine() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace reelcraft
