#pragma once

// Where the jobs of a batch write: beside each input (or all in one chosen folder), under a name
// that is neither a file already there (the batch never asks whether to replace one) nor the output
// of another of its jobs or of a job already waiting in the queue, so no job replaces a file or
// writes where another one still has to read or write.
//
// Thread contract: batchOutputFor is a pure function; a batchOutputNamer belongs to the one
// thread that names a batch (it looks at the file system when built and on each Next).

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace reelcraft {

// A batch job's output: `path`, and `base`, its file name without ext (the job's "outputBase").
struct batchOutput {
  std::string base;
  std::string path;
};

// The usual output of a batch file: "<name without extension>-converted<ext>" in `folder`
// (the file's own directory when empty), or "<name>-converted-<n><ext>" for a number n from 2
// on.
batchOutput batchOutputFor(std::string_view path, std::string_view ext, int number = 1,
                           std::string_view folder = {});

// Names the outputs of one batch, file after file. A name is taken when something of that
// name exists (a dangling link included), or it is one of the batch's sources, one of
// `reserved` (the outputs of the queue's waiting jobs and of the work under way) or an output
// named before; names count as the same by fileIdentity.
class batchOutputNamer {
 public:
  explicit batchOutputNamer(const std::vector<std::string>& sources,
                            const std::vector<std::string>& reserved = {});

  // The first of batchOutputFor(path, ext, 1, folder), (…, 2, folder), … that is not taken;
  // it is taken from now on.
  batchOutput Next(std::string_view path, std::string_view ext, std::string_view folder = {});

 private:
  std::set<std::string> taken_;
};

}  // namespace reelcraft
