// The metadata card as a user meets it: built from real probes of real fixture files, its
// rows, the text the copy button puts on the clipboard, "Clear Video", the cover display, and
// what a drop on its cover area does inside the real window.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/media/probe.h"
#include "core/media/temp_paths.h"
#include "gui/convert/cover_drop_area.h"
#include "gui/convert/metadata_panel.h"
#include "media_fixtures.h"
#include "shell_test_support.h"

namespace reelcraft {
namespace {

namespace fs = std::filesystem;
using testing::fileDrop;

using Rows = std::vector<std::pair<std::string, std::string>>;

// The form's rows as shown: (label, value), top to bottom.
Rows shownRows(QWidget* panel) {
  // A panel without the form gives an empty list, so a caller's size check fails with a message
  // instead of the helper crashing on a null form.
  Rows rows;
  auto* form = panel->findChild<QFormLayout*>(QStringLiteral("metadataForm"));
  if (form == nullptr) {
    return rows;
  }
  for (int i = 0; i < form->rowCount(); ++i) {
    // Counts on each row holding a QLabel in both the label and the field role. A row that spans
    // both columns, or another widget type, would leave a null pointer here.
    auto* label = qobject_cast<QLabel*>(form->itemAt(i, QFormLayout::LabelRole)->widget());
    auto* value = qobject_cast<QLabel*>(form->itemAt(i, QFormLayout::FieldRole)->widget());
    // Break opportunities (U+200B) in long names do not count as text.
    rows.emplace_back(label->text().toStdString(),
                      value->text().remove(QChar(0x200B)).toStdString());
  }
  return rows;
}

// Goes by what exists below root, not by what is on show: findChildren does not look at
// visibility, so a hidden button is listed too.
std::vector<std::string> visibleButtons(QWidget* root) {
  std::vector<std::string> texts;
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    texts.push_back(b->text().toStdString());
  }
  return texts;
}

// Returns the first button whose text matches exactly, or null, which callers assert on before
// use. The text is read as UTF-8 because one of the labels looked for is an emoji.
QPushButton* button(QWidget* root, const char* text) {
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    if (b->text() == QString::fromUtf8(text)) {
      return b;
    }
  }
  return nullptr;
}

// The explicit "PNG" argument fixes the encoding whatever the extension says, so a path ending in
// .JPG still gets PNG data. The path is returned so that the call can stand inside a list of files
// to drop.
fs::path writePng(const fs::path& path, QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
  return path;
}

// Sends the drag events straight to the widget, aimed at its middle. It returns as soon as the
// handlers have run, so whatever they start in the background is still pending and the caller has
// to wait for it.
void dropFiles(QWidget* target, const std::vector<fs::path>& files) {
  const std::unique_ptr<QMimeData> mime = fileDrop(files);
  const QPoint at(target->width() / 2, target->height() / 2);
  // The enter event must come first: Qt offers it to the target and then to its parents, and hands
  // the later drop to the widget that accepted it. That is how a drop on a plain label can reach
  // the window. Both events only borrow the mime data, so it has to live until the second one has
  // been sent.
  QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
}

class MetadataPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::SetColors(ui::gridColor, ui::textColor); }

  // Makes the fixture file and probes it. A failed probe is recorded with EXPECT, since ASSERT
  // cannot be used in a function that returns a value. The test then goes on with a default
  // videoSource and fails on its rows as well.
  videoSource probe(const std::string& name, const MediaFixture& recipe) {
    const fs::path file = MakeMediaFixture(dir.path(), name, recipe);
    Expected<videoSource> probed = probeVideo(file.string());
    EXPECT_TRUE(probed.ok());
    return probed.ok() ? std::move(probed).value() : videoSource{};
  }

  TempDir dir;
};

// One real file and the card it must produce: name labels the failure trace, file is the name
// shown in the "File" row, recipe says how to make the file.
struct FixtureCase {
  const char* name;
  const char* file;
  MediaFixture recipe;
  Rows expected;  // the bitrate row is checked for its form only: the encoder decides it
};

