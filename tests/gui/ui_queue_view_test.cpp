// The queue screen: status texts and colours, the cards per status with their buttons, the
// header, drags with real mouse events, and updates that keep what did not change.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/queue/queue.h"
#include "core/queue/queue_eta.h"
#include "gui/ui/draggable_job_item.h"
#include "gui/ui/job_item.h"
#include "gui/ui/padded.h"
#include "gui/ui/palette.h"
#include "gui/ui/queue_view.h"
#include "gui/ui/theme.h"

namespace reelcraft::ui {
namespace {

using namespace std::chrono_literals;
using queue::Job;
using queue::JobStatus;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The title colour handed to each screen built here; the header test reads it back from the title
// label's palette.
const utils::Color titleGreen = utils::MustHex("#4CE870");

Job makeJob(std::string id, JobStatus status, double progress = 0) {
  Job job;
  job.ID = std::move(id);
  job.Type = "convert";
  job.Status = status;
  job.Title = "Convert " + job.ID + ".mp4";
  job.Description = job.ID + ".mkv → " + job.ID + ".mp4";
  job.Progress = progress;
  job.Priority = 2;
  return job;
}

// Every callback of the screen, recording "<what> <id>".
struct Recorder {
  // In the order the callbacks ran. Tests that go through several cases clear it before each one,
  // since the fixture keeps a single recorder for the whole test.
  std::vector<std::string> calls;

  // The returned callbacks hold a pointer to this recorder, so it must outlive the screen they are
  // given to.
  QueueCallbacks callbacks() {
    QueueCallbacks c;
    auto job = [this](const std::string& what) {
      // The word is captured by value because the string passed to the outer lambda is gone by the
      // time a button is clicked; only the recorder is reached through its pointer.
      return [this, what](const std::string& id) { calls.push_back(what + " " + id); };
    };
    auto all = [this](const std::string& what) { return [this, what] { calls.push_back(what); }; };
    c.onBack = all("back");
    c.onPause = job("pause");
    c.onResume = job("resume");
    c.onCancel = job("cancel");
    c.onRemove = job("remove");
    c.onMoveUp = job("up");
    c.onMoveDown = job("down");
    c.onPauseAll = all("pauseAll");
    c.onResumeAll = all("resumeAll");
    c.onStart = all("start");
    c.onClear = all("clear");
    c.onClearAll = all("clearAll");
    return c;
  }
};

// The buttons' texts in the order given, so a comparison checks the order as well as the words.
std::vector<std::string> texts(const std::vector<QPushButton*>& buttons) {
  std::vector<std::string> out;
  out.reserve(buttons.size());
  for (QPushButton* button : buttons) {
    out.push_back(button->text().toStdString());
  }
  return out;
}

// Sets the colours and the theme before a test builds its screen, and keeps the recorder as a
// member: a screen held in a local of the test body is destroyed before it, so the callbacks do
// not outlive what they write to.
class QueueViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetColors(gridColor, textColor);
    MonoTheme::Install();
  }

  // Builds the screen at 1280 by 800 and runs the event loop once, so that layout and visibility
  // are settled when the test reads geometry or clicks. The caller owns the result.
  std::unique_ptr<QueueView> show(const std::vector<Job>& jobs) {
    std::unique_ptr<QueueView> view(
        BuildQueueView(jobs, recorder.callbacks(), titleGreen, gridColor));
    view->resize(1280, 800);
    view->show();
    QCoreApplication::processEvents();
    return view;
  }

  Recorder recorder;
};

