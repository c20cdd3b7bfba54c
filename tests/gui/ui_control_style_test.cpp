// How the toolkit's controls show on the dark screens: check boxes and radio buttons reach the
// non-text contrast of WCAG 2.1 (3:1) against the surfaces they sit on and their words the text
// contrast (4.5:1), computed from the theme's colours and measured on the real controls of the
// convert screen; low-emphasis buttons stay without a face at rest and show hover, pressed and
// keyboard focus.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/ui/buttons.h"
#include "gui/ui/palette.h"
#include "gui/ui/theme.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

// WCAG 2.1's relative luminance and contrast ratio.
double luminance(const QColor& colour) {
  auto channel = [](double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The surfaces the toolkit's controls are placed on: the window's background, the panels'
// outline colour, the options panel and the cards.
const std::vector<utils::Color>& surfaces() {
  static const std::vector<utils::Color> all = {ui::backgroundColor, ui::gridColor, ui::panelColor,
                                                ui::cardColor};
  return all;
}

TEST(ControlContrastTest, EveryIndicatorRoleStandsOutFromEverySurface) {
  struct Role {
    const char* name;
    utils::Color colour;
    double minimum;
  };
  const ui::IndicatorColours& look = ui::indicatorColours;
  for (const Role role :
       {Role{"outline", look.outline, 3.0}, Role{"hover", look.hoverOutline, 3.0},
        Role{"checked", look.checkedFill, 3.0}, Role{"text", ui::textColor, 4.5}}) {
    for (const utils::Color surface : surfaces()) {
      SCOPED_TRACE(std::string(role.name) + " on " + ui::ToQColor(surface).name().toStdString());
      EXPECT_GE(contrast(ui::ToQColor(role.colour), ui::ToQColor(surface)), role.minimum);
    }
  }
  // Inside the indicator: the unchecked box's outline against its fill, the mark against the
  // checked fill.
  EXPECT_GE(contrast(ui::ToQColor(look.outline), ui::ToQColor(look.fill)), 3.0);
  EXPECT_GE(contrast(ui::ToQColor(look.mark), ui::ToQColor(look.checkedFill)), 3.0);
}

// The contrast measured on a grab of the real control: its indicator (the left part, as wide
// as the style's indicator) against the surface behind it, and the best contrast between two
// colours of the indicator that are not the surface (the mark on its fill); then its words.
struct Measured {
  double indicator = 0;
  double inside = 0;
  double words = 0;
};

Measured measure(QAbstractButton* control, const QColor& surface) {
  const QImage image = control->grab().toImage();
  const bool radio = qobject_cast<QRadioButton*>(control) != nullptr;
  const int indicatorWidth = control->style()->pixelMetric(
      radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, control);
  Measured m;
  std::vector<QColor> marks;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      const double c = contrast(pixel, surface);
      if (x <= indicatorWidth + 1) {
        m.indicator = std::max(m.indicator, c);
        if (c >= 1.5) {
          marks.push_back(pixel);
        }
      } else if (x > indicatorWidth + 4) {
        m.words = std::max(m.words, c);
      }
    }
  }
  for (const QColor& a : marks) {
    for (const QColor& b : marks) {
      m.inside = std::max(m.inside, contrast(a, b));
    }
  }
  return m;
}

class IndicatorOnScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::MonoTheme::Install(); }
  TempDir dir;
  Shell shell;
};

