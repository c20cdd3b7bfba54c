#include "media_fixtures.h"

#include <stdexcept>

namespace reelcraft::testing {

std::filesystem::path MakeMediaFixture(const std::filesystem::path&, const std::string&,
                                       const MediaFixture&) {
  throw std::runtime_error("MakeMediaFixture: being written");
}

}  // namespace reelcraft::testing
