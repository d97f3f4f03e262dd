#pragma once
// The hunt scene's root: one voyage of the player's shark, from `begin` to
// its teardown by the shell. It owns every simulation of the voyage and
// creates its own presentation (the 3D view, the HUD, the sounds), stepping
// everything from the fixed-rate physics step.
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/core/Task.h"
#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "engine/input/InputState.h"
#include "game/model/FishRecord.h"
#include "game/model/GuardianRecords.h"
#include "game/model/MissionStatusRow.h"
#include "game/model/WildLife.h"
#include "game/hunt/CrewRecords.h"
#include "game/hunt/CrewSendGate.h"

namespace engine {
class AudioPlayer;
}

namespace tavrik {

class VoyageSave;
class CoastData;
class SharkController;
class CoastalEcosystem;
class BossEncounters;
class OceanView;
class VoyageHUD;
class RoomSessionLink;
class CrewCombat;
class ViewSharkModel;
struct GraphicsPreferences;

class BeachGame : public engine::Node {
 public:
  BeachGame();
  ~BeachGame() override;

  // ---- what the shell drives
  // Builds the voyage (resuming the profile's saved run when asked); false
  // with `load_error` when the coast or the view cannot be built.
  engine::Task<bool> begin(VoyageSave& profile, bool resume_voyage);
  bool save_progress();
  void track_expedition(std::string_view token);
  // A save of the hunt before this one failed with that sentence: the player
  // hears of it here (the shell's room start, whose new hunt's first good
  // write clears the profile's sentence).
  void report_save_failure(const std::string& sentence);
  bool initialized = false;
  std::string load_error;

  engine::Signal<double, std::string> load_progress;
  engine::Signal<> return_to_shore;
  engine::Signal<> new_voyage_requested;

  // ---- scene hooks of crew play (forwarded by the shell)
  engine::Json orvane_online_capture();
  // The same capture as JSON text, written into a buffer the hunt keeps and
  // reuses ("{}" unless this hunt is the host). The room sends this text as
  // it is; the view stays valid until the next capture.
  const std::string& orvane_online_capture_text();
  void orvane_online_apply(const engine::Json& state);
  void orvane_online_action(const engine::Json& action, std::string_view player_id);

  // ---- platform notifications (forwarded by the shell)
  void notify_focus_lost();
  void notify_application_paused();

  // ---- chat entry for viewer schools (no chat connection calls it in this build)
  bool receive_twitch_chat(std::string_view username, std::string_view message = "");

  // ---- the sounds, by key, in the order they are built
  enum Sound : int { SoundOcean, SoundBite, SoundBoost, SoundEat, SoundHurt, SoundDiscover, SoundCount };
  static constexpr std::array<std::string_view, SoundCount> SOUND_KEYS{"ocean", "bite", "boost",
                                                                       "eat",   "hurt", "discover"};

  static constexpr double AUTOSAVE_PERIOD = 10.0;
  static constexpr double HUD_PERIOD = 0.12;
  static constexpr double TRAIL_PERIOD = 0.12;
  static constexpr double COMBO_WINDOW = 5.0;
  static constexpr double FEAST_SECONDS = 8.0;
  static constexpr double STICK_DEADZONE = 0.16;
  static constexpr std::string_view DEATH_TIP =
      "Your Shore marks and completed contracts are kept. Upgrade at the Ziduz Ade before the next dive.";
  // The closing advice while the final banking is unwritten: the fixed tip
  // would claim a result that is not kept.
  static constexpr std::string_view UNSAVED_DEATH_TIP =
      "This result is not banked yet. Choose ZIDUZ ADE to return to the shore and try saving it again.";
  // The toast of a solo save that failed, before the profile's sentence.
  static constexpr std::string_view SAVE_FAILED_TOAST = "Voyage not saved \xC2\xB7 ";
  static constexpr double SAVE_FAILED_SECONDS = 6.0;

  // ---- state, read by name (tests and the crew step read these too)
  // Where the coast data file is read from; "" reads the shipped one.
  std::string coast_path;

  VoyageSave* profile = nullptr;
  std::unique_ptr<CoastData> world;
  std::unique_ptr<SharkController> player;
  std::unique_ptr<CoastalEcosystem> ecosystem;
  std::unique_ptr<BossEncounters> boss_encounters;
  std::unique_ptr<WildLife> wildlife;
  OceanView* ocean = nullptr;
  VoyageHUD* hud = nullptr;
  std::array<engine::AudioPlayer*, SoundCount> audio{};

  bool paused = false;
  bool dead = false;
  bool online_session = false;
  std::string local_crew_id;
  std::string room_mode = "pve";

