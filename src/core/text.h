#pragma once

// Text helpers: trimming, lower-casing, joining, and the quoted and list forms used in log
// lines and messages. Pure functions, safe from any thread.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace reelcraft::utils {

// Trims ASCII white space at both ends.
std::string_view TrimSpace(std::string_view text);
// Lower-cases ASCII letters; other bytes are kept.
std::string ToLower(std::string_view text);
// Lower-cases every code point by Unicode's simple case mapping (one code point to one, so
// "ß" stays); bytes that are not UTF-8 are kept as they are.
std::string ToLowerUnicode(std::string_view text);
// The last line of `text` that is not blank, trimmed; "" when there is none. A carriage
// return ends a line too (a tool's progress line rewrites itself with it).
std::string_view LastNonEmptyLine(std::string_view text);
// How a failed outside run explains itself: "<error>: <the last non-blank line of what the
// tool wrote>", or the error alone when it wrote nothing.
std::string FailureWithLastLine(std::string_view error, std::string_view written);
// The first text that is not blank, untrimmed; "--" when there is none.
std::string FirstNonEmpty(const std::vector<std::string>& texts);
// The texts one after another with `separator` between two neighbours.
std::string JoinTexts(std::span<const std::string> texts, std::string_view separator);

// A text in double quotes with backslash escapes (the "%q" form of log lines and messages):
// \a \b \f \n \r \t \v \\ \"; printable UTF-8 kept as is; other ASCII controls and invalid
// UTF-8 bytes as \xHH; other non-printable code points as \uXXXX or \UXXXXXXXX.
std::string Quote(std::string_view text);
// Appends the text with Quote's escapes but without the quotes (a double quote stays as it
// is): what a log line holds of a text, so that no control character, line feed included, and
// no invalid byte of a name reaches the file or a terminal as it is.
void AppendUnprintableEscaped(std::string& out, std::string_view text);
// One argument as a POSIX shell reads it back unchanged: as it is when it holds only letters,
// digits and "%+,-./:=@_" (and is not empty), else in single quotes ('\'' for a quote).
std::string ShellQuote(std::string_view arg);
// The arguments quoted one by one and joined by spaces: a command line to paste in a terminal.
std::string ShellCommandLine(std::span<const std::string> argv);
// A list of texts as "[a b c]" (the "%v" form of a list).
std::string ListText(const std::vector<std::string>& items);

}  // namespace reelcraft::utils
