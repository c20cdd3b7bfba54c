/*
 * Shows either a hint or the current cover, and takes one dropped picture file at a time. The drag
 * and drop handlers share one test, which looks at the file's name and not its content. A drop
 * changes nothing on display by itself: the path goes to the callback, and the picture changes
 * when `showCover` is called.
 */
#include "gui/convert/cover_drop_area.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include "core/color.h"
#include "core/text.h"
#include "gui/shell/local_path.h"
#include "gui/ui/palette.h"
#include "gui/ui/rounded_panel.h"
#include "gui/ui/theme.h"

namespace reelcraft {
namespace {

constexpr utils::Color placeholderFill = utils::HexColor("#0F1529");

// Read through the standard library, so a file name that is not UTF-8 still opens.
QImage readImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return {};
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Qt detects the format from the bytes, so a PNG named .jpg still loads. Bytes it cannot decode
  // give a null image, as does a file that fails to open.
  return QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// The one local file of a drop, or "" when the drop holds anything else.
std::string singleLocalFile(const QMimeData& mime) {
  if (!mime.hasUrls()) {
    return {};
  }
  const QList<QUrl> urls = mime.urls();
  // Two files or a web address give "", which has no extension, so `isCoverImagePath` refuses it.
  if (urls.size() != 1 || !urls.front().isLocalFile()) {
    return {};
  }
  return localPathOf(urls.front());
}

}  // namespace

CoverPicture::CoverPicture(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("coverImage"));
}

void CoverPicture::setImage(QImage image) {
  image_ = std::move(image);
  update();
}

QSize CoverPicture::minimumSizeHint() const {
  return {CoverDropArea::MinSide, CoverDropArea::MinSide};
}

// Independent of the picture, so a large cover does not widen the layout; painting scales it to
// the size given.
QSize CoverPicture::sizeHint() const {
  return minimumSizeHint();
}

void CoverPicture::paintEvent(QPaintEvent*) {
  if (image_.isNull()) {
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The whole picture is fitted without cropping: 1600x900 in a 200x200 area becomes 200x112,
  // centred with 44 pixels free above and below.
  QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
  QRect target(QPoint(0, 0), fitted);
  target.moveCenter(rect().center());
  painter.drawImage(target, image_);
}

CoverDropArea::CoverDropArea(std::function<void(const std::string&)> onImageDropped,
                             QWidget* parent)
    : QWidget(parent), onImageDropped_(std::move(onImageDropped)) {
  setObjectName(QStringLiteral("coverDropArea"));
  setAcceptDrops(true);

  ui::PanelStyle look;
  look.fill = ui::ToQColor(placeholderFill);
  auto* placeholder = new ui::RoundedPanel(look);
  placeholder->setObjectName(QStringLiteral("coverPlaceholder"));
  placeholder->setMinimumSize(MinSide, MinSide);
  auto* hint = new QLabel(QStringLiteral("Drop cover\nart here"));
  hint->setTextFormat(Qt::PlainText);
  hint->setAlignment(Qt::AlignCenter);
  hint->setFont(ui::MonoTheme::Font(0, false, true));
  auto* inner = new QVBoxLayout(placeholder);
  inner->setContentsMargins(ui::Padding, ui::Padding, ui::Padding, ui::Padding);
  inner->addWidget(hint, 0, Qt::AlignCenter);
  placeholder_ = placeholder;

  picture_ = new CoverPicture;

  // Placeholder and picture share one cell; one of them shows at a time.
  auto* cell = new QGridLayout(this);
  cell->setContentsMargins(0, 0, 0, 0);
  // The layout makes this area the parent of both widgets, so they are deleted with it.
  cell->addWidget(placeholder_, 0, 0);
  cell->addWidget(picture_, 0, 0);
  // Without this first call both would be visible on top of each other.
  showCover({});
}

void CoverDropArea::showCover(const std::string& path) {
  if (path.empty()) {
    // Releases the old picture, which the hidden widget would otherwise keep in memory.
    picture_->setImage({});
    picture_->hide();
    placeholder_->show();
    return;
  }
  picture_->setImage(readImage(path));
  placeholder_->hide();
  picture_->show();
}

bool CoverDropArea::claimsDrop(const QMimeData& mime) const {
  return isCoverImagePath(singleLocalFile(mime));
}

void CoverDropArea::answerDrag(QDropEvent* event) const {
  if (event->mimeData() != nullptr && claimsDrop(*event->mimeData())) {
    event->acceptProposedAction();
  } else {
    // Qt offers an ignored drag to the parent widgets, so a video held over this area can still be
    // taken by one that accepts drops.
    event->ignore();
  }
}

void CoverDropArea::dragEnterEvent(QDragEnterEvent* event) {
  answerDrag(event);
}

void CoverDropArea::dragMoveEvent(QDragMoveEvent* event) {
  answerDrag(event);
}

void CoverDropArea::dropEvent(QDropEvent* event) {
  if (event->mimeData() == nullptr || !claimsDrop(*event->mimeData())) {
    event->ignore();
    return;
  }
  // Answered before the callback runs, since this area may be gone once it returns.
  event->acceptProposedAction();
  if (onImageDropped_) {
    // A copy runs: the callback may rebuild the screen this area belongs to.
    const std::function<void(const std::string&)> run = onImageDropped_;
    run(singleLocalFile(*event->mimeData()));
  }
}

// Only the last extension counts, in any letter case: "Cover.JPG" passes and "cover.jpg.txt" does
// not. An empty path, or a file named just ".png", has no extension and is refused.
bool isCoverImagePath(const std::string& path) {
  const std::string ext = utils::ToLower(std::filesystem::path(path).extension().string());
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

}  // namespace reelcraft
