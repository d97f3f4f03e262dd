#pragma once
// The wildlife of a hunt: people on the shore and in the surf, boats, birds,
// sea creatures and orbit visitors living in fixed spawn slots around the
// sharks. Plain object, no engine nodes; the hunt binds it to the coast with
// `initialize` and steps it with `update` once per physics step.
//
// No random generator: a slot's kind, place, facing, phase and first cooldown
// follow from its text identity through the catalogue's integer hash, so a
// slot always holds the same creature whenever it spawns.
//
// A crew host hands its state to the other players with `snapshot`; their
// copies become read-only replicas through `apply_snapshot`.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "game/model/WildLifeClocks.h"
#include "game/model/WildLifeContent.h"

namespace tavrik {

class CoastData;
class SharkController;

enum class ActorState : uint8_t { Cruise, Windup, Charge, Recover };
std::string_view actor_state_text(ActorState state);
// The state named by a text, or nullopt.
std::optional<ActorState> actor_state_from_text(std::string_view text);

// One actor. `kind`, `name` and `color` always view the catalogue's constant
// table, so they stay valid for the life of the program.
struct WildlifeActor {
  std::string id;  // the slot identity; a tow boat adds ":tow"
  std::string_view kind;
  std::string_view name;
  int64_t species = -1;  // index of `kind` in WildLifeContent::SPECIES
  engine::Vec2 pos;
  engine::Vec2 home;
  engine::Vec2 velocity;
  double heading = 0.0;
  double radius = 0.0;
  double scale = 1.0;
  double health = 1.0;
  double max_health = 1.0;
  ActorState state = ActorState::Cruise;
  bool hostile = false;
  double phase = 0.0;
  double timer = 0.0;
  double cooldown = 0.0;
  std::string target;  // owner id of the attack's target
  double telegraph = 0.0;
  engine::Vec2 attack_from;
  engine::Vec2 attack_end;
  OwnerTimes seen;    // seconds each shark has been in sight during the windup
  OwnerTimes struck;  // sharks already hit by the current charge
  std::string_view color;
  // Towed skier only ("" / nullopt otherwise).
  std::string tow_id;
  std::optional<double> tow_direction;
  std::optional<engine::Vec2> tow_from;
  // Towing jet ski only ("" otherwise).
  std::string tow_partner;

  const SpeciesRow& row() const { return WildLifeContent::SPECIES[static_cast<size_t>(species)]; }
  // The snapshot row: every key but `seen` and `struck`, vectors as [x, y].
  engine::Json to_json() const;
  // A received row, checked and clamped: nullopt for a kind outside the
  // catalogue, an id that is not text, or a vector that is not two finite
  // numbers. Name, colour, radius, maximum health, hostility and scale come
  // from the catalogue.
  static std::optional<WildlifeActor> from_json(const engine::Json& row);

  // What a received row says, before any check: texts are views into the
  // row, and what the row lacks keeps the value a missing key reads as.
  struct Received {
    std::string_view id;
    std::string_view kind;
    engine::Vec2 pos;
    engine::Vec2 home;
    engine::Vec2 velocity;
    engine::Vec2 attack_from;
    engine::Vec2 attack_end;
    std::optional<engine::Vec2> tow_from;
    double health = 0.0;
    double heading = 0.0;
    double phase = 0.0;
    double telegraph = 0.0;
    double timer = 0.0;
    double cooldown = 0.0;
    std::string_view state;
    std::string_view target;
    std::string_view tow_id;
    std::string_view tow_partner;
    std::optional<double> tow_direction;
  };
  // The same checks and clamps as from_json, on values already read.
  static std::optional<WildlifeActor> from_received(const Received& row);
};

struct WildlifeShot {
  int64_t id = 0;
  AttackKind kind = AttackKind::Ink;  // harpoon, ink or orb
  engine::Vec2 pos;
  engine::Vec2 velocity;
  double heading = 0.0;
  double radius = 0.65;
  double life = 2.4;
  double damage = 0.0;
  std::string cause;   // the shooter's name
  std::string source;  // the shooter's id
  OwnerTimes seen;     // the shooter's sight clocks when it fired
  bool water = false;  // ink lives only under the water surface

