#include "game/model/CoastData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>

namespace tavrik {

using engine::Json;
using engine::Rect2;
using engine::Vec2;

namespace {

#ifndef TAVRIK_DATA_DIR
#define TAVRIK_DATA_DIR "data"
#endif

constexpr double CLEARANCE = 0.1;
constexpr double PUSH_OUT = 0.001;
constexpr int SUBSTEP_LIMIT = 32;
constexpr double SLOPE_LIMIT = 0.85;
constexpr double STEP_LIMIT = 0.12;
constexpr double LINE_SPACING = 0.45;
constexpr int LINE_STEP_LIMIT = 2048;
constexpr double UNCHANGED_SQUARED = 0.000001;

// Index slots: eight per cached entry. At that load most probes end at the
// first or second slot and forgetting an entry seldom shifts any other; the
// index (128 KiB) still sits in the processor's second-level cache.
constexpr size_t CACHE_CAPACITY = 32768;
constexpr size_t CACHE_MASK = CACHE_CAPACITY - 1;
static_assert((CACHE_CAPACITY & CACHE_MASK) == 0, "capacity must be a power of two");

// Obstacles are listed in buckets of this width along x.
constexpr double OBSTACLE_BUCKET_WIDTH = 16.0;
// A query spanning more buckets than this walks the whole list instead.
constexpr int64_t OBSTACLE_BUCKET_SPAN_LIMIT = 8;
// Index tables larger than this are refused (land cells) or not built (obstacle buckets).
constexpr double INDEX_CELL_LIMIT = 1 << 20;

constexpr int CACHE_BITS = 15;
static_assert(CACHE_CAPACITY == size_t{1} << CACHE_BITS, "capacity and bits disagree");

// Index slots: 0 is empty; else the used bit, the top 19 bits of the x's
// hash (of which the top 13 are its home slot) and the ring slot.
constexpr uint32_t SLOT_USED = 0x80000000u;
constexpr uint32_t SLOT_RING = 0x00000FFFu;
constexpr int HASH_BITS_KEPT = 19;
static_assert(CoastData::GROUND_CACHE_LIMIT == SLOT_RING + 1, "ring slots must fit the index slot");
static_assert(HASH_BITS_KEPT >= CACHE_BITS && HASH_BITS_KEPT + 13 == 32, "index slot layout");

// Fibonacci hashing of the bit pattern: nearby reals differ in their low
// mantissa bits, which the multiplication carries into the top bits taken.
inline uint64_t cache_hash(double x) { return std::bit_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ULL; }
inline size_t cache_home(uint64_t hash) { return static_cast<size_t>(hash >> (64 - CACHE_BITS)); }
// An index slot's value without its ring slot.
inline uint32_t cache_tag(uint64_t hash) {
  return SLOT_USED | (static_cast<uint32_t>(hash >> (64 - HASH_BITS_KEPT)) << 12);
}
inline size_t slot_home(uint32_t slot) {
  return static_cast<size_t>((slot & ~SLOT_USED) >> (12 + HASH_BITS_KEPT - CACHE_BITS));
}

// floor(q) as a whole number, exactly, for |q| below 2^52; false otherwise
// (and for NaN). Cheaper than std::floor, which is a library call here.
inline bool floor_whole(double q, int64_t& out) {
  if (!(std::fabs(q) < 4.0e15)) return false;
  auto c = static_cast<int64_t>(q);  // toward zero, exact in this range
  if (static_cast<double>(c) > q) --c;
  out = c;
  return true;
}

// The segment from point low to point low + 1: linear between them, held to
// the segment's ends. A zero-width segment (two points with one x) takes the
// later point's height instead of dividing zero by zero.
[[gnu::always_inline]] inline double interpolate(const double* xs, const double* ys, size_t low,
                                                double x) {
  const size_t high = low + 1;
  const double span = xs[high] - xs[low];
  if (span == 0.0) return x < xs[low] ? ys[low] : ys[high];
  const double t = engine::clampd((x - xs[low]) / span, 0.0, 1.0);
  return engine::lerp(ys[low], ys[high], t);
}

// Height of a profile at x by binary search for its segment; flat beyond
// the first and last points.
[[gnu::always_inline]] inline double sample_profile(const double* xs, const double* ys, size_t n,
                                                   double x) {
  size_t low = 0;
  if (n <= 24) {
    // The segment the binary search below finds is the last point among the
    // first n - 1 that lies at or left of x (point 0 when there is none):
    // x ascends, so that is the count of the points 1..n-2 at or left of x.
    // Counting has no branch to mispredict.
    for (size_t k = 1; k + 1 < n; ++k) low += xs[k] <= x ? 1 : 0;
    return interpolate(xs, ys, low, x);
  }
  size_t high = n - 1;
  while (high - low > 1) {
    const size_t middle = (low + high) / 2;
    if (xs[middle] <= x)
      low = middle;
    else
      high = middle;
  }
  return interpolate(xs, ys, low, x);
}

// Whole-number text of an integral real, never through an integer conversion.
std::string whole_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", v + 0.0);
  return buf;
}

int substep_count(double distance, double longest) {
  const double c = std::ceil(distance / longest);
  if (c >= SUBSTEP_LIMIT) return SUBSTEP_LIMIT;
  if (c >= 1.0) return static_cast<int>(c);
  return 1;  // also for a non-finite distance
}

// ---- Reading the file: a present key of the wrong type fails the load ----

struct Reader {
  bool ok = true;

