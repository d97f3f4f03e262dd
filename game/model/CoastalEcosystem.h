#pragma once
// The fish layer of a hunt: schools of small fish the shark eats, the few
// hunter fish that attack it, and viewer schools named after chat users.
//
// The population lives only around the shark (or around every crew shark):
// every 1.5 s schools are laid 24 to 48 units to either side and fish far from
// every shark are dropped, so a long coast never holds more than 184 fish.
// Created once per hunt, given the coast world by `initialize`, stepped by
// `update` at the fixed physics rate. Plain object: no presentation.
//
// Walks over `fish`, `schools` and `viewers` keep creation order; ties go to
// the earlier entry. A steady step allocates nothing.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "engine/data/Rng.h"
#include "game/model/FishRecord.h"
#include "game/model/ViewerSchoolRow.h"

namespace tavrik {

class CoastData;
class SharkController;

class CoastalEcosystem {
 public:
  // Counts of fish in `fish`.
  static constexpr int64_t AMBIENT_LIMIT = 100;  // no owner, species without damage
  static constexpr int64_t VIEWER_LIMIT = 80;    // owner set
  static constexpr int64_t HUNTER_LIMIT = 3;     // no owner, species with damage
  static constexpr int64_t TOTAL_LIMIT = 184;
  static constexpr int64_t VIEWER_RECORD_LIMIT = 64;
  static constexpr int64_t MEAL_LIMIT = 6;

  static constexpr double MAX_STEP = 0.25;
  static constexpr double POPULATION_PERIOD = 1.5;
  static constexpr double PREVIEW_PERIOD = 2.6;
  static constexpr double MAX_MOUTH_SWEEP = 6.0;
  static constexpr double DEFAULT_WIDTH = 6000.0;
  static constexpr uint64_t SEED = 0x7A3B1C0A5EEDULL;  // the same at every hunt start

  // "No previous mouth": a bite without a sweep.
  static constexpr engine::Vec2 NO_POINT{std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::infinity()};

  static constexpr std::string_view SHARK_EATER = "TAVRIK";
  static constexpr std::string_view HUNTER_EATER = "A hunter";
  static constexpr std::string_view NOT_CONNECTED_TEXT = "Viewer schools are not connected to Twitch.";
  static constexpr std::string_view FULL_TEXT =
      "Viewer schools are full. More fish can join after a school loses members.";

  CoastalEcosystem();

  // ---- Fields, read by name ----
  // Crew sharks, written by the crew host before each step; empty in solo
  // play. A non-empty list switches the ecosystem to crew rules.
  std::vector<const SharkController*> online_players;
  int64_t online_population_index = 0;  // which crew shark the next pass serves
  const CoastData* world = nullptr;

  std::vector<FishRecord> fish;       // in order of creation
  std::vector<SchoolRecord> schools;  // ascending id, which is creation order
  std::vector<ViewerRecord> viewers;  // insertion order; at most 64
  std::string last_school_event{NOT_CONNECTED_TEXT};
  bool preview_enabled = false;
  double preview_clock = 0.0;

  int64_t next_id = 1;
  int64_t next_school = 1;
  double population_clock = 0.0;
  double elapsed = 0.0;  // ecosystem time since initialize; drives the grace periods
  // Indexes into `fish` of the hunter fish of the current step, gathered
  // before any fish moves (the list's structure does not change during the walk).
  std::vector<uint32_t> active_hunters;
  engine::Rect2 visible_water_rect;
  bool has_visible_water = false;
  std::vector<engine::Vec2> spawn_players;  // this step's shark positions
  engine::Json loadout = engine::Json::object();

  // ---- Operations ----
  void configure_loadout(const engine::Json& values);
  void initialize(const CoastData& coast, engine::Vec2 at);
  void set_visible_water(engine::Rect2 rect);
  // One step; non-finite or non-positive dt does nothing, dt is capped at 0.25 s.
  void update(double dt, const SharkController& player);

  // The nearest fish the shark may eat, strictly closer than max_distance and
  // in clear line from it; nullptr when there is none.
  const FishRecord* nearest_food(const SharkController& player, double max_distance = 36.0) const;
  // Removes and returns what one bite catches: at most 6 copies in the order
  // of `fish`, each with `school_completed`.
  std::vector<FishRecord> bite_near(engine::Vec2 mouth, double radius, double growth,
                                    engine::Vec2 previous_mouth = NO_POINT);
  // Whether bite_near with the same arguments would catch anything.
  bool meal_in_reach(engine::Vec2 mouth, double radius, double growth, engine::Vec2 previous_mouth = NO_POINT) const;
  // The first rushing hunter whose mouth reaches the point; nullptr when none.
  const FishRecord* threat_at(engine::Vec2 point, double radius, double growth) const;

