#include "fuzz/support/CrewHunt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "engine/data/FileSystem.h"
#include "engine/data/UserData.h"
#include "fuzz/support/MemoryFileSystem.h"
#include "game/hunt/BossEncounters.h"
#include "game/hunt/CrewCombat.h"
#include "game/hunt/CrewSnapshot.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/DepthsContent.h"
#include "game/model/SharkController.h"
#include "game/model/WildLife.h"
#include "game/view/OceanView.h"

namespace tavrik::fuzz {

using engine::Json;

RoomStandIn::RoomStandIn(std::string local, std::vector<std::string> roster, std::string mode)
    : engine::Node(NODE_NAME), local_(std::move(local)), roster_(std::move(roster)), mode_(std::move(mode)) {}

// Names are built from the ids, so id "7" is listed as "Diver 7", in roster order.
Json RoomStandIn::get_players() const {
  Json out = Json::array();
  for (const std::string& id : roster_) out.push_back({{"id", id}, {"name", "Diver " + id}});
  return out;
}

void CrewHunt::step() {
  // The clock moves before the tree steps, so whatever reads it during the frame sees the new
  // time. 16667 microseconds is 1/60 s rounded to a whole number, which keeps the clock in pace
  // with the delta passed below.
  clock.advance_us(16667);
  tree->step_frame(1.0 / 60.0);
}

namespace {

// The task writes through `result` when begin finishes, perhaps many frames later, so the
// pointed-to int must live until then. It writes only 1 or 0, which leaves the caller's -1 to mean
// "still running".
engine::Task<void> run_begin(BeachGame* game, VoyageSave* profile, int* result) {
  const bool ok = co_await game->begin(*profile, false);
  *result = ok ? 1 : 0;
}

// A plain buffer, not a string: the exit handler that removes the folder
// runs after static objects are destroyed. The folder goes when the process
// ends normally (a crash leaves it for a look).
char folder_path[] = "/tmp/tavrik_fuzz_crew_XXXXXX";

// mkdtemp replaces the X's in folder_path in place, so the buffer names a real folder only after
// the first call here. The static initialiser makes that happen once; later calls return the same
// path.
const char* user_folder() {
  static const bool made = [] {
    if (!mkdtemp(folder_path)) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      // The error_code overload keeps a failed removal from throwing, since an exception leaving
      // an exit handler would end the process.
      std::error_code ec;
      std::filesystem::remove_all(folder_path, ec);
    });
    return true;
  }();
  (void)made;
  return folder_path;
}

}  // namespace

std::unique_ptr<CrewHunt> begin_crew_hunt(const std::string& local, const std::vector<std::string>& roster) {
  // Set before anything below is built, so that no part of the hunt starts with the variable
  // pointing elsewhere.
  setenv("TAVRIK_USER_DIR", user_folder(), 1);
  auto h = std::make_unique<CrewHunt>();
  h->tree = std::make_unique<engine::SceneTree>(&h->clock);
  h->profile = std::make_unique<VoyageSave>(VoyageSaveSeams{});
  // The session joins the tree before the hunt becomes the current scene, so it is already in
  // place when the game starts.
  h->session = h->tree->root()->add_child(std::make_unique<RoomStandIn>(local, roster, "pve"));
  auto hunt = std::make_unique<BeachGame>();
  // Keep the raw pointer before the move: afterwards the local unique_ptr is empty and the tree
  // owns the game.
  h->hunt = hunt.get();
  h->tree->set_current_scene(std::move(hunt));
  int result = -1;
  h->hunt->start_task(run_begin(h->hunt, h->profile.get(), &result));
  // At most 600 frames, or 10 seconds of game time. If begin has not finished by then, result is
  // still -1 and takes the same abort as a refusal, so this function never returns while the task
  // could still write to its local.
  for (int i = 0; i < 600 && result < 0; ++i) h->step();
  if (result != 1) {
    std::fprintf(stderr, "the crew hunt did not begin: %s\n", h->hunt->load_error.c_str());
    std::abort();
  }
  return h;
}

