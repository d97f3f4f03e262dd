// The hunt's eating and discovery: fish and wildlife meals with their combo
// and feast charge, regions, Tidepearls and sites found, and the wildlife's
// attacks with the blood every hit draws.
#include "game/hunt/BeachGame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "game/hunt/BeachGameParts.h"
#include "game/hunt/CrewCombat.h"
#include "game/hunt/RoomSessionLink.h"
#include "game/interface/VoyageHUD.h"
#include "game/interface/WaterIndicators.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageSave.h"
#include "game/view/OceanView.h"

namespace tavrik {

using beach_game::contains;
using beach_game::fin;
using beach_game::min_distance;
using beach_game::rgb;
using beach_game::SOLO;
using engine::Json;
using engine::Vec2;

// ============================================================ eating, feast and discovery

void BeachGame::_advance_combo() {
  combo_chain += 1;
  combo = int(engine::clampi(1 + combo_chain / 4, 1, 5));
}

void BeachGame::_eat(const std::vector<FishRecord>& eaten, Vec2 mouth) {
  if (eaten.empty()) return;
  SharkController& shark = *player;
  const double growth_before = shark.growth;
  const int64_t factor = shark.frenzy_time > 0.0 ? 3 : 1;
  int64_t points = 0;
  bool school_cleared = false;
  for (const FishRecord& meal : eaten) {
    const CoastSpeciesRow* row = world->find_species(meal.species);
    shark.eat(row ? row->food : 0.0);
    meals += 1;
    if (row && row->damage.value_or(0.0) > 0.0) predators += 1;
    _advance_combo();
    points += (row ? row->points : 0) * combo * factor;
    if (meal.school_completed.value_or(false)) {
      school_cleared = true;
      schools_cleared += 1;
      points += int64_t{100} * combo * factor;
    }
    if (!contains(seen, meal.species)) seen.push_back(meal.species);
  }
  const double count = double(eaten.size());
  _blood_effect(mouth, shark.forward, engine::clampd(count * 0.18, 0.35, 1.0));
  score = engine::clampi(score + points, 0, VoyageSave::MAX_VALUE);
  combo_time = COMBO_WINDOW;
  combo_peak = std::max(combo_peak, combo);
  _charge_rush(shark, int64_t(eaten.size()));
  const bool feasting = shark.frenzy_time > 0.0;
  if (hud && hud->indicators) hud->indicators->add_catch(mouth, int(points), school_cleared, feasting);
  _splash(mouth, feasting ? 0xffd67d : 0xb9edf2, 8 + int(eaten.size()));
  _sound(SoundEat, 1.0 + (combo - 1) * 0.06);
  for (const CoastSpeciesRow& species : world->species) {
    if (species.required > growth_before && species.required <= shark.growth) {
      toast_text_.assign(species.name).append(" unlocked");
      _toast(toast_text_, 2.5);
      _sound(SoundDiscover, 1.12);
    }
  }
  _refresh_hud();
}

void BeachGame::_charge_rush(SharkController& shark, int64_t count, std::string_view owner) {
  if (shark.frenzy_time > 0.0) return;
  // Crew members keep their own charge.
  double charge = frenzy_charge;
  if (!owner.empty()) {
    const double* own = crew_frenzy.find(owner);
    charge = own ? *own : 0.0;
  }
  charge = std::min(100.0, charge + 2.0 * double(count));
  bool started = false;
  if (charge >= 100.0) {
    charge = 0.0;
    shark.frenzy_time = FEAST_SECONDS;
    started = true;
    if (owner.empty()) rushes += 1;
    else crew_metrics.at(owner).frenzies += 1;
  }
  const bool local = owner.empty() || owner == local_crew_id;
  if (started && local) {
    if (ocean) ocean->sync_feast(shark);
    _toast("FEAST MODE · Free boost + triple score", 2.8);
    _sound(SoundDiscover, 1.25);
  }
  if (owner.empty()) {
    frenzy_charge = charge;
  } else {
    crew_frenzy.set(owner, charge);
    if (owner == local_crew_id) frenzy_charge = charge;
  }
  if (started && local) _refresh_hud();
}

void BeachGame::_discover() {
  SharkController& shark = *player;
  const int64_t index = world->region_at(shark.position.x);
  if (index >= 0 && size_t(index) < world->regions.size()) {
    const RegionRow& region = world->regions[size_t(index)];
    if (!contains(visited, region.id)) {
      visited.push_back(region.id);
      if (visited.size() > 1) {
        score = engine::clampi(score + 200, 0, VoyageSave::MAX_VALUE);
        _toast("Discovered · " + region.name, 4.0);
        _sound(SoundDiscover);
        save_progress();
      }
    }
  }
  for (const FishRecord& f : ecosystem->fish) {
    if (f.pos.distance_squared_to(shark.position) < 625.0 && !contains(seen, f.species)) seen.push_back(f.species);
  }
  const Vec2 mouth = shark.mouth_position();
  for (const RegionRow& region : world->regions) {
    if (contains(pearls, region.id)) continue;
    const Vec2 relic = region.relic;
    if (min_distance(shark.position, mouth, relic) >= 2.0 + shark.visual_scale()) continue;
    if (!world->clear_line(shark.position, relic)) continue;
    pearls.push_back(region.id);
    score = engine::clampi(score + 500, 0, VoyageSave::MAX_VALUE);
    shark.health = std::min(100.0, shark.health + 15.0);
    _splash(relic, rgb(0.99, 0.83, 0.43), 25);
    char text[96];
    std::snprintf(text, sizeof text, "Tidepearl found · %d of %d", int(pearls.size()), int(world->regions.size()));
    _toast(text, 4.0);
    _sound(SoundDiscover, 1.0 + double(pearls.size()) * 0.04);
    save_progress();
    if (pearls.size() >= world->regions.size()) _toast("Keeper of the coast · every Tidepearl found", 7.0);
  }
}

void BeachGame::_discover_sites(SharkController& shark, std::vector<std::string>& completed, std::string_view owner,
                                std::optional<Vec2> known_mouth) {
  const bool local = owner.empty() || owner == local_crew_id;
  int64_t rank = 0;
  if (owner.empty()) {
    if (const Json* lo = engine::find_key(run_seed, "loadout")) rank = engine::whole_or(*lo, "rank", 0, 0, 1000);
  } else {
    rank = std::min<int64_t>(3, int64_t(std::max(0.0, fin(shark.growth)) / 280.0));
  }
  const Vec2 mouth = known_mouth ? *known_mouth : shark.mouth_position();
  for (const SiteRow& site : world->sites) {
    const Vec2 at = world->site_position(site);
    const double distance = min_distance(shark.position, mouth, at);
    const double sight = site.hidden ? 9.0 : 20.0;
    // The sighting and the reach ask the same line: it is asked once.
    int open = -1;
    const auto clear = [&] {
      if (open < 0) open = world->clear_actor_line(shark.position, at) ? 1 : 0;
      return open == 1;
    };
    if (distance < sight && local && !contains(site_sightings, site.id) && clear()) {
      site_sightings.push_back(site.id);
    }
    const double reach = site.radius > 0.0 ? site.radius : 3.0;
    if (distance > reach || contains(completed, site.id)) continue;
    if (!clear()) continue;
    if (!world->site_ready(site, shark.growth, rank, shark.boosting)) {
      if (local && site_hint_clock <= 0.0 && _setting("hints", true)) {
        _toast(site.name + " · " + world->site_requirement_text(site, shark.growth, rank), 4.0);
        site_hint_clock = 7.0;
      }
      continue;
    }
    completed.push_back(site.id);
    const int64_t reward = site.reward_score > 0 ? site.reward_score : 150;
    score = engine::clampi(score + reward, 0, VoyageSave::MAX_VALUE);
    if (!owner.empty()) {
      if (CrewMetrics* m = crew_metrics.find(owner))
        m->score = engine::clampi(m->score + reward, 0, VoyageSave::MAX_VALUE);
    }
    shark.eat(4.0);
    if (local) {
      _splash(at, rgb(0.96, 0.78, 0.39), 20);
      _toast(
          site.name + " · " + (site.description.empty() ? std::string("Coastal discovery recorded") : site.description),
          6.0);
      _sound(SoundDiscover);
    }
    if (!online_session) save_progress();
  }
}

// ============================================================ wildlife and blood

void BeachGame::_update_wildlife(double dt, std::span<const WildlifeHunter> hunters, engine::Rect2 view_rect) {
  const std::vector<WildlifeEvent>& events = wildlife->update(dt, hunters, view_rect);
  for (const WildlifeEvent& event : events) {
    if (event.type != "damaged") continue;
    const std::string_view owner = event.owner;
    for (const WildlifeHunter& h : hunters) {
      if (h.owner == owner && h.shark) _blood_effect(h.shark->position, -h.shark->forward, 1.2);
    }
    if (owner == SOLO || (!local_crew_id.empty() && owner == local_crew_id)) {
      death_cause = event.cause.empty() ? std::string("Coastal wildlife") : event.cause;
      _splash(player->position, 0xff977f, 10);
      _sound(SoundHurt);
    }
  }
}

void BeachGame::_eat_wildlife(const std::vector<WildlifeReward>& caught, SharkController& shark, Vec2 mouth,
                              std::string_view owner) {
  if (caught.empty()) return;
  const int64_t factor = shark.frenzy_time > 0.0 ? 3 : 1;
  CrewMetrics* member = owner.empty() ? nullptr : &crew_metrics.at(owner);
  int64_t points = 0;
  int64_t meal_count = 0;
  int multiplier = 1;
  for (const WildlifeReward& reward : caught) {
    const double food = std::max(0.0, fin(reward.food));
    if (food > 0.0) {
      shark.eat(food);
      meal_count += 1;
      meals += 1;
      if (member) {
        member->meals += 1;
        if (reward.hostile) member->predators += 1;
      } else if (reward.hostile) {
        predators += 1;
      }
    }
    if (member) {
      multiplier = _advance_crew_combo(owner);
    } else {
      _advance_combo();
      multiplier = combo;
    }
    points += reward.points * multiplier * factor;
  }
  _blood_effect(mouth, shark.forward, 0.8);
  score = engine::clampi(score + points, 0, VoyageSave::MAX_VALUE);
  combo_time = COMBO_WINDOW;
  if (member) {
    member->score = engine::clampi(member->score + points, 0, VoyageSave::MAX_VALUE);
    member->combo_peak = std::max<int64_t>(member->combo_peak, multiplier);
  } else {
    combo_peak = std::max(combo_peak, combo);
  }
  _charge_rush(shark, meal_count, owner);
  if (member) _online_record_catch(mouth, points, false, shark.frenzy_time > 0.0);
  if (owner.empty()) {
    if (hud && hud->indicators) hud->indicators->add_catch(mouth, int(points), false, shark.frenzy_time > 0.0);
    _splash(mouth, 0xffe4a2, 9);
    _sound(SoundEat, 1.0 + (combo - 1) * 0.06);
  }
}

void BeachGame::_sync_wildlife_art() {
  if (wildlife && ocean) ocean->set_wildlife(wildlife->actors, wildlife->projectiles);
}

void BeachGame::_blood_effect(Vec2 at, Vec2 direction, double strength) {
  if (!ocean || !at.is_finite()) return;
  if (online_session) {
    // The host's blood travels as a combat event; a member draws it from the snapshots.
    RoomSessionLink* link = room_session();
    if (!crew_combat || !link || !link->is_host()) return;
    const Json event = crew_combat->effect(at, direction.is_finite() ? direction : Vec2{}, fin(strength, 1.0));
    if (!event.empty()) _present_combat_events({event});
    return;
  }
  ocean->blood(at, direction.is_finite() ? direction : Vec2{}, fin(strength, 1.0));
}

}  // namespace tavrik