  // One chat message; true when a fish was added.
  bool receive_twitch_chat(std::string_view username, engine::Vec2 near);
  std::vector<ViewerSchoolRow> viewer_snapshot() const;
  // The same rows as the JSON list of their to_json, written in place into
  // `into`: a list rewritten at every autosave reuses its strings and points
  // (rows and points dropped wait in the spares for the next rewrite).
  void write_viewer_rows(engine::Json& into, engine::JsonSpares& row_spares, engine::JsonSpares& point_spares) const;
  // Rebuilds viewer schools from saved rows (a JSON list; anything else restores nothing).
  void restore_viewers(const engine::Json& saved, engine::Vec2 near);
  // 1 to 25 ASCII letters, digits or underscores.
  static bool valid_viewer_name(std::string_view name);

  // ---- Lookups and counts ----
  const SchoolRecord* find_school(int64_t id) const;
  SchoolRecord* find_school(int64_t id);
  const ViewerRecord* find_viewer(std::string_view key) const;
  int64_t ambient_count() const;
  int64_t viewer_fish_count() const;
  int64_t hunter_count() const;
  // Whether the fish's species has a damage entry (viewer fish included).
  bool is_hunter_species(const FishRecord& f) const;

  // ---- Steps of the algorithms, public for tests and benchmarks ----
  double _growth_of(const SharkController& shark) const;
  std::optional<engine::Vec2> _water_point(engine::Vec2 at, double radius) const;
  bool _is_visible(engine::Vec2 point, const SharkController& shark) const;
  const SharkController& _nearest_online_player(engine::Vec2 point, const SharkController& fallback) const;
  std::optional<engine::Vec2> _separated_spawn(engine::Vec2 at, double radius) const;
  int64_t _new_school(std::string_view key, engine::Vec2 at, int64_t count, std::string_view owner = "");
  bool _add_fish(std::string_view key, int64_t school_id, engine::Vec2 at, std::string_view owner = "");
  void _populate(engine::Vec2 at, double growth = 0.0);
  void _update_school(SchoolRecord& school, double dt, const SharkController& player);
  void _update_prey(FishRecord& f, double dt, const SharkController& shark);
  // Returns the id of a fish the hunter caught, or 0.
  int64_t _update_hunter(FishRecord& f, double dt, const SharkController& shark);
  engine::Vec2 _bite_sweep_start(engine::Vec2 mouth, engine::Vec2 previous_mouth) const;
  bool _meal_intersects_bite(engine::Vec2 point, engine::Vec2 mouth, engine::Vec2 start, double reach) const;
  void _remove(int64_t id, std::string_view eater);
  std::optional<engine::Vec2> _food_spawn(engine::Vec2 at) const;
  engine::Vec2 _saved_point(const engine::Json& values, engine::Vec2 fallback) const;
  void _erase_school(int64_t id);

 private:
  bool solo_screen() const { return online_players.empty() && has_visible_water; }
  int32_t species_index_of(const FishRecord& f) const;
  double species_length(int32_t index) const;
  double species_speed(int32_t index) const;
  bool species_is_hunter(int32_t index) const;
  double width() const;
  // The coast's move_circle, clear_line and "closer to the ground than gap",
  // answered from the open-water index where it is certain.
  engine::Vec2 move(engine::Vec2 from, engine::Vec2 to, double radius) const;
  bool clear(engine::Vec2 a, engine::Vec2 b) const;
  bool near_ground(engine::Vec2 p, double gap) const;
  // Calls on_catch(index) for each fish the bite takes, in list order, until it returns false.
  template <typename OnCatch>
  void walk_bite(engine::Vec2 mouth, double radius, double growth, engine::Vec2 previous_mouth,
                 OnCatch&& on_catch) const;
  void set_added_text(std::string_view clean_name, const ViewerRecord& record);

  engine::Rng rng_;
  std::vector<uint8_t> marks_;   // population pass scratch, one per fish
  std::vector<int64_t> caught_;  // step scratch: ids caught by hunters
};

}  // namespace tavrik