  // The snapshot row: every key but `seen`, vectors as [x, y].
  engine::Json to_json() const;
  // The row's keys, put into any record with engine::JsonRecord's put and
  // put_point: one field list for the tree and the text.
  template <typename Record>
  void put_fields(Record& out) const {
    out.put("id", id);
    out.put("kind", attack_text(kind));
    out.put_point("pos", pos);
    out.put_point("velocity", velocity);
    out.put("heading", heading);
    out.put("radius", radius);
    out.put("life", life);
    out.put("damage", damage);
    out.put("cause", cause);
    out.put("source", source);
    out.put("water", water);
  }
  // A received row, checked and clamped; nullopt for an unknown kind, an id
  // that is not a whole number, or a bad vector.
  static std::optional<WildlifeShot> from_json(const engine::Json& row);
};

struct WildlifeEvent {
  std::string_view type = "damaged";
  std::string owner;
  double damage = 0.0;
  std::string cause;
  engine::Vec2 pos;

  engine::Json to_json() const;
};

struct WildlifeReward {
  std::string id;
  std::string kind;
  std::string name;
  double food = 0.0;
  int64_t points = 0;
  std::string owner;
  engine::Vec2 pos;
  bool hostile = false;

  engine::Json to_json() const;
};

// One shark handed to `update`: its owner id ("solo" or a room player id) and
// the shark, in the order sharks are served. A null shark counts as absent.
struct WildlifeHunter {
  std::string_view owner;
  SharkController* shark = nullptr;
};

class WildLife {
 public:
  static constexpr size_t ACTOR_LIMIT = 80;
  static constexpr size_t PROJECTILE_LIMIT = 24;
  static constexpr double SECTOR_SIZE = 52.0;
  static constexpr double BAND_SIZE = 28.0;
  static constexpr double MAX_SWEEP = 6.0;

  static constexpr double MAX_STEP = 0.25;
  static constexpr double POPULATION_PERIOD = 1.1;
  static constexpr double PRUNE_X = 115.0;
  static constexpr double PRUNE_Y = 78.0;
  static constexpr double SLOT_COOLDOWN = 85.0;
  static constexpr double BITE_INTERVAL = 0.2;
  static constexpr double BITE_CLOCK_LIFE = 8.0;
  static constexpr double SIGHT_RANGE = 27.0;
  static constexpr double SIGHT_NEEDED = 0.45;
  static constexpr double WINDUP_TIME = 1.05;
  static constexpr double LANE_LOCK = 0.5;
  static constexpr double CHARGE_TIME = 0.9;
  static constexpr double RECOVER_CHARGE = 2.2;
  static constexpr double RECOVER_SHOT = 2.8;
  static constexpr double RECOVER_CALLED_OFF = 1.3;
  static constexpr double COOLDOWN_AFTER_RECOVERY = 0.7;
  static constexpr double DAMAGE_CAP = 54.0;
  static constexpr double SHOT_LIFE = 2.4;
  static constexpr double TOW_GAP = 7.0;
  static constexpr double TOW_ROAM = 75.0;

  static constexpr engine::Vec2 NO_MOUTH{std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::infinity()};

  struct SlotCooldown {
    std::string id;
    double until = 0.0;
  };
  using BiteClock = BiteClocks::Clock;
  struct LivingShark {
    std::string owner;
    SharkController* shark = nullptr;
  };

  // ---- fields ----
  const CoastData* world = nullptr;
  std::vector<WildlifeActor> actors;      // at most 80, in spawn order
  std::vector<WildlifeShot> projectiles;  // at most 24
  double elapsed = 0.0;
  double population_clock = 2.0;
  bool read_only = false;

  // Internals, public for the crew code and tests.
  engine::Rect2 _view;
  std::vector<SlotCooldown> _cooldowns;
  BiteClocks _bite_clock;  // when each owner last bit each actor
  int64_t _projectile_sequence = 0;
  int64_t _population_cursor = 0;

  WildLife();

  // Binds the coast and clears everything; a host simulation again.
  void initialize(const CoastData& coast);

  // One step. The returned events stay valid until the next call.
  const std::vector<WildlifeEvent>& update(double dt, std::span<const WildlifeHunter> players,
                                           engine::Rect2 visible_rect = {});
  const std::vector<WildlifeEvent>& update(double dt, std::initializer_list<WildlifeHunter> players,
                                           engine::Rect2 visible_rect = {}) {
    return update(dt, std::span<const WildlifeHunter>(players.begin(), players.size()), visible_rect);
  }