TEST(StatusText, EveryStatus) {
  // One fixed instant is used to build the start times and is passed to getStatusText as well, so
  // the elapsed times do not depend on how long the test takes.
  const queue::Time now = std::chrono::system_clock::now();
  struct Case {
    Job job;
    std::string text;
  };
  Job pending = makeJob("a", JobStatus::Pending);
  pending.Priority = 5;
  Job running = makeJob("b", JobStatus::Running, 42.5);
  // 65.4 seconds before now rounds to 65, which reads "1m5s".
  running.StartedAt = now - 65400ms;
  // Running but without a start time: the progress is shown and the elapsed part is left out.
  Job runningUnstarted = makeJob("c", JobStatus::Running, 10);
  Job completed = makeJob("d", JobStatus::Completed, 100);
  completed.StartedAt = now - 1h;
  // 180.6 seconds after the start rounds up to 181, which reads "3m1s".
  completed.CompletedAt = *completed.StartedAt + 3min + 600ms;
  // A start without an end gives no duration, even on a completed job.
  Job completedUntimed = makeJob("e", JobStatus::Completed, 100);
  completedUntimed.StartedAt = now;
  Job failed = makeJob("f", JobStatus::Failed);
  failed.Error = "convert failed: exit status 1";
  // The same times as the completed job, so the expected text shows that the note comes after the
  // duration.
  Job savedElsewhere = completed;
  savedElsewhere.Note = "output existed when the job ended; saved as /v/clip-converted-2.mp4";
  const Case cases[] = {
      {pending, "Status: Pending | Priority: 5"},
      {running, "Status: Running | Progress: 42.5% | Elapsed: 1m5s"},
      {runningUnstarted, "Status: Running | Progress: 10.0%"},
      {makeJob("g", JobStatus::Paused), "Status: Paused"},
      {completed, "Status: Completed | Duration: 3m1s"},
      {completedUntimed, "Status: Completed"},
      {savedElsewhere,
       "Status: Completed | Duration: 3m1s | output existed when the job ended; saved as "
       "/v/clip-converted-2.mp4"},
      {failed, "Status: Failed | Error: convert failed: exit status 1"},
      {makeJob("h", JobStatus::Cancelled), "Status: Cancelled"},
      {makeJob("i", JobStatus::Empty), "Status: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getStatusText(c.job, now), c.text);
  }
}

// Whole seconds are formed first and then split into units, so rounding carries over: 59.5 s
// becomes 60 s and reads "1m0s", and 3599.5 s becomes "1h0m0s". Minus 2.5 s goes to "-3s", while
// minus 0.4 s becomes a plain "0s" without a sign. Hours do not turn into days: 25 hours read
// "25h0m0s".
TEST(StatusText, DurationsRoundHalfAwayFromZero) {
  struct Case {
    std::chrono::nanoseconds duration;
    const char* text;
  };
  const Case cases[] = {
      {0s, "0s"},       {45s, "45s"},      {125s, "2m5s"},        {3607s, "1h0m7s"},
      {25h, "25h0m0s"}, {499ms, "0s"},     {500ms, "1s"},         {2500ms, "3s"},
      {1499ms, "1s"},   {65400ms, "1m5s"}, {180600ms, "3m1s"},    {59500ms, "1m0s"},
      {-2500ms, "-3s"}, {-400ms, "0s"},    {3599500ms, "1h0m0s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatDuration(c.duration), c.text) << c.duration.count() << " ns";
  }
}

// A module's name is matched as a whole: "filters" does not get the colour of "filter" but the
// same grey as an empty name.
TEST(StatusText, Colours) {
  EXPECT_EQ(getStatusColor(JobStatus::Pending), utils::MustHex("#969696"));
  EXPECT_EQ(getStatusColor(JobStatus::Running), utils::MustHex("#4488FF"));
  EXPECT_EQ(getStatusColor(JobStatus::Paused), utils::MustHex("#FFC107"));
  EXPECT_EQ(getStatusColor(JobStatus::Completed), utils::MustHex("#4CE870"));
  EXPECT_EQ(getStatusColor(JobStatus::Failed), utils::MustHex("#FF4444"));
  EXPECT_EQ(getStatusColor(JobStatus::Cancelled), utils::MustHex("#FF8844"));
  EXPECT_EQ(getStatusColor(JobStatus::Empty), utils::MustHex("#808080"));
  EXPECT_EQ(moduleColor("convert"), utils::MustHex("#4CE870"));
  EXPECT_EQ(moduleColor("filter"), utils::MustHex("#A056FF"));
  EXPECT_EQ(moduleColor("thumb"), utils::MustHex("#66D9EF"));
  EXPECT_EQ(moduleColor("filters"), utils::MustHex("#B4B4B4"));
  EXPECT_EQ(moduleColor(""), utils::MustHex("#B4B4B4"));
}

TEST_F(QueueViewTest, CardsShowTheirStatusAndOfferItsActions) {
  struct Case {
    JobStatus status;
    double progress;
    std::vector<std::string> buttons;
    std::vector<std::string> calls;  // after clicking every button in turn
    // The bar counts in tenths of a percent up to 1000, so 42.5 % is expected as 425.
    int barValue;
  };
  const Case cases[] = {
      {JobStatus::Pending, 0, {"↑", "↓", "Cancel"}, {"up j", "down j", "cancel j"}, 0},
      {JobStatus::Paused,
       30,
       {"↑", "↓", "Resume", "Cancel"},
       {"up j", "down j", "resume j", "cancel j"},
       300},
      {JobStatus::Running, 42.5, {"Pause", "Cancel"}, {"pause j", "cancel j"}, 425},
      // A completed job's bar is full whatever its progress says.
      {JobStatus::Completed, 40, {"Remove"}, {"remove j"}, 1000},
      {JobStatus::Failed, 40, {"Remove"}, {"remove j"}, 400},
      {JobStatus::Cancelled, 60, {"Remove"}, {"remove j"}, 600},
      {JobStatus::Empty, 0, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(queue::StatusText(c.status)));
    Job job = makeJob("j", c.status, c.progress);
    // Set for each status, not just the failed one; the expected status text is taken from the
    // same job further down, so the card and getStatusText must agree about when the error is
    // shown.
    job.Error = "boom";
    recorder.calls.clear();
    std::unique_ptr<QueueView> view = show({job});
    ASSERT_EQ(view->rows().size(), 1u);
    EXPECT_FALSE(view->emptyLabel()->isVisibleTo(view.get()));
    jobCard* card = view->card("j");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->stripColor(), ToQColor(getStatusColor(c.status)));
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Convert j.mp4"));
    EXPECT_TRUE(QFontInfo(card->titleLabel()->font()).bold());
    EXPECT_EQ(card->descriptionLabel()->text(), QStringLiteral("j.mkv → j.mp4"));
    EXPECT_TRUE(QFontInfo(card->descriptionLabel()->font()).italic());
    // The time is left to its default here. That does no harm to the comparison, because the job
    // has no start time and so its text does not change from one moment to the next.
    EXPECT_EQ(card->statusLabel()->text().toStdString(), getStatusText(job));
    EXPECT_EQ(card->progressBar()->value(), c.barValue);
    EXPECT_EQ(card->progressBar()->maximum(), 1000);
    EXPECT_EQ(card->badge()->text(), QStringLiteral("convert"));
    EXPECT_EQ(card->badge()->color(), ToQColor(utils::MustHex("#4CE870")));
    EXPECT_EQ(texts(card->buttons()), c.buttons);
    // The callbacks only record, so a click does not change the card and the list of buttons stays
    // as it was through the loop.
    for (QPushButton* button : card->buttons()) {
      EXPECT_TRUE(button->isVisible());
      EXPECT_FALSE(button->isFlat());
      QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(recorder.calls, c.calls);
  }
}

// Each line break character becomes one space, so the "\r\n" in the error leaves two spaces in the
// status text. The second job has texts of one line and gives the height that the first card's row
// must match.
TEST_F(QueueViewTest, TextsWithLineBreaksStayOnOneLine) {
  Job job = makeJob("j", JobStatus::Failed);
  job.Title = "two\nlines.mp4";
  job.Error = "convert failed: exit status 1\r\nlast line of the log";
  std::unique_ptr<QueueView> view = show({job, makeJob("k", JobStatus::Pending)});
  jobCard* card = view->card("j");
  EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("two lines.mp4"));
  EXPECT_EQ(card->statusLabel()->text(),
            QStringLiteral("Status: Failed | Error: convert failed: exit status 1  last line of "
                           "the log"));
  // Without an error detail, the tip repeats the status text.
  EXPECT_EQ(card->statusLabel()->toolTip(), card->statusLabel()->text());
  EXPECT_EQ(view->rows()[0]->height(), view->rows()[1]->height());
  // Rows lie exactly one pitch apart, so a taller card would run into the next row.
  EXPECT_EQ(view->rows()[1]->y(), view->rowPitch());
}

// With an error detail, the tip is that detail in place of the status text, and its line break is
// kept, unlike in the label itself.
TEST_F(QueueViewTest, AFailedCardsTipHoldsWhatTheToolSaid) {
  Job job = makeJob("j", JobStatus::Failed);
  job.Error = "ffmpeg failed: exit status 1: out.mp4: No space left on device";
  job.ErrorDetail = "frame=  12 fps=0.0\nout.mp4: No space left on device";
  std::unique_ptr<QueueView> view = show({job});
  EXPECT_EQ(view->card("j")->statusLabel()->toolTip(),
            QStringLiteral("frame=  12 fps=0.0\nout.mp4: No space left on device"));
}

// The note is part of the status text, and the tip gives that text in full. No duration appears in
// it because the job has no times.
TEST_F(QueueViewTest, ACompletedCardsTipHoldsItsWholeNote) {
  Job job = makeJob("j", JobStatus::Completed, 100);
  job.Note = "output existed when the job ended; saved as /videos/clip-converted-2.mp4";
  std::unique_ptr<QueueView> view = show({job});
  EXPECT_EQ(view->card("j")->statusLabel()->toolTip(),
            QStringLiteral("Status: Completed | output existed when the job ended; saved as "
                           "/videos/clip-converted-2.mp4"));
}

TEST_F(QueueViewTest, LongDescriptionsAreElidedInTheMiddleToTheCardsWidth) {
  Job job = makeJob("j", JobStatus::Pending);
  job.Description =
      "Output: a-very-long-file-name-for-testing.mp4 → a-very-long-file-name-for-testing-"
      "convert.mp4";
  const QString full = QString::fromStdString(job.Description);
  std::unique_ptr<QueueView> view = show({job});
  QLabel* description = view->card("j")->descriptionLabel();
  // The width grows and then shrinks again, so each text has to be worked out anew from the full
  // description and not from one already shortened.
  for (const QSize size : {QSize(700, 480), QSize(1280, 480), QSize(560, 480)}) {
    SCOPED_TRACE(size.width());
    view->resize(size);
    QCoreApplication::processEvents();
    const QString shown = description->text();
    EXPECT_EQ(description->toolTip(), full);
    // Measured in the label's own font against its inner width, which also covers the case where
    // the whole text fits.
    EXPECT_LE(description->fontMetrics().horizontalAdvance(shown),
              description->contentsRect().width());
    // Which of the widths can hold the full text depends on the font in use, so the test measures
    // it. Where it fits, shortening it would be wrong.
    if (description->fontMetrics().horizontalAdvance(full) <= description->contentsRect().width()) {
      EXPECT_EQ(shown, full);
      continue;
    }
    // Both ends stay, the middle gives way to an ellipsis.
    ASSERT_EQ(shown.count(QChar(0x2026)), 1) << shown.toStdString();
    // The text before the ellipsis must be a beginning of the full description and the text after
    // it an end, so nothing is changed or repeated around the cut.
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    EXPECT_TRUE(full.startsWith(shown.left(cut))) << shown.toStdString();
    EXPECT_TRUE(full.endsWith(shown.mid(cut + 1))) << shown.toStdString();
    // At least eight characters stay on either side, enough to tell the two file names apart from
    // a bare ellipsis.
    EXPECT_GE(cut, 8);
    EXPECT_GE(shown.size() - cut - 1, 8);
  }
}

// How many glyphs of `text` the font, with its fallbacks, draws as a missing glyph.
int missingGlyphs(const QString& text, const QFont& font) {
  // The layout picks fonts for the text as drawing it would, and gives a separate glyph run for
  // each font it used, so glyphs from fallback fonts are counted too. No width is set for the
  // line, so it is not wrapped and holds the whole text.
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  int missing = 0;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QList<quint32> glyphs = run.glyphIndexes();
    // Glyph index 0 is the one a font draws when it has no glyph for a character.
    missing += static_cast<int>(std::count(glyphs.begin(), glyphs.end(), 0U));
  }
  return missing;
}