// Only the size is set here; the one second, 25 fps, 48000 Hz and stereo expected below come from
// the recipe's defaults. Changing those defaults changes these rows. 1920x1080 divides by 120 to
// 16:9, and 1920 / 1080 = 1.777... is shown as 1.78.
FixtureCase hd() {
  FixtureCase c{"H264AacFullHd", "hd.mp4", {}, {}};
  c.recipe.width = 1920;
  c.recipe.height = 1080;
  c.expected = {{"File", "hd.mp4"},          {"Format", "QuickTime / MOV"},
                {"Resolution", "1920x1080"}, {"Aspect Ratio", "16:9 (1.78:1)"},
                {"Duration", "00:01"},       {"Video Codec", "h264"},
                {"Video Bitrate", ""},       {"Frame Rate", "25.00 fps"},
                {"Pixel Format", "yuv420p"}, {"Field Order", "progressive"},
                {"Audio Codec", "aac"},      {"Audio Rate", "48000 Hz"},
                {"Channels", "Stereo"}};
  return c;
}

// Without an audio stream the three audio rows stay in the form, each with its own way to say
// nothing: "Unknown", "0 Hz" and an empty text. The row count is therefore the same as for a file
// with sound.
FixtureCase silent() {
  FixtureCase c{"NoAudio", "silent.mkv", {}, {}};
  c.recipe.audio = false;
  c.recipe.fps = 30;
  c.expected = {{"File", "silent.mkv"},
                {"Format", "Matroska / WebM"},
                {"Resolution", "320x240"},
                {"Aspect Ratio", "4:3 (1.33:1)"},
                {"Duration", "00:01"},
                {"Video Codec", "h264"},
                {"Video Bitrate", ""},
                {"Frame Rate", "30.00 fps"},
                {"Pixel Format", "yuv420p"},
                {"Field Order", "progressive"},
                {"Audio Codec", "Unknown"},
                {"Audio Rate", "0 Hz"},
                {"Channels", ""}};
  return c;
}

// Six channels must read "5.1", and 44100 Hz differs from the recipe's default rate, so a value
// that did not come from the file would show.
FixtureCase surround() {
  FixtureCase c{"SurroundAudio", "surround.mov", {}, {}};
  c.recipe.channels = 6;
  c.recipe.sampleRate = 44100;
  c.expected = {{"File", "surround.mov"},    {"Format", "QuickTime / MOV"},
                {"Resolution", "320x240"},   {"Aspect Ratio", "4:3 (1.33:1)"},
                {"Duration", "00:01"},       {"Video Codec", "h264"},
                {"Video Bitrate", ""},       {"Frame Rate", "25.00 fps"},
                {"Pixel Format", "yuv420p"}, {"Field Order", "progressive"},
                {"Audio Codec", "aac"},      {"Audio Rate", "44100 Hz"},
                {"Channels", "5.1"}};
  return c;
}

// The field order is the probe's own short code, "tt" for top field first, not a friendlier
// wording. 720x576 divides by 144 to 5:4, which is 1.25, and the two seconds set here show as
// "00:02".
FixtureCase interlacedDvd() {
  FixtureCase c{"InterlacedMpeg2", "tv.mpg", {}, {}};
  c.recipe.width = 720;
  c.recipe.height = 576;
  c.recipe.interlaced = true;
  c.recipe.videoCodec = "mpeg2video";
  c.recipe.audioCodec = "mp2";
  c.recipe.duration = 2;
  c.expected = {{"File", "tv.mpg"},          {"Format", "MPEG-PS (MPEG-2 Program Stream)"},
                {"Resolution", "720x576"},   {"Aspect Ratio", "5:4 (1.25:1)"},
                {"Duration", "00:02"},       {"Video Codec", "mpeg2video"},
                {"Video Bitrate", ""},       {"Frame Rate", "25.00 fps"},
                {"Pixel Format", "yuv420p"}, {"Field Order", "tt"},
                {"Audio Codec", "mp2"},      {"Audio Rate", "48000 Hz"},
                {"Channels", "Stereo"}};
  return c;
}

TEST_F(MetadataPanelTest, RowsOfRealFixtures) {
  for (const FixtureCase& c : {hd(), silent(), surround(), interlacedDvd()}) {
    SCOPED_TRACE(c.name);
    // Declared before the panel so that it is destroyed after it: the panel is built from a
    // pointer to this object.
    const videoSource src = probe(c.file, c.recipe);
    metadataPanel built = buildMetadataPanel(&src, QSize(0, 200), {});
    // The panel is built without a parent widget, so nothing else deletes it and the test takes
    // ownership.
    std::unique_ptr<QWidget> panel(built.panel);
    Rows rows = shownRows(panel.get());
    // Has to stop the test when it fails, because the bitrate is then read by its fixed position,
    // index 6.
    ASSERT_EQ(rows.size(), 13u);
    const std::string bitrate = rows[6].second;
    EXPECT_TRUE(std::regex_match(bitrate, std::regex("[0-9]+ kbps|--"))) << bitrate;
    // The expected rows hold an empty bitrate, so once its form has been checked the shown one is
    // blanked and the whole list can be compared at once.
    rows[6].second.clear();
    EXPECT_EQ(rows, c.expected);
    for (QLabel* value : panel->findChildren<QLabel*>(QStringLiteral("metadataValue"))) {
      EXPECT_TRUE(value->wordWrap());
    }
  }
}

