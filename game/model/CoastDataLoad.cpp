// Loading the coast world: the file read strictly (a present key of the
// wrong type fails the load), then the indexes the queries walk, built once.
#include "game/model/CoastData.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace tavrik {

using engine::Json;
using engine::Rect2;
using engine::Vec2;

namespace {

#ifndef TAVRIK_DATA_DIR
// Used when the build defines no directory. The path is then relative, so the file is looked up
// from the process's working directory.
#define TAVRIK_DATA_DIR "data"
#endif

// Index tables larger than this are refused (land cells) or not built (obstacle buckets).
constexpr double INDEX_CELL_LIMIT = 1 << 20;

// ---- Reading the file: a present key of the wrong type fails the load ----

struct Reader {
  // Sticky: nothing sets it back to true. A failed read still returns its fallback, so a row can
  // be read to the end and tested once. One Reader serves the whole build, so a failure in any row
  // fails the load.
  bool ok = true;

  // Returns null for a missing key whether or not it was required; only `ok` tells the two apart.
  const Json* key(const Json& obj, std::string_view name, bool required) {
    const Json* v = engine::find_key(obj, name);
    if (!v && required) ok = false;
    return v;
  }
  // An absent optional key and a value that as_number turns down both give the fallback, but the
  // second also clears `ok`. The number returned therefore means nothing until `ok` has been
  // tested.
  double number(const Json& obj, std::string_view name, double fallback, bool required = false) {
    const Json* v = key(obj, name, required);
    if (!v) return fallback;
    if (auto n = engine::as_number(*v)) return *n;
    ok = false;
    return fallback;
  }
  int64_t whole(const Json& obj, std::string_view name, int64_t fallback, bool required = false) {
    const Json* v = key(obj, name, required);
    if (!v) return fallback;
    if (auto n = engine::as_whole(*v, -1000000000000LL, 1000000000000LL)) return *n;
    ok = false;
    return fallback;
  }
  std::string text(const Json& obj, std::string_view name, std::string_view fallback, bool required = false) {
    const Json* v = key(obj, name, required);
    if (!v) return std::string(fallback);
    if (v->is_string()) return v->get<std::string>();
    ok = false;
    return std::string(fallback);
  }
  Vec2 point(const Json& obj, std::string_view name, bool required) {
    const Json* v = key(obj, name, required);
    if (!v) return {};
    if (auto p = engine::as_point(*v)) return *p;
    ok = false;
    return {};
  }
  // Any bad entry empties the whole list, so no partial profile gets out. An empty array passes
  // with `ok` untouched, which leaves minimum sizes to the caller. Equal x values are allowed: 0,
  // 5, 5, 9 passes, while 0, 5, 4 fails.
  std::vector<Vec2> points(const Json& v) {
    std::vector<Vec2> out;
    if (!v.is_array()) {
      ok = false;
      return out;
    }
    out.reserve(v.size());
    for (const Json& p : v) {
      auto pt = engine::as_point(p);
      if (!pt) {
        ok = false;
        return {};
      }
      // Profiles are searched by x, so x must never fall back.
      if (!out.empty() && pt->x < out.back().x) {
        ok = false;
        return {};
      }
      out.push_back(*pt);
    }
    return out;
  }
  std::vector<std::string> texts(const Json& obj, std::string_view name, bool required) {
    std::vector<std::string> out;
    const Json* v = key(obj, name, required);
    if (!v) return out;
    if (!v->is_array()) {
      ok = false;
      return out;
    }
    for (const Json& t : *v) {
      if (!t.is_string()) {
        ok = false;
        return {};
      }
      out.push_back(t.get<std::string>());
    }
    return out;
  }
};

// A row that is not an object gives nullopt without clearing `ok`, so the caller has to test the
// result and not just the reader. The same holds for the other row readers.
std::optional<RegionRow> read_region(Reader& r, const Json& row) {
  if (!row.is_object()) return std::nullopt;
  RegionRow out;
  out.id = r.text(row, CoastFile::REGION_ID, "", true);
  out.name = r.text(row, "name", "", true);
  out.start = r.number(row, "start", 0.0, true);
  out.end = r.number(row, "end", 0.0, true);
  out.threat_level = r.whole(row, "threat_level", 0);
  out.difficulty = r.text(row, "difficulty", "");
  out.accent = r.text(row, "accent", "78bfc2");
  out.relic = r.point(row, "relic", true);
  out.food_density = r.number(row, "food_density", 1.0);
  out.species = r.texts(row, "species", true);
  out.predators = r.texts(row, "predators", false);
  out.predator_density = r.number(row, "predator_density", 1.0);
  if (!r.ok) return std::nullopt;
  return out;
}

// The id is the row's key in the `species` object, not a field of the row, and it also stands in
// for a missing name.
std::optional<CoastSpeciesRow> read_species(Reader& r, const std::string& id, const Json& row) {
  if (!row.is_object()) return std::nullopt;
  CoastSpeciesRow out;
  out.id = id;
  out.name = r.text(row, "name", id);
  out.length = r.number(row, "length", 1.0, true);
  out.mesh_length = r.number(row, "mesh_length", 1.0, true);
  out.required = r.number(row, "required", 0.0);
  out.food = r.number(row, "food", 0.0, true);
  out.points = r.whole(row, "points", 0, true);
  // Assigned only when the key is present, so a species without it keeps whatever default
  // CoastSpeciesRow gives the field.
  if (engine::find_key(row, "damage")) out.damage = r.number(row, "damage", 0.0);
  out.speed = r.number(row, "speed", 2.0);
  out.hint = r.text(row, "hint", "");
  // The view scales models by this length: zero or less would break it.
  if (!(out.mesh_length > 0.0)) r.ok = false;
  if (!r.ok) return std::nullopt;
  return out;
}

std::optional<LandformRow> read_landform(Reader& r, const Json& row) {
  if (!row.is_object()) return std::nullopt;
  LandformRow out;
  out.kind = r.text(row, "kind", "beach");
  // Points are optional here. A landform without them is kept with an empty profile, and build
  // leaves it out of the land cells.
  if (const Json* pts = engine::find_key(row, "points")) out.points = r.points(*pts);
  if (!r.ok) return std::nullopt;
  return out;
}

std::optional<LaunchCurrentRow> read_current(Reader& r, const Json& row) {
  if (!row.is_object()) return std::nullopt;
  LaunchCurrentRow out;
  out.position = r.point(row, "position", true);
  out.radius = r.number(row, "radius", 9.0);
  out.impulse = r.point(row, "impulse", true);
  if (!r.ok) return std::nullopt;
  return out;
}

}  // namespace

