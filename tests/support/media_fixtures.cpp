/*
 * Makes small media files for tests by having ffmpeg encode its own synthetic sources, a test
 * picture and a 440 Hz tone, so no sample files are needed. A recipe is turned into one ffmpeg
 * command line: first the inputs, then the output streams mapped from them, then the output path.
 * When the recipe asks for cover pictures, the finished MP4 is read back into memory and its boxes
 * are reordered so that the covers come first. Failures are thrown as std::runtime_error, with
 * ffmpeg's output in the message when ffmpeg itself failed.
 */
#include "media_fixtures.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "test_support.h"

namespace fs = std::filesystem;

namespace reelcraft::testing {

namespace {

// Trims the six decimals of std::to_string for use in a filter argument: 2.5 goes from "2.500000"
// to "2.5", and 10 from "10.000000" through "10." to "10". The decimal point stops the trimming,
// so zeros of the whole part survive.
std::string number(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
  return text;
}

std::string lowerExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char outside ASCII can have.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Expects the extension with its dot and in lower case, as lowerExtension returns it.
bool isMp4Family(const std::string& ext) {
  return ext == ".mp4" || ext == ".m4v" || ext == ".mov";
}

// Reads a big-endian number, the byte order of MP4. The bounds are not checked here, so the caller
// makes sure that all the bytes lie within data.
std::uint64_t readBE(const std::string& data, size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<size_t>(i)]);
  }
  return value;
}

// One MP4 box: offset counts from the start of the whole file, and size includes the box's own
// header.
struct Box {
  size_t offset;
  size_t size;
  std::string type;
};

// Lists the boxes lying side by side in [begin, end) without descending into them; a container's
// children need another call over its content. Fewer than 8 bytes left at the end cannot hold a
// header and are ignored.
std::vector<Box> readBoxes(const std::string& data, size_t begin, size_t end) {
  std::vector<Box> boxes;
  size_t at = begin;
  while (at + 8 <= end) {
    std::uint64_t size = readBE(data, at, 4);
    // A 32-bit size of 1 means that the real size follows the type as 64 bits, and 0 means that
    // the box runs to the end of the range.
    if (size == 1 && at + 16 <= end) {
      size = readBE(data, at + 8, 8);
    } else if (size == 0) {
      size = end - at;
    }
    // A size below the 8-byte header can't be real, and a size of 0 here would keep the loop from
    // advancing.
    if (size < 8 || at + size > end) {
      throw std::runtime_error("malformed MP4 box at offset " + std::to_string(at));
    }
    boxes.push_back({at, static_cast<size_t>(size), data.substr(at + 4, 4)});
    at += static_cast<size_t>(size);
  }
  return boxes;
}

// The MP4 muxer writes cover pictures into moov/udta after the tracks, and the demuxer
// numbers streams in the order it meets them. Moving udta in front of the first trak makes
// the pictures streams 0..n-1, like files from tools that write the cover first. Box sizes do
// not change, so every chunk offset in the file stays valid.
void moveCoversFirst(const fs::path& file) {
  std::string data = ReadFile(file);
  for (const Box& top : readBoxes(data, 0, data.size())) {
    if (top.type != "moov") {
      continue;
    }
    std::vector<Box> children = readBoxes(data, top.offset + 8, top.offset + top.size);
    auto udta = std::find_if(children.begin(), children.end(),
                             [](const Box& b) { return b.type == "udta"; });
    auto trak = std::find_if(children.begin(), children.end(),
                             [](const Box& b) { return b.type == "trak"; });
    // Nothing to move, or udta already stands before the first trak: the file stays as it is.
    if (udta == children.end() || trak == children.end() || udta < trak) {
      return;
    }
    Box moved = *udta;
    children.erase(udta);
    // The erase invalidated the iterators from udta onwards, end() included, so trak is looked up
    // afresh, and the box was copied beforehand. Children mvhd, trak, trak, udta become mvhd,
    // udta, trak, trak.
    trak = std::find_if(children.begin(), children.end(),
                        [](const Box& b) { return b.type == "trak"; });
    children.insert(trak, moved);
    std::string body;
    for (const Box& child : children) {
      body += data.substr(child.offset, child.size);
    }
    // The body holds the same children in another order, so it replaces exactly as many bytes as
    // it has and nothing after it shifts.
    data.replace(top.offset + 8, body.size(), body);
    WriteFile(file, data);
    return;
  }
  throw std::runtime_error("no moov box in " + file.string());
}

}  // namespace

