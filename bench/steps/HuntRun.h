#pragma once
// A whole solo hunt at full population on the shipped coast, as the hunt
// step benchmark runs it: the shark parked where the guardians' arenas,
// wildlife and schools meet, the fish layer filled to its limits (3 hunters,
// 64 viewer schools, the rest ambient), the view's update without a window
// and the HUD refresh every eighth step. The caller points the user data
// folder somewhere first (the hunt saves its run). Shared with the
// allocation checks in tests/bench_promises.
#include <memory>
#include <string>

#include "CreatureArt.h"
#include "engine/core/SceneTree.h"
#include "game/hunt/BeachGame.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageSave.h"
#include "game/view/OceanView.h"

namespace tavrik::bench_steps {

constexpr double HUNT_FRAME = 1.0 / 60.0;
// The benchmarks fill the fish layer up again every so many steps.
constexpr int HUNT_TOP_UP_EVERY = 120;

struct HuntRun {
  std::unique_ptr<VoyageSave> profile;
  std::unique_ptr<engine::SceneTree> tree;
  BeachGame* game = nullptr;

  static engine::Task<void> run_begin(BeachGame* game, VoyageSave* profile, bool* done) {
    co_await game->begin(*profile, false);
    *done = true;
  }

  explicit HuntRun(bool auto_bite) {
    profile = std::make_unique<VoyageSave>();
    tree = std::make_unique<engine::SceneTree>();
    auto node = std::make_unique<BeachGame>();
    game = node.get();
    tree->set_current_scene(std::move(node));
    bool done = false;
    game->start_task(run_begin(game, profile.get(), &done));
    for (int i = 0; i < 600 && !done; ++i) tree->step_frame(HUNT_FRAME);
    game->_change_setting("sound", false);
    game->_change_setting("auto_bite", auto_bite);
    // Park the shark where the guardians' arenas, wildlife and schools meet.
    game->player->reset(game->world->character_position({600.0, -30.0}, 1.0));
    see_every_creature();
    for (int i = 0; i < 60 * 30; ++i) keep_alive_step();
    top_up();
  }
  // The art reads a creature's model file when the creature is first seen (a
  // one-off of the hunt's first minutes): every wildlife kind, guardian and
  // cache is shown to it once, so the steps timed later are the steady ones.
  // The view's next update draws the hunt's own creatures again, and the
  // warm-up that follows grows the tree's walk lists to the larger scene.
  void see_every_creature() {
    OceanView* view = game->ocean;
    if (!view) return;
    if (WildLifeArt* art = view->wildlife_art()) art->sync(art_actors(), art_shots(), HUNT_FRAME, ART_VIEW, false);
    if (BossArt* art = view->boss_art()) art->sync(art_guardians(), {}, HUNT_FRAME, ART_VIEW, false, art_caches());
  }
  // Fills the fish layer to its limits: 64 viewer schools of 80 fish between
  // them, 3 hunters, the rest ambient (the population pass keeps those).
  void top_up() {
    CoastalEcosystem& eco = *game->ecosystem;
    for (int round = 0; round < 4 && eco.viewer_fish_count() < CoastalEcosystem::VIEWER_LIMIT; ++round) {
      for (int i = 0; i < 64; ++i) game->receive_twitch_chat("viewer_" + std::to_string(i));
    }
    for (int i = 0; i < 8 && eco.hunter_count() < CoastalEcosystem::HUNTER_LIMIT; ++i) {
      eco._add_fish("reef_shark", 0, game->player->position + engine::Vec2{18.0 + 3.0 * i, -4.0});
    }
  }
  void keep_alive_step() {
    game->player->health = 100.0;
    game->player->hunger = 100.0;
    tree->step_frame(HUNT_FRAME);
  }
  // A steady step: no HUD refresh and no autosave.
  void steady_step() {
    game->hud_clock = -1e9;
    game->autosave_clock = -1e9;
    keep_alive_step();
  }
};

}  // namespace tavrik::bench_steps
