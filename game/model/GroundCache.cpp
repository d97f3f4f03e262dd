#include "game/model/GroundCache.h"

namespace tavrik {

void GroundCache::prepare() {
  index_.assign(CAPACITY, 0u);
  ring_.assign(static_cast<size_t>(LIMIT), Entry{});
  cursor_ = 0;
  count_ = 0;
}

void GroundCache::clear() {
  index_.clear();
  ring_.clear();
  cursor_ = 0;
  count_ = 0;
}

uint32_t GroundCache::store(double x, double height, uint64_t hash, size_t free_slot) {
  const auto r = static_cast<size_t>(cursor_);
  uint32_t* index = index_.data();
  if (count_ >= LIMIT) {
    // Full: forget the oldest entry, the one in the cursor's ring slot. Its
    // index slot is the first in its run that names this ring slot.
    const uint64_t old_hash = hash_of(ring_[r].x);
    const uint32_t old_slot = tag_of(old_hash) | static_cast<uint32_t>(r);
    size_t j = home_of(old_hash);
    while (index[j] != old_slot) j = (j + 1) & MASK;
    unlink(j);
    // The unlinking may have opened a slot earlier in x's run.
    free_slot = home_of(hash);
    while (index[free_slot] != 0) free_slot = (free_slot + 1) & MASK;
  } else {
    ++count_;
  }
  ring_[r] = Entry{x, height};
  index[free_slot] = tag_of(hash) | static_cast<uint32_t>(r);
  cursor_ = (cursor_ + 1) % LIMIT;
  return static_cast<uint32_t>(r);
}

void GroundCache::unlink(size_t i) {
  uint32_t* index = index_.data();
  // Backward-shift deletion keeps every probe run unbroken.
  size_t j = i;
  for (;;) {
    j = (j + 1) & MASK;
    const uint32_t slot = index[j];
    if (slot == 0) break;
    const size_t home = slot_home(slot);
    // The entry at j may move to i unless its home lies cyclically in (i, j].
    const bool stays = (i <= j) ? (i < home && home <= j) : (i < home || home <= j);
    if (!stays) {
      index[i] = slot;
      i = j;
    }
  }
  index[i] = 0;
}

size_t GroundCache::find(double x) const {
  const uint64_t hash = hash_of(x);
  const uint32_t tag = tag_of(hash);
  for (size_t i = home_of(hash); index_[i] != 0; i = (i + 1) & MASK) {
    const uint32_t slot = index_[i];
    if ((slot & ~SLOT_RING) == tag && ring_[slot & SLOT_RING].x == x) return i;
  }
  return CAPACITY;
}

bool GroundCache::contains(double x) const {
  if (index_.empty() || !std::isfinite(x)) return false;
  return find(x + 0.0) != CAPACITY;
}

}  // namespace tavrik