TEST_F(QueueViewTest, FileNamesInCjkScriptsRender) {
  Job job = makeJob("j", JobStatus::Pending);
  job.Title = "Convert 旅行の動画.mp4";
  job.Description = "Output: 家庭录像.mkv → 가족 영상-convert.mp4";
  std::unique_ptr<QueueView> view = show({job});
  // Wide enough for both texts to be shown whole. The loop checks that first, because a character
  // lost to shortening would not be counted as missing.
  view->resize(900, 200);
  QCoreApplication::processEvents();
  const jobCard* card = view->card("j");
  for (const ElidedLabel* label : {card->titleLabel(), card->descriptionLabel()}) {
    SCOPED_TRACE(label->fullText().toStdString());
    EXPECT_EQ(label->text(), label->fullText());
    EXPECT_EQ(missingGlyphs(label->text(), label->font()), 0);
  }
  const std::filesystem::path dir = std::filesystem::current_path() / "test-output" / "screens";
  // Saving does not create directories, so the folder under the working directory has to exist
  // before the picture is written.
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(view->grab().save(QString::fromStdString((dir / "queue-card-cjk.png").string())));
}

TEST_F(QueueViewTest, BadgeFitsItsTextWithRoomAround) {
  std::unique_ptr<ModuleBadge> badge(buildModuleBadge("upscale"));
  EXPECT_EQ(badge->text(), QStringLiteral("upscale"));
  EXPECT_EQ(badge->color(), ToQColor(utils::MustHex("#FF8A65")));
  const QFontMetrics metrics(badge->font());
  // The room around the text is 12 pixels in width and 6 in height altogether, on top of what the
  // bold font needs.
  EXPECT_EQ(badge->minimumSizeHint(),
            QSize(metrics.horizontalAdvance(QStringLiteral("upscale")) + 12, metrics.height() + 6));
  EXPECT_TRUE(QFontInfo(badge->font()).bold());
  badge->resize(badge->sizeHint());
  // A pixel just below the top edge, halfway across, has to show the badge's fill and not a part
  // of a letter.
  EXPECT_EQ(badge->grab().toImage().pixelColor(badge->width() / 2, 1), badge->color());
}