// Values the probe may give that the fixtures do not: bitrates at the kbps edge, blank texts,
// a film frame rate, all numbers at 0.
TEST_F(MetadataPanelTest, ValueRules) {
  // Each case changes an ordinary source through edit, then looks at the one row named by label.
  // The lambdas capture nothing, which is what lets them convert to a plain function pointer.
  struct Case {
    const char* name;
    void (*edit)(videoSource&);
    const char* label;
    const char* value;
  };
  // The kbps value is cut, not rounded: 999 / 1000 gives "0 kbps", while only a bitrate of 0 gives
  // "--". A text of blanks alone counts as missing, yet " h264 " keeps its spaces. 23.976 rounds
  // to 23.98, and 3725 s = 1 h + 2 min + 5 s reads "01:02:05".
  const Case cases[] = {
      {"bitrate 4.5 Mbit/s", [](videoSource& s) { s.Bitrate = 4'500'000; }, "Video Bitrate",
       "4500 kbps"},
      {"bitrate under 1 kbit/s", [](videoSource& s) { s.Bitrate = 999; }, "Video Bitrate",
       "0 kbps"},
      {"no bitrate", [](videoSource& s) { s.Bitrate = 0; }, "Video Bitrate", "--"},
      {"blank audio codec", [](videoSource& s) { s.AudioCodec = " \t"; }, "Audio Codec", "Unknown"},
      {"blank format", [](videoSource& s) { s.Format = ""; }, "Format", "Unknown"},
      {"untrimmed codec kept", [](videoSource& s) { s.VideoCodec = " h264 "; }, "Video Codec",
       " h264 "},
      {"film rate", [](videoSource& s) { s.FrameRate = 23.976; }, "Frame Rate", "23.98 fps"},
      {"zero rate", [](videoSource& s) { s.FrameRate = 0; }, "Frame Rate", "0.00 fps"},
      {"zero size", [](videoSource& s) { s.Width = s.Height = 0; }, "Resolution", "0x0"},
      {"zero size aspect", [](videoSource& s) { s.Width = s.Height = 0; }, "Aspect Ratio", "--"},
      {"no duration", [](videoSource& s) { s.Duration = 0; }, "Duration", "--"},
      {"hour-long", [](videoSource& s) { s.Duration = 3725; }, "Duration", "01:02:05"},
      {"mono", [](videoSource& s) { s.Channels = 1; }, "Channels", "Mono"},
      {"7.1", [](videoSource& s) { s.Channels = 8; }, "Channels", "7.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh source for each case, so that no edit carries over into the next one.
    videoSource src;
    src.DisplayName = "clip.mp4";
    src.Format = "QuickTime / MOV";
    src.Width = 1280;
    src.Height = 720;
    src.Duration = 10;
    src.VideoCodec = "h264";
    src.AudioCodec = "aac";
    c.edit(src);
    metadataPanel built = buildMetadataPanel(&src, QSize(0, 200), {});
    std::unique_ptr<QWidget> panel(built.panel);
    // A starting value that no row shows: a missing or renamed label then fails as "(no row)"
    // rather than passing for an empty value.
    std::string shown = "(no row)";
    for (const auto& [label, value] : shownRows(panel.get())) {
      shown = label == c.label ? value : shown;
    }
    EXPECT_EQ(shown, c.value);
  }
}

TEST_F(MetadataPanelTest, CopyPutsThirteenLinesOnTheClipboardAndSaysSo) {
  videoSource src = probe("surround.mov", surround().recipe);
  // A fixed bitrate replaces the encoder's, so the whole clipboard text can be compared: 812345
  // becomes "812 kbps". The emptied codec must arrive as "Unknown", which shows that the copy
  // holds the displayed values and not the raw fields.
  src.Bitrate = 812'345;
  src.AudioCodec = "";
  QWidget window;
  metadataPanel built = buildMetadataPanel(&src, QSize(0, 200), {});
  // From here the window owns the panel, so no unique_ptr is used. It is attached before show() so
  // that it appears with the window, which is also expected to become the dialog's parent further
  // down.
  built.panel->setParent(&window);
  window.show();
  // Text left on the clipboard by an earlier copy could otherwise satisfy the comparison.
  QGuiApplication::clipboard()->clear();

  QPushButton* copy = button(built.panel, "📋");
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->isFlat());
  copy->click();
  Settle();

  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "File: surround.mov\n"
            "Format: QuickTime / MOV\n"
            "Resolution: 320x240\n"
            "Aspect Ratio: 4:3 (1.33:1)\n"
            "Duration: 00:01\n"
            "Video Codec: h264\n"
            "Video Bitrate: 812 kbps\n"
            "Frame Rate: 25.00 fps\n"
            "Pixel Format: yuv420p\n"
            "Field Order: progressive\n"
            "Audio Codec: Unknown\n"
            "Audio Rate: 44100 Hz\n"
            "Channels: 5.1");
  const auto dialogs = testing::OpenDialogs("informationDialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs.front()->windowTitle(), QStringLiteral("Copied"));
  EXPECT_EQ(testing::DialogText(dialogs.front()), QStringLiteral("Metadata copied to clipboard"));
  EXPECT_EQ(dialogs.front()->parentWidget(), &window);
  dialogs.front()->close();
  Settle();
}

