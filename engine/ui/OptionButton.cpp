/*
 * Keeps a list of items and shows the selected one as the button's text. A press builds a
 * full-canvas PopupList in its own layer under the tree root and pushes it as a modal. The popup
 * reads items and colours from its owner through a handle, and reports a click, touch or key back
 * through choose(). That call closes the popup, returns focus to the button and emits
 * item_selected only when the selection changed.
 */
#include "engine/ui/OptionButton.h"

#include <cmath>

#include "engine/ui/CanvasLayer.h"
#include "engine/ui/Font.h"
#include "engine/ui/UiWindow.h"

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"OptionButton", "Button"};
constexpr std::string_view POPUP_TYPES[] = {"PopupList"};
constexpr int POPUP_LAYER = 1000;
}  // namespace

OptionButton::OptionButton(std::string name) : Button({}, std::move(name)) {
  set_alignment(HAlign::Left);
  self_press_ = pressed.connect([this] { show_popup(); });
}

// The popup hangs under the tree root, not under this button, so it has to be closed here.
OptionButton::~OptionButton() { close_popup(); }

std::span<const std::string_view> OptionButton::theme_types() const { return TYPES; }

void OptionButton::add_item(std::string text, int id) {
  // A negative id becomes the item's index, as the size is read before the item is added.
  items_.push_back({std::move(text), id < 0 ? int(items_.size()) : id});
  // With nothing selected, adding an item selects the first one.
  if (selected_ < 0) select(0);
  update_minimum_size();
}

void OptionButton::clear_items() {
  items_.clear();
  selected_ = -1;
  set_text({});
}

void OptionButton::select(int index) {
  if (index < 0 || size_t(index) >= items_.size()) {
    selected_ = -1;
    set_text({});
    return;
  }
  selected_ = index;
  set_text(items_[size_t(index)].text);
}

Vec2 OptionButton::_content_minimum_size() const {
  Vec2 m = Button::_content_minimum_size();
  const int size = get_theme_font_size("font_size");
  double widest = 0.0;
  for (const auto& it : items_) widest = std::fmax(widest, Font::get().measure(it.text, size));
  const double own = text().empty() ? 0.0 : Font::get().measure(text(), size);
  // Reserves room for the widest item, so selecting another does not resize the button: if the
  // widest is 120 and the current text 80, 40 is added.
  if (widest > own) m.x += std::ceil(widest - own);
  return m;
}

void OptionButton::show_popup() {
  // Does nothing while a popup is open, with no items, or outside the tree.
  if (popup_.is_valid() || items_.empty() || !is_inside_tree()) return;
  UiWindow* w = ui_window();
  if (!w) return;
  const Rect g = global_rect();
  const StyleBox* box = get_theme_stylebox_of("PopupList", "panel");
  const Vec2 m = box ? box->minimum_size() : Vec2{};
  int ih = 30;
  // The nearest themed ancestor that defines the constant wins.
  for (const Node* n = this; n; n = n->parent()) {
    const auto* c = dynamic_cast<const Control*>(n);
    if (c && c->theme())
      if (const int* v = c->theme()->constant("PopupList", "item_height")) {
        ih = *v;
        break;
      }
  }
  if (ih == 30)
    if (const int* v = Theme::toolkit_default().constant("PopupList", "item_height")) ih = *v;
  const Vec2 cs = w->canvas_size();
  Rect list(g.x, g.y + g.h, g.w, double(ih) * double(items_.size()) + m.y);
  if (list.h > cs.y) list.h = cs.y;
  // A list that would pass the canvas bottom opens above the button. On a canvas 600 high, a
  // button at y 560 with height 30 and a list of 160 would end at 750, so the list moves to 400.
  if (list.y + list.h > cs.y) list.y = std::fmax(0.0, g.y - list.h);
  auto layer = std::make_unique<CanvasLayer>(POPUP_LAYER, "PopupLayer");
  auto popup = std::make_unique<PopupList>(this, list);
  popup->set_theme(nullptr);
  PopupList* p = layer->add_child(std::move(popup));
  // The popup inherits this button's look through an explicit copy of its theme chain.
  for (const Node* n = this; n; n = n->parent()) {
    const auto* c = dynamic_cast<const Control*>(n);
    if (c && c->theme()) {
      p->set_theme(c->theme());
      break;
    }
  }
  tree()->root()->add_child(std::move(layer));
  // A handle rather than a pointer, so the button can tell when the popup no longer exists.
  popup_ = Handle<PopupList>(p);
  w->push_modal(p);
  w->layout_now();
  p->grab_focus();
}

void OptionButton::close_popup() {
  PopupList* p = popup_.get();
  // Reset first, so the button counts as closed at once and a repeated call finds nothing to do.
  popup_.reset();
  if (!p) return;
  Node* layer = p->parent();
  if (UiWindow* w = p->ui_window()) w->remove_modal(p);
  // Freeing the layer takes the popup with it. It is queued because this can run from inside the
  // popup's own gui_input.
  if (layer) layer->queue_free();
  else p->queue_free();
}

