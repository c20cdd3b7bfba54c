/*
 * Finds out what the local ffmpeg can encode by running it: one run lists the encoders, then each
 * hardware family with a device to open gets test encodes until one passes. checkMachineEncoders
 * drives this and fills a machineEncoders, whose usable() then answers for each setting without
 * starting a process. Codecs are judged by the list alone and acceleration by a passed test. The
 * list has to be filled first, because testFamily skips encoders that are not in it.
 */
#include "core/convert/encoder_check.h"

#include <utility>

#include "core/convert/setting_choices.h"
#include "core/logging.h"
#include "core/process.h"
#include "core/text.h"

namespace reelcraft {
namespace {

// The ffmpeg column of a choice: the encoder (or the hardware device) it needs; "" or "copy"
// for one that needs none.
std::string_view needed(encoderSetting setting, std::string_view value) {
  switch (setting) {
    case encoderSetting::VideoCodec:
      return ffmpegFor(videoCodecChoices(), value, "");
    case encoderSetting::AudioCodec:
      return ffmpegFor(audioCodecChoices(), value, "");
    case encoderSetting::HardwareAccel:
      return ffmpegFor(hardwareAccelChoices(), value, "");
  }
  // Reached only by a value outside the enum; the empty need makes usable() answer true.
  return "";
}

// How long the encoder list may take: it starts ffmpeg and prints, nothing more.
constexpr std::chrono::seconds kListDeadline{15};

// Why a run failed, in a few words: its status and ffmpeg's first word on it, which names the
// cause ("Cannot load libcuda.so.1"), without the "[context @ 0x…]" it starts with (the last
// lines only say which option failed).
std::string failureText(const process::Result& result) {
  std::string_view said = utils::TrimSpace(result.err);
  // With a single line find gives npos, and substr then keeps the whole text.
  said = utils::TrimSpace(said.substr(0, said.find('\n')));
  if (said.starts_with('[')) {
    // "[enc @ 0x55] Cannot open" becomes "Cannot open"; a line without "] " stays whole.
    if (const std::size_t close = said.find("] "); close != std::string_view::npos) {
      said = utils::TrimSpace(said.substr(close + 1));
    }
  }
  // With nothing from ffmpeg the status stands alone, without a trailing colon.
  if (said.empty()) {
    return result.error;
  }
  return result.error + ": " + std::string(said);
}

// Tests one family; its first encoder that works, or nullopt with every failure in `why`.
std::optional<std::string> testFamily(const machineEncoders& found, std::string_view family,
                                      std::string& why, const std::stop_token& stop,
                                      std::chrono::milliseconds deadline) {
  for (const std::string& encoder : hardwareTestEncoders(family)) {
    // `why` is incomplete after a stop, so the caller must check the token before it takes nullopt
    // for a failed family.
    if (stop.stop_requested()) {
      return std::nullopt;
    }
    if (!why.empty()) {
      why += "; ";
    }
    // An encoder missing from the list is recorded as a failure without the cost of starting
    // ffmpeg.
    if (!found.hasEncoder(encoder)) {
      why += encoder + ": not in this ffmpeg";
      continue;
    }
    process::Command command{.argv = hardwareTestCommand(family, encoder),
                             .output = process::Output::Discard,
                             .errorOutput = process::ErrorOutput::Capture,
                             .errorTailBytes = 2048};
    // The deadline starts anew for each encoder, so a family with three of them may take three
    // times the limit.
    const process::Result result = process::Run(command, stop, process::DeadlineIn(deadline));
    if (result.ok()) {
      return encoder;
    }
    why += encoder + ": " + failureText(result);
  }
  return std::nullopt;
}

}  // namespace

bool machineEncoders::usable(encoderSetting setting, std::string_view value) const {
  const std::string_view need = needed(setting, value);
  if (need.empty() || need == "copy") {
    return true;
  }
  // workingHardware holds the stored values, not ffmpeg's device names, so the lookup takes
  // `value` rather than `need`.
  if (setting == encoderSetting::HardwareAccel) {
    return workingHardware.contains(value);
  }
  return hasEncoder(need);
}

std::set<std::string, std::less<>> parseEncoderList(std::string_view text) {
  std::set<std::string, std::less<>> names;
  bool inTable = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a newline leaves the text empty here, which ends the loop after that
    // line is handled.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::string_view trimmed = utils::TrimSpace(line);
    // The legend above the dashes has the shape of rows (" V..... = Video") and would add "=" as
    // an encoder name if it were read.
    if (!inTable) {
      inTable = trimmed.starts_with("------");
      continue;
    }
    // " V....D libx264   libx264 H.264 / AVC ...": the flags, the name, the description.
    const std::size_t flagsEnd = trimmed.find_first_of(" \t");
    if (flagsEnd == std::string_view::npos) {
      continue;
    }
    const std::string_view rest = utils::TrimSpace(trimmed.substr(flagsEnd));
    const std::string_view name = rest.substr(0, rest.find_first_of(" \t"));
    if (!name.empty()) {
      names.emplace(name);
    }
  }
  return names;
}

