#include "game/hunt/BeachGame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/data/AssetPaths.h"
#include "engine/data/JsonRecord.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/core/Log.h"
#include "engine/core/SceneTree.h"
#include "engine/input/InputEvent.h"
#include "game/art/ProductionShark3D.h"
#include "game/hunt/BossEncounters.h"
#include "game/hunt/CrewCombat.h"
#include "game/hunt/RoomSessionLink.h"
#include "game/interface/VoyageHUD.h"
#include "game/interface/WaterIndicators.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/DepthsContent.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"
#include "game/view/GraphicsSettings.h"
#include "game/view/OceanView.h"

namespace tavrik {

using engine::Json;
using engine::Vec2;

namespace {

constexpr std::string_view SOLO = "solo";

double fin(double v, double fallback = 0.0) { return std::isfinite(v) ? v : fallback; }

// Every non-finite real in the value (at any depth) becomes 0.
void sanitize_json(Json& value) {
  if (value.is_number_float()) {
    if (!std::isfinite(value.get<double>())) value = 0.0;
  } else if (value.is_array() || value.is_object()) {
    for (Json& item : value) sanitize_json(item);
  }
}

bool contains(const std::vector<std::string>& list, std::string_view id) {
  for (const std::string& item : list) {
    if (item == id) return true;
  }
  return false;
}

// A progress value as text: whole values without a decimal part.
std::string number_text(double v) {
  if (!std::isfinite(v)) return "0";
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(int64_t(v));
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

uint32_t hex_rgb(std::string_view text) {
  bool ok = false;
  const engine::ui::Color c = engine::ui::Color::from_text(text, &ok);
  if (!ok) return 0xffffff;
  return uint32_t(std::lround(c.r * 255.0f)) << 16 | uint32_t(std::lround(c.g * 255.0f)) << 8 |
         uint32_t(std::lround(c.b * 255.0f));
}

uint32_t rgb(double r, double g, double b) {
  return uint32_t(std::lround(r * 255.0)) << 16 | uint32_t(std::lround(g * 255.0)) << 8 |
         uint32_t(std::lround(b * 255.0));
}

double min_distance(Vec2 a, Vec2 b, Vec2 point) { return std::min(a.distance_to(point), b.distance_to(point)); }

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

constexpr std::array<double, BeachGame::SoundCount> SOUND_DB{-21.0, -9.0, -9.0, -9.0, -9.0, -9.0};
constexpr std::array<int, BeachGame::SoundCount> SOUND_VOICES{1, 1, 1, 3, 1, 1};

}  // namespace

BeachGame::BeachGame() : engine::Node("BeachGame") {}
BeachGame::~BeachGame() = default;

RoomSessionLink* BeachGame::room_session() const { return RoomSessionLink::find(this); }

void BeachGame::_read_settings() {
  sound_on_ = _setting("sound", true);
  auto_bite_on_ = _setting("auto_bite", true);
}

bool BeachGame::_setting(std::string_view key, bool fallback) const {
  if (!profile) return fallback;
  const Json* settings = engine::find_key(profile->state, "settings");
  if (!settings) return fallback;
  return engine::bool_or(*settings, key, fallback);
}

// ============================================================ lifecycle

engine::Task<bool> BeachGame::begin(VoyageSave& save, bool resume_voyage) {
  profile = &save;
  load_error.clear();
  _read_settings();
  RoomSessionLink* room = room_session();
  online_session = room && room->is_active();
  local_crew_id = room ? room->local_player_id() : "";
  if (online_session) {
    room_mode = room->get_room_mode() == "pvp" ? "pvp" : "pve";
    _cache_online_roster(room->get_players());
    room->roster_changed().connect(this, [this](const Json& players) { _cache_online_roster(players); });
  }

  run_seed = Json::object();
  if (resume_voyage) {
    const Json* saved = engine::find_key(save.state, "run");
    if (saved && saved->is_object()) run_seed = *saved;
  }
  // Resuming without a saved run starts a fresh one, so every save has a run to store.
  const bool resuming = resume_voyage && !run_seed.empty();
  if (!resuming) run_seed = save.begin_run();
  if (online_session) {
    run_seed["loadout"] = VoyageContent::crew_loadout();
    run_seed["difficulty"] = std::string(VoyageContent::DEFAULT_DIFFICULTY);
  }

  world =
      std::make_unique<CoastData>(CoastData::from_path(coast_path.empty() ? CoastData::default_path() : coast_path));
  if (!world->load_error.empty()) {
    load_error = world->load_error;
    co_return false;
  }

  crew_combat = std::make_unique<CrewCombat>();
  crew_combat->configure(*world, room_mode);

  const Json* seed_loadout = engine::find_key(run_seed, "loadout");
  const Json loadout =
      seed_loadout && seed_loadout->is_object() && !seed_loadout->empty() ? *seed_loadout : save.loadout();
  player = std::make_unique<SharkController>();
  player->configure_loadout(loadout);
  player->reset(SharkController::START_POSITION);
  if (resuming) _restore(run_seed);

  ecosystem = std::make_unique<CoastalEcosystem>();
  ecosystem->configure_loadout(loadout);
  ecosystem->initialize(*world, player->position);
  if (resuming) {
    const Json* viewers = engine::find_key(run_seed, "viewer_schools");
    if (viewers && viewers->is_array()) ecosystem->restore_viewers(*viewers, player->position);
  }

  boss_encounters = std::make_unique<BossEncounters>();
  boss_encounters->initialize(*world, defeated_bosses);
  wildlife = std::make_unique<WildLife>();
  wildlife->initialize(*world);

  ocean = add_child(std::make_unique<OceanView>());
  ocean->apply_graphics(GraphicsSettings::load_settings());
  engine::NodeHandle self = handle();
  const bool built = co_await ocean->build(*world, [this, self](double fraction, const std::string& message) {
    if (self.get()) load_progress.emit(fraction, message);
  });
  // A load the shell abandoned (the hunt freed meanwhile) ends here.
  if (!self.get()) co_return false;
  if (!built) {
    load_error = ocean->load_error.empty() ? std::string("The ocean view could not be built.") : ocean->load_error;
    co_return false;
  }

  ocean->snap_camera(player->position);
  if (ocean->hero) {
    ocean->hero->reset_orientation(player->heading);
    glm::vec3 tint(1.0f);
    if (const Json* t = engine::find_key(loadout, "tint"); t && t->is_array() && t->size() == 3) {
      for (size_t i = 0; i < 3; ++i) {
        const double v = _number((*t)[i], 1.0);
        tint[int(i)] = float(engine::clampd(v, 0.0, 1.0));
      }
    }
    ocean->hero->set_tint(tint);
  }
  ocean->reduced_effects = _setting("reduced_effects", false);

  load_progress.emit(0.96, "Setting your bearings");
  if (tree()) co_await tree()->next_frame();
  if (!self.get()) co_return false;

  hud = add_child(std::make_unique<VoyageHUD>());
  // The pause dialog words its exit for the room's host; the HUD is the
  // hunt's child, so the hunt outlives the question.
  hud->room_host_query = [this] {
    RoomSessionLink* link = room_session();
    return link && link->is_active() && link->is_host();
  };
  if (hud->indicators) {
    hud->indicators->world = world.get();
    hud->indicators->camera = ocean->camera;
    hud->indicators->player = player.get();
    hud->indicators->ecosystem = ecosystem.get();
    hud->indicators->wildlife = wildlife.get();
    hud->indicators->reduced_effects = _setting("reduced_effects", false);
  }
  hud->dialog_requested.connect(this, [this](const std::string& kind) { _open_dialog(kind); });
  hud->track_requested.connect(this, [this](const std::string& token) { track_expedition(token); });
  hud->resumed.connect(this, [this] { _resume(); });
  hud->menu_requested.connect(this, [this] { _leave(); });
  hud->restart_requested.connect(this, [this] {
    RoomSessionLink* link = room_session();
    if (!(link && link->is_active())) new_voyage_requested.emit();
  });
  hud->bite_requested.connect(this, [this] { bite_queued = true; });
  hud->boost_changed.connect(this, [this](bool held) { boost_held = held; });
  hud->setting_changed.connect(this, [this](const std::string& key, bool value) { _change_setting(key, value); });
  hud->graphics_changed.connect(this, [this](const GraphicsPreferences& settings) { _graphics_changed(settings); });
  hud->preview_changed.connect(this, [this](bool enabled) {
    if (ecosystem) ecosystem->preview_enabled = enabled;
  });

  _build_audio();

  initialized = true;
  _refresh_hud();
  _sync_depths_art();
  _sync_wildlife_art();
  ocean->update_view(0.0, *player, *ecosystem, pearls);

  load_progress.emit(1.0, "The shallows are alive");
  if (_setting("hints", true)) {
    _toast(resuming ? "Hunt restored" : "Swim into small fish · hold BOOST to sprint", 3.5);
  }
  save_progress();
  _set_sound();
  co_return true;
}

bool BeachGame::save_progress() {
  if (!initialized || !profile) return true;
  if (online_session) {
    const Json metrics = _local_metrics();
    if (metrics.empty()) return true;
    crew_banks += 1;
    const BankResult result = profile->bank_crew(engine::text_or(run_seed, "run_id", ""), metrics);
    last_bank = result.to_json();
    last_save_ok = result.ok;
    _notify_depths_unlocks();
    return result.ok;
  }
  if (dead) {
    // The death banked already, unless that write failed: then bank it again.
    if (!final_bank_pending) return true;
    const bool ok = profile->end_voyage(score, final_snapshot);
    if (ok) {
      final_bank_pending = false;
      final_saved = true;
      if (const Json* bank = engine::find_key(profile->state, "last_bank")) last_bank = *bank;
    }
    last_save_ok = ok;
    return ok;
  }
  _write_run_snapshot(autosave_run);
  const bool ok = profile->store_run(autosave_run);
  if (const Json* bank = engine::find_key(profile->state, "last_bank")) engine::assign_json(last_bank, *bank);
  last_save_ok = ok;
  if (!ok) {
    _toast_save_failure();
    return false;
  }
  _notify_depths_unlocks();
  if (const Json* claimed = engine::find_key(last_bank, "missions"); claimed && claimed->is_array()) {
    for (const Json& id : *claimed) {
      if (!id.is_string()) continue;
      const std::string text = id.get<std::string>();
      const auto row = VoyageContent::mission(text);
      _toast("Contract complete · " + (row ? row->title : text) + " · Shore marks banked", 5.0);
    }
  }
  return true;
}

void BeachGame::_toast(std::string_view message, double duration) {
  if (hud) hud->toast(message, duration);
}

void BeachGame::report_save_failure(const std::string& sentence) {
  if (!sentence.empty()) _toast(std::string(SAVE_FAILED_TOAST) + sentence, SAVE_FAILED_SECONDS + 2.0);
}

void BeachGame::_toast_save_failure() {
  if (profile) _toast(std::string(SAVE_FAILED_TOAST) + profile->last_error, SAVE_FAILED_SECONDS);
}

void BeachGame::_splash(Vec2 at, uint32_t color, int amount) {
  if (ocean && at.is_finite()) ocean->splash(at, engine::ui::Color::hex(color), amount);
}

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

void BeachGame::_die() {
  dead = true;
  paused = true;
  player->stop_input();
  boost_held = false;
  pointer_held = false;
  ocean->set_actors_paused(true);
  _pause_audio(true);
  final_snapshot = _run_snapshot();
  final_saved = profile->end_voyage(score, final_snapshot);
  final_bank_pending = !final_saved;
  last_save_ok = final_saved;
  if (final_saved) {
    if (const Json* bank = engine::find_key(profile->state, "last_bank")) last_bank = *bank;
  }
  const std::string save_error = final_saved ? std::string() : profile->last_error;
  Json details = Json::object();
  // A refused banking pays nothing: only a written one reports its marks.
  details["earned"] = final_saved ? engine::whole_or(last_bank, "run_earned", 0) : int64_t(0);
  details["coins"] = engine::whole_or(profile->state, "coins", 0);
  Json claimed = Json::array();
  if (final_saved) {
    if (const Json* m = engine::find_key(last_bank, "missions"); m && m->is_array()) claimed = *m;
  }
  details["missions"] = claimed;
  details["cause"] = death_cause;
  details["saved"] = final_saved;
  details["save_error"] = save_error;
  details["tip"] = std::string(final_saved ? DEATH_TIP : UNSAVED_DEATH_TIP);
  details["total_areas"] = int64_t(world->regions.size());
  last_death_details = details;
  if (hud) hud->show_death(score, int(meals), int(visited.size()), details);
  if (!final_saved) _toast("Result not saved · " + save_error, 8.0);
}

void BeachGame::track_expedition(std::string_view token) {
  if (!token.empty() && _expedition_target(token).empty()) return;
  tracked_target = std::string(token);
  if (!initialized) return;
  _refresh_hud();
  if (!online_session) save_progress();
}

void BeachGame::notify_focus_lost() {
  input_state.release_all();
  // The HUD's hold-to-boost ends with the focus, whatever the hunt's state.
  if (hud) hud->notify_focus_lost();
  if (initialized && !paused && !dead) _open_dialog("pause");
}

void BeachGame::notify_application_paused() {
  if (hud) hud->notify_application_paused();
  if (initialized) save_progress();
}

void BeachGame::_crew_step(double dt) { _online_physics(dt); }

bool BeachGame::receive_twitch_chat(std::string_view username, std::string_view) {
  if (!initialized || paused || dead || !ecosystem) return false;
  return ecosystem->receive_twitch_chat(username, player->position);
}

// ============================================================ step and input

void BeachGame::physics_process(double dt) {
  if (!initialized) return;
  _pad_pause_toggle();
  if (online_session) {
    _crew_step(dt);
    return;
  }
  if (paused || dead) return;
  _solo_step(dt);
}

void BeachGame::_pad_pause_toggle() {
  const bool down = input_state.pad_button(engine::PadButton::Start);
  const bool pressed = down && !controller_pause_down;
  controller_pause_down = down;
  if (!pressed || dead) return;
  if (paused) {
    if (hud) hud->close_dialog(true);
  } else {
    _open_dialog("pause");
  }
}

void BeachGame::_sanitize_player(const Vec2& position, const Vec2& velocity, double heading) {
  SharkController& s = *player;
  if (!s.position.is_finite()) s.position = position;
  if (!s.velocity.is_finite()) s.velocity = velocity.is_finite() ? velocity : Vec2{};
  if (!std::isfinite(s.heading)) s.heading = std::isfinite(heading) ? heading : 0.0;
  if (!s.forward.is_finite() || s.forward.length_squared() < 1e-12) s.forward = Vec2::from_angle(s.heading);
  if (!s.target.is_finite()) {
    s.target = s.position;
    s.has_target = false;
  }
  s.health = fin(s.health, 0.0);
  s.hunger = fin(s.hunger, 0.0);
  s.energy = fin(s.energy, 0.0);
  s.growth = fin(s.growth, 0.0);
  s.frenzy_time = fin(s.frenzy_time, 0.0);
}

engine::Vec2 BeachGame::_water_point(Vec2 screen) const {
  Vec2 water = ocean ? ocean->screen_to_water(screen) : player->position;
  if (!water.is_finite()) water = player->position;
  return world->character_position(water, 1.0);
}

void BeachGame::_update_pointer_target() {
  if (paused || !(pointer_held || touch_id >= 0)) return;
  player->point_at(_water_point(pointer_screen));
}

void BeachGame::_solo_step(double dt) {
  if (!std::isfinite(dt) || !(dt > 0.0)) return;
  SharkController& shark = *player;

  // Clocks.
  elapsed += dt;
  site_hint_clock = std::max(0.0, site_hint_clock - dt);
  autosave_clock += dt;
  hud_clock += dt;
  trail_clock += dt;
  combo_time = std::max(0.0, combo_time - dt);
  if (combo_time <= 0.0) {
    combo = 1;
    combo_chain = 0;
  }

  // Input.
  using engine::Key;
  const engine::InputState& in = input_state;
  Vec2 direction{
      double(in.key_held(Key::D) || in.key_held(Key::Right)) - double(in.key_held(Key::A) || in.key_held(Key::Left)),
      double(in.key_held(Key::W) || in.key_held(Key::Up)) - double(in.key_held(Key::S) || in.key_held(Key::Down))};
  bool boost = boost_held || in.key_held(Key::Shift);
  // A queued press stays armed until a bite starts: one pressed during the
  // bite cooldown bites as soon as the cooldown allows, and only once.
  bool manual_bite = bite_queued || in.key_held(Key::Space);
  if (in.pad_connected()) {
    const Vec2 stick{in.pad_axis(engine::PadAxis::LeftX), -in.pad_axis(engine::PadAxis::LeftY)};
    if (stick.is_finite() && stick.length() > STICK_DEADZONE) direction = stick.limit_length(1.0);
    if (in.pad_axis(engine::PadAxis::TriggerRight) > 0.25 || in.pad_button(engine::PadButton::RightShoulder))
      boost = true;
    if (in.pad_button(engine::PadButton::A)) manual_bite = true;
  }
  if (direction.length_squared() > 1.0) direction = direction.normalized();

  _update_pointer_target();

  // Movement.
  const Vec2 before_position = shark.position;
  const Vec2 before_velocity = shark.velocity;
  const double before_heading = shark.heading;
  Vec2 previous_mouth = shark.mouth_position();
  if (!previous_mouth.is_finite()) previous_mouth = CoastalEcosystem::NO_POINT;
  const bool was_boosting = shark.boosting;
  shark.update(dt, direction, boost, *world);
  _sanitize_player(before_position, before_velocity, before_heading);
  if (shark.boosting && !was_boosting) _sound(SoundBoost, 0.85);

  // The fish, the guardians, the wildlife and the caches.
  const engine::Rect2 rect = ocean->simulation_water_rect();
  ecosystem->set_visible_water(rect);
  ecosystem->update(dt, shark);
  solo_hunters_[0] = WildlifeHunter{SOLO, &shark};
  const std::span<const WildlifeHunter> hunters(solo_hunters_.data(), 1);
  _update_guardians(dt, hunters, rect);
  _sanitize_player(before_position, before_velocity, before_heading);
  _update_wildlife(dt, hunters, rect);
  _sanitize_player(before_position, before_velocity, before_heading);
  _scan_treasures(shark);
  _sync_depths_art();
  _sync_wildlife_art();
  ocean->update_view(dt, shark, *ecosystem, pearls);

  // Bite.
  const Vec2 mouth = shark.mouth_position();
  const double radius = shark.bite_radius();
  bool want_bite = manual_bite;
  if (!want_bite && auto_bite_on_) {
    want_bite = ecosystem->meal_in_reach(mouth, radius, shark.effective_growth(), previous_mouth) ||
                boss_encounters->can_bite(mouth, radius) ||
                wildlife->can_bite(mouth, radius, shark.effective_growth(), previous_mouth);
  }
  if (want_bite && mouth.is_finite() && shark.start_bite()) {
    bite_queued = false;
    if (ocean->hero) ocean->hero->bite();
    const bool guardian_hit = _guardian_bite(mouth, radius, shark, SOLO);
    const std::vector<WildlifeReward> caught = wildlife->bite(mouth, radius, &shark, SOLO, previous_mouth);
    _eat_wildlife(caught, shark, mouth);
    const std::vector<FishRecord> eaten = ecosystem->bite_near(mouth, radius, shark.effective_growth(), previous_mouth);
    if (!eaten.empty()) _eat(eaten, mouth);
    else if (!guardian_hit && caught.empty()) _sound(SoundBite, 0.75);
    _sanitize_player(before_position, before_velocity, before_heading);
  }

  // Fish rush.
  if (const FishRecord* hunter =
          ecosystem->threat_at(shark.position, shark.visual_scale() * 1.15, shark.effective_growth())) {
    const CoastSpeciesRow* row = world->find_species(hunter->species);
    if (row && rect.grow(-1.0).has_point(hunter->pos) && shark.damage(row->damage.value_or(0.0))) {
      _blood_effect(shark.position, -shark.forward, 1.3);
      death_cause = row->name + " rush";
      _splash(shark.position, rgb(0.76, 0.15, 0.11), 18);
      _toast(row->name + " rush! Turn away or boost past it.", 3.0);
      _sound(SoundHurt);
    }
  }

  // Death.
  if (shark.health <= 0.0) {
    if (shark.hunger <= 0.0) death_cause = "Hunger exhausted";
    else if (shark.last_damage == "Stranded ashore") death_cause = "Stranded ashore";
    _die();
    return;
  }

  // Boost trail.
  if (shark.boosting && trail_clock > TRAIL_PERIOD) {
    trail_clock = 0.0;
    _splash(shark.position - shark.forward * (shark.visual_scale() * 3.0), rgb(0.69, 0.92, 0.97), 2);
  }

  _discover();
  _discover_sites(shark, sites);

  if (hud_clock >= HUD_PERIOD) {
    hud_clock = 0.0;
    _refresh_hud();
  }
  if (autosave_clock >= AUTOSAVE_PERIOD) {
    autosave_clock = 0.0;
    save_progress();
  }
}

void BeachGame::_enter_tree() {
  // The hold must end on every release, also one that a HUD control takes
  // (the pointer let go over the BOOST button), so the hunt listens ahead of
  // the UI.
  if (engine::SceneTree* t = tree())
    raw_input_ = t->input_arrived.connect(this, [this](const engine::InputEvent& e) { _raw_input(e); });
}

void BeachGame::_exit_tree() { raw_input_ = {}; }

void BeachGame::_raw_input(const engine::InputEvent& event) {
  // Ending a hold runs whatever the hunt's state.
  if (const auto* b = event.as<engine::MouseButtonEvent>();
      b && b->button == engine::MouseButton::Left && !b->pressed) {
    pointer_held = false;
  }
  if (const auto* m = event.as<engine::MouseMotionEvent>(); m && (m->button_mask & 1u) == 0) pointer_held = false;
  if (const auto* t = event.as<engine::TouchEvent>(); t && !t->pressed && t->index == touch_id) touch_id = -1;
}

void BeachGame::input(const engine::InputEvent& event) {
  input_state.feed(event);
  if (!initialized) return;
  _handle_key_press(event);
}

void BeachGame::_handle_key_press(const engine::InputEvent& event) {
  const auto* key = event.as<engine::KeyEvent>();
  if (key && key->pressed && !key->echo) {
    if (key->key == engine::Key::Escape) {
      if (!dead) {
        if (paused) {
          if (hud) hud->close_dialog(true);
        } else {
          _open_dialog("pause");
        }
      }
      if (tree()) tree()->set_input_as_handled();
      return;
    }
    if ((key->key == engine::Key::M || key->key == engine::Key::G) && !paused && !dead) {
      _open_dialog(key->key == engine::Key::M ? "map" : "guide");
      if (tree()) tree()->set_input_as_handled();
      return;
    }
  }
  if (paused || dead) return;
  if (online_session && player && !player->is_dead()) {
    if (key && key->pressed && !key->echo && key->key == engine::Key::Space) bite_queued = true;
    if (const auto* pad = event.as<engine::PadButtonEvent>();
        pad && pad->pressed && pad->button == engine::PadButton::A) {
      bite_queued = true;
    }
  }
  _pointer_event(event);
}

bool BeachGame::_pointer_event(const engine::InputEvent& event) {
  if (const auto* b = event.as<engine::MouseButtonEvent>(); b && b->button == engine::MouseButton::Left && b->pressed) {
    pointer_held = true;
    pointer_screen = b->position;
    player->point_at(_water_point(pointer_screen));
    return true;
  }
  if (const auto* m = event.as<engine::MouseMotionEvent>(); m && pointer_held) {
    pointer_screen = m->position;
    player->point_at(_water_point(pointer_screen));
    return true;
  }
  if (const auto* t = event.as<engine::TouchEvent>(); t && t->pressed && touch_id < 0) {
    touch_id = t->index;
    pointer_screen = t->position;
    player->point_at(_water_point(pointer_screen));
    return true;
  }
  if (const auto* d = event.as<engine::TouchDragEvent>(); d && d->index == touch_id) {
    pointer_screen = d->position;
    player->point_at(_water_point(pointer_screen));
    return true;
  }
  return false;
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
  hud->refresh_voyage(hud_voyage_);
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

// ============================================================ sound

void BeachGame::_build_audio() {
  for (int i = 0; i < SoundCount; ++i) {
    auto node = std::make_unique<engine::AudioPlayer>("Sound_" + std::string(SOUND_KEYS[size_t(i)]));
    node->volume_db = SOUND_DB[size_t(i)];
    node->max_polyphony = SOUND_VOICES[size_t(i)];
    const std::string path = engine::asset_path("audio/" + std::string(SOUND_KEYS[size_t(i)]) + ".wav");
    if (!node->load(path)) engine::Log::warn("Hunt sound not loaded: " + node->last_error);
    audio[size_t(i)] = add_child(std::move(node));
  }
  audio[SoundOcean]->finished.connect(this, [this] {
    if (!paused && _setting("sound", true)) audio[SoundOcean]->play();
  });
}

void BeachGame::_set_sound() {
  if (!audio[SoundOcean]) return;
  if (!_setting("sound", true)) {
    for (engine::AudioPlayer* p : audio) {
      if (p) p->stop();
    }
    return;
  }
  if (!paused && !audio[SoundOcean]->playing()) audio[SoundOcean]->play();
}

void BeachGame::_pause_audio(bool value) {
  for (engine::AudioPlayer* p : audio) {
    if (p) p->set_stream_paused(value);
  }
}

void BeachGame::_sound(Sound key, double pitch) {
  if (key < 0 || key >= SoundCount) return;
  engine::AudioPlayer* p = audio[size_t(key)];
  if (!p || !sound_on_) return;
  p->pitch_scale = fin(pitch, 1.0);
  p->play();
}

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

void BeachGame::_discover_sites(SharkController& shark, std::vector<std::string>& completed, std::string_view owner) {
  const bool local = owner.empty() || owner == local_crew_id;
  int64_t rank = 0;
  if (owner.empty()) {
    if (const Json* lo = engine::find_key(run_seed, "loadout")) rank = engine::whole_or(*lo, "rank", 0, 0, 1000);
  } else {
    rank = std::min<int64_t>(3, int64_t(std::max(0.0, fin(shark.growth)) / 280.0));
  }
  const Vec2 mouth = shark.mouth_position();
  for (const SiteRow& site : world->sites) {
    const Vec2 at = world->site_position(site);
    const double distance = min_distance(shark.position, mouth, at);
    const double sight = site.hidden ? 9.0 : 20.0;
    if (distance < sight && local && !contains(site_sightings, site.id) &&
        world->clear_actor_line(shark.position, at)) {
      site_sightings.push_back(site.id);
    }
    const double reach = site.radius > 0.0 ? site.radius : 3.0;
    if (contains(completed, site.id) || distance > reach) continue;
    if (!world->clear_actor_line(shark.position, at)) continue;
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

// ============================================================ run record

Json BeachGame::_run_snapshot() const {
  Json run = Json::object();
  _write_run_snapshot(run);
  return run;
}

void BeachGame::_write_run_snapshot(Json& into) const {
  {
    engine::JsonRecord run(into);
    // The seed's keys keep their places; the lists written below from the
    // hunt's own state only take their slot here, so a rewrite never turns
    // them back into the seed's lists first (that would rebuild them each time).
    static constexpr std::string_view OWN_LISTS[] = {"visited",       "pearls",        "sites",     "site_sightings",
                                                     "seen",          "bosses",        "treasures", "boss_seen",
                                                     "treasure_seen", "viewer_schools"};
    if (run_seed.is_object()) {
      for (const auto& item : run_seed.items()) {
        if (std::find(std::begin(OWN_LISTS), std::end(OWN_LISTS), item.key()) != std::end(OWN_LISTS)) {
          static_cast<void>(run[item.key()]);
        } else {
          run.put(item.key(), item.value());
        }
      }
    }
    const SharkController& s = *player;
    run.put_point("position", {fin(s.position.x), fin(s.position.y)});
    run.put("heading", fin(s.heading));
    run.put("health", fin(s.health));
    run.put("hunger", fin(s.hunger));
    run.put("energy", fin(s.energy));
    run.put("growth", fin(s.growth));
    run.put("distance", fin(s.distance_swum));
    run.put("score", score);
    run.put("meals", meals);
    run.put("elapsed", fin(elapsed));
    run.put("predators", predators);
    run.put("combo_peak", combo_peak);
    run.put("combo", combo);
    run.put("combo_chain", combo_chain);
    run.put("combo_time", fin(combo_time));
    run.put("frenzy_charge", fin(frenzy_charge));
    run.put("frenzies", rushes);
    run.put("frenzy_left", fin(s.frenzy_time));
    run.put("visited", visited);
    run.put("pearls", pearls);
    run.put("sites", sites);
    run.put("site_sightings", site_sightings);
    run.put("seen", seen);
    Json& viewers = run["viewer_schools"];
    if (ecosystem) {
      ecosystem->write_viewer_rows(viewers, autosave_rows, autosave_points);
    } else if (viewers.is_array()) {
      viewers.clear();
    } else {
      viewers = Json::array();
    }
    s.put_motion(run);
    run.put("bosses", defeated_bosses);
    run.put("treasures", treasures);
    run.put("boss_seen", boss_seen);
    run.put("treasure_seen", treasure_seen);
    run.put("tracked_target", tracked_target);
  }
  sanitize_json(into);
}

Json BeachGame::_mission_metrics() const {
  if (online_session) return _local_metrics();
  Json m = Json::object();
  _write_mission_metrics(m);
  return m;
}

void BeachGame::_write_mission_metrics(Json& into) const {
  if (online_session) {
    engine::assign_json(into, _local_metrics());
    return;
  }
  engine::JsonRecord m(into);
  const Json* run_id = engine::find_key(run_seed, "run_id");
  m.put("run_id",
        run_id && run_id->is_string() ? std::string_view(run_id->get_ref<const std::string&>()) : std::string_view());
  m.put("score", score);
  m.put("meals", meals);
  m.put("predators", predators);
  m.put("combo_peak", combo_peak);
  m.put("frenzies", rushes);
  m.put("elapsed", fin(elapsed));
  m.put("distance", player ? fin(player->distance_swum) : 0.0);
  m.put("visited", visited);
  m.put("pearls", pearls);
  m.put("sites", sites);
  m.put("bosses", defeated_bosses);
  m.put("treasures", treasures);
}

Json BeachGame::_local_metrics() const {
  const CrewMetrics* own = online_session ? crew_metrics.find(local_crew_id) : nullptr;
  if (!own) return Json::object();
  Json m = own->to_json();
  m["run_id"] = engine::text_or(run_seed, "run_id", "");
  m["crew"] = true;
  return m;
}

double BeachGame::_number(const Json& value, double fallback) {
  if (value.is_number_integer() || value.is_number_unsigned()) return value.get<double>();
  if (value.is_number_float()) {
    const double v = value.get<double>();
    return std::isfinite(v) ? v : fallback;
  }
  return fallback;
}

Json BeachGame::_known_list(const Json& value, const std::vector<std::string>& known) {
  Json out = Json::array();
  if (!value.is_array()) return out;
  std::vector<std::string> kept;
  for (const Json& item : value) {
    if (!item.is_string()) continue;
    const std::string& id = item.get_ref<const std::string&>();
    if (!contains(known, id) || contains(kept, id)) continue;
    kept.push_back(id);
    out.push_back(id);
  }
  return out;
}

namespace {

double held(const Json& run, std::string_view key, double fallback, double lo, double hi) {
  const Json* v = engine::find_key(run, key);
  const double n = v ? BeachGame::_number(*v, fallback) : fallback;
  return engine::clampd(n, lo, hi);
}

int64_t held_whole(const Json& run, std::string_view key, double fallback, double lo, double hi) {
  return int64_t(std::trunc(held(run, key, fallback, lo, hi)));
}

std::vector<std::string> id_list(const Json& run, std::string_view key, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  const Json* v = engine::find_key(run, key);
  if (!v) return out;
  for (const Json& id : BeachGame::_known_list(*v, known)) out.push_back(id.get<std::string>());
  return out;
}

}  // namespace

void BeachGame::_restore(const Json& run) {
  SharkController& s = *player;
  if (const Json* p = engine::find_key(run, "position"); p && p->is_array() && p->size() == 2) {
    const Vec2 at{_number((*p)[0], 24.0), _number((*p)[1], -9.0)};
    s.reset(world->character_position(at, 1.5));
  }
  const double heading = engine::wrap_angle(held(run, "heading", 0.0, -1e9, 1e9));
  s.heading = heading;
  s.guidance = heading;
  s.forward = Vec2::from_angle(heading);
  s.health = held(run, "health", 100.0, 1.0, 100.0);
  s.hunger = held(run, "hunger", 100.0, 0.0, 100.0);
  s.energy = held(run, "energy", 100.0, 0.0, 100.0);
  s.growth = held(run, "growth", 0.0, 0.0, 1000000.0);
  s.distance_swum = held(run, "distance", 0.0, 0.0, 10000000.0);
  score = held_whole(run, "score", 0.0, 0.0, 2000000000.0);
  meals = held_whole(run, "meals", 0.0, 0.0, 10000000.0);
  elapsed = held(run, "elapsed", 0.0, 0.0, 10000000.0);

  std::vector<std::string> region_ids, species_ids, site_ids;
  for (const RegionRow& r : world->regions) region_ids.push_back(r.id);
  for (const CoastSpeciesRow& r : world->species) species_ids.push_back(r.id);
  for (const SiteRow& r : world->sites) site_ids.push_back(r.id);
  const std::vector<std::string> boss_ids = DepthsContent::boss_ids();
  const std::vector<std::string> treasure_ids = DepthsContent::treasure_ids();
  visited = id_list(run, "visited", region_ids);
  pearls = id_list(run, "pearls", region_ids);
  seen = id_list(run, "seen", species_ids);
  sites = id_list(run, "sites", site_ids);
  if (engine::find_key(run, "site_sightings")) site_sightings = id_list(run, "site_sightings", site_ids);
  else site_sightings = sites;
  defeated_bosses = id_list(run, "bosses", boss_ids);
  boss_seen = id_list(run, "boss_seen", boss_ids);
  treasures = id_list(run, "treasures", treasure_ids);
  treasure_seen = id_list(run, "treasure_seen", treasure_ids);
  const Json* tracked = engine::find_key(run, "tracked_target");
  tracked_target = tracked && tracked->is_string() ? tracked->get<std::string>() : std::string();
  predators = held_whole(run, "predators", 0.0, 0.0, 10000000.0);
  combo_peak = int(held_whole(run, "combo_peak", 1.0, 1.0, 5.0));
  rushes = held_whole(run, "frenzies", 0.0, 0.0, 100000.0);
  frenzy_charge = held(run, "frenzy_charge", 0.0, 0.0, 100.0);
  s.frenzy_time = held(run, "frenzy_left", 0.0, 0.0, FEAST_SECONDS);
  s.survival_time = elapsed;
  s.restore_motion(run);
  combo = int(held_whole(run, "combo", 1.0, 1.0, 5.0));
  combo_chain = held_whole(run, "combo_chain", 0.0, 0.0, 100000.0);
  combo_time = held(run, "combo_time", 0.0, 0.0, COMBO_WINDOW);
}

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

void BeachGame::_scan_treasures(SharkController& shark, std::string_view owner) {
  if (shark.is_dead()) return;
  // In a room each member collects for itself, once it has defeated the guardian itself.
  CrewMetrics* member = owner.empty() ? nullptr : crew_metrics.find(owner);
  if (!owner.empty() && !member) return;
  std::vector<std::string>& collected = member ? member->treasures : treasures;
  const std::vector<std::string>& earned = member ? member->bosses : defeated_bosses;
  const Vec2 mouth = shark.mouth_position();
  const double reach = 1.5 + shark.visual_scale();
  for (const TreasureRow& cache : DepthsContent::TREASURES()) {
    if (contains(collected, cache.id)) continue;
    if (min_distance(shark.position, mouth, cache.position) > reach) continue;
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

bool BeachGame::_numeric(const Json& value) {
  if (value.is_number_integer() || value.is_number_unsigned()) return true;
  return value.is_number_float() && std::isfinite(value.get<double>());
}

}  // namespace tavrik
