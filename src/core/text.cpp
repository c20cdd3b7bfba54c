#include "core/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <locale.h>
#include <wctype.h>

namespace reelcraft::utils {
namespace {

constexpr bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Decodes one UTF-8 sequence at the start of `text`. Returns the code point and its length,
// or length 0 for a malformed, overlong, surrogate or out-of-range sequence.
struct Decoded {
  char32_t rune = 0;
  // Zero alone marks a failure: a NUL byte decodes to rune 0 with length 1.
  std::size_t length = 0;
};

// Needs a non-empty `text`, since the lead byte is read unchecked. That byte gives the length, the
// first payload bits and the smallest value the length may carry; each continuation byte then adds
// six bits. For C3 A9 that is 0x03, then (0x03 << 6) | 0x29 = 0xE9.
Decoded decodeRune(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t length = 0;
  char32_t rune = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    rune = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    rune = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    rune = lead & 0x07;
    minimum = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length) {
    return {};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return {};
    }
    rune = (rune << 6) | (byte(i) & 0x3F);
  }
  // C0 AF decodes to 0x2F, below the two-byte minimum of 0x80, and is refused; accepting it would
  // let ToLowerUnicode write back a different, shorter byte sequence.
  if (rune < minimum || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) {
    return {};
  }
  return {rune, length};
}

// Does not check `rune`, so it must be a valid code point. U+20AC takes the three-byte branch:
// 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C, giving E2 82 AC.
void appendUtf8(std::string& out, char32_t rune) {
  const auto put = [&out](char32_t bits) { out += static_cast<char>(bits); };
  if (rune < 0x80) {
    put(rune);
  } else if (rune < 0x800) {
    put(0xC0 | (rune >> 6));
    put(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    put(0xE0 | (rune >> 12));
    put(0x80 | ((rune >> 6) & 0x3F));
    put(0x80 | (rune & 0x3F));
  } else {
    put(0xF0 | (rune >> 18));
    put(0x80 | ((rune >> 12) & 0x3F));
    put(0x80 | ((rune >> 6) & 0x3F));
    put(0x80 | (rune & 0x3F));
  }
}

// The C library's UTF-8 locale carries Unicode's case tables. It is opened once and kept,
// independent of the process's own locale; null when the system lacks it.
locale_t utf8Locale() {
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

// ASCII is mapped here without the locale, so it works even when the system has none; other code
// points then come back unchanged.
char32_t lowerRune(char32_t rune) {
  if (rune < 0x80) {
    return rune >= 'A' && rune <= 'Z' ? rune - 'A' + 'a' : rune;
  }
  const locale_t locale = utf8Locale();
  if (locale == locale_t{}) {
    return rune;
  }
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(rune), locale));
}

// Code points that are valid but not printable: controls, format characters, separators
// other than the ASCII space, private use and noncharacters. Unassigned code points are not
// listed and pass as printable.
struct Range {
  char32_t first;
  char32_t last;
};
constexpr std::array kUnprintable{
    Range{0x0000, 0x001F},   Range{0x007F, 0x00A0},    Range{0x00AD, 0x00AD},
    Range{0x0600, 0x0605},   Range{0x061C, 0x061C},    Range{0x06DD, 0x06DD},
    Range{0x070F, 0x070F},   Range{0x08E2, 0x08E2},    Range{0x1680, 0x1680},
    Range{0x180E, 0x180E},   Range{0x2000, 0x200F},    Range{0x2028, 0x202F},
    Range{0x205F, 0x206F},   Range{0x3000, 0x3000},    Range{0xE000, 0xF8FF},
    Range{0xFDD0, 0xFDEF},   Range{0xFEFF, 0xFEFF},    Range{0xFFF0, 0xFFFB},
    Range{0x110BD, 0x110BD}, Range{0x110CD, 0x110CD},  Range{0x13430, 0x1343F},
    Range{0x1BCA0, 0x1BCA3}, Range{0x1D173, 0x1D17A},  Range{0xE0001, 0xE0001},
    Range{0xE0020, 0xE007F}, Range{0xF0000, 0x10FFFF},
};

// Depends on kUnprintable being in ascending order: the first range that starts above `rune` ends
// the search. U+00E9 passes the three ranges up to 0x00AD and stops at 0x0600 as printable.
bool isPrintable(char32_t rune) {
  if ((rune & 0xFFFE) == 0xFFFE) {
    return false;  // U+xxFFFE and U+xxFFFF are noncharacters in every plane
  }
  for (const Range& range : kUnprintable) {
    if (rune < range.first) {
      return true;
    }
    if (rune <= range.last) {
      return false;
    }
  }
  return true;
}