TEST_F(MetadataPanelTest, ClearVideoCallsTheCallbackOnly) {
  videoSource src;
  src.DisplayName = "clip.mp4";
  int cleared = 0;
  // Only clearVideo is set. Building a panel for a source has to work with coverArtPath left
  // empty.
  metadataPanelCallbacks callbacks;
  callbacks.clearVideo = [&cleared] { ++cleared; };
  metadataPanel built = buildMetadataPanel(&src, QSize(0, 200), std::move(callbacks));
  std::unique_ptr<QWidget> panel(built.panel);
  QPushButton* clear = button(panel.get(), "Clear Video");
  ASSERT_NE(clear, nullptr);
  EXPECT_TRUE(clear->isFlat());
  clear->click();
  // One click gives one call and no dialog: the panel only reports the wish, and whoever supplied
  // the callback does the clearing.
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(testing::OpenDialogs("informationDialog").size(), 0u);
}

TEST_F(MetadataPanelTest, WithoutASourceOnlyTheTitleASeparatorAndTheHint) {
  // Stays false only if the cover setting is read neither while the panel is built nor by the
  // refresh at the end.
  bool asked = false;
  metadataPanelCallbacks callbacks;
  callbacks.coverArtPath = [&asked] {
    asked = true;
    return std::string("/x.png");
  };
  metadataPanel built = buildMetadataPanel(nullptr, QSize(0, 200), std::move(callbacks));
  std::unique_ptr<QWidget> panel(built.panel);
  EXPECT_EQ(panel->minimumHeight(), 200);
  std::vector<std::string> labels;
  for (QLabel* label : panel->findChildren<QLabel*>()) {
    labels.push_back(label->text().toStdString());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Metadata",
                                              "Load a clip to inspect its technical details."}));
  // The labels count here because QLabel derives from QFrame.
  EXPECT_EQ(panel->findChildren<QFrame*>().size(), 3u);  // the two labels and the separator
  EXPECT_EQ(visibleButtons(panel.get()), std::vector<std::string>{});
  EXPECT_EQ(panel->findChild<CoverDropArea*>(), nullptr);
  // The refresh function must be callable even when there is no cover area to update.
  built.refreshCover();
  EXPECT_FALSE(asked);
}

