/*
 * Answers the three size queries from caches that are filled on demand by QLabel. Each query first
 * calls checkBasis, which compares a snapshot of the label's state with the one the caches belong
 * to and empties them all on a difference. No setter has to invalidate anything, but a
 * size-relevant property left out of the snapshot would leave stale answers.
 */
#include "gui/ui/wrapped_label.h"

#include <algorithm>

namespace reelcraft::ui {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
}

WrappedLabel::basis WrappedLabel::current() const {
  return {.text = text(),
          .font = font(),
          .style = style(),
          .contents = contentsMargins(),
          .margin = margin(),
          .indent = indent(),
          .frame = frameWidth(),
          .format = textFormat(),
          .interaction = textInteractionFlags(),
          .policy = sizePolicy(),
          .maximum = maximumSize(),
          .wrap = wordWrap()};
}

void WrappedLabel::checkBasis() const {
  basis now = current();
  if (now == basis_) {
    return;
  }
  basis_ = std::move(now);
  sizeHint_.reset();
  minimumSizeHint_.reset();
  heights_.clear();
}

QSize WrappedLabel::sizeHint() const {
  checkBasis();
  if (!sizeHint_) {
    sizeHint_ = QLabel::sizeHint();
  }
  return *sizeHint_;
}

QSize WrappedLabel::minimumSizeHint() const {
  checkBasis();
  if (!minimumSizeHint_) {
    minimumSizeHint_ = QLabel::minimumSizeHint();
  }
  return *minimumSizeHint_;
}

int WrappedLabel::heightForWidth(int width) const {
  checkBasis();
  const auto known = std::find_if(heights_.begin(), heights_.end(),
                                  [width](const auto& entry) { return entry.first == width; });
  if (known != heights_.end()) {
    return known->second;
  }
  const int height = QLabel::heightForWidth(width);
  // The width added first goes, even if it was just asked for, as a hit does not move its entry:
  // with eight kept, a ninth pushes out the first.
  if (heights_.size() == kKeptWidths) {
    heights_.erase(heights_.begin());
  }
  heights_.emplace_back(width, height);
  return height;
}

}  // namespace reelcraft::ui
