// The hunt scene's setup and lifecycle: building the voyage in `begin`, the
// settings it reads, its death, the shell's notifications, and its sounds.
#include "game/hunt/BeachGame.h"

#include <array>
#include <cmath>
#include <memory>

#include "engine/data/AssetPaths.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/core/Log.h"
#include "engine/core/SceneTree.h"
#include "engine/ui/UiTypes.h"
#include "game/art/ProductionShark3D.h"
#include "game/hunt/BeachGameParts.h"
#include "game/hunt/BossEncounters.h"
#include "game/hunt/CrewCombat.h"
#include "game/hunt/RoomSessionLink.h"
#include "game/interface/VoyageHUD.h"
#include "game/interface/WaterIndicators.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"
#include "game/view/GraphicsSettings.h"
#include "game/view/OceanView.h"

namespace tavrik {

using beach_game::fin;
using engine::Json;
using engine::Vec2;

namespace {

// Indexed by the `Sound` enum, so the order must match `SOUND_KEYS`: entry 0 is the ocean loop at
// -21 dB, 12 dB below the effects. Adding a sound means extending the keys and both tables
// together.
constexpr std::array<double, BeachGame::SoundCount> SOUND_DB{-21.0, -9.0, -9.0, -9.0, -9.0, -9.0};
// Entry 3 is "eat", the one sound given three voices, so quick catches can overlap; the others get
// a single voice each.
constexpr std::array<int, BeachGame::SoundCount> SOUND_VOICES{1, 1, 1, 3, 1, 1};

}  // namespace

BeachGame::BeachGame() : engine::Node("BeachGame") {}
BeachGame::~BeachGame() = default;

RoomSessionLink* BeachGame::room_session() const { return RoomSessionLink::find(this); }

// Copies the two settings into plain flags, so `_sound` can test `sound_on_` without searching the
// profile's JSON at each call.
void BeachGame::_read_settings() {
  sound_on_ = _setting("sound", true);
  auto_bite_on_ = _setting("auto_bite", true);
}

// Works before `begin` has set a profile and with a profile that has no settings object: both give
// the caller's fallback.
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
    // Any mode other than "pvp" is taken as "pve", so later code needs to compare against one word
    // only.
    room_mode = room->get_room_mode() == "pvp" ? "pvp" : "pve";
    _cache_online_roster(room->get_players());
    // The callback only stores the roster and marks it dirty. Crew sharks are added and dropped
    // later, in `_online_sync_roster`, so a roster change never alters the shark list from inside
    // the signal.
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
  // In a room the crew loadout and default difficulty replace whatever the new or saved run holds.
  // `_add_crew_shark` gives the other members the same loadout, so the whole crew swims alike.
  if (online_session) {
    run_seed["loadout"] = VoyageContent::crew_loadout();
    run_seed["difficulty"] = std::string(VoyageContent::DEFAULT_DIFFICULTY);
  }

  world =
      std::make_unique<CoastData>(CoastData::from_path(coast_path.empty() ? CoastData::default_path() : coast_path));
  // Returning here leaves `initialized` false and the player unset, so the entry points that test
  // `initialized` stay inert after a failed load.
  if (!world->load_error.empty()) {
    load_error = world->load_error;
    co_return false;
  }

  crew_combat = std::make_unique<CrewCombat>();
  crew_combat->configure(*world, room_mode);

  // The run's own loadout wins over the profile's current one; a missing, non-object or empty one
  // falls back to `save.loadout()`.
  const Json* seed_loadout = engine::find_key(run_seed, "loadout");
  const Json loadout =
      seed_loadout && seed_loadout->is_object() && !seed_loadout->empty() ? *seed_loadout : save.loadout();
  player = std::make_unique<SharkController>();
  player->configure_loadout(loadout);
  player->reset(SharkController::START_POSITION);
  // Must follow `reset`, which would otherwise overwrite the restored shark, and precede the
  // setups below, which read `player->position` and `defeated_bosses`.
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

  // The scene tree owns the view once it is added; `ocean` is a borrowed pointer, as `hud` and the
  // `audio` entries are.
  ocean = add_child(std::make_unique<OceanView>());
  ocean->apply_graphics(GraphicsSettings::load_settings());
  // The hunt can be destroyed while this coroutine is suspended. The handle is kept in the
  // coroutine itself, so it can be asked after each wait whether `this` still exists before any
  // member is touched.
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
    // Starts at white, which remains unless the loadout holds exactly three components. Each is
    // clamped to 0..1: [1.4, 0.5, -0.2] becomes (1.0, 0.5, 0.0).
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
  // Gives the progress message a frame before the HUD is built. It is a second suspension point,
  // hence the second handle check.
  if (tree()) co_await tree()->next_frame();
  if (!self.get()) co_return false;