TEST_F(QueueViewTest, EmptyQueueShowsTheHeaderAndOneLabel) {
  std::unique_ptr<QueueView> view = show({});
  EXPECT_THAT(view->rows(), IsEmpty());
  {
    // The list is transparent: the screen's own background shows through it.
    class Backdrop : public QWidget {
      // Fills the widget with a colour that the screen itself does not use, so any of it seen in
      // the list must have come through from behind.
      void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
    } backdrop;
    // The empty list names its element type because a screen can be built from plain jobs as well
    // as from queue::JobRef entries. The callbacks stay unset, as nothing is clicked on this
    // screen.
    std::unique_ptr<QueueView> inner(BuildQueueView(std::vector<Job>{}, {}, titleGreen, gridColor));
    inner->setParent(&backdrop);
    backdrop.resize(800, 400);
    inner->resize(800, 400);
    backdrop.show();
    QCoreApplication::processEvents();
    // The point is chosen inside the list's viewport and turned into the backdrop's coordinates,
    // since the pixel is read from a picture of the backdrop.
    const QPoint inList = inner->scrollArea()->viewport()->mapTo(&backdrop, QPoint(10, 300));
    EXPECT_EQ(backdrop.grab().toImage().pixelColor(inList), QColor(Qt::red));
    // The screen is a child of the backdrop and also held by the pointer. Deleting it while the
    // backdrop lives takes it out of its parent, so it is not deleted a second time.
    inner.reset();
  }
  EXPECT_TRUE(view->emptyLabel()->isVisible());
  EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("No jobs in queue"));
  EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("JOB QUEUE"));
  EXPECT_EQ(view->titleLabel()->palette().color(QPalette::WindowText), ToQColor(titleGreen));
  EXPECT_EQ(view->titleLabel()->font().pixelSize(), 24);
  EXPECT_TRUE(QFontInfo(view->titleLabel()->font()).bold());

  // The header's buttons, left to right, with their emphasis and actions.
  const QList<QPushButton*> found = view->findChildren<QPushButton*>();
  // With no jobs there are no cards, so the buttons found are those of the header. findChildren
  // follows the object tree and not the screen, hence the sort by position; window coordinates are
  // used so that buttons with different parents can be compared.
  std::vector<QPushButton*> buttons(found.begin(), found.end());
  std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
    return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
  });
  EXPECT_THAT(texts(buttons), ElementsAre("← Back", "Start Queue", "Pause All", "Resume All",
                                          "Clear All", "Clear Completed"));
  EXPECT_TRUE(buttons[0]->isFlat());
  EXPECT_FALSE(buttons[1]->isFlat());
  EXPECT_TRUE(buttons[2]->isFlat());
  EXPECT_TRUE(buttons[3]->isFlat());
  EXPECT_FALSE(buttons[4]->isFlat());
  // The button that clears everything is meant to look like a warning: its red part must be more
  // than twice its green part.
  EXPECT_GT(buttons[4]->palette().color(QPalette::Button).red(),
            2 * buttons[4]->palette().color(QPalette::Button).green());
  EXPECT_TRUE(buttons[5]->isFlat());
  for (QPushButton* button : buttons) {
    QTest::mouseClick(button, Qt::LeftButton);
  }
  EXPECT_THAT(recorder.calls,
              ElementsAre("back", "start", "pauseAll", "resumeAll", "clearAll", "clear"));
}

// Drags the row with a press on its title, moves by the steps and lets go.
void drag(draggableJobItem* row, const std::vector<int>& steps) {
  // The row's content is a job card, which gives access to its title. The events are sent straight
  // to that label, so the pointer may move far outside it without the drag being lost.
  QWidget* grip = static_cast<jobCard*>(row->content())->titleLabel();
  QPoint at(5, 5);
  QTest::mousePress(grip, Qt::LeftButton, {}, at);
  for (int dy : steps) {
    // Steps are relative and add up: {-10, -10, -10} puts the pointer at y = -5, -15 and -25,
    // which is 30 pixels above the press.
    at.ry() += dy;
    QTest::mouseMove(grip, at);
  }
  QTest::mouseRelease(grip, Qt::LeftButton, {}, at);
}

// A drag counts from 25 pixels on, judged by its sum at release: -24 does nothing whether made in
// one move or two, and -25 asks for one place up. The sum of 200 still asks for a single place
// down, and a press without a move asks for nothing.
TEST_F(QueueViewTest, AVerticalDragMovesAJobOnePlaceAtMost) {
  struct Case {
    std::vector<int> steps;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{-10, -10, -10}, {"up b"}},
      {{-24}, {}},
      {{-12, -12}, {}},
      {{-25}, {"up b"}},
      {{25}, {"down b"}},
      {{50, 50, 50, 50}, {"down b"}},
      {{-40, 30}, {}},  // the distance is summed: back to -10
      {{}, {}},
  };
  // One screen serves all the cases: the callbacks only record, so the order does not change and
  // "b" stays the second row.
  std::unique_ptr<QueueView> view =
      show({makeJob("a", JobStatus::Running), makeJob("b", JobStatus::Pending),
            makeJob("c", JobStatus::Pending)});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.steps));
    recorder.calls.clear();
    drag(view->rows()[1], c.steps);
    EXPECT_EQ(recorder.calls, c.calls);
    // The distance is back at zero after the release; otherwise what is left of one drag would
    // count towards the next.
    EXPECT_EQ(view->rows()[1]->accumY(), 0);
  }
  // Whether a job may move is the queue's decision: a running row asks as well.
  recorder.calls.clear();
  // This row is also the first in the list, so the screen does not hold back a move that has
  // nowhere to go either.
  drag(view->rows()[0], {-30});
  EXPECT_THAT(recorder.calls, ElementsAre("up a"));
}

