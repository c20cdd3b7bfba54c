/*
 * Holds the one table of modules, tying each id to its label, colour and handler, and looks up
 * colours in it.
 */
#include "gui/shell/modules_list.h"

#include "core/modules.h"
#include "gui/ui/palette.h"

namespace reelcraft {

const std::vector<Module>& modulesList() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<Module> list = {
      {"convert", "Convert", ui::convertColor, modules::HandleConvert},
      {"merge", "Merge", ui::mergeColor, modules::HandleMerge},
      {"trim", "Trim", ui::trimColor, modules::HandleTrim},
      {"filters", "Filters", ui::filtersColor, modules::HandleFilters},
      {"upscale", "Upscale", ui::upscaleColor, modules::HandleUpscale},
      {"audio", "Audio", ui::audioColor, modules::HandleAudio},
      {"thumb", "Thumb", ui::thumbColor, modules::HandleThumb},
      {"inspect", "Inspect", ui::inspectColor, modules::HandleInspect},
  };
  return list;
}

utils::Color moduleColor(std::string_view id) {
  for (const Module& m : modulesList()) {
    if (m.ID == id) {
      return m.Color;
    }
  }
  // An id that is not in the table gets the queue's colour.
  return ui::queueColor;
}

}  // namespace reelcraft