TEST_F(MetadataPanelTest, TheCoverDisplayFollowsTheSettingOnRefresh) {
  const fs::path cover = writePng(dir / "cover.png", QSize(300, 200), Qt::red);
  const fs::path notPicture = dir / "cover.jpg";
  testing::WriteFile(notPicture, "not a picture");
  videoSource src;
  src.DisplayName = "clip.mp4";
  // Captured by reference, so the test changes the setting by assigning to it. The panel notices
  // only when refreshCover() asks for the path again.
  std::string path;
  metadataPanelCallbacks callbacks;
  callbacks.coverArtPath = [&path] { return path; };
  metadataPanel built = buildMetadataPanel(&src, QSize(0, 200), std::move(callbacks));
  std::unique_ptr<QWidget> panel(built.panel);
  panel->resize(900, 300);
  // isVisible() is true only when the ancestors are shown too, so the checks below need the panel
  // on screen.
  panel->show();
  auto* area = panel->findChild<CoverDropArea*>();
  ASSERT_NE(area, nullptr);
  EXPECT_GE(area->placeholder()->minimumWidth(), 168);
  EXPECT_GE(area->placeholder()->minimumHeight(), 168);
  EXPECT_TRUE(area->placeholder()->isVisible());
  EXPECT_FALSE(area->picture()->isVisible());
  auto* hint = area->placeholder()->findChild<QLabel*>();
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text(), QStringLiteral("Drop cover\nart here"));
  EXPECT_TRUE(hint->font().italic());

  path = cover.string();
  built.refreshCover();
  EXPECT_FALSE(area->placeholder()->isVisible());
  EXPECT_TRUE(area->picture()->isVisible());
  // image() is the picture at its own size; fitting it into the area happens when it is drawn.
  EXPECT_EQ(area->picture()->image().size(), QSize(300, 200));
  // Drawn contained: the picture's middle is red, the bands above and below are not.
  const QImage shown = area->picture()->grab().toImage();
  // A 300x200 picture has a ratio of 1.5. In an area of 168x168, for example, it is drawn 168x112,
  // which leaves bands of 28 pixels above and below, and row 1 lies in the upper one.
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
  EXPECT_NE(shown.pixelColor(shown.width() / 2, 1), QColor(Qt::red));

  // Whether the placeholder shows depends on a path being set, not on the file being readable: an
  // undecodable file leaves an empty picture in its place.
  path = notPicture.string();
  built.refreshCover();
  EXPECT_FALSE(area->placeholder()->isVisible());
  EXPECT_TRUE(area->picture()->image().isNull());

  path.clear();
  built.refreshCover();
  EXPECT_TRUE(area->placeholder()->isVisible());
  EXPECT_FALSE(area->picture()->isVisible());

  // The refresh function outlives the widgets it updates, so it has to notice that they were
  // deleted instead of using them.
  panel.reset();
  built.refreshCover();  // the panel is gone: nothing happens
}

// Inside the real window: a picture dropped on the cover area becomes the cover; a video
// dropped there, or a picture dropped anywhere else, takes the window's drop routing.
class CoverDropTest : public MetadataPanelTest {
 protected:
  // Hides the base fixture's function of the same name, so the test framework runs this one for
  // the suites that need the whole window.
  static void SetUpTestSuite() { ui::MonoTheme::Install(); }

  // Loading ends after loadVideo() has returned, hence the wait. A failed ASSERT leaves only this
  // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void loadFirst() {
    first = MakeMediaFixture(dir.path(), "first.mp4", {});
    shell.state->loadVideo(first.string());
    ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));
    Settle();
  }
  // Looked up at each call instead of being kept, and null when the screen shows no cover area, as
  // after "Clear Video".
  CoverDropArea* area() const { return shell.Body()->findChild<CoverDropArea*>(); }

  // Being a member of the derived class, the shell is destroyed before the base's temporary
  // directory, which holds the files it has loaded.
  Shell shell;
  fs::path first;
};

TEST_F(CoverDropTest, APictureOnTheCoverAreaBecomesTheCover) {
  ASSERT_NO_FATAL_FAILURE(loadFirst());
  for (const char* name : {"front.png", "front.JPG", "front.jpeg"}) {
    SCOPED_TRACE(name);
    const fs::path picture =
        writePng(dir / name, QSize(64, 64), Qt::green);  // the format follows the contents
    const testing::LogCapture log;
    ASSERT_NE(area(), nullptr);
    // From the second round on a cover is already set, so the wait below is for a changed path,
    // not merely for one that is not empty.
    const std::string before = shell.screen->convert().CoverArtPath;
    dropFiles(area(), {picture});
    ASSERT_TRUE(RunUntil([&] { return shell.screen->convert().CoverArtPath != before; }));
    // The cover is an imported copy in the temporary directory, the original untouched.
    const fs::path cover = shell.screen->convert().CoverArtPath;
    EXPECT_TRUE(cover.filename().string().starts_with("reelcraft-cover-import-")) << cover;
    // The copy keeps the extension as written, upper case included, and the next check compares it
    // byte for byte: the picture is not encoded again.
    EXPECT_EQ(cover.extension(), picture.extension());
    EXPECT_EQ(testing::ReadFile(cover), testing::ReadFile(picture));
    EXPECT_EQ(shell.state->runningTasks(), 0);
    EXPECT_FALSE(area()->placeholder()->isVisible());
    EXPECT_EQ(area()->picture()->image().size(), QSize(64, 64));
    EXPECT_EQ(shell.state->source()->DisplayName, "first.mp4");
    EXPECT_EQ(testing::OpenDialogs("errorDialog").size(), 0u);
  }
}