TEST_F(QueueViewTest, ALongQueueBuildsOnlyTheRowsInView) {
  std::vector<Job> jobs;
  jobs.reserve(1000);
  for (int i = 0; i < 1000; ++i) {
    jobs.push_back(makeJob("job-" + std::to_string(i), JobStatus::Pending));
  }
  std::unique_ptr<QueueView> view = show(jobs);
  QScrollBar* scroll = view->scrollArea()->verticalScrollBar();
  const int pitch = view->rowPitch();
  ASSERT_GT(pitch, 0);
  EXPECT_EQ(view->jobCount(), 1000u);
  // The scroll range is that of the full list, 1000 pitches less the height in view, although only
  // a few rows exist as widgets.
  EXPECT_EQ(scroll->maximum(), 1000 * pitch - view->scrollArea()->viewport()->height());
  EXPECT_LT(view->findChildren<draggableJobItem*>().size(), 30);
  EXPECT_EQ(view->rows().front()->jobID(), "job-0");
  EXPECT_EQ(view->rows().front()->y(), 0);

  // A drag begins on the second row; the user scrolls to the end while holding it. The
  // pointer's moves are given on the screen, since the row moves under it.
  draggableJobItem* held = view->rows()[1];
  QWidget* grip = static_cast<jobCard*>(held->content())->titleLabel();
  const QPoint start = grip->mapToGlobal(QPoint(5, 5));
  // Turns a distance from the press on the screen into the label's present coordinates. It must be
  // worked out anew for each event, because scrolling and updates move the label in between.
  auto at = [&](int dy) { return grip->mapFromGlobal(start + QPoint(0, dy)); };
  QTest::mousePress(grip, Qt::LeftButton, {}, at(0));
  QTest::mouseMove(grip, at(15));
  scroll->setValue(scroll->maximum());
  // Delivers the pending deferred deletions, so that the rows dropped by scrolling are gone before
  // they are looked for and counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(view->card("job-999"), nullptr);
  // Rows are placed by their index in the full list: the last of 1000 starts at 999 pitches.
  EXPECT_EQ(view->rows().back()->y(), 999 * pitch);
  EXPECT_EQ(view->card("job-0"), nullptr);
  // Both rows have left the view, but "job-1" is being dragged and must keep its widget, since the
  // remaining mouse events go to it.
  EXPECT_EQ(view->card("job-1"), static_cast<jobCard*>(held->content()));
  EXPECT_LT(view->findChildren<draggableJobItem*>().size(), 30);

  // The row takes its new place in the list while the rows around it change.
  jobs.erase(jobs.begin());
  view->Update(jobs);
  // With "job-0" removed, the held job has index 0, so its row moves to the top of the list even
  // though that part is out of view.
  EXPECT_EQ(held->y(), 0);
  QTest::mouseMove(grip, at(30));
  QTest::mouseRelease(grip, Qt::LeftButton, {}, at(30));
  // The drag went 15 pixels before the scroll and 30 in all. The second half alone is below the 25
  // needed, so the move is asked for only if the sum outlived both the scroll and the update.
  EXPECT_THAT(recorder.calls, ElementsAre("down job-1"));
  // Let go, it is dropped with the next refresh like any row out of view.
  view->Update(jobs);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(view->card("job-1"), nullptr);
}

TEST_F(QueueViewTest, AProgressReportRefreshesOneCardAndKeepsADragGoing) {
  const queue::Time start = std::chrono::system_clock::now();
  Job running = makeJob("a", JobStatus::Running, 10);
  running.StartedAt = start;
  std::vector<queue::JobRef> jobs = {queue::JobRef(running),
                                     queue::JobRef(makeJob("b", JobStatus::Pending)),
                                     queue::JobRef(makeJob("c", JobStatus::Paused))};
  std::unique_ptr<QueueView> view(
      BuildQueueView(jobs, recorder.callbacks(), titleGreen, gridColor));
  view->resize(1280, 800);
  view->show();
  QCoreApplication::processEvents();
  // These pointers are compared after the update: the same addresses mean that the widgets were
  // kept and not built again.
  const std::vector<draggableJobItem*> rows = view->rows();
  const std::vector<QPushButton*> buttonsA = view->card("a")->buttons();
  const std::vector<QPushButton*> buttonsC = view->card("c")->buttons();
  QLabel* statusB = view->card("b")->statusLabel();

  // Half a drag on "c", then a progress report of "a", then the rest of the drag.
  QWidget* grip = view->card("c")->titleLabel();
  QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(5, 5));
  // 15 pixels up, and 15 more after the update. Neither half reaches 25 alone, so "up c" shows
  // that the distance was kept while the screen was refreshed.
  QTest::mouseMove(grip, QPoint(5, -10));
  running.Progress = 55.5;
  // Only the first entry is replaced; "b" and "c" are handed over again as they were.
  jobs[0] = queue::JobRef(running);
  // The time is given explicitly, so the elapsed part can be expected exactly: 90 seconds read
  // "1m30s".
  view->Update(jobs, start + 90s);
  QCoreApplication::processEvents();
  QTest::mouseMove(grip, QPoint(5, -25));
  QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(5, -25));
  EXPECT_THAT(recorder.calls, ElementsAre("up c"));

  EXPECT_EQ(view->rows(), rows);
  EXPECT_EQ(view->card("a")->buttons(), buttonsA);
  EXPECT_EQ(view->card("c")->buttons(), buttonsC);
  EXPECT_EQ(view->card("b")->statusLabel(), statusB);
  EXPECT_EQ(view->card("a")->progressBar()->value(), 555);
  EXPECT_EQ(view->card("a")->statusLabel()->text(),
            QStringLiteral("Status: Running | Progress: 55.5% | Elapsed: 1m30s"));

  // The same records again still advance the running job's elapsed time.
  view->Update(jobs, start + 95s);
  EXPECT_EQ(view->card("a")->statusLabel()->text(),
            QStringLiteral("Status: Running | Progress: 55.5% | Elapsed: 1m35s"));
}

