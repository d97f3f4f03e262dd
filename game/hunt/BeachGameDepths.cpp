// The hunt's depths: the guardians' fights and their rewards, the treasure
// caches, the expedition targets the player tracks, and the depths' HUD card,
// art and unlock notes.
#include "game/hunt/BeachGame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "engine/data/JsonRecord.h"
#include "engine/ui/UiTypes.h"
#include "game/hunt/BeachGameParts.h"
#include "game/hunt/BossEncounters.h"
#include "game/interface/VoyageHUD.h"
#include "game/interface/WaterIndicators.h"
#include "game/model/CoastData.h"
#include "game/model/DepthsContent.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"
#include "game/view/OceanView.h"

namespace tavrik {

using beach_game::contains;
using beach_game::min_distance;
using beach_game::sanitize_json;
using beach_game::SOLO;
using engine::Json;
using engine::Vec2;

namespace {

uint32_t hex_rgb(std::string_view text) {
  bool ok = false;
  const engine::ui::Color c = engine::ui::Color::from_text(text, &ok);
  if (!ok) return 0xffffff;
  return uint32_t(std::lround(c.r * 255.0f)) << 16 | uint32_t(std::lround(c.g * 255.0f)) << 8 |
         uint32_t(std::lround(c.b * 255.0f));
}

const BossRow* boss_row(std::string_view id) {
  for (const BossRow& row : DepthsContent::BOSSES()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

const TreasureRow* treasure_row(std::string_view id) {
  for (const TreasureRow& row : DepthsContent::TREASURES()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace

// ============================================================ guardians, caches and routes

void BeachGame::_update_guardians(double dt, std::span<const WildlifeHunter> players, engine::Rect2 view_rect) {
  const std::vector<BossEvent>& events = boss_encounters->update(dt, players, view_rect);
  for (const BossEvent& event : events) {
    const std::string_view owner = event.owner.empty() ? SOLO : std::string_view(event.owner);
    const bool local = owner == SOLO || (!local_crew_id.empty() && owner == local_crew_id);
    if (event.type == "damaged") {
      for (const WildlifeHunter& h : players) {
        if (h.owner == owner && h.shark) _blood_effect(h.shark->position, -h.shark->forward, 1.4);
      }
      if (local) {
        const BossRow* row = boss_row(event.id);
        death_cause = row ? row->name : std::string("Coastal guardian");
        _splash(player->position, 0xfa977d, 10);
        _sound(SoundHurt);
      }
    } else if (event.type == "engaged") {
      const BossRow* row = boss_row(event.id);
      if (row && player->position.distance_squared_to(row->position) <= 32.0 * 32.0) {
        _toast(row->name, 2.0);
        _sound(SoundDiscover, 0.78);
      }
    }
  }
  _scan_expedition_sightings();
}

bool BeachGame::_guardian_bite(Vec2 mouth, double radius, SharkController& shark, std::string_view owner) {
  const BossBiteResult result = boss_encounters->bite(mouth, radius, shark, owner);
  if (!result.hit) return false;
  const bool local = owner == SOLO || owner.empty() || owner == local_crew_id;
  _blood_effect(mouth, shark.forward, 1.0);
  if (local || (ocean && ocean->is_water_visible(mouth))) {
    _splash(mouth, 0xffe69b, 12);
    _sound(SoundBite, 0.85);
  }
  if (!result.defeated) return true;
  const BossRow* row = boss_row(result.id);
  if (!row || contains(defeated_bosses, result.id)) return true;
  defeated_bosses.push_back(result.id);
  score = engine::clampi(score + row->reward_score, 0, VoyageSave::MAX_VALUE);
  if (online_session) {
    // Every participant with results and a shark is credited once.
    for (const std::string& id : result.participants) {
      CrewMetrics* m = crew_metrics.find(id);
      SharkController* s = _crew_shark(id);
      if (!m || !s || contains(m->bosses, result.id)) continue;
      m->bosses.push_back(result.id);
      m->score = engine::clampi(m->score + row->reward_score, 0, VoyageSave::MAX_VALUE);
      _guardian_restoration(*s);
    }
    _online_record_catch(mouth, row->reward_score, false, true);
  } else {
    _guardian_restoration(*player);
    if (hud && hud->indicators) hud->indicators->add_catch(mouth, int(row->reward_score), false, true);
  }
  if (local || player->position.distance_squared_to(mouth) <= 30.0 * 30.0) {
    _toast(row->name + " defeated", 3.0);
    _sound(SoundDiscover, 1.1);
  }
  save_progress();
  return true;
}

void BeachGame::_guardian_restoration(SharkController& shark) {
  shark.health = std::min(100.0, shark.health + 8.0);
  shark.hunger = std::min(100.0, shark.hunger + 18.0);
  shark.energy = std::min(100.0, shark.energy + 25.0);
}

const std::vector<std::string>& BeachGame::_personal_bosses() const {
  static const std::vector<std::string> none;
  if (online_session) {
    const CrewMetrics* own = crew_metrics.find(local_crew_id);
    return own ? own->bosses : none;
  }
  return defeated_bosses;
}

void BeachGame::_scan_treasures(SharkController& shark, std::string_view owner, std::optional<Vec2> known_mouth) {
  if (shark.is_dead()) return;
  // In a room each member collects for itself, once it has defeated the guardian itself.
  CrewMetrics* member = owner.empty() ? nullptr : crew_metrics.find(owner);
  if (!owner.empty() && !member) return;
  std::vector<std::string>& collected = member ? member->treasures : treasures;
  const std::vector<std::string>& earned = member ? member->bosses : defeated_bosses;
  const Vec2 mouth = known_mouth ? *known_mouth : shark.mouth_position();
  const double reach = 1.5 + shark.visual_scale();
  for (const TreasureRow& cache : DepthsContent::TREASURES()) {
    if (min_distance(shark.position, mouth, cache.position) > reach) continue;
    if (contains(collected, cache.id)) continue;
    if (!world->clear_line(shark.position, cache.position)) continue;
    if (!cache.requires_boss.empty() && !contains(earned, cache.requires_boss)) continue;
    collected.push_back(cache.id);
    score = engine::clampi(score + cache.reward_score, 0, VoyageSave::MAX_VALUE);
    if (member) member->score = engine::clampi(member->score + cache.reward_score, 0, VoyageSave::MAX_VALUE);
    shark.energy = std::min(100.0, shark.energy + 20.0);
    if (member && owner == local_crew_id) treasures = collected;
    if (owner.empty() || owner == local_crew_id) {
      if (hud && hud->indicators) hud->indicators->add_catch(cache.position, int(cache.reward_score), false, true);
      _splash(cache.position, hex_rgb(cache.color), 18);
      _toast(cache.name + " recovered", 2.8);
      _sound(SoundDiscover);
    }
    save_progress();
  }
}

void BeachGame::_scan_expedition_sightings() {
  const Vec2 at = player->position;
  for (const BossRow& row : DepthsContent::BOSSES()) {
    if (contains(boss_seen, row.id) || at.distance_squared_to(row.position) >= 1600.0) continue;
    if (world->clear_line(at, row.position)) boss_seen.push_back(row.id);
  }
  for (const TreasureRow& row : DepthsContent::TREASURES()) {
    if (contains(treasure_seen, row.id) || at.distance_squared_to(row.position) >= 225.0) continue;
    if (world->clear_line(at, row.position)) treasure_seen.push_back(row.id);
  }
}

namespace {

void write_target_of_boss(Json& into, const BossRow& row, const std::vector<std::string>& defeated) {
  engine::JsonRecord t(into);
  row.write_json(t);
  engine::assign_text(t["id"], {"boss:", row.id});
  t.put("kind", "boss");
  t.put("locked", false);
  t.put("reason", "");
  t.put("complete", contains(defeated, row.id));
}

Json target_of_boss(const BossRow& row, const std::vector<std::string>& defeated) {
  Json t = Json::object();
  write_target_of_boss(t, row, defeated);
  return t;
}

void write_target_of_treasure(Json& into, const TreasureRow& row, const std::vector<std::string>& defeated,
                              const std::vector<std::string>& collected) {
  engine::JsonRecord t(into);
  row.write_json(t);
  const bool locked = !row.requires_boss.empty() && !contains(defeated, row.requires_boss);
  engine::assign_text(t["id"], {"treasure:", row.id});
  t.put("kind", "treasure");
  t.put("locked", locked);
  Json& reason = t["reason"];
  if (locked) {
    const BossRow* guardian = boss_row(row.requires_boss);
    engine::assign_text(
        reason,
        {"Defeat ", guardian ? std::string_view(guardian->name) : std::string_view(row.requires_boss), " this hunt"});
  } else {
    engine::assign_text(reason, "");
  }
  t.put("complete", contains(collected, row.id));
}

Json target_of_treasure(const TreasureRow& row, const std::vector<std::string>& defeated,
                        const std::vector<std::string>& collected) {
  Json t = Json::object();
  write_target_of_treasure(t, row, defeated, collected);
  return t;
}

}  // namespace

Json BeachGame::_expedition_target(std::string_view token) const {
  const size_t colon = token.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= token.size()) return Json::object();
  const std::string_view kind = token.substr(0, colon);
  const std::string_view id = token.substr(colon + 1);
  if (kind == "boss") {
    if (const BossRow* row = boss_row(id)) return target_of_boss(*row, _personal_bosses());
  } else if (kind == "treasure") {
    if (const TreasureRow* row = treasure_row(id)) return target_of_treasure(*row, _personal_bosses(), treasures);
  }
  return Json::object();
}

Json BeachGame::_current_target() const {
  Json t = Json::object();
  _write_current_target(t);
  return t;
}

void BeachGame::_write_current_target(Json& into) const {
  if (!tracked_target.empty()) {
    Json tracked = _expedition_target(tracked_target);
    if (!tracked.empty()) {
      engine::assign_json(into, tracked);
      return;
    }
  }
  const std::vector<std::string>& own = _personal_bosses();
  const Vec2 at = player->position;
  const BossRow* best_boss = nullptr;
  const TreasureRow* best_cache = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (const BossRow& row : DepthsContent::BOSSES()) {
    if (contains(defeated_bosses, row.id)) continue;
    const double d = at.distance_squared_to(row.position);
    if (d < best) {
      best = d;
      best_boss = &row;
    }
  }
  for (const TreasureRow& row : DepthsContent::TREASURES()) {
    if (contains(treasures, row.id)) continue;
    if (!row.requires_boss.empty() && !contains(own, row.requires_boss)) continue;
    const double d = at.distance_squared_to(row.position);
    if (d < best) {
      best = d;
      best_cache = &row;
      best_boss = nullptr;
    }
  }
  if (best_cache) write_target_of_treasure(into, *best_cache, own, treasures);
  else if (best_boss) write_target_of_boss(into, *best_boss, own);
  else engine::JsonRecord{into};  // no target: the record ends empty
}

void BeachGame::_write_guardian_card(Json& into) {
  engine::JsonRecord card(into);
  if (!boss_encounters->nearest_status_into(player->position, hud_guardian_)) return;
  const BossStatus& nearest = hud_guardian_;
  if (!nearest.active || player->position.distance_squared_to(nearest.pos) > 32.0 * 32.0) return;
  write_json(nearest, card);
  std::string_view instruction = "WAIT FOR AN OPENING";
  if (nearest.vulnerable) {
    instruction = "BITE THE GLOW";
  } else {
    switch (nearest.state) {
      case BossState::Windup:
      case BossState::Charge:
      case BossState::SlamWindup:
      case BossState::Slam:
      case BossState::OrbWindup:
      case BossState::Orbs:
        instruction = "DODGE";
        break;
      default:
        break;
    }
  }
  card.put("instruction", instruction);
  const BossRow* row = boss_row(nearest.id);
  card.put("hint", row ? std::string_view(row->hint) : std::string_view());
}

Json BeachGame::_depths_data() {
  Json d = Json::object();
  _write_depths_data(d);
  return d;
}

void BeachGame::_write_depths_data(Json& into) {
  _scan_expedition_sightings();
  {
    engine::JsonRecord d(into);
    _write_guardian_card(d["boss"]);
    d.put("bosses", _personal_bosses());
    d.put("treasures", treasures);
    d.put("boss_seen", boss_seen);
    d.put("treasure_seen", treasure_seen);
    static const Json none = Json::array();
    const Json* account_bosses = &none;
    const Json* account_treasures = &none;
    if (const Json* stats = engine::find_key(profile->state, "stats")) {
      if (const Json* b = engine::find_key(*stats, "bosses"); b && b->is_array()) account_bosses = b;
      if (const Json* t = engine::find_key(*stats, "treasures"); t && t->is_array()) account_treasures = t;
    }
    d.put("account_bosses", *account_bosses);
    d.put("account_treasures", *account_treasures);
    d.put("tracked", tracked_target);
    _write_current_target(d["target"]);
    d.put("crew", online_session);
  }
  sanitize_json(into);
}

void BeachGame::_sync_depths_art() {
  if (treasure_art_rows.empty()) {
    for (const TreasureRow& row : DepthsContent::TREASURES()) {
      TreasureArtRow art;
      art.id = row.id;
      art.name = row.name;
      art.pos = row.position;
      art.color = row.color;
      art.requires_boss = row.requires_boss;
      treasure_art_rows.push_back(std::move(art));
    }
  }
  for (TreasureArtRow& art : treasure_art_rows) {
    art.collected = contains(treasures, art.id);
    art.locked = !art.requires_boss.empty() && !contains(_personal_bosses(), art.requires_boss);
  }
  boss_encounters->statuses_into(boss_status_scratch_);
  for (BossStatus& status : boss_status_scratch_) {
    if (!status.pos.is_finite()) status.pos = status.home.is_finite() ? status.home : Vec2{};
    if (!std::isfinite(status.heading)) status.heading = engine::PI;
    if (!std::isfinite(status.health)) status.health = 0.0;
  }
  if (ocean) ocean->set_depths(boss_status_scratch_, boss_encounters->projectiles, treasure_art_rows);
}

void BeachGame::_notify_depths_unlocks() {
  if (!hud) return;
  if (!engine::bool_or(last_bank, "ok", true)) return;
  const Json* unlocks = engine::find_key(last_bank, "unlocks");
  if (!unlocks || !unlocks->is_array()) return;
  std::string names;
  for (const Json& id : *unlocks) {
    if (!id.is_string()) continue;
    const auto row = VoyageContent::gear_item(id.get<std::string>());
    if (!row) continue;
    if (!names.empty()) names += ", ";
    names += row->name;
  }
  if (!names.empty()) _toast("Unlocked · " + names, 4.0);
}

}  // namespace tavrik
