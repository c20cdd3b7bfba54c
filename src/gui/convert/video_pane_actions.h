#pragma once

// What the video pane's cover and open buttons do: take a cover from the picture on show or
// from a chosen image, and open one or several videos.
//
// Thread contract: GUI thread only; the loading they start runs on background tasks.

#include <string>
#include <vector>

#include "gui/convert/video_pane.h"

namespace reelcraft {

class convertScreenState;

// "⌾": the picture on show becomes a new cover file, handed to onCover; a failure shows in
// an error dialog and changes nothing.
void coverFromCurrentPicture(convertScreenState& state, const coverChangedFunc& onCover);

// "⬆": a dialog offering .png, .jpg and .jpeg files; the chosen one is imported as
// importCoverFile does. Cancel does nothing.
void importCoverFromDialog(convertScreenState& state, coverChangedFunc onCover);

// Copies the picture at `path` into a new cover file on a background task, so that a large or
// slow file never holds up the window, and hands it to onCover on the GUI thread; a refusal
// shows in the "Cover Import Failed" dialog. The result counts only while no other cover was
// chosen and the screen has not changed meanwhile; a stale one is dropped with its copy.
void importCoverFile(convertScreenState& state, const std::string& path, coverChangedFunc onCover);

// "Open File…": one chosen file is loaded on a background task.
void openVideoFromDialog(convertScreenState& state);

// "Add Multiple…": the chosen files join the loaded videos.
void addVideosFromDialog(convertScreenState& state);

// The loaded videos followed by `paths`, each path once (the first occurrence kept), loaded
// behind the loading dialog; the videos loaded already are taken as they are.
void addToLoadedVideos(convertScreenState& state, const std::vector<std::string>& paths);

}  // namespace reelcraft