void OptionButton::choose(int index) {
  Handle<OptionButton> self(this);
  close_popup();
  grab_focus();
  // An index of -1 closes the popup and leaves the selection as it was.
  if (index < 0 || size_t(index) >= items_.size()) return;
  // Compared before select() overwrites selected_.
  const bool changed = index != selected_;
  select(index);
  if (changed && self.get()) item_selected.emit(index);
}

void OptionButton::draw(Canvas& canvas) {
  Button::draw(canvas);
  const StyleBox* normal = get_theme_stylebox("normal");
  const Rect inner = normal ? normal->content_rect(local_rect()) : local_rect();
  const double cx = inner.x + inner.w - 7.0, cy = size().y * 0.5;
  const Vec2 arrow[3] = {{cx - 5.0, cy - 2.5}, {cx + 5.0, cy - 2.5}, {cx, cy + 3.5}};
  canvas.draw_polygon(arrow, get_theme_color("arrow_color"));
}

PopupList::PopupList(OptionButton* owner, Rect list_rect) : Control("PopupList"), owner_(owner), list_(list_rect) {
  // Filling the canvas lets the overlay receive clicks outside the list, and lets the list's
  // canvas rectangle be used as a local one.
  set_anchors_and_offsets_full_rect();
  set_focus_mode(FocusMode::All);
  hovered_ = owner ? owner->selected() : -1;
}

std::span<const std::string_view> PopupList::theme_types() const { return POPUP_TYPES; }

double PopupList::item_height() const {
  const int v = get_theme_constant("item_height");
  // Never 0 or less, because item_at divides by it.
  return v > 0 ? v : 30;
}

int PopupList::item_at(Vec2 p) const {
  OptionButton* o = owner_.get();
  if (!o) return -1;
  const StyleBox* box = get_theme_stylebox("panel");
  const Rect inner = box ? box->content_rect(list_) : list_;
  if (!inner.has_point(p)) return -1;
  // With rows of 30 starting at y 100, a point at 165 gives 65 / 30, so row 2. Space below the
  // last row gives -1.
  const int i = int((p.y - inner.y) / item_height());
  return i >= 0 && size_t(i) < o->item_count() ? i : -1;
}

void PopupList::draw(Canvas& canvas) {
  OptionButton* o = owner_.get();
  if (!o) return;
  const StyleBox* box = get_theme_stylebox("panel");
  if (box) canvas.draw_style_box(*box, list_);
  const Rect inner = box ? box->content_rect(list_) : list_;
  // Font size and text colours come from the button, so the list matches it.
  const int size = o->get_theme_font_size("font_size");
  const Font& f = Font::get();
  const double ih = item_height();
  canvas.push_clip(list_);
  for (size_t i = 0; i < o->item_count(); ++i) {
    const Rect row(inner.x, inner.y + ih * double(i), inner.w, ih);
    if (int(i) == hovered_)
      if (const StyleBox* h = get_theme_stylebox("hover")) canvas.draw_style_box(*h, row);
    const Color c =
        int(i) == o->selected() ? o->get_theme_color("font_pressed_color") : o->get_theme_color("font_color");
    canvas.draw_text({row.x + 8.0, row.y + std::round((ih - f.line_height(size)) * 0.5 + f.ascent(size))},
                     o->item_text(i), size, c);
  }
  canvas.pop_clip();
}

void PopupList::gui_input(const InputEvent& event) {
  // Every event is taken, so none that arrives here is passed on.
  accept_event();
  OptionButton* o = owner_.get();
  if (const auto* m = event.as<MouseMotionEvent>()) {
    hovered_ = item_at(m->position);
    return;
  }
  if (const auto* b = event.as<MouseButtonEvent>()) {
    // The choice is made on release; outside the rows the index is -1, which just closes the list.
    if (b->pressed) return;
    const int i = item_at(b->position);
    if (o) o->choose(i);
    else queue_free();
    return;
  }
  if (const auto* t = event.as<TouchEvent>()) {
    if (t->pressed) return;
    if (o) o->choose(item_at(t->position));
    return;
  }
  if (const auto* k = event.as<KeyEvent>()) {
    if (!k->pressed || !o) return;
    const int n = int(o->item_count());
    // Down wraps at the end: with 3 items, 2 goes to 0, and -1 (no highlight) also goes to 0. Up
    // adds n first, so 0 goes to 2 rather than below zero.
    if (k->key == Key::Down) hovered_ = n > 0 ? (hovered_ + 1) % n : -1;
    else if (k->key == Key::Up) hovered_ = n > 0 ? (hovered_ + n - 1) % n : -1;
    else if (k->key == Key::Escape) o->choose(-1);
    else if (k->key == Key::Enter || k->key == Key::KpEnter || k->key == Key::Space) o->choose(hovered_);
    return;
  }
}

// Chooses the highlighted row, and reports the press as handled even if the button is gone.
bool PopupList::accept_pressed() {
  if (OptionButton* o = owner_.get()) o->choose(hovered_);
  return true;
}

}  // namespace engine::ui
