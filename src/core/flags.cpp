/*
 * Parses boolean command-line flags into variables the caller owns. Bool registers a name with a
 * target pointer, Parse writes through those pointers as it walks the arguments, and Summary
 * prints the registered flags in order of registration. Registration has to come before Parse, and
 * each target must still be alive then.
 */
#include "core/flags.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "core/text.h"

namespace reelcraft {

// Leaves *value untouched when the text matches neither list.
bool ParseBoolText(const std::string& text, bool* value) {
  static constexpr std::array<std::string_view, 6> kTrue{"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse{"0", "f", "F", "FALSE", "false", "False"};
  if (std::find(kTrue.begin(), kTrue.end(), text) != kTrue.end()) {
    *value = true;
    return true;
  }
  if (std::find(kFalse.begin(), kFalse.end(), text) != kFalse.end()) {
    *value = false;
    return true;
  }
  return false;
}

FlagSet::FlagSet(std::string program) : program_(std::move(program)) {}

void FlagSet::Bool(std::string name, bool* target, std::string usage) {
  flags_.push_back(BoolFlag{std::move(name), target, std::move(usage)});
}

// The first match wins, so a name registered twice sets its first target alone. The pointer refers
// into flags_, and a later Bool call may invalidate it.
const FlagSet::BoolFlag* FlagSet::find(const std::string& name) const {
  for (const BoolFlag& flag : flags_) {
    if (flag.name == name) {
      return &flag;
    }
  }
  return nullptr;
}

// Flags accepted before an error or a help request have already been written to their targets;
// nothing is rolled back.
FlagSet::Result FlagSet::Parse(const std::vector<std::string>& args) {
  Result result;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') {
      break;  // the first ordinary argument, a lone "-" included
    }
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {
        ++i;  // "--" ends the flags and is consumed
        break;
      }
    }
    std::string name = arg.substr(dashes);
    // The name has at least one character here, since "-" and "--" have left the loop; this
    // refuses "---x" and "-=x".
    if (name[0] == '-' || name[0] == '=') {
      result.outcome = Outcome::kError;
      result.error = "bad flag syntax: " + arg;
      return result;
    }
    std::string value;
    const size_t eq = name.find('=');
    const bool hasValue = eq != std::string::npos;
    if (hasValue) {
      // The value is copied out before resize cuts it off the name.
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const BoolFlag* flag = find(name);
    if (flag == nullptr) {
      // Help is built in only while no flag of that name is registered.
      if (name == "help" || name == "h") {
        result.outcome = Outcome::kHelp;
        return result;
      }
      result.outcome = Outcome::kError;
      result.error = "flag provided but not defined: -" + name;
      return result;
    }
    // A bare flag means true. A value needs "=": in "-x false", "false" is the first ordinary
    // argument and ends parsing.
    bool on = true;
    if (hasValue && !ParseBoolText(value, &on)) {
      result.outcome = Outcome::kError;
      result.error =
          "invalid boolean value " + utils::Quote(value) + " for -" + name + ": parse error";
      return result;
    }
    *flag->target = on;
  }
  // i now indexes the first argument not consumed, or equals the size, which leaves args empty.
  result.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return result;
}

std::string FlagSet::Summary() const {
  std::string text = "Usage of " + program_ + ":\n";
  for (const BoolFlag& flag : flags_) {
    text += "  -" + flag.name;
    // A one-letter flag keeps its help text on the same line, as in the usual layout.
    text += flag.name.size() == 1 ? "\t" : "\n    \t";
    text += flag.usage;
    text += '\n';
  }
  return text;
}

}  // namespace reelcraft
