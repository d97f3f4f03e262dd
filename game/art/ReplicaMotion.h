#pragma once
// Smoothing of replicated creatures on a crew client. Their state arrives
// only with the host's snapshots (ten a second); at each new snapshot a row
// blends for BLEND_SECONDS from where it is drawn toward the received pose,
// then runs a little ahead along its velocity until the next one. Large jumps
// snap. On the host and in solo play the object stays off and empty.
//
// One instance per user; each user keys its rows by its own creature ids,
// whole numbers (fish) or text (guardians, wildlife actors). Per view update:
// begin_frame, sample every drawn creature, end_frame.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/data/Math.h"

namespace tavrik {

struct ReplicaRow {
  engine::Vec2 position;  // the drawn position
  double heading = 0.0;   // the drawn heading
  engine::Vec2 source;    // the latest snapshot's position
  double source_heading = 0.0;
  engine::Vec2 from;  // where the row was drawn when that snapshot came
  double from_heading = 0.0;
  engine::Vec2 velocity;      // for extrapolation, at most MAX_SPEED long
  int64_t sequence = -1;      // the snapshot sequence the row last took in
  double packet_clock = 0.0;  // the frame clock when it took that snapshot in
  int64_t stamp = 0;          // the frame in which the row was last sampled
  std::string kind;           // a change of kind starts the row afresh
};

class ReplicaMotion {
 public:
  static constexpr double BLEND_SECONDS = 0.08;
  static constexpr double EXTRAPOLATE_SECONDS = 0.12;
  static constexpr double SNAP_DISTANCE = 8.0;
  static constexpr double MAX_EXTRAPOLATE_DISTANCE = 4.0;
  static constexpr double MAX_SPEED = 80.0;
  // "Velocity unknown": any non-finite vector counts as this.
  static constexpr engine::Vec2 UNKNOWN_VELOCITY{std::numeric_limits<double>::quiet_NaN(),
                                                 std::numeric_limits<double>::quiet_NaN()};

  // Users widen their culling by MAX_EXTRAPOLATE_DISTANCE while this is on.
  bool enabled = false;

  // Opens a frame. active: this is a crew client; sequence and snapshot_age:
  // the last applied snapshot; dt: the step; paused: the view's actors are
  // paused (rows hold their pose, the clock and age stand still).
  void begin_frame(bool active, int64_t sequence, double snapshot_age, double dt, bool paused = false);

  // The pose to draw for one creature this frame.
  const ReplicaRow& sample(int64_t id, engine::Vec2 point, double heading, engine::Vec2 velocity = UNKNOWN_VELOCITY,
                           std::string_view kind = "");
  const ReplicaRow& sample(std::string_view id, engine::Vec2 point, double heading,
                           engine::Vec2 velocity = UNKNOWN_VELOCITY, std::string_view kind = "");

  // Closes the frame: after a new snapshot, rows not sampled in it are dropped.
  void end_frame();
  // Forgets every row (the frame counter keeps counting).
  void clear();

  size_t row_count() const { return by_number_.size() + by_text_.size(); }
  const ReplicaRow* row(int64_t id) const;
  const ReplicaRow* row(std::string_view id) const;

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  void take_sample(ReplicaRow& row, bool fresh, engine::Vec2 point, double heading, engine::Vec2 velocity,
                   std::string_view kind);

  std::unordered_map<int64_t, ReplicaRow> by_number_;
  std::unordered_map<std::string, ReplicaRow, TextHash, std::equal_to<>> by_text_;
  int64_t sequence_ = -1;
  double age_ = 0.0;
  double clock_ = 0.0;
  int64_t stamp_ = 0;
  bool new_packet_ = false;
  bool paused_ = false;
};

}  // namespace tavrik
