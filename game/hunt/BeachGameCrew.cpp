// The crew side of the hunt: the crew step on the host and on the other
// members, the three scene hooks with the snapshot and the control packet,
// and the crew's presentation (crew models, combat events, catches, the
// members' smoothed render copies).
#include <algorithm>
#include <cmath>

#include "engine/core/SceneTree.h"
#include "engine/render/Label3D.h"
#include "game/hunt/BeachGame.h"
#include "game/hunt/BossEncounters.h"
#include "game/hunt/CrewCombat.h"
#include "game/hunt/CrewSnapshot.h"
#include "game/hunt/RoomSessionLink.h"
#include "game/interface/VoyageHUD.h"
#include "game/interface/WaterIndicators.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/DepthsContent.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"
#include "game/view/OceanView.h"
#include "game/view/ViewSharkModel.h"

namespace tavrik {

using engine::Json;
using engine::Vec2;

namespace {

double fin(double v, double fallback = 0.0) { return std::isfinite(v) ? v : fallback; }

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

Json finite_point(Vec2 p) { return Json::array({fin(p.x), fin(p.y)}); }

// The id of a roster entry as text: a PlayerId arrives as text from the room
// session, but a whole number is turned into its plain digits ("3", never "3.0").
std::string roster_id(const Json& entry) {
  const Json* id = engine::find_key(entry, "id");
  if (!id) return {};
  if (id->is_string()) return id->get<std::string>();
  if (const std::optional<int64_t> whole = engine::as_whole(*id, 0, int64_t(9.0e15))) return std::to_string(*whole);
  return {};
}

// A block the snapshot lacks reads as an empty one, by reference: a conditional
// between a found block and a temporary would copy the whole block.
const Json& block_or_empty(const Json* block, bool is_array) {
  static const Json EMPTY_OBJECT = Json::object();
  static const Json EMPTY_ARRAY = Json::array();
  if (block) return *block;
  return is_array ? EMPTY_ARRAY : EMPTY_OBJECT;
}

// Angle a turned toward b the shorter way, by weight t.
double turn_toward(double a, double b, double t) { return engine::wrap_angle(a + engine::wrap_angle(b - a) * t); }

}  // namespace

int64_t BeachGame::_now_ms() const { return tree() ? tree()->monotonic_ms() : engine::system_clock().monotonic_ms(); }

SharkController* BeachGame::_crew_shark(std::string_view id) const {
  for (const CrewShark& s : online_sharks) {
    if (s.id == id) return s.shark;
  }
  return nullptr;
}

bool BeachGame::_in_roster(std::string_view id) const {
  if (!online_roster.is_array()) return false;
  for (const Json& entry : online_roster) {
    if (roster_id(entry) == id) return true;
  }
  return false;
}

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

// ============================================================ roster

void BeachGame::_cache_online_roster(const Json& values) {
  online_roster = values.is_array() ? values : Json::array();
  online_roster_dirty = true;
}

SharkController& BeachGame::_add_crew_shark(std::string_view id) {
  if (id == local_crew_id) {
    online_sharks.push_back(CrewShark{std::string(id), player.get()});
    return *player;
  }
  auto body = std::make_unique<SharkController>();
  body->configure_loadout(VoyageContent::crew_loadout());
  SharkController* raw = body.get();
  crew_bodies_.push_back(std::move(body));
  online_sharks.push_back(CrewShark{std::string(id), raw});
  return *raw;
}

void BeachGame::_drop_crew_shark(std::string_view id) {
  SharkController* body = nullptr;
  for (auto it = online_sharks.begin(); it != online_sharks.end(); ++it) {
    if (it->id == id) {
      body = it->shark;
      online_sharks.erase(it);
      break;
    }
  }
  if (body && body != player.get()) {
    std::erase_if(crew_bodies_, [body](const std::unique_ptr<SharkController>& b) { return b.get() == body; });
  }
}

void BeachGame::_online_sync_roster() {
  if (!online_roster_dirty) return;
  online_roster_dirty = false;
  std::vector<std::string> kept;
  for (const Json& entry : online_roster) {
    const std::string id = roster_id(entry);
    if (id.empty() || contains(kept, id)) continue;
    // A crew is at most eight sharks, whatever a roster claims.
    if (kept.size() >= CREW_LIMIT) break;
    kept.push_back(id);
    if (_crew_shark(id)) continue;
    const double n = double(online_sharks.size());
    const bool spread = room_mode == "pvp" || player->health <= 0.0;
    SharkController& shark = _add_crew_shark(id);
    if (&shark != player.get()) {
      const Vec2 spawn = spread ? Vec2{24.0 + 4.0 * n, -9.0} : player->position + Vec2{-3.0 * n, -1.0};
      shark.reset(world->character_position(spawn, 1.0));
    }
    if (const CrewMetrics* m = crew_metrics.find(id)) {
      shark.distance_swum = m->distance;
    } else {
      crew_metrics.set(id, CrewMetrics{});
    }
  }
  std::vector<std::string> gone;
  for (const CrewShark& s : online_sharks) {
    if (!contains(kept, s.id)) gone.push_back(s.id);
  }
  for (const std::string& id : gone) {
    _drop_crew_shark(id);
    online_controls.erase(id);
    online_render_sharks.erase(id);
    crew_combos.erase(id);
  }
}

// ============================================================ controls

void BeachGame::_sample_online_controls() {
  const bool alive = player && player->health > 0.0;
  const bool open = paused;
  Vec2 direction;
  bool boost = false;
  bool bite = false;
  if (!open && alive) {
    using engine::Key;
    const engine::InputState& in = input_state;
    direction = {
        double(in.key_held(Key::D) || in.key_held(Key::Right)) - double(in.key_held(Key::A) || in.key_held(Key::Left)),
        double(in.key_held(Key::W) || in.key_held(Key::Up)) - double(in.key_held(Key::S) || in.key_held(Key::Down))};
    boost = boost_held || in.key_held(Key::Shift);
    bite = bite_queued || in.key_held(Key::Space);
    if (in.pad_connected()) {
      const Vec2 stick{in.pad_axis(engine::PadAxis::LeftX), -in.pad_axis(engine::PadAxis::LeftY)};
      if (stick.is_finite() && stick.length() > STICK_DEADZONE) direction = stick;
      if (in.pad_axis(engine::PadAxis::TriggerRight) > 0.25 || in.pad_button(engine::PadButton::RightShoulder))
        boost = true;
      if (in.pad_button(engine::PadButton::A)) bite = true;
    }
  }
  if (direction.length() > STICK_DEADZONE && player->has_point_target()) player->stop_input();
  if (!open && alive) bite_queued = bite;
  Json c = Json::object();
  c["kind"] = "swim";
  c["x"] = fin(direction.x);
  c["y"] = fin(direction.y);
  c["boost"] = boost;
  c["bite"] = bite_queued && !open && alive;
  c["auto"] = _setting("auto_bite", true);
  const Vec2 target = player->target.is_finite() ? player->target : player->position;
  c["target"] = finite_point(target.is_finite() ? target : Vec2{});
  c["point"] = player->has_point_target() && !open;
  c["idle"] = open || !alive;
  online_local_control = std::move(c);
}

Json BeachGame::_consume_online_control_packet() {
  Json packet = online_local_control;
  const Json* idle = engine::find_key(packet, "idle");
  const bool is_idle = !(idle && idle->is_boolean()) || idle->get<bool>();
  packet["bite"] = bite_queued && !is_idle;
  bite_queued = false;
  return packet;
}

void BeachGame::orvane_online_action(const Json& action, std::string_view player_id) {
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
  if (!sx || !sy || !aim) return;
  CrewControl c;
  c.x = engine::clampd(*sx, -1.0, 1.0);
  c.y = engine::clampd(*sy, -1.0, 1.0);
  c.target = *aim;
  // Only JSON booleans count; anything else takes the absent value.
  c.point = crew::flag(action, "point", false);
  c.idle = crew::flag(action, "idle", false);
  c.boost = crew::flag(action, "boost", false);
  c.bite = crew::flag(action, "bite", false);
  c.auto_bite = crew::flag(action, "auto", true);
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

// ============================================================ crew step

void BeachGame::_online_physics(double dt) {
  if (!std::isfinite(dt) || !(dt > 0.0)) return;
  RoomSessionLink* link = room_session();
  const bool host = link && link->is_host();
  online_send_clock += dt;
  online_snapshot_age += dt;
  hud_clock += dt;
  trail_clock += dt;
  autosave_clock += dt;
  _update_pointer_target();
  site_hint_clock = std::max(0.0, site_hint_clock - dt);
  _sample_online_controls();
  const int64_t now = _now_ms();
  const uint64_t frame = tree() ? tree()->frame_count() : 0;
  if (host || (online_send_clock >= CONTROL_PERIOD && online_send_gate.ready(now, frame))) {
    online_send_clock = 0.0;
    if (!host) online_send_gate.sent(now, frame);
    const Json packet = _consume_online_control_packet();
    if (link) link->send_action(packet);
  }
  if (host) _host_step(dt);

  const CrewCombo* own = crew_combos.find(local_crew_id);
  combo = own ? own->multiplier : 1;
  combo_time = own ? (host ? own->time : std::max(0.0, own->time - online_snapshot_age)) : 0.0;

  if (autosave_clock >= AUTOSAVE_PERIOD) {
    autosave_clock = 0.0;
    save_progress();
  }
  _sync_depths_art();
  _sync_wildlife_art();
  if (ocean) {
    ocean->network_visuals = !host;
    ocean->network_snapshot_age = online_snapshot_age;
    ocean->network_snapshot_sequence = last_remote_sequence;
    SharkController& drawn = host ? *player : _visual_actor(local_crew_id, dt);
    ocean->update_view(dt, drawn, *ecosystem, pearls);
    if (ocean->hero) ocean->hero->set_visible(player->health > 0.0);
    _online_draw_crew(dt);
    if (player->boosting && player->health > 0.0 && trail_clock > CREW_TRAIL_PERIOD) {
      trail_clock = 0.0;
      _splash(drawn.position - drawn.forward * (drawn.visual_scale() * 3.0), 0xb9edf2, 2);
    }
  }
  if (hud_clock >= CREW_HUD_PERIOD) {
    hud_clock = 0.0;
    _refresh_hud();
  }
}

int BeachGame::_advance_crew_combo(std::string_view owner) {
  CrewCombo& c = crew_combos.at(owner);
  c.chain += 1;
  c.multiplier = int(engine::clampi(1 + c.chain / 4, 1, 5));
  c.time = COMBO_WINDOW;
  return c.multiplier;
}

void BeachGame::_host_step(double dt) {
  _online_sync_roster();
  _present_combat_events(crew_combat->tick(dt, online_sharks));
  elapsed += dt;
  for (auto& [id, c] : crew_combos) {
    c.time = std::max(0.0, c.time - dt);
    if (c.time <= 0.0) {
      c.chain = 0;
      c.multiplier = 1;
    }
  }

  const int64_t now = _now_ms();
  // A member that has never sent a control is stale from the start, whatever the clock reads.
  auto stale_of = [&](const CrewControl* c) { return !c || now - c->time > STALE_MS; };

  // Steering.
  crew_hunters_.clear();
  crew_living_.clear();
  crew_mouths_.assign(online_sharks.size(), CoastalEcosystem::NO_POINT);
  crew_alive_.assign(online_sharks.size(), 0);
  for (size_t i = 0; i < online_sharks.size(); ++i) {
    const CrewShark& member = online_sharks[i];
    SharkController& shark = *member.shark;
    if (shark.health <= 0.0 || !crew_combat->available(member.id)) continue;
    const Vec2 mouth = shark.mouth_position();
    crew_mouths_[i] = mouth.is_finite() ? mouth : CoastalEcosystem::NO_POINT;
    crew_alive_[i] = 1;
    const CrewControl* control = online_controls.find(member.id);
    const bool stale = stale_of(control);
    Vec2 direction = control ? Vec2{control->x, control->y} : Vec2{};
    direction = direction.limit_length(1.0);
    if (stale || (control && control->idle)) {
      direction = {};
      shark.stop_input();
    } else if (control && control->point && direction.length() < POINT_STEER_BELOW) {
      shark.point_at(world->character_position(control->target, 1.0));
    }
    shark.update(dt, direction, control && control->boost && !stale, *world);
    CrewMetrics& m = crew_metrics.at(member.id);
    m.elapsed += dt;
    m.distance = fin(shark.distance_swum);
    crew_hunters_.push_back(WildlifeHunter{member.id, &shark});
    crew_living_.push_back(&shark);
  }

  // Fish, guardians and wildlife see the living sharks only.
  ecosystem->online_players = crew_living_;
  if (!crew_living_.empty()) {
    ecosystem->update(dt, player->health > 0.0 ? *player : *crew_living_.front());
  }
  const std::span<const WildlifeHunter> living(crew_hunters_.data(), crew_hunters_.size());
  _update_guardians(dt, living, engine::Rect2{});
  _update_wildlife(dt, living, engine::Rect2{});

  // Bites, threats and discovery.
  for (size_t i = 0; i < online_sharks.size() && i < crew_alive_.size(); ++i) {
    const CrewShark& member = online_sharks[i];
    SharkController& shark = *member.shark;
    if (!crew_alive_[i] || shark.health <= 0.0) continue;
    CrewControl* control = online_controls.find(member.id);
    const bool stale = stale_of(control);
    const Vec2 mouth = shark.mouth_position();
    const double radius = shark.bite_radius();
    const Vec2 previous = crew_mouths_[i];
    const double growth = shark.effective_growth();
    const bool auto_on = control ? control->auto_bite : true;
    const bool automatic =
        auto_on && mouth.is_finite() &&
        (ecosystem->meal_in_reach(mouth, radius, growth, previous) || boss_encounters->can_bite(mouth, radius) ||
         wildlife->can_bite(mouth, radius, growth, previous) ||
         crew_combat->can_bite(member.id, online_sharks, mouth, radius, previous));
    const bool wants = control && (control->bite || automatic);
    const bool may_bite = !stale && !(control && control->idle) && wants && mouth.is_finite();
    const bool bites = may_bite && shark.start_bite();
    if (may_bite && !bites && control->bite) control->bite_refused = true;
    if (bites) {
      control->bite = false;
      _online_bite_animation(member.id);
      _present_combat_events(crew_combat->bite(member.id, online_sharks, mouth, radius, previous));
      _guardian_bite(mouth, radius, shark, member.id);
      _eat_wildlife(wildlife->bite(mouth, radius, &shark, member.id, previous), shark, mouth, member.id);
      const std::vector<FishRecord> eaten = ecosystem->bite_near(mouth, radius, shark.effective_growth(), previous);
      _score_crew_fish(shark, member.id, eaten, mouth);
    }
    if (const FishRecord* hunter =
            ecosystem->threat_at(shark.position, shark.visual_scale() * 1.15, shark.effective_growth())) {
      const CoastSpeciesRow* row = world->find_species(hunter->species);
      if (row && shark.damage(row->damage.value_or(0.0))) _blood_effect(shark.position, -shark.forward, 1.2);
    }
    if (shark.health > 0.0) {
      _scan_treasures(shark, member.id);
      _online_discover(shark, member.id);
      _discover_sites(shark, crew_metrics.at(member.id).sites, member.id);
    }
  }

  _present_combat_events(crew_combat->resolve_deaths(online_sharks));
}

void BeachGame::_score_crew_fish(SharkController& shark, std::string_view owner, const std::vector<FishRecord>& eaten,
                                 Vec2 mouth) {
  if (eaten.empty()) return;
  CrewMetrics& m = crew_metrics.at(owner);
  const int64_t factor = shark.frenzy_time > 0.0 ? 3 : 1;
  int64_t points = 0;
  bool school = false;
  for (const FishRecord& fish : eaten) {
    const CoastSpeciesRow* info = world->find_species(fish.species);
    shark.eat(info ? info->food : 0.0);
    meals += 1;
    m.meals += 1;
    if (info && info->damage.value_or(0.0) > 0.0) m.predators += 1;
    const int multiplier = _advance_crew_combo(owner);
    int64_t gain = (info ? info->points : 0) * multiplier * factor;
    if (fish.school_completed.value_or(false)) {
      gain += int64_t{100} * multiplier * factor;
      school = true;
    }
    points += gain;
    score = engine::clampi(score + gain, 0, VoyageSave::MAX_VALUE);
    m.score = engine::clampi(m.score + gain, 0, VoyageSave::MAX_VALUE);
    m.combo_peak = std::max<int64_t>(m.combo_peak, multiplier);
    if (!contains(seen, fish.species)) seen.push_back(fish.species);
  }
  _charge_rush(shark, int64_t(eaten.size()), owner);
  _blood_effect(mouth, shark.forward, engine::clampd(0.18 * double(eaten.size()), 0.35, 1.0));
  _online_record_catch(mouth, points, school, shark.frenzy_time > 0.0);
}

void BeachGame::_online_discover(SharkController& shark, std::string_view owner) {
  CrewMetrics& m = crew_metrics.at(owner);
  const int64_t index = world->region_at(shark.position.x);
  if (index >= 0 && size_t(index) < world->regions.size()) {
    const std::string& key = world->regions[size_t(index)].id;
    if (!contains(m.visited, key)) {
      m.visited.push_back(key);
      if (m.visited.size() > 1) m.score = engine::clampi(m.score + 200, 0, VoyageSave::MAX_VALUE);
    }
    if (!contains(visited, key)) {
      visited.push_back(key);
      if (visited.size() > 1) score = engine::clampi(score + 200, 0, VoyageSave::MAX_VALUE);
    }
  }
  const Vec2 mouth = shark.mouth_position();
  for (const RegionRow& region : world->regions) {
    if (contains(m.pearls, region.id)) continue;
    const Vec2 relic = region.relic;
    const double near = std::min(shark.position.distance_to(relic), mouth.distance_to(relic));
    if (!(near < 2.0 + shark.visual_scale()) || !world->clear_line(shark.position, relic)) continue;
    m.pearls.push_back(region.id);
    m.score = engine::clampi(m.score + 500, 0, VoyageSave::MAX_VALUE);
    if (!contains(pearls, region.id)) pearls.push_back(region.id);
    shark.health = std::min(100.0, shark.health + 15.0);
    score = engine::clampi(score + 500, 0, VoyageSave::MAX_VALUE);
    _toast("Your crew found a Tidepearl!", 3.0);
  }
  for (const FishRecord& f : ecosystem->fish) {
    if (f.pos.distance_squared_to(shark.position) < 625.0 && !contains(seen, f.species)) seen.push_back(f.species);
  }
}

void BeachGame::_online_record_catch(Vec2 at, int64_t points, bool school, bool rush) {
  online_catch_serial += 1;
  CatchEvent c{online_catch_serial, at, points, school, rush};
  online_catches.push_back(c);
  if (online_catches.size() > CATCH_RING) online_catches.erase(online_catches.begin());
  _present_online_catch(c);
}

// ============================================================ capture and apply

Json BeachGame::orvane_online_capture() {
  const std::string& text = orvane_online_capture_text();
  std::optional<Json> parsed = engine::parse_json(text);
  return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

const std::string& BeachGame::orvane_online_capture_text() {
  capture_text_.clear();
  crew::JsonText out(capture_text_);
  RoomSessionLink* link = initialized && online_session ? room_session() : nullptr;
  if (!link || !link->is_host()) {
    out.begin_object().end_object();
    return capture_text_;
  }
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
  out.key("boss_encounters").value(boss_encounters->snapshot());
  out.key("defeated_bosses").texts(defeated_bosses);
  out.key("sharks").begin_object();
  for (const CrewShark& member : online_sharks) {
    const SharkController& s = *member.shark;
    // Reals to four decimal places, as in the packed rows: plenty for drawing and smoothing.
    out.key(member.id).begin_object();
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
    const Json motion = s.motion_snapshot();
    for (auto it = motion.begin(); it != motion.end(); ++it) out.key(it.key()).value(it.value(), true);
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

void BeachGame::_apply_crew_sharks(const Json& sharks) {
  // Only members of the current roster, at most a crew's worth.
  std::vector<std::string> kept;
  if (sharks.is_object()) {
    for (const auto& item : sharks.items()) {
      if (kept.size() >= CREW_LIMIT) break;
      if (!item.value().is_object() || !_in_roster(item.key()) || contains(kept, item.key())) continue;
      kept.push_back(item.key());
    }
  }
  std::vector<std::string> gone;
  for (const CrewShark& s : online_sharks) {
    if (!contains(kept, s.id)) gone.push_back(s.id);
  }
  for (const std::string& id : gone) {
    _drop_crew_shark(id);
    online_render_sharks.erase(id);
  }
  static constexpr std::string_view REQUIRED[] = {"x",      "y",      "vx",     "vy",   "heading", "turn",
                                                  "health", "energy", "growth", "bite", "hurt"};
  for (const std::string& id : kept) {
    const Json& row = sharks[id];
    SharkController* found = _crew_shark(id);
    SharkController& s = found ? *found : _add_crew_shark(id);
    bool complete = true;
    for (std::string_view key : REQUIRED) {
      const Json* v = engine::find_key(row, key);
      complete = complete && v && engine::is_number(*v);
    }
    const Json* boosting = engine::find_key(row, "boosting");
    // An entry without its required values leaves the shark as it was.
    if (!complete || !boosting || !boosting->is_boolean()) continue;
    const double width = world ? world->width_or(6000.0) + 1000.0 : 1.0e6;
    s.position = {crew::held_number(row, "x", 0.0, -1000.0, width), crew::held_number(row, "y", 0.0, -1000.0, 1000.0)};
    s.velocity = {crew::held_number(row, "vx", 0.0, -150.0, 150.0), crew::held_number(row, "vy", 0.0, -150.0, 150.0)};
    s.heading = engine::wrap_angle(crew::held_number(row, "heading", 0.0, -1.0e6, 1.0e6));
    s.forward = Vec2::from_angle(s.heading);
    s.turn_rate = crew::held_number(row, "turn", 0.0, -50.0, 50.0);
    s.health = crew::held_number(row, "health", 100.0, 0.0, 100.0);
    s.hunger = crew::held_number(row, "hunger", 100.0, 0.0, 100.0);
    s.frenzy_time = crew::held_number(row, "frenzy_left", 0.0, 0.0, FEAST_SECONDS);
    s.energy = crew::held_number(row, "energy", 100.0, 0.0, 100.0);
    s.growth = crew::held_number(row, "growth", 0.0, 0.0, 1000000.0);
    const double bite = crew::held_number(row, "bite", 0.0, 0.0, 1.0);
    if (bite > s.bite_time + 0.04) _online_bite_animation(id);
    s.bite_time = bite;
    s.distance_swum = crew::held_number(row, "distance", 0.0, 0.0, 10000000.0);
    s.hurt_time = crew::held_number(row, "hurt", 0.0, 0.0, SharkController::HURT_PROTECTION);
    s.boosting = boosting->get<bool>();
    s.restore_motion(row);
  }
}

void BeachGame::orvane_online_apply(const Json& state) {
  if (!initialized || !online_session || !state.is_object() || state.empty()) return;
  RoomSessionLink* link = room_session();
  if (link && link->is_host()) return;
  const int64_t sequence = crew::held_whole(state, "sequence", 0, 0, int64_t(9.0e15));
  if (sequence <= last_remote_sequence) return;
  const Json* mode = engine::find_key(state, "mode");
  if (!mode || !mode->is_string() || mode->get_ref<const std::string&>() != room_mode) return;
  applying_snapshot_ = true;
  save_after_apply_ = false;
  last_remote_sequence = sequence;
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
      if (take(item.key(), item.value())) {
        taken += 1;
        own_taken = own_taken || item.key() == local_crew_id;
      }
    }
    if (!own_taken && crew::player_id_text(local_crew_id)) {
      if (const Json* own = engine::find_key(*block, local_crew_id)) take(local_crew_id, *own);
    }
    return true;
  };

  // Catch chains.
  CrewTable<CrewCombo> combos;
  if (read_table("crew_combos", [&](const std::string& id, const Json& v) {
        const std::optional<CrewCombo> c = CrewCombo::from_json(v);
        if (c) combos.set(id, *c);
        return c.has_value();
      })) {
    crew_combos = std::move(combos);
  }

  // Combat.
  const Json* combat = engine::find_key(state, "combat");
  const std::vector<Json> combat_events =
      crew_combat->apply_snapshot(block_or_empty(combat && combat->is_object() ? combat : nullptr, false),
                                  [this](std::string_view id) { return _in_roster(id); });

  const CrewMetrics* before = crew_metrics.find(local_crew_id);
  const std::vector<std::string> bosses_before = before ? before->bosses : std::vector<std::string>{};
  const std::vector<std::string> treasures_before = before ? before->treasures : std::vector<std::string>{};

  // The host's run id names the crew's receipt; it is taken once, from the first snapshot.
  if (!run_id_fixed) {
    const Json* run_id = engine::find_key(state, "run_id");
    if (run_id && run_id->is_string() && VoyageSave::_valid_id_text(run_id->get_ref<const std::string&>())) {
      run_seed["run_id"] = *run_id;
    }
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
  frenzy_charge = own_charge ? *own_charge : 0.0;

  const Json* sharks = engine::find_key(state, "sharks");
  _apply_crew_sharks(block_or_empty(sharks, false));

  // Fish, with no more reef sharks than the view can ever draw.
  ecosystem->fish.clear();
  const Json* fish = engine::find_key(state, "fish");
  size_t hunters = 0;
  for (FishRecord& f : CrewSnapshot::unpack_fish(block_or_empty(fish, true), world->species)) {
    if (world->species[size_t(f.species_index)].is_hunter()) {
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
  if (last_remote_catch >= 0 && newest >= last_remote_catch) {
    if (const Json* ring = engine::find_key(state, "catches"); ring && ring->is_array()) {
      const size_t first = ring->size() > CATCH_RING ? ring->size() - CATCH_RING : 0;
      int64_t shown = last_remote_catch;
      for (size_t i = first; i < ring->size(); ++i) {
        const std::optional<CatchEvent> c = CatchEvent::from_json((*ring)[i]);
        if (!c || c->id <= shown || c->id > newest) continue;
        shown = c->id;
        _present_online_catch(*c);
      }
    }
  }
  last_remote_catch = std::max(last_remote_catch, newest);

  elapsed = crew::held_number(state, "elapsed", 0.0, 0.0, 10000000.0);
  std::vector<std::string> species_ids;
  for (const CoastSpeciesRow& r : world->species) species_ids.push_back(r.id);
  visited = crew::known_ids(engine::find_key(state, "visited"), known.regions);
  pearls = crew::known_ids(engine::find_key(state, "pearls"), known.regions);
  seen = crew::known_ids(engine::find_key(state, "seen"), species_ids);
  const CrewMetrics* own = crew_metrics.find(local_crew_id);
  sites = own ? own->sites : std::vector<std::string>{};
  treasures = own ? own->treasures : std::vector<std::string>{};

  if (ocean) ocean->sync_feast(*player);
  _present_combat_events(combat_events);
  _scan_expedition_sightings();
  _scan_site_sightings(*player);
  applying_snapshot_ = false;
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
    if (distance < (site.hidden ? 9.0 : 20.0) && world->clear_actor_line(shark.position, at)) {
      site_sightings.push_back(site.id);
    }
  }
}

// ============================================================ presentation

void BeachGame::_online_bite_animation(std::string_view id) {
  if (!ocean) return;
  if (id == local_crew_id) {
    if (ocean->hero) ocean->hero->bite();
    return;
  }
  if (ViewSharkModel** model = online_models.find(id); model && *model) (*model)->bite();
}

void BeachGame::_present_online_catch(const CatchEvent& event) {
  if (!ocean || !event.at.is_finite() || !ocean->is_water_visible(event.at)) return;
  if (hud && hud->indicators) hud->indicators->add_catch(event.at, int(event.points), event.school, event.rush);
  _splash(event.at, event.rush ? 0xffd67d : 0xb9edf2, 8);
  _sound(SoundEat, 1.0 + (combo - 1) * 0.06);
}

void BeachGame::_present_combat_events(const std::vector<Json>& events) {
  for (const Json& e : events) {
    const Json* at_value = engine::find_key(e, "at");
    const std::optional<Vec2> at = at_value ? engine::as_point(*at_value) : std::nullopt;
    if (!at) continue;
    const std::string kind = engine::text_or(e, "kind", "");
    const std::string owner = engine::text_or(e, "owner", "");
    const std::string other = engine::text_or(e, "other", "");
    if (kind == "blood") {
      const Json* d = engine::find_key(e, "direction");
      const Vec2 direction = (d ? engine::as_point(*d) : std::nullopt).value_or(Vec2{});
      const Json* s = engine::find_key(e, "strength");
      const double strength = (s ? engine::as_number(*s) : std::nullopt).value_or(1.0);
      if (ocean) ocean->blood(*at, direction, strength);
    } else if (kind == "bite") {
      const SharkController* biter = _crew_shark(owner);
      if (ocean) ocean->blood(*at, biter ? biter->forward : Vec2{}, 1.4);
      if (other == local_crew_id) {
        death_cause = "Another shark";
        _sound(SoundHurt);
      }
    } else if (kind == "death") {
      if (ocean) ocean->blood(*at, Vec2{0.0, -1.0}, 2.0);
      online_controls.erase(owner);
      crew_combos.erase(owner);
      if (owner == local_crew_id) {
        boost_held = false;
        bite_queued = false;
        player->stop_input();
        _toast("Rescue incoming · returning to the shallows", 3.0);
        if (applying_snapshot_) save_after_apply_ = true;
        else save_progress();
      } else if (other == local_crew_id && !local_crew_id.empty()) {
        _toast("Rival defeated", 2.0);
      }
    } else if (kind == "respawn") {
      online_render_sharks.erase(owner);
      if (owner == local_crew_id) {
        boost_held = false;
        pointer_held = false;
        touch_id = -1;
        online_local_control = Json::object();
        if (ocean) ocean->snap_camera(*at);
        _toast("Back in the shallows · protected for 4 seconds", 3.0);
      }
    }
  }
}

SharkController& BeachGame::_visual_actor(std::string_view id, double dt) {
  SharkController* authoritative = _crew_shark(id);
  if (!authoritative) return *player;
  const SharkController& a = *authoritative;
  std::unique_ptr<SharkController>* slot = online_render_sharks.find(id);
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
  const Vec2 expected = a.position + a.velocity * std::min(online_snapshot_age, 0.12);
  const Json* idle = engine::find_key(online_local_control, "idle");
  const bool active = !online_local_control.empty() && !(idle && idle->is_boolean() && idle->get<bool>());
  if (r.position.distance_squared_to(a.position) > 400.0 || a.health <= 0.0 || !r.position.is_finite()) {
    r.position = a.position;
    r.velocity = a.velocity;
    r.heading = a.heading;
    r.forward = a.forward;
  } else if (id == local_crew_id && fresh && active) {
    Vec2 direction{engine::number_or(online_local_control, "x", 0.0),
                   engine::number_or(online_local_control, "y", 0.0)};
    direction = direction.limit_length(1.0);
    if (engine::bool_or(online_local_control, "point", false) && direction.length() < POINT_STEER_BELOW) {
      r.point_at(engine::point_or(online_local_control, "target", r.position));
    } else if (direction.length() < POINT_STEER_BELOW) {
      r.stop_input();
    }
    r.update(dt, direction, engine::bool_or(online_local_control, "boost", false), *world);
    r.position = engine::lerp(r.position, expected, engine::smoothing_weight(6.0, dt));
  } else {
    r.position = engine::lerp(r.position, expected, engine::smoothing_weight(20.0, dt));
    r.velocity = a.velocity;
    r.heading = turn_toward(r.heading, a.heading, engine::smoothing_weight(24.0, dt));
    r.forward = Vec2::from_angle(r.heading);
  }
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

void BeachGame::_online_draw_crew(double dt) {
  if (!ocean) return;
  RoomSessionLink* link = room_session();
  const bool host = link && link->is_host();
  const engine::Rect2 rect = ocean->visible_water_rect(14.0);
  std::vector<std::string> kept;
  for (const Json& entry : online_roster) {
    const std::string id = roster_id(entry);
    if (id.empty() || id == local_crew_id || !_crew_shark(id) || contains(kept, id)) continue;
    kept.push_back(id);
    ViewSharkModel** found = online_models.find(id);
    if (!found) {
      auto model = std::make_unique<ViewSharkModel>();
      model->set_name("CrewShark_" + id);
      model->model_path = ocean->shark_model_path;
      ViewSharkModel* m = ocean->add_child(std::move(model));
      m->set_tint(room_mode == "pvp" ? glm::vec3(0xee / 255.0f, 0x9c / 255.0f, 0x9f / 255.0f)
                                     : glm::vec3(0.65f, 0.87f, 1.0f));
      auto label = std::make_unique<engine::Label3D>("CrewName");
      const std::string name = engine::text_or(entry, "name", "");
      label->text = name.empty() ? std::string("Crew member") : name;
      label->font_size = 28;
      label->pixel_size = 0.035f;
      label->set_position(glm::vec3(0.0f, 2.8f, 0.0f));
      m->add_child(std::move(label));
      online_models.set(id, m);
      found = online_models.find(id);
    }
    ViewSharkModel* model = *found;
    const SharkController& drawn = host ? *_crew_shark(id) : _visual_actor(id, dt);
    const bool shown = drawn.health > 0.0 && drawn.position.is_finite() && rect.has_point(drawn.position);
    model->set_visible(shown);
    model->animating = shown;
    if (!shown) continue;
    model->set_position(glm::vec3(float(drawn.position.x), float(drawn.position.y), -0.15f));
    const double scale = drawn.visual_scale();
    model->set_uniform_scale(float(std::isfinite(scale) && scale > 0.0 ? scale : 1.0));
    model->set_motion(engine::clampd(fin(drawn.velocity.length()) / 12.0, 0.0, 1.0), fin(drawn.turn_rate) / 2.6,
                      fin(drawn.forward.y));
    model->set_navigation_heading(fin(drawn.heading), 0.0, 0.0);
  }
  std::vector<std::string> gone;
  for (const auto& [id, model] : online_models) {
    if (!contains(kept, id)) gone.push_back(id);
  }
  for (const std::string& id : gone) {
    if (ViewSharkModel** model = online_models.find(id); model && *model) (*model)->queue_free();
    online_models.erase(id);
  }
}

}  // namespace tavrik
