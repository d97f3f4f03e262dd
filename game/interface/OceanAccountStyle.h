#pragma once
// Dresses the cloud-save node's controls in the game's look, once per program
// run and from outside: the shared theme on its whole branch, taller buttons,
// and its status button (the one whose text begins with "Cloud") pinned to the
// top-right corner with a cloud icon. The node is found at the root by name
// three frames after the shell starts; without it nothing happens.
#include <string_view>

#include "engine/core/Node.h"
#include "engine/core/Task.h"
#include "engine/ui/Theme.h"

namespace tavrik {

class OceanAccountStyle {
 public:
  OceanAccountStyle() = delete;
  static constexpr std::string_view NODE = "OrvaneCloudSave";
  static constexpr double STATUS_WIDTH = 190.0;
  static constexpr double BUTTON_HEIGHT = 46.0;

  // Starts the restyling as a task of the owner (it ends with the owner).
  static void attach(engine::Node* owner);
  // Restyles one node and its branch, each node before its children.
  static void _style_branch(engine::Node* node, const engine::ui::ThemePtr& theme);
  // Whether a node carries the restyled marker.
  static bool is_styled(const engine::Node* node);

 private:
  static engine::Task<void> run(engine::Handle<engine::Node> owner);
};

}  // namespace tavrik
