// The queue status bar: its line, colour and progress bar for every state of the queue, the
// title cut, the layout of text and bar, and the tap.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QFontMetrics>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/ui/palette.h"
#include "gui/ui/stats_bar.h"
#include "gui/ui/theme.h"

namespace reelcraft::ui {
namespace {

// Feeds ConversionStatsBar counts, a progress and a title through UpdateStats() and checks what
// comes out: the line of text, its colour, the inner progress bar, pixels, repaints and taps.
// Colours and theme are set before each test, so the bars are built with them in place. The
// helpers that cut titles and format numbers are also tested directly. Several tests keep using
// one bar, so each update must also undo what the previous one left behind.
class StatsBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetColors(gridColor, textColor);
    MonoTheme::Install();
  }
};

// The text colour tells the state: green while a job runs, amber while jobs wait, grey when jobs
// have finished, and dark grey without any jobs.
const QColor green(0x64, 0xDC, 0x64);
const QColor amber(0xFF, 0xC8, 0x64);
const QColor grey(0x96, 0x96, 0x96);
const QColor darkGrey(0x64, 0x64, 0x64);

// Running jobs take precedence over waiting ones, and those over finished ones. With one running
// and five completed the line shows just the running job, and parts whose count is zero are left
// out.
TEST_F(StatsBarTest, LineColourAndProgressFollowTheQueue) {
  struct Case {
    int running, pending, completed, failed;
    double progress;
    std::string title;
    const char* line;
    QColor colour;
    int barValue;  // -1: the bar is hidden
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, "", "○ No active jobs", darkGrey, -1},
      {0, 2, 0, 0, 0, "", "⏸ 2 queued", amber, -1},
      // A finished count does not show while jobs wait.
      {0, 1, 4, 2, 0, "", "⏸ 1 queued", amber, -1},
      {1, 3, 0, 0, 37.4, "Convert holiday.mp4", "▶ Convert holiday.mp4 • 37.4% • 3 pending", green,
       374},
      {1, 0, 5, 0, 100, "Convert holiday.mp4", "▶ Convert holiday.mp4 • 100.0%", green, 1000},
      // Nothing to show yet: the bar stays hidden until there is progress.
      {1, 0, 0, 0, 0, "", "▶ Processing • 0.0%", green, -1},
      {1, 0, 0, 0, 12.5, "123456789012345678901234567890",
       "▶ 123456789012345678901234567890 • 12.5%", green, 125},
      {1, 0, 0, 0, 12.5, "1234567890123456789012345678901",
       "▶ 123456789012345678901234567... • 12.5%", green, 125},
      {1, 0, 0, 0, 1, "two\nlines.mp4", "▶ two lines.mp4 • 1.0%", green, 10},
      {0, 0, 3, 1, 0, "", "✓ 3 completed • 1 failed", grey, -1},
      {0, 0, 0, 1, 0, "", "✓ 1 failed", grey, -1},
      {0, 0, 2, 0, 0, "", "✓ 2 completed", grey, -1},
  };
  ConversionStatsBar bar;
  bar.resize(800, 32);
  // A child's isVisible() is true only when its parent is shown too, so the bar has to be on
  // screen for the checks below.
  bar.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The same bar goes through the cases in turn, so a progress bar at 1000 in one case must be
    // hidden again in the next.
    bar.UpdateStats(c.running, c.pending, c.completed, c.failed, c.progress, c.title);
    EXPECT_EQ(bar.text(), QString::fromUtf8(c.line));
    EXPECT_EQ(bar.textColor(), c.colour);
    EXPECT_EQ(bar.progressBar()->isVisible(), c.barValue >= 0);
    if (c.barValue >= 0) {
      EXPECT_EQ(bar.progressBar()->value(), c.barValue);
      EXPECT_EQ(bar.progressBar()->maximum(), 1000);
    }
  }
}

