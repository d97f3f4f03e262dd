// The host's side of a crew hunt: the members' control packets it takes, the
// crew step it simulates for every shark (steering, bites, threats, scoring
// and discovery), and the snapshot it captures for the other members.
#include "game/hunt/BeachGame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/hunt/BeachGameParts.h"
#include "game/hunt/BossEncounters.h"
#include "game/hunt/CrewCombat.h"
#include "game/hunt/CrewSnapshot.h"
#include "game/hunt/RoomSessionLink.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageSave.h"

namespace tavrik {

using beach_game::contains;
using beach_game::fin;
using engine::Json;
using engine::Vec2;

// ============================================================ controls

void BeachGame::orvane_online_action(const Json& action, std::string_view player_id) {
  // Packets are taken all or nothing: each early return here leaves the member's earlier control
  // in place, so a malformed packet neither stops the shark nor half changes its steering.
  if (!initialized || !online_session || !action.is_object()) return;
  RoomSessionLink* link = room_session();
  if (!link || !link->is_host()) return;
  const Json* kind = engine::find_key(action, "kind");
  if (!kind || !kind->is_string() || kind->get_ref<const std::string&>() != "swim") return;
  _online_sync_roster();
  if (!_crew_shark(player_id)) return;
  const Json* x = engine::find_key(action, "x");
  const Json* y = engine::find_key(action, "y");
  const Json* target = engine::find_key(action, "target");
  const std::optional<double> sx = x ? engine::as_number(*x) : std::nullopt;
  const std::optional<double> sy = y ? engine::as_number(*y) : std::nullopt;
  const std::optional<Vec2> aim =
      target && target->is_array() && target->size() == 2 ? engine::as_point(*target) : std::nullopt;
  // A missing or non-numeric axis, or a target that is not a two-element array giving a point,
  // rejects the whole packet. The flags below are more lenient and fall back to defaults.
  if (!sx || !sy || !aim) return;
  CrewControl c;
  // The axes are held separately, so (1, 1) passes with length 1.41; _host_step shortens the
  // vector to length 1 before steering.
  c.x = engine::clampd(*sx, -1.0, 1.0);
  c.y = engine::clampd(*sy, -1.0, 1.0);
  c.target = *aim;
  // Only JSON booleans count; anything else takes the absent value.
  c.point = crew::flag(action, "point", false);
  c.idle = crew::flag(action, "idle", false);
  c.boost = crew::flag(action, "boost", false);
  c.bite = crew::flag(action, "bite", false);
  c.auto_bite = crew::flag(action, "auto", true);
  // Stamped with the host's clock on arrival, because _host_step compares it with the same clock
  // to decide whether the control has gone stale.
  c.time = _now_ms();
  // Packets carry no sequence and the latest replaces the last whole; a bite
  // request that no host step has met yet would vanish with it, so it stays
  // armed for the next step. One the bite timer already refused is replaced,
  // and a member whose menu opened (idle) bites nothing.
  if (const CrewControl* before = online_controls.find(player_id);
      before && before->bite && !before->bite_refused && !c.idle) {
    c.bite = true;
  }
  online_controls.set(player_id, c);
}

// ============================================================ host step

int BeachGame::_advance_crew_combo(std::string_view owner) {
  // Called once per fish, not once per bite. The division is whole, so chains of 1 to 3 give a
  // multiplier of 1, a chain of 4 gives 2, and a chain of 16 or more gives 5.
  CrewCombo& c = crew_combos.at(owner);
  c.chain += 1;
  c.multiplier = int(engine::clampi(1 + c.chain / 4, 1, 5));
  // Refilling the window here is what keeps a chain alive; _host_step runs it down and resets the
  // chain at zero.
  c.time = COMBO_WINDOW;
  return c.multiplier;
}

// Runs in two passes over the sharks. The first moves all the living ones; then fish, guardians
// and wildlife are updated; the second settles bites, threats and discovery. Bites are thus tested
// against where everybody ended up in this step, whatever the roster order. Deaths are resolved
// last, after the whole crew has had its turn.
void BeachGame::_host_step(double dt) {
  _online_sync_roster();
  _present_combat_events(crew_combat->tick(dt, online_sharks));
  elapsed += dt;
  for (auto& [id, c] : crew_combos) {
    // Run down before any bite is scored, so a fish eaten in the step where the window closes
    // starts a new chain at 1.
    c.time = std::max(0.0, c.time - dt);
    if (c.time <= 0.0) {
      c.chain = 0;
      c.multiplier = 1;
    }
  }

  // Read once, so that the staleness of all members is judged against the same moment in both
  // passes.
  const int64_t now = _now_ms();
  // A member that has never sent a control is stale from the start, whatever the clock reads.
  auto stale_of = [&](const CrewControl* c) { return !c || now - c->time > STALE_MS; };

  // Steering.
  crew_hunters_.clear();
  crew_living_.clear();
  // The mouth and alive arrays run parallel to online_sharks and share its index. crew_hunters_
  // and crew_living_ hold just the sharks that pass the test below, so their positions must not be
  // mixed with that index.
  crew_mouths_.assign(online_sharks.size(), CoastalEcosystem::NO_POINT);
  crew_alive_.assign(online_sharks.size(), 0);
  for (size_t i = 0; i < online_sharks.size(); ++i) {
    const CrewShark& member = online_sharks[i];
    SharkController& shark = *member.shark;
    // A shark skipped here keeps its alive mark at 0, which also shuts it out of the bite and
    // discovery pass.
    if (shark.health <= 0.0 || !crew_combat->available(member.id)) continue;
    // Taken before shark.update moves the shark. The bite tests later receive it as the previous
    // mouth position beside the new one, so they know both ends of this step's movement.
    const Vec2 mouth = shark.mouth_position();
    crew_mouths_[i] = mouth.is_finite() ? mouth : CoastalEcosystem::NO_POINT;
    crew_alive_[i] = 1;
    const CrewControl* control = online_controls.find(member.id);
    const bool stale = stale_of(control);
    Vec2 direction = control ? Vec2{control->x, control->y} : Vec2{};
    direction = direction.limit_length(1.0);
    // Without this, a member whose packets stop arriving would go on swimming in the last
    // direction sent.
    if (stale || (control && control->idle)) {
      direction = {};
      shark.stop_input();
    } else if (control && control->point && direction.length() < POINT_STEER_BELOW) {
      // The target steers just when the direction is close to zero; a firm push on the axes
      // overrides it.
      shark.point_at(world->character_position(control->target, 1.0));
    }
    shark.update(dt, direction, control && control->boost && !stale, *world);
    CrewMetrics& m = crew_metrics.at(member.id);
    m.elapsed += dt;
    // Distance is copied from the shark's running total, while elapsed is summed here and so grows
    // only in steps where the shark is alive and available.
    m.distance = fin(shark.distance_swum);
    crew_hunters_.push_back(WildlifeHunter{member.id, &shark});
    crew_living_.push_back(&shark);
  }

  // Fish, guardians and wildlife see the living sharks only.
  ecosystem->online_players = crew_living_;
  if (!crew_living_.empty()) {
    // The update takes one reference shark besides the living list: the host's own while it has
    // health, otherwise the first living member. The empty check above is what makes front()
    // valid.
    ecosystem->update(dt, player->health > 0.0 ? *player : *crew_living_.front());
  }
  // A view into crew_hunters_, so that vector must not be changed until both updates below are
  // done.
  const std::span<const WildlifeHunter> living(crew_hunters_.data(), crew_hunters_.size());
  _update_guardians(dt, living, engine::Rect2{});
  _update_wildlife(dt, living, engine::Rect2{});

  // Bites, threats and discovery.
  _mark_crew_seen();
  for (size_t i = 0; i < online_sharks.size() && i < crew_alive_.size(); ++i) {
    const CrewShark& member = online_sharks[i];
    SharkController& shark = *member.shark;
    // Health is tested again because the alive mark dates from the steering pass, and much has
    // been simulated since then.
    if (!crew_alive_[i] || shark.health <= 0.0) continue;
    CrewControl* control = online_controls.find(member.id);
    const bool stale = stale_of(control);
    const Vec2 mouth = shark.mouth_position();
    const double radius = shark.bite_radius();
    const Vec2 previous = crew_mouths_[i];
    const double growth = shark.effective_growth();
    // A member without a control counts as automatic here but still never bites, because wants
    // needs a control. That also makes the control accesses further down valid whenever may_bite
    // is true.
    const bool auto_on = control ? control->auto_bite : true;
    const bool automatic =
        auto_on && mouth.is_finite() &&
        (ecosystem->meal_in_reach(mouth, radius, growth, previous) || boss_encounters->can_bite(mouth, radius) ||
         wildlife->can_bite(mouth, radius, growth, previous) ||
         crew_combat->can_bite(member.id, online_sharks, mouth, radius, previous));
    const bool wants = control && (control->bite || automatic);
    const bool may_bite = !stale && !(control && control->idle) && wants && mouth.is_finite();
    // start_bite is reached only when the other conditions hold, so a stale or idle member does
    // not start a bite.
    const bool bites = may_bite && shark.start_bite();
    // The refused request stays set and is tried again next step. The mark tells
    // orvane_online_action not to carry it over when a newer packet arrives. Automatic bites need
    // no mark, as they are worked out afresh each step.
    if (may_bite && !bites && control->bite) control->bite_refused = true;
    if (bites) {
      // Cleared on success, so one request gives one bite.
      control->bite = false;
      _online_bite_animation(member.id);
      // One bite is offered to crew, guardians, wildlife and fish in turn; a hit on one group does
      // not end it. Growth is read again for the fish, because the wildlife call before it is
      // handed the shark and may have changed it.
      _present_combat_events(crew_combat->bite(member.id, online_sharks, mouth, radius, previous));
      _guardian_bite(mouth, radius, shark, member.id);
      _eat_wildlife(wildlife->bite(mouth, radius, &shark, member.id, previous), shark, mouth, member.id);
      const std::vector<FishRecord> eaten = ecosystem->bite_near(mouth, radius, shark.effective_growth(), previous);
      _score_crew_fish(shark, member.id, eaten, mouth);
    }
    if (const FishRecord* hunter =
            ecosystem->threat_at(shark.position, shark.visual_scale() * 1.15, shark.effective_growth())) {
      const CoastSpeciesRow* row = world->find_species(hunter->species);
      // Blood is drawn only when damage() reports true; a species without a damage value passes 0.
      if (row && shark.damage(row->damage.value_or(0.0))) _blood_effect(shark.position, -shark.forward, 1.2);
    }
    // The threat above may have taken the last health, and a dead shark discovers nothing.
    if (shark.health > 0.0) {
      // Nothing from here on moves the shark or changes its size.
      const Vec2 reached = shark.mouth_position();
      _scan_treasures(shark, member.id, reached);
      _online_discover(shark, reached, member.id);
      _discover_sites(shark, crew_metrics.at(member.id).sites, member.id, reached);
    }
  }

  _present_combat_events(crew_combat->resolve_deaths(online_sharks));
}

void BeachGame::_score_crew_fish(SharkController& shark, std::string_view owner, const std::vector<FishRecord>& eaten,
                                 Vec2 mouth) {
  // An empty bite must not charge the rush or add a catch event for the members to show.
  if (eaten.empty()) return;
  CrewMetrics& m = crew_metrics.at(owner);
  // Fixed before the loop, so all fish of one mouthful are paid at the same rate.
  const int64_t factor = shark.frenzy_time > 0.0 ? 3 : 1;
  int64_t points = 0;
  bool school = false;
  for (const FishRecord& fish : eaten) {
    const CoastSpeciesRow* info = world->find_species(fish.species);
    // An unknown species feeds and pays nothing by itself, yet still counts as a meal and
    // lengthens the chain.
    shark.eat(info ? info->food : 0.0);
    meals += 1;
    m.meals += 1;
    if (info && info->damage.value_or(0.0) > 0.0) m.predators += 1;
    // The multiplier can rise within a mouthful. With a chain of 2 and two fish worth 10 points,
    // the first makes the chain 3 and pays 10, the second makes it 4 and pays 20; in a frenzy they
    // pay 30 and 60.
    const int multiplier = _advance_crew_combo(owner);
    int64_t gain = (info ? info->points : 0) * multiplier * factor;
    if (fish.school_completed.value_or(false)) {
      gain += int64_t{100} * multiplier * factor;
      school = true;
    }
    points += gain;
    // The same gain goes to the crew's score and the member's own, each held to the save limit.
    score = engine::clampi(score + gain, 0, VoyageSave::MAX_VALUE);
    m.score = engine::clampi(m.score + gain, 0, VoyageSave::MAX_VALUE);
    m.combo_peak = std::max<int64_t>(m.combo_peak, multiplier);
    _crew_see(fish);
  }
  _charge_rush(shark, int64_t(eaten.size()), owner);
  // One fish gives 0.18, raised to 0.35; three give 0.54; six give 1.08, cut to 1.
  _blood_effect(mouth, shark.forward, engine::clampd(0.18 * double(eaten.size()), 0.35, 1.0));
  _online_record_catch(mouth, points, school, shark.frenzy_time > 0.0);
}

void BeachGame::_online_discover(SharkController& shark, Vec2 mouth, std::string_view owner) {
  CrewMetrics& m = crew_metrics.at(owner);
  const int64_t index = world->region_at(shark.position.x);
  if (index >= 0 && size_t(index) < world->regions.size()) {
    const std::string& key = world->regions[size_t(index)].id;
    if (!contains(m.visited, key)) {
      m.visited.push_back(key);
      // The first region on a list pays nothing, as it is merely where the hunt began. Member and
      // crew keep separate lists, so entering a region a crewmate has already visited can pay the
      // member 200 and the crew nothing.
      if (m.visited.size() > 1) m.score = engine::clampi(m.score + 200, 0, VoyageSave::MAX_VALUE);
    }
    if (!contains(visited, key)) {
      visited.push_back(key);
      if (visited.size() > 1) score = engine::clampi(score + 200, 0, VoyageSave::MAX_VALUE);
    }
  }
  const double reach = 2.0 + shark.visual_scale();
  for (const RegionRow& region : world->regions) {
    const Vec2 relic = region.relic;
    // The nearer of body and mouth counts. With a visual scale of 1.5 the reach is 3.5 units.
    const double near = std::min(shark.position.distance_to(relic), mouth.distance_to(relic));
    // Written as a negated comparison so that a NaN distance is also turned away. The line test
    // comes last and runs just for relics in reach and not yet held by this member.
    if (!(near < reach) || contains(m.pearls, region.id) || !world->clear_line(shark.position, relic)) continue;
    m.pearls.push_back(region.id);
    m.score = engine::clampi(m.score + 500, 0, VoyageSave::MAX_VALUE);
    if (!contains(pearls, region.id)) pearls.push_back(region.id);
    shark.health = std::min(100.0, shark.health + 15.0);
    score = engine::clampi(score + 500, 0, VoyageSave::MAX_VALUE);
    _toast("Your crew found a Tidepearl!", 3.0);
  }
  for (const FishRecord& f : ecosystem->fish) {
    // 625 is 25 units squared, which spares a square root for each fish.
    if (f.pos.distance_squared_to(shark.position) < 625.0) _crew_see(f);
  }
}

void BeachGame::_mark_crew_seen() {
  // Rebuilt from seen at the start of the bite pass, so that _crew_see can settle most fish with
  // one array read instead of searching the list of names. Names the world does not know get no
  // mark.
  crew_seen_.assign(world->species.size(), 0);
  for (const std::string& id : seen) {
    const int64_t index = world->species_index(id);
    if (index >= 0) crew_seen_[size_t(index)] = 1;
  }
}

void BeachGame::_crew_see(const FishRecord& fish) {
  // A fish's table index names its species; one without (or beyond the
  // marks) is looked up by name.
  const int32_t index = fish.species_index;
  // The marks are as long as the species table, so an index inside them is valid for both. The
  // name is compared too, in case the index and the name disagree.
  if (index >= 0 && size_t(index) < crew_seen_.size() && world->species[size_t(index)].id == fish.species) {
    if (crew_seen_[size_t(index)]) return;
    crew_seen_[size_t(index)] = 1;
    seen.push_back(fish.species);
    return;
  }
  if (!contains(seen, fish.species)) seen.push_back(fish.species);
}

void BeachGame::_online_record_catch(Vec2 at, int64_t points, bool school, bool rush) {
  // Raised before use, so ids grow by one per catch. Members compare them with the last one they
  // showed, to present a catch once although it is repeated in several snapshots.
  online_catch_serial += 1;
  CatchEvent c{online_catch_serial, at, points, school, rush};
  online_catches.push_back(c);
  if (online_catches.size() > CATCH_RING) online_catches.erase(online_catches.begin());
  _present_online_catch(c);
}

// ============================================================ capture

Json BeachGame::orvane_online_capture() {
  // Built by parsing the text form, so the two cannot drift apart. It therefore also uses up a
  // sequence number when hosting.
  const std::string& text = orvane_online_capture_text();
  std::optional<Json> parsed = engine::parse_json(text);
  return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

// Returns a reference to a buffer that the next capture overwrites; copy it to keep it longer.
const std::string& BeachGame::orvane_online_capture_text() {
  capture_text_.clear();
  crew::JsonText out(capture_text_);
  RoomSessionLink* link = initialized && online_session ? room_session() : nullptr;
  if (!link || !link->is_host()) {
    // Anyone but the host gets an empty object, which orvane_online_apply ignores.
    out.begin_object().end_object();
    return capture_text_;
  }
  // Must grow with each capture, since members drop a state whose number is not above the last one
  // they applied.
  online_state_sequence += 1;
  // Every real goes through the writer, which turns a non-finite value from
  // any simulation into 0: the relay would drop the whole state for one.
  out.begin_object();
  out.key("sequence").whole(online_state_sequence);
  out.key("mode").text(room_mode);
  out.key("combat");
  crew_combat->write_snapshot(out);
  out.key("crew_combos").begin_object();
  for (const auto& [id, c] : crew_combos) {
    out.key(id);
    c.write(out);
  }
  out.end_object();
  out.key("run_id").text(engine::text_or(run_seed, "run_id", ""));
  out.key("crew_metrics").begin_object();
  for (const auto& [id, m] : crew_metrics) {
    out.key(id);
    m.write(out);
  }
  out.end_object();
  out.key("crew_frenzy").begin_object();
  for (const auto& [id, f] : crew_frenzy) out.key(id).real(f);
  out.end_object();
  out.key("wildlife");
  CrewSnapshot::write_wildlife(out, wildlife->actors, wildlife->projectiles, wildlife->elapsed);
  out.key("boss_encounters");
  boss_encounters->write_snapshot(out);
  out.key("defeated_bosses").texts(defeated_bosses);
  out.key("sharks").begin_object();
  for (const CrewShark& member : online_sharks) {
    const SharkController& s = *member.shark;
    // Reals to four decimal places, as in the packed rows: plenty for drawing and smoothing.
    out.key(member.id).begin_object();
    // _apply_crew_sharks reads these keys by name and skips a shark that lacks one it requires, so
    // a renamed key has to change on both sides.
    out.key("x").rounded(s.position.x);
    out.key("y").rounded(s.position.y);
    out.key("vx").rounded(s.velocity.x);
    out.key("vy").rounded(s.velocity.y);
    out.key("heading").rounded(s.heading);
    out.key("turn").rounded(s.turn_rate);
    out.key("health").rounded(s.health);
    out.key("hunger").rounded(s.hunger);
    out.key("frenzy_left").rounded(s.frenzy_time);
    out.key("energy").rounded(s.energy);
    out.key("growth").rounded(s.growth);
    out.key("bite").rounded(s.bite_time);
    out.key("hurt").rounded(s.hurt_time);
    out.key("boosting").flag(s.boosting);
    out.key("distance").rounded(s.distance_swum);
    crew::JsonTextRecord motion(out, true);
    s.put_motion(motion);  // the motion keys join the shark's own object
    out.end_object();
  }
  out.end_object();
  out.key("fish");
  CrewSnapshot::write_fish(out, ecosystem->fish);
  out.key("score").whole(score);
  out.key("meals").whole(meals);
  out.key("combo").whole(combo);
  out.key("combo_left").real(combo_time);
  out.key("catch_serial").whole(online_catch_serial);
  out.key("catches").begin_array();
  for (const CatchEvent& c : online_catches) c.write(out);
  out.end_array();
  out.key("elapsed").real(elapsed);
  out.key("visited").texts(visited);
  out.key("pearls").texts(pearls);
  out.key("seen").texts(seen);
  out.end_object();
  return capture_text_;
}

}  // namespace tavrik
