#pragma once

// A one-line label that gives up width: a text wider than the label is elided in the
// middle with "…", so both ends (a file name's start and its extension) stay readable. The
// elision follows every resize; the tooltip holds the whole text.
//
// Thread contract: GUI thread only.

#include <QLabel>
#include <QString>

namespace reelcraft::ui {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // The whole text; text() is what fits now.
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }

  // As wide as the whole text, as narrow as one pixel.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();

  QString full_;
};

}  // namespace reelcraft::ui
