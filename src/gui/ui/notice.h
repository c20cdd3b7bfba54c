#pragma once

// A short notice that goes by itself: a line of words in a small light box just above the
// control it is about, inside that control's window, gone after a few seconds. For a
// confirmation that needs no answer ("ffmpeg command copied to clipboard"), where a dialog
// would only be one more thing to dismiss. It takes no focus and lets clicks through; a
// screen reader is told of it as an alert.
//
// Thread contract: GUI thread only.

#include <chrono>

#include <QString>

class QWidget;

namespace reelcraft::ui {

// How long a notice shows.
inline constexpr std::chrono::milliseconds NoticeTime{2500};

// Shows `text` above `anchor`, named "notice". A notice still showing in that window takes the
// new words, moves to the new anchor and shows for the full time again.
void ShowNotice(QWidget* anchor, const QString& text);

}  // namespace reelcraft::ui
