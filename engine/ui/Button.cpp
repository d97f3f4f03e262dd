/*
 * Turns pointer, touch and accept input into presses, keeps the toggle state in step with the
 * button's group, and draws the result. gui_input and accept_pressed both lead to press, which
 * changes state through set_state before it emits pressed. Because a receiver may free the button,
 * code that continues after an emit holds a Handle to itself and checks it before touching
 * members. Drawing derives its colour and box from draw_mode.
 */
#include "engine/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Font.h"

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"Button"};
}

// The group holds handles rather than owning pointers, so buttons that have been destroyed are
// left out here.
std::vector<Button*> ButtonGroup::buttons() const {
  std::vector<Button*> out;
  for (const auto& h : members_)
    if (Button* b = h.get()) out.push_back(b);
  return out;
}

Button* ButtonGroup::pressed_button() const {
  for (Button* b : buttons())
    if (b->is_pressed()) return b;
  return nullptr;
}

Button::Button(std::string text, std::string name) : Control(std::move(name)), text_(std::move(text)) {
  set_focus_mode(FocusMode::All);
  set_cursor_shape(CursorShape::PointingHand);
}

Button::~Button() = default;

std::span<const std::string_view> Button::theme_types() const { return TYPES; }

void Button::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  update_minimum_size();
}

void Button::set_icon(ImagePtr icon) {
  icon_ = std::move(icon);
  update_minimum_size();
}

void Button::set_disabled(bool on) {
  disabled_ = on;
  // Dropping the hold means that a release arriving after the button was disabled and enabled
  // again does not press it.
  if (on) holding_ = false;
}

void Button::set_button_group(ButtonGroupPtr group) {
  // Leaving the old group also sweeps out handles whose buttons are gone.
  if (group_) std::erase_if(group_->members_, [this](const Handle<Button>& h) { return !h.get() || h.get() == this; });
  group_ = std::move(group);
  if (group_) {
    group_->members_.emplace_back(this);
    // Joining a group forces toggle mode, without which set_pressed does nothing. Leaving the
    // group does not turn it off again.
    toggle_mode_ = true;
  }
}

void Button::set_state(bool on, bool notify) {
  // An unchanged state emits nothing and leaves the group alone.
  if (on == pressed_) return;
  // Set before the others are released, so their toggled receivers already see this button as
  // pressed.
  pressed_ = on;
  Handle<Button> self(this);
  if (on && group_) {
    // The others are switched off with on false, so their own set_state skips this block and the
    // calls do not bounce back.
    for (Button* other : group_->buttons()) {
      if (other == this || !other->pressed_) continue;
      if (notify) other->set_pressed(false);
      else other->set_pressed_no_signal(false);
      if (!self.get()) return;
    }
  }
  if (notify && toggle_mode_) toggled.emit(on);
}

void Button::set_pressed(bool on) {
  if (!toggle_mode_) return;
  set_state(on, true);
}

void Button::set_pressed_no_signal(bool on) {
  if (!toggle_mode_) return;
  set_state(on, false);
}

// Emits in a fixed order: toggled, then pressed, then the group's pressed.
void Button::press() {
  if (disabled_) return;
  Handle<Button> self(this);
  // A local copy, because group_ disappears with the button if a receiver frees it.
  ButtonGroupPtr group = group_;
  if (toggle_mode_) {
    // In a group without allow_unpress, pressing the active button again leaves it on but still
    // emits pressed.
    if (pressed_ && group && !group->allow_unpress) {
      // Stays pressed; the press still counts.
    } else {
      set_state(!pressed_, true);
      if (!self.get()) return;
    }
  }
  pressed.emit();
  if (group && self.get()) group->pressed.emit(this);
}

bool Button::accept_pressed() {
  if (disabled_) return false;
  press();
  return true;
}

void Button::gui_input(const InputEvent& event) {
  if (const auto* b = event.as<MouseButtonEvent>()) {
    if (b->button != MouseButton::Left) return;
    // Accepted before the disabled check, so a disabled button still consumes left clicks.
    accept_event();
    if (disabled_) return;
    Handle<Button> self(this);
    if (b->pressed) {
      holding_ = true;
      button_down.emit();
      return;
    }
    if (!holding_) return;
    holding_ = false;
    // Worked out before button_up is emitted, since local_rect needs a living button.
    const bool inside = local_rect().has_point(b->position);
    button_up.emit();
    if (self.get() && inside) press();
    return;
  }
  if (const auto* t = event.as<TouchEvent>()) {
    accept_event();
    if (disabled_) return;
    Handle<Button> self(this);
    if (t->pressed) {
      holding_ = true;
      finger_ = t->index;
      button_down.emit();
      return;
    }
    // Only the finger that started the hold can end it; other touches are accepted but change
    // nothing.
    if (!holding_ || t->index != finger_) return;
    holding_ = false;
    finger_ = -1;
    const bool inside = local_rect().has_point(t->position);
    button_up.emit();
    if (self.get() && inside) press();
    return;
  }
  if (event.is<MouseMotionEvent>()) accept_event();
}

