/*
 * Paints a rounded panel by looking up a ready image under a key made of its size, pixel ratio and
 * style, and renders and stores the image when the cache has none. The cache may discard images at
 * any time, so a miss is normal and simply renders again.
 */
#include "gui/ui/panel_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QString>

namespace reelcraft::ui {

namespace {

// Has to name everything render reads, or two different panels would share one image. An invalid
// QColor reads as opaque black, so it is keyed as 0 to keep it apart from a real black.
QString cacheKey(const QSize& size, qreal dpr, const PanelStyle& style) {
  return QStringLiteral("reelcraft-panel:%1x%2@%3:r%4:%5:%6:%7:%8")
      .arg(size.width())
      .arg(size.height())
      .arg(dpr)
      .arg(style.radius)
      .arg(style.fill.rgba(), 0, 16)
      .arg(style.outline.isValid() ? style.outline.rgba() : 0u, 0, 16)
      .arg(style.stripWidth)
      .arg(style.strip.isValid() ? style.strip.rgba() : 0u, 0, 16);
}

QPixmap render(const QSize& size, qreal dpr, const PanelStyle& style) {
  // The image is in device pixels while the painter keeps logical ones: 200x40 at a ratio of 1.5
  // makes a 300x60 image.
  QPixmap pixmap(size * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area(QPointF(0, 0), QSizeF(size));
  QPainterPath shape;
  shape.addRoundedRect(area, style.radius, style.radius);
  painter.fillPath(shape, style.fill);
  if (style.stripWidth > 0 && style.strip.isValid()) {
    painter.save();
    // Without the clip the band's square corners would stick out of the rounded ones.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(0, 0, style.stripWidth, area.height()), style.strip);
    painter.restore();
  }
  if (style.outline.isValid()) {
    // Centred half a pixel in, the line covers exactly the outermost pixels.
    painter.setPen(QPen(style.outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), style.radius, style.radius);
  }
  return pixmap;
}

}  // namespace

void DrawPanel(QPainter& painter, const QRect& rect, const PanelStyle& style) {
  if (rect.isEmpty()) {
    return;
  }
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QString key = cacheKey(rect.size(), dpr, style);
  QPixmap pixmap;
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = render(rect.size(), dpr, style);
    QPixmapCache::insert(key, pixmap);
  }
  painter.drawPixmap(rect.topLeft(), pixmap);
}

}  // namespace reelcraft::ui
