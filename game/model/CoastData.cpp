// The coast world's queries over what the loader (CoastDataLoad.cpp) built.
#include "game/model/CoastData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tavrik {

using engine::Rect2;
using engine::Vec2;

namespace {

constexpr double CLEARANCE = 0.1;
constexpr double PUSH_OUT = 0.001;
constexpr int SUBSTEP_LIMIT = 32;
constexpr double SLOPE_LIMIT = 0.85;
constexpr double STEP_LIMIT = 0.12;
constexpr double LINE_SPACING = 0.45;
constexpr int LINE_STEP_LIMIT = 2048;
constexpr double UNCHANGED_SQUARED = 0.000001;

// A query spanning more buckets than this walks the whole list instead.
constexpr int64_t OBSTACLE_BUCKET_SPAN_LIMIT = 8;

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
[[gnu::always_inline]] inline double interpolate(const double* xs, const double* ys, size_t low, double x) {
  const size_t high = low + 1;
  const double span = xs[high] - xs[low];
  if (span == 0.0) return x < xs[low] ? ys[low] : ys[high];
  const double t = engine::clampd((x - xs[low]) / span, 0.0, 1.0);
  return engine::lerp(ys[low], ys[high], t);
}

// Height of a profile at x by binary search for its segment; flat beyond
// the first and last points.
[[gnu::always_inline]] inline double sample_profile(const double* xs, const double* ys, size_t n, double x) {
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
    if (xs[middle] <= x) low = middle;
    else high = middle;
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

}  // namespace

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
  return ground_cache_.lookup(x, ring_slot, [this](double at) { return compute_ground(at); });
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
    if (current.position.distance_squared_to(point) <= current.radius * current.radius) return current.impulse;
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
      if (ground_cache_.holds(memo.ring[k][0], x - radius) && ground_cache_.holds(memo.ring[k][1], x) &&
          ground_cache_.holds(memo.ring[k][2], x + radius))
        return memo.value[k];
      break;  // asked anew below, into the same memo entry
    }
  }
  uint32_t slots[3];
  const double value =
      std::max({ground_lookup(x - radius, slots[0]), ground_lookup(x, slots[1]), ground_lookup(x + radius, slots[2])});
  if (slots[0] != GroundCache::NO_SLOT && slots[1] != GroundCache::NO_SLOT && slots[2] != GroundCache::NO_SLOT) {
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
  const double y = engine::clampd(point.y, ground_for_circle(x, radius, memo) + radius + CLEARANCE, surface_ - radius);
  return {x, y};
}

Vec2 CoastData::character_position(Vec2 point, double radius) const {
  CircleGroundMemo memo;
  return character_position(point, radius, memo);
}

Vec2 CoastData::character_position(Vec2 point, double radius, CircleGroundMemo& memo) const {
  const double width = width_or(WORLD_WIDTH_FALLBACK);
  const double x = engine::clampd(point.x, radius + 1.0, width - radius - 1.0);
  const double y =
      engine::clampd(point.y, ground_for_circle(x, radius, memo) + radius + CLEARANCE, sky_ceiling_ - radius);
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
  if (!floor_whole(q_lo, lo) || !floor_whole(q_hi, hi) || hi - lo >= OBSTACLE_BUCKET_SPAN_LIMIT) return after + 1;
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
    const uint32_t* it = after < 0 ? begin : std::upper_bound(begin, end, static_cast<uint32_t>(after));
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
      if (d_left == nearest) result.x = left - PUSH_OUT;
      else if (d_right == nearest) result.x = right + PUSH_OUT;
      else if (d_bottom == nearest) result.y = bottom - PUSH_OUT;
      else result.y = top + PUSH_OUT;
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
      if (rising > next.y && rising - base > std::max(STEP_LIMIT, SLOPE_LIMIT * std::fabs(next.x - old.x)))
        next.x = old.x;
      result = character_position(next, radius, memo);
    }
    push_out_of_obstacles(old, result, radius);
  }
  return airborne ? character_position(result, radius, memo) : valid_position(result, radius, memo);
}

Vec2 CoastData::character_move(Vec2 from, Vec2 to, double radius) const { return move_actor(from, to, radius, true); }

Vec2 CoastData::move_circle(Vec2 from, Vec2 to, double radius) const { return move_actor(from, to, radius, false); }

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

bool CoastData::open_clear_line(Vec2 a, Vec2 b) const { return open_water_.open_line(a, b) || clear_line(a, b); }

bool CoastData::open_clear_actor_line(Vec2 a, Vec2 b) const {
  return open_water_.open_actor_line(a, b) || clear_actor_line(a, b);
}

Vec2 CoastData::open_move_circle(Vec2 from, Vec2 to, double radius) const {
  Vec2 out;
  if (open_water_.open_move(from, to, radius, &out)) return out;
  return move_circle(from, to, radius);
}

bool CoastData::point_is_clear(Vec2 point, double radius) const {
  if (!point.is_finite() || !std::isfinite(radius) || radius < 0.0) return false;
  if (valid_position(point, radius).distance_squared_to(point) > UNCHANGED_SQUARED) return false;
  for (int64_t i = next_obstacle_candidate(point, radius, -1); i >= 0; i = next_obstacle_candidate(point, radius, i))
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
  std::string out;
  next_meal_into(out, growth);
  return out;
}

void CoastData::next_meal_into(std::string& out, double growth) const {
  const CoastSpeciesRow* next = nullptr;
  for (const CoastSpeciesRow& row : species)
    if (row.required > growth && (!next || row.required < next->required)) next = &row;
  if (!next) {
    out.assign(ALL_IN_REACH_TEXT);
    return;
  }
  const std::string& name = next->name.empty() ? next->id : next->name;
  out.assign(name).append(" in ").append(whole_text(std::ceil(next->required - growth))).append(" food");
}

// ---------------------------------------------------------------- sites

SiteRow CoastData::get_site(std::string_view id) const { return VoyageSites::get_site(id); }

std::vector<SiteRow> CoastData::sites_for_region(int64_t index) const { return VoyageSites::for_region(index); }

bool CoastData::site_ready(const SiteRow& site, double growth, int64_t rank, bool boosting) const {
  return VoyageSites::ready(site, growth, rank, boosting);
}

std::string CoastData::site_requirement_text(const SiteRow& site, double growth, int64_t rank) const {
  return VoyageSites::requirement_text(site, growth, rank);
}

Vec2 CoastData::site_position(const SiteRow& site) const { return site.position; }

}  // namespace tavrik