TEST_F(IndicatorOnScreenTest, CheckBoxesAndRadioButtonsOfTheOptionsPanelCanBeSeen) {
  shell.state->loadVideo(MakeMediaFixture(dir.path(), "clip.mp4", testing::ShortClip()).string());
  ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));
  QWidget* body = shell.Body();
  body->findChild<QTabWidget*>(QStringLiteral("convertTabs"))->setCurrentIndex(1);
  auto* aspect = body->findChild<QComboBox*>(QStringLiteral("targetAspect"));
  aspect->setCurrentIndex(aspect->findText(QStringLiteral("1:1")));
  Settle();

  std::vector<QAbstractButton*> controls;
  for (const char* name : {"twoPass", "inverseTelecine"}) {
    controls.push_back(body->findChild<QCheckBox*>(QString::fromLatin1(name)));
  }
  const QList<QRadioButton*> radios = body->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 6);
  // Two that are not chosen yet: one choice of the group is always checked.
  controls.push_back(radios[1]);
  controls.push_back(radios[2]);
  const QColor surface = ui::ToQColor(ui::panelColor);
  for (QAbstractButton* control : controls) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisible());
    for (const bool checked : {false, true}) {
      SCOPED_TRACE(control->text().toStdString() + (checked ? " checked" : " unchecked"));
      control->setChecked(checked);
      // The control is drawn over the options panel.
      const QImage image = control->grab().toImage();
      ASSERT_EQ(image.pixelColor(image.width() - 1, 0), surface);
      const Measured m = measure(control, surface);
      EXPECT_GE(m.indicator, 3.0);
      EXPECT_GE(m.words, 4.5);
      if (checked) {
        EXPECT_GE(m.inside, 3.0);
      }
    }
  }
}

// Whether any pixel of `a` differs from the same pixel of `b`.
bool differs(const QImage& a, const QImage& b) {
  return a.convertToFormat(QImage::Format_RGB32) != b.convertToFormat(QImage::Format_RGB32);
}

// The pixels of the button's edge (two pixels deep), where a face or frame shows and the words
// never reach.
std::vector<QColor> edge(const QImage& image) {
  std::vector<QColor> pixels;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (x < 2 || y < 2 || x >= image.width() - 2 || y >= image.height() - 2) {
        pixels.push_back(image.pixelColor(x, y));
      }
    }
  }
  return pixels;
}

TEST(FlatButtonTest, ShowsHoverPressAndKeyboardFocusWithoutAFaceAtRest) {
  ui::MonoTheme::Install();
  const QColor surface = ui::ToQColor(ui::backgroundColor);
  QWidget screen;
  QPalette p = screen.palette();
  p.setColor(QPalette::Window, surface);
  screen.setPalette(p);
  screen.setAutoFillBackground(true);
  auto* row = new QHBoxLayout(&screen);
  QPushButton* first = ui::MakeButton(QStringLiteral("Pause All"), ui::Emphasis::Low, {});
  QPushButton* flat = ui::MakeButton(QStringLiteral("Clear Completed"), ui::Emphasis::Low, {});
  row->addWidget(first);
  row->addWidget(flat);
  screen.resize(400, 60);
  screen.show();
  screen.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));

  // Grabbed in place, so the screen behind the button shows through it.
  auto look = [&] { return screen.grab(flat->geometry()).toImage(); };
  first->setFocus(Qt::OtherFocusReason);
  QTest::mouseMove(&screen, QPoint(1, 1));
  QTest::qWait(20);
  const QImage rest = look();
  for (const QColor& pixel : edge(rest)) {
    ASSERT_EQ(pixel, surface) << "a face at rest";
  }

  QTest::mouseMove(flat, flat->rect().center());
  QTest::qWait(20);
  ASSERT_TRUE(flat->underMouse());
  const QImage hover = look();
  EXPECT_TRUE(differs(hover, rest)) << "hover";

  flat->setDown(true);
  const QImage pressed = look();
  flat->setDown(false);
  EXPECT_TRUE(differs(pressed, rest)) << "pressed";
  EXPECT_TRUE(differs(pressed, hover)) << "pressed like hover";
  QTest::mouseMove(&screen, QPoint(1, 1));
  QTest::qWait(20);

  // Tab from the first button: the frame stands out from the screen.
  QTest::keyClick(first, Qt::Key_Tab);
  ASSERT_TRUE(flat->hasFocus());
  double frame = 0;
  for (const QColor& pixel : edge(look())) {
    frame = std::max(frame, contrast(pixel, surface));
  }
  EXPECT_GE(frame, 3.0) << "focus frame";
  EXPECT_TRUE(flat->isFlat());
}

}  // namespace
}  // namespace reelcraft
