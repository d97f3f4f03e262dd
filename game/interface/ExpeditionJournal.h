#pragma once
// The expedition journal: guardian and cache cards with their Track buttons,
// built into a vertical box by the HUD's expedition dialog and by the shore's
// expedition page. It keeps no state; every Track or clear button calls
// `track` with its route token ("" clears the route).
#include <functional>
#include <string>

#include "engine/data/Json.h"

namespace engine::ui {
class VBoxContainer;
}

namespace tavrik {

class ExpeditionJournal {
 public:
  using Track = std::function<void(const std::string& token)>;
  static void build(engine::ui::VBoxContainer* parent, const engine::Json& data, Track track);
};

}  // namespace tavrik
