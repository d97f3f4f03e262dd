#pragma once
// The three coastal guardian fights of one hunt: a plain simulation object the
// hunt steps once per tick (only the host in a crew; the other members hold a
// read-only replica built from the host's snapshots).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

namespace crew {
class JsonText;
}

// What one bite on the guardians did. `hit` false: the bite reached no weak point.
struct BossBiteResult {
  bool hit = false;
  std::string id;  // the bitten guardian
  std::string name;
  double damage = 0.0;
  int phase = 1;  // the guardian's phase after the bite
  engine::Vec2 weakpoint;
  bool defeated = false;                  // this bite defeated it
  std::vector<std::string> participants;  // credited sharks after a defeat
};

class BossEncounters {
 public:
  static constexpr double ACTIVATION_DISTANCE = 15.0;
  static constexpr double SIGHT_DISTANCE = 23.0;
  static constexpr double DAMAGE_VIEW_DISTANCE = 18.0;
  static constexpr double MAX_STEP = 0.1;
  // A shark must see a windup while at least this much of it remains to be
  // hurt by the attack that follows.
  static constexpr double WARNING_LEAD = 0.45;
  static constexpr size_t SNAPSHOT_ORB_LIMIT = 5;

  // The guardians in table order (on a replica: in the order received).
  std::vector<GuardianRecord> guardians;
  // Seconds of simulated time (the sum of the capped steps); bite throttles read it.
  double clock = 0.0;

  // The live orbs; the hunt hands this list to the view.
  std::vector<BossOrb> projectiles;

  void initialize(const CoastData& coast, const std::vector<std::string>& defeated = {});
  // One step; the players are the living sharks by owner id, the rectangle the
  // simulation camera's water (all zero: no screen test). Returns the events
  // (the view is valid until the next call). The living sharks are kept for
  // the defeat credit of `bite`, so they must outlive the bites of the tick
  // (until the next `update` or `initialize`).
  const std::vector<BossEvent>& update(double dt, std::span<const WildlifeHunter> players,
                                       engine::Rect2 view_rect = {});
  const std::vector<BossEvent>& update(double dt, std::initializer_list<WildlifeHunter> players,
                                       engine::Rect2 view_rect = {}) {
    return update(dt, std::span<const WildlifeHunter>(players.begin(), players.size()), view_rect);
  }
  // Whether a bite here would reach the weak point of a recovering guardian.
  bool can_bite(engine::Vec2 mouth, double radius) const;
  // A bite the shark has just started (right after its start_bite): damage,
  // phase 2 (its event comes with the next update) and defeat. Empty result
  // when nothing was reached or the owner's throttle has not run out.
  BossBiteResult bite(engine::Vec2 mouth, double radius, SharkController& shark, std::string_view owner);
  std::vector<BossStatus> statuses() const;
  // Writes the statuses into `out` without allocating once it has grown.
  void statuses_into(std::vector<BossStatus>& out) const;
  // The active guardian, else the nearest one not defeated; none when all are.
  std::optional<BossStatus> nearest_status(engine::Vec2 point) const;
  // The same written over `out` (its texts reused); false when there is none.
  bool nearest_status_into(engine::Vec2 point, BossStatus& out) const;
  engine::Json snapshot() const;
  // The same snapshot written as text, with no tree between.
  void write_snapshot(crew::JsonText& out) const;
  // Replaces the whole replica with a received snapshot. An optional whole
  // `sequence` orders snapshots: one not above the last applied is ignored.
  void apply_snapshot(const engine::Json& value);
  bool is_read_only() const { return read_only_; }

 private:
  // A living shark of the last step; the owner is copied so the defeat credit
  // can still name it after the caller's strings are gone.
  struct Living {
    std::string owner;
    SharkController* shark = nullptr;
  };

  GuardianRecord build_record(size_t row) const;
  void reset_encounter(GuardianRecord& g) const;
  bool on_screen(engine::Vec2 point, const SharkController& shark) const;
  const Living* nearest_player(engine::Vec2 point, double distance) const;
  void start_cycle(GuardianRecord& g);
  double charge_speed(const GuardianRecord& g) const;
  double charge_duration(const GuardianRecord& g) const;
  void windup(GuardianRecord& g, BossState state, double duration);
  void set_state(GuardianRecord& g, BossState state, double duration) const;
  void observe_warning(GuardianRecord& g) const;
  void advance(GuardianRecord& g, double dt);
  void recover(GuardianRecord& g);
  engine::Vec2 bounded_move(const GuardianRecord& g, engine::Vec2 target) const;
  void damage_sweep(GuardianRecord& g, engine::Vec2 from, engine::Vec2 to, double radius);
  void spawn_orbs(const GuardianRecord& g);
  void advance_projectiles(double dt);
  BossOrb& add_orb();
  void remove_orb(size_t index);
  void clear_orbs();
  BossEvent& push_event(std::vector<BossEvent>& list, std::string_view type, const GuardianRecord& g);
  BossEvent& add_event(std::vector<BossEvent>& list);
  void retire_events(std::vector<BossEvent>& list);
  static engine::Vec2 weakpoint_of(const BossStatus& s);
  void fill_status(const GuardianRecord& g, BossStatus& out) const;

  const CoastData* world_ = nullptr;
  bool read_only_ = false;
  std::vector<BossEvent> events_;
  std::vector<BossEvent> pending_;
  engine::Rect2 view_;
  std::vector<Living> living_;  // storage kept between steps; the first living_count_ are current
  size_t living_count_ = 0;
  int64_t last_sequence_ = -1;
  std::vector<BossOrb> spare_orbs_;      // removed orbs kept for their storage
  std::vector<BossEvent> spare_events_;  // last step's events kept for their storage
  // The status a snapshot fills per guardian, kept for its texts' storage.
  mutable BossStatus snapshot_status_;
};

}  // namespace tavrik
