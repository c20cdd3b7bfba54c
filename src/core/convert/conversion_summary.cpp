/*
 * Reads a finished ffmpeg argument list back into a short line of text. readCommand splits the
 * list once into options, inputs and output path; videoParts, audioPart and containerPart look up
 * what they need in that record, and conversionSummary joins their texts in a fixed order. The
 * source record supplies what the arguments leave open, such as the frame size that enters the
 * filters. Encoder names go back through the choice tables, so an encoder added to
 * buildConvertArgs may need a case here.
 */
#include "core/convert/conversion_summary.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/convert/convert_args.h"
#include "core/convert/filtergraph_shape.h"
#include "core/convert/setting_choices.h"
#include "core/text.h"

namespace reelcraft {
namespace {

constexpr std::string_view kSeparator = " \u00b7 ";

// The options of an ffmpeg command line that take no value.
bool isFlag(std::string_view arg) {
  // An option missing here is read as taking a value and swallows the next argument. Without
  // "-shortest", the "-shortest -f dvd" of a silent DVD would lose its "-f" and with it the
  // "(DVD)" mark.
  return arg == "-y" || arg == "-hide_banner" || arg == "-nostats" || arg == "-shortest" ||
         arg == "-n";
}

// The options and their values, the inputs, and the output path.
struct commandLine {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> inputs;  // "-i" values, with the "-f" given before each
  std::string output;

