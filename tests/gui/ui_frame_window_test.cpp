// On X11 the frames of a moving picture under a panel of controls go to the screen through a
// window of their own, with the panel's kept look laid over each frame. On the screen that must
// look as the toolkit's own repaints look, through new frames, changes of the panel while no
// frame comes, other widgets over the picture, a window passing over it and a resize.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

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
#include "gui/ui/still_picture.h"
#include "image_difference.h"
#include "test_support.h"
#include "x11_test_support.h"
#include "x_server.h"

namespace reelcraft::ui {
namespace {

// A decoded frame of the pane's size whose colours change with its number.
QImage frameNumbered(int n) {
  QImage frame(432, 220, QImage::Format_RGB32);
  QPainter painter(&frame);
  QLinearGradient gradient(0, 0, frame.width(), frame.height());
  gradient.setColorAt(0, QColor::fromHsv((n * 37) % 360, 200, 230));
  gradient.setColorAt(1, QColor::fromHsv((n * 37 + 180) % 360, 255, 120));
  painter.fillRect(frame.rect(), gradient);
  painter.fillRect(QRect(40 + n * 7 % 300, 30, 60, 40), Qt::white);
  return frame;
}

// A picture with a translucent bar of a button, a label and a slider at its bottom, as the
// player has; `ownWindow` gives the picture the bar as its overlay.
struct playerLike {
  playerLike(bool ownWindow, QPoint at) {
    window.setGeometry(QRect(at, QSize(520, 300)));
    picture = new StillPicture;
    picture->setDisplayAspect(16.0 / 9.0);
    controls.emplace(window, picture, 8, [this, ownWindow](RoundedPanel* panel) {
      LookCache* cache = LookCache::Keep(panel);
      if (ownWindow) {
        picture->setOverlay(cache);
      }
    });
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // What the X server shows of the window, with the windows inside it.
  QImage onScreen() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QTest::qWait(10);
    }
    return testing::OnScreen(window);
  }

  QWidget window;
  StillPicture* picture = nullptr;
  std::optional<controlBarLike> controls;
};

TEST(FrameWindowTest, WithoutX11FramesStayWithTheToolkit) {
  playerLike player(true, QPoint(0, 0));
  player.picture->showFrame(frameNumbered(1));
  player.onScreen();
  EXPECT_FALSE(player.picture->framesOnOwnWindow());
}

// This program again, on an X server of its own (the disabled test below).
TEST(FrameWindowOnX11Test, FramesOnTheirOwnWindowLookAsTheToolkitDrawsThem) {
  std::string skipped;
  if (!testing::RunDisabledTestOnX11("FrameWindowOnX11Test.DISABLED_OnTheServer", skipped)) {
    GTEST_SKIP() << skipped;
  }
}

TEST(FrameWindowOnX11Test, DISABLED_OnTheServer) {
  playerLike toolkit(false, QPoint(0, 0));
  playerLike own(true, QPoint(600, 0));
  int frame = 0;
  auto nextFrame = [&frame](playerLike& p) { p.picture->showFrame(frameNumbered(frame)); };
  // A window passing over the picture, as a menu or another application's window does.
  QWidget passing;
  passing.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
  passing.setAutoFillBackground(true);
  struct change {
    const char* what;
    bool newFrame;
    std::function<void(playerLike&)> make;
  };
  const std::vector<change> changes = {
      {"the first frame", true, [](playerLike&) {}},
      {"a new frame", true, [](playerLike&) {}},
      {"the label's text, with no new frame", false,
       [](playerLike& p) { p.controls->label->setText(QStringLiteral("1:23")); }},
      {"the slider's value, with no new frame", false,
       [](playerLike& p) { p.controls->slider->setValue(13); }},
      {"a widget of the window over the picture", true,
       [](playerLike& p) {
         auto* note = new QLabel(QStringLiteral("Job added"), &p.window);
         note->setAutoFillBackground(true);
         note->setGeometry(60, 40, 120, 30);
         note->show();
         note->raise();
       }},
      {"a window passing over it", false,
       [&passing](playerLike& p) {
         passing.setGeometry(QRect(p.window.pos() + QPoint(100, 60), QSize(150, 100)));
         passing.show();
         EXPECT_TRUE(QTest::qWaitForWindowExposed(&passing));
         QTest::qWait(50);
         passing.hide();
       }},
      {"a wider window", true, [](playerLike& p) { p.window.resize(560, 300); }},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    if (c.newFrame) {
      ++frame;
    }
    for (playerLike* p : {&toolkit, &own}) {
      c.make(*p);
      if (c.newFrame) {
        nextFrame(*p);
      }
    }
    const QImage expected = toolkit.onScreen();
    const QImage shown = own.onScreen();
    EXPECT_TRUE(own.picture->framesOnOwnWindow());
    EXPECT_FALSE(toolkit.picture->framesOnOwnWindow());
    ASSERT_EQ(expected.size(), shown.size());
    EXPECT_LE(testing::WorstChannelDifference(expected, shown), 2);
  }
}

}  // namespace
}  // namespace reelcraft::ui