void keep_files_in_memory() {
  // Static because the engine is handed only a pointer, which has to stay valid after this
  // function returns.
  static MemoryFileSystem memory;
  static_cast<void>(memory.make_folders(user_folder()));
  engine::set_file_system(&memory);
}

// Depth-first search for the first NaN or infinity, giving its path: {"a": [1.0, NaN]} descends
// through ".a" and returns ".a[1]". A bad value at the root gives ".", because an empty string
// means that none was found.
std::string non_finite_path(const Json& value, const std::string& at) {
  if (value.is_number_float()) return std::isfinite(value.get<double>()) ? std::string() : (at.empty() ? "." : at);
  if (value.is_object()) {
    for (const auto& item : value.items()) {
      std::string found = non_finite_path(item.value(), at + "." + item.key());
      if (!found.empty()) return found;
    }
  } else if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i) {
      std::string found = non_finite_path(value[i], at + "[" + std::to_string(i) + "]");
      if (!found.empty()) return found;
    }
  }
  return {};
}

namespace {

bool finite(engine::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
// Both ends count as inside; NaN and infinities are refused.
bool within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

std::string shark_fault(const SharkController& s, const std::string& who) {
  const double numbers[] = {
      s.heading,       s.turn_rate, s.turn_acceleration, s.guidance,      s.health,        s.energy,
      s.hunger,        s.growth,    s.hurt_time,         s.bite_time,     s.survival_time, s.frenzy_time,
      s.distance_swum, s.air_time,  s.stranding,         s.vertical_peak, s.combat_time,   s.launch_cooldown};
  for (double n : numbers) {
    if (!std::isfinite(n)) return who + ": a non-finite number";
  }
  if (!finite(s.position) || !finite(s.velocity) || !finite(s.forward) || !finite(s.target)) {
    return who + ": a non-finite point";
  }
  if (!within(s.health, 0.0, 100.0) || !within(s.energy, 0.0, 100.0) || !within(s.hunger, 0.0, 100.0)) {
    return who + ": health, energy or hunger outside 0..100";
  }
  if (std::string at = non_finite_path(s.motion_snapshot()); !at.empty()) return who + ": motion " + at;
  return {};
}

// Takes any table whose rows hold the id in `first`; insert reports false on the second row with
// the same id.
template <typename Table>
bool unique_ids(const Table& table) {
  std::set<std::string> ids;
  for (const auto& row : table) {
    if (!ids.insert(row.first).second) return false;
  }
  return true;
}

bool unique(const std::vector<std::string>& list) {
  return std::set<std::string>(list.begin(), list.end()).size() == list.size();
}

}  // namespace

std::string crew_state_fault(const BeachGame& g) {
  if (std::string f = shark_fault(*g.player, "the member's own shark"); !f.empty()) return f;
  if (g.online_sharks.size() > BeachGame::CREW_LIMIT) return "more crew sharks than a crew holds";
  std::set<std::string> shark_ids;
  for (const CrewShark& c : g.online_sharks) {
    // Must come before shark_fault, which dereferences the body.
    if (!c.shark) return "a crew shark without a body";
    if (!shark_ids.insert(c.id).second) return "crew shark " + c.id + " twice";
    if (std::string f = shark_fault(*c.shark, "crew shark " + c.id); !f.empty()) return f;
  }

  const size_t table_limit = BeachGame::CREW_TABLE_LIMIT;
  if (g.crew_metrics.size() > table_limit || g.crew_combos.size() > table_limit || g.crew_frenzy.size() > table_limit ||
      g.online_controls.size() > table_limit) {
    return "a member table past its cap";
  }
  if (!unique_ids(g.crew_metrics) || !unique_ids(g.crew_combos) || !unique_ids(g.crew_frenzy) ||
      !unique_ids(g.online_controls)) {
    return "a member table names a member twice";
  }
  for (const auto& [id, m] : g.crew_metrics) {
    if (!std::isfinite(m.elapsed) || !std::isfinite(m.distance) || m.score < 0 || m.meals < 0) {
      return "member " + id + ": results out of range";
    }
    // Walks pointers, so the lists are not copied. A list of exactly 128 ids still passes.
    for (const auto* list : {&m.visited, &m.pearls, &m.sites, &m.bosses, &m.treasures}) {
      if (list->size() > 128 || !unique(*list)) return "member " + id + ": an id list past its cap or doubled";
    }
  }
  for (const auto& [id, c] : g.crew_combos) {
    if (c.multiplier < 1 || c.multiplier > 5 || !within(c.time, 0.0, BeachGame::COMBO_WINDOW) || c.chain < 0) {
      return "member " + id + ": catch chain out of range";
    }
  }
  for (const auto& [id, f] : g.crew_frenzy) {
    if (!within(f, 0.0, 100.0)) return "member " + id + ": feast charge out of range";
  }
  for (const auto& [id, c] : g.online_controls) {
    if (!within(c.x, -1.0, 1.0) || !within(c.y, -1.0, 1.0) || !finite(c.target)) {
      return "member " + id + ": control out of range";
    }
  }

  // The fish cap binds only while the wildlife is read-only; otherwise a larger count is accepted.
  if (g.ecosystem->fish.size() > CrewSnapshot::FISH_LIMIT && g.wildlife->read_only)
    return "more fish than a snapshot holds";
  for (const FishRecord& f : g.ecosystem->fish) {
    if (!finite(f.pos) || !finite(f.velocity) || !finite(f.direction) || !std::isfinite(f.phase) ||
        !std::isfinite(f.timer) || !std::isfinite(f.age) || !std::isfinite(f.attack_cooldown)) {
      return "fish " + std::to_string(f.id) + ": a non-finite number";
    }
    // A negative index passes as it is. It has to be tested before the cast, because -1 as size_t
    // becomes a huge number and would be reported as outside the table.
    if (f.species_index >= 0 && size_t(f.species_index) >= g.world->species.size()) {
      return "fish " + std::to_string(f.id) + ": species outside the table";
    }
  }
  if (g.wildlife->actors.size() > WildLife::ACTOR_LIMIT ||
      g.wildlife->projectiles.size() > WildLife::PROJECTILE_LIMIT) {
    return "wildlife past its caps";
  }
  if (std::string at = non_finite_path(g.wildlife->snapshot()); !at.empty()) return "wildlife " + at;
  if (g.boss_encounters->guardians.size() > DepthsContent::BOSSES().size()) return "more guardians than the table";
  // As with the fish, the orb cap applies only to a read-only copy.
  if (g.boss_encounters->is_read_only() && g.boss_encounters->projectiles.size() > BossEncounters::SNAPSHOT_ORB_LIMIT) {
    return "more guardian orbs than a snapshot holds";
  }
  if (std::string at = non_finite_path(g.boss_encounters->snapshot()); !at.empty()) return "guardians " + at;
  if (std::string at = non_finite_path(g.crew_combat->snapshot()); !at.empty()) return "combat " + at;

  // The hunt's own combo and feast charge keep the same ranges as the crew tables above: 1 to 5,
  // and 0 to 100.
  if (g.score < 0 || g.score > VoyageSave::MAX_VALUE || g.meals < 0 || g.combo < 1 || g.combo > 5 ||
      !within(g.combo_time, 0.0, BeachGame::COMBO_WINDOW) || !std::isfinite(g.elapsed) ||
      !within(g.frenzy_charge, 0.0, 100.0)) {
    return "the hunt's score, combo, clock or feast charge out of range";
  }
  for (const auto* list : {&g.visited, &g.pearls, &g.seen, &g.defeated_bosses, &g.sites, &g.treasures}) {
    if (list->size() > 128 || !unique(*list)) return "a discovery list past its cap or doubled";
  }
  if (g.online_catches.size() > BeachGame::CATCH_RING) return "the catch ring past its cap";
  return {};
}

}  // namespace tavrik::fuzz
