#pragma once

// The output names claimed by work under way in this process: a direct conversion or a
// snippet, from the moment it is accepted until it has ended (renamed its output or given it
// up). The queue's jobs claim theirs through the queue itself (outputsOfJobsStillToRun), and
// claimOnOutput asks both, so every Replace question and every batch name choice sees a name
// that a run is still going to write, even when the run is no longer on the screen.
//
// Thread contract: one registry for the process (Shared), used from the GUI thread (the
// questions, the direct run's start), the batch task and the run tasks (snippets, the end of
// a direct run). Its one mutex guards the claims; every member is safe from any thread. A
// claim is released by its destructor (or Release) on whatever thread holds it.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace reelcraft {

class outputClaims {
 public:
  // Holds one name for one piece of work; moved, never copied. Releases it when destroyed.
  class claim {
   public:
    claim() = default;
    claim(claim&& other) noexcept;
    claim& operator=(claim&& other) noexcept;
    claim(const claim&) = delete;
    claim& operator=(const claim&) = delete;
    ~claim();

    // Gives the name up now; nothing when already given up.
    void Release();

   private:
    friend class outputClaims;
    claim(outputClaims* owner, std::uint64_t id) : owner_(owner), id_(id) {}

    outputClaims* owner_ = nullptr;
    std::uint64_t id_ = 0;
  };

  // The registry of the process.
  static outputClaims& Shared();

  outputClaims() = default;
  outputClaims(const outputClaims&) = delete;
  outputClaims& operator=(const outputClaims&) = delete;

  // Claims `outputPath` until the returned claim is released. The same name may be claimed
  // more than once (two runs that were both told to go ahead); each claim counts on its own.
  [[nodiscard]] claim Claim(std::string outputPath);

  // Whether work under way has claimed `path`, compared by fileIdentity as the file system is
  // now (so another spelling of the path, or a link to its folder, is the same name).
  bool Claimed(std::string_view path) const;

  // The claimed names, as they were given.
  std::vector<std::string> Paths() const;

 private:
  void release(std::uint64_t id);

  mutable std::mutex mu_;
  std::map<std::uint64_t, std::string> claims_;  // guarded by mu_
  std::uint64_t lastID_ = 0;                     // guarded by mu_
};

}  // namespace reelcraft