// An added job leaves the other jobs' records as they were but moves their priorities; the
// cards in view follow.
TEST_F(QueueViewTest, CardsFollowThePrioritiesWhenAJobIsAdded) {
  // The queue is never started, so its empty executor is not called; it serves only to give out
  // records and priorities.
  queue::Queue jobs{queue::JobExecutor{}};
  jobs.AddBatch({makeJob("a", JobStatus::Empty), makeJob("b", JobStatus::Empty)});
  const std::vector<queue::JobRef> before = jobs.List();
  std::unique_ptr<QueueView> view(
      BuildQueueView(before, recorder.callbacks(), titleGreen, gridColor));
  view->resize(1280, 800);
  view->show();
  QCoreApplication::processEvents();
  // Priorities count down to 1 at the end of the list: with two jobs "a" has 2, and with "c" added
  // it has 3.
  EXPECT_EQ(view->card("a")->statusLabel()->text().toStdString(), "Status: Pending | Priority: 2");

  jobs.Add(makeJob("c", JobStatus::Empty));
  const std::vector<queue::JobRef> after = jobs.List();
  ASSERT_EQ(after[0].get(), before[0].get());  // the same record, a new priority
  // A screen that took an unchanged record for an unchanged card would go on showing the old
  // priority, as the pointer alone does not tell of the change.
  view->Update(after);
  EXPECT_EQ(view->card("a")->statusLabel()->text().toStdString(), "Status: Pending | Priority: 3");
  EXPECT_EQ(view->card("b")->statusLabel()->text().toStdString(), "Status: Pending | Priority: 2");
  EXPECT_EQ(view->card("c")->statusLabel()->text().toStdString(), "Status: Pending | Priority: 1");
}

TEST_F(QueueViewTest, UpdatesFollowOrderMembershipAndStatus) {
  std::unique_ptr<QueueView> view =
      show({makeJob("a", JobStatus::Running, 5), makeJob("b", JobStatus::Pending),
            makeJob("c", JobStatus::Pending)});
  // Kept to check further down that rows and cards go along with their job when its position or
  // status changes.
  draggableJobItem* rowA = view->rows()[0];
  draggableJobItem* rowC = view->rows()[2];
  jobCard* cardC = view->card("c");

  // "c" moves up past "b", "b" leaves, "d" arrives, and "c" starts running.
  view->Update({makeJob("a", JobStatus::Completed, 100), makeJob("c", JobStatus::Running, 1),
                makeJob("d", JobStatus::Pending)});
  QCoreApplication::processEvents();
  std::vector<draggableJobItem*> rows = view->rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], rowA);
  EXPECT_EQ(rows[1], rowC);
  EXPECT_EQ(rows[2]->jobID(), "d");
  EXPECT_EQ(view->card("c"), cardC);
  EXPECT_EQ(view->card("b"), nullptr);
  EXPECT_THAT(texts(view->card("a")->buttons()), ElementsAre("Remove"));
  EXPECT_THAT(texts(cardC->buttons()), ElementsAre("Pause", "Cancel"));
  EXPECT_EQ(cardC->stripColor(), ToQColor(getStatusColor(JobStatus::Running)));
  // Shown top to bottom in the new order.
  EXPECT_LT(rows[0]->y(), rows[1]->y());
  EXPECT_LT(rows[1]->y(), rows[2]->y());
  EXPECT_FALSE(view->emptyLabel()->isVisible());

  view->Update(std::vector<Job>{});
  // Removed rows may still exist until their deferred deletion is delivered; after it, no row
  // widget may be left as a child of the screen.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_THAT(view->rows(), IsEmpty());
  EXPECT_TRUE(view->emptyLabel()->isVisible());
  EXPECT_THAT(view->findChildren<draggableJobItem*>(), IsEmpty());
}

TEST_F(QueueViewTest, ActionsMayUpdateTheScreenFromTheirOwnClick) {
  // Declared ahead of the callbacks, which capture it by reference, and filled only after they are
  // set, since the screen needs them to be built.
  std::unique_ptr<QueueView> view;
  std::vector<Job> jobs = {makeJob("a", JobStatus::Completed, 100),
                           makeJob("b", JobStatus::Pending), makeJob("c", JobStatus::Pending)};
  QueueCallbacks callbacks;
  // Runs inside the click of a button on the very card it removes, so the update takes the card
  // out of the screen while that button is still handling its event.
  callbacks.onRemove = [&](const std::string& id) {
    std::erase_if(jobs, [&](const Job& job) { return job.ID == id; });
    view->Update(jobs);
  };
  // Runs from the release that ends the drag, and moves the dragged row itself. By then "a" has
  // been removed, so the two jobs left are "b" and "c" and the swap puts "c" first.
  callbacks.onMoveUp = [&](const std::string& id) {
    std::swap(jobs[0], jobs[1]);
    EXPECT_EQ(id, "c");
    view->Update(jobs);
  };
  callbacks.onCancel = [&](const std::string& id) {
    for (Job& job : jobs) {
      if (job.ID == id) {
        job.Status = JobStatus::Cancelled;
      }
    }
    view->Update(jobs);
  };
  view.reset(BuildQueueView(jobs, callbacks, titleGreen, gridColor));
  view->resize(1280, 800);
  view->show();
  QCoreApplication::processEvents();

  QTest::mouseClick(view->card("a")->buttons()[0], Qt::LeftButton);  // Remove
  // The card can no longer be found by its ID right after the click, even if its widget is deleted
  // later.
  EXPECT_EQ(view->card("a"), nullptr);
  drag(view->rows()[1], {-30});
  EXPECT_EQ(view->rows()[0]->jobID(), "c");
  // A pending card's buttons end with "Cancel". The click changes the status, and with it the set
  // of buttons, while the clicked one is still in use.
  QTest::mouseClick(view->card("b")->buttons().back(), Qt::LeftButton);  // Cancel
  EXPECT_THAT(texts(view->card("b")->buttons()), ElementsAre("Remove"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Once the deferred deletions have run, only the rows of "b" and "c" remain.
  EXPECT_EQ(view->findChildren<draggableJobItem*>().size(), 2u);
}

}  // namespace
}  // namespace reelcraft::ui

