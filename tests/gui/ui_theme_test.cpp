// The theme, the palette decision, the emphasis buttons and the two shared building blocks.

#include <functional>
#include <memory>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/ui/buttons.h"
#include "gui/ui/palette.h"
#include "gui/ui/stats_bar.h"
#include "gui/ui/tappable.h"
#include "gui/ui/theme.h"
#include "gui/ui/tinted_bar.h"

namespace reelcraft::ui {
namespace {

// Every test starts with the same grid and text colours and a freshly installed theme. SetColors
// changes state the tests share, so a test that sets other colours does not depend on the order
// the tests run in.
class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetColors(gridColor, textColor);
    MonoTheme::Install();
  }
};

// Lightness runs from 0 to 255 and is split in the middle: grey 0x30 (48) counts as dark, grey
// 0xFA (250) as light.
bool isDark(const QColor& colour) {
  return colour.lightness() < 128;
}

TEST_F(ThemeTest, ApplicationTextIsMonospaceAndKeepsBoldAndItalic) {
  EXPECT_TRUE(QFontInfo(QApplication::font()).fixedPitch());
  struct Case {
    bool bold;
    bool italic;
  };
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "bold=" << c.bold << " italic=" << c.italic);
    QLabel label(QStringLiteral("Convert holiday.mp4"));
    QFont font = label.font();
    font.setBold(c.bold);
    font.setItalic(c.italic);
    label.setFont(font);
    // QFontInfo describes the font that was really matched, while QFont only repeats what was
    // asked for. A missing monospace, bold or italic face therefore shows up here.
    const QFontInfo info(label.font());
    EXPECT_TRUE(info.fixedPitch());
    EXPECT_EQ(info.bold(), c.bold);
    EXPECT_EQ(info.italic(), c.italic);
    EXPECT_EQ(label.font().family(), QApplication::font().family());

    const QFontInfo themed(MonoTheme::Font(14, c.bold, c.italic));
    EXPECT_TRUE(themed.fixedPitch());
    EXPECT_EQ(themed.bold(), c.bold);
    EXPECT_EQ(themed.italic(), c.italic);
  }
}

TEST_F(ThemeTest, WidgetsFollowTheDesktopPaletteOrFallBackToDark) {
  // The first argument is the platform's palette and the second the style's standard one. Passing
  // the standard palette as both stands for a platform that offers none of its own.
  const QPalette standard = QApplication::style()->standardPalette();
  // No palette from the platform: the dark one.
  EXPECT_TRUE(isDark(MonoTheme::WidgetPalette(standard, standard).color(QPalette::Window)));

  // A desktop in light mode keeps its light palette; one in dark mode its dark palette.
  QPalette light(QColor(0xF0, 0xF0, 0xF0), QColor(0xFA, 0xFA, 0xFA));
  light.setColor(QPalette::WindowText, Qt::black);
  const QPalette kept = MonoTheme::WidgetPalette(light, standard);
  EXPECT_EQ(kept, light);
  EXPECT_FALSE(isDark(kept.color(QPalette::Window)));
  // This constructor takes the button colour first and the window colour second, so the window is
  // 0x30 grey here and 0xFA grey in the light palette.
  QPalette dark(QColor(0x20, 0x20, 0x20), QColor(0x30, 0x30, 0x30));
  EXPECT_EQ(MonoTheme::WidgetPalette(dark, standard), dark);

  // The offscreen platform offers no desktop palette, so the installed one is dark.
  EXPECT_TRUE(isDark(QApplication::palette().color(QPalette::Window)));
}

TEST_F(ThemeTest, OwnRectanglesStayDarkUnderALightDesktopPalette) {
  // The palette belongs to the whole application, so it is saved here and put back at the end. The
  // checks in between are EXPECTs, which do not return early, so the last line is reached even
  // when one fails.
  const QPalette before = QApplication::palette();
  QPalette light(QColor(0xF0, 0xF0, 0xF0), QColor(0xFA, 0xFA, 0xFA));
  QApplication::setPalette(light);

  ConversionStatsBar bar;
  bar.resize(400, 32);
  const QImage image = bar.grab().toImage();
  // Row 0 is the line in the grid colour; a few pixels lower the bar shows its own dark fill,
  // although the palette in force is light.
  EXPECT_EQ(image.pixelColor(300, 4), QColor(0x1E, 0x1E, 0x1E));
  EXPECT_EQ(image.pixelColor(200, 0), ToQColor(gridColor));

  TintedBar tinted(convertColor, nullptr);
  tinted.resize(200, 48);
  EXPECT_EQ(tinted.grab().toImage().pixelColor(100, 24), ToQColor(convertColor));

  QPushButton button(QStringLiteral("Convert"));
  // The counterpart of the checks above: an ordinary button does pick up the light palette, so the
  // dark pixels were not simply a palette that failed to apply.
  EXPECT_EQ(button.palette().color(QPalette::Button), light.color(QPalette::Button));
  QApplication::setPalette(before);
}

TEST_F(ThemeTest, SharedColoursAreTheOnesSet) {
  SetColors(utils::MustHex("#010203"), utils::MustHex("#A0B0C0"));
  // Six hex digits carry no alpha, and the colour comes out opaque, with alpha 255.
  EXPECT_EQ(GridColor(), (utils::Color{1, 2, 3, 255}));
  EXPECT_EQ(TextColor(), (utils::Color{0xA0, 0xB0, 0xC0, 255}));
  SetColors(gridColor, textColor);
  EXPECT_EQ(GridColor(), gridColor);
}