std::vector<std::string> hardwareTestEncoders(std::string_view hardwareAccel) {
  std::vector<std::string> encoders;
  for (const hardwareEncoder& row : hardwareEncoders()) {
    if (row.hardwareAccel == hardwareAccel) {
      encoders.emplace_back(row.encoder);
    }
  }
  // A family without an encoder of its own still has its device opened by the test command, so a
  // software encoder is enough to give that command something to run.
  if (encoders.empty()) {
    encoders.emplace_back(ffmpegFor(videoCodecChoices(), videoCodecChoices().front().value, ""));
  }
  return encoders;
}

std::vector<std::string> hardwareTestCommand(std::string_view hardwareAccel,
                                             std::string_view encoder) {
  // At log level "error" the captured text holds no banner or progress, so the first line that
  // failureText picks is an error message.
  return {"ffmpeg",
          "-nostdin",
          "-hide_banner",
          "-loglevel",
          "error",
          "-init_hw_device",
          std::string(ffmpegFor(hardwareAccelChoices(), hardwareAccel, hardwareAccel)),
          "-f",
          "lavfi",
          "-i",
          "color=c=black:s=256x256:r=25",
          "-frames:v",
          "1",
          "-c:v",
          std::string(encoder),
          "-f",
          "null",
          "-"};
}

std::optional<machineEncoders> checkMachineEncoders(const std::stop_token& stop,
                                                    std::chrono::milliseconds testDeadline) {
  const process::Result list = process::Run({.argv = {"ffmpeg", "-hide_banner", "-encoders"},
                                             .output = process::Output::Capture,
                                             .errorOutput = process::ErrorOutput::Capture,
                                             .errorTailBytes = 2048},
                                            stop, process::DeadlineIn(kListDeadline));
  machineEncoders found;
  if (list.ok()) {
    found.listed = parseEncoderList(list.out);
  }
  // A failed start, a stop during the listing and output without a table all end here, since each
  // leaves the set empty.
  if (found.listed.empty()) {
    logging::Debug(logging::FFMPEG, "encoder check failed: %s",
                   list.ok() ? std::string("no encoders listed") : failureText(list));
    return std::nullopt;
  }
  logging::Debug(logging::FFMPEG, "encoder check: %d encoders listed",
                 static_cast<int>(found.listed.size()));
  for (const settingChoice& choice : hardwareAccelChoices()) {
    // A choice without a device has nothing to test, and usable() accepts it without an entry in
    // workingHardware.
    if (choice.ffmpeg.empty()) {
      continue;
    }
    std::string why;
    const std::optional<std::string> works =
        testFamily(found, choice.value, why, stop, testDeadline);
    // Checked before the result is used: a test killed by the stop looks like a failure and would
    // be logged as missing hardware.
    if (stop.stop_requested()) {
      return std::nullopt;
    }
    if (works) {
      found.workingHardware.emplace(choice.value);
      logging::Debug(logging::FFMPEG, "hardware encoding %s: available (%s)", choice.value, *works);
    } else {
      logging::Debug(logging::FFMPEG, "hardware encoding %s: not available (%s)", choice.value,
                     why);
    }
  }
  // This pass only logs; `found` is already complete.
  for (encoderSetting setting : {encoderSetting::VideoCodec, encoderSetting::AudioCodec}) {
    for (const settingChoice& choice :
         setting == encoderSetting::VideoCodec ? videoCodecChoices() : audioCodecChoices()) {
      if (!found.usable(setting, choice.value)) {
        logging::Debug(logging::FFMPEG, "encoder %s not in this ffmpeg: %s not available",
                       choice.ffmpeg, choice.value);
      }
    }
  }
  return found;
}

}  // namespace reelcraft
