#pragma once

// What the error and information dialogs share: a message of any length that never pushes
// its dialog past the screen. A message that fits as wrapped words shows as a label; one
// that does not (a long list of file names, a name wider than the dialog) shows in a
// read-only text area that wraps anywhere and scrolls, so the buttons below it stay in view.
//
// Thread contract: GUI thread only.

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStyle>

class QBoxLayout;
class QDialog;
class QWidget;

namespace reelcraft {

// A dialog over `parent`, not modal: a window of its own, closed with the parent's window and
// deleted when closed, with the given object name and title.
QDialog* newMessageDialog(QWidget* parent, const QString& objectName, const QString& title);

// The message view for a dialog `width` wide, named `objectName`: a wrapped label when the
// message fits that width in at most `maxHeight` pixels, else a read-only text area.
QWidget* newMessageView(const QString& message, const QString& objectName, int width, int maxHeight,
                        QWidget* parent);
bool isScrollingMessageView(const QWidget* view);

// Adds to `layout` the row of a message dialog `width` wide: the style's `icon` at the top
// left and the message view (named `objectName`) beside it, at most half of `room` tall.
// Returns whether the message scrolls.
bool addIconMessageRow(QDialog* dialog, QBoxLayout* layout, QStyle::StandardPixmap icon,
                       const QString& message, const QString& objectName, int width, QSize room);

// The room a dialog over `parent` may take: the available geometry of the parent's screen,
// less an allowance for the window manager's frame.
QSize dialogRoom(const QWidget* parent);

// The inner width of `layout` in a dialog `width` wide.
int contentWidth(const QBoxLayout* layout, int width);

// Sizes the dialog to `preferred`, at least as tall as its content needs at that width and
// never beyond `room`, shows it and gives it the keyboard's focus, on its default button. It
// stands `offset` away from where the toolkit places it, kept on the screen.
void showWithin(QDialog* dialog, QSize preferred, QSize room, QPoint offset = {});

}  // namespace reelcraft
