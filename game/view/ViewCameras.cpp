/*
 * Computes where the simulation and display cameras stand and which water rectangles they cover.
 * Each follow step turns the shark's motion and a threat point into a zoom and a simulation
 * position, then derives the display position from the same target. The projection and rectangle
 * functions read that stored state together with the screen size. Non-finite input is replaced or
 * ignored at most entry points, because positions are blended from their previous values and one
 * NaN would otherwise persist.
 */
#include "game/view/ViewCameras.h"

#include <algorithm>
#include <cmath>

#include "game/model/CoastData.h"
#include "game/model/FishRecord.h"

namespace tavrik {

using engine::clampd;
using engine::Rect2;
using engine::Vec2;

namespace {
// Squared reach of the threat pull: fish within 25 units.
constexpr double THREAT_REACH_SQUARED = 625.0;
// Where no seabed is known, nothing holds the cameras up.
constexpr double NO_FLOOR = -1.0e9;

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
Vec2 finite_or(Vec2 v, Vec2 fallback) { return v.is_finite() ? v : fallback; }
}  // namespace

Vec2 ViewCameras::screen_size() const {
  const bool usable = std::isfinite(screen_.x) && std::isfinite(screen_.y) && screen_.x > 0.0 && screen_.y > 0.0;
  return usable ? screen_ : REFERENCE_SCREEN;
}

double ViewCameras::aspect() const {
  const Vec2 s = screen_size();
  return s.x / s.y;
}

void ViewCameras::set_view_distance(double value) {
  // Only the factor is stored; the display position stays as it was until the next follow or
  // refit_display.
  view_distance_ = std::isfinite(value) && value > 0.0 ? value : 1.0;
}

double ViewCameras::floor_at(double x) const {
  if (!world_ || !std::isfinite(x)) return NO_FLOOR;
  return finite_or(world_->floor_at(x), NO_FLOOR);
}

double ViewCameras::sky_ceiling() const {
  return world_ ? finite_or(world_->sky_ceiling(), CoastData::DEFAULT_SKY_CEILING) : CoastData::DEFAULT_SKY_CEILING;
}

double ViewCameras::width_or(double fallback) const {
  return world_ ? finite_or(world_->width_or(fallback), fallback) : fallback;
}

bool ViewCameras::threat_centre(const std::vector<FishRecord>& fish, Vec2 point, Vec2& centre) {
  Vec2 sum;
  int count = 0;
  for (const FishRecord& f : fish) {
    if (f.state != FishState::Windup && f.state != FishState::Rush) continue;
    // The negated comparison also skips a fish whose distance is NaN, and one exactly 25 units
    // away does not count.
    if (!(f.pos.distance_squared_to(point) < THREAT_REACH_SQUARED)) continue;
    sum += f.pos;
    ++count;
  }
  // The output is left untouched when no fish qualifies, so the caller must check the result
  // first.
  if (count == 0) return false;
  centre = sum / double(count);
  return true;
}

void ViewCameras::follow(double dt, const Subject& subject, bool has_threat, Vec2 threat) {
  const double step = std::isfinite(dt) && dt > 0.0 ? dt : 0.0;
  const Vec2 p = finite_or(subject.position, position_);
  const Vec2 v = finite_or(subject.velocity, Vec2{});
  const double scale = finite_or(subject.visual_scale, 1.0);
  has_threat = has_threat && threat.is_finite();

  // Look-ahead is capped at 18 * 0.17 = 3.06 units, however fast the shark moves.
  Vec2 f = p + v.limit_length(18.0) * 0.17;
  // For a shark at rest and a threat 20 units away, the inner blend gives 8.4 units and the outer
  // one 3.78, so the shark stays nearer the centre than the threat.
  if (has_threat) f = engine::lerp(f, engine::lerp(p, threat, 0.42), 0.45);
  // Saved before the limits below, which use the simulation size; the display camera applies its
  // own limits for its own size.
  const Vec2 display_follow = f;

  // Scale 1 gives 30, or 33.2 with a threat and a boost; scale 3 would give 38 and is held at 37.
  const double desired =
      clampd(26.0 + 4.0 * scale + (has_threat ? 2.0 : 0.0) + (subject.boosting ? 1.2 : 0.0), 28.0, 37.0);
  size_ = engine::smooth_toward(size_, desired, 2.8, step);
  // The new size is used here, so zooming and limits agree. At size 30 the centre stays at least
  // 6.6 above the seabed under the shark and 10.5 below the ceiling.
  f.y = clampd(f.y, floor_at(p.x) + 0.22 * size_, sky_ceiling() - 0.35 * size_);
  const double hw = size_ * aspect() * 0.5;
  f.x = clampd(f.x, hw, width_or(FOLLOW_WIDTH_FALLBACK) - hw);
  position_ = engine::lerp(position_, f, engine::smoothing_weight(10.0, step));

  if (view_distance_ == 1.0) {
    display_ = position_;
  } else {
    const Vec2 target = display_fit(display_follow, p);
    // Fitted again after the blend, because the smoothed position can lag too far behind a fast
    // shark even when the target is within bounds.
    display_ = display_fit(engine::lerp(display_, target, engine::smoothing_weight(10.0, step)), p);
  }
}

void ViewCameras::snap(Vec2 at) {
  if (!at.is_finite()) return;
  const double hw = size_ * aspect() * 0.5;
  position_ = {clampd(at.x, hw, width_or(VIEW_WIDTH_FALLBACK) - hw),
               clampd(at.y, floor_at(at.x) + 0.22 * size_, sky_ceiling() - 0.35 * size_)};
  display_ = view_distance_ == 1.0 ? position_ : display_fit(at, at);
}

void ViewCameras::refit_display(Vec2 focus) {
  if (view_distance_ == 1.0) {
    display_ = position_;
  } else {
    display_ = display_fit(display_, finite_or(focus, position_));
  }
}

Vec2 ViewCameras::display_fit(Vec2 at, Vec2 focus) const {
  const double d = display_size();
  const double hd = d * aspect() * 0.5;
  // The coast limits come after the focus limits and win where they conflict. With d 30 at 16:9, a
  // focus at x 1 allows up to 23.67, but the coast's left end then raises the centre to 26.67.
  double x = clampd(at.x, focus.x - 0.85 * hd, focus.x + 0.85 * hd);
  x = clampd(x, hd, width_or(VIEW_WIDTH_FALLBACK) - hd);
  double y = clampd(at.y, focus.y - 0.42 * d, focus.y + 0.42 * d);
  y = clampd(y, floor_at(focus.x) + 0.22 * d, sky_ceiling() - 0.35 * d);
  return {x, y};
}

Vec2 ViewCameras::screen_to_water(Vec2 screen) const {
  if (!screen.is_finite()) return display_;
  const Vec2 s = screen_size();
  const double d = display_size();
  // Screen y grows downward and water y upward, hence the minus sign. The middle of the screen
  // maps to the display position itself.
  return {display_.x + (screen.x / s.x - 0.5) * d * aspect(), display_.y - (screen.y / s.y - 0.5) * d};
}

Rect2 ViewCameras::simulation_rect(double margin) const {
  // The screen points (24, 148) and (1256, 580) of the 1280 x 720 reference,
  // scaled with the screen: a fixed part of the simulation camera's view.
  const double a = aspect();
  // At size 31 and 16:9 the rectangle reaches about 26.5 units to each side, 9.1 up and 9.5 down
  // from the camera.
  const double left = position_.x + (24.0 / 1280.0 - 0.5) * size_ * a;
  const double right = position_.x + (1256.0 / 1280.0 - 0.5) * size_ * a;
  const double top = position_.y - (148.0 / 720.0 - 0.5) * size_;
  const double bottom = position_.y - (580.0 / 720.0 - 0.5) * size_;
  return Rect2::from_edges(left, bottom, right, top).grow(finite_or(margin, 0.0));
}

Rect2 ViewCameras::draw_rect(double margin) const {
  const double d = display_size();
  const double w = d * aspect();
  return Rect2(display_.x - w * 0.5, display_.y - d * 0.5, w, d).grow(finite_or(margin, 0.0));
}

Rect2 ViewCameras::visible_rect(double margin) const {
  const Vec2 s = screen_size();
  const double d = display_size();
  // The margin is not part of the key: the cached rectangle is stored without it and grown on
  // return, so calls with different margins share one entry.
  if (!cache_valid_ || cache_position_ != display_ || cache_size_ != d || cache_screen_ != s) {
    // The interface keeps bands for its HUD: 24 at the sides, min(148, 23 %)
    // at the top and min(140, 22 %) at the bottom, in real screen units.
    const Vec2 a = screen_to_water({24.0, std::min(148.0, 0.23 * s.y)});
    const Vec2 b = screen_to_water({s.x - 24.0, s.y - std::min(140.0, 0.22 * s.y)});
    // Sorting the corners keeps the rectangle's edges in order even on a screen narrower than the
    // two 24-unit side bands.
    cache_rect_ = Rect2::from_edges(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    cache_position_ = display_;
    cache_size_ = d;
    cache_screen_ = s;
    cache_valid_ = true;
  }
  return cache_rect_.grow(finite_or(margin, 0.0));
}

bool ViewCameras::is_visible(Vec2 at, double padding) const {
  const double pad = std::isfinite(padding) && padding > 0.0 ? padding : 0.0;
  // Padding shrinks the rectangle, so a point must lie that far inside the edges to count as
  // visible; a negative or non-finite padding acts as 0.
  return visible_rect(-pad).has_point(at);
}

}  // namespace tavrik