  hud = add_child(std::make_unique<VoyageHUD>());
  // The pause dialog words its exit for the room's host; the HUD is the
  // hunt's child, so the hunt outlives the question.
  hud->room_host_query = [this] {
    RoomSessionLink* link = room_session();
    return link && link->is_active() && link->is_host();
  };
  // The indicators borrow raw pointers to objects the hunt owns. Code that replaces one of those
  // objects must set the matching pointer again.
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
  // A restart is ignored while a room is active, because one member cannot begin a new voyage for
  // the crew.
  hud->restart_requested.connect(this, [this] {
    RoomSessionLink* link = room_session();
    if (!(link && link->is_active())) new_voyage_requested.emit();
  });
  // The signal only raises a flag; the bite is carried out by a later step, as
  // `_consume_online_control_packet` does in crew play.
  hud->bite_requested.connect(this, [this] { bite_queued = true; });
  hud->boost_changed.connect(this, [this](bool held) { boost_held = held; });
  hud->setting_changed.connect(this, [this](const std::string& key, bool value) { _change_setting(key, value); });
  hud->graphics_changed.connect(this, [this](const GraphicsPreferences& settings) { _graphics_changed(settings); });
  hud->preview_changed.connect(this, [this](bool enabled) {
    if (ecosystem) ecosystem->preview_enabled = enabled;
  });

  _build_audio();

  // Set only once the simulations, view, HUD and sounds exist. `track_expedition`, the platform
  // notifications and chat entry test it before using them.
  initialized = true;
  _refresh_hud();
  _sync_depths_art();
  _sync_wildlife_art();
  // A step of zero seconds places the first picture without advancing any animation.
  ocean->update_view(0.0, *player, *ecosystem, pearls);

  load_progress.emit(1.0, "The shallows are alive");
  if (_setting("hints", true)) {
    _toast(resuming ? "Hunt restored" : "Swim into small fish · hold BOOST to sprint", 3.5);
  }
  save_progress();
  // `_build_audio` only creates the players; this call starts the ocean loop, if the sound setting
  // allows it.
  _set_sound();
  co_return true;
}

void BeachGame::_toast(std::string_view message, double duration) {
  if (hud) hud->toast(message, duration);
}

void BeachGame::_splash(Vec2 at, uint32_t color, int amount) {
  if (ocean && at.is_finite()) ocean->splash(at, engine::ui::Color::hex(color), amount);
}

// Ends the voyage in a fixed order: stop input and sound, take the snapshot, bank it, then
// describe the outcome to the HUD. The dialog's figures depend on whether the banking was written,
// so it has to come last.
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
    // `last_bank` is replaced only after a written banking. On failure it may still describe an
    // earlier one, which is why the earnings and missions below test `final_saved` before reading
    // it.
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
  // An empty token clears the tracking. A token that resolves to no target is refused, and the
  // current target stays as it was.
  if (!token.empty() && _expedition_target(token).empty()) return;
  tracked_target = std::string(token);
  if (!initialized) return;
  _refresh_hud();
  if (!online_session) save_progress();
}

void BeachGame::notify_focus_lost() {
  // The key-up events may go to another window once focus is lost, so held keys are let go here,
  // even before the hunt is initialized.
  input_state.release_all();
  // The HUD's hold-to-boost ends with the focus, whatever the hunt's state.
  if (hud) hud->notify_focus_lost();
  // Skipped when already paused or dead, so the pause dialog does not replace the death dialog or
  // another open one.
  if (initialized && !paused && !dead) _open_dialog("pause");
}

void BeachGame::notify_application_paused() {
  if (hud) hud->notify_application_paused();
  // Saves even when paused or dead, since a suspended application may be ended by the platform
  // without further notice.
  if (initialized) save_progress();
}

void BeachGame::_crew_step(double dt) { _online_physics(dt); }

// Only the sender's name is used; the message text is ignored. Returns false while no live,
// unpaused hunt can take a viewer.
bool BeachGame::receive_twitch_chat(std::string_view username, std::string_view) {
  if (!initialized || paused || dead || !ecosystem) return false;
  return ecosystem->receive_twitch_chat(username, player->position);
}

// ============================================================ sound

void BeachGame::_build_audio() {
  for (int i = 0; i < SoundCount; ++i) {
    auto node = std::make_unique<engine::AudioPlayer>("Sound_" + std::string(SOUND_KEYS[size_t(i)]));
    node->volume_db = SOUND_DB[size_t(i)];
    node->max_polyphony = SOUND_VOICES[size_t(i)];
    // The key names the file: index 3, "eat", loads "audio/eat.wav".
    const std::string path = engine::asset_path("audio/" + std::string(SOUND_KEYS[size_t(i)]) + ".wav");
    // A sound that fails to load is logged and its node is still added, so a missing file does not
    // stop the voyage.
    if (!node->load(path)) engine::Log::warn("Hunt sound not loaded: " + node->last_error);
    audio[size_t(i)] = add_child(std::move(node));
  }
  // The ocean sound loops by being played again each time it finishes. If it finishes while paused
  // or switched off, the loop ends there until `_set_sound` starts it again.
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
  // Checking `playing()` makes repeated calls harmless: a loop already running is not restarted
  // from its beginning.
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
  // The slot is null until `_build_audio` has run, so an early request is dropped silently.
  if (!p || !sound_on_) return;
  p->pitch_scale = fin(pitch, 1.0);
  p->play();
}

}  // namespace tavrik
