#pragma once
// The coast world: one side-on strip of coast (x along the coast from 0 to
// `width`, y up, metres) read from the shipped coast data file, and the
// terrain, water, movement, line-of-sight and edibility queries every
// simulation asks many times per step.
//
// Built once per hunt and then shared read-only: after loading, the only thing
// that changes is the ground-height cache, which the queries fill (hence the
// const queries over mutable cache state). No query allocates on the heap.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "game/model/CoastFile.h"
#include "game/model/CoastRows.h"
#include "game/model/GroundCache.h"
#include "game/model/OpenWaterGrid.h"
#include "game/model/VoyageSites.h"

namespace tavrik {

class CoastData {
 public:
  static constexpr double LAND_CELL_WIDTH = 128.0;
  static constexpr int64_t GROUND_CACHE_LIMIT = GroundCache::LIMIT;

  // Fallbacks of the file's scalar keys.
  static constexpr double DEFAULT_SURFACE = CoastFile::SURFACE_FALLBACK;
  static constexpr double DEFAULT_SKY_CEILING = CoastFile::SKY_CEILING_FALLBACK;
  static constexpr double DEFAULT_SPACE_ALTITUDE = CoastFile::SPACE_ALTITUDE_FALLBACK;
  static constexpr double PLACEMENT_WIDTH_FALLBACK = CoastFile::PLACEMENT_WIDTH_FALLBACK;  // valid_position
  static constexpr double WORLD_WIDTH_FALLBACK = CoastFile::WORLD_WIDTH_FALLBACK;  // character_position, line tests

  static constexpr std::string_view UNREADABLE_ERROR = "The coastal world data could not be read.";
  static constexpr std::string_view INCOMPLETE_ERROR = "The coastal world data is incomplete.";
  static constexpr std::string_view ALL_IN_REACH_TEXT = "Every coastal creature is now within your reach.";

  // Loads the shipped data/coast.json; test `load_error` at once.
  CoastData();
  // Loaders that replace everything this world held. They return true when
  // the world loaded; otherwise `load_error` holds the reason.
  bool load_path(const std::string& path);
  bool load_text(std::string_view text);
  static CoastData from_path(const std::string& path);
  static CoastData from_text(std::string_view text);
  // Where the shipped coast data file lives.
  static std::string default_path();

  // ---- Fields (read-only after loading) ----
  engine::Json content = engine::Json::object();  // the whole parsed file
  std::vector<CoastSpeciesRow> species;           // the file's `species`, in file order
  std::vector<RegionRow> regions;                 // in coast order
  std::vector<engine::Vec2> floor_points;         // seabed profile, x ascending
  std::vector<LandformRow> landforms;
  std::vector<SiteRow> sites;                     // a copy of the story-site table
  std::vector<engine::Rect2> obstacles;           // in file order
  std::vector<LaunchCurrentRow> launch_currents;  // in file order
  std::string load_error;                         // "" once loaded

  // Scalars of the file with their fallbacks.
  double surface() const { return surface_; }
  double sky_ceiling() const { return sky_ceiling_; }
  double space_altitude() const { return space_altitude_; }
  double shark_model_length() const { return shark_model_length_; }
  bool has_width() const { return has_width_; }
  // The file's `width`, or the reader's own fallback when the file has none.
  double width_or(double fallback) const { return has_width_ ? width_ : fallback; }

  // Species by id (nullptr / -1 when unknown); hot loops keep the index.
  const CoastSpeciesRow* find_species(std::string_view id) const;
  int64_t species_index(std::string_view id) const;

  // ---- Terrain, region and water ----
  double floor_at(double x) const;
  // The higher of the seabed and every landform that covers x (cached by x).
  double character_floor_at(double x) const;
  double surface_height_at(double x) const { return character_floor_at(x); }
  // The `kind` of the landform that reaches the sea surface at x, else "water".
  std::string_view surface_kind_at(double x) const;
  int64_t region_at(double x) const;
  int64_t threat_tier(double x) const;
  // "low_orbit", "sky" or the id of the region under the point.
  std::string_view biome_at(engine::Vec2 point) const;
  engine::Vec2 launch_impulse_at(engine::Vec2 point) const;
  bool in_water(engine::Vec2 point, double radius = 0.0) const;

  // ---- Placement, movement and sight ----
  engine::Vec2 valid_position(engine::Vec2 point, double radius = 0.5) const;
  engine::Vec2 character_position(engine::Vec2 point, double radius = 0.5) const;
  // Swept move of a body that may leave the water (the shark).
  engine::Vec2 character_move(engine::Vec2 from, engine::Vec2 to, double radius) const;
  // Swept move that stays under water (fish, guardians, wildlife).
  engine::Vec2 move_circle(engine::Vec2 from, engine::Vec2 to, double radius) const;
  bool clear_line(engine::Vec2 a, engine::Vec2 b) const;
  bool clear_actor_line(engine::Vec2 a, engine::Vec2 b) const;
  bool point_is_clear(engine::Vec2 point, double radius = 0.5) const;
  // The answers of clear_line, clear_actor_line and move_circle, settled by
  // the open-water grid where it is certain (then without asking the ground
  // cache): for the simulations' hot loops.
  bool open_clear_line(engine::Vec2 a, engine::Vec2 b) const;
  bool open_clear_actor_line(engine::Vec2 a, engine::Vec2 b) const;
  engine::Vec2 open_move_circle(engine::Vec2 from, engine::Vec2 to, double radius) const;

