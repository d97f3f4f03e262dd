/*
 * Gives each object an id from one table of slots. Construction claims a slot, retiring bumps its
 * generation and hands the slot on for reuse, and lookup matches only the current generation.
 */
#include "engine/core/Object.h"

#include <vector>

namespace engine {
namespace {

struct Registry {
  struct Entry {
    Object* object = nullptr;
    uint32_t generation = 1;
  };
  std::vector<Entry> entries;
  std::vector<uint32_t> free_slots;
  size_t live = 0;
};

// Never destroyed: objects may outlive static destruction order.
Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

}  // namespace

Object::Object() {
  Registry& r = registry();
  uint32_t index;
  if (!r.free_slots.empty()) {
    index = r.free_slots.back();
    r.free_slots.pop_back();
  } else {
    index = static_cast<uint32_t>(r.entries.size());
    r.entries.push_back({});
  }
  Registry::Entry& e = r.entries[index];
  e.object = this;
  id_ = {index, e.generation};
  ++r.live;
}

Object::~Object() { retire_object_id(); }

void Object::retire_object_id() {
  // An id retired ahead of destruction comes through here again from the destructor; the null id
  // left behind keeps the slot from being listed as free twice.
  if (id_.is_null()) return;
  Registry& r = registry();
  Registry::Entry& e = r.entries[id_.index];
  e.object = nullptr;
  ++e.generation;
  // After 4294967295 the counter wraps to 0, the null generation, so it skips to 1.
  if (e.generation == 0) e.generation = 1;
  r.free_slots.push_back(id_.index);
  --r.live;
  id_ = {};
}

Object* Object::from_id(ObjectId id) {
  if (id.is_null()) return nullptr;
  Registry& r = registry();
  if (id.index >= r.entries.size()) return nullptr;
  const Registry::Entry& e = r.entries[id.index];
  return e.generation == id.generation ? e.object : nullptr;
}

size_t Object::live_count() { return registry().live; }

}  // namespace engine
