#pragma once
// The wildlife's clocks kept per shark owner (an owner is "solo" or a room
// player id, so crew sharks never share a clock):
//
// - OwnerTimes: one number per owner on an actor or a shot (how long each
//   shark has been in sight of a windup, which sharks a charge already hit).
// - BiteClocks: when each owner last bit each actor. A bite lands on an actor
//   at most once per interval for one owner, while another owner's bite in the
//   same step still counts; clocks fall away once nobody has used them for a
//   while, so the list stays as short as the recent bites.
//
// Both keep insertion order and hold at most one entry per key.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrik {

// A small map from owner id to seconds (sight clocks, sharks struck by a
// charge). Up to eight owners live inline, so copying and refilling it never
// allocates for a crew of normal size with short owner ids.
class OwnerTimes {
 public:
  static constexpr size_t INLINE_OWNERS = 8;

  OwnerTimes() = default;
  // A copy takes only the inline entries in use: the view copies every
  // actor's clocks each update, and the idle slots' texts are never read.
  OwnerTimes(const OwnerTimes& other);
  OwnerTimes& operator=(const OwnerTimes& other);
  OwnerTimes(OwnerTimes&&) noexcept = default;
  OwnerTimes& operator=(OwnerTimes&&) noexcept = default;
  ~OwnerTimes() = default;

  // The owner's value, or the fallback when the owner has none.
  double get(std::string_view owner, double fallback = 0.0) const;
  bool contains(std::string_view owner) const;
  void set(std::string_view owner, double seconds);
  // set(owner, get(owner) + seconds) with one search of the owners.
  void add(std::string_view owner, double seconds);
  void clear();
  size_t size() const { return count_ + extra_.size(); }
  bool empty() const { return size() == 0; }
  std::string_view owner_at(size_t i) const;
  double seconds_at(size_t i) const;

 private:
  struct Entry {
    std::string owner;
    double seconds = 0.0;
  };
  Entry* find(std::string_view owner);
  const Entry* find(std::string_view owner) const;
  // A new entry for an owner that has none.
  void insert(std::string_view owner, double seconds);

  std::array<Entry, INLINE_OWNERS> inline_{};
  size_t count_ = 0;
  std::vector<Entry> extra_;
};

// The last bite of each owner on each actor, by the wildlife's own clock.
class BiteClocks {
 public:
  struct Clock {
    std::string owner;
    std::string actor;
    double time = 0.0;
  };

  // When the owner last bit the actor, or nullopt when no clock is kept.
  std::optional<double> last_bite(std::string_view owner, std::string_view actor) const;
  // A bite by the owner on the actor at `now`: it lands, and the clock is set
  // to `now`, unless the owner's last bite on that actor came less than
  // `interval` before. An owner without a clock always lands.
  bool try_bite(std::string_view owner, std::string_view actor, double now, double interval);
  // Drops the clocks whose last bite is more than `life` before `now`.
  void prune(double now, double life);
  void clear() { clocks_.clear(); }
  bool empty() const { return clocks_.empty(); }
  size_t size() const { return clocks_.size(); }

 private:
  Clock* find(std::string_view owner, std::string_view actor);

  std::vector<Clock> clocks_;
};

}  // namespace tavrik
