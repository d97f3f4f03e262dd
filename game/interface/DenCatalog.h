#pragma once
// The Ziduz Ade's shop pages (Sharks, Training, Gear) and the layout pieces
// the other shore pages share: the catalog grid, the item card, a form's stat
// chips and the form portrait. Static builders only; pages read the profile
// and hand each card's request to the caller as a DenAction.
#include <functional>
#include <string>
#include <string_view>

#include "engine/data/Json.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/FlowContainer.h"
#include "engine/ui/GridContainer.h"
#include "game/interface/OceanUI.h"

namespace tavrik {

class DenPortrait;
class VoyageSave;

class DenCatalog {
 public:
  DenCatalog() = delete;
  using Color = engine::ui::Color;
  // (method, key, tab): a profile command, the item id, the page to reopen.
  using Action = std::function<void(const std::string& method, const std::string& key, const std::string& tab)>;

  static int columns_for(double width);
  static engine::ui::GridContainer* grid(engine::Node* parent, double width);
  static engine::ui::VBoxContainer* card(engine::Node* parent, Color accent = OceanUI::TEAL);
  static DenPortrait* portrait(engine::Node* parent, std::string_view id, double height = 154.0);
  static engine::ui::FlowContainer* chips(engine::Node* parent, const engine::Json& stats, int limit = 4);
  // The caption of one chip ("Cruise +15%"), "" for no chip (pure).
  static std::string chip_text(std::string_view stat, double value);

  static engine::ui::GridContainer* forms(engine::Node* parent, const VoyageSave& profile, const Action& action,
                                          double width);
  static engine::ui::GridContainer* upgrades(engine::Node* parent, const VoyageSave& profile, const Action& action,
                                             double width);
  static engine::ui::GridContainer* gear(engine::Node* parent, const VoyageSave& profile, const Action& action,
                                         double width);
};

}  // namespace tavrik
