// Must not compile: a colour literal with five digits. The test that builds this file passes
// when the compiler refuses it because of the literal.

#include "core/color.h"

namespace {

[[maybe_unused]] constexpr reelcraft::utils::Color kGood = reelcraft::utils::HexColor("#0B0F1A");
[[maybe_unused]] constexpr reelcraft::utils::Color kBad = reelcraft::utils::HexColor("#12345");

}  // namespace
