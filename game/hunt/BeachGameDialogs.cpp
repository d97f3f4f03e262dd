// The hunt's dialogs and the HUD they open from: opening, resuming and
// leaving a dialog, the settings it changes, and the HUD's refresh with the
// objective line and the voyage panel's data.
#include "game/hunt/BeachGame.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "engine/data/JsonRecord.h"
#include "game/hunt/BeachGameParts.h"
#include "game/hunt/CrewCombat.h"
#include "game/hunt/RoomSessionLink.h"
#include "game/interface/VoyageHUD.h"
#include "game/interface/WaterIndicators.h"
#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"
#include "game/view/OceanView.h"

namespace tavrik {

using beach_game::fin;
using beach_game::sanitize_json;
using engine::Json;
using engine::Vec2;

namespace {

// A progress value as text: whole values without a decimal part.
std::string number_text(double v) {
  if (!std::isfinite(v)) return "0";
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(int64_t(v));
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace

// ============================================================ dialogs

void BeachGame::_open_dialog(std::string_view kind) {
  if (!initialized || dead || !hud) return;
  ocean->sync_feast(*player);
  _refresh_hud();
  paused = true;
  pointer_held = false;
  touch_id = -1;
  boost_held = false;
  bite_queued = false;
  player->stop_input();
  if (!online_session) {
    ocean->set_actors_paused(true);
    _pause_audio(true);
  }
  const bool saved = save_progress();
  if (kind == "map") {
    hud->show_map(*world, player->position, visited, pearls, site_sightings, sites);
  } else if (kind == "guide") {
    hud->show_guide(*world, player->growth, seen);
  } else if (kind == "controls") {
    hud->show_controls();
  } else if (kind == "expedition") {
    hud->show_expedition(_depths_data());
  } else if (kind == "missions") {
    hud->show_missions(profile->mission_status(_mission_metrics()), engine::whole_or(profile->state, "coins", 0));
  } else if (kind == "schools") {
    hud->show_schools(*ecosystem);
  } else {
    std::string note;
    if (online_session) note = "Your crew keeps swimming while this menu is open.";
    else if (saved) note = "Voyage cached. The Account save control shows cloud sync status.";
    else note = profile->last_error;
    hud->show_pause(engine::find_key(profile->state, "settings") ? profile->state["settings"] : Json::object(), note);
  }
}

void BeachGame::_resume() {
  if (dead || !initialized) return;
  paused = false;
  pointer_held = false;
  touch_id = -1;
  boost_held = false;
  player->stop_input();
  ocean->set_actors_paused(false);
  ocean->sync_feast(*player);
  _pause_audio(false);
  _set_sound();
  // The dialog's own save may have failed while its toast ran out unseen
  // under the dialog: a solo voyage that is still unsaved says so again.
  if (!online_session && !last_save_ok) _toast_save_failure();
}

void BeachGame::_leave() {
  if (!initialized) return;
  if (online_session) {
    save_progress();
    if (RoomSessionLink* link = room_session()) link->leave_room();
    return;
  }
  if (dead) {
    return_to_shore.emit();
    return;
  }
  if (!save_progress()) {
    if (hud) {
      hud->show_pause(profile->state.contains("settings") ? profile->state["settings"] : Json::object(),
                      profile->last_error + " Keep this voyage open to avoid losing progress.");
    }
    return;
  }
  return_to_shore.emit();
}

void BeachGame::_change_setting(std::string_view key, bool value) {
  if (!profile) return;
  profile->set_setting(key, value);
  _read_settings();
  const bool reduced = _setting("reduced_effects", false);
  if (ocean) {
    ocean->reduced_effects = reduced;
    if (player) ocean->sync_feast(*player);
  }
  if (hud && hud->indicators) hud->indicators->reduced_effects = reduced;
  _set_sound();
}

void BeachGame::_graphics_changed(const GraphicsPreferences& settings) {
  if (ocean) ocean->apply_graphics(settings);
}

// ============================================================ HUD

void BeachGame::_refresh_hud() {
  if (!hud || !player || !world || !profile) return;
  const int64_t region_index = world->region_at(player->position.x);
  const RegionRow* region = region_index >= 0 && size_t(region_index) < world->regions.size()
                                ? &world->regions[size_t(region_index)]
                                : nullptr;
  _write_mission_metrics(hud_metrics_);
  profile->mission_status_into(hud_missions_, hud_metrics_);
  int64_t shown = score;
  if (online_session && room_mode == "pvp") shown = engine::whole_or(hud_metrics_, "score", 0);
  _write_objective(hud_objective_, hud_missions_);
  world->next_meal_into(hud_next_meal_, player->effective_growth());
  hud->refresh(*player, region, shown, combo, hud_objective_, hud_next_meal_,
               fin(player->visual_scale() * world->shark_model_length()));
  _write_voyage_data(hud_voyage_, hud_missions_);
  hud->take_voyage(hud_voyage_);
  _write_depths_data(hud_depths_);
  hud->set_depths(hud_depths_);
  const double food = fin(player->hunger) / 100.0;
  const double charge = fin(frenzy_charge) / 100.0;
  const bool feasting = player->frenzy_time > 0.0;
  // In a room the completed sites are the local member's own, on the host
  // as on the others (a member takes them with each snapshot).
  if (online_session) {
    if (const CrewMetrics* own = crew_metrics.find(local_crew_id)) sites = own->sites;
    else sites.clear();
  }
  if (ocean) {
    ocean->set_feedback(food, charge, feasting);
    ocean->set_exploration(site_sightings, sites);
  }
  if (hud->indicators) {
    hud->indicators->set_feedback(food, charge, feasting);
    hud->indicators->set_exploration(site_sightings, sites);
  }
}

void BeachGame::_write_objective(std::string& out, const std::vector<MissionStatusRow>& missions) const {
  if (player && player->hunger < 22.0) {
    out.assign("Hungry! Follow the small shoals and feed before your health starts draining.");
    return;
  }
  for (const MissionStatusRow& row : missions) {
    if (!row.active) continue;
    out.assign(row.title.empty() ? std::string_view("Coastal contract") : std::string_view(row.title));
    out.append(" · ").append(number_text(row.progress)).append(" / ").append(std::to_string(row.target));
    return;
  }
  const std::string count = std::to_string(missions.size());
  out.assign("Coastal legend · ").append(count).append(" / ").append(count);
}

Json BeachGame::_voyage_data(const std::vector<MissionStatusRow>& missions) const {
  Json d = Json::object();
  _write_voyage_data(d, missions);
  return d;
}

void BeachGame::_write_voyage_data(Json& into, const std::vector<MissionStatusRow>& missions) const {
  const SharkController& s = *player;
  {
    engine::JsonRecord d(into);
    d.put("hunger", fin(s.hunger));
    d.put("max_hunger", 100.0);
    d.put("frenzy", fin(frenzy_charge));
    d.put("max_frenzy", 100.0);
    d.put("frenzy_left", fin(s.frenzy_time));
    d.put("frenzy_active", s.frenzy_time > 0.0);
    d.put("combo_left", fin(combo_time));
    d.put("coins", engine::whole_or(profile->state, "coins", 0));
    d.put("earned", engine::whole_or(last_bank, "run_earned", 0));
    Json& rows = d["missions"];
    if (!rows.is_array()) rows = Json::array();
    Json::array_t& items = rows.get_ref<Json::array_t&>();
    items.resize(missions.size());
    for (size_t i = 0; i < missions.size(); ++i) missions[i].write_json(items[i]);
    const Json* chosen = engine::find_key(run_seed, "difficulty");
    const std::string_view difficulty = chosen && chosen->is_string()
                                            ? std::string_view(chosen->get_ref<const std::string&>())
                                            : std::string_view(VoyageContent::DEFAULT_DIFFICULTY);
    const DifficultyRow* difficulty_row = VoyageContent::difficulty_row(difficulty);
    d.put("difficulty_label", difficulty_row ? std::string_view(difficulty_row->name) : difficulty);
    {
      engine::JsonRecord settings(d["settings"]);
      settings.put("sound", _setting("sound", true));
      settings.put("auto_bite", _setting("auto_bite", true));
      settings.put("hints", _setting("hints", true));
      settings.put("reduced_effects", _setting("reduced_effects", false));
    }
    d.put("medium", s.medium);
    d.put("air_time", fin(s.air_time));
    d.put("stranding", fin(s.stranding));
    d.put("vertical_peak", fin(s.vertical_peak));
    d.put("combat_time", fin(s.combat_time));
    d.put("threat_tier", world->threat_tier(fin(s.position.x)) + 1);
    d.put("online", online_session);
    d.put("mode", room_mode);
    const CrewCombatState combat =
        online_session && crew_combat ? crew_combat->state_for(local_crew_id) : CrewCombatState{};
    d.put("respawn", fin(combat.respawn));
    d.put("spawn_protection", fin(combat.protection));
    d.put("pvp_kills", combat.kills);
    d.put("pvp_deaths", combat.deaths);
  }
  sanitize_json(into);
}

}  // namespace tavrik
