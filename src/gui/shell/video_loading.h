#pragma once

// Bringing videos into the convert screen: one file at once, many behind the "Loading
// Videos" dialog, or a batch for the queue. Probes and captures run on background threads (the
// many-file load through loadVideosInParallel); every change of the state happens in a step
// posted to the GUI thread, state first, screen change after.
//
// Thread contract: as the application state's operations of the same names (see app_state.h).

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/convert/convert_config.h"
#include "core/media/parallel_loading.h"
#include "core/media/video_source.h"

namespace reelcraft {

struct appState;
struct batchAddResult;

class videoLoader {
 public:
  explicit videoLoader(appState& state) : state_(state) {}

  void loadVideo(const std::string& path, const std::stop_token& stop);
  void loadKnownVideos(std::vector<videoToLoad> videos, std::function<void()> afterwards);
  void batchAddToQueue(const convertConfig& settings, const std::vector<std::string>& paths,
                       const std::stop_token& stop);

 private:
  // The body of loadKnownVideos' task.
  void loadInTask(std::vector<videoToLoad> videos, std::function<void()> afterwards,
                  const std::stop_token& taskStop);
  // What the loading after a batch gets: the loaded videos, then the batch's paths, each once,
  // with the batch's probe results.
  std::vector<videoToLoad> batchVideosToLoad(const batchAddResult& result,
                                             const std::vector<std::string>& paths) const;

  appState& state_;
};

// A source record with its field names: &{Path:/a.mp4 DisplayName:a.mp4 …}.
std::string sourceFieldsText(const videoSource& src);

}  // namespace reelcraft
