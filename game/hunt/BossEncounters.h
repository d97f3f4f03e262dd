#pragma once
// The three coastal guardian fights of one hunt: a plain simulation object the
// hunt steps once per tick (only the host in a crew; the other members hold a
// read-only replica built from the host's snapshots).
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "game/model/GuardianRecords.h"
#include "game/model/WildLife.h"

namespace tavrik {

class CoastData;
class SharkController;

// What one bite on the guardians did. `hit` false: the bite reached no weak point.
struct BossBiteResult {
  bool hit = false;
  std::string id;          // the bitten guardian
  double damage = 0.0;
  engine::Vec2 weakpoint;
  bool defeated = false;   // this bite defeated it
  std::vector<std::string> participants;  // credited sharks after a defeat
};

class BossEncounters {
 public:
  static constexpr double ACTIVATION_DISTANCE = 15.0;
  static constexpr double SIGHT_DISTANCE = 23.0;
  static constexpr double DAMAGE_VIEW_DISTANCE = 18.0;
  static constexpr double MAX_STEP = 0.1;

  // The live orbs; the hunt hands this list to the view.
  std::vector<BossOrb> projectiles;

  void initialize(const CoastData& coast, const std::vector<std::string>& defeated = {});
  // One step; the players are the living sharks by owner id, the rectangle the
  // simulation camera's water (all zero: no screen test). Returns the events
  // (the view is valid until the next call).
  const std::vector<BossEvent>& update(double dt, std::span<const WildlifeHunter> players,
                                       engine::Rect2 view_rect = {});
  bool can_bite(engine::Vec2 mouth, double radius) const;
  BossBiteResult bite(engine::Vec2 mouth, double radius, SharkController& shark, std::string_view owner);
  std::vector<BossStatus> statuses() const;
  // Writes the statuses into `out` without allocating once it has grown.
  void statuses_into(std::vector<BossStatus>& out) const;
  std::optional<BossStatus> nearest_status(engine::Vec2 point) const;
  engine::Json snapshot() const;
  void apply_snapshot(const engine::Json& value);
  bool is_read_only() const { return read_only_; }

 private:
  const CoastData* world_ = nullptr;
  bool read_only_ = false;
  std::vector<BossEvent> events_;
};

}  // namespace tavrik
