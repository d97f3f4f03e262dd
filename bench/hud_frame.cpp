// The in-hunt HUD with full data: one refresh (the three operations the hunt
// calls eight to ten times a second), one steady frame on the recording
// canvas (per-frame rules and drawing, nothing changed), and the same frame
// on the GL canvas (needs a display; Xvfb will do) with its draw calls.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <memory>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/ui/Font.h"
#include "engine/ui/RecordingCanvas.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/GlCanvas.h"
#include "game/interface/HudRoot.h"
#include "game/interface/VoyageHUD.h"
#include "game/model/CoastRows.h"
#include "game/model/SharkController.h"

namespace {

using engine::Json;
using tavrik::VoyageHUD;

// A HUD filled with fixed data, shared by the three benchmarks. Declaration order matters: the
// tree points at the clock and the window refers to the tree, so each is built after what it uses
// and destroyed before it. The tree owns the HUD; hud only points at it.
struct Hunt {
  engine::ManualClock clock;
  engine::SceneTree tree{&clock};
  engine::ui::UiWindow window{tree};
  VoyageHUD* hud = nullptr;
  tavrik::SharkController shark;
  tavrik::RegionRow region;
  Json voyage, depths;

  Hunt() {
    window.set_window_size(1280, 720);
    hud = tree.root()->add_child(std::make_unique<VoyageHUD>());
    region.name = "Kelp Gate";
    region.threat_level = 2;
    region.difficulty = "wild";
    shark.health = 62;
    shark.hunger = 48;
    shark.energy = 45;
    shark.growth = 7;
    shark.distance_swum = 40;
    shark.position.y = -8.4;
    Json missions = Json::array();
    // Twelve contracts in mixed states: the first three claimed, the fourth active at 3 of 12,
    // which agrees with the contract line that refresh passes.
    for (int i = 0; i < 12; ++i)
      missions.push_back(Json{{"id", "contract_" + std::to_string(i)},
                              {"title", "Contract " + std::to_string(i)},
                              {"description", "Eat along the reef."},
                              {"progress", i},
                              {"target", 12},
                              {"reward", 40},
                              {"claimed", i < 3},
                              {"active", i == 3}});
    // Built once and kept, so refresh changes a single field and the timing leaves out building
    // this Json.
    voyage =
        Json{{"hunger", 48},
             {"max_hunger", 100},
             {"frenzy", 64},
             {"max_frenzy", 100},
             {"frenzy_left", 0},
             {"frenzy_active", false},
             {"combo_left", 2.5},
             {"coins", 1280},
             {"earned", 35},
             {"missions", missions},
             {"difficulty_label", "Tide"},
             {"settings", Json{{"sound", true}, {"auto_bite", false}, {"hints", false}, {"reduced_effects", false}}},
             {"medium", "water"},
             {"air_time", 0.0},
             {"stranding", 0.0},
             {"vertical_peak", 0.0},
             {"combat_time", 0.0},
             {"threat_tier", 3},
             {"online", true},
             {"mode", "pvp"},
             {"respawn", 0.0},
             {"spawn_protection", 0.0},
             {"pvp_kills", 3},
             {"pvp_deaths", 1}};
    // The boss, the target and the tracked entry all name the same guardian, so these parts of the
    // HUD have data together.
    depths = Json{{"boss", Json{{"id", "tide_baron"},
                                {"name", "The Tide Baron"},
                                {"health", 70},
                                {"max_health", 120},
                                {"phase", 2},
                                {"vulnerable", false},
                                {"instruction", "DODGE"},
                                {"state", "charge"}}},
                  {"target", Json{{"id", "boss:tide_baron"}, {"kind", "boss"}, {"name", "The Tide Baron"}}},
                  {"tracked", "boss:tide_baron"},
                  {"bosses", Json::array()},
                  {"treasures", Json::array({"sunken_bell"})},
                  {"crew", true}};
    // All three kinds of data go in before the first frame. The frame and layout below then do the
    // first-time work outside the timed loops.
    refresh(0);
    hud->toast("Sunken bell sighted", 1e9);
    tree.step_frame(1.0 / 60.0);
    window.layout_now();
  }
  void refresh(int i) {
    // The lowest bit of i flips these values on every call, so successive refreshes never bring
    // identical data. With i = 7, health is 63, energy 44, frenzy 65 and the boss's health 69, and
    // the running number is 18457.
    shark.health = 62 + (i & 1);
    shark.energy = 45 - (i & 1);
    hud->refresh(shark, &region, 18450 + i, 3, "Contract 3 \xC2\xB7 3 / 12", "Sardines are in reach", 3.2);
    voyage["frenzy"] = 64 + (i & 1);
    hud->refresh_voyage(voyage);
    depths["boss"]["health"] = 70 - (i & 1);
    hud->set_depths(depths);
  }
};

void BM_HudRefresh(benchmark::State& state) {
  Hunt hunt;
  int i = 0;
  // Counts from 1 because the constructor has already refreshed with 0, so even the first timed
  // call brings changed values.
  for (auto _ : state) hunt.refresh(++i);
  // No layout runs inside the loop, so a request made by any of the refreshes is still pending
  // here.
  state.counters["layout_requested"] = hunt.window.layout_pending() ? 1 : 0;
}
BENCHMARK(BM_HudRefresh)->Unit(benchmark::kMicrosecond);

void BM_HudSteadyFrameRecording(benchmark::State& state) {
  Hunt hunt;
  engine::ui::RecordingCanvas canvas;
  for (auto _ : state) {
    // Calls the HUD's own process instead of stepping the tree, which keeps the rest of a tree
    // frame out of the time.
    hunt.hud->process(1.0 / 60.0);
    // Without this the commands of every frame would pile up, and the count below would no longer
    // be that of one frame.
    canvas.clear();
    hunt.window.draw(canvas);
    benchmark::DoNotOptimize(canvas.commands().data());
  }
  state.counters["commands"] = double(canvas.commands().size());
  state.counters["layouts"] = double(hunt.window.layout_passes());
}
BENCHMARK(BM_HudSteadyFrameRecording)->Unit(benchmark::kMicrosecond);

void BM_HudFrameGl(benchmark::State& state) {
  // Checked before the fixture is built, so a machine without a display skips at once.
  if (!engine::DesktopLoop::display_available()) {
    state.SkipWithError("no display");
    return;
  }
  Hunt hunt;
  engine::DesktopLoop::Options o;
  // With vsync on, the time would follow the monitor's refresh rate instead of the cost of the
  // frame.
  o.vsync = false;
  engine::DesktopLoop loop(hunt.tree, o);
  if (!loop.open()) {
    state.SkipWithError(loop.last_error().c_str());
    return;
  }
  // Made after the loop has opened, since its GL calls need a current context. Being declared
  // later, it is also destroyed before the loop.
  engine::ui::GlCanvas canvas;
  if (!canvas.init()) {
    state.SkipWithError("canvas");
    return;
  }
  auto font = engine::ui::FreeTypeFont::load_default();
  canvas.set_font(font);
  // The canvas and the default get the same font, so text is measured with the one it is drawn in.
  engine::ui::Font::set_default(font);
  // The constructor laid the HUD out before this font was set, so the minimum sizes and then the
  // layout have to be worked out again.
  hunt.hud->root->update_minimum_size();
  hunt.window.layout_now();
  int w = 0, h = 0;
  loop.drawable_size(w, h);
  for (auto _ : state) {
    hunt.hud->process(1.0 / 60.0);
    canvas.begin_frame(w, h, hunt.window.canvas_to_window());
    hunt.window.draw(canvas);
    canvas.end_frame();
  }
  // Waits for the GPU to finish the queued work. It stands after the loop, so the frame times
  // cover issuing the drawing and not a full wait for each frame.
  glFinish();
  state.counters["draw_calls"] = canvas.draw_calls();
  // The default outlives this function, so it is put back for whatever runs next. The early
  // returns above come before it is set and have nothing to undo.
  engine::ui::Font::set_default(nullptr);
}
BENCHMARK(BM_HudFrameGl)->Unit(benchmark::kMicrosecond);

}  // namespace
