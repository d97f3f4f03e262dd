#pragma once
// The expedition journal: guardian and cache cards with their Track buttons,
// built into a vertical box by the HUD's expedition dialog and by the shore's
// expedition page. It keeps no state; every Track or clear button calls
// `track` with its route token ("" clears the route).
//
// Node names, for callers and tests: each card is "Guardian_<id>" or
// "Cache_<id>" and holds one "Track" button; the clear button is "ClearRoute".
#include <functional>
#include <string>
#include <string_view>

#include "engine/data/Json.h"
#include "engine/ui/UiTypes.h"

namespace engine {
class Node;
}
namespace engine::ui {
class VBoxContainer;
class Button;
class PanelContainer;
}  // namespace engine::ui

namespace tavrik {

class ExpeditionJournal {
 public:
  using Track = std::function<void(const std::string& token)>;
  static void build(engine::ui::VBoxContainer* parent, const engine::Json& data, const Track& track);

  // Region names by a guardian's or cache's `region` index, shown in capitals.
  static constexpr std::string_view REGIONS[6] = {"Sunlit Shallows", "Old Salt Pier", "Lantern Reef",
                                                  "Bluewater",       "Maribel Wreck", "Midnight Trench"};
  // The name for an index outside that list.
  static constexpr std::string_view REGION_FALLBACK = "Open Coast";
  static std::string region_name(int64_t index);

  // ---- pieces of the page, public for tests
  // A panel filling the width with the journal's card look in that tint; its
  // contents go into the returned column.
  static engine::ui::VBoxContainer* _card(engine::Node* parent, engine::ui::Color tint, std::string name = "Card");
  static engine::ui::Button* _track_button(engine::Node* parent, const std::string& token, bool complete,
                                           const std::string& tracked, const std::string& hint,
                                           const std::string& done_text, const Track& track);
};

}  // namespace tavrik