  // ---- crew play (a room hunt: the host simulates every member's shark,
  // the others send controls and present the host's snapshots)
  static constexpr double CREW_HUD_PERIOD = 0.1;
  static constexpr double CONTROL_PERIOD = 0.05;
  static constexpr double CREW_TRAIL_PERIOD = 0.09;
  static constexpr int64_t STALE_MS = 650;
  static constexpr size_t CATCH_RING = 16;
  static constexpr size_t CREW_LIMIT = 8;
  // Member tables read from a snapshot (results of members who left travel on).
  static constexpr size_t CREW_TABLE_LIMIT = 32;
  static constexpr double POINT_STEER_BELOW = 0.18;
  std::unique_ptr<CrewCombat> crew_combat;
  engine::Json online_roster = engine::Json::array();
  bool online_roster_dirty = true;
  std::vector<CrewShark> online_sharks;
  CrewTable<CrewControl> online_controls;
  double online_send_clock = 0.0;
  // Spaces a member's control packets on its own clock (the host's go to its own hunt).
  CrewSendGate online_send_gate;
  engine::Json online_local_control = engine::Json::object();
  CrewTable<CrewMetrics> crew_metrics;
  CrewTable<CrewCombo> crew_combos;
  CrewTable<double> crew_frenzy;
  std::vector<CatchEvent> online_catches;
  int64_t online_catch_serial = 0;
  int64_t last_remote_catch = -1;
  int64_t online_state_sequence = 0;
  int64_t last_remote_sequence = -1;
  double online_snapshot_age = 0.0;
  // A member takes the host's run id from its first snapshot only.
  bool run_id_fixed = false;
  // Crew bankings made by save_progress (read by tests).
  int64_t crew_banks = 0;
  CrewTable<ViewSharkModel*> online_models;
  CrewTable<std::unique_ptr<SharkController>> online_render_sharks;

  engine::Json run_seed = engine::Json::object();
  engine::Json last_bank = engine::Json::object();
  std::string death_cause;
  // A final banking that could not be written: the snapshot and score are
  // kept and banked again by the next save_progress.
  bool final_bank_pending = false;
  engine::Json final_snapshot = engine::Json::object();
  // The autosave's run record, rewritten in place at every autosave.
  engine::Json autosave_run = engine::Json::object();
  mutable engine::JsonSpares autosave_rows, autosave_points;
  bool final_saved = false;
  // What the death dialog was handed (DeathDetails), {} while alive.
  engine::Json last_death_details = engine::Json::object();

  bool pointer_held = false;
  engine::Vec2 pointer_screen;
  int touch_id = -1;
  bool boost_held = false;
  bool bite_queued = false;
  bool controller_pause_down = false;
  engine::InputState input_state;

  int64_t score = 0;
  int64_t meals = 0;
  int64_t predators = 0;
  int combo = 1;
  int64_t combo_chain = 0;
  double combo_time = 0.0;
  int combo_peak = 1;
  int64_t rushes = 0;
  int64_t schools_cleared = 0;
  double frenzy_charge = 0.0;

  double elapsed = 0.0;
  double autosave_clock = 0.0;
  double hud_clock = 0.0;
  double trail_clock = 0.0;
  double site_hint_clock = 0.0;

  std::vector<std::string> visited, pearls, seen, sites, site_sightings;
  std::vector<std::string> defeated_bosses, boss_seen, treasures, treasure_seen;
  std::string tracked_target;
  std::vector<TreasureArtRow> treasure_art_rows;

  // The last save's outcome (what the pause dialog's note reports).
  bool last_save_ok = false;

  // ---- the operations of the hunt, public for the crew step and for tests
  void _open_dialog(std::string_view kind);
  void _resume();
  void _leave();
  void _change_setting(std::string_view key, bool value);
  void _graphics_changed(const GraphicsPreferences& settings);
  void _die();
  void _solo_step(double dt);
  // The crew step of a room member: host simulation or replica presentation.
  void _crew_step(double dt);
  void _online_physics(double dt);
  void _cache_online_roster(const engine::Json& values);
  void _online_sync_roster();
  void _online_discover(SharkController& shark, engine::Vec2 mouth, std::string_view owner);
  int _advance_crew_combo(std::string_view owner);
  void _sample_online_controls();
  engine::Json _consume_online_control_packet();
  void _online_record_catch(engine::Vec2 at, int64_t points, bool school, bool rush);
  void _online_draw_crew(double dt);
  void _online_bite_animation(std::string_view id);
  void _present_online_catch(const CatchEvent& event);
  void _present_combat_events(const std::vector<engine::Json>& events);
  SharkController& _visual_actor(std::string_view id, double dt);
  SharkController* _crew_shark(std::string_view id) const;
  bool _in_roster(std::string_view id) const;
  CrewKnownIds _known_ids() const;
  void _scan_site_sightings(const SharkController& shark);
  int64_t _now_ms() const;
  void _refresh_hud();
  // The objective line of the HUD, written over `out`.
  void _write_objective(std::string& out, const std::vector<MissionStatusRow>& missions) const;
  engine::Json _voyage_data(const std::vector<MissionStatusRow>& missions) const;
  void _write_voyage_data(engine::Json& into, const std::vector<MissionStatusRow>& missions) const;
  void _update_pointer_target();

  void _eat(const std::vector<FishRecord>& eaten, engine::Vec2 mouth);
  void _charge_rush(SharkController& shark, int64_t count, std::string_view owner = "");
  void _discover();
  // `mouth`: the shark's mouth when the caller already knows it.
  void _discover_sites(SharkController& shark, std::vector<std::string>& completed, std::string_view owner = "",
                       std::optional<engine::Vec2> mouth = std::nullopt);
  void _advance_combo();

