// The word-wrapped label that remembers its sizes: after any change its size depends on, it
// answers as a plain QLabel with the same text and settings would, never with a size it
// remembered from before.

#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QLabel>
#include <QString>

#include <gtest/gtest.h>

#include "gui/ui/theme.h"
#include "gui/ui/wrapped_label.h"

namespace reelcraft::ui {
namespace {

// The widths a layout asks about, narrow enough that the texts below wrap.
const std::vector<int> kWidths = {40, 90, 160, 90, 40, 400};

void expectSameSizes(const WrappedLabel& label, const QLabel& plain) {
  EXPECT_EQ(label.sizeHint(), plain.sizeHint());
  EXPECT_EQ(label.minimumSizeHint(), plain.minimumSizeHint());
  for (int width : kWidths) {
    EXPECT_EQ(label.heightForWidth(width), plain.heightForWidth(width)) << "at " << width;
  }
}

struct change {
  std::string name;
  std::function<void(QLabel&)> apply;
};

TEST(WrappedLabelTest, SizesFollowEveryChangeTheyDependOn) {
  MonoTheme::Install();
  const QString start = QStringLiteral("H.264 · CRF 23 · 1280×720");
  const std::vector<change> changes = {
      {"longer text",
       [](QLabel& l) {
         l.setText(
             QStringLiteral("H.264 · CRF 23 · 1280×720 · 25 fps · AAC 192 kb/s · MP4 and more"));
       }},
      {"shorter text", [](QLabel& l) { l.setText(QStringLiteral("Copy")); }},
      {"bigger font",
       [](QLabel& l) {
         QFont f = l.font();
         f.setPointSizeF(f.pointSizeF() * 2);
         l.setFont(f);
       }},
      {"margin", [](QLabel& l) { l.setMargin(7); }},
      {"indent", [](QLabel& l) { l.setIndent(12); }},
      {"contents margins", [](QLabel& l) { l.setContentsMargins(3, 4, 5, 6); }},
      {"selectable", [](QLabel& l) { l.setTextInteractionFlags(Qt::TextSelectableByMouse); }},
      {"no wrapping", [](QLabel& l) { l.setWordWrap(false); }},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.name);
    WrappedLabel label(start);
    QLabel plain(start);
    plain.setTextFormat(Qt::PlainText);
    plain.setWordWrap(true);
    // Asked first, so that the label has sizes to remember.
    expectSameSizes(label, plain);
    c.apply(label);
    c.apply(plain);
    expectSameSizes(label, plain);
  }
}

}  // namespace
}  // namespace reelcraft::ui