Button::DrawMode Button::draw_mode() const {
  // The order sets the priority: disabled hides everything else, and a held or toggled button
  // looks pressed even while hovered.
  if (disabled_) return DrawMode::Disabled;
  if (holding_ || pressed_) return DrawMode::Pressed;
  if (is_hovered()) return DrawMode::Hover;
  return DrawMode::Normal;
}

Color Button::current_font_color() const {
  switch (draw_mode()) {
    case DrawMode::Disabled:
      return get_theme_color("font_disabled_color");
    case DrawMode::Pressed:
      return get_theme_color("font_pressed_color");
    case DrawMode::Hover:
      return get_theme_color("font_hover_color");
    case DrawMode::Normal:
      break;
  }
  // Focus changes the text colour only in the normal state; the other states returned above.
  return has_focus() ? get_theme_color("font_focus_color") : get_theme_color("font_color");
}

const StyleBox* Button::current_box() const {
  switch (draw_mode()) {
    case DrawMode::Disabled:
      return get_theme_stylebox("disabled");
    case DrawMode::Pressed:
      return get_theme_stylebox("pressed");
    case DrawMode::Hover:
      return get_theme_stylebox("hover");
    case DrawMode::Normal:
      break;
  }
  return get_theme_stylebox("normal");
}

Vec2 Button::_content_minimum_size() const {
  const int size = get_theme_font_size("font_size");
  const Font& f = Font::get();
  // Rounded up to whole pixels so that the text fits in the room draw_content later compares it
  // with.
  double w = text_.empty() ? 0.0 : std::ceil(f.measure(text_, size));
  double h = text_.empty() ? 0.0 : std::ceil(f.line_height(size));
  if (icon_ && icon_->is_valid()) {
    w += icon_->width + (text_.empty() ? 0.0 : double(get_theme_constant("h_separation")));
    h = std::fmax(h, double(icon_->height));
  }
  w += _extra_left() + _extra_right();
  // The normal box is used in every state, here and for the content area in draw, so the size and
  // the text position do not shift on hover or press.
  const StyleBox* box = get_theme_stylebox("normal");
  const Vec2 m = box ? box->minimum_size() : Vec2{};
  return {w + m.x, h + m.y};
}

void Button::draw_content(Canvas& canvas, const Rect& area) {
  const int size = get_theme_font_size("font_size");
  const Font& f = Font::get();
  const double sep = double(get_theme_constant("h_separation"));
  const bool has_icon = icon_ && icon_->is_valid();
  const double icon_w = has_icon ? icon_->width : 0.0;
  std::string shown = text_;
  // Text gets what remains after the icon and its gap, and is shortened with an ellipsis when
  // wider than that.
  const double room = std::fmax(0.0, area.w - icon_w - (has_icon && !text_.empty() ? sep : 0.0));
  if (!shown.empty() && f.measure(shown, size) > room) shown = TextLayout::ellipsize(f, shown, size, room);
  const double text_w = shown.empty() ? 0.0 : f.measure(shown, size);
  const double total = icon_w + (has_icon && !shown.empty() ? sep : 0.0) + text_w;
  double x = area.x;
  if (align_ == HAlign::Center) x = area.x + std::floor((area.w - total) * 0.5);
  else if (align_ == HAlign::Right) x = area.x + area.w - total;
  if (has_icon) {
    const double ih = icon_->height;
    canvas.draw_image(icon_, {x, area.y + std::floor((area.h - ih) * 0.5), icon_w, ih});
    x += icon_w + (shown.empty() ? 0.0 : sep);
  }
  if (!shown.empty()) {
    const double lh = f.line_height(size);
    // Centres the line and then moves down to the baseline: a 30 high area, line height 20 and
    // ascent 15 give 5 + 15 = 20 below the top.
    const double base = area.y + std::round((area.h - lh) * 0.5 + f.ascent(size));
    canvas.draw_text({x, base}, shown, size, current_font_color());
  }
}

void Button::draw(Canvas& canvas) {
  const StyleBox* box = current_box();
  if (box && !flat_) canvas.draw_style_box(*box, local_rect());
  const StyleBox* normal = get_theme_stylebox("normal");
  Rect area = normal ? normal->content_rect(local_rect()) : local_rect();
  area.x += _extra_left();
  area.w = std::fmax(0.0, area.w - _extra_left() - _extra_right());
  draw_content(canvas, area);
}

void Button::draw_over(Canvas& canvas) {
  if (!has_focus() || disabled_) return;
  if (const StyleBox* f = get_theme_stylebox("focus")) canvas.draw_style_box(*f, local_rect());
}

}  // namespace engine::ui
