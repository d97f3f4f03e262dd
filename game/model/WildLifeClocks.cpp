/*
 * Keeps small keyed lists that are searched from the front, with no sorting or hashing. In
 * OwnerTimes the first owners fill inline slots and later ones spill into a vector; set and add
 * call insert only after find came back empty, which keeps one entry per owner. BiteClocks stores
 * one record per owner and actor pair, stamped by try_bite and dropped by prune, both on the time
 * the caller passes in.
 */
#include "game/model/WildLifeClocks.h"

#include <algorithm>

namespace tavrik {

// ---------------------------------------------------------------------------
// OwnerTimes

OwnerTimes::OwnerTimes(const OwnerTimes& other) { *this = other; }

OwnerTimes& OwnerTimes::operator=(const OwnerTimes& other) {
  if (this == &other) return *this;
  for (size_t i = 0; i < other.count_; ++i) {
    inline_[i].owner.assign(other.inline_[i].owner);  // reuses the slot's storage
    inline_[i].seconds = other.inline_[i].seconds;
  }
  // Slots past this count may still hold old texts; lookups stop at count_, so those are never
  // read as entries.
  count_ = other.count_;
  // Must also run when only this side has extras, or its old owners would linger behind the copied
  // ones.
  if (!extra_.empty() || !other.extra_.empty()) extra_ = other.extra_;
  return *this;
}

OwnerTimes::Entry* OwnerTimes::find(std::string_view owner) {
  for (size_t i = 0; i < count_; ++i) {
    if (inline_[i].owner == owner) return &inline_[i];
  }
  for (Entry& e : extra_) {
    if (e.owner == owner) return &e;
  }
  return nullptr;
}

const OwnerTimes::Entry* OwnerTimes::find(std::string_view owner) const {
  return const_cast<OwnerTimes*>(this)->find(owner);
}

double OwnerTimes::get(std::string_view owner, double fallback) const {
  const Entry* e = find(owner);
  return e ? e->seconds : fallback;
}

bool OwnerTimes::contains(std::string_view owner) const { return find(owner) != nullptr; }

void OwnerTimes::set(std::string_view owner, double seconds) {
  if (Entry* e = find(owner)) {
    e->seconds = seconds;
    return;
  }
  insert(owner, seconds);
}

void OwnerTimes::add(std::string_view owner, double seconds) {
  if (Entry* e = find(owner)) {
    e->seconds += seconds;
    return;
  }
  insert(owner, 0.0 + seconds);  // what get's fallback plus seconds gives
}

void OwnerTimes::insert(std::string_view owner, double seconds) {
  // Entries are never removed singly, so extra_ fills only once all eight slots are taken and
  // index order stays insertion order.
  if (count_ < INLINE_OWNERS) {
    inline_[count_].owner.assign(owner);  // reuses the slot's storage
    inline_[count_].seconds = seconds;
    ++count_;
    return;
  }
  extra_.push_back({std::string(owner), seconds});
}

void OwnerTimes::clear() {
  count_ = 0;
  extra_.clear();
}

// No range check: i must be below size(). With eight inline owners, index 9 reads extra_[1].
std::string_view OwnerTimes::owner_at(size_t i) const {
  return i < count_ ? std::string_view(inline_[i].owner) : std::string_view(extra_[i - count_].owner);
}

double OwnerTimes::seconds_at(size_t i) const { return i < count_ ? inline_[i].seconds : extra_[i - count_].seconds; }

// ---------------------------------------------------------------------------
// BiteClocks

BiteClocks::Clock* BiteClocks::find(std::string_view owner, std::string_view actor) {
  for (Clock& c : clocks_) {
    if (c.owner == owner && c.actor == actor) return &c;
  }
  return nullptr;
}

std::optional<double> BiteClocks::last_bite(std::string_view owner, std::string_view actor) const {
  for (const Clock& c : clocks_) {
    if (c.owner == owner && c.actor == actor) return c.time;
  }
  return std::nullopt;
}

bool BiteClocks::try_bite(std::string_view owner, std::string_view actor, double now, double interval) {
  Clock* clock = find(owner, actor);
  if (!clock) {
    clocks_.push_back({std::string(owner), std::string(actor), now});
    return true;
  }
  // A refused bite leaves the clock alone. With interval 0.2 and a last bite at 5.0, a try at 5.1
  // fails and one at 5.25 lands.
  if (now - clock->time < interval) return false;
  clock->time = now;
  return true;
}

void BiteClocks::prune(double now, double life) {
  // A dropped clock reads as never bitten, so life must not be shorter than the interval given to
  // try_bite.
  clocks_.erase(std::remove_if(clocks_.begin(), clocks_.end(), [&](const Clock& c) { return c.time + life < now; }),
                clocks_.end());
}

}  // namespace tavrik
