#pragma once
// Helpers the HUD's frame sources share (the element tree's layout and its
// refresh): the guardian of a depths record, showing an element on a rule.
#include "engine/data/Json.h"
#include "engine/ui/Control.h"

namespace tavrik {

// The guardian named by a depths record, or an empty object.
inline const engine::Json& boss_of(const engine::Json& depths) {
  static const engine::Json none = engine::Json::object();
  const engine::Json* b = engine::find_key(depths, "boss");
  return b && b->is_object() ? *b : none;
}

inline void show_if(engine::ui::Control* c, bool v) {
  if (c && c->is_visible() != v) c->set_visible(v);
}

}  // namespace tavrik
