/*
 * Stands up a VoyageHUD under a scene tree and window so that tests can feed it shark states and
 * JSON records, then read back texts, rectangles and an event log. The tree owns the HUD; the
 * fixture keeps a borrowed pointer. Frames run when a test steps them, so checks that depend on
 * per-frame work need a step first. The free functions search the node tree by name or by text.
 */
#pragma once
// A HUD in a headless tree: a manual clock, the window at a chosen logical
// size, and every signal the HUD emits recorded in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/ui/RecordingCanvas.h"
#include "engine/ui/UiWindow.h"
#include "game/interface/HudBoostButton.h"
#include "game/interface/HudCard.h"
#include "game/interface/HudRoot.h"
#include "game/interface/VoyageHUD.h"
#include "game/model/CoastRows.h"
#include "game/model/SharkController.h"
#include "game/view/GraphicsSettings.h"
#include "tests/support/ScopedUserFolder.h"

namespace tavrik::hudtest {

// Depth-first search for a control by name under a node.
template <class T = engine::ui::Control>
T* find(engine::Node* under, std::string_view name) {
  return under ? under->find_child_as<T>(name) : nullptr;
}

// Every label text under a node, in tree order.
inline void collect_texts(const engine::Node* n, std::vector<std::string>& out) {
  // The walk starts at the children, so a label passed in as n adds nothing for itself. Hidden
  // controls count too, an empty label adds an empty string, and a button without text is skipped.
  for (const auto& c : n->children()) {
    if (auto* l = dynamic_cast<const engine::ui::Label*>(c.get())) out.push_back(l->text());
    if (auto* b = dynamic_cast<const engine::ui::Button*>(c.get()); b && !b->text().empty()) out.push_back(b->text());
    collect_texts(c.get(), out);
  }
}
inline std::vector<std::string> texts_under(const engine::Node* n) {
  std::vector<std::string> out;
  if (n) collect_texts(n, out);
  return out;
}
inline bool has_text(const engine::Node* n, std::string_view text) {
  for (const auto& t : texts_under(n))
    if (t == text) return true;
  return false;
}

// A button under a node by its text.
inline engine::ui::Button* button_with_text(engine::Node* n, std::string_view text) {
  if (!n) return nullptr;
  for (const auto& c : n->children()) {
    // A button's own text is tested before its descendants, and the first match in tree order
    // wins, visible or not.
    if (auto* b = dynamic_cast<engine::ui::Button*>(c.get()); b && b->text() == text) return b;
    if (auto* b = button_with_text(c.get(), text)) return b;
  }
  return nullptr;
}

struct HudFixture : ::testing::Test {
  // Declared first: the user folder outlasts whatever writes to it.
  engine::testing::ScopedUserFolder user{"tavrik_hud"};
  std::filesystem::path dir;
  // The tree takes the clock's address and the window is built on the tree. Members are destroyed
  // in reverse order, so this order keeps each one alive for whatever was built on it.
  engine::ManualClock clock;
  engine::SceneTree tree{&clock};
  engine::ui::UiWindow window{tree};
  VoyageHUD* hud = nullptr;
  std::vector<std::string> events;  // "signal:args"

  explicit HudFixture(int w = 1280, int h = 720) {
    dir = user.path();
    // These settings are static and outlive a fixture, so they are reset here and again in the
    // destructor to keep one test's choices out of the next.
    GraphicsSettings::_reset_for_tests();
    window.set_window_size(w, h);
    auto owned = std::make_unique<VoyageHUD>();
    hud = owned.get();
    // The handlers are connected before the HUD joins the tree, so signals sent while it is being
    // added are recorded too.
    hud->dialog_requested.connect([this](const std::string& k) { events.push_back("dialog:" + k); });
    hud->resumed.connect([this] { events.push_back("resumed"); });
    hud->menu_requested.connect([this] { events.push_back("menu"); });
    hud->restart_requested.connect([this] { events.push_back("restart"); });
    hud->bite_requested.connect([this] { events.push_back("bite"); });
    hud->boost_changed.connect([this](bool b) { events.push_back(std::string("boost:") + (b ? "on" : "off")); });
    hud->setting_changed.connect(
        [this](const std::string& k, bool v) { events.push_back("setting:" + k + "=" + (v ? "on" : "off")); });
    hud->graphics_changed.connect([this](const GraphicsPreferences& p) { events.push_back("graphics:" + p.preset); });
    hud->preview_changed.connect([this](bool v) { events.push_back(std::string("preview:") + (v ? "on" : "off")); });
    hud->track_requested.connect([this](const std::string& t) { events.push_back("track:" + t); });
    tree.root()->add_child(std::move(owned));
    window.layout_now();
  }
  ~HudFixture() override { GraphicsSettings::_reset_for_tests(); }
  void frame(double dt = 1.0 / 60.0) { tree.step_frame(dt); }
  void wait(double seconds, double step = 0.05) {
    // The slack absorbs rounding: wait(1.0, 0.1) sums ten steps to just under 1.0 and would
    // otherwise run an eleventh frame. A span that is not a multiple of the step rounds up, so
    // wait(0.12) runs three frames of 0.05.
    for (double t = 0; t < seconds - 1e-9; t += step) frame(step);
  }
  std::vector<std::string> take() {
    auto out = events;
    events.clear();
    return out;
  }
  void refresh(const SharkController& s, const RegionRow* region = nullptr, int64_t score = 0, int combo = 1,
               double length = 2.4) {
    // The contract card's tooltip falls back to the "next meal" text, so a test of that fallback
    // has to call this first.
    hud->refresh(s, region, score, combo, "objective", "next meal", length);
  }
};

}  // namespace tavrik::hudtest
