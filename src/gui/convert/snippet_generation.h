#pragma once

// "Generate Snippet": a 20-second clip of the shown source with the form's settings, made on
// a background task of the application state, its outcome shown in a dialog.
//
// Thread contract: called on the GUI thread; the run works on copies of the source and the
// settings taken at the call and reaches the GUI only through posted steps.

namespace reelcraft {

class convertScreenState;

// Without a source, the "Snippet" dialog says "Load a video first.". A re-encode shows the
// "Generating Snippet" dialog until the run ends; its Cancel, like the application's shutdown,
// kills ffmpeg and removes the partial snippet, and no outcome dialog follows. Each call is a
// run of its own, with its own dialog and cancel. An output folder that is missing or cannot
// be written to is refused at once in the error dialog. "Snippet Created" offers "Play" (the
// snippet in the outside player's window) and "Open Folder" beside "OK". After a re-encode,
// the same task then measures the snippet's SSIM against its stretch of the source and the
// screen shows it beside the size estimate, or "Quality: not measured (<why>)" when the
// measurement failed or timed out; a stream copy clears the score.
void generateSnippet(convertScreenState& state);

}  // namespace reelcraft
