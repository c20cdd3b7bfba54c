#pragma once

// What a run can know, before ffmpeg starts, about whether it could end at all: the folder
// must take a new file, and the final rename must be able to make the output's name. A
// refusal gives the words the failing step itself would give later, after the whole
// conversion: "cannot write in <folder>: <reason>" (the staged file cannot be made) and
// "cannot rename <staged> to <output>: File name too long" or "…: Is a directory".
//
// Thread contract: stateless; the file system is looked at when called.

#include <string>

#include "core/error.h"

namespace reelcraft {

// Fails with "cannot write in <folder>: <system's reason>" when this process cannot create
// files in the output's folder (missing, not a folder, no permission, a read-only or
// immutable folder).
Status checkOutputFolderWritable(const std::string& outputPath);

// Fails with "cannot rename <stagedPath> to <outputPath>: <reason>" for what would make that
// rename fail whatever the run writes: a name longer than the folder's file system takes
// (NAME_MAX by pathconf, counted in bytes) or a directory at the output path.
Status checkRenameTarget(const std::string& stagedPath, const std::string& outputPath);

// Both, for a question asked before a run has a staged file: the name is then given as
// "<outputPath>: <reason>". The questions use it to ask nothing about an output that no run
// could make; the run itself then says why.
Status checkOutputTarget(const std::string& outputPath);

}  // namespace reelcraft
