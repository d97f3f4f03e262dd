/*
 * Keeps theme items in one map per item kind, keyed by "type/name", and builds the toolkit's
 * default theme from literals. Setters write to a map and then raise a counter that all themes
 * share, while the const getters return a pointer into the map, or null for a missing item, and
 * leave the counter alone. Lookup matches one exact type name, so walking type names, ancestors
 * and the default theme is left to the caller. The default theme is built on its first use and is
 * const from then on.
 */
#include "engine/ui/Theme.h"

namespace engine::ui {
namespace {
// One count for every theme: a change to any of them makes values cached from the others look
// stale too.
uint64_t g_generation = 1;

// M deduces as const or plain, so the same helper serves the const getters and stylebox_mut(). The
// result points into a map node, which later insertions leave in place; do not keep it past an
// assignment to the theme or its destruction.
template <class M>
auto* find_in(M& map, const std::string& k) {
  auto it = map.find(k);
  return it == map.end() ? nullptr : &it->second;
}

// The margin is the content margin on all four sides. The focus boxes pass a transparent fill and
// a border of 1, which leaves just an outline.
StyleBox flat(Color fill, double margin, Color border = TRANSPARENT, double border_width = 0.0, double radius = 2.0) {
  StyleBox b;
  b.bg_color = fill;
  b.corner_radius = radius;
  b.set_content_margin_all(margin);
  b.border_color = border;
  b.set_border_width_all(border_width);
  return b;
}

// Each setter below also raises the generation, so the first call of toolkit_default() moves the
// counter by many steps.
Theme build_default() {
  Theme t;
  t.set_default_font_size(16);
  const Color text{0.88f, 0.88f, 0.88f, 1.0f};
  const Color dim{0.55f, 0.55f, 0.55f, 1.0f};
  for (const char* type : {"Label", "Button", "CheckBox", "CheckButton", "OptionButton", "MenuButton", "LineEdit",
                           "TooltipLabel", "PopupList"}) {
    t.set_color(type, "font_color", text);
  }
  for (const char* type : {"Button", "CheckBox", "CheckButton", "OptionButton", "MenuButton"}) {
    t.set_color(type, "font_hover_color", WHITE);
    t.set_color(type, "font_focus_color", WHITE);
    t.set_color(type, "font_pressed_color", WHITE);
    t.set_color(type, "font_hover_pressed_color", WHITE);
    t.set_color(type, "font_disabled_color", dim);
    t.set_constant(type, "h_separation", 6);
  }
  // The offsets below are set although the shadow is transparent, so a theme that overrides just
  // this colour finds them in place.
  t.set_color("Label", "font_shadow_color", TRANSPARENT);
  t.set_constant("Label", "shadow_offset_x", 1);
  t.set_constant("Label", "shadow_offset_y", 1);
  t.set_constant("Label", "line_spacing", 2);
  t.set_stylebox("Button", "normal", flat({0.2f, 0.22f, 0.25f, 1.0f}, 6));
  t.set_stylebox("Button", "hover", flat({0.26f, 0.28f, 0.32f, 1.0f}, 6));
  t.set_stylebox("Button", "pressed", flat({0.14f, 0.15f, 0.17f, 1.0f}, 6));
  t.set_stylebox("Button", "disabled", flat({0.18f, 0.18f, 0.18f, 0.6f}, 6));
  t.set_stylebox("Button", "focus", flat(TRANSPARENT, 0, {0.9f, 0.9f, 0.9f, 0.75f}, 1));
  for (const char* type : {"CheckBox", "CheckButton", "OptionButton", "LineEdit", "HSlider"})
    t.set_stylebox(type, "focus", flat(TRANSPARENT, 0, {0.9f, 0.9f, 0.9f, 0.75f}, 1));
  t.set_color("CheckBox", "check_color", text);
  t.set_color("CheckButton", "switch_on_color", {0.4f, 0.75f, 0.7f, 1.0f});
  t.set_color("CheckButton", "switch_off_color", dim);
  t.set_color("OptionButton", "arrow_color", text);
  t.set_stylebox("PanelContainer", "panel", flat({0.12f, 0.13f, 0.15f, 1.0f}, 8));
  t.set_stylebox("Panel", "panel", flat({0.12f, 0.13f, 0.15f, 1.0f}, 0));
  t.set_stylebox("ModalDialog", "panel", flat({0.1f, 0.11f, 0.13f, 1.0f}, 12));
  t.set_stylebox("TooltipPanel", "panel", flat({0.08f, 0.08f, 0.1f, 0.95f}, 6));
  t.set_stylebox("PopupList", "panel", flat({0.1f, 0.11f, 0.13f, 1.0f}, 4));
  t.set_stylebox("PopupList", "hover", flat({0.25f, 0.3f, 0.35f, 1.0f}, 0));
  t.set_constant("PopupList", "item_height", 30);
  t.set_stylebox("ProgressBar", "background", flat({0.1f, 0.1f, 0.1f, 1.0f}, 0));
  t.set_stylebox("ProgressBar", "fill", flat({0.4f, 0.7f, 0.65f, 1.0f}, 0));
  t.set_color("ProgressBar", "font_color", text);
  t.set_stylebox("HSlider", "slider", flat({0.15f, 0.15f, 0.17f, 1.0f}, 3));
  t.set_stylebox("HSlider", "grabber_area", flat({0.4f, 0.7f, 0.65f, 1.0f}, 3));
  t.set_stylebox("HSlider", "grabber_area_highlight", flat({0.5f, 0.8f, 0.75f, 1.0f}, 3));
  t.set_color("HSlider", "grabber_color", text);
  t.set_color("HSlider", "grabber_highlight_color", WHITE);
  t.set_stylebox("VScrollBar", "scroll", flat({0.1f, 0.1f, 0.12f, 1.0f}, 3));
  t.set_stylebox("VScrollBar", "grabber", flat({0.35f, 0.35f, 0.4f, 1.0f}, 3));
  t.set_stylebox("VScrollBar", "grabber_highlight", flat({0.5f, 0.5f, 0.55f, 1.0f}, 3));
  t.set_stylebox("VScrollBar", "grabber_pressed", flat({0.65f, 0.65f, 0.7f, 1.0f}, 3));
  t.set_stylebox("LineEdit", "normal", flat({0.08f, 0.08f, 0.1f, 1.0f}, 6));
  t.set_stylebox("LineEdit", "read_only", flat({0.12f, 0.12f, 0.12f, 1.0f}, 6));
  t.set_color("LineEdit", "font_placeholder_color", dim);
  t.set_color("LineEdit", "caret_color", text);
  t.set_color("LineEdit", "selection_color", {0.3f, 0.4f, 0.6f, 1.0f});
  for (const char* type : {"BoxContainer", "VBoxContainer", "HBoxContainer"}) t.set_constant(type, "separation", 4);
  t.set_constant("GridContainer", "h_separation", 4);
  t.set_constant("GridContainer", "v_separation", 4);
  t.set_constant("FlowContainer", "h_separation", 4);
  t.set_constant("FlowContainer", "v_separation", 4);
  t.set_constant("MarginContainer", "margin_left", 0);
  t.set_constant("MarginContainer", "margin_top", 0);
  t.set_constant("MarginContainer", "margin_right", 0);
  t.set_constant("MarginContainer", "margin_bottom", 0);
  t.set_constant("ScrollContainer", "scrollbar_width", 12);
  return t;
}
}  // namespace

std::string Theme::key(std::string_view type, std::string_view name) {
  std::string k;
  // The extra byte is for the slash. "Button" and "normal" give "Button/normal"; the separator
  // keeps ("AB", "C") apart from ("A", "BC"), as long as type names hold no slash themselves.
  k.reserve(type.size() + name.size() + 1);
  k.append(type).push_back('/');
  k.append(name);
  return k;
}

void Theme::set_color(std::string_view type, std::string_view name, Color value) {
  // Adds the item or replaces it; the generation rises even when the value is the same as before.
  colors_[key(type, name)] = value;
  touch();
}
void Theme::set_constant(std::string_view type, std::string_view name, int value) {
  constants_[key(type, name)] = value;
  touch();
}
void Theme::set_font_size(std::string_view type, std::string_view name, int value) {
  font_sizes_[key(type, name)] = value;
  touch();
}
void Theme::set_stylebox(std::string_view type, std::string_view name, const StyleBox& value) {
  boxes_[key(type, name)] = value;
  touch();
}
void Theme::set_default_font_size(int size) {
  default_font_size_ = size;
  touch();
}

const Color* Theme::color(std::string_view type, std::string_view name) const {
  return find_in(colors_, key(type, name));
}
const int* Theme::constant(std::string_view type, std::string_view name) const {
  return find_in(constants_, key(type, name));
}
const int* Theme::font_size(std::string_view type, std::string_view name) const {
  return find_in(font_sizes_, key(type, name));
}
const StyleBox* Theme::stylebox(std::string_view type, std::string_view name) const {
  return find_in(boxes_, key(type, name));
}
StyleBox* Theme::stylebox_mut(std::string_view type, std::string_view name) {
  // Raised before the caller writes, and also when the item is missing. Writing later through a
  // kept pointer raises nothing, so fetch the pointer anew for each change or call touch() after
  // it.
  touch();
  return find_in(boxes_, key(type, name));
}

const Theme& Theme::toolkit_default() {
  // A function-local static is initialised once, even with several threads calling, and the
  // reference stays valid until static destruction.
  static const Theme theme = build_default();
  return theme;
}

uint64_t Theme::generation() { return g_generation; }
void Theme::touch() { ++g_generation; }

}  // namespace engine::ui
