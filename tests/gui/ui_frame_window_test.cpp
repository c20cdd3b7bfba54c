// On X11 the frames of a moving picture under a panel of controls go to the screen through a
// window of their own, with the panel's kept look laid over each frame. On the screen that must
// look as the toolkit's own repaints look, through new frames, changes of the panel while no
// frame comes, other widgets over the picture, a window passing over it and a resize.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "gui/ui/look_cache.h"
#include "gui/ui/rounded_panel.h"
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
    auto* overlay = new QWidget;
    auto* column = new QVBoxLayout(overlay);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    PanelStyle style;
    style.fill = QColor(12, 17, 31, 180);
    bar = new RoundedPanel(style);
    LookCache* cache = LookCache::Keep(bar);
    if (ownWindow) {
      picture->setOverlay(cache);
    }
    auto* row = new QHBoxLayout(bar);
    button = new QPushButton(QStringLiteral("▶/⏸"));
    label = new QLabel(QStringLiteral("0:00"));
    slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 20);
    row->addWidget(button);
    row->addWidget(label);
    row->addWidget(slider, 1);
    column->addWidget(bar);
    auto* stack = new QGridLayout(&window);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->addWidget(picture, 0, 0);
    stack->addWidget(overlay, 0, 0);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // What the X server shows of the window, with the windows inside it.
  QImage onScreen() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QTest::qWait(10);
    }
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  QWidget window;
  StillPicture* picture = nullptr;
  RoundedPanel* bar = nullptr;
  QPushButton* button = nullptr;
  QLabel* label = nullptr;
  QSlider* slider = nullptr;
};

TEST(FrameWindowTest, WithoutX11FramesStayWithTheToolkit) {
  playerLike player(true, QPoint(0, 0));
  player.picture->showFrame(frameNumbered(1));
  player.onScreen();
  EXPECT_FALSE(player.picture->framesOnOwnWindow());
}

// This program again, on an X server of its own (the disabled test below).
TEST(FrameWindowOnX11Test, FramesOnTheirOwnWindowLookAsTheToolkitDrawsThem) {
  const testing::XServer x;
  if (x.display().empty()) {
    GTEST_SKIP() << "no X server could be started: " << x.why();
  }
  const testing::TempDir dir;
  std::map<std::string, std::string> env;
  for (const auto& [name, value] : testing::ReelcraftX11Environment(x.display(), dir.path())) {
    env[name] = value;
  }
  env["REELCRAFT_TEST_PLATFORM"] = "xcb";
  const testing::RunResult run =
      testing::RunProgram({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                           "--gtest_filter=FrameWindowOnX11Test.DISABLED_OnTheServer"},
                          env);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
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
       [](playerLike& p) { p.label->setText(QStringLiteral("1:23")); }},
      {"the slider's value, with no new frame", false,
       [](playerLike& p) { p.slider->setValue(13); }},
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
