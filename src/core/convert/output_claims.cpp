#include "core/convert/output_claims.h"

#include <utility>

#include "core/convert/output_guard.h"

namespace reelcraft {

outputClaims::claim::claim(claim&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), id_(std::exchange(other.id_, 0)) {}

outputClaims::claim& outputClaims::claim::operator=(claim&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = std::exchange(other.owner_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

outputClaims::claim::~claim() {
  Release();
}

void outputClaims::claim::Release() {
  if (owner_ != nullptr) {
    std::exchange(owner_, nullptr)->release(std::exchange(id_, 0));
  }
}

outputClaims& outputClaims::Shared() {
  // Never destroyed: a run task that ends during the process's exit may still release its
  // claim after the static objects are gone.
  static outputClaims* const registry = new outputClaims();
  return *registry;
}

outputClaims::claim outputClaims::Claim(std::string outputPath) {
  std::lock_guard lock(mu_);
  const std::uint64_t id = ++lastID_;
  claims_.emplace(id, std::move(outputPath));
  return claim(this, id);
}

void outputClaims::release(std::uint64_t id) {
  std::lock_guard lock(mu_);
  claims_.erase(id);
}

std::vector<std::string> outputClaims::Paths() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> paths;
  paths.reserve(claims_.size());
  for (const auto& [id, path] : claims_) {
    paths.push_back(path);
  }
  return paths;
}

bool outputClaims::Claimed(std::string_view path) const {
  // The identities are read off the file system without the lock held.
  const std::string identity = fileIdentity(path);
  for (const std::string& claimed : Paths()) {
    if (fileIdentity(claimed) == identity) {
      return true;
    }
  }
  return false;
}

}  // namespace reelcraft