// Lengths are counted in UTF-8 bytes. Up to 30 the title stays whole; a longer one is cut to at
// most 27 bytes plus "...", which again makes 30. With 26 letters before "é" the cut at 27 falls
// inside that letter and moves back to 26.
TEST_F(StatsBarTest, LongTitlesAreCutAtACharacterBoundary) {
  const std::string pad26(26, 'a');
  const std::string pad25(25, 'a');
  const std::string pad24(24, 'a');
  struct Case {
    std::string title;
    std::string shown;
  };
  const Case cases[] = {
      {"", "Processing"},
      {std::string(30, 'x'), std::string(30, 'x')},
      {std::string(31, 'x'), std::string(27, 'x') + "..."},
      // Fifteen two-byte letters: 30 bytes, shown whole.
      {"ééééééééééééééé", "ééééééééééééééé"},
      // The 27-byte cut would split "é" (bytes 26 and 27), "€" (25 to 27) or an emoji (24 to
      // 27): the cut moves back to the character's start.
      {pad26 + "é" + "bbbb", pad26 + "..."},
      {pad25 + "€" + "bbbb", pad25 + "..."},
      {pad24 + "🎬" + "bbbb", pad24 + "..."},
      // A character ending exactly at byte 27 stays.
      {pad25 + "é" + "bbbb", pad25 + "é..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(statsBarTitle(c.title), c.shown);
  }
}

TEST_F(StatsBarTest, CountsAndPercentages) {
  EXPECT_EQ(formatCount(3, "queued"), "3 queued");
  // A zero count is still written out here; leaving it out of the line is decided elsewhere.
  EXPECT_EQ(formatCount(0, "completed"), "0 completed");
  EXPECT_EQ(formatProgress(37.4), "37.4%");
  EXPECT_EQ(formatProgress(0), "0.0%");
  EXPECT_EQ(formatProgress(100), "100.0%");
  // 42.25 is exact in binary and lies halfway between 42.2 and 42.3, so the tie goes to the even
  // digit.
  EXPECT_EQ(formatProgress(42.25), "42.2%");  // printf rounding of the binary value
}

TEST_F(StatsBarTest, DrawsBackgroundTextAndBarWhereTheLayoutSays) {
  ConversionStatsBar bar;
  EXPECT_EQ(bar.minimumSizeHint(), QSize(0, ConversionStatsBar::MinHeight));
  bar.resize(600, 40);
  bar.show();
  bar.UpdateStats(1, 0, 0, 0, 50, "Convert holiday.mp4");
  // The bar sits 8 pixels from the right edge and is centred in height: x = 472 and y = 13.
  EXPECT_EQ(bar.progressBar()->geometry(), QRect(600 - 8 - 120, (40 - 14) / 2, 120, 14));
  bar.resize(500, 60);
  QCoreApplication::processEvents();
  // After the resize the same rule gives x = 372 and y = 23.
  EXPECT_EQ(bar.progressBar()->geometry(), QRect(500 - 8 - 120, (60 - 14) / 2, 120, 14));

  // With nothing running the progress bar hides, leaving the background and the amber text to
  // sample.
  bar.UpdateStats(0, 2, 0, 0, 0, "");
  const QImage image = bar.grab().toImage();
  // 20 pixels above the middle line, clear of the text.
  EXPECT_EQ(image.pixelColor(250, 30 - 20), QColor(0x1E, 0x1E, 0x1E));
  EXPECT_EQ(image.pixelColor(250, 0), ToQColor(gridColor));
  EXPECT_EQ(image.pixelColor(250, 59), ToQColor(gridColor));
  // The text starts 8 pixels in and sits around the middle line.
  int left = image.width();
  int top = image.height();
  // Starts below any row, so if no amber pixel is found bottom stays less than top and the
  // assertion further down fails.
  int bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The exact match skips edge pixels that smoothing has blended with the background.
      if (image.pixelColor(x, y) == amber) {
        left = std::min(left, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  EXPECT_GE(left, ConversionStatsBar::TextInset);
  EXPECT_LE(left, ConversionStatsBar::TextInset + 6);  // the glyph's own side bearing
  ASSERT_GE(bottom, top);
  EXPECT_NEAR((top + bottom) / 2.0, 30, 4);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  // Returning false passes the event on; true would swallow it and the widget would not paint.
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint ? 1 : 0;
    return false;
  }
};

TEST_F(StatsBarTest, RepaintsOnlyWhenAValueChanged) {
  ConversionStatsBar bar;
  bar.resize(600, 32);
  bar.show();
  PaintCounter counter(&bar);
  // The first round of events clears paints left over from earlier. The second is needed because a
  // repaint is scheduled and happens when events are processed.
  auto paintsAfter = [&](auto&& change) {
    QCoreApplication::processEvents();
    counter.paints = 0;
    change();
    QCoreApplication::processEvents();
    return counter.paints;
  };
  struct Values {
    int running = 1, pending = 2, completed = 3, failed = 4;
    double progress = 12.5;
    std::string title = "Convert a.mp4";
  };
  auto show = [&bar](const Values& v) {
    bar.UpdateStats(v.running, v.pending, v.completed, v.failed, v.progress, v.title);
  };
  Values now;
  show(now);
  // Each of the six values alone: a change repaints, the same values again do not.
  const std::vector<std::pair<const char*, std::function<void(Values&)>>> changes = {
      {"running", [](Values& v) { v.running = 2; }},
      {"pending", [](Values& v) { v.pending = 0; }},
      {"completed", [](Values& v) { v.completed = 4; }},
      {"failed", [](Values& v) { v.failed = 0; }},
      {"progress", [](Values& v) { v.progress = 12.6; }},
      {"title", [](Values& v) { v.title = "Convert b.mp4"; }},
  };
  // Changes add up in `now`, so each step differs from what was shown last in one value. From the
  // first step on a job is running and the line leaves out completed and failed counts, yet
  // changing them must still repaint.
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(paintsAfter([&] { show(now); }), 0);
    change(now);
    // At least one, because Qt may deliver a single change as more than one paint.
    EXPECT_GE(paintsAfter([&] { show(now); }), 1);
  }
  EXPECT_EQ(paintsAfter([&] { show(now); }), 0);
}

TEST_F(StatsBarTest, TappingAnywhereRunsTheAction) {
  int taps = 0;
  ConversionStatsBar bar([&taps] { ++taps; });
  bar.resize(600, 32);
  bar.UpdateStats(1, 0, 0, 0, 50, "Convert holiday.mp4");
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(300, 16));
  EXPECT_EQ(taps, 2);
  // Other buttons do not count as a tap.
  QTest::mouseClick(&bar, Qt::RightButton);
  EXPECT_EQ(taps, 2);

  ConversionStatsBar silent;
  silent.resize(600, 32);
  // Without an action a click must pass without effect. The action set afterwards works at once
  // and brings the shared count from 2 to 3.
  QTest::mouseClick(&silent, Qt::LeftButton);
  silent.setOnTapped([&taps] { ++taps; });
  QTest::mouseClick(&silent, Qt::LeftButton);
  EXPECT_EQ(taps, 3);
}

