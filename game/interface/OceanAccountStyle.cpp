/*
 * Restyles a named branch of the scene tree from outside. `attach` starts `run` as a task on the
 * owner; it waits three frames, looks for the node, marks it and hands it to `_style_branch`,
 * which recurses through the children. The marks sit in one set for the whole run, so a later task
 * that finds the same node stops early.
 */
#include "game/interface/OceanAccountStyle.h"

#include <unordered_set>

#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "engine/ui/Button.h"
#include "engine/ui/ModalDialog.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanUI.h"

namespace tavrik {
namespace {

// The restyled marker lives with the node's identity: ids are never reused, so
// the mark stays with that one node for the whole run.
std::unordered_set<uint64_t>& styled_nodes() {
  static std::unordered_set<uint64_t> ids;
  return ids;
}

}  // namespace

bool OceanAccountStyle::is_styled(const engine::Node* node) {
  return node && styled_nodes().count(node->object_id().value()) > 0;
}

void OceanAccountStyle::attach(engine::Node* owner) {
  if (!owner || engine::OS::get().has_feature("dedicated_server")) return;
  owner->start_task(run(engine::Handle<engine::Node>(owner)));
}

engine::Task<void> OceanAccountStyle::run(engine::Handle<engine::Node> owner) {
  for (int i = 0; i < 3; ++i) {
    // The owner can go away or leave the tree during a wait, so the handle is resolved again after
    // each one.
    engine::Node* o = owner.get();
    if (!o || !o->tree()) co_return;
    co_await o->tree()->next_frame();
  }
  engine::Node* o = owner.get();
  if (!o || !o->tree()) co_return;
  engine::Node* node = o->tree()->root()->find_child(NODE, engine::ChildSearch::Children);
  if (!node || is_styled(node)) co_return;
  // Only the top node is marked, before styling starts; `_style_branch` itself neither checks nor
  // sets the mark.
  styled_nodes().insert(node->object_id().value());
  _style_branch(node, OceanUI::ocean_theme());
}

void OceanAccountStyle::_style_branch(engine::Node* node, const engine::ui::ThemePtr& theme) {
  if (!node) return;
  auto* control = dynamic_cast<engine::ui::Control*>(node);
  if (control) control->set_theme(theme);
  if (auto* button = dynamic_cast<engine::ui::Button*>(node)) {
    const engine::Vec2 min = button->custom_minimum_size();
    // Raises the minimum height to 46 but keeps the width and any larger height.
    button->set_custom_minimum_size({min.x, std::max(min.y, BUTTON_HEIGHT)});
    // Searching at position 0 alone makes this a prefix test.
    if (button->text().rfind("Cloud", 0) == 0) {
      using engine::ui::Side;
      button->set_custom_minimum_size(
          {std::max(button->custom_minimum_size().x, STATUS_WIDTH), button->custom_minimum_size().y});
      // Left and right both anchor to the right edge, so the offsets set the size: -204 to -14 is
      // 190 wide and 12 to 58 is 46 high, matching STATUS_WIDTH and BUTTON_HEIGHT.
      button->set_anchor(Side::Left, 1.0);
      button->set_anchor(Side::Top, 0.0);
      button->set_anchor(Side::Right, 1.0);
      button->set_anchor(Side::Bottom, 0.0);
      button->set_offset(Side::Left, -204);
      button->set_offset(Side::Top, 12);
      button->set_offset(Side::Right, -14);
      button->set_offset(Side::Bottom, 58);
      button->set_alignment(engine::ui::HAlign::Right);
      OceanHUDGlyph* icon = OceanUI::glyph("cloud", OceanUI::TEAL, button);
      icon->set_name("CloudIcon");
      icon->set_position({13, 11});
      icon->set_size({24, 24});
    }
  }
  // A dialog's own parts take the theme through the dialog and keep their looks.
  if (dynamic_cast<engine::ui::ModalDialog*>(node)) return;
  // Children added above (the cloud icon) are not part of the package's branch.
  std::vector<engine::Node*> children;
  // Walking a copied list keeps the loop valid if styling adds to the node's children.
  for (const auto& child : node->children()) children.push_back(child.get());
  for (engine::Node* child : children) {
    // Both name and type must match, so another node that happens to be called CloudIcon is still
    // styled.
    if (child->name() == "CloudIcon" && dynamic_cast<OceanHUDGlyph*>(child)) continue;
    _style_branch(child, theme);
  }
}

}  // namespace tavrik
