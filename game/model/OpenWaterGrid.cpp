#include "game/model/OpenWaterGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/model/CoastData.h"

namespace tavrik {

using engine::Vec2;

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
// Room left for rounding between this index and the coast's own arithmetic.
constexpr double SLACK = 1e-6;
constexpr double CLEARANCE = 0.1;  // kept between a body and the ground by the coast

}  // namespace

void OpenWaterGrid::build(const CoastData& coast) {
  ground_.clear();
  surface_ = coast.surface();
  sky_ceiling_ = coast.sky_ceiling();
  placement_width_ = coast.width_or(CoastData::PLACEMENT_WIDTH_FALLBACK);
  line_width_ = coast.width_or(CoastData::WORLD_WIDTH_FALLBACK);
  if (!coast.load_error.empty() || coast.floor_points.size() < 2 || !std::isfinite(line_width_) || line_width_ <= 0.0 ||
      line_width_ > 1e6)
    return;
  const auto cells = static_cast<size_t>(std::ceil(line_width_ / CELL_WIDTH)) + 1;
  ground_.assign(cells, -INF);
  const auto cell_of = [&](double x) -> int64_t {
    const double c = std::floor(x / CELL_WIDTH);
    if (c < 0.0) return -1;
    if (c >= static_cast<double>(cells)) return static_cast<int64_t>(cells);
    return static_cast<int64_t>(c);
  };
  // Raise every cell in [x0, x1] to at least h.
  const auto raise = [&](double x0, double x1, double h) {
    const int64_t c0 = std::max<int64_t>(0, cell_of(std::min(x0, x1)));
    const int64_t c1 = std::min<int64_t>(static_cast<int64_t>(cells) - 1, cell_of(std::max(x0, x1)));
    for (int64_t c = c0; c <= c1; ++c) ground_[static_cast<size_t>(c)] = std::max(ground_[static_cast<size_t>(c)], h);
  };
  // A linear segment is highest at one end of its part in a cell, so each
  // cell takes the higher of the segment's heights where it enters and
  // leaves the cell. A vertical segment raises its cell to its higher end.
  const auto segment = [&](Vec2 p, Vec2 q) {
    if (q.x < p.x) std::swap(p, q);
    const double dx = q.x - p.x;
    if (!(dx > 1e-9)) {
      raise(p.x, q.x, std::max(p.y, q.y));
      return;
    }
    const int64_t c0 = std::max<int64_t>(0, cell_of(p.x));
    const int64_t c1 = std::min<int64_t>(static_cast<int64_t>(cells) - 1, cell_of(q.x));
    for (int64_t c = c0; c <= c1; ++c) {
      const double lo = std::max(p.x, static_cast<double>(c) * CELL_WIDTH);
      const double hi = std::min(q.x, static_cast<double>(c + 1) * CELL_WIDTH);
      const double y_lo = p.y + (q.y - p.y) * ((lo - p.x) / dx);
      const double y_hi = p.y + (q.y - p.y) * ((hi - p.x) / dx);
      double& g = ground_[static_cast<size_t>(c)];
      g = std::max(g, std::max(y_lo, y_hi));
    }
  };
  const auto profile = [&](const std::vector<Vec2>& points, bool extend) {
    for (size_t k = 0; k + 1 < points.size(); ++k) segment(points[k], points[k + 1]);
    if (extend) {  // the seabed stays flat beyond its ends
      raise(-1.0, points.front().x, points.front().y);
      raise(points.back().x, line_width_ + CELL_WIDTH, points.back().y);
    }
  };
  profile(coast.floor_points, true);
  for (const LandformRow& land : coast.landforms)
    if (land.points.size() >= 2) profile(land.points, false);
  for (double& g : ground_) {
    if (!std::isfinite(g)) g = INF;  // a profile the file left odd: always ask the coast
    else g += SLACK;
  }
  for (const engine::Rect2& r : coast.obstacles) raise(r.left - OBSTACLE_MARGIN, r.right() + OBSTACLE_MARGIN, INF);
}

double OpenWaterGrid::ground_bound(double x0, double x1) const {
  if (ground_.empty() || !(x0 >= 0.0) || !(x1 >= x0)) return INF;
  const double c0 = std::floor(x0 / CELL_WIDTH);
  const double c1 = std::floor(x1 / CELL_WIDTH);
  if (c1 >= static_cast<double>(ground_.size())) return INF;
  double g = -INF;
  for (auto c = static_cast<size_t>(c0); c <= static_cast<size_t>(c1); ++c) g = std::max(g, ground_[c]);
  return g;
}

bool OpenWaterGrid::open_move(Vec2 from, Vec2 to, double radius, Vec2* out) const {
  if (ground_.empty() || !from.is_finite() || !to.is_finite() || !(radius >= 0.0) || radius > MAX_RADIUS) return false;
  // One substep only: the coast then lands exactly on from + (to - from).
  if (!(from.distance_to(to) <= 0.999 * std::max(0.18, 0.45 * radius))) return false;
  const Vec2 next = from + (to - from);
  if (!(next.x >= radius + 1.0 + SLACK && next.x <= placement_width_ - radius - 1.0 - SLACK)) return false;
  if (!(next.y <= surface_ - radius - SLACK)) return false;
  const double ground = ground_bound(next.x - radius - SLACK, next.x + radius + SLACK);
  if (!(next.y >= ground + radius + CLEARANCE + SLACK)) return false;
  *out = next;
  return true;
}

bool OpenWaterGrid::open_below(Vec2 a, Vec2 b, double ceiling) const {
  if (ground_.empty() || !a.is_finite() || !b.is_finite()) return false;
  if (a.x > b.x) std::swap(a, b);
  const double x0 = a.x - SLACK;
  const double x1 = b.x + SLACK;
  if (x1 - x0 > MAX_LINE_SPAN || x0 < 0.0 || x1 > line_width_) return false;
  if (!(std::max(a.y, b.y) <= ceiling - SLACK)) return false;
  const auto c0 = static_cast<size_t>(std::floor(x0 / CELL_WIDTH));
  const auto c1 = static_cast<size_t>(std::floor(x1 / CELL_WIDTH));
  if (c1 >= ground_.size()) return false;
  const double dx = b.x - a.x;
  const double low = std::min(a.y, b.y);
  for (size_t c = c0; c <= c1; ++c) {
    // The line's lowest point within the cell, less the rounding room.
    double y = low;
    if (dx > 1e-6) {
      const double lo = engine::clampd((static_cast<double>(c) * CELL_WIDTH - a.x) / dx, 0.0, 1.0);
      const double hi = engine::clampd((static_cast<double>(c + 1) * CELL_WIDTH - a.x) / dx, 0.0, 1.0);
      y = std::min(a.y + (b.y - a.y) * lo, a.y + (b.y - a.y) * hi);
    }
    if (!(y - SLACK >= ground_[c] + SLACK)) return false;
  }
  return true;
}

}  // namespace tavrik