fs::path MakeMediaFixture(const fs::path& dir, const std::string& fileName,
                          const MediaFixture& recipe) {
  // Absolute, so a name with a leading dash can never reach ffmpeg as an option.
  const fs::path out = fs::absolute(dir / fileName);
  const std::string ext = lowerExtension(out);
  // Checked before ffmpeg runs, since moveCoversFirst can only rearrange a file with a moov box.
  if (recipe.coverPictures > 0 && (!recipe.video || !isMp4Family(ext))) {
    throw std::runtime_error("cover pictures need a video fixture in .mp4, .m4v or .mov");
  }
  if (!recipe.video && !recipe.audio) {
    throw std::runtime_error("a fixture needs a video or an audio stream");
  }

  std::vector<std::string> args{"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  const std::string length = number(recipe.duration);
  // ffmpeg numbers inputs in the order of their -i options, and the -map options below refer to
  // those numbers. With video, sound and two covers, the video is input 0, the sound 1 and the
  // covers 2 and 3.
  int inputs = 0;
  int videoInput = -1;
  int audioInput = -1;
  if (recipe.video) {
    args.insert(args.end(), {"-f", "lavfi", "-i",
                             "testsrc2=size=" + std::to_string(recipe.width) + "x" +
                                 std::to_string(recipe.height) + ":rate=" +
                                 (recipe.rate.empty() ? std::to_string(recipe.fps) : recipe.rate) +
                                 ":duration=" + length});
    videoInput = inputs++;
  }
  if (recipe.audio) {
    args.insert(args.end(), {"-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=" + std::to_string(recipe.sampleRate) +
                                 ":duration=" + length});
    audioInput = inputs++;
  }
  const int firstCoverInput = inputs;
  for (int i = 0; i < recipe.coverPictures; ++i) {
    // One frame each, sized 32(i+1) x 24(i+1) so tests can tell the pictures apart.
    args.insert(args.end(), {"-f", "lavfi", "-i",
                             "testsrc2=size=" + std::to_string(32 * (i + 1)) + "x" +
                                 std::to_string(24 * (i + 1)) + ":rate=1:duration=1"});
    ++inputs;
  }

  // Covers are mapped before the main video, so they are output video streams v:0 to v:n-1 and the
  // main video is v:n. The stream specifier on each option keeps the png codec and the
  // attached_pic mark off the main video.
  for (int i = 0; i < recipe.coverPictures; ++i) {
    const std::string v = "v:" + std::to_string(i);
    args.insert(args.end(), {"-map", std::to_string(firstCoverInput + i) + ":v", "-c:" + v, "png",
                             "-disposition:" + v, "attached_pic"});
  }
  if (recipe.video) {
    const std::string v = "v:" + std::to_string(recipe.coverPictures);
    args.insert(args.end(),
                {"-map", std::to_string(videoInput) + ":v", "-c:" + v, recipe.videoCodec});
    if (recipe.videoCodec == "libx264") {
      args.insert(args.end(), {"-preset:" + v, "ultrafast"});
    }
    if (!recipe.pixelFormat.empty()) {
      args.insert(args.end(), {"-pix_fmt:" + v, recipe.pixelFormat});
    }
    if (recipe.interlaced) {
      args.insert(args.end(), {"-flags:" + v, "+ilme+ildct", "-top:" + v, "1"});
    }
  }
  if (recipe.audio) {
    args.insert(args.end(), {"-map", std::to_string(audioInput) + ":a", "-c:a", recipe.audioCodec,
                             "-ac", std::to_string(recipe.channels)});
  }
  // ffmpeg applies output options to the next file named, so the recipe's extra arguments have to
  // stand before the path.
  args.insert(args.end(), recipe.extraOutputArgs.begin(), recipe.extraOutputArgs.end());
  args.push_back(out.string());

  const RunResult run = RunProgram(args);
  if (run.exitCode != 0) {
    std::string command;
    for (const auto& arg : args) {
      command += (command.empty() ? "" : " ") + arg;
    }
    throw std::runtime_error("ffmpeg failed making " + out.string() + " (exit " +
                             std::to_string(run.exitCode) + "): " + run.err + run.out +
                             "\ncommand: " + command);
  }
  if (recipe.coverPictures > 0) {
    moveCoversFirst(out);
  }
  return out;
}

// The sound is mapped first and the picture after it, and moveCoversFirst is not run, so unlike in
// MakeMediaFixture the cover is not moved to the front.
fs::path MakeSoundWithCoverFixture(const fs::path& dir, const std::string& fileName,
                                   double seconds) {
  const fs::path out = fs::absolute(dir / fileName);
  const RunResult run =
      RunProgram({"ffmpeg",
                  "-hide_banner",
                  "-nostdin",
                  "-loglevel",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=frequency=440:sample_rate=48000:duration=" + number(seconds),
                  "-f",
                  "lavfi",
                  "-i",
                  "testsrc2=size=64x48:rate=1:duration=1",
                  "-map",
                  "0:a",
                  "-c:a",
                  "aac",
                  "-map",
                  "1:v",
                  "-frames:v",
                  "1",
                  "-c:v",
                  "png",
                  "-disposition:v:0",
                  "attached_pic",
                  out.string()});
  if (run.exitCode != 0) {
    throw std::runtime_error("ffmpeg failed making " + out.string() + ": " + run.err + run.out);
  }
  return out;
}

}  // namespace reelcraft::testing
