// A translucent panel of controls over a changing picture looks on screen the same drawn from
// its kept look as drawn control by control, through every kind of change of its controls,
// and a picture changing under it alone does not paint the controls again.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "control_bar_like.h"
#include "gui/ui/look_cache.h"
#include "image_difference.h"

namespace reelcraft::ui {
namespace {

// An opaque picture whose colours change with every new frame number.
class changingPicture : public QWidget {
 public:
  changingPicture() { setAttribute(Qt::WA_OpaquePaintEvent); }
  void next() {
    ++frame_;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, QColor::fromHsv((frame_ * 37) % 360, 200, 230));
    gradient.setColorAt(1, QColor::fromHsv((frame_ * 37 + 180) % 360, 255, 120));
    painter.fillRect(rect(), gradient);
  }

 private:
  int frame_ = 0;
};

// The picture with a translucent bar of a button, a label and a slider at its bottom.
struct playerLike {
  explicit playerLike(bool cached) {
    window.resize(360, 200);
    picture = new changingPicture;
    // Kept before the bar is in any window, as a screen built from the inside out does.
    controls.emplace(window, picture, 0, [this, cached](RoundedPanel* panel) {
      if (cached) {
        cache = LookCache::Keep(panel);
      }
    });
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // What the window shows: its buffer as the screen has it, not a fresh rendering.
  QImage onScreen() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return testing::OnScreen(window);
  }

  QWidget window;
  changingPicture* picture = nullptr;
  std::optional<controlBarLike> controls;
  LookCache* cache = nullptr;
};

TEST(LookCacheTest, TheBarLooksTheSameFromItsKeptLookThroughEveryChange) {
  playerLike plain(false);
  playerLike kept(true);
  struct change {
    const char* what;
    std::function<void(playerLike&)> make;
  };
  const std::vector<change> changes = {
      {"nothing", [](playerLike&) {}},
      {"a new frame", [](playerLike& p) { p.picture->next(); }},
      {"the label's text",
       [](playerLike& p) { p.controls->label->setText(QStringLiteral("1:23")); }},
      {"the slider's value", [](playerLike& p) { p.controls->slider->setValue(13); }},
      {"the button's text",
       [](playerLike& p) { p.controls->button->setText(QStringLiteral("🔇")); }},
      {"a disabled button", [](playerLike& p) { p.controls->button->setEnabled(false); }},
      {"the focus on the slider",
       [](playerLike& p) { p.controls->slider->setFocus(Qt::TabFocusReason); }},
      {"a pressed button",
       [](playerLike& p) {
         p.controls->button->setEnabled(true);
         p.controls->button->setDown(true);
       }},
      {"a wider window", [](playerLike& p) { p.window.resize(420, 200); }},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make(plain);
    c.make(kept);
    // A frame after the change: the bar over the new picture shows the change.
    plain.picture->next();
    kept.picture->next();
    const QImage expected = plain.onScreen();
    const QImage shown = kept.onScreen();
    EXPECT_LE(testing::WorstChannelDifference(expected, shown), 1);
    EXPECT_NE(kept.controls->bar->grab().toImage(), QImage()) << "the bar still renders alone";
  }
  EXPECT_GT(kept.cache->takes(), 0) << "the kept look was drawn";
}

TEST(LookCacheTest, FramesUnderAnUnchangedBarDoNotPaintItsControlsAgain) {
  playerLike kept(true);
  // Showing the window hands the focus to the button and lays the bar out: changes of its own.
  for (int i = 0; i < 3; ++i) {
    kept.picture->next();
    kept.onScreen();
  }
  const int before = kept.cache->takes();
  for (int i = 0; i < 10; ++i) {
    kept.picture->next();
    kept.onScreen();
  }
  EXPECT_EQ(kept.cache->takes(), before);
  kept.controls->label->setText(QStringLiteral("0:01"));
  kept.picture->next();
  kept.onScreen();
  EXPECT_EQ(kept.cache->takes(), before + 1);
}

}  // namespace
}  // namespace reelcraft::ui
