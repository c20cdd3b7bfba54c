#pragma once

// The cover corner of the metadata panel: the chosen cover picture, or, while there is none,
// the "Drop cover\nart here" placeholder in the same cell. A single .png, .jpg or .jpeg file
// dropped on it is handed to its callback (the import of a cover image); every other drop
// goes on to the window's drop routing.
//
// Thread contract: GUI thread only.

#include <functional>
#include <string>

#include <QImage>
#include <QWidget>

#include "gui/ui/drop_claim.h"

class QMimeData;

namespace reelcraft {

// A picture scaled to fit its bounds with its aspect ratio kept, centred.
class CoverPicture : public QWidget {
  Q_OBJECT

 public:
  explicit CoverPicture(QWidget* parent = nullptr);

  // A null image draws nothing.
  void setImage(QImage image);
  const QImage& image() const { return image_; }

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

class CoverDropArea : public QWidget, public ui::DropClaimant {
  Q_OBJECT

 public:
  static constexpr int MinSide = 168;

  // `onImageDropped` gets the dropped file's path (its bytes as the system gave them).
  explicit CoverDropArea(std::function<void(const std::string& path)> onImageDropped,
                         QWidget* parent = nullptr);

  // Shows the picture in the file, or the placeholder when `path` is empty. A path that is
  // set hides the placeholder even when the file cannot be read as a picture.
  void showCover(const std::string& path);

  QWidget* placeholder() const { return placeholder_; }
  CoverPicture* picture() const { return picture_; }

  bool claimsDrop(const QMimeData& mime) const override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Accepts a drag it claims, ignores any other.
  void answerDrag(QDropEvent* event) const;

  std::function<void(const std::string&)> onImageDropped_;
  QWidget* placeholder_;
  CoverPicture* picture_;
};

// Whether the path names a cover image by its extension (.png, .jpg, .jpeg, any case).
bool isCoverImagePath(const std::string& path);

}  // namespace reelcraft
