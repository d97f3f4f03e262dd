/*
 * Builds the interface's common look: style boxes, a theme and ready-made widgets. panel() is the
 * base to which card() and _button_style() add borders, and both the theme and the overrides on
 * single widgets draw on these. label() and meter() return an owned widget for the caller to
 * place, while the factories that take a parent hand the widget over and return a raw pointer to
 * it. Without a parent the new widget is destroyed and the result is null, so callers who may pass
 * null have to check it.
 */
#include "game/interface/OceanUI.h"

#include "engine/ui/PanelContainer.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanOrnament.h"

namespace tavrik {

using engine::Vec2;
using engine::ui::Button;
using engine::ui::Color;
using engine::ui::Side;
using engine::ui::StyleBox;
using engine::ui::Theme;

namespace {
constexpr Color WHITE{1, 1, 1, 1};

// Keeps the concrete widget type, so callers get a typed pointer back. It is a view only: the
// parent holds the ownership.
template <class T>
T* append(engine::Node* parent, std::unique_ptr<T> child) {
  if (!parent) return nullptr;  // nothing to own it: dropped
  return parent->add_child(std::move(child));
}

// The four push-button boxes of a given left margin.
void set_button_boxes(Button* b, double left) {
  // These four colour pairs repeat the theme's Button boxes, since only the left margin differs. A
  // palette change has to be made in both places. The focus box is not overridden and still comes
  // from the theme.
  b->add_theme_stylebox_override("normal", OceanUI::_button_style(Color::hex(0x133646), Color::hex(0x397382), left));
  b->add_theme_stylebox_override("hover", OceanUI::_button_style(Color::hex(0x1b4f5c), OceanUI::TEAL, left));
  b->add_theme_stylebox_override("pressed", OceanUI::_button_style(Color::hex(0x0c2835), OceanUI::GOLD, left));
  b->add_theme_stylebox_override("disabled", OceanUI::_button_style(Color::hex(0x122934), Color::hex(0x314754), left));
}
}  // namespace

StyleBox OceanUI::panel(Color color, double radius, double margin) {
  StyleBox b;
  b.bg_color = color;
  b.corner_radius = radius;
  b.set_content_margin_all(margin);
  return b;
}

// The top border is twice as thick as the others, and the shadow falls 3 units downwards.
StyleBox OceanUI::card(Color color, double margin) {
  StyleBox b = panel(color, 3.0, margin);
  b.border_color = Color::hex(0x315767);
  b.set_border_width(Side::Left, 1);
  b.set_border_width(Side::Right, 1);
  b.set_border_width(Side::Bottom, 1);
  b.set_border_width(Side::Top, 2);
  b.shadow_color = Color(0.0f, 0.01f, 0.02f, 0.2f);
  b.shadow_size = 3;
  b.shadow_offset = Vec2(0, 3);
  return b;
}

// panel() first sets all four margins to 13, then left and right are replaced, so the order
// matters; top and bottom keep 13. The left margin is a parameter so that a button can reserve
// room for an icon.
StyleBox OceanUI::_button_style(Color color, Color edge, double left) {
  StyleBox b = panel(color, 3.0, 13.0);
  b.set_content_margin(Side::Left, left);
  b.set_content_margin(Side::Right, 17);
  b.border_color = edge;
  b.set_border_width(Side::Left, 3);
  b.set_border_width(Side::Top, 1);
  b.set_border_width(Side::Right, 1);
  b.set_border_width(Side::Bottom, 2);
  return b;
}

// Each call builds a new theme, so a caller who wants one shared look should keep the pointer and
// reuse it.
engine::ui::ThemePtr OceanUI::ocean_theme() {
  auto t = std::make_shared<Theme>();
  t->set_default_font_size(19);
  t->set_color("Label", "font_color", PAPER);
  t->set_color("Label", "font_shadow_color", Color(0.0f, 0.035f, 0.05f, 0.7f));
  t->set_constant("Label", "shadow_offset_x", 0);
  t->set_constant("Label", "shadow_offset_y", 1);
  for (const char* type : {"Button", "CheckButton", "CheckBox", "OptionButton", "MenuButton"}) {
    t->set_color(type, "font_color", PAPER);
    t->set_color(type, "font_focus_color", WHITE);
    t->set_color(type, "font_hover_color", WHITE);
    t->set_color(type, "font_pressed_color", GOLD);
    t->set_color(type, "font_disabled_color", Color::hex(0x77929d));
    t->set_constant(type, "h_separation", 10);
  }
  t->set_stylebox("Button", "normal", _button_style(Color::hex(0x133646), Color::hex(0x397382)));
  t->set_stylebox("Button", "hover", _button_style(Color::hex(0x1b4f5c), TEAL));
  t->set_stylebox("Button", "pressed", _button_style(Color::hex(0x0c2835), GOLD));
  t->set_stylebox("Button", "disabled", _button_style(Color::hex(0x122934), Color::hex(0x314754)));
  // The fill is fully transparent, so only the gold outline adds to the widget's own look. The
  // expand margin equals the border width, which puts the outline around the widget instead of
  // over its edge.
  StyleBox focus = panel(Color(0, 0, 0, 0), 3.0, 0.0);
  focus.border_color = GOLD;
  focus.set_border_width_all(2);
  focus.set_expand_margin_all(2);
  for (const char* type : {"Button", "OptionButton", "CheckBox", "CheckButton", "LineEdit", "HSlider"})
    t->set_stylebox(type, "focus", focus);
  t->set_stylebox("PanelContainer", "panel", card(Color(0.027f, 0.09f, 0.14f, 0.98f), 22));
  t->set_stylebox("ModalDialog", "panel", card(DEEP, 20));
  t->set_stylebox("ProgressBar", "background", panel(Color::hex(0x163542), 2, 0));
  t->set_stylebox("ProgressBar", "fill", panel(TEAL, 2, 0));
  t->set_stylebox("TooltipPanel", "panel", card(Color::hex(0x0b2633), 12));
  t->set_color("TooltipLabel", "font_color", PAPER);
  t->set_stylebox("VScrollBar", "scroll", panel(Color::hex(0x102a37), 2, 5));
  t->set_stylebox("VScrollBar", "grabber", panel(Color::hex(0x477c83), 2, 5));
  t->set_stylebox("VScrollBar", "grabber_highlight", panel(TEAL, 2, 5));
  t->set_stylebox("VScrollBar", "grabber_pressed", panel(GOLD, 2, 5));
  t->set_stylebox("LineEdit", "normal", _button_style(Color::hex(0x091f2c), Color::hex(0x426f7c), 14));
  t->set_stylebox("LineEdit", "read_only", _button_style(Color::hex(0x102632), Color::hex(0x314754), 14));
  t->set_color("LineEdit", "font_color", PAPER);
  t->set_color("LineEdit", "font_placeholder_color", MUTED);
  t->set_color("LineEdit", "caret_color", GOLD);
  t->set_color("LineEdit", "selection_color", Color::hex(0x28645f));
  t->set_stylebox("HSlider", "slider", panel(Color::hex(0x173b48), 2, 4));
  t->set_stylebox("HSlider", "grabber_area", panel(TEAL.darkened(0.35f), 2, 4));
  t->set_stylebox("HSlider", "grabber_area_highlight", panel(TEAL, 2, 4));
  t->set_constant("VBoxContainer", "separation", 12);
  t->set_constant("HBoxContainer", "separation", 12);
  return t;
}

// Size and colour are set on the label itself and so take precedence over the theme, while the
// text shadow still comes from the theme.
std::unique_ptr<engine::ui::Label> OceanUI::label(std::string text, int font_size, Color tint, bool wrap) {
  auto l = std::make_unique<engine::ui::Label>(std::move(text));
  l->add_theme_font_size_override("font_size", font_size);
  l->add_theme_color_override("font_color", tint);
  l->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  l->set_autowrap(wrap);
  return l;
}

Button* OceanUI::button(std::string text, Callback callback, engine::Node* parent) {
  auto b = std::make_unique<Button>(std::move(text));
  b->set_custom_minimum_size({0, 48});
  b->set_cursor_shape(engine::ui::CursorShape::PointingHand);
  // An empty callback is not connected, so a button can be made without one and wired up later
  // through pressed.
  if (callback) b->pressed.connect(std::move(callback));
  return append(parent, std::move(b));
}

// Accepts null so that accent_button() can pass on the result of button() unchecked when there is
// no parent.
void OceanUI::_accent(Button* b, double left) {
  if (!b) return;
  b->add_theme_stylebox_override("normal", _button_style(GOLD, Color::hex(0xffdd91), left));
  b->add_theme_stylebox_override("hover", _button_style(Color::hex(0xffdb8e), PAPER, left));
  b->add_theme_stylebox_override("pressed", _button_style(Color::hex(0xd7a64f), Color::hex(0xfff0bb), left));
  b->add_theme_stylebox_override("disabled", _button_style(Color::hex(0x5e6255), Color::hex(0x7b806b), left));
  // Each of these states needs the override: the theme's hover and focus text is white and its
  // pressed text gold, which would hardly show on a gold box.
  for (const char* c : {"font_color", "font_hover_color", "font_pressed_color", "font_focus_color"})
    b->add_theme_color_override(c, INK);
  b->add_theme_color_override("font_disabled_color", Color::hex(0xb9c0af));
}

Button* OceanUI::accent_button(std::string text, Callback callback, engine::Node* parent) {
  Button* b = button(std::move(text), std::move(callback), parent);
  _accent(b, 17);
  return b;
}

Button* OceanUI::action_button(std::string_view kind, std::string text, Callback callback, engine::Node* parent,
                               bool accent) {
  Button* b = button(std::move(text), std::move(callback), parent);
  // The code below dereferences b, unlike accent_button(), so a missing parent has to end here.
  if (!b) return nullptr;
  b->set_custom_minimum_size({0, 52});
  b->set_alignment(engine::ui::HAlign::Left);
  // Both branches use a left margin of 49. The icon placed below ends at 36, so the text starts 13
  // units after it.
  if (accent) _accent(b, 49);
  else set_button_boxes(b, 49);
  // The button is the parent here and was checked above, so the glyph is used without a null test.
  OceanHUDGlyph* g = glyph(kind, accent ? INK : TEAL, b);
  // Left and right are measured from the button's left edge, top and bottom from its middle. The
  // icon is thus 22 x 22 and stays vertically centred at any height: in a button 52 high it spans
  // 15 to 37.
  g->set_anchor(Side::Left, 0.0);
  g->set_anchor(Side::Right, 0.0);
  g->set_anchor(Side::Top, 0.5);
  g->set_anchor(Side::Bottom, 0.5);
  g->set_offset(Side::Left, 14);
  g->set_offset(Side::Right, 36);
  g->set_offset(Side::Top, -11);
  g->set_offset(Side::Bottom, 11);
  return b;
}

std::unique_ptr<engine::ui::ProgressBar> OceanUI::meter(Color tint) {
  auto m = std::make_unique<engine::ui::ProgressBar>("Meter");
  m->set_show_percentage(false);
  m->set_custom_minimum_size({110, 10});
  m->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  // Only the fill is overridden, so the track behind it keeps the theme's background.
  m->add_theme_stylebox_override("fill", panel(tint, 2, 0));
  return m;
}

// Sets no minimum size: the caller has to anchor the glyph or give it a size, since a glyph of
// zero size draws nothing.
OceanHUDGlyph* OceanUI::glyph(std::string_view kind, Color tint, engine::Node* parent) {
  auto g = std::make_unique<OceanHUDGlyph>();
  g->set_kind(std::string(kind));
  g->set_tint(tint);
  g->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  return append(parent, std::move(g));
}

OceanHUDGlyph* OceanUI::illustration(std::string_view kind, Color tint, engine::Node* parent, double extent) {
  auto g = std::make_unique<OceanHUDGlyph>();
  g->set_kind(std::string(kind));
  g->set_tint(tint);
  g->set_illustrated(true);
  g->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  const double side = extent > 24.0 ? extent : 24.0;  // a NaN extent takes the smallest size too
  g->set_custom_minimum_size({side, side});
  // Shrinking on both axes keeps a container from stretching the square badge.
  g->set_h_size_flags(engine::ui::SizeShrinkCenter);
  g->set_v_size_flags(engine::ui::SizeShrinkCenter);
  return append(parent, std::move(g));
}

// Returns the label inside the badge rather than the box, so that the caller can change the text
// later.
engine::ui::Label* OceanUI::badge(engine::Node* parent, std::string text, Color tint) {
  auto box = std::make_unique<engine::ui::PanelContainer>("Badge");
  box->set_clamp_to_canvas(false);
  box->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  StyleBox s = panel(tint.with_alpha(0.09f), 2, 0);
  s.set_content_margin(Side::Left, 9);
  s.set_content_margin(Side::Right, 9);
  s.set_content_margin(Side::Top, 5);
  s.set_content_margin(Side::Bottom, 5);
  s.border_color = tint.with_alpha(0.8f);
  s.set_border_width(Side::Left, 2);
  box->add_theme_stylebox_override("panel", s);
  box->set_h_size_flags(engine::ui::SizeShrinkBegin);
  // Taken before the box is moved away. Moving the unique_ptr does not move the box itself, so the
  // pointer stays valid while the box lives.
  engine::ui::Label* l = box->add_child(label(std::move(text), 11, tint));
  // Without a parent the box is destroyed together with its label, so returning l would leave a
  // dangling pointer.
  if (!append(parent, std::move(box))) return nullptr;
  return l;
}

engine::ui::HBoxContainer* OceanUI::section_heading(std::string_view kind, std::string title, engine::Node* parent) {
  auto row = std::make_unique<engine::ui::HBoxContainer>("SectionHeading");
  row->add_theme_constant_override("separation", 10);
  // The row is still owned here and only lent as a parent. The icon goes in before the title
  // because the order of children sets the order from left to right.
  OceanHUDGlyph* g = glyph(kind, TEAL, row.get());
  g->set_custom_minimum_size({25, 25});
  g->set_v_size_flags(engine::ui::SizeShrinkCenter);
  auto t = label(std::move(title), 18, PAPER, true);
  // The title takes the width that the icon leaves, which gives its wrapping a width to work with.
  t->set_h_size_flags(engine::ui::SizeExpandFill);
  row->add_child(std::move(t));
  return append(parent, std::move(row));
}

OceanOrnament* OceanUI::ornament(engine::Node* parent, std::string_view kind, Color tint) {
  auto o = std::make_unique<OceanOrnament>();
  o->set_kind(std::string(kind));
  o->set_tint(tint);
  o->set_anchors_and_offsets_full_rect();
  OceanOrnament* added = append(parent, std::move(o));
  // Moved to the front of the child list so that siblings are drawn over it. A non-null result
  // also proves that parent is not null.
  if (added) parent->move_child(added, 0);
  return added;
}

// The button has no text, so the description is shown as its tooltip instead.
Button* OceanUI::icon_button(std::string_view kind, std::string description, Callback callback, engine::Node* parent) {
  Button* b = button("", std::move(callback), parent);
  if (!b) return nullptr;
  b->set_custom_minimum_size({52, 52});
  b->set_tooltip_text(std::move(description));
  const Color edge = Color::hex(0x397382);
  // Three states are overridden, with no left margin as there is no text to indent; the disabled
  // box still comes from the theme.
  b->add_theme_stylebox_override("normal", _button_style(Color(0.02f, 0.08f, 0.13f, 0.9f), edge, 0));
  b->add_theme_stylebox_override("hover", _button_style(Color::hex(0x1d5062), edge, 0));
  b->add_theme_stylebox_override("pressed", _button_style(Color::hex(0x123c4a), edge, 0));
  OceanHUDGlyph* g = glyph(kind, PAPER, b);
  // An inset of 13 on each side leaves the icon 26 x 26 in a button of the minimum size, and it
  // grows with the button.
  g->set_anchors_and_offsets_full_rect(13);
  return b;
}

}  // namespace tavrik
