/*
 * Shows a panel at the centre of the canvas and registers it with the window as a modal until it
 * is closed. The open flag makes close() act once per popup.
 */
#include "engine/ui/ModalDialog.h"

#include <cmath>
#include <functional>

#include "engine/ui/UiWindow.h"

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"ModalDialog"};

// Searches depth first in child order; a hidden control is skipped with everything below it.
Control* first_focusable(Control* c) {
  for (const auto& ch : c->children()) {
    auto* k = dynamic_cast<Control*>(ch.get());
    if (!k || !k->is_visible()) continue;
    if (k->focus_mode() == FocusMode::All) return k;
    if (Control* f = first_focusable(k)) return f;
  }
  return nullptr;
}
}  // namespace

ModalDialog::ModalDialog(std::string name) : PanelContainer(std::move(name)) { hide(); }

std::span<const std::string_view> ModalDialog::theme_types() const { return TYPES; }

void ModalDialog::popup_centered() {
  show();
  open_ = true;
  set_anchor(Side::Left, 0.5);
  set_anchor(Side::Top, 0.5);
  set_anchor(Side::Right, 0.5);
  set_anchor(Side::Bottom, 0.5);
  // All four edges meet at the canvas centre, and the panel grows from there both ways to its
  // size.
  for (Side side : {Side::Left, Side::Top, Side::Right, Side::Bottom}) set_offset(side, 0.0);
  set_grow_both(true);
  if (UiWindow* w = ui_window()) {
    w->push_modal(this);
    // Layout runs before focus is given, so the controls already have their places.
    w->layout_now();
    if (Control* f = first_focusable(this)) f->grab_focus();
  }
}

void ModalDialog::_layout_children() { PanelContainer::_layout_children(); }

void ModalDialog::close() {
  if (!open_) return;
  // Cleared before the signal, so a handler that calls close() again returns at once.
  open_ = false;
  hide();
  if (UiWindow* w = ui_window()) w->remove_modal(this);
  closed.emit();
}

void ModalDialog::_exit_tree() {
  open_ = false;
  PanelContainer::_exit_tree();
}

void ModalDialog::draw(Canvas& canvas) {
  if (UiWindow* w = ui_window(); w && dim_.a > 0.0f) {
    const Vec2 g = global_position();
    // Drawing is in local coordinates, so a dialog at (300, 200) starts the dimming at (-300,
    // -200) to cover the canvas.
    canvas.draw_rect({-g.x, -g.y, w->canvas_size().x, w->canvas_size().y}, dim_);
  }
  PanelContainer::draw(canvas);
}

void ModalDialog::gui_input(const InputEvent& event) {
  if (event.is<MouseButtonEvent>() || event.is<MouseMotionEvent>() || event.is<TouchEvent>()) accept_event();
}

}  // namespace engine::ui
