/*
 * Turns mouse, touch, wheel, key and pad input into values of a horizontal range, and draws the
 * track, its filled part and the grabber. A drag lasts from drag_started to drag_ended while
 * dragging_ is set; a touch drag records its index in finger_, and mouse motion is obeyed only
 * while that is negative. value_at and draw use the same inset of one grabber radius at each end,
 * so they must change together.
 */
#include "engine/ui/HSlider.h"

#include <cmath>

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"HSlider"};
}

HSlider::HSlider(std::string name) : Range(std::move(name)) { set_focus_mode(FocusMode::All); }

std::span<const std::string_view> HSlider::theme_types() const { return TYPES; }

Vec2 HSlider::_content_minimum_size() const {
  const StyleBox* track = get_theme_stylebox("slider");
  const double h = std::fmax(grabber_radius() * 2.0, track ? track->minimum_size().y : 0.0);
  // Four radii of width leave the grabber's centre two radii of travel.
  return {grabber_radius() * 4.0, h};
}

// With radius 8 and width 116 the travel is 100, so x 33 gives a quarter of the range: 50 of 0 to
// 200, before snapping. Positions past either end are clamped, and a slider with no travel gives
// its minimum.
double HSlider::value_at(double x) const {
  const double r = grabber_radius();
  const double span = size().x - 2.0 * r;
  const double t = span > 0.0 ? clampd((x - r) / span, 0.0, 1.0) : 0.0;
  return snapped(min_value() + t * (max_value() - min_value()));
}

void HSlider::end_drag() {
  // A release without a drag emits nothing.
  if (!dragging_) return;
  dragging_ = false;
  finger_ = -1;
  // Emitted last, so handlers find the drag already over; the argument says whether the value
  // differs from the one at the start.
  drag_ended.emit(value() != drag_start_value_);
}

void HSlider::gui_input(const InputEvent& event) {
  if (!editable_) return;
  // Handlers of drag_started may delete the slider, so self is tested after the signal before the
  // value is touched.
  Handle<HSlider> self(this);
  if (const auto* b = event.as<MouseButtonEvent>()) {
    if (b->button != MouseButton::Left) return;
    accept_event();
    if (b->pressed) {
      dragging_ = true;
      drag_start_value_ = value();
      drag_started.emit();
      if (self.get()) set_value(value_at(b->position.x));
    } else {
      end_drag();
    }
    return;
  }
  if (const auto* m = event.as<MouseMotionEvent>()) {
    if (dragging_ && finger_ < 0) {
      set_value(value_at(m->position.x));
      accept_event();
    }
    return;
  }
  if (const auto* t = event.as<TouchEvent>()) {
    // Accepted for every finger, though only the one that began the drag can move or end it.
    accept_event();
    if (t->pressed && !dragging_) {
      dragging_ = true;
      finger_ = t->index;
      drag_start_value_ = value();
      drag_started.emit();
      if (self.get()) set_value(value_at(t->position.x));
    } else if (!t->pressed && t->index == finger_) {
      end_drag();
    }
    return;
  }
  if (const auto* d = event.as<TouchDragEvent>()) {
    if (dragging_ && d->index == finger_) {
      set_value(value_at(d->position.x));
      accept_event();
    }
    return;
  }
  if (const auto* w = event.as<MouseWheelEvent>()) {
    // A purely horizontal scroll is left unaccepted. Otherwise the value moves one step per event,
    // however large the delta.
    if (w->delta.y == 0.0) return;
    set_value(value() + (w->delta.y > 0 ? step() : -step()));
    accept_event();
    return;
  }
  if (const auto* k = event.as<KeyEvent>()) {
    if (!k->pressed) return;
    if (k->key == Key::Left || k->key == Key::Right) {
      set_value(value() + (k->key == Key::Right ? step() : -step()));
      accept_event();
    }
    return;
  }
  if (const auto* p = event.as<PadButtonEvent>()) {
    if (!p->pressed) return;
    if (p->button == PadButton::DpadLeft || p->button == PadButton::DpadRight) {
      set_value(value() + (p->button == PadButton::DpadRight ? step() : -step()));
      accept_event();
    }
  }
}

void HSlider::draw(Canvas& canvas) {
  const double r = grabber_radius();
  const StyleBox* track = get_theme_stylebox("slider");
  const double th = track ? std::fmax(4.0, track->minimum_size().y) : 4.0;
  // Centred vertically, with the top rounded down to a whole pixel.
  const Rect tr(0.0, std::floor((size().y - th) * 0.5), size().x, th);
  if (track) canvas.draw_style_box(*track, tr);
  // The reverse of value_at: ratio 0.25 with radius 8 and width 116 puts the centre at 33.
  const double gx = r + ratio() * std::fmax(0.0, size().x - 2.0 * r);
  const bool hot = is_hovered() || dragging_;
  if (const StyleBox* fill = get_theme_stylebox(hot ? "grabber_area_highlight" : "grabber_area"))
    canvas.draw_style_box(*fill, {tr.x, tr.y, gx, tr.h});
  const Color g = get_theme_color(hot ? "grabber_highlight_color" : "grabber_color");
  canvas.draw_circle({gx, size().y * 0.5}, r * 0.8, g);
}

void HSlider::draw_over(Canvas& canvas) {
  if (!has_focus()) return;
  if (const StyleBox* f = get_theme_stylebox("focus")) canvas.draw_style_box(*f, local_rect());
}

}  // namespace engine::ui
