#pragma once

// How a run ends onto a name that is still its own. A run may replace only what it was
// allowed to replace: nothing at all, unless the user answered "Replace" about a file, and
// then only that very file (the same device and inode as when the user was asked). Anything
// else found at the output when the run ends (a file the user made meanwhile, another run's
// finished output) stays as it is, and the run takes the next free name instead:
// "<name>-2<ext>", "<name>-3<ext>", ….
//
// Thread contract: stateless functions; the file system is looked at when they are called.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/convert/output_guard.h"
#include "core/error.h"
#include "core/queue/config_value.h"

namespace reelcraft {

// Which file an entry is: its device and inode, and its birth time where the file system
// keeps one (0 where not), so that a new file that was given a freed inode number is not
// taken for the old one.
struct fileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t bornNanos = 0;

  bool operator==(const fileStamp&) const = default;
  // "<device>:<inode>:<birth>", as a job's map keeps it.
  std::string Text() const;
  static std::optional<fileStamp> Parse(std::string_view text);
};

// The entry at `path` itself (a link is not followed: a rename replaces the link), or none
// when nothing is there.
std::optional<fileStamp> stampOf(const std::string& path);

// A job's map with the file its user agreed to replace ("replaceOutput"), and that file read
// back; none when the map has no such entry (nothing may be replaced).
queue::ConfigMap withReplaceableOutput(const queue::ConfigMap& config, const fileStamp& file);
std::optional<fileStamp> replaceableOutput(const queue::ConfigMap& config);

// "<output without ext>-<number><ext>" for a number from 2 on; the output itself for 1.
std::string numberedOutputName(const std::string& outputPath, int number);

// Where a run's output went, and whether that is another name than its own.
struct committedOutput {
  std::string path;
  bool renamed = false;  // the own name was taken: `path` is a numbered one
};

// Renames the staged file onto its output when the output is still the run's own: nothing is
// there, or the file there is `replaceable`. Otherwise onto the first free numbered name,
// replacing nothing (stagedOutput::CommitToFreeName). Fails as the commit does.
Expected<committedOutput> commitOwnOutput(stagedOutput& staged, std::string_view what,
                                          const std::optional<fileStamp>& replaceable);

}  // namespace reelcraft