// Cell number of x in a grid of the given width, when it fits the index range.
bool CoastData::cell_of(double x, double width, double& cell) {
  // floor, not a cast, keeps cells even across zero: with width 128, x = -1 lands in cell -1,
  // where truncation would give 0. The bound stays below 2^53, so a cell is an exact whole number
  // in a double and can be cast to int64_t. `cell` is written even when the answer is false.
  cell = std::floor(x / width);
  return std::isfinite(cell) && std::fabs(cell) < 4.0e15;
}

// ---------------------------------------------------------------- loading

CoastData::CoastData() { load_path(default_path()); }

std::string CoastData::default_path() { return std::string(TAVRIK_DATA_DIR) + "/" + std::string(CoastFile::NAME); }

CoastData CoastData::from_path(const std::string& path) {
  // The tag constructor leaves the world empty; the default one would first read the shipped file,
  // only for it to be replaced.
  CoastData world{Unloaded{}};
  world.load_path(path);
  return world;
}

CoastData CoastData::from_text(std::string_view text) {
  CoastData world{Unloaded{}};
  world.load_text(text);
  return world;
}

CoastData::CoastData(Unloaded) {}

// Has to cover each loaded field and index, because build appends to these lists and an entry left
// behind would mix two worlds. It clears `load_error` too, so a loader sets its reason after
// calling this.
void CoastData::reset() {
  content = Json::object();
  species.clear();
  regions.clear();
  floor_points.clear();
  landforms.clear();
  sites.clear();
  obstacles.clear();
  launch_currents.clear();
  load_error.clear();
  surface_ = DEFAULT_SURFACE;
  sky_ceiling_ = DEFAULT_SKY_CEILING;
  space_altitude_ = DEFAULT_SPACE_ALTITUDE;
  shark_model_length_ = 0.0;
  width_ = 0.0;
  has_width_ = false;
  floor_x_.clear();
  floor_y_.clear();
  floor_grid_start_.clear();
  floor_grid_scale_ = 0.0;
  land_x_.clear();
  land_y_.clear();
  land_cell_min_ = 0;
  land_cell_start_.clear();
  land_cell_items_.clear();
  obstacle_bucket_min_ = 0;
  obstacle_bucket_start_.clear();
  obstacle_bucket_items_.clear();
  open_water_ = OpenWaterGrid{};
  // Cached heights belong to the old terrain and would answer wrongly for the next one.
  ground_cache_.clear();
}

