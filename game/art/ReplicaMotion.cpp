/*
 * Number and text ids have separate maps, but both sample() overloads end in take_sample(), where
 * all the blending happens. begin_frame() advances the stamp and notes whether the sequence
 * changed, and end_frame() relies on both to find stale rows. A drawn pose is computed from the
 * stored start, the snapshot and its age rather than added up per frame, so uneven steps do not
 * accumulate error.
 */
#include "game/art/ReplicaMotion.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tavrik {

using engine::Vec2;

void ReplicaMotion::begin_frame(bool active, int64_t sequence, double snapshot_age, double dt, bool paused) {
  if (!active) {
    if (enabled) clear();
    enabled = false;
    return;
  }
  enabled = true;
  stamp_ += 1;
  new_packet_ = sequence != sequence_;
  sequence_ = sequence;
  paused_ = paused;
  if (!paused) {
    // An age that is not finite counts as 10 s, fully stale.
    age_ = std::isfinite(snapshot_age) ? engine::clampd(snapshot_age, 0.0, 10.0) : 10.0;
    if (std::isfinite(dt)) clock_ += engine::clampd(dt, 0.0, 0.25);
  }
}

const ReplicaRow& ReplicaMotion::sample(int64_t id, Vec2 point, double heading, Vec2 velocity, std::string_view kind) {
  auto [it, fresh] = by_number_.try_emplace(id);
  take_sample(it->second, fresh, point, heading, velocity, kind);
  return it->second;
}

const ReplicaRow& ReplicaMotion::sample(std::string_view id, Vec2 point, double heading, Vec2 velocity,
                                        std::string_view kind) {
  auto it = by_text_.find(id);
  bool fresh = false;
  if (it == by_text_.end()) {
    it = by_text_.emplace(std::string(id), ReplicaRow{}).first;
    fresh = true;
  }
  take_sample(it->second, fresh, point, heading, velocity, kind);
  return it->second;
}

void ReplicaMotion::take_sample(ReplicaRow& row, bool fresh, Vec2 point, double heading, Vec2 velocity,
                                std::string_view kind) {
  if (!point.is_finite()) point = {};
  if (!std::isfinite(heading)) heading = 0.0;

  if (fresh || row.kind != kind) {
    // A new row is drawn exactly where its creature is.
    row.position = row.source = row.from = point;
    row.heading = row.source_heading = row.from_heading = heading;
    // With a stale snapshot the velocity is dropped, so the new row does not leap ahead on its
    // next sample.
    row.velocity = (velocity.is_finite() && age_ < EXTRAPOLATE_SECONDS) ? velocity.limit_length(MAX_SPEED) : Vec2{};
    row.sequence = sequence_;
    row.packet_clock = clock_;
    row.stamp = stamp_;
    row.kind.assign(kind);
    return;
  }

  // Stamped before the pause check, so end_frame() keeps paused rows.
  row.stamp = stamp_;
  if (paused_) return;

  if (row.sequence != sequence_) {
    // The first sample since a new snapshot.
    const double interval = engine::clampd(clock_ - row.packet_clock, 0.04, 0.35);
    const Vec2 movement = point - row.source;
    const double snap = SNAP_DISTANCE * SNAP_DISTANCE;
    const bool teleport = movement.length_squared() > snap || point.distance_squared_to(row.position) > snap;
    // Blending starts from the drawn pose, so a new snapshot causes no visible step.
    row.from = row.position;
    row.from_heading = row.heading;
    // An unknown velocity is derived from the movement: 0.5 units in 0.1 s gives 5 per second. The
    // interval's lower bound of 0.04 avoids dividing by almost nothing.
    row.velocity = (velocity.is_finite() ? velocity : movement / interval).limit_length(MAX_SPEED);
    row.source = point;
    row.source_heading = heading;
    row.sequence = sequence_;
    row.packet_clock = clock_;
    if (teleport) {
      row.position = row.from = point;
      row.heading = row.from_heading = heading;
      return;
    }
  }

  // With from at 0, source at 1, velocity 10 and age 0.04, the target is 1.4 and the weight 0.5,
  // so the row is drawn at 0.7.
  const double age = std::min(age_, EXTRAPOLATE_SECONDS);
  const Vec2 prediction = (row.velocity * age).limit_length(MAX_EXTRAPOLATE_DISTANCE);
  const Vec2 target = row.source + prediction;
  const double weight = engine::clampd(age / BLEND_SECONDS, 0.0, 1.0);
  row.position = engine::lerp(row.from, target, weight);
  row.heading = row.from_heading + engine::wrap_angle(row.source_heading - row.from_heading) * weight;
}

void ReplicaMotion::end_frame() {
  // Between snapshots an unsampled row survives, so a creature skipped for a frame keeps its
  // blend.
  if (!enabled || !new_packet_) return;
  // Erasing while walking keeps the other iterators valid and allocates nothing.
  for (auto it = by_number_.begin(); it != by_number_.end();) {
    it = it->second.stamp != stamp_ ? by_number_.erase(it) : std::next(it);
  }
  for (auto it = by_text_.begin(); it != by_text_.end();) {
    it = it->second.stamp != stamp_ ? by_text_.erase(it) : std::next(it);
  }
}

void ReplicaMotion::clear() {
  by_number_.clear();
  by_text_.clear();
  sequence_ = -1;
  age_ = 0.0;
  clock_ = 0.0;
  new_packet_ = false;
}

const ReplicaRow* ReplicaMotion::row(int64_t id) const {
  auto it = by_number_.find(id);
  return it == by_number_.end() ? nullptr : &it->second;
}

const ReplicaRow* ReplicaMotion::row(std::string_view id) const {
  auto it = by_text_.find(id);
  return it == by_text_.end() ? nullptr : &it->second;
}

}  // namespace tavrik
