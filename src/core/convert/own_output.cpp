#include "core/convert/own_output.h"

#include <charconv>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "core/paths.h"

namespace reelcraft {

namespace {

constexpr std::string_view kReplaceKey = "replaceOutput";

bool parseNumber(std::string_view text, std::uint64_t& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && !text.empty();
}

}  // namespace

std::string fileStamp::Text() const {
  return fmt::format("{}:{}:{}", device, inode, bornNanos);
}

std::optional<fileStamp> fileStamp::Parse(std::string_view text) {
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  fileStamp stamp;
  if (second == std::string_view::npos || !parseNumber(text.substr(0, first), stamp.device) ||
      !parseNumber(text.substr(first + 1, second - first - 1), stamp.inode) ||
      !parseNumber(text.substr(second + 1), stamp.bornNanos)) {
    return std::nullopt;
  }
  return stamp;
}

std::optional<fileStamp> stampOf(const std::string& path) {
  struct statx info {};
  if (path.empty() ||
      ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info) != 0) {
    return std::nullopt;
  }
  fileStamp stamp{.device = ::makedev(info.stx_dev_major, info.stx_dev_minor),
                  .inode = info.stx_ino};
  if ((info.stx_mask & STATX_BTIME) != 0) {
    stamp.bornNanos =
        static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1'000'000'000U + info.stx_btime.tv_nsec;
  }
  return stamp;
}

queue::ConfigMap withReplaceableOutput(const queue::ConfigMap& config, const fileStamp& file) {
  queue::ConfigEntries entries = config.Entries();
  entries.insert_or_assign(std::string(kReplaceKey), queue::ConfigValue(file.Text()));
  return queue::ConfigMap(std::move(entries));
}

std::optional<fileStamp> replaceableOutput(const queue::ConfigMap& config) {
  const std::optional<std::string> text = config.Text(kReplaceKey);
  return text ? fileStamp::Parse(*text) : std::nullopt;
}

std::string numberedOutputName(const std::string& outputPath, int number) {
  if (number <= 1) {
    return outputPath;
  }
  return fmt::format("{}-{}{}", paths::StripExtension(outputPath), number,
                     paths::Extension(outputPath));
}

Expected<committedOutput> commitOwnOutput(stagedOutput& staged, std::string_view what,
                                          const std::optional<fileStamp>& replaceable) {
  const std::string output = staged.OutputPath();
  // The one file the user agreed to lose, looked at in the folder the run holds (through its
  // descriptor, so a folder renamed meanwhile still has it). Between this look and the rename
  // another file could take its place; that window is the time of two system calls.
  const std::string inHeldFolder = paths::Join(paths::Dir(staged.ToolPath()), paths::Base(output));
  if (replaceable && stampOf(inHeldFolder) == replaceable) {
    if (Status renamed = staged.Commit(what); !renamed) {
      return renamed.error();
    }
    // Where the file is now: in a folder renamed during the run, under the folder's new name.
    return committedOutput{.path = staged.OutputPath()};
  }
  Expected<std::string> saved = staged.CommitToFreeName(
      what, [&output](int number) { return numberedOutputName(output, number); });
  if (!saved) {
    return saved.error();
  }
  // The folder may have been renamed meanwhile: only another file name is a different name.
  const bool renamed = paths::Base(*saved) != paths::Base(output);
  return committedOutput{.path = std::move(*saved), .renamed = renamed};
}

}  // namespace reelcraft