// A file named like a picture that is none is refused with a dialog; the cover stays.
TEST_F(CoverDropTest, AFileThatIsNoPictureLeavesTheCoverAsItWas) {
  ASSERT_NO_FATAL_FAILURE(loadFirst());
  const std::string before = shell.screen->convert().CoverArtPath;
  const fs::path notes = dir / "notes.png";
  testing::WriteFile(notes, "not a picture\n");
  dropFiles(area(), {notes});
  ASSERT_TRUE(RunUntil([] { return !testing::OpenDialogs("errorDialog").empty(); }));
  EXPECT_EQ(shell.screen->convert().CoverArtPath, before);
  const auto dialogs = testing::OpenDialogs("errorDialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs.front()->windowTitle(), QStringLiteral("Cover Import Failed"));
  // The message names the file the user dropped, not a temporary copy.
  EXPECT_EQ(testing::DialogText(dialogs.front()).toStdString(),
            "not a PNG or JPEG image: " + notes.string());
  dialogs.front()->close();
  Settle();
}

// The imported copies in the temporary directory, by name.
std::set<std::string> importedCopies() {
  // The temporary directory is shared, so copies from elsewhere may already lie there. Tests
  // compare the names before and after instead of expecting none.
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(TempDirectory())) {
    if (entry.path().filename().string().starts_with("reelcraft-cover-import-")) {
      names.insert(entry.path().filename().string());
    }
  }
  return names;
}

// The copy is made on a background task and handed back to the window's thread; of two drops
// in a row the later one is the cover, and the earlier copy goes.
TEST_F(CoverDropTest, TheCopyIsMadeOffTheWindowAndOnlyTheLatestPictureCounts) {
  ASSERT_NO_FATAL_FAILURE(loadFirst());
  const fs::path earlier = writePng(dir / "earlier.png", QSize(32, 32), Qt::red);
  const fs::path later = writePng(dir / "later.png", QSize(48, 48), Qt::blue);
  const std::string before = shell.screen->convert().CoverArtPath;
  const std::set<std::string> copiesBefore = importedCopies();
  dropFiles(area(), {earlier});
  // No events have been processed since the drop, so the result cannot have been handed over yet,
  // however fast the copy was.
  EXPECT_EQ(shell.screen->convert().CoverArtPath, before);  // not yet: the copy runs elsewhere
  dropFiles(area(), {later});
  // Waiting for a changed cover could stop at the earlier picture; no running tasks means that
  // both imports have ended.
  ASSERT_TRUE(RunUntil([&] { return shell.state->runningTasks() == 0; }));
  Settle();
  const std::string cover = shell.screen->convert().CoverArtPath;
  EXPECT_EQ(testing::ReadFile(cover), testing::ReadFile(later));
  const std::set<std::string> copiesAfter = importedCopies();
  std::set<std::string> added;
  // New copies are those present now but not before; std::set supplies the sorted order the
  // algorithm needs. Exactly one may remain, the file the setting points to, so the overtaken copy
  // was deleted and not just ignored.
  std::set_difference(copiesAfter.begin(), copiesAfter.end(), copiesBefore.begin(),
                      copiesBefore.end(), std::inserter(added, added.end()));
  EXPECT_EQ(added, std::set<std::string>{fs::path(cover).filename().string()});
  EXPECT_EQ(area()->picture()->image().size(), QSize(48, 48));
  EXPECT_TRUE(testing::OpenDialogs("errorDialog").empty());
}

// Leaving the screen before the copy lands: the result is dropped with its copy.
TEST_F(CoverDropTest, AnImportThatEndsAfterTheScreenChangedChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(loadFirst());
  const fs::path picture = writePng(dir / "late.png", QSize(32, 32), Qt::red);
  const std::string before = shell.screen->convert().CoverArtPath;
  const std::set<std::string> copiesBefore = importedCopies();
  dropFiles(area(), {picture});
  // Called right after the drop with no events processed in between, so the import's result has
  // yet to arrive when the screen changes.
  shell.state->showMainMenu();
  ASSERT_TRUE(RunUntil([&] { return shell.state->runningTasks() == 0; }));
  Settle();
  EXPECT_EQ(shell.screen->convert().CoverArtPath, before);
  // An unchanged setting is not enough: the unused copy must be gone from the disk too.
  EXPECT_EQ(importedCopies(), copiesBefore);
  EXPECT_TRUE(testing::OpenDialogs("errorDialog").empty());
}