// Writes the lowest `digits` hex digits, zero-padded; higher bits of `value` are dropped. 0x1B
// with 2 digits gives 1b.
void appendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out += kHexDigits[(value >> shift) & 0xF];
  }
}

// The letter of a one-character backslash escape, or 0 when the control has none.
char escapeLetter(char32_t rune) {
  switch (rune) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\v':
      return 'v';
    default:
      return 0;
  }
}

void appendEscaped(std::string& out, char32_t rune) {
  if (const char letter = escapeLetter(rune); letter != 0) {
    out += '\\';
    out += letter;
    return;
  }
  if (rune < 0x80) {
    out += "\\x";
    appendHex(out, rune, 2);
  } else if (rune < 0x10000) {
    out += "\\u";
    appendHex(out, rune, 4);
  } else {
    out += "\\U";
    appendHex(out, rune, 8);
  }
}

// Quote's escapes into `out`; `quote` escapes the double quote as well.
void appendEscapedText(std::string& out, std::string_view text, bool quote) {
  while (!text.empty()) {
    const Decoded decoded = decodeRune(text);
    if (decoded.length == 0) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text.front()), 2);
      text.remove_prefix(1);
      continue;
    }
    if ((quote && decoded.rune == '"') || decoded.rune == '\\') {
      out += '\\';
      out += static_cast<char>(decoded.rune);
    } else if (isPrintable(decoded.rune)) {
      out.append(text.substr(0, decoded.length));
    } else {
      appendEscaped(out, decoded.rune);
    }
    text.remove_prefix(decoded.length);
  }
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && isAsciiSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isAsciiSpace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view LastNonEmptyLine(std::string_view text) {
  // A line end leaves an empty piece behind it, which is skipped: "a\nb\r\n" is cut at the last
  // \n, then at \r, and the third pass returns "b". Each cut drops its terminator, so the text
  // shrinks on every pass.
  while (!text.empty()) {
    const std::size_t cut = text.find_last_of("\r\n");
    const std::string_view line =
        TrimSpace(cut == std::string_view::npos ? text : text.substr(cut + 1));
    if (!line.empty()) {
      return line;
    }
    if (cut == std::string_view::npos) {
      break;
    }
    text = text.substr(0, cut);
  }
  return {};
}

std::string FailureWithLastLine(std::string_view error, std::string_view written) {
  std::string text(error);
  if (const std::string_view last = LastNonEmptyLine(written); !last.empty()) {
    text.append(": ").append(last);
  }
  return text;
}

std::string ShellQuote(std::string_view arg) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
  };
  if (!arg.empty() && std::all_of(arg.begin(), arg.end(), plain)) {
    return std::string(arg);
  }
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
      // added and the string opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string ShellCommandLine(std::span<const std::string> argv) {
  std::string line;
  for (const std::string& arg : argv) {
    // An empty line means no argument has been written yet, because ShellQuote returns two quote
    // characters even for an empty one.
    if (!line.empty()) {
      line += ' ';
    }
    line += ShellQuote(arg);
  }
  return line;
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

std::string ToLowerUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Decoded decoded = decodeRune(text);
    if (decoded.length == 0) {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    appendUtf8(out, lowerRune(decoded.rune));
    text.remove_prefix(decoded.length);
  }
  return out;
}

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  appendEscapedText(out, text, true);
  out += '"';
  return out;
}

void AppendUnprintableEscaped(std::string& out, std::string_view text) {
  // Log lines are mostly plain ASCII: that part goes over as it is, in one append, and only
  // from the first byte that may need an escape on is the text decoded.
  const auto plainEnd = std::find_if(text.begin(), text.end(),
                                     [](char c) { return c < 0x20 || c >= 0x7F || c == '\\'; });
  const auto plain = static_cast<std::size_t>(plainEnd - text.begin());
  out.append(text.substr(0, plain));
  appendEscapedText(out, text.substr(plain), false);
}

std::string FirstNonEmpty(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    if (!TrimSpace(text).empty()) {
      return text;
    }
  }
  return "--";
}

std::string JoinTexts(std::span<const std::string> texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Goes by index, not by whether `out` is empty, so that a leading empty text still gets its
    // separator: "" and "a" with "," give ",a".
    if (i > 0) {
      out += separator;
    }
    out += texts[i];
  }
  return out;
}

std::string ListText(const std::vector<std::string>& items) {
  // Appended to a string that starts as "[" rather than "[" + ...: g++ 12 at -O2 warns
  // falsely (-Wrestrict) on a literal on the left of operator+.
  std::string text(1, '[');
  return text.append(JoinTexts(items, " ")).append("]");
}

}  // namespace reelcraft::utils
