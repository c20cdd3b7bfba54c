#pragma once

// A word-wrapped label that remembers its sizes. A wrapped label lays its text out anew each
// time it is asked how tall it is at a width, and while a screen is built and first shown the
// layouts around it ask again and again, at the same few widths, each time something
// invalidates them. This label answers from what it worked out before for as long as what its
// size depends on (text, font, style, margins, policy) stays the same, and otherwise asks QLabel.
//
// Thread contract: GUI thread only.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QSizePolicy>
#include <QString>

class QStyle;

namespace reelcraft::ui {

class WrappedLabel : public QLabel {
 public:
  // Plain text, word-wrapped.
  explicit WrappedLabel(const QString& text = {}, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 private:
  // What the sizes were worked out for.
  struct basis {
    QString text;
    QFont font;
    const QStyle* style = nullptr;
    QMargins contents;
    int margin = 0;
    int indent = 0;
    int frame = 0;
    Qt::TextFormat format = Qt::PlainText;
    Qt::TextInteractionFlags interaction;
    QSizePolicy policy;
    QSize maximum;
    bool wrap = true;
    bool operator==(const basis& other) const = default;
  };
  basis current() const;
  // Forgets the sizes when what they depend on changed since they were worked out.
  void checkBasis() const;

  static constexpr std::size_t kKeptWidths = 8;
  mutable basis basis_;
  mutable std::optional<QSize> sizeHint_;
  mutable std::optional<QSize> minimumSizeHint_;
  mutable std::vector<std::pair<int, int>> heights_;  // width, height; the latest last
};

}  // namespace reelcraft::ui