// A 3 GiB file that starts like a PNG (sparse: it costs no disk) is refused from its size,
// while the window goes on serving its events, and nothing is copied.
TEST_F(CoverDropTest, AHugePictureIsRefusedWithoutACopy) {
  ASSERT_NO_FATAL_FAILURE(loadFirst());
  const fs::path huge = dir / "huge.png";
  // With a genuine PNG signature the file cannot be turned away for its first bytes, so the
  // refusal has to come from its size.
  testing::WriteFile(huge, "\x89PNG\r\n\x1a\n");
  // Growing the file this way leaves a hole instead of written data. 3 << 30 is 3221225472 bytes,
  // too much for a 32-bit int, so the shift is done in off_t. Divided by 2^30 it gives the "3.0
  // GiB" of the message.
  ASSERT_EQ(::truncate(huge.c_str(), off_t{3} << 30), 0);
  const std::string before = shell.screen->convert().CoverArtPath;
  const std::set<std::string> copiesBefore = importedCopies();
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  // An interval of 0 fires whenever the event loop is free, so a count above zero shows that the
  // loop kept turning while the file was being checked.
  ticker.start(0);
  dropFiles(area(), {huge});
  ASSERT_TRUE(RunUntil([] { return !testing::OpenDialogs("errorDialog").empty(); }));
  EXPECT_GT(ticks, 0);
  const auto dialogs = testing::OpenDialogs("errorDialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs.front()->windowTitle(), QStringLiteral("Cover Import Failed"));
  EXPECT_EQ(testing::DialogText(dialogs.front()).toStdString(),
            "cover picture too large: 3.0 GiB (at most 64 MiB)");
  EXPECT_EQ(shell.screen->convert().CoverArtPath, before);
  EXPECT_EQ(importedCopies(), copiesBefore);
  dialogs.front()->close();
  Settle();
}

TEST_F(CoverDropTest, AVideoOnTheCoverAreaLoadsThroughTheWindow) {
  ASSERT_NO_FATAL_FAILURE(loadFirst());
  const fs::path second = MakeMediaFixture(dir.path(), "second.mkv", {});
  dropFiles(area(), {second});
  // The name alone could match while a task is still running, so both conditions must hold before
  // the cover is looked at.
  ASSERT_TRUE(RunUntil([&] {
    return shell.state->runningTasks() == 0 && shell.state->source()->DisplayName == "second.mkv";
  }));
  EXPECT_EQ(shell.screen->convert().CoverArtPath, "");
}

TEST_F(CoverDropTest, APictureElsewhereOrWithOtherFilesTakesTheWindowsRouting) {
  ASSERT_NO_FATAL_FAILURE(loadFirst());
  const fs::path picture = writePng(dir / "front.png", QSize(64, 64), Qt::green);
  const fs::path other = writePng(dir / "back.png", QSize(64, 64), Qt::blue);
  // A label of the screen outside the cover area.
  auto* name = shell.Body()->findChild<QLabel*>(QStringLiteral("metadataTitle"));
  ASSERT_NE(name, nullptr);
  // Two ways to miss the cover import: one picture on the wrong widget, and two pictures on the
  // right one. Both widgets are looked up before the first drop, which holds as long as that drop
  // does not rebuild the screen.
  for (const auto& [where, files] : std::vector<std::pair<QWidget*, std::vector<fs::path>>>{
           {name, {picture}}, {area(), {picture, other}}}) {
    dropFiles(where, files);
    ASSERT_TRUE(RunUntil([&] { return shell.state->runningTasks() == 0; }));
    EXPECT_EQ(shell.screen->convert().CoverArtPath, "");
    EXPECT_EQ(shell.state->source()->DisplayName, "first.mp4");
    // Either drop may end in an error dialog; closing it here keeps the first round's dialog out
    // of the second.
    for (QDialog* d : testing::OpenDialogs("errorDialog")) {
      d->close();
    }
    Settle();
  }
}

TEST_F(CoverDropTest, ClearVideoOnTheScreenEmptiesTheListAndShowsTheEmptyPanel) {
  ASSERT_NO_FATAL_FAILURE(loadFirst());
  QPushButton* clear = button(shell.Body(), "Clear Video");
  ASSERT_NE(clear, nullptr);
  clear->click();
  Settle();
  EXPECT_EQ(shell.state->source(), nullptr);
  EXPECT_EQ(shell.state->loadedVideos().size(), 0u);
  // The hint is back and the cover area gone, the same card as one built from a null source.
  EXPECT_NE(shell.Body()->findChild<QLabel*>(QStringLiteral("metadataHint")), nullptr);
  EXPECT_EQ(shell.Body()->findChild<CoverDropArea*>(), nullptr);
}

// The screen at the window sizes a user meets, grabbed to test-output/screens/: the card, its
// thirteen rows and its cover lie inside the window, the rows beside the cover, not under it.
class MetadataLayoutTest : public ::testing::TestWithParam<QSize> {
 protected:
  static void SetUpTestSuite() { ui::MonoTheme::Install(); }
  // The window size is needed when the shell is constructed, before SetUp() would run; the test
  // parameter can already be read at this point.
  MetadataLayoutTest() : shell(GetParam().width(), GetParam().height()) {}

  // Declared before the shell so that the directory outlives the window using its files.
  TempDir dir;
  Shell shell;
};

TEST_P(MetadataLayoutTest, NothingOverlapsOrLeavesTheWindow) {
  MediaFixture recipe;
  recipe.channels = 6;
  // The narrower window gets the harder name: with no spaces in it, the label can wrap only at the
  // break opportunities the panel puts in.
  const fs::path clip = MakeMediaFixture(
      dir.path(),
      GetParam().width() == 1024 ? "holiday_video_with_a_really_long_name_and_no_spaces_at_all_"
                                   "recorded_2024-07-14_camera_2_take_17_final_final.mkv"
                                 : "holiday video with a long name.mkv",
      recipe);
  shell.state->loadVideo(clip.string());
  ASSERT_TRUE(RunUntil([&] { return shell.state->source() != nullptr; }));
  // Part of the screenshot's name, so that the two window sizes do not overwrite each other's
  // pictures.
  const std::string size =
      std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
  const fs::path shots = fs::current_path() / "test-output" / "screens";
  fs::create_directories(shots);

  // The order matters: the second round drops a cover on the screen the first one has already
  // checked without.
  for (const bool withCover : {false, true}) {
    if (withCover) {
      auto* area = shell.Body()->findChild<CoverDropArea*>();
      ASSERT_NE(area, nullptr);
      dropFiles(area, {writePng(dir / "cover.png", QSize(400, 300), QColor(0x30, 0x90, 0xE0))});
      Settle();
    }
    QWidget* window = shell.window.get();
    // A layout whose minimum size is too large would have pushed the window beyond the requested
    // size.
    EXPECT_EQ(window->size(), GetParam());
    // In a small window the screen scrolls; the card is looked at where a user scrolls to it.
    auto* scroll = shell.Body()->findChild<QScrollArea*>(QStringLiteral("convertScroll"));
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(shell.Body()->findChild<QWidget*>(QStringLiteral("metadataPanel")),
                                0, 0);
    Settle();
    const fs::path shot = shots / ("metadata-panel-" + size + (withCover ? "-cover" : "") + ".png");
    // Saved ahead of the geometry checks, so a layout that fails them leaves a picture to look at.
    EXPECT_TRUE(window->grab().toImage().save(QString::fromStdString(shot.string())));

    auto* panel = shell.Body()->findChild<QWidget*>(QStringLiteral("metadataPanel"));
    ASSERT_NE(panel, nullptr);
    const QRect inWindow(QPoint(0, 0), window->size());
    // Widgets with different parents have positions that cannot be compared directly; mapped to
    // the window, they share one origin.
    auto rectOf = [window](const QWidget* w) {
      return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    };
    EXPECT_TRUE(inWindow.contains(rectOf(panel)));
    const QRect cover = rectOf(shell.Body()->findChild<CoverDropArea*>());
    EXPECT_TRUE(rectOf(panel).contains(cover));
    EXPECT_GE(cover.width(), CoverDropArea::MinSide);
    for (QLabel* label : panel->findChildren<QLabel*>()) {
      // Hidden labels are skipped because their geometry need not be up to date.
      if (!label->isVisible() || cover.contains(rectOf(label))) {
        continue;  // the placeholder's own words
      }
      SCOPED_TRACE(label->text().toStdString());
      EXPECT_TRUE(rectOf(panel).contains(rectOf(label)));
      EXPECT_FALSE(rectOf(label).intersects(cover));
      // A wrapped label needs more height the narrower it gets, so it is measured at its actual
      // width. heightForWidth() is not positive for a label without wrapping, and the size hint is
      // used then. A label lower than this would cut off its text.
      EXPECT_GE(label->height(), label->heightForWidth(label->width()) > 0
                                     ? label->heightForWidth(label->width())
                                     : label->sizeHint().height());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, MetadataLayoutTest,
                         ::testing::Values(QSize(1280, 800), QSize(1024, 640)));

}  // namespace
}  // namespace reelcraft