  const Json* key(const Json& obj, std::string_view name, bool required) {
    const Json* v = engine::find_key(obj, name);
    if (!v && required) ok = false;
    return v;
  }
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
  std::string text(const Json& obj, std::string_view name, std::string_view fallback,
                   bool required = false) {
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

std::optional<RegionRow> read_region(Reader& r, const Json& row) {
  if (!row.is_object()) return std::nullopt;
  RegionRow out;
  out.id = r.text(row, "id", "", true);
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

// Cell number of x in a grid of the given width, when it fits the index range.
bool cell_of(double x, double width, double& cell) {
  cell = std::floor(x / width);
  return std::isfinite(cell) && std::fabs(cell) < 4.0e15;
}

}  // namespace

// ---------------------------------------------------------------- loading

CoastData::CoastData() { load_path(default_path()); }

std::string CoastData::default_path() { return std::string(TAVRIK_DATA_DIR) + "/coast.json"; }

CoastData CoastData::from_path(const std::string& path) {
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
  cache_index_.clear();
  cache_ring_.clear();
  cache_cursor_ = 0;
  cache_count_ = 0;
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
  return load_text(text.str());
}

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
    reset();
    content = std::move(kept);
    load_error = std::string(INCOMPLETE_ERROR);
    return false;
  }
  return true;
}

bool CoastData::build(Json parsed) {
  content = std::move(parsed);
  Reader r;

  // Scalars.
  surface_ = r.number(content, "surface", DEFAULT_SURFACE);
  sky_ceiling_ = r.number(content, "sky_ceiling", DEFAULT_SKY_CEILING);
  space_altitude_ = r.number(content, "space_altitude", DEFAULT_SPACE_ALTITUDE);
  shark_model_length_ = r.number(content, "shark_model_length", 0.0, true);
  if (engine::find_key(content, "width")) {
    width_ = r.number(content, "width", 0.0);
    has_width_ = true;
  }
  if (!r.ok || !(shark_model_length_ > 0.0)) return false;

  // Species, in file order.
  if (const Json* rows = engine::find_key(content, "species")) {
    if (!rows->is_object()) return false;
    for (auto it = rows->begin(); it != rows->end(); ++it) {
      auto row = read_species(r, it.key(), it.value());
      if (!row) return false;
      species.push_back(std::move(*row));
    }
  }
  // Regions.
  if (const Json* rows = engine::find_key(content, "regions")) {
    if (!rows->is_array()) return false;
    for (const Json& item : *rows) {
      auto row = read_region(r, item);
      if (!row) return false;
      regions.push_back(std::move(*row));
    }
  }
  // Seabed.
  if (const Json* pts = engine::find_key(content, "floor")) floor_points = r.points(*pts);
  if (!r.ok) return false;
  // Landforms.
  if (const Json* rows = engine::find_key(content, "landforms")) {
    if (!rows->is_array()) return false;
    for (const Json& item : *rows) {
      auto row = read_landform(r, item);
      if (!row) return false;
      landforms.push_back(std::move(*row));
    }
  }
  // Launch currents.
  if (const Json* rows = engine::find_key(content, "launch_currents")) {
    if (!rows->is_array()) return false;
    for (const Json& item : *rows) {
      auto row = read_current(r, item);
      if (!row) return false;
      launch_currents.push_back(*row);
    }
  }
  sites = VoyageSites::list();

  if (species.empty() || regions.size() < 6 || floor_points.size() < 2) return false;

  // Obstacles: rows without exactly four values are skipped.
  if (const Json* rows = engine::find_key(content, "obstacles")) {
    if (!rows->is_array()) return false;
    for (const Json& item : *rows) {
      if (!item.is_object()) return false;
      const Json* rect = engine::find_key(item, "rect");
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
    if (span > 0.0) {
      const size_t cells = 2 * n;
      floor_grid_scale_ = static_cast<double>(cells) / span;
      auto cell_of_x = [&](double x) {
        const double g = (x - floor_x_[0]) * floor_grid_scale_;
        return g < static_cast<double>(cells - 1) ? static_cast<size_t>(g) : cells - 1;
      };
      floor_grid_start_.assign(cells, 0);
      size_t i = 0;
      for (size_t c = 0; c < cells; ++c) {
        while (i + 2 < n && cell_of_x(floor_x_[i + 1]) < c) ++i;
        floor_grid_start_[c] = static_cast<uint32_t>(i);
      }
    }
  }

  // Landform profiles and the land cells their spans touch.
  double cell_lo = 0.0, cell_hi = -1.0;
  bool any_land = false;
  for (const LandformRow& land : landforms) {
    std::vector<double> xs, ys;
    xs.reserve(land.points.size());
    ys.reserve(land.points.size());
    for (const Vec2& p : land.points) {
      xs.push_back(p.x);
      ys.push_back(p.y);
    }
    if (xs.size() >= 2) {
      double a = 0.0, b = 0.0;
      if (!cell_of(xs.front(), LAND_CELL_WIDTH, a) || !cell_of(xs.back(), LAND_CELL_WIDTH, b))
        return false;
      if (!any_land || a < cell_lo) cell_lo = a;
      if (!any_land || b > cell_hi) cell_hi = b;
      any_land = true;
    }
    land_x_.push_back(std::move(xs));
    land_y_.push_back(std::move(ys));
  }
  if (any_land) {
    if (cell_hi - cell_lo + 1.0 > INDEX_CELL_LIMIT) return false;
    land_cell_min_ = static_cast<int64_t>(cell_lo);
    const size_t cells = static_cast<size_t>(cell_hi - cell_lo) + 1;
    std::vector<std::vector<uint32_t>> lists(cells);
    for (size_t i = 0; i < land_x_.size(); ++i) {
      if (land_x_[i].size() < 2) continue;
      const auto a = static_cast<int64_t>(std::floor(land_x_[i].front() / LAND_CELL_WIDTH));
      const auto b = static_cast<int64_t>(std::floor(land_x_[i].back() / LAND_CELL_WIDTH));
      for (int64_t c = a; c <= b; ++c)
        lists[static_cast<size_t>(c - land_cell_min_)].push_back(static_cast<uint32_t>(i));
    }
    land_cell_start_.reserve(cells + 1);
    for (const auto& list : lists) {
      land_cell_start_.push_back(static_cast<uint32_t>(land_cell_items_.size()));
      land_cell_items_.insert(land_cell_items_.end(), list.begin(), list.end());
    }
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
      if (b < a) b = a;
      if (i == 0 || a < lo) lo = a;
      if (i == 0 || b > hi) hi = b;
    }
    if (fits && hi - lo + 1.0 <= INDEX_CELL_LIMIT) {
      obstacle_bucket_min_ = static_cast<int64_t>(lo);
      const size_t buckets = static_cast<size_t>(hi - lo) + 1;
      std::vector<std::vector<uint32_t>> lists(buckets);
      for (size_t i = 0; i < obstacles.size(); ++i) {
        auto a = static_cast<int64_t>(std::floor(obstacles[i].left / OBSTACLE_BUCKET_WIDTH));
        auto b = static_cast<int64_t>(std::floor(obstacles[i].right() / OBSTACLE_BUCKET_WIDTH));
        if (b < a) b = a;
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

  // Ground cache.
  cache_index_.assign(CACHE_CAPACITY, 0u);
  cache_ring_.assign(static_cast<size_t>(GROUND_CACHE_LIMIT), CacheEntry{});
  cache_cursor_ = 0;
  cache_count_ = 0;
  return true;
}

// ---------------------------------------------------------------- lookups

const CoastSpeciesRow* CoastData::find_species(std::string_view id) const {
  for (const CoastSpeciesRow& row : species)
    if (row.id == id) return &row;
  return nullptr;
}

int64_t CoastData::species_index(std::string_view id) const {
  for (size_t i = 0; i < species.size(); ++i)
    if (species[i].id == id) return static_cast<int64_t>(i);
  return -1;
}

// ---------------------------------------------------------------- terrain

double CoastData::floor_at(double x) const { return sample_floor(x); }

[[gnu::always_inline]] inline double CoastData::sample_floor(double x) const {
  const size_t n = floor_x_.size();
  if (n < 2) return 0.0;  // not loaded
  const double* xs = floor_x_.data();
  // The segment is the last point at or left of x (among the first n - 1):
  // the same one the binary search finds, started from the grid cell's first
  // candidate. NaN and x left of the profile take the first segment.
  size_t low = 0;
  if (x >= xs[0] && x < xs[n - 1] && !floor_grid_start_.empty()) {
    const double g = (x - xs[0]) * floor_grid_scale_;
    const size_t cells = floor_grid_start_.size();
    const size_t cell = g < static_cast<double>(cells - 1) ? static_cast<size_t>(g) : cells - 1;
    low = floor_grid_start_[cell];
    while (low + 2 < n && xs[low + 1] <= x) ++low;
  } else if (x >= xs[n - 1]) {
    low = n - 2;
  }
  return interpolate(xs, floor_y_.data(), low, x);
}

[[gnu::always_inline]] inline double CoastData::sample_land(size_t index, double x) const {
  const std::vector<double>& xs = land_x_[index];
  return sample_profile(xs.data(), land_y_[index].data(), xs.size(), x);
}

double CoastData::compute_ground(double x) const {
  double height = sample_floor(x);
  int64_t cell = 0;
  // A non-finite x has no land cell.
  if (land_cell_start_.empty() || !floor_whole(x / LAND_CELL_WIDTH, cell)) return height;
  const int64_t offset = cell - land_cell_min_;
  if (offset < 0 || offset >= static_cast<int64_t>(land_cell_start_.size() - 1)) return height;
  const auto c = static_cast<size_t>(offset);
  for (uint32_t k = land_cell_start_[c]; k < land_cell_start_[c + 1]; ++k) {
    const uint32_t i = land_cell_items_[k];
    const std::vector<double>& xs = land_x_[i];
    if (xs.front() <= x && x <= xs.back()) {
      const double h = sample_land(i, x);
      if (h > height) height = h;
    }
  }
  return height;
}

double CoastData::character_floor_at(double x) const {
  uint32_t ring_slot = 0;
  return ground_lookup(x, ring_slot);
}

[[gnu::always_inline]] inline double CoastData::ground_lookup(double x, uint32_t& ring_slot) const {
  // NaN never equals a cached key and infinities never repeat usefully:
  // non-finite x are answered without touching the cache.
  if (!std::isfinite(x) || cache_index_.empty()) {
    ring_slot = NO_RING_SLOT;
    return compute_ground(x);
  }
  x += 0.0;  // one key for 0 and -0
  const uint64_t hash = cache_hash(x);
  const uint32_t tag = cache_tag(hash);
  const uint32_t* index = cache_index_.data();
  const CacheEntry* ring = cache_ring_.data();
  size_t i = cache_home(hash);
  for (uint32_t slot; (slot = index[i]) != 0; i = (i + 1) & CACHE_MASK) {
    if ((slot & ~SLOT_RING) == tag) {
      const CacheEntry& entry = ring[slot & SLOT_RING];
      if (entry.x == x) {
        ring_slot = slot & SLOT_RING;
        return entry.height;
      }
    }
  }
  const double height = compute_ground(x);
  ring_slot = cache_store(x, height, hash, i);
  return height;
}

uint32_t CoastData::cache_store(double x, double height, uint64_t hash, size_t free_slot) const {
  const auto r = static_cast<size_t>(cache_cursor_);
  uint32_t* index = cache_index_.data();
  if (cache_count_ >= GROUND_CACHE_LIMIT) {
    // Full: forget the oldest entry, the one in the cursor's ring slot. Its
    // index slot is the first in its run that names this ring slot.
    const uint64_t old_hash = cache_hash(cache_ring_[r].x);
    const uint32_t old_slot = cache_tag(old_hash) | static_cast<uint32_t>(r);
    size_t j = cache_home(old_hash);
    while (index[j] != old_slot) j = (j + 1) & CACHE_MASK;
    cache_unlink(j);
    // The unlinking may have opened a slot earlier in x's run.
    free_slot = cache_home(hash);
    while (index[free_slot] != 0) free_slot = (free_slot + 1) & CACHE_MASK;
  } else {
    ++cache_count_;
  }
  cache_ring_[r] = CacheEntry{x, height};
  index[free_slot] = cache_tag(hash) | static_cast<uint32_t>(r);
  cache_cursor_ = (cache_cursor_ + 1) % GROUND_CACHE_LIMIT;
  return static_cast<uint32_t>(r);
}

void CoastData::cache_unlink(size_t i) const {
  uint32_t* index = cache_index_.data();
  // Backward-shift deletion keeps every probe run unbroken.
  size_t j = i;
  for (;;) {
    j = (j + 1) & CACHE_MASK;
    const uint32_t slot = index[j];
    if (slot == 0) break;
    const size_t home = slot_home(slot);
    // The entry at j may move to i unless its home lies cyclically in (i, j].
    const bool stays = (i <= j) ? (i < home && home <= j) : (i < home || home <= j);
    if (!stays) {
      index[i] = slot;
      i = j;
    }
  }
  index[i] = 0;
}

size_t CoastData::cache_find(double x) const {
  const uint64_t hash = cache_hash(x);
  const uint32_t tag = cache_tag(hash);
  for (size_t i = cache_home(hash); cache_index_[i] != 0; i = (i + 1) & CACHE_MASK) {
    const uint32_t slot = cache_index_[i];
    if ((slot & ~SLOT_RING) == tag && cache_ring_[slot & SLOT_RING].x == x) return i;
  }
  return CACHE_CAPACITY;
}

bool CoastData::ground_cache_contains(double x) const {
  if (cache_index_.empty() || !std::isfinite(x)) return false;
  return cache_find(x + 0.0) != CACHE_CAPACITY;
}

std::string_view CoastData::surface_kind_at(double x) const {
  double cell = 0.0;
  if (land_cell_start_.empty() || !cell_of(x, LAND_CELL_WIDTH, cell)) return "water";
  const double offset = cell - static_cast<double>(land_cell_min_);
  if (offset < 0.0 || offset >= static_cast<double>(land_cell_start_.size() - 1)) return "water";
  const auto c = static_cast<size_t>(offset);
  for (uint32_t k = land_cell_start_[c]; k < land_cell_start_[c + 1]; ++k) {
    const uint32_t i = land_cell_items_[k];
    const std::vector<double>& xs = land_x_[i];
    if (xs.front() <= x && x <= xs.back() && sample_land(i, x) >= surface_) {
      const std::string& kind = landforms[i].kind;
      return kind.empty() ? std::string_view("beach") : std::string_view(kind);
    }
  }
  return "water";
}

int64_t CoastData::region_at(double x) const {
  for (size_t i = 0; i < regions.size(); ++i)
    if (regions[i].end > x) return static_cast<int64_t>(i);
  return regions.empty() ? 0 : static_cast<int64_t>(regions.size()) - 1;
}

int64_t CoastData::threat_tier(double x) const {
  if (regions.empty()) return 0;
  return regions[static_cast<size_t>(region_at(x))].threat_level;
}

std::string_view CoastData::biome_at(Vec2 point) const {
  if (point.y >= space_altitude_) return "low_orbit";
  if (point.y > surface_ && point.y > character_floor_at(point.x) + 2.0) return "sky";
  if (regions.empty()) return "shallows";
  const std::string& id = regions[static_cast<size_t>(region_at(point.x))].id;
  return id.empty() ? std::string_view("shallows") : std::string_view(id);
}

Vec2 CoastData::launch_impulse_at(Vec2 point) const {
  for (const LaunchCurrentRow& current : launch_currents)
    if (current.position.distance_squared_to(point) <= current.radius * current.radius)
      return current.impulse;
  return {};
}

bool CoastData::in_water(Vec2 point, double radius) const {
  return point.y + radius <= surface_ && point.y - radius >= character_floor_at(point.x);
}

// ---------------------------------------------------------------- placement

double CoastData::ground_for_circle(double x, double radius) const {
  CircleGroundMemo memo;
  return ground_for_circle(x, radius, memo);
}

double CoastData::ground_for_circle(double x, double radius, CircleGroundMemo& memo) const {
  int k = 0;
  for (; k < CircleGroundMemo::SIZE; ++k) {
    if (memo.x[k] == x && memo.radius[k] == radius) {
      const CacheEntry* ring = cache_ring_.data();
      if (ring[memo.ring[k][0]].x == x - radius && ring[memo.ring[k][1]].x == x &&
          ring[memo.ring[k][2]].x == x + radius)
        return memo.value[k];
      break;  // asked anew below, into the same memo entry
    }
  }
  uint32_t slots[3];
  const double value = std::max({ground_lookup(x - radius, slots[0]), ground_lookup(x, slots[1]),
                                 ground_lookup(x + radius, slots[2])});
  if (slots[0] != NO_RING_SLOT && slots[1] != NO_RING_SLOT && slots[2] != NO_RING_SLOT) {
    if (k == CircleGroundMemo::SIZE) {
      k = memo.next;
      memo.next = (memo.next + 1) % CircleGroundMemo::SIZE;
    }
    memo.x[k] = x;
    memo.radius[k] = radius;
    memo.value[k] = value;
    for (int s = 0; s < 3; ++s) memo.ring[k][s] = slots[s];
  }
  return value;
}

bool CoastData::water_column_clear(double x, double radius) const {
  CircleGroundMemo memo;
  return water_column_clear(x, radius, memo);
}

bool CoastData::water_column_clear(double x, double radius, CircleGroundMemo& memo) const {
  return ground_for_circle(x, radius, memo) + radius + CLEARANCE <= surface_ - radius;
}

double CoastData::nearest_water_x(double x, double radius) const {
  CircleGroundMemo memo;
  return nearest_water_x(x, radius, memo);
}

double CoastData::nearest_water_x(double x, double radius, CircleGroundMemo& memo) const {
  double best = x;
  double best_distance = std::numeric_limits<double>::infinity();
  for (const std::vector<double>& xs : land_x_) {
    if (xs.size() < 2) continue;
    const double candidates[2] = {xs.front() - radius - 1.0, xs.back() + radius + 1.0};
    for (double candidate : candidates) {
      const double d = std::fabs(candidate - x);
      if (d < best_distance && water_column_clear(candidate, radius, memo)) {
        best = candidate;
        best_distance = d;
      }
    }
  }
  return best;
}

Vec2 CoastData::valid_position(Vec2 point, double radius) const {
  CircleGroundMemo memo;
  return valid_position(point, radius, memo);
}

Vec2 CoastData::valid_position(Vec2 point, double radius, CircleGroundMemo& memo) const {
  const double width = width_or(PLACEMENT_WIDTH_FALLBACK);
  double x = engine::clampd(point.x, radius + 1.0, width - radius - 1.0);
  // The moved x is deliberately not clamped again: a landform end may lie
  // beyond the placement range.
  if (!water_column_clear(x, radius, memo)) x = nearest_water_x(x, radius, memo);
  const double y = engine::clampd(point.y, ground_for_circle(x, radius, memo) + radius + CLEARANCE,
                                  surface_ - radius);
  return {x, y};
}

Vec2 CoastData::character_position(Vec2 point, double radius) const {
  CircleGroundMemo memo;
  return character_position(point, radius, memo);
}

Vec2 CoastData::character_position(Vec2 point, double radius, CircleGroundMemo& memo) const {
  const double width = width_or(WORLD_WIDTH_FALLBACK);
  const double x = engine::clampd(point.x, radius + 1.0, width - radius - 1.0);
  const double y = engine::clampd(point.y, ground_for_circle(x, radius, memo) + radius + CLEARANCE,
                                  sky_ceiling_ - radius);
  return {x, y};
}

// ---------------------------------------------------------------- obstacles

int64_t CoastData::next_obstacle_candidate(Vec2 p, double radius, int64_t after) const {
  const auto count = static_cast<int64_t>(obstacles.size());
  if (after + 1 >= count) return -1;
  if (obstacle_bucket_start_.empty()) return after + 1;  // no buckets: walk the list
  // One unit of slack on each side covers rounding in the grown edges. The
  // reach is the radius's size: a negative radius shrinks the rectangles,
  // which then still lie within their own buckets, so the range must not
  // turn inside out (it would skip the bucket edge between the two bounds).
  const double reach = std::fabs(radius) + 1.0;
  const double q_lo = (p.x - reach) / OBSTACLE_BUCKET_WIDTH;
  const double q_hi = (p.x + reach) / OBSTACLE_BUCKET_WIDTH;
  if (std::isnan(q_lo) || std::isnan(q_hi)) return -1;  // a NaN point is held by nothing
  int64_t lo = 0, hi = 0;
  // Beyond the whole-number range, or over many buckets: walk the list (a
  // candidate is only a rectangle to test, so more of them change nothing).
  if (!floor_whole(q_lo, lo) || !floor_whole(q_hi, hi) || hi - lo >= OBSTACLE_BUCKET_SPAN_LIMIT)
    return after + 1;
  const int64_t first = obstacle_bucket_min_;
  const int64_t last = first + static_cast<int64_t>(obstacle_bucket_start_.size()) - 2;
  const int64_t from = std::max(lo, first);
  const int64_t to = std::min(hi, last);
  int64_t best = -1;
  for (int64_t b = from; b <= to; ++b) {
    const auto bucket = static_cast<size_t>(b - first);
    const uint32_t* begin = obstacle_bucket_items_.data() + obstacle_bucket_start_[bucket];
    const uint32_t* end = obstacle_bucket_items_.data() + obstacle_bucket_start_[bucket + 1];
    // Lists are in file order: the first index beyond `after`.
    const uint32_t* it =
        after < 0 ? begin : std::upper_bound(begin, end, static_cast<uint32_t>(after));
    if (it != end && (best < 0 || static_cast<int64_t>(*it) < best)) best = *it;
  }
  return best;
}

bool CoastData::obstacle_holds(Vec2 p) const {
  if (obstacle_bucket_start_.empty()) {
    for (const Rect2& rect : obstacles)
      if (rect.has_point(p)) return true;
    return false;
  }
  // Ungrown rectangles: one that holds p has left <= p.x < right, so it is
  // listed in p.x's own bucket (dividing by 16 is exact, floor keeps order).
  int64_t cell = 0;
  if (!floor_whole(p.x / OBSTACLE_BUCKET_WIDTH, cell)) return false;  // beyond every bucket, or NaN
  const int64_t b = cell - obstacle_bucket_min_;
  if (b < 0 || b >= static_cast<int64_t>(obstacle_bucket_start_.size()) - 1) return false;
  const auto bucket = static_cast<size_t>(b);
  for (uint32_t k = obstacle_bucket_start_[bucket]; k < obstacle_bucket_start_[bucket + 1]; ++k)
    if (obstacles[obstacle_bucket_items_[k]].has_point(p)) return true;
  return false;
}

void CoastData::push_out_of_obstacles(Vec2 old, Vec2& result, double radius) const {
  for (int64_t i = next_obstacle_candidate(result, radius, -1); i >= 0;
       i = next_obstacle_candidate(result, radius, i)) {
    const Rect2 grown = obstacles[static_cast<size_t>(i)].grow(radius);
    if (!grown.has_point(result)) continue;
    const double left = grown.left, right = grown.right();
    const double bottom = grown.bottom, top = grown.top();
    if (old.x <= left) {
      result.x = left - PUSH_OUT;
    } else if (old.x >= right) {
      result.x = right + PUSH_OUT;
    } else if (old.y >= top) {
      result.y = top + PUSH_OUT;
    } else if (old.y <= bottom) {
      result.y = bottom - PUSH_OUT;
    } else {
      // Started inside: leave through the nearest side (left, right, bottom,
      // top on a tie).
      const double d_left = std::fabs(result.x - left);
      const double d_right = std::fabs(result.x - right);
      const double d_bottom = std::fabs(result.y - bottom);
      const double d_top = std::fabs(result.y - top);
      const double nearest = std::min({d_left, d_right, d_bottom, d_top});
      if (d_left == nearest)
        result.x = left - PUSH_OUT;
      else if (d_right == nearest)
        result.x = right + PUSH_OUT;
      else if (d_bottom == nearest)
        result.y = bottom - PUSH_OUT;
      else
        result.y = top + PUSH_OUT;
    }
  }
}

// ---------------------------------------------------------------- movement

Vec2 CoastData::move_actor(Vec2 from, Vec2 to, double radius, bool airborne) const {
  const int count = substep_count(from.distance_to(to), std::max(0.18, 0.45 * radius));
  const Vec2 increment = (to - from) / static_cast<double>(count);
  Vec2 result = from;
  // Consecutive substeps ask for the ground under the same few x values.
  CircleGroundMemo memo;
  for (int step = 0; step < count; ++step) {
    const Vec2 old = result;
    Vec2 next = result + increment;
    if (!airborne) {
      // No advance into a land column: keep only the vertical motion.
      if (!water_column_clear(next.x, radius, memo)) next.x = old.x;
      result = valid_position(next, radius, memo);
    } else {
      const double rising = ground_for_circle(next.x, radius, memo) + radius + CLEARANCE;
      const double base = ground_for_circle(old.x, radius, memo) + radius + CLEARANCE;
      if (rising > next.y &&
          rising - base > std::max(STEP_LIMIT, SLOPE_LIMIT * std::fabs(next.x - old.x)))
        next.x = old.x;
      result = character_position(next, radius, memo);
    }
    push_out_of_obstacles(old, result, radius);
  }
  return airborne ? character_position(result, radius, memo) : valid_position(result, radius, memo);
}

Vec2 CoastData::character_move(Vec2 from, Vec2 to, double radius) const {
  return move_actor(from, to, radius, true);
}

Vec2 CoastData::move_circle(Vec2 from, Vec2 to, double radius) const {
  return move_actor(from, to, radius, false);
}

// ---------------------------------------------------------------- sight

bool CoastData::clear_path(Vec2 a, Vec2 b, bool airborne) const {
  // A line through a non-finite point is never open.
  if (!a.is_finite() || !b.is_finite()) return false;
  const Vec2 delta = b - a;
  const double c = std::ceil(delta.length() / LINE_SPACING);
  const int steps = c >= LINE_STEP_LIMIT ? LINE_STEP_LIMIT : (c >= 1.0 ? static_cast<int>(c) : 1);
  const double ceiling = airborne ? sky_ceiling_ : surface_;
  const double width = width_or(WORLD_WIDTH_FALLBACK);
  // The obstacle test of obstacle_holds, unrolled here: lines are the
  // hottest caller and most samples fall in empty buckets.
  const bool bucketed = !obstacle_bucket_start_.empty();
  const uint32_t* starts = obstacle_bucket_start_.data();
  const int64_t first_bucket = obstacle_bucket_min_;
  const int64_t bucket_count = bucketed ? static_cast<int64_t>(obstacle_bucket_start_.size()) - 1 : 0;
  for (int i = 0; i <= steps; ++i) {
    const Vec2 p = a + delta * static_cast<double>(i) / static_cast<double>(steps);
    if (p.x < 0.0 || p.x > width || p.y > ceiling) return false;
    if (bucketed) {
      int64_t cell = 0;
      const int64_t b = floor_whole(p.x / OBSTACLE_BUCKET_WIDTH, cell) ? cell - first_bucket : -1;
      if (b >= 0 && b < bucket_count) {
        const auto bucket = static_cast<size_t>(b);
        for (uint32_t k = starts[bucket]; k < starts[bucket + 1]; ++k)
          if (obstacles[obstacle_bucket_items_[k]].has_point(p)) return false;
      }
    } else if (!obstacles.empty() && obstacle_holds(p)) {
      return false;
    }
    if (p.y < character_floor_at(p.x)) return false;
  }
  return true;
}

bool CoastData::clear_line(Vec2 a, Vec2 b) const { return clear_path(a, b, false); }

bool CoastData::clear_actor_line(Vec2 a, Vec2 b) const { return clear_path(a, b, true); }

bool CoastData::point_is_clear(Vec2 point, double radius) const {
  if (!point.is_finite() || !std::isfinite(radius) || radius < 0.0) return false;
  if (valid_position(point, radius).distance_squared_to(point) > UNCHANGED_SQUARED) return false;
  for (int64_t i = next_obstacle_candidate(point, radius, -1); i >= 0;
       i = next_obstacle_candidate(point, radius, i))
    if (obstacles[static_cast<size_t>(i)].grow(radius).has_point(point)) return false;
  return true;
}

// ---------------------------------------------------------------- edibility

bool CoastData::can_eat(std::string_view key, double growth) const {
  const CoastSpeciesRow* row = find_species(key);
  return row && growth >= row->required;
}

bool CoastData::can_eat_index(int64_t index, double growth) const {
  if (index < 0 || index >= static_cast<int64_t>(species.size())) return false;
  return growth >= species[static_cast<size_t>(index)].required;
}

std::string CoastData::next_meal(double growth) const {
  const CoastSpeciesRow* next = nullptr;
  for (const CoastSpeciesRow& row : species)
    if (row.required > growth && (!next || row.required < next->required)) next = &row;
  if (!next) return std::string(ALL_IN_REACH_TEXT);
  const std::string& name = next->name.empty() ? next->id : next->name;
  return name + " in " + whole_text(std::ceil(next->required - growth)) + " food";
}

// ---------------------------------------------------------------- sites

SiteRow CoastData::get_site(std::string_view id) const { return VoyageSites::get_site(id); }

std::vector<SiteRow> CoastData::sites_for_region(int64_t index) const {
  return VoyageSites::for_region(index);
}

bool CoastData::site_ready(const SiteRow& site, double growth, int64_t rank, bool boosting) const {
  return VoyageSites::ready(site, growth, rank, boosting);
}

std::string CoastData::site_requirement_text(const SiteRow& site, double growth, int64_t rank) const {
  return VoyageSites::requirement_text(site, growth, rank);
}

Vec2 CoastData::site_position(const SiteRow& site) const { return site.position; }

}  // namespace tavrik