bool CoastData::load_path(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reset();
    load_error = std::string(UNREADABLE_ERROR);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    reset();
    load_error = std::string(UNREADABLE_ERROR);
    return false;
  }
  // load_text does its own reset, so the old world is dropped on this path as well.
  return load_text(text.str());
}

// Resets before parsing, so `text` must not point into this world's own `content`. After a parse
// failure `content` is an empty object, but after a failed build it still holds the parsed file.
bool CoastData::load_text(std::string_view text) {
  reset();
  std::optional<Json> parsed = engine::parse_json(text);
  if (!parsed || !parsed->is_object()) {
    load_error = std::string(UNREADABLE_ERROR);
    return false;
  }
  if (!build(std::move(*parsed))) {
    // A half-built world must not answer queries as if it had loaded.
    Json kept = std::move(content);
    // Clears both `content` and `load_error`, hence the file is moved aside before it and the
    // reason is set after it.
    reset();
    content = std::move(kept);
    load_error = std::string(INCOMPLETE_ERROR);
    return false;
  }
  return true;
}

// Expects freshly reset fields. On false the fields are left half filled, and load_text clears
// them.
bool CoastData::build(Json parsed) {
  content = std::move(parsed);
  Reader r;

  // Scalars.
  surface_ = r.number(content, CoastFile::SURFACE, DEFAULT_SURFACE);
  sky_ceiling_ = r.number(content, CoastFile::SKY_CEILING, DEFAULT_SKY_CEILING);
  space_altitude_ = r.number(content, CoastFile::SPACE_ALTITUDE, DEFAULT_SPACE_ALTITUDE);
  shark_model_length_ = r.number(content, CoastFile::SHARK_MODEL_LENGTH, 0.0, true);
  if (engine::find_key(content, CoastFile::WIDTH)) {
    width_ = r.number(content, CoastFile::WIDTH, 0.0);
    // Kept apart from the value so that a width of 0 in the file still counts as given and
    // width_or does not replace it. A width of the wrong type sets this too, but the check below
    // then ends the load.
    has_width_ = true;
  }
  // Written as a negated comparison so that NaN would be refused along with zero and negative
  // lengths.
  if (!r.ok || !(shark_model_length_ > 0.0)) return false;

  // Species, in file order.
  if (const Json* rows = engine::find_key(content, CoastFile::SPECIES)) {
    if (!rows->is_object()) return false;
    for (auto it = rows->begin(); it != rows->end(); ++it) {
      auto row = read_species(r, it.key(), it.value());
      if (!row) return false;
      species.push_back(std::move(*row));
    }
  }
  // Regions.
  if (const Json* rows = engine::find_key(content, CoastFile::REGIONS)) {
    if (!rows->is_array()) return false;
    for (const Json& item : *rows) {
      auto row = read_region(r, item);
      if (!row) return false;
      regions.push_back(std::move(*row));
    }
  }
  // Seabed.
  if (const Json* pts = engine::find_key(content, CoastFile::FLOOR)) floor_points = r.points(*pts);
  // A bad profile comes back as an empty list, just like an absent one, so only the reader's flag
  // shows the difference.
  if (!r.ok) return false;
  // Landforms.
  if (const Json* rows = engine::find_key(content, CoastFile::LANDFORMS)) {
    if (!rows->is_array()) return false;
    for (const Json& item : *rows) {
      auto row = read_landform(r, item);
      if (!row) return false;
      landforms.push_back(std::move(*row));
    }
  }
  // Launch currents.
  if (const Json* rows = engine::find_key(content, CoastFile::LAUNCH_CURRENTS)) {
    if (!rows->is_array()) return false;
    for (const Json& item : *rows) {
      auto row = read_current(r, item);
      if (!row) return false;
      launch_currents.push_back(*row);
    }
  }
  sites = VoyageSites::list();

  // Absent sections pass through the blocks above without error, and this is where the needed ones
  // are caught. Landforms, launch currents and obstacles may be absent. The two seabed points
  // guarantee at least one segment for the grid code below.
  if (species.empty() || regions.size() < 6 || floor_points.size() < 2) return false;

  // Obstacles: rows without exactly four values are skipped.
  if (const Json* rows = engine::find_key(content, CoastFile::OBSTACLES)) {
    if (!rows->is_array()) return false;
    for (const Json& item : *rows) {
      if (!item.is_object()) return false;
      const Json* rect = engine::find_key(item, "rect");
      // Only a wrong shape is skipped; a row that is not an object, or a value that is not a
      // number, fails the load. Skipped rows take no index, so if the second of three rows is
      // skipped, the third becomes obstacle 1.
      if (!rect || !rect->is_array() || rect->size() != 4) continue;
      double v[4];
      for (size_t i = 0; i < 4; ++i) {
        auto n = engine::as_number((*rect)[i]);
        if (!n) return false;
        v[i] = *n;
      }
      obstacles.push_back(Rect2{v[0], v[1], v[2], v[3]});
    }
  }

  // Seabed profile.
  floor_x_.reserve(floor_points.size());
  floor_y_.reserve(floor_points.size());
  for (const Vec2& p : floor_points) {
    floor_x_.push_back(p.x);
    floor_y_.push_back(p.y);
  }
  // A grid over the profile's span gives every x a first candidate segment,
  // so a lookup walks a point or two instead of searching. Cell c starts at
  // the last point (of the first n - 1) whose own cell lies before c: the
  // cell mapping never decreases with x, so that point lies left of any x in c.
  {
    const size_t n = floor_x_.size();
    const double span = floor_x_[n - 1] - floor_x_[0];
    // When all points share one x there is no span to divide by, and the grid stays empty with a
    // scale of 0.
    if (span > 0.0) {
      const size_t cells = 2 * n;
      // Example: points at x = 0, 10 and 40 give 6 cells and a scale of 0.15. x = 10 falls in cell
      // 1, and the starts come out as 0, 0, 1, 1, 1, 1. A lookup at x = 12 is also in cell 1,
      // begins at point 0 and steps once to point 1.
      floor_grid_scale_ = static_cast<double>(cells) / span;
      auto cell_of_x = [&](double x) {
        const double g = (x - floor_x_[0]) * floor_grid_scale_;
        // The last point maps to exactly `cells`, one past the end, so it is held in the last
        // cell.
        return g < static_cast<double>(cells - 1) ? static_cast<size_t>(g) : cells - 1;
      };
      floor_grid_start_.assign(cells, 0);
      // Carried from cell to cell, so the points are walked once in total. The limit i + 2 < n
      // keeps i at n - 2 or less, so point i + 1 exists for every start stored.
      size_t i = 0;
      for (size_t c = 0; c < cells; ++c) {
        while (i + 2 < n && cell_of_x(floor_x_[i + 1]) < c) ++i;
        floor_grid_start_[c] = static_cast<uint32_t>(i);
      }
    }
  }

  // Landform profiles and the land cells their spans touch.
  double cell_lo = 0.0, cell_hi = -1.0;
  // A separate flag is needed because cell numbers can be negative, so no starting value of the
  // bounds could mean "none yet".
  bool any_land = false;
  for (const LandformRow& land : landforms) {
    std::vector<double> xs, ys;
    xs.reserve(land.points.size());
    ys.reserve(land.points.size());
    for (const Vec2& p : land.points) {
      xs.push_back(p.x);
      ys.push_back(p.y);
    }
    // Fewer than two points make no segment. Since points ascend in x, the first and last give the
    // full span.
    if (xs.size() >= 2) {
      double a = 0.0, b = 0.0;
      if (!cell_of(xs.front(), LAND_CELL_WIDTH, a) || !cell_of(xs.back(), LAND_CELL_WIDTH, b)) return false;
      if (!any_land || a < cell_lo) cell_lo = a;
      if (!any_land || b > cell_hi) cell_hi = b;
      any_land = true;
    }
    // Pushed for short landforms too, so that index i means the same landform here and in
    // `landforms`.
    land_x_.push_back(std::move(xs));
    land_y_.push_back(std::move(ys));
  }
  if (any_land) {
    // Compared in doubles before any cast, so a huge span cannot overflow. The limit is 1048576
    // cells, or 134217728 metres of coast.
    if (cell_hi - cell_lo + 1.0 > INDEX_CELL_LIMIT) return false;
    land_cell_min_ = static_cast<int64_t>(cell_lo);
    const size_t cells = static_cast<size_t>(cell_hi - cell_lo) + 1;
    std::vector<std::vector<uint32_t>> lists(cells);
    for (size_t i = 0; i < land_x_.size(); ++i) {
      if (land_x_[i].size() < 2) continue;
      // These casts rely on cell_of having accepted both ends above. A landform from x = -10 to
      // 300 covers cells -1 to 2; with a minimum of -1 these are lists 0 to 3.
      const auto a = static_cast<int64_t>(std::floor(land_x_[i].front() / LAND_CELL_WIDTH));
      const auto b = static_cast<int64_t>(std::floor(land_x_[i].back() / LAND_CELL_WIDTH));
      for (int64_t c = a; c <= b; ++c)
        lists[static_cast<size_t>(c - land_cell_min_)].push_back(static_cast<uint32_t>(i));
    }
    land_cell_start_.reserve(cells + 1);
    // Flattens the lists into one item array. Landforms were added by rising index, so each cell
    // keeps them in file order.
    for (const auto& list : lists) {
      land_cell_start_.push_back(static_cast<uint32_t>(land_cell_items_.size()));
      land_cell_items_.insert(land_cell_items_.end(), list.begin(), list.end());
    }
    // The closing entry lets the last cell read its end from start[c + 1] like the others.
    land_cell_start_.push_back(static_cast<uint32_t>(land_cell_items_.size()));
  }

  // Obstacle buckets (none when the obstacles span too far: the queries then
  // walk the whole list).
  if (!obstacles.empty()) {
    double lo = 0.0, hi = 0.0;
    bool fits = true;
    for (size_t i = 0; i < obstacles.size() && fits; ++i) {
      double a = 0.0, b = 0.0;
      fits = cell_of(obstacles[i].left, OBSTACLE_BUCKET_WIDTH, a) &&
             cell_of(obstacles[i].right(), OBSTACLE_BUCKET_WIDTH, b);
      // If right() lies left of `left`, the obstacle goes in the bucket of `left` alone. The
      // filling loop below repeats this clamp and must match it, or its indexes could leave the
      // range sized here.
      if (b < a) b = a;
      if (i == 0 || a < lo) lo = a;
      if (i == 0 || b > hi) hi = b;
    }
    // Unlike the land cells, a span too large does not fail the load; the bucket tables just stay
    // empty.
    if (fits && hi - lo + 1.0 <= INDEX_CELL_LIMIT) {
      obstacle_bucket_min_ = static_cast<int64_t>(lo);
      const size_t buckets = static_cast<size_t>(hi - lo) + 1;
      std::vector<std::vector<uint32_t>> lists(buckets);
      for (size_t i = 0; i < obstacles.size(); ++i) {
        auto a = static_cast<int64_t>(std::floor(obstacles[i].left / OBSTACLE_BUCKET_WIDTH));
        auto b = static_cast<int64_t>(std::floor(obstacles[i].right() / OBSTACLE_BUCKET_WIDTH));
        if (b < a) b = a;
        // An obstacle is listed in every bucket it touches: left 20 and right 50 put it in buckets
        // 1, 2 and 3. A walk over several buckets can therefore meet the same index more than
        // once.
        for (int64_t c = a; c <= b; ++c)
          lists[static_cast<size_t>(c - obstacle_bucket_min_)].push_back(static_cast<uint32_t>(i));
      }
      obstacle_bucket_start_.reserve(buckets + 1);
      for (const auto& list : lists) {
        obstacle_bucket_start_.push_back(static_cast<uint32_t>(obstacle_bucket_items_.size()));
        obstacle_bucket_items_.insert(obstacle_bucket_items_.end(), list.begin(), list.end());
      }
      obstacle_bucket_start_.push_back(static_cast<uint32_t>(obstacle_bucket_items_.size()));
    }
  }

  // Reached only after the last check that can fail the build, so the cache and the open-water
  // grid are set up for accepted worlds only.
  ground_cache_.prepare();
  // Last: the grid reads the finished profiles and obstacles.
  open_water_.build(*this);
  return true;
}

}  // namespace tavrik