TEST_F(ThemeTest, ButtonEmphasisAndActions) {
  struct Case {
    Emphasis emphasis;
    bool flat;
    bool isDefault;
  };
  for (const Case c : {Case{Emphasis::Low, true, false}, Case{Emphasis::Medium, false, false},
                       Case{Emphasis::High, false, true}, Case{Emphasis::Danger, false, false}}) {
    SCOPED_TRACE(static_cast<int>(c.emphasis));
    int clicks = 0;
    // The button has no parent, so the test owns it. The counter is declared earlier and so
    // outlives the lambda that refers to it.
    std::unique_ptr<QPushButton> button(
        MakeButton(QStringLiteral("Go"), c.emphasis, [&clicks] { ++clicks; }));
    EXPECT_EQ(button->text(), QStringLiteral("Go"));
    EXPECT_EQ(button->isFlat(), c.flat);
    EXPECT_EQ(button->isDefault(), c.isDefault);
    QTest::mouseClick(button.get(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    const QColor face = button->palette().color(QPalette::Button);
    if (c.emphasis == Emphasis::Danger) {
      // Red must be more than twice each other channel: (200, 60, 60) passes since 200 > 120,
      // while a grey such as (60, 60, 60) fails and suits the other emphases.
      EXPECT_GT(face.red(), 2 * face.green());
      EXPECT_GT(face.red(), 2 * face.blue());
    } else {
      EXPECT_EQ(face.red() > 2 * face.green() && face.red() > 2 * face.blue(), false);
    }
  }

  int plays = 0;
  std::unique_ptr<QPushButton> icon(MakeIconButton(QStringLiteral("▶"), [&plays] { ++plays; }));
  EXPECT_EQ(icon->text(), QStringLiteral("▶"));
  EXPECT_TRUE(icon->isFlat());
  QTest::mouseClick(icon.get(), Qt::LeftButton);
  EXPECT_EQ(plays, 1);
  // Without an action a click does nothing.
  std::unique_ptr<QPushButton> idle(MakeButton(QStringLiteral("Idle"), Emphasis::Medium, {}));
  // Nothing is counted here; the test passes if the click returns normally.
  QTest::mouseClick(idle.get(), Qt::LeftButton);
}

TEST_F(ThemeTest, TintedBarIsAtLeast48HighAndGrowsWithItsBody) {
  TintedBar empty(convertColor, nullptr);
  EXPECT_EQ(empty.minimumSizeHint().height(), TintedBar::MinHeight);
  EXPECT_EQ(empty.sizeHint().height(), TintedBar::MinHeight);

  auto* small = new QWidget();
  small->setFixedHeight(20);
  TintedBar low(convertColor, small);
  // A body of 20 plus padding above and below still fits within the minimum, so the minimum
  // decides. The body of 100 below exceeds it, and the bar's height becomes the body's plus both
  // paddings.
  EXPECT_EQ(low.minimumSizeHint().height(), TintedBar::MinHeight);

  auto* tall = new QWidget();
  tall->setFixedHeight(100);
  TintedBar high(convertColor, tall);
  EXPECT_EQ(high.minimumSizeHint().height(), 100 + 2 * Padding);
  EXPECT_EQ(high.sizeHint().height(), 100 + 2 * Padding);
  high.resize(300, high.sizeHint().height());
  high.show();
  // The body's position is read only after the show and resize events have been handled, because
  // the layout settles then.
  QCoreApplication::processEvents();
  EXPECT_EQ(tall->geometry(), QRect(Padding, Padding, 300 - 2 * Padding, 100));
}

// Records the presses that reach it, to see whether a child let them pass.
class PressCounter : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    // Accepting the press ends its way up the parent chain, so one click counts once.
    event->accept();
  }
};

TEST_F(ThemeTest, TappableRunsItsActionOrLetsTapsPass) {
  int taps = 0;
  auto* content = new QLabel(QStringLiteral("QUEUE: 0/0"));
  std::unique_ptr<Tappable> tappable(NewTappable(content, [&taps] { ++taps; }));
  EXPECT_EQ(tappable->minimumSizeHint(), content->minimumSizeHint());
  tappable->resize(200, 60);
  tappable->show();
  QCoreApplication::processEvents();
  // The content fills the wrapper completely, without margins.
  EXPECT_EQ(content->geometry(), tappable->rect());

  QTest::mouseClick(tappable.get(), Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  // A tap on the content is a tap on the wrapper.
  QTest::mouseClick(content, Qt::LeftButton);
  EXPECT_EQ(taps, 2);
  // Pressing, then letting go outside is no tap; neither is the right button.
  QTest::mousePress(tappable.get(), Qt::LeftButton, {}, QPoint(10, 10));
  // The wrapper is 200 wide, so x = 500 lies outside it although the press at x = 10 was inside.
  QTest::mouseRelease(tappable.get(), Qt::LeftButton, {}, QPoint(500, 10));
  QTest::mouseClick(tappable.get(), Qt::RightButton);
  EXPECT_EQ(taps, 2);

  PressCounter parent;
  // The parent owns this wrapper, hence the plain pointer. With an empty action the wrapper must
  // leave the press unaccepted, and Qt then offers it to the parent.
  Tappable* idle = NewTappable(new QLabel(QStringLiteral("idle")), {}, &parent);
  QTest::mouseClick(idle, Qt::LeftButton);
  EXPECT_EQ(parent.presses, 1);
}

}  // namespace
}  // namespace reelcraft::ui
