#pragma once
// Small helpers shared by the files that define the shell's members (its
// start-up, the hunt's loading, the menu, the dialogs and the den). Not part
// of the shell's interface: only those files include it.
#include <cstdio>
#include <string>
#include <utility>

#include "engine/data/Json.h"
#include "engine/core/Node.h"
#include "engine/ui/Control.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiTypes.h"
#include "game/interface/OceanUI.h"
#include "game/model/VoyageSave.h"

namespace tavrik::boot_parts {

inline std::string fmt(const char* pattern, long long a) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, a);
  return buf;
}

inline std::string fmt(const char* pattern, long long a, long long b) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, a, b);
  return buf;
}

inline std::string fmt(const char* pattern, long long a, long long b, long long c) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, a, b, c);
  return buf;
}

inline long long coins_of(const VoyageSave& profile) { return engine::whole_or(profile.state, "coins", 0); }

inline engine::ui::Label* add_label(engine::Node* parent, std::string text, int size, engine::ui::Color tint,
                                    LabelWrap wrap = LabelWrap::SingleLine) {
  return parent->add_child(OceanUI::label(std::move(text), size, tint, wrap == LabelWrap::Words));
}

// Overrides are written only when they change: each write re-measures the
// branch and would ask for another layout pass.
inline void set_font(engine::ui::Control* c, int size) {
  if (c && !(c->has_theme_font_size_override("font_size") && c->get_theme_font_size("font_size") == size))
    c->add_theme_font_size_override("font_size", size);
}

inline void full_rect(engine::ui::Control* c) { c->set_anchors_and_offsets_full_rect(); }

inline bool setting_of(const VoyageSave& profile, const char* key, bool fallback) {
  const engine::Json* settings = engine::find_key(profile.state, "settings");
  return settings ? engine::bool_or(*settings, key, fallback) : fallback;
}

}  // namespace tavrik::boot_parts
