#pragma once

// "Generate Snippet": a 20-second clip of the shown source with the form's settings, made on
// a background task of the application state, its outcome shown in a dialog.
//
// Thread contract: called on the GUI thread; the run works on copies of the source and the
// settings taken at the call and reaches the GUI only through posted steps.

namespace reelcraft {

struct appState;

// Without a source, the "Snippet" dialog says "Load a video first.".
void generateSnippet(appState& state);

}  // namespace reelcraft
