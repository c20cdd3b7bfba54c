#pragma once

// A small command-line flag parser for boolean flags in the usual single-dash style:
// "-name", "--name", "-name=value". Parsing stops at the first argument that is not a flag,
// or after "--", which is consumed; a lone "-" is not a flag.
//
// Thread contract: a FlagSet is owned by the caller and used from one thread.

#include <string>
#include <vector>

namespace reelcraft {

class FlagSet {
 public:
  enum class Outcome {
    kParsed,  // flags set, `args` holds what follows them
    kHelp,    // -h, -help or --help was given: show the summary, exit status 0
    kError,   // `error` says what was wrong: show it and the summary, exit status 2
  };

  struct Result {
    Outcome outcome = Outcome::kParsed;
    std::string error;              // e.g. "flag provided but not defined: -x"
    std::vector<std::string> args;  // the arguments behind the flags
  };

  // `program` names the executable in the summary ("Usage of <program>:").
  explicit FlagSet(std::string program);

  // Registers a boolean flag; `target` keeps its default and is set while parsing.
  void Bool(std::string name, bool* target, std::string usage);

  Result Parse(const std::vector<std::string>& args);

  // "Usage of <program>:" and one entry per flag, each line ending in a line feed.
  std::string Summary() const;

 private:
  struct BoolFlag {
    std::string name;
    bool* target;
    std::string usage;
  };

  const BoolFlag* find(const std::string& name) const;

  std::string program_;
  std::vector<BoolFlag> flags_;
};

// The boolean spellings the parser accepts: 1 t T TRUE true True, 0 f F FALSE false False.
bool ParseBoolText(const std::string& text, bool* value);

}  // namespace reelcraft
