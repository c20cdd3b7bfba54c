#pragma once

// The "Generating Snippet" dialog shown while a snippet is re-encoded: a short note and a
// "Cancel" button that stops that snippet. Not modal, so the screen stays usable and several
// snippets can each show their own.
//
// Thread contract: GUI thread only.

#include <functional>

class QDialog;
class QWidget;

namespace reelcraft {

// Shows the dialog over `parent` and returns it. "Cancel", the title bar's close and Escape
// close it and then run `onCancel` once. Close it with closeSnippetProgressDialog when the run
// ends, which does not run `onCancel`.
QDialog* showSnippetProgressDialog(QWidget* parent, std::function<void()> onCancel);

// Closes and deletes the dialog without running its cancel (null does nothing).
void closeSnippetProgressDialog(QDialog* dialog);

}  // namespace reelcraft