namespace reelcraft::ui {
namespace {

// Where each shown button of the card sits, by its text.
std::vector<std::pair<std::string, QRect>> buttonPlaces(const jobCard* card) {
  std::vector<std::pair<std::string, QRect>> places;
  for (QPushButton* button : card->buttons()) {
    places.emplace_back(button->text().toStdString(),
                        QRect(button->mapTo(card, QPoint()), button->size()));
  }
  return places;
}

TEST_F(QueueViewTest, ButtonsKeepTheirPlacesWhenTheStatusChanges) {
  // A job through every status, the way a user sees it go; at each step the buttons shown
  // before and after must not trade places.
  const JobStatus steps[] = {JobStatus::Pending,   JobStatus::Running, JobStatus::Paused,
                             JobStatus::Pending,   JobStatus::Running, JobStatus::Completed,
                             JobStatus::Cancelled, JobStatus::Failed};
  std::unique_ptr<QueueView> view = show({makeJob("j", steps[0])});
  jobCard* card = view->card("j");
  ASSERT_NE(card, nullptr);
  // Each place serves one action; pause and resume of a job share theirs.
  auto action = [](const std::string& text) { return text == "Resume" ? "Pause" : text; };
  // Collects the places from all steps so far, so a button is compared with those of every earlier
  // status and not just the one before.
  std::vector<std::pair<std::string, QRect>> seen;
  for (const JobStatus status : steps) {
    SCOPED_TRACE(std::string(queue::StatusText(status)));
    view->Update({makeJob("j", status)});
    QCoreApplication::processEvents();
    for (const auto& [text, place] : buttonPlaces(card)) {
      for (const auto& [otherText, otherPlace] : seen) {
        if (action(text) == action(otherText)) {
          // The screen's size stays the same throughout, so the place of an action must match to
          // the pixel.
          EXPECT_EQ(place, otherPlace) << text << " moved";
        } else {
          EXPECT_FALSE(place.intersects(otherPlace)) << text << " took the place of " << otherText;
        }
      }
      seen.emplace_back(text, place);
    }
  }
  // The clicks still reach the actions of the status shown.
  recorder.calls.clear();
  view->Update({makeJob("j", JobStatus::Running)});
  // A running card shows "Pause" first; a paused one has the two arrows before "Resume", which is
  // therefore the third button.
  QTest::mouseClick(card->buttons()[0], Qt::LeftButton);
  view->Update({makeJob("j", JobStatus::Paused)});
  QTest::mouseClick(card->buttons()[2], Qt::LeftButton);
  EXPECT_THAT(recorder.calls, ElementsAre("pause j", "resume j"));
}

TEST_F(QueueViewTest, TenCardsShowAtOnceOnAScreenOf1280By800) {
  std::vector<Job> jobs;
  for (int i = 0; i < 12; ++i) {
    // The first job is running at 40 %, so one card with a part-filled bar is among those checked
    // and pictured.
    Job job = makeJob("job-" + std::to_string(i), i == 0 ? JobStatus::Running : JobStatus::Pending,
                      i == 0 ? 40 : 0);
    jobs.push_back(job);
  }
  // As the window holds it: inset by the padding, over the whole window.
  QueueView* view = BuildQueueView(jobs, recorder.callbacks(), titleGreen, gridColor);
  // The padded widget is the one held and shown; the screen inside it is reached by a plain
  // pointer.
  std::unique_ptr<QWidget> screen(Padded(view));
  screen->resize(1280, 800);
  screen->show();
  QCoreApplication::processEvents();
  const QWidget* viewport = view->scrollArea()->viewport();
  int whole = 0;
  for (const draggableJobItem* row : view->rows()) {
    const QRect shown(row->mapTo(viewport, QPoint()), row->size());
    // Only rows that lie wholly within the viewport count; one cut off at the bottom edge does
    // not.
    whole += viewport->rect().contains(shown) ? 1 : 0;
  }
  EXPECT_GE(whole, 10) << "row pitch " << view->rowPitch() << ", list height "
                       << viewport->height();
  // Compact, with everything still there and readable.
  const jobCard* card = view->card("job-0");
  // The type is spelled out because the labels, the bar and the badge are of different classes,
  // from which the list could not deduce one.
  for (const QWidget* part : std::initializer_list<const QWidget*>{
           card->titleLabel(), card->descriptionLabel(), card->progressBar(), card->statusLabel(),
           card->badge()}) {
    EXPECT_TRUE(part->isVisible());
    // A part lower than one line of its own font would cut its text off.
    EXPECT_GE(part->height(), part->fontMetrics().height()) << part->metaObject()->className();
  }
  const std::filesystem::path dir = std::filesystem::current_path() / "test-output" / "screens";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(screen->grab().save(QString::fromStdString((dir / "queue-12-jobs.png").string())));
}

// The card's shown button with that text; the test fails without one.
QPushButton* shownButton(const jobCard* card, const char* text) {
  for (QPushButton* button : card->buttons()) {
    // The wanted text is read as UTF-8, so buttons with arrows can be named as well.
    if (button->text() == QString::fromUtf8(text)) {
      return button;
    }
  }
  ADD_FAILURE() << "no button " << text;
  return nullptr;
}

// Waits for `done` while the GUI thread runs; false after ten seconds.
bool eventually(const std::function<bool()>& done) {
  // The steady clock keeps the limit at ten seconds even if the system's time is changed
  // meanwhile.
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  // The condition is tested before the limit, so one that already holds returns at once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) {
      return false;
    }
    // Handles the GUI's events between the tests of the condition; the short sleep after it leaves
    // the processor to the other threads.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST_F(QueueViewTest, AResumedJobsBarStartsAgainFromZero) {
  // The first run reports 40 % and waits to be stopped; a later run reports nothing.
  std::atomic<int> runs = 0;
  // The executor counts its runs: fetch_add gives the value before the increase, so only the first
  // run sees 0 and reports progress. The counter is atomic because the test reads it while a run
  // may be under way.
  queue::Queue jobs(
      [&](const std::stop_token& stop, const Job&, const queue::ProgressFunc& progress) {
        if (runs.fetch_add(1) == 0) {
          progress(40);
        }
        std::mutex mu;
        std::condition_variable_any never;
        std::unique_lock lock(mu);
        // The predicate is false for good, so the wait ends only when a stop is requested through
        // the token. Until then the run stays active without using the processor.
        never.wait(lock, stop, [] { return false; });
        return Status(Error{"stopped"});
      });
  std::unique_ptr<QueueView> view;
  QueueCallbacks callbacks;
  // Pausing and resuming act on the queue first and then hand its new list to the screen, which
  // does not follow the queue by itself.
  callbacks.onPause = [&](const std::string& id) {
    EXPECT_TRUE(jobs.Pause(id).ok());
    view->Update(jobs.List());
  };
  callbacks.onResume = [&](const std::string& id) {
    EXPECT_TRUE(jobs.Resume(id).ok());
    view->Update(jobs.List());
  };
  // Added without an ID of its own; the queue returns the one by which the card is found.
  const std::string id = jobs.Add(makeJob("", JobStatus::Empty));
  view.reset(BuildQueueView(jobs.List(), callbacks, titleGreen, gridColor));
  view->resize(1280, 800);
  view->show();
  jobs.Start();
  jobCard* card = view->card(id);
  // The report arrives at some later moment, so the list is fetched again at each try until 40 %
  // shows as 400 on the bar.
  ASSERT_TRUE(eventually([&] {
    view->Update(jobs.List());
    return card->progressBar()->value() == 400;
  }));

