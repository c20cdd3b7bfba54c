#pragma once

// The pipes between this process and a child: making them close-on-exec and out of the
// standard descriptors' way, reading them without ever blocking on a pipe a grandchild holds
// open, and writing a child's standard input without dying of SIGPIPE.
//
// Internal to the process code. Thread contract: plain functions on descriptors; a
// descriptor is used by one thread at a time.

#include <functional>
#include <span>
#include <string_view>

#include "core/process.h"

namespace reelcraft::process::detail {

// Where the bytes read from a pipe go.
using ChunkSink = std::function<void(std::string_view)>;

// Closes the descriptor if it is open and marks it closed (-1).
void closeFd(int& fd);

void setNonBlocking(int fd);

// The pipes a command asks for, and the one that reports a failed start. The parent keeps
// in[1], out[0], err[0] and report[0]; the child is given the other ends, which the parent
// closes once the child is spawned. Whatever is still open when the object goes is closed.
struct ChildPipes {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int report[2] = {-1, -1};

  ChildPipes() = default;
  ChildPipes(const ChildPipes&) = delete;
  ChildPipes& operator=(const ChildPipes&) = delete;
  ~ChildPipes();

  // Makes the pipes for the command's input, output and error settings, and the report pipe.
  // On failure errno tells why, and outputFailed says whether it was the standard-output pipe.
  bool Open(const Command& command, bool& outputFailed);
  void CloseChildEnds();
};

// Reads one chunk of at most buffer.size() bytes from a non-blocking pipe into the sink.
// False, with the pipe closed, once it is at its end or fails.
bool readChunk(int& fd, std::span<char> buffer, const ChunkSink& sink);

// Reads what the pipe holds at this moment and no more, then closes it: after a child's exit
// everything it wrote is in the pipe already, while a grandchild may keep the write end open
// and keep writing. Does nothing for a closed pipe.
void drainAndClose(int& fd, std::span<char> buffer, const ChunkSink& sink);

// True when the pipe holds bytes to read now.
bool hasBytesWaiting(int fd);

// Writes all of data, blocking while the pipe is full; false once the reader is gone. A
// SIGPIPE raised by the write is taken back, so the calling thread never dies of it.
bool writeAll(int fd, std::string_view data);

}  // namespace reelcraft::process::detail
