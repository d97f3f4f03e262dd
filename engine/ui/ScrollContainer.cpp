/*
 * Shows one child through a clipped window and moves it up by the scroll offset. Layout measures
 * the child and sets content_h_ and max_scroll_; scrolling, the bar's geometry and input all work
 * from those two values, so they reflect the last layout. Every scroll request ends in
 * set_scroll(), which clamps and moves the child without a new measurement. Focus changes that
 * arrive while a layout is pending are held in pending_visible_ and handled at the end of the next
 * one.
 */
#include "engine/ui/ScrollContainer.h"

#include <cmath>

#include "engine/ui/UiWindow.h"

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"ScrollContainer", "Container"};
}

ScrollContainer::ScrollContainer(std::string name) : Container(std::move(name)) {
  set_clip_contents(true);
  set_mouse_filter(MouseFilter::Stop);
}

std::span<const std::string_view> ScrollContainer::theme_types() const { return TYPES; }

// The first visible child that is a Control is the content. Further children are neither measured
// nor moved here.
Control* ScrollContainer::content() const {
  for (const auto& ch : children()) {
    auto* k = dynamic_cast<Control*>(ch.get());
    if (k && k->is_visible()) return k;
  }
  return nullptr;
}

Vec2 ScrollContainer::_content_minimum_size() const {
  // Never scrolls sideways, so the content's width is its minimum; any height will do.
  const Control* c = content();
  // The bar's width is always included, even while no bar shows, so the content still gets its
  // minimum width once one appears. A negative theme constant counts as 0.
  const double bar = std::fmax(0.0, double(get_theme_constant("scrollbar_width")));
  return {c ? c->minimum_size().x + bar : 0.0, 0.0};
}

void ScrollContainer::set_scroll(double y) {
  if (!std::isfinite(y)) return;
  // Before the first layout max_scroll_ is 0, so any earlier request ends up at 0.
  const double clamped = clampd(y, 0.0, max_scroll_);
  if (clamped == scroll_) return;
  scroll_ = clamped;
  place_content();
}

void ScrollContainer::place_content() {
  if (Control* c = content()) {
    c->set_rect({0.0, -scroll_, c->size().x, c->size().y});
  }
}

void ScrollContainer::_layout_children() {
  Control* c = content();
  const Vec2 s = size();
  if (!c) {
    max_scroll_ = scroll_ = 0.0;
    return;
  }
  const double bar = std::fmax(0.0, double(get_theme_constant("scrollbar_width")));
  double w = s.x;
  double h = c->minimum_height_for_width(w);
  // Height is first tried at full width. If it overflows, the content is measured again beside the
  // bar, since a narrower width can make it taller: in a 200x100 area with a 10 wide bar, 120 at
  // width 200 may become 130 at 190, giving a max_scroll_ of 30.
  if (h > s.y) {
    w = std::fmax(0.0, s.x - bar);
    h = c->minimum_height_for_width(w);
  }
  if (c->v_size_flags() & SizeFill) h = std::fmax(h, s.y);
  content_h_ = h;
  max_scroll_ = std::fmax(0.0, h - s.y);
  scroll_ = clampd(scroll_, 0.0, max_scroll_);
  fit_child_in_rect(c, {0.0, -scroll_, w, h});
  if (Control* p = pending_visible_.get()) {
    // Cleared before the call so the request is served once. It has to wait until here because it
    // needs the new positions and the new max_scroll_.
    pending_visible_.reset();
    ensure_control_visible(p);
  }
}

void ScrollContainer::ensure_control_visible(const Control* target) {
  Control* c = content();
  if (!c || !target || !is_ancestor_of(target)) return;
  // Measured from the content's origin, which moves with the scroll, so the current offset cancels
  // out.
  const double top = target->global_position().y - c->global_position().y;
  const double bottom = top + target->size().y;
  const double view = size().y;
  double s = scroll_;
  // With a view of 100 at scroll 0, a target from 150 to 180 gives 80. One from 150 to 300 first
  // gives 200, then the top test pulls it back to 150; the order lets the top win.
  if (bottom > s + view) s = bottom - view;
  if (top < s) s = top;
  set_scroll(s);
}