  // Whether a bite now would reach at least one actor (bite clocks ignored).
  bool can_bite(engine::Vec2 mouth, double radius, double growth, engine::Vec2 previous_mouth = NO_MOUTH) const;
  // Hurts every actor in the bite; returns the rewards of those it killed, in
  // the reverse order of the actor list, and removes them.
  std::vector<WildlifeReward> bite(engine::Vec2 mouth, double radius, SharkController* shark, std::string_view owner,
                                   engine::Vec2 previous_mouth = NO_MOUTH);

  engine::Json snapshot() const;
  // Replaces the state with a received snapshot, trusting nothing in it, and
  // makes this a read-only replica until the next `initialize`.
  void apply_snapshot(const engine::Json& state);
  // The same from records a reader already took from the wire, each checked,
  // in the host's order and within the limits: a repeated id is dropped.
  void apply_replica(std::vector<WildlifeActor> received_actors, std::vector<WildlifeShot> received_shots,
                     double received_elapsed);

  // ---- building blocks (also used by tests) ----
  // The actor a slot spawns, before any placement test.
  static WildlifeActor make_actor(std::string_view identity, std::string_view kind, engine::Vec2 point, double facing,
                                  double roll);
  // The same into a fresh actor, every field but the id; false for a kind
  // outside the catalogue (the actor left as it was).
  static bool fill_actor(WildlifeActor& a, std::string_view kind, engine::Vec2 point, double facing, double roll);
  // Formats "layer:cell:band:slot" into the buffer; returns the view of it.
  static std::string_view slot_identity(std::span<char> buffer, std::string_view layer, int64_t cell, int64_t band,
                                        int64_t slot);
  static int64_t slot_seed(std::string_view layer, int64_t cell, int64_t band, int64_t slot);
  static double slot_roll(int64_t seed);
  // min(54, the kind's damage + 3 x the danger tier at the point).
  static double damage_value(const SpeciesRow& row, engine::Vec2 point);

  // Tries one spawn slot for the shark at p; true when something spawned.
  bool spawn_slot(std::string_view layer, int64_t cell, int64_t band, int64_t slot, engine::Vec2 p);
  void populate();
  void prune();
  void sync_tows();

  // The living sharks of the current step.
  std::span<const LivingShark> living() const { return {players_.data(), player_count_}; }
  const WildlifeActor* find_actor(std::string_view id) const;
  bool slot_cooling(std::string_view id) const;
  std::optional<double> bite_clock(std::string_view owner, std::string_view actor) const;

 private:
  WildlifeActor* find_actor_mut(std::string_view id);
  void rebuild_living(std::span<const WildlifeHunter> players);
  bool view_has_area() const { return _view.width > 0.0 && _view.height > 0.0; }
  bool line_clear(Habitat habitat, engine::Vec2 a, engine::Vec2 b) const;
  bool eligible(const WildlifeActor& actor, const LivingShark& shark) const;
  const LivingShark* nearest_target(const WildlifeActor& actor) const;
  std::optional<engine::Vec2> shore_edge(engine::Vec2 point, double radius, double reach, double& facing) const;
  bool try_spawn_tow(WildlifeActor& skier, double facing, double roll);
  void wander(WildlifeActor& actor, double dt, bool may_flee);
  void run_hostile(WildlifeActor& actor, double dt);
  void cruise(WildlifeActor& actor, double dt);
  void recover(WildlifeActor& actor, double seconds);
  void fire(WildlifeActor& actor);
  void move_projectiles(double dt);
  void hurt(const LivingShark& target, double amount, std::string_view cause, engine::Vec2 point, bool heavy);
  void detach_skier(WildlifeActor& skier);
  bool in_bite(const WildlifeActor& actor, engine::Vec2 from, engine::Vec2 to, double radius, double growth) const;
  void set_cooldown(std::string_view id, double until);
  // Keeps the heap storage of a leaving actor's texts for the next spawn.
  void retire(WildlifeActor& actor);
  // Writes text into field, taking a kept storage when field's own is too
  // small: ids longer than a string's inline room do not allocate again.
  void take_text(std::string& field, std::string_view text);

  double width_ = 6000.0;
  double sky_ceiling_ = 260.0;
  std::vector<LivingShark> players_;  // grows to the largest crew seen; player_count_ in use
  size_t player_count_ = 0;
  std::vector<WildlifeEvent> events_;
  std::vector<std::string> spare_texts_;  // storage of retired actors' long texts
};

}  // namespace tavrik