  // Paused by its button, the card keeps the run's percentage.
  QTest::mouseClick(shownButton(card, "Pause"), Qt::LeftButton);
  ASSERT_TRUE(eventually([&] { return !jobs.List()[0]->StartedAt; }));  // the run has ended
  // With the queue stopped, the resumed job stays pending until Start is called below, which
  // leaves time to check the waiting card.
  jobs.Stop();
  view->Update(jobs.List());
  EXPECT_EQ(card->statusLabel()->text(), QStringLiteral("Status: Paused"));
  EXPECT_EQ(card->progressBar()->value(), 400);

  // Resumed, it waits with nothing done, and its new run starts from nothing.
  QTest::mouseClick(shownButton(card, "Resume"), Qt::LeftButton);
  EXPECT_EQ(card->statusLabel()->text(), QStringLiteral("Status: Pending | Priority: 1"));
  EXPECT_EQ(card->progressBar()->value(), 0);
  jobs.Start();
  // The status alone is not enough: the count of 2 shows that the second run has entered the
  // executor, so the zero checked next belongs to that run.
  ASSERT_TRUE(eventually([&] {
    view->Update(jobs.List());
    return card->status() == JobStatus::Running && runs == 2;
  }));
  EXPECT_EQ(card->progressBar()->value(), 0);
  EXPECT_TRUE(
      card->statusLabel()->text().startsWith(QStringLiteral("Status: Running | Progress: 0.0%")))
      << card->statusLabel()->text().toStdString();
  // The second run is still waiting on its stop token at this point.
  jobs.Shutdown();
}

// The running card's ETA and the header's time left follow each progress report.
TEST(QueueViewEtaTest, RunningCardAndHeaderShowTheTimeLeft) {
  Recorder recorder;
  const queue::Time start = std::chrono::system_clock::now();
  const auto withDuration = [](Job job, double seconds) {
    // The estimates need the length of the source, which is given in seconds under this key of the
    // job's settings.
    job.Config = queue::ConfigMap{{std::string(queue::SourceDurationKey), seconds}};
    return job;
  };
  Job running = withDuration(makeJob("a", JobStatus::Running, 0), 120);
  running.StartedAt = start;
  std::vector<queue::JobRef> jobs = {
      queue::JobRef(running), queue::JobRef(withDuration(makeJob("b", JobStatus::Pending), 60))};
  std::unique_ptr<QueueView> view(
      BuildQueueView(jobs, recorder.callbacks(), titleGreen, gridColor));
  view->Update(jobs, start + 1s);
  // At 0 % there is no speed to estimate from, so the running card shows dashes; the waiting one
  // shows no ETA.
  EXPECT_EQ(view->card("a")->etaLabel()->text(), QStringLiteral("ETA --"));
  EXPECT_EQ(view->card("b")->etaLabel()->text(), QString());
  // No speed measured yet: no estimate for the queue.
  EXPECT_EQ(view->timeLeftLabel()->text(), QString());

  // 30 s of 120 s after 10 s: 3.00x; 30 s left of "a", 60 s of "b" at 3.00x.
  running.Progress = 25;
  jobs[0] = queue::JobRef(running);
  view->Update(jobs, start + 10s);
  // 25 % of 120 s leaves 90 s of the source, and at 3.00x they take 30 s.
  EXPECT_EQ(view->card("a")->etaLabel()->text(), QStringLiteral("ETA 30s"));
  EXPECT_EQ(view->card("a")->statusLabel()->text(),
            QStringLiteral("Status: Running | Progress: 25.0% | Elapsed: 10s"));
  // The 60 s of "b" take another 20 s at the speed measured on "a", so 30 + 20 = 50 s.
  EXPECT_EQ(view->timeLeftLabel()->text(), QStringLiteral("Queue time left: ~50s (estimate)"));
  // The function behind the header gives the same text for the same list and time.
  EXPECT_EQ(getQueueTimeLeftText(jobs, start + 10s), "Queue time left: ~50s (estimate)");

  // Finished: no ETA on the card, nothing left to estimate.
  running.Status = JobStatus::Completed;
  running.Progress = 100;
  running.CompletedAt = start + 40s;
  Job done = withDuration(makeJob("b", JobStatus::Completed, 100), 60);
  done.StartedAt = start + 40s;
  done.CompletedAt = start + 60s;
  // Both jobs are complete now, so neither the card nor the header may keep its last estimate.
  jobs = {queue::JobRef(running), queue::JobRef(done)};
  view->Update(jobs, start + 61s);
  EXPECT_EQ(view->card("a")->etaLabel()->text(), QString());
  EXPECT_EQ(view->timeLeftLabel()->text(), QString());
}

}  // namespace
}  // namespace reelcraft::ui
