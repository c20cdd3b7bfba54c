#pragma once

// What this machine's ffmpeg can encode with: the encoders it was built with (its
// "-encoders" list) and which hardware acceleration families really work here, found by a
// one-frame test encode per hardware encoder to the null muxer, each under a short deadline.
// A family whose device cannot be opened or whose encoders all fail is of no use: a
// conversion with it would fail when it starts.
//
// Thread contract: machineEncoders is a plain value. checkMachineEncoders blocks its calling
// thread (meant for a background task) while its ffmpeg runs; a stop request or a deadline
// kills the running ffmpeg, which is reaped before the call returns.

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace reelcraft {

// The settings whose choices need an encoder (or a hardware device) of this machine.
enum class encoderSetting { VideoCodec, AudioCodec, HardwareAccel };

struct machineEncoders {
  // The encoders ffmpeg lists.
  std::set<std::string, std::less<>> listed;
  // The hardware acceleration values (hardwareAccelChoices) whose test encode passed.
  std::set<std::string, std::less<>> workingHardware;

  bool hasEncoder(std::string_view name) const { return listed.contains(name); }
  // Whether a choice (its stored value) of the setting can be used here. The choices that
  // need no encoder (stream copy, no acceleration) and values no table knows always can.
  bool usable(encoderSetting setting, std::string_view value) const;
};

// How long one test encode may take before it is killed and its family counted as absent.
inline constexpr std::chrono::milliseconds kEncoderTestDeadline{5000};

// The encoder names of "ffmpeg -encoders" output: the second column of every row under the
// " ------" line.
std::set<std::string, std::less<>> parseEncoderList(std::string_view text);

// The encoders a hardware family is tested with: its hardware encoders, or for a family that
// only decodes (vaapi) the software H.264 encoder its conversions use.
std::vector<std::string> hardwareTestEncoders(std::string_view hardwareAccel);

// ffmpeg's arguments (program name first) of the one-frame test of `encoder` on the device
// of the hardware family `hardwareAccel`: the device a conversion's "-hwaccel" needs is
// opened, one frame of a lavfi colour is encoded and thrown away.
std::vector<std::string> hardwareTestCommand(std::string_view hardwareAccel,
                                             std::string_view encoder);

// Lists the encoders and tests each hardware family, logging what it finds under [FFMPEG].
// nullopt when the list cannot be had (no ffmpeg, a stop request): nothing is known then.
std::optional<machineEncoders> checkMachineEncoders(
    const std::stop_token& stop = {},
    std::chrono::milliseconds testDeadline = kEncoderTestDeadline);

}  // namespace reelcraft