void ScrollContainer::_descendant_focused(Control* c) {
  if (!follow_focus_) return;
  UiWindow* w = ui_window();
  if (w && w->layout_pending()) {
    pending_visible_ = Handle<Control>(c);  // placed by the next pass
    return;
  }
  ensure_control_visible(c);
}

Rect ScrollContainer::bar_rect() const {
  const double bar = std::fmax(0.0, double(get_theme_constant("scrollbar_width")));
  return {size().x - bar, 0.0, bar, size().y};
}

Rect ScrollContainer::grabber_rect() const {
  const Rect b = bar_rect();
  if (!(content_h_ > 0.0)) return b;
  // The grabber's share of the bar equals the visible share of the content, but at least 16 high.
  // A view of 100 over content of 400 gives 25, leaving a travel of 75; scroll 150 of 300 puts it
  // at 37.5.
  const double h = std::fmax(16.0, b.h * std::fmin(1.0, size().y / content_h_));
  const double travel = b.h - h;
  const double y = max_scroll_ > 0.0 ? travel * scroll_ / max_scroll_ : 0.0;
  return {b.x, b.y + y, b.w, h};
}

void ScrollContainer::draw_over(Canvas& canvas) {
  if (!scroll_bar_visible()) return;
  if (const StyleBox* track = get_theme_stylebox_of("VScrollBar", "scroll")) canvas.draw_style_box(*track, bar_rect());
  const bool over = is_hovered() && grabber_rect().has_point(ui_window()->mouse_position() - global_position());
  const char* name = dragging_bar_ ? "grabber_pressed" : over ? "grabber_highlight" : "grabber";
  if (const StyleBox* g = get_theme_stylebox_of("VScrollBar", name)) canvas.draw_style_box(*g, grabber_rect());
}

void ScrollContainer::gui_input(const InputEvent& event) {
  if (const auto* w = event.as<MouseWheelEvent>()) {
    // The event is left unaccepted when there is nothing to scroll.
    if (max_scroll_ <= 0.0 || w->delta.y == 0.0) return;
    set_scroll(scroll_ - w->delta.y * wheel_step_);
    accept_event();
    return;
  }
  if (const auto* d = event.as<TouchDragEvent>()) {
    if (max_scroll_ <= 0.0) return;
    set_scroll(scroll_ - d->relative.y);
    accept_event();
    return;
  }
  if (const auto* b = event.as<MouseButtonEvent>()) {
    if (b->button != MouseButton::Left) return;
    if (b->pressed && scroll_bar_visible() && bar_rect().has_point(b->position)) {
      dragging_bar_ = true;
      drag_from_ = b->position.y;
      drag_scroll_ = scroll_;
      const Rect g = grabber_rect();
      if (!g.has_point(b->position)) {
        // A click on the track pages toward it.
        set_scroll(scroll_ + (b->position.y < g.y ? -size().y : size().y));
        // Paging moved the content, so the drag's starting scroll is taken again; otherwise the
        // first motion would jump back to the old position.
        drag_scroll_ = scroll_;
      }
      accept_event();
    } else if (!b->pressed && dragging_bar_) {
      dragging_bar_ = false;
      accept_event();
    }
    return;
  }
  if (const auto* m = event.as<MouseMotionEvent>()) {
    if (!dragging_bar_) return;
    const Rect b = bar_rect();
    const double travel = b.h - grabber_rect().h;
    // Worked out from the press point, not from the previous motion, so dragging past an end and
    // back adds no drift. With a travel of 75 and max_scroll_ 300, 10 pixels scroll by 40.
    if (travel > 0.0) set_scroll(drag_scroll_ + (m->position.y - drag_from_) * max_scroll_ / travel);
    accept_event();
  }
}

}  // namespace engine::ui