  engine::Json _run_snapshot() const;
  // The same record, rewritten in place into `into`.
  void _write_run_snapshot(engine::Json& into) const;
  engine::Json _mission_metrics() const;
  void _write_mission_metrics(engine::Json& into) const;
  engine::Json _local_metrics() const;
  void _restore(const engine::Json& run);
  static engine::Json _known_list(const engine::Json& value, const std::vector<std::string>& known);
  static double _number(const engine::Json& value, double fallback);

  void _update_guardians(double dt, std::span<const WildlifeHunter> players, engine::Rect2 view_rect);
  bool _guardian_bite(engine::Vec2 mouth, double radius, SharkController& shark, std::string_view owner);
  static void _guardian_restoration(SharkController& shark);
  void _scan_treasures(SharkController& shark, std::string_view owner = "",
                       std::optional<engine::Vec2> mouth = std::nullopt);
  void _scan_expedition_sightings();
  const std::vector<std::string>& _personal_bosses() const;
  engine::Json _expedition_target(std::string_view token) const;
  engine::Json _current_target() const;
  void _write_current_target(engine::Json& into) const;
  engine::Json _depths_data();
  void _write_depths_data(engine::Json& into);
  void _sync_depths_art();
  void _notify_depths_unlocks();

  void _update_wildlife(double dt, std::span<const WildlifeHunter> hunters, engine::Rect2 view_rect);
  void _eat_wildlife(const std::vector<WildlifeReward>& caught, SharkController& shark, engine::Vec2 mouth,
                     std::string_view owner = "");
  void _sync_wildlife_art();
  void _blood_effect(engine::Vec2 at, engine::Vec2 direction, double strength);
  static bool _numeric(const engine::Json& value);

  void _build_audio();
  void _set_sound();
  void _pause_audio(bool value);
  void _sound(Sound key, double pitch = 1.0);

  // The profile's gameplay setting (the default when the profile lacks it).
  bool _setting(std::string_view key, bool fallback) const;
  RoomSessionLink* room_session() const;

  // ---- engine hooks
  void physics_process(double dt) override;
  void input(const engine::InputEvent& event) override;
  void _enter_tree() override;
  void _exit_tree() override;
  // Sees every input event before the HUD: ends a mouse or finger hold.
  void _raw_input(const engine::InputEvent& event);

 private:
  void _toast(std::string_view message, double duration);
  void _toast_save_failure();
  void _splash(engine::Vec2 at, uint32_t rgb, int amount);
  void _handle_key_press(const engine::InputEvent& event);
  bool _pointer_event(const engine::InputEvent& event);
  engine::Vec2 _water_point(engine::Vec2 screen) const;
  void _pad_pause_toggle();
  void _sanitize_player(const engine::Vec2& position, const engine::Vec2& velocity, double heading);
  void _write_guardian_card(engine::Json& into);
  void _read_settings();

  engine::ScopedConnection raw_input_;

  // The sound and auto-bite settings, read again whenever a setting changes.
  bool sound_on_ = true;
  bool auto_bite_on_ = true;

  // Steady-step scratch, kept so a step allocates nothing once warm.
  std::vector<BossStatus> boss_status_scratch_;
  std::array<WildlifeHunter, 1> solo_hunters_{};
  // The HUD's readouts, rewritten in place at every refresh (see
  // engine::JsonRecord), so a refresh allocates nothing once warm.
  engine::Json hud_metrics_ = engine::Json::object();
  std::vector<MissionStatusRow> hud_missions_;
  engine::Json hud_voyage_ = engine::Json::object();
  engine::Json hud_depths_ = engine::Json::object();
  BossStatus hud_guardian_;
  std::string hud_objective_;
  std::string hud_next_meal_;
  // A toast's text, composed in a kept buffer.
  std::string toast_text_;
  // A crew member's own defeated guardians, read from its metrics.

  // Crew scratch and bodies: the other members' sharks (the local member's
  // is `player`), the living hunters of a host step and their previous mouths.
  std::vector<std::unique_ptr<SharkController>> crew_bodies_;
  std::vector<WildlifeHunter> crew_hunters_;
  std::string capture_text_;
  std::vector<const SharkController*> crew_living_;
  std::vector<engine::Vec2> crew_mouths_;
  std::vector<uint8_t> crew_alive_;
  // Which species of the coast's table `seen` holds, by table index, kept
  // through one host step so the discovery scan asks no name twice.
  std::vector<uint8_t> crew_seen_;
  void _mark_crew_seen();
  void _crew_see(const FishRecord& fish);
  void _host_step(double dt);
  void _drop_crew_shark(std::string_view id);
  SharkController& _add_crew_shark(std::string_view id);
  void _score_crew_fish(SharkController& shark, std::string_view owner, const std::vector<FishRecord>& eaten,
                        engine::Vec2 mouth);
  void _apply_crew_sharks(const engine::Json& sharks);
  // Applying a snapshot: saves asked for meanwhile run once at its end.
  bool applying_snapshot_ = false;
  bool save_after_apply_ = false;
};

}  // namespace tavrik
