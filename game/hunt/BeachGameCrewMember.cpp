// A crew member's side of the hunt: the host's snapshot applied to the
// member's own copies of the sharks, fish, guardians, wildlife and results,
// and the smoothed render copies a member draws between snapshots.
#include "game/hunt/BeachGame.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/hunt/BeachGameParts.h"
#include "game/hunt/BossEncounters.h"
#include "game/hunt/CrewCombat.h"
#include "game/hunt/CrewSnapshot.h"
#include "game/hunt/RoomSessionLink.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/DepthsContent.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"
#include "game/view/OceanView.h"

namespace tavrik {

using beach_game::contains;
using engine::Json;
using engine::Vec2;

namespace {

// A block the snapshot lacks reads as an empty one, by reference: a conditional
// between a found block and a temporary would copy the whole block.
const Json& block_or_empty(const Json* block, bool is_array) {
  // Static, so the returned reference stays valid after the call.
  static const Json EMPTY_OBJECT = Json::object();
  static const Json EMPTY_ARRAY = Json::array();
  if (block) return *block;
  return is_array ? EMPTY_ARRAY : EMPTY_OBJECT;
}

// Angle a turned toward b the shorter way, by weight t.
double turn_toward(double a, double b, double t) { return engine::wrap_angle(a + engine::wrap_angle(b - a) * t); }

}  // namespace

// These lists act as filters: ids in a snapshot are checked against them before they enter the
// member's own results. Without a world, the region and site lists stay empty.
CrewKnownIds BeachGame::_known_ids() const {
  CrewKnownIds k;
  if (world) {
    for (const RegionRow& r : world->regions) k.regions.push_back(r.id);
    for (const SiteRow& r : world->sites) k.sites.push_back(r.id);
  }
  k.bosses = DepthsContent::boss_ids();
  k.treasures = DepthsContent::treasure_ids();
  return k;
}

// ============================================================ snapshot apply

void BeachGame::_apply_crew_sharks(const Json& sharks) {
  // Only members of the current roster, at most a crew's worth.
  std::vector<std::string> kept;
  // Anything but an object leaves kept empty, and all crew sharks are then removed. The same
  // happens when a snapshot has no sharks block, because the caller passes an empty one.
  if (sharks.is_object()) {
    for (const auto& item : sharks.items()) {
      if (kept.size() >= CREW_LIMIT) break;
      if (!item.value().is_object() || !_in_roster(item.key()) || contains(kept, item.key())) continue;
      kept.push_back(item.key());
    }
  }
  // Ids are gathered first, so online_sharks is not altered while the loop is walking it.
  std::vector<std::string> gone;
  for (const CrewShark& s : online_sharks) {
    if (!contains(kept, s.id)) gone.push_back(s.id);
  }
  for (const std::string& id : gone) {
    _drop_crew_shark(id);
    // The smoothed copy goes with the shark; _visual_actor makes a new one at the current position
    // if the member comes back.
    online_render_sharks.erase(id);
  }
  // Hunger, frenzy_left and distance are not required; when missing they fall back to 100, 0 and
  // 0.
  static constexpr std::string_view REQUIRED[] = {"x",      "y",      "vx",     "vy",   "heading", "turn",
                                                  "health", "energy", "growth", "bite", "hurt"};
  for (const std::string& id : kept) {
    const Json& row = sharks[id];
    SharkController* found = _crew_shark(id);
    // The shark is added before its row is checked, so a new member with an incomplete row still
    // gets one, in its initial state.
    SharkController& s = found ? *found : _add_crew_shark(id);
    bool complete = true;
    for (std::string_view key : REQUIRED) {
      const Json* v = engine::find_key(row, key);
      complete = complete && v && engine::is_number(*v);
    }
    const Json* boosting = engine::find_key(row, "boosting");
    // An entry without its required values leaves the shark as it was.
    if (!complete || !boosting || !boosting->is_boolean()) continue;
    // Allows 1000 units past the right-hand edge, matching the -1000 on the left: an unset width
    // of 6000 gives 7000.
    const double width = world ? world->width_or(6000.0) + 1000.0 : 1.0e6;
    s.position = {crew::held_number(row, "x", 0.0, -1000.0, width), crew::held_number(row, "y", 0.0, -1000.0, 1000.0)};
    s.velocity = {crew::held_number(row, "vx", 0.0, -150.0, 150.0), crew::held_number(row, "vy", 0.0, -150.0, 150.0)};
    s.heading = engine::wrap_angle(crew::held_number(row, "heading", 0.0, -1.0e6, 1.0e6));
    // Derived from the heading rather than sent, so the two always agree.
    s.forward = Vec2::from_angle(s.heading);
    s.turn_rate = crew::held_number(row, "turn", 0.0, -50.0, 50.0);
    s.health = crew::held_number(row, "health", 100.0, 0.0, 100.0);
    s.hunger = crew::held_number(row, "hunger", 100.0, 0.0, 100.0);
    s.frenzy_time = crew::held_number(row, "frenzy_left", 0.0, 0.0, FEAST_SECONDS);
    s.energy = crew::held_number(row, "energy", 100.0, 0.0, 100.0);
    s.growth = crew::held_number(row, "growth", 0.0, 0.0, 1000000.0);
    const double bite = crew::held_number(row, "bite", 0.0, 0.0, 1.0);
    // The timer runs down during a bite, so a clear rise means a new one: 0.10 to 0.50 starts the
    // animation, 0.50 to 0.46 does not. The margin of 0.04 absorbs small differences. This must
    // come before bite_time is overwritten.
    if (bite > s.bite_time + 0.04) _online_bite_animation(id);
    s.bite_time = bite;
    s.distance_swum = crew::held_number(row, "distance", 0.0, 0.0, 10000000.0);
    s.hurt_time = crew::held_number(row, "hurt", 0.0, 0.0, SharkController::HURT_PROTECTION);
    s.boosting = boosting->get<bool>();
    // Reads the motion keys that the host wrote into this same object.
    s.restore_motion(row);
  }
}

void BeachGame::orvane_online_apply(const Json& state) {
  if (!initialized || !online_session || !state.is_object() || state.empty()) return;
  RoomSessionLink* link = room_session();
  // The host simulates these values itself and must not have them replaced.
  if (link && link->is_host()) return;
  const int64_t sequence = crew::held_whole(state, "sequence", 0, 0, int64_t(9.0e15));
  // Drops repeats and late arrivals: after 12 has been applied, another 12 or a delayed 11 does
  // nothing.
  if (sequence <= last_remote_sequence) return;
  const Json* mode = engine::find_key(state, "mode");
  // Checked before the sequence is stored, so a state for a different mode does not use up its
  // number.
  if (!mode || !mode->is_string() || mode->get_ref<const std::string&>() != room_mode) return;
  // Raised for the whole apply and lowered before the single save at the end; an early return
  // between the two would leave it set.
  applying_snapshot_ = true;
  save_after_apply_ = false;
  last_remote_sequence = sequence;
  // _visual_actor uses this age to decide how far to project positions and whether local
  // prediction may run.
  online_snapshot_age = 0.0;
  const CrewKnownIds known = _known_ids();
  // The first entries in the host's order, and always the local member's own:
  // the host keeps the entries of members who left, so a long crew hunt holds
  // more of them than are read.
  auto read_table = [&](std::string_view key, auto&& take) {
    const Json* block = engine::find_key(state, key);
    if (!block || !block->is_object()) return false;
    size_t taken = 0;
    bool own_taken = false;
    for (const auto& item : block->items()) {
      if (taken >= CREW_TABLE_LIMIT) break;
      if (!crew::player_id_text(item.key())) continue;
      // Entries that take refuses do not count towards the limit, so bad rows cannot crowd out
      // good ones.
      if (take(item.key(), item.value())) {
        taken += 1;
        own_taken = own_taken || item.key() == local_crew_id;
      }
    }
    // Looks the local entry up directly when the loop stopped before reaching it; the loss would
    // otherwise empty this member's own results.
    if (!own_taken && crew::player_id_text(local_crew_id)) {
      if (const Json* own = engine::find_key(*block, local_crew_id)) take(local_crew_id, *own);
    }
    return true;
  };

  // Catch chains.
  CrewTable<CrewCombo> combos;
  // The chains are replaced only if the block is present. Metrics and frenzy below are replaced
  // regardless, so for them a missing block means an empty table.
  if (read_table("crew_combos", [&](const std::string& id, const Json& v) {
        const std::optional<CrewCombo> c = CrewCombo::from_json(v);
        if (c) combos.set(id, *c);
        return c.has_value();
      })) {
    crew_combos = std::move(combos);
  }

  // Combat.
  const Json* combat = engine::find_key(state, "combat");
  // Kept aside until the sharks, scores and lists are updated, so the events are presented over
  // the new state.
  const std::vector<Json> combat_events =
      crew_combat->apply_snapshot(block_or_empty(combat && combat->is_object() ? combat : nullptr, false),
                                  [this](std::string_view id) { return _in_roster(id); });

  const CrewMetrics* before = crew_metrics.find(local_crew_id);
  // Copied by value, because crew_metrics is replaced below and the before pointer is no use after
  // that.
  const std::vector<std::string> bosses_before = before ? before->bosses : std::vector<std::string>{};
  const std::vector<std::string> treasures_before = before ? before->treasures : std::vector<std::string>{};

  // The host's run id names the crew's receipt; it is taken once, from the first snapshot.
  if (!run_id_fixed) {
    const Json* run_id = engine::find_key(state, "run_id");
    if (run_id && run_id->is_string() && VoyageSave::_valid_id_text(run_id->get_ref<const std::string&>())) {
      run_seed["run_id"] = *run_id;
    }
    // Set even if the first snapshot had no valid id; the id already in run_seed then stays for
    // good.
    run_id_fixed = true;
  }
  CrewTable<CrewMetrics> metrics;
  read_table("crew_metrics", [&](const std::string& id, const Json& v) {
    std::optional<CrewMetrics> m = CrewMetrics::from_json(v, known);
    if (m) metrics.set(id, std::move(*m));
    return m.has_value();
  });
  crew_metrics = std::move(metrics);
  CrewTable<double> frenzy;
  read_table("crew_frenzy", [&](const std::string& id, const Json& v) {
    const std::optional<double> n = engine::as_number(v);
    if (n) frenzy.set(id, engine::clampd(*n, 0.0, 100.0));
    return n.has_value();
  });
  crew_frenzy = std::move(frenzy);

  if (const Json* w = engine::find_key(state, "wildlife"); w && w->is_object()) {
    CrewSnapshot::apply_wildlife(*w, *wildlife);
  }
  if (const Json* b = engine::find_key(state, "boss_encounters"); b && b->is_object())
    boss_encounters->apply_snapshot(*b);
  defeated_bosses = crew::known_ids(engine::find_key(state, "defeated_bosses"), known.bosses);
  const double* own_charge = crew_frenzy.find(local_crew_id);
  // Follows the table just replaced, so without an entry for this member the charge drops to 0.
  frenzy_charge = own_charge ? *own_charge : 0.0;

  const Json* sharks = engine::find_key(state, "sharks");
  _apply_crew_sharks(block_or_empty(sharks, false));

  // Fish, with no more reef sharks than the view can ever draw.
  ecosystem->fish.clear();
  const Json* fish = engine::find_key(state, "fish");
  size_t hunters = 0;
  for (FishRecord& f : CrewSnapshot::unpack_fish(block_or_empty(fish, true), world->species)) {
    // Indexes the table directly, and so relies on unpack_fish returning indexes that are valid
    // for the species list it was given.
    if (world->species[size_t(f.species_index)].is_hunter()) {
      // Skips rather than stops, so the other fish behind a surplus hunter are still taken.
      if (hunters >= size_t(OceanView::HUNTER_LIMIT)) continue;
      hunters += 1;
    }
    ecosystem->fish.push_back(std::move(f));
  }

  score = crew::held_whole(state, "score", 0, 0, VoyageSave::MAX_VALUE);
  meals = crew::held_whole(state, "meals", 0, 0, 10000000);
  combo = int(crew::held_whole(state, "combo", 1, 1, 5));
  combo_time = crew::held_number(state, "combo_left", 0.0, 0.0, COMBO_WINDOW);

  // Catches: only the newest ring's worth, and none from the first snapshot.
  const int64_t newest = crew::held_whole(state, "catch_serial", 0, 0, int64_t(9.0e15));
  // last_remote_catch is negative until a first snapshot has been applied, which keeps a joining
  // member from replaying old catches. Afterwards, with 7 shown and a ring of 6, 7, 8 and 9, just
  // 8 and 9 are presented.
  if (last_remote_catch >= 0 && newest >= last_remote_catch) {
    if (const Json* ring = engine::find_key(state, "catches"); ring && ring->is_array()) {
      const size_t first = ring->size() > CATCH_RING ? ring->size() - CATCH_RING : 0;
      int64_t shown = last_remote_catch;
      for (size_t i = first; i < ring->size(); ++i) {
        const std::optional<CatchEvent> c = CatchEvent::from_json((*ring)[i]);
        if (!c || c->id <= shown || c->id > newest) continue;
        // Moves up with each catch shown, so a duplicate or out-of-order id later in the ring is
        // passed over.
        shown = c->id;
        _present_online_catch(*c);
      }
    }
  }
  // Never lowered, so a smaller serial cannot make catches already shown appear again.
  last_remote_catch = std::max(last_remote_catch, newest);

  elapsed = crew::held_number(state, "elapsed", 0.0, 0.0, 10000000.0);
  std::vector<std::string> species_ids;
  for (const CoastSpeciesRow& r : world->species) species_ids.push_back(r.id);
  visited = crew::known_ids(engine::find_key(state, "visited"), known.regions);
  pearls = crew::known_ids(engine::find_key(state, "pearls"), known.regions);
  seen = crew::known_ids(engine::find_key(state, "seen"), species_ids);
  // Looked up again because the table was replaced. Sites and treasures are the member's own,
  // whereas visited, pearls and seen above are the crew's.
  const CrewMetrics* own = crew_metrics.find(local_crew_id);
  sites = own ? own->sites : std::vector<std::string>{};
  treasures = own ? own->treasures : std::vector<std::string>{};

  if (ocean) ocean->sync_feast(*player);
  _present_combat_events(combat_events);
  _scan_expedition_sightings();
  _scan_site_sightings(*player);
  applying_snapshot_ = false;
  // Compares contents, not just lengths. A member with no earlier entry is compared with empty
  // lists, so a first boss or treasure triggers a save.
  const bool lists_changed = own && (own->bosses != bosses_before || own->treasures != treasures_before);
  // However many deaths and list changes a snapshot brings, it saves once.
  if (save_after_apply_ || lists_changed) save_progress();
  save_after_apply_ = false;
}

void BeachGame::_scan_site_sightings(const SharkController& shark) {
  if (!world || shark.health <= 0.0) return;
  const Vec2 mouth = shark.mouth_position();
  for (const SiteRow& site : world->sites) {
    if (contains(site_sightings, site.id)) continue;
    const Vec2 at = world->site_position(site);
    const double distance = std::min(shark.position.distance_to(at), mouth.distance_to(at));
    // Hidden sites must be within 9 units, others within 20, measured from body or mouth,
    // whichever is nearer. The line test runs last, for sites already close enough.
    if (distance < (site.hidden ? 9.0 : 20.0) && world->clear_actor_line(shark.position, at)) {
      site_sightings.push_back(site.id);
    }
  }
}

// ============================================================ render copies

SharkController& BeachGame::_visual_actor(std::string_view id, double dt) {
  SharkController* authoritative = _crew_shark(id);
  // An id without a crew shark is drawn as the local player, so callers always get a usable
  // reference.
  if (!authoritative) return *player;
  const SharkController& a = *authoritative;
  std::unique_ptr<SharkController>* slot = online_render_sharks.find(id);
  // A new copy starts at the host's position and motion, so it does not glide in from the origin.
  if (!slot) {
    auto copy = std::make_unique<SharkController>();
    copy->configure_loadout(VoyageContent::crew_loadout());
    copy->position = a.position;
    copy->heading = a.heading;
    copy->forward = a.forward;
    copy->velocity = a.velocity;
    online_render_sharks.set(id, std::move(copy));
    slot = online_render_sharks.find(id);
  }
  SharkController& r = **slot;
  const bool fresh = online_snapshot_age < 0.35;
  // Projects the last known position forward, for at most 0.12 seconds. At 10 units per second, an
  // age of 0.05 gives 0.5 units and an age of 1 gives 1.2, so a shark does not run far ahead when
  // snapshots stop.
  const Vec2 expected = a.position + a.velocity * std::min(online_snapshot_age, 0.12);
  const Json* idle = engine::find_key(online_local_control, "idle");
  const bool active = !online_local_control.empty() && !(idle && idle->is_boolean() && idle->get<bool>());
  // 400 is 20 units squared; beyond that the copy jumps instead of sliding across the view. The
  // finite test is needed separately, because a NaN distance compares false.
  if (r.position.distance_squared_to(a.position) > 400.0 || a.health <= 0.0 || !r.position.is_finite()) {
    r.position = a.position;
    r.velocity = a.velocity;
    r.heading = a.heading;
    r.forward = a.forward;
  } else if (id == local_crew_id && fresh && active) {
    // The member's own shark is moved at once from the local controls rather than waiting for the
    // host's answer. It needs a snapshot younger than 0.35 seconds; otherwise it is smoothed like
    // the others.
    Vec2 direction{engine::number_or(online_local_control, "x", 0.0),
                   engine::number_or(online_local_control, "y", 0.0)};
    direction = direction.limit_length(1.0);
    if (engine::bool_or(online_local_control, "point", false) && direction.length() < POINT_STEER_BELOW) {
      r.point_at(engine::point_or(online_local_control, "target", r.position));
    } else if (direction.length() < POINT_STEER_BELOW) {
      // Mirrors the host's steering choice: the target when pointing, the axes when pushed, and a
      // stop when neither applies.
      r.stop_input();
    }
    r.update(dt, direction, engine::bool_or(online_local_control, "boost", false), *world);
    // The correction follows the simulated move and uses a rate of 6 against 20 for other sharks,
    // so the host's position wins gradually without fighting the player's steering.
    r.position = engine::lerp(r.position, expected, engine::smoothing_weight(6.0, dt));
  } else {
    r.position = engine::lerp(r.position, expected, engine::smoothing_weight(20.0, dt));
    r.velocity = a.velocity;
    // Turns the shorter way round: from 3.0 to -3.0 radians the difference of -6.0 wraps to about
    // 0.28, so the shark turns on through pi instead of almost a full circle back.
    r.heading = turn_toward(r.heading, a.heading, engine::smoothing_weight(24.0, dt));
    r.forward = Vec2::from_angle(r.heading);
  }
  // From here on the host's values replace whatever the local update produced, in all three
  // branches. Position, velocity, heading and forward are left out, as the branches above have
  // settled them.
  r.growth = a.growth;
  r.health = a.health;
  r.hunger = a.hunger;
  r.energy = a.energy;
  r.frenzy_time = a.frenzy_time;
  r.bite_time = a.bite_time;
  r.hurt_time = a.hurt_time;
  r.boosting = a.boosting;
  r.medium = a.medium;
  r.air_time = a.air_time;
  r.stranding = a.stranding;
  r.vertical_peak = a.vertical_peak;
  r.combat_time = a.combat_time;
  r.turn_rate = a.turn_rate;
  return r;
}

}  // namespace tavrik