  // Names match whole, so the cover's "-c:v:1" is not mistaken for "-c:v". The pointer is into
  // this record; nullptr means the option is absent, which differs from an empty value.
  const std::string* find(std::string_view name) const {
    const std::string* found = nullptr;
    for (const auto& [option, value] : options) {
      if (option == name) {
        found = &value;  // the last one counts, as for ffmpeg
      }
    }
    return found;
  }
};

commandLine readCommand(const std::vector<std::string>& args) {
  commandLine cmd;
  if (args.empty()) {
    return cmd;
  }
  cmd.output = args.back();
  std::string inputFormat;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string& arg = args[i];
    if (isFlag(arg) || arg.empty() || arg.front() != '-') {
      continue;
    }
    // The last argument is the output path, never a value: in "-an out.mp4" the option gets an
    // empty text. Stepping past the value keeps one that starts with "-" from being read as an
    // option.
    const std::string value = i + 2 < args.size() ? args[i + 1] : std::string();
    ++i;
    if (arg == "-i") {
      // "-f lavfi -i anullsrc=..." is stored as "lavfi:anullsrc=...", the form audioPart looks
      // for; a plain input keeps just its path.
      if (!inputFormat.empty()) {
        inputFormat += ':';
      }
      inputFormat += value;
      cmd.inputs.push_back(std::move(inputFormat));
      inputFormat.clear();
    } else if (arg == "-f" && i + 1 < args.size() && args[i + 1] == "-i") {
      inputFormat = value;  // the format of the input that follows
    } else {
      // An "-f" not directly before "-i" lands here as the output's format, which containerPart
      // reads.
      cmd.options.emplace_back(arg, value);
    }
  }
  return cmd;
}

// The setting value whose ffmpeg column is `ffmpeg`, or nullptr.
const settingChoice* choiceForFFmpeg(settingChoices choices, std::string_view ffmpeg) {
  for (const settingChoice& c : choices) {
    if (c.ffmpeg == ffmpeg) {
      return &c;
    }
  }
  return nullptr;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

// Hardware rows come first: "h264_nvenc" gives "H.264 (NVENC)". The DVD rules write "mpeg2video",
// which is not among the codec choices, hence its own case. An encoder found nowhere keeps its
// ffmpeg name.
std::string videoEncoderName(std::string_view encoder) {
  for (const hardwareEncoder& row : hardwareEncoders()) {
    if (row.encoder == encoder) {
      return fmt::format("{} ({})", row.videoCodec, upper(row.hardwareAccel));
    }
  }
  if (const settingChoice* family = choiceForFFmpeg(videoCodecChoices(), encoder)) {
    return std::string(family->value);
  }
  if (encoder == "mpeg2video") {
    return "MPEG-2";
  }
  return std::string(encoder);
}

std::string audioEncoderName(std::string_view encoder) {
  if (const settingChoice* codec = choiceForFFmpeg(audioCodecChoices(), encoder)) {
    return std::string(codec->value);
  }
  if (encoder == "ac3") {
    return "AC-3";
  }
  return std::string(encoder);
}

// "192k" -> "192 kb/s", "4M" -> "4 Mb/s", "800000" -> "800000 b/s".
std::string rateText(std::string_view rate) {
  if (!rate.empty() && (rate.back() == 'k' || rate.back() == 'K')) {
    return fmt::format("{} kb/s", rate.substr(0, rate.size() - 1));
  }
  if (!rate.empty() && rate.back() == 'M') {
    return fmt::format("{} Mb/s", rate.substr(0, rate.size() - 1));
  }
  return fmt::format("{} b/s", rate);
}

// 25 -> "25", 29.97002997 -> "29.97".
std::string rateNumber(double fps) {
  std::string text = fmt::format("{:.2f}", fps);
  // Two decimals are always printed, so the point stops the loop before the whole digits: 100 goes
  // "100.00", "100.", "100".
  while (text.back() == '0') {
    text.pop_back();
  }
  if (text.back() == '.') {
    text.pop_back();
  }
  return text;
}

// The order of the tests decides: a CRF hides any bit rate, and "-minrate" is asked before
// "-maxrate" because a list may carry both. The DVD-NTSC list has only "-maxrate" and gives "6000
// kb/s (max 9000 kb/s)".
std::string rateControl(const commandLine& cmd) {
  if (const std::string* crf = cmd.find("-crf")) {
    return "CRF " + *crf;
  }
  const std::string* rate = cmd.find("-b:v");
  if (rate == nullptr) {
    return {};
  }
  if (cmd.find("-minrate") != nullptr) {
    return "CBR " + rateText(*rate);
  }
  if (const std::string* max = cmd.find("-maxrate")) {
    return fmt::format("{} (max {})", rateText(*rate), rateText(*max));
  }
  return "VBR " + rateText(*rate);
}

std::vector<std::string> videoParts(const commandLine& cmd, const videoSource& source) {
  const std::string* encoder = cmd.find("-c:v");
  // The arguments name a video encoder even for a sound file, so the source's frame size is asked
  // first.
  if (source.Width < 1 || source.Height < 1) {
    return {"no video"};
  }
  if (encoder != nullptr && *encoder == "copy") {
    return {"video copied"};
  }
  std::vector<std::string> parts;
  parts.push_back(videoEncoderName(encoder == nullptr ? "libx264" : *encoder));
  if (std::string rate = rateControl(cmd); !rate.empty()) {
    parts.push_back(std::move(rate));
  }
  if (const std::string* pix = cmd.find("-pix_fmt"); pix != nullptr && *pix != "yuv420p") {
    parts.push_back(*pix);
  }
  const std::string* graph = cmd.find("-vf");
  if (graph == nullptr) {
    graph = cmd.find("-filter:v:0");
  }
  const frameShape shape =
      filterGraphShape(graph == nullptr ? std::string_view() : *graph, source.Width, source.Height);
  if (shape.Deinterlaced) {
    parts.emplace_back("deinterlaced");
  }
  if (shape.Width > 0 && shape.Height > 0) {
    parts.push_back(fmt::format("{}\u00d7{}", shape.Width, shape.Height));
  }
  // A rate set by the filters wins over the source's own; a source rate that is zero or not finite
  // is left out.
  if (!shape.FrameRate.empty()) {
    parts.push_back(shape.FrameRate + " fps");
  } else if (source.FrameRate > 0 && std::isfinite(source.FrameRate)) {
    parts.push_back(rateNumber(source.FrameRate) + " fps");
  }
  return parts;
}

std::string audioPart(const commandLine& cmd, const videoSource& source) {
  bool silence = false;
  for (const std::string& input : cmd.inputs) {
    silence = silence || input.starts_with("lavfi:anullsrc");
  }
  // The silent track of a DVD counts as sound although the source has none.
  if (source.AudioCodec.empty() && !silence) {
    return "no audio";
  }
  const std::string* encoder = cmd.find("-c:a");
  if (encoder != nullptr && *encoder == "copy") {
    return "audio copied";
  }
  std::string text = audioEncoderName(encoder == nullptr ? "aac" : *encoder);
  if (const std::string* rate = cmd.find("-b:a")) {
    text += " " + rateText(*rate);
  }
  if (const std::string* channels = cmd.find("-ac")) {
    const settingChoice* layout = choiceForFFmpeg(audioChannelsChoices(), *channels);
    text += " " + (layout != nullptr ? utils::ToLower(layout->value) : *channels + " channels");
  }
  if (const std::string* sampleRate = cmd.find("-ar")) {
    // "48000" gives "48 kHz" and "44100" gives "44.1 kHz"; a text that does not start with a
    // number is shown as it stands.
    char* end = nullptr;
    const double hz = std::strtod(sampleRate->c_str(), &end);
    text += hz > 0 && end != sampleRate->c_str() ? " " + rateNumber(hz / 1000) + " kHz"
                                                 : " " + *sampleRate + " Hz";
  }
  if (silence) {
    text += " (silent)";
  }
  return text;
}

std::string containerPart(const commandLine& cmd) {
  // The folder is cut off first, so that a dot in it is not taken for the extension: "/v.1/clip"
  // gives "no extension".
  const std::size_t slash = cmd.output.find_last_of('/');
  const std::string_view name =
      std::string_view(cmd.output).substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = name.find_last_of('.');
  std::string text = dot == std::string_view::npos || dot + 1 == name.size()
                         ? std::string("no extension")
                         : upper(name.substr(dot + 1));
  if (const std::string* format = cmd.find("-f"); format != nullptr && *format == "dvd") {
    text += " (DVD)";
  }
  return text;
}

}  // namespace

std::string conversionSummary(const std::vector<std::string>& args, const videoSource& source) {
  const commandLine cmd = readCommand(args);
  std::vector<std::string> parts = videoParts(cmd, source);
  parts.push_back(audioPart(cmd, source));
  // The cover is stream "v:1" after a picture and "v:0" when it is the only video output.
  if (const std::string* cover = cmd.find("-disposition:v:1");
      cover != nullptr || cmd.find("-disposition:v:0") != nullptr) {
    parts.emplace_back("cover art");
  }
  parts.push_back(containerPart(cmd));
  return utils::JoinTexts(parts, kSeparator);
}

std::string directConversionSummary(const convertConfig& settings, const videoSource& source) {
  convertInputs inputs = directConvertInputs(settings, source);
  // directConvertInputs marks the record as Direct, which would make buildConvertArgs log, so this
  // has to come before the build.
  inputs.Origin = convertOrigin::Summary;
  return conversionSummary(buildConvertArgs(settings, inputs), source);
}

}  // namespace reelcraft