  // ---- Edibility ----
  bool can_eat(std::string_view key, double growth) const;
  bool can_eat_index(int64_t index, double growth) const;
  std::string next_meal(double growth) const;
  // The same written over `out`, reusing its buffer.
  void next_meal_into(std::string& out, double growth) const;

  // ---- Story sites (forwarded to VoyageSites) ----
  SiteRow get_site(std::string_view id) const;
  std::vector<SiteRow> sites_for_region(int64_t index) const;
  bool site_ready(const SiteRow& site, double growth, int64_t rank, bool boosting) const;
  std::string site_requirement_text(const SiteRow& site, double growth = 0.0, int64_t rank = 0) const;
  engine::Vec2 site_position(const SiteRow& site) const;

  // ---- Helpers of the queries above ----
  // The highest ground at x - radius, x and x + radius.
  double ground_for_circle(double x, double radius) const;
  // A circle of that radius fits between the ground (with 0.1 clearance) and the surface at x.
  bool water_column_clear(double x, double radius) const;
  // The nearest landform end (widened by radius + 1) with a clear water column, else x.
  double nearest_water_x(double x, double radius) const;
  engine::Vec2 move_actor(engine::Vec2 from, engine::Vec2 to, double radius, bool airborne) const;
  bool clear_path(engine::Vec2 a, engine::Vec2 b, bool airborne) const;

  // Where the coast is plainly open water, built once with the world (empty
  // while it is not loaded): the fish ask it before the exact queries.
  const OpenWaterGrid& open_water() const { return open_water_; }

  // ---- Ground cache inspection (tests and benchmarks) ----
  int64_t ground_cache_size() const { return ground_cache_.size(); }
  bool ground_cache_contains(double x) const { return ground_cache_.contains(x); }
  int64_t ground_cursor() const { return ground_cache_.cursor(); }

 private:
  struct Unloaded {};
  explicit CoastData(Unloaded);

  // The last few answers of ground_for_circle within one query, each with the
  // ring slots of its three heights. An answer is taken again only while all
  // three heights are still cached: asking again would then hit three times
  // and change nothing, so the cache ends exactly as if it had been asked.
  struct CircleGroundMemo {
    static constexpr int SIZE = 4;
    double x[SIZE];
    double radius[SIZE];
    double value[SIZE];
    uint32_t ring[SIZE][3];
    int next = 0;
    CircleGroundMemo() {
      for (int k = 0; k < SIZE; ++k) x[k] = std::numeric_limits<double>::quiet_NaN();
    }
  };

  // Obstacles are listed in buckets of this width along x.
  static constexpr double OBSTACLE_BUCKET_WIDTH = 16.0;
  // Cell number of x in a grid of the given width, when it fits the index range.
  static bool cell_of(double x, double width, double& cell);

  void reset();
  bool build(engine::Json parsed);
  double sample_land(size_t index, double x) const;
  double sample_floor(double x) const;
  double compute_ground(double x) const;
  // character_floor_at, also naming the ring slot that holds the height.
  double ground_lookup(double x, uint32_t& ring_slot) const;
  double ground_for_circle(double x, double radius, CircleGroundMemo& memo) const;
  bool water_column_clear(double x, double radius, CircleGroundMemo& memo) const;
  double nearest_water_x(double x, double radius, CircleGroundMemo& memo) const;
  engine::Vec2 valid_position(engine::Vec2 point, double radius, CircleGroundMemo& memo) const;
  engine::Vec2 character_position(engine::Vec2 point, double radius, CircleGroundMemo& memo) const;
  bool obstacle_holds(engine::Vec2 p) const;
  // Index of the first obstacle after `after` (file order) whose rectangle grown
  // by radius may hold p, or -1; every obstacle that holds p is among them.
  int64_t next_obstacle_candidate(engine::Vec2 p, double radius, int64_t after) const;
  void push_out_of_obstacles(engine::Vec2 old, engine::Vec2& result, double radius) const;

  double surface_ = DEFAULT_SURFACE;
  double sky_ceiling_ = DEFAULT_SKY_CEILING;
  double space_altitude_ = DEFAULT_SPACE_ALTITUDE;
  double shark_model_length_ = 0.0;
  double width_ = 0.0;
  bool has_width_ = false;

  // Seabed and landform profiles, by landform index (short landforms keep their slot).
  std::vector<double> floor_x_, floor_y_;
  // First candidate segment per grid cell over the seabed's span.
  std::vector<uint32_t> floor_grid_start_;
  double floor_grid_scale_ = 0.0;  // cells per metre
  std::vector<std::vector<double>> land_x_, land_y_;
  // Land cells: cell c (from land_cell_min_) lists land_cell_items_[start[c]..start[c+1]).
  int64_t land_cell_min_ = 0;
  std::vector<uint32_t> land_cell_start_;
  std::vector<uint32_t> land_cell_items_;

  // Obstacles bucketed by x: bucket b (from obstacle_bucket_min_) lists
  // obstacle indexes in file order.
  int64_t obstacle_bucket_min_ = 0;
  std::vector<uint32_t> obstacle_bucket_start_;
  std::vector<uint32_t> obstacle_bucket_items_;

  OpenWaterGrid open_water_;

  // Filled by the const queries: the one state that changes after loading.
  mutable GroundCache ground_cache_;
};

}  // namespace tavrik
