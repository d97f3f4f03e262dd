// One whole solo step of the hunt at full population on the shipped coast:
// the shark, the fish layer filled to its 184 (3 hunters, 64 viewer
// schools), 80 wildlife actors, the guardians, the caches, the view's update
// (no window: nothing is drawn) and the HUD refresh every eighth step.
// Also the autosave's cost: `store_run` of the hunt's snapshot on a fresh
// profile and on the largest legal one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "AllocationCounter.h"
#include "BenchOut.h"
#include "steps/HuntRun.h"
#include "engine/core/SceneTree.h"
#include "engine/net/Crypto.h"
#include "game/hunt/BeachGame.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/DepthsContent.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"
#include "game/model/VoyageSites.h"
#include "game/model/WildLife.h"

namespace {

using engine::Json;
using tavrik::BeachGame;
using tavrik::VoyageSave;
using tavrik::bench_steps::HUNT_TOP_UP_EVERY;

std::string user_folder(const char* name) {
  std::string dir = tavrik::bench_out::fresh_folder(name);
  setenv("TAVRIK_USER_DIR", dir.c_str(), 1);
  return dir;
}

// A hunt in a fresh user folder of its own.
struct Hunt : tavrik::bench_steps::HuntRun {
  explicit Hunt(bool auto_bite) : HuntRun((user_folder("bench_hunt_user"), auto_bite)) {}
};

void report_population(benchmark::State& st, const Hunt& h) {
  st.counters["fish"] = double(h.game->ecosystem->fish.size());
  st.counters["hunters"] = double(h.game->ecosystem->hunter_count());
  st.counters["viewers"] = double(h.game->ecosystem->viewers.size());
  st.counters["wildlife"] = double(h.game->wildlife->actors.size());
}

// The step as the game runs it: bites, meals, HUD refresh and all.
void BM_HuntStep(benchmark::State& st) {
  Hunt h(true);
  if (!h.game->initialized) {
    st.SkipWithError("the hunt did not start");
    return;
  }
  const long long before = g_allocations.load();
  int64_t steps = 0;
  for (auto _ : st) {
    if (steps % HUNT_TOP_UP_EVERY == HUNT_TOP_UP_EVERY - 1) {
      st.PauseTiming();
      g_counting = false;
      h.top_up();
      g_counting = true;
      st.ResumeTiming();
    }
    h.keep_alive_step();
    ++steps;
  }
  st.counters["allocs_per_step"] = double(g_allocations.load() - before) / double(steps ? steps : 1);
  report_population(st, h);
}
BENCHMARK(BM_HuntStep)->Unit(benchmark::kMicrosecond);

// A steady step: no bite, no HUD refresh and no autosave, so every
// allocation counted is one the step itself makes.
void BM_HuntStepSteady(benchmark::State& st) {
  Hunt h(false);
  if (!h.game->initialized) {
    st.SkipWithError("the hunt did not start");
    return;
  }
  long long allocations = 0;
  int64_t steps = 0;
  for (auto _ : st) {
    if (steps % HUNT_TOP_UP_EVERY == HUNT_TOP_UP_EVERY - 1) {
      st.PauseTiming();
      h.top_up();
      st.ResumeTiming();
    }
    const long long before = g_allocations.load();
    h.steady_step();
    allocations += g_allocations.load() - before;
    ++steps;
  }
  st.counters["allocs_per_step"] = double(allocations) / double(steps ? steps : 1);
  report_population(st, h);
}
BENCHMARK(BM_HuntStepSteady)->Unit(benchmark::kMicrosecond);

// ---- the autosave

Json id_array(const std::vector<std::string>& ids) {
  Json out = Json::array();
  for (const auto& id : ids) out.push_back(id);
  return out;
}

// The largest legal profile: 128 receipts, 8192 retired tokens, every list full.
void plant_largest(const std::string& dir) {
  const tavrik::CoastData coast;
  VoyageSave maker;
  Json file = VoyageSave::_defaults();
  std::vector<std::string> regions, sites, species;
  for (const auto& r : coast.regions) regions.push_back(r.id);
  for (const auto& s : tavrik::VoyageSites::SITES()) sites.push_back(s.id);
  for (const auto& s : coast.species) species.push_back(s.id);
  file["coins"] = 1999999999;
  file["owned_forms"] = id_array(tavrik::VoyageContent::form_ids());
  file["owned_gear"] = id_array(tavrik::VoyageContent::gear_ids());
  file["stats"]["visited"] = id_array(regions);
  file["stats"]["pearls"] = id_array(regions);
  file["stats"]["sites"] = id_array(sites);
  Json receipt_metrics = {{"score", 1999999999}, {"meals", 1999999999},  {"predators", 1999999999}, {"combo_peak", 5},
                          {"frenzies", 99999},   {"elapsed", 1999999.5}, {"distance", 1999999.5}};
  receipt_metrics["visited"] = Json::array();
  receipt_metrics["pearls"] = Json::array();
  receipt_metrics["sites"] = Json::array();
  receipt_metrics["bosses"] = id_array(tavrik::DepthsContent::boss_ids());
  receipt_metrics["treasures"] = id_array(tavrik::DepthsContent::treasure_ids());
  for (int i = 0; i < 128; ++i) {
    const std::string id = "crew:tavrik-" + engine::crypto::sha256_hex(std::to_string(i)).substr(0, 32);
    file["receipts"][id] = {{"metrics", receipt_metrics},
                            {"base_paid", 1999999999},
                            {"earned", 1999999999},
                            {"counted", true},
                            {"ended", false},
                            {"difficulty", "black_current"}};
    file["receipt_order"].push_back(id);
  }
  for (int i = 0; i < 8192; ++i)
    file["retired_receipts"].push_back(VoyageSave::retired_token("old-" + std::to_string(i)));
  Json run = maker.begin_run();
  run["visited"] = id_array(regions);
  run["pearls"] = id_array(regions);
  run["sites"] = id_array(sites);
  run["seen"] = id_array(species);
  file["run"] = run;
  std::ofstream(dir + "/" + std::string(VoyageSave::FILE), std::ios::binary) << VoyageSave::file_text(file);
}

// store_run of the hunt's own snapshot, as the autosave calls it every 10 s.
void store_run_bench(benchmark::State& st, bool largest) {
  Hunt h(true);
  if (largest) {
    const std::string dir = std::getenv("TAVRIK_USER_DIR");
    plant_largest(dir);
    h.profile->reload();
    if (h.profile->state["retired_receipts"].size() != 8192) {
      st.SkipWithError("the largest profile did not load");
      return;
    }
  }
  for (auto _ : st) {
    h.game->score += 1;  // a changed record, as every autosave writes one
    if (!h.profile->store_run(h.game->_run_snapshot())) st.SkipWithError(h.profile->last_error.c_str());
  }
  st.counters["bytes"] = double(VoyageSave::file_text(h.profile->state).size());
}
void BM_AutosaveTypical(benchmark::State& st) { store_run_bench(st, false); }
void BM_AutosaveLargest(benchmark::State& st) { store_run_bench(st, true); }
BENCHMARK(BM_AutosaveTypical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutosaveLargest)->Unit(benchmark::kMillisecond);

}  // namespace
