#pragma once

// File names cross from Qt to the core as the bytes the system gave. A file name on Linux
// need not be UTF-8; a trip through QString would turn such bytes into U+FFFD and name a
// file that does not exist. Only the widgets show names with replacement characters.
//
// Thread contract: pure functions, any thread.

#include <string>

#include <QUrl>

namespace reelcraft {

// The local path of a "file" URL as bytes: the URL's path with its percent escapes decoded
// (a drop's text/uri-list carries the name's bytes percent-encoded).
std::string localPathOf(const QUrl& url);

}  // namespace reelcraft