TEST_F(StatsBarTest, ARunsLineAndCancelSitBesideARunningJobWithoutCoveringIt) {
  int taps = 0;
  int cancels = 0;
  ConversionStatsBar bar([&taps] { ++taps; });
  bar.setOnCancelRun([&cancels] { ++cancels; });
  bar.resize(900, 32);
  bar.show();
  bar.UpdateStats(1, 0, 0, 0, 50, "Convert holiday.mp4");
  const QString run = QStringLiteral("Converting\u2026 42% | elapsed 3s | ETA 4s | 7.10x");
  bar.ShowRun(run, true);
  QCoreApplication::processEvents();

  QPushButton* cancel = bar.cancelRunButton();
  ASSERT_TRUE(cancel->isVisible());
  EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(cancel->geometry().right(), 900 - ConversionStatsBar::TextInset - 1);
  EXPECT_TRUE(bar.rect().contains(cancel->geometry()));
  // The job's meter moves left of the Cancel; the summary stays the queue's.
  EXPECT_LT(bar.progressBar()->geometry().right(), cancel->geometry().left());
  EXPECT_TRUE(bar.progressBar()->isVisible());
  EXPECT_EQ(bar.text(), QStringLiteral("▶ Convert holiday.mp4 • 50.0%"));
  EXPECT_EQ(bar.runStatus(), run);
  // The run's line is drawn in green between the summary and the meter (its small glyphs are
  // mostly smoothed edges: any pixel of a clearly green shade counts).
  const QImage image = bar.grab().toImage();
  const int summaryEnd =
      ConversionStatsBar::TextInset + QFontMetrics(bar.font()).horizontalAdvance(bar.text());
  int runPixels = 0;
  for (int x = summaryEnd + 1; x < bar.progressBar()->x(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      const QColor c = image.pixelColor(x, y);
      runPixels += c.green() > c.red() + 60 && c.green() > c.blue() + 60 ? 1 : 0;
    }
  }
  EXPECT_GT(runPixels, 50);

  // Its Cancel is not a tap on the bar.
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(taps, 0);
  bar.ShowRun(run, false);
  EXPECT_FALSE(cancel->isEnabled());

  // With the run over, the bar is as it was.
  bar.ShowRun(QString(), false);
  EXPECT_TRUE(cancel->isHidden());
  EXPECT_EQ(bar.runStatus(), QString());
  EXPECT_EQ(bar.progressBar()->geometry(), QRect(900 - 8 - 120, (32 - 14) / 2, 120, 14));
}

}  // namespace
}  // namespace reelcraft::ui
