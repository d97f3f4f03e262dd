/*
 * Connects a scene tree to the 2D UI: it finds the controls whose parent is not a control, lays
 * them out on a canvas scaled into the window, draws them back to front and routes input to them.
 * The constructor hooks the tree's input filter and frame signals, so events reach handle_input()
 * and a requested layout runs at the end of the frame or at the next draw(), whichever comes
 * first. Hit tests walk the drawing order in reverse. Focus, hover, captures, modals and the
 * tooltip owner are kept as handles, since signal handlers may remove controls.
 */
#include "engine/ui/UiWindow.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/CanvasLayer.h"
#include "engine/ui/Font.h"

namespace engine::ui {
namespace {

// A window made for a tree that already has one replaces its entry, so for_tree() returns the
// newest.
std::map<const SceneTree*, UiWindow*>& registry() {
  static std::map<const SceneTree*, UiWindow*> r;
  return r;
}

struct RootEntry {
  Control* control;
  int layer;
  size_t order;
};

void collect_roots(Node* n, int layer, std::vector<RootEntry>& out) {
  for (const auto& child : n->children()) {
    Node* c = child.get();
    if (auto* ctl = dynamic_cast<Control*>(c)) {
      if (dynamic_cast<Control*>(n) == nullptr) out.push_back({ctl, layer, out.size()});
      // Controls under a plain node inside a control start a root of their own.
      for (const auto& g : ctl->children())
        if (dynamic_cast<Control*>(g.get()) == nullptr) collect_roots(g.get(), layer, out);
      continue;
    }
    if (auto* cl = dynamic_cast<CanvasLayer*>(c)) {
      // A hidden layer drops its whole subtree from layout, drawing and hit tests. A visible one
      // replaces the inherited layer number instead of adding to it.
      if (!cl->is_visible()) continue;
      collect_roots(c, cl->layer(), out);
      continue;
    }
    collect_roots(c, layer, out);
  }
}

// Children in draw order (stable by z index).
void sorted_children(const Control* c, std::vector<Control*>& out) {
  out.clear();
  bool any_z = false;
  for (const auto& ch : c->children()) {
    if (auto* k = dynamic_cast<Control*>(ch.get())) {
      out.push_back(k);
      any_z = any_z || k->z_index() != 0;
    }
  }
  if (any_z)
    std::stable_sort(out.begin(), out.end(), [](Control* a, Control* b) { return a->z_index() < b->z_index(); });
}

void draw_control(Canvas& canvas, Control* c, std::vector<std::vector<Control*>>& scratch, size_t depth) {
  if (!c->is_visible()) return;
  // Hidden controls return before this push, so pushes and pops stay paired. The clip goes inside
  // the translation because local_rect() is relative to the control, and it also bounds the
  // children and draw_over().
  canvas.push_transform(Transform2D::translation(c->position()));
  const bool clip = c->clip_contents();
  if (clip) canvas.push_clip(c->local_rect());
  c->draw(canvas);
  // Siblings at one depth reuse a list. Deeper calls can grow scratch and move its elements, so no
  // reference to scratch[depth] may be held across the loop below.
  if (scratch.size() <= depth) scratch.resize(depth + 1);
  sorted_children(c, scratch[depth]);
  // Children may not change the list while drawing; copy the pointers out.
  const std::vector<Control*> kids = scratch[depth];
  for (Control* k : kids) draw_control(canvas, k, scratch, depth + 1);
  c->draw_over(canvas);
  if (clip) canvas.pop_clip();
  canvas.pop_transform();
}

// The point is relative to the control's top left corner. Children are tried in reverse drawing
// order and before their parent, so the topmost control wins; for a child at (10, 5), p (12, 9)
// becomes (2, 4). A child that sticks out of its parent can be hit unless the parent clips, and a
// parent that ignores the mouse still lets its children be hit.
Control* hit(Control* c, Vec2 p) {
  if (!c->is_visible()) return nullptr;
  const bool inside = c->local_rect().has_point(p);
  if (c->clip_contents() && !inside) return nullptr;
  std::vector<Control*> kids;
  sorted_children(c, kids);
  for (size_t i = kids.size(); i-- > 0;) {
    if (Control* h = hit(kids[i], p - kids[i]->position())) return h;
  }
  if (inside && c->mouse_filter() != MouseFilter::Ignore) return c;
  return nullptr;
}

// A null root means no modal is open, and then every node counts as inside.
bool inside_of(const Node* n, const Node* root) { return root == nullptr || n == root || root->is_ancestor_of(n); }

InputEvent localized(const InputEvent& e, Vec2 offset) {
  InputEvent out = e;
  std::visit(
      [&](auto& ev) {
        using E = std::decay_t<decltype(ev)>;
        if constexpr (requires { ev.position; }) ev.position = ev.position - offset;
        (void)sizeof(E);
      },
      out.data);
  return out;
}

InputEvent to_canvas(const InputEvent& e, const UiWindow& w) {
  InputEvent out = e;
  std::visit(
      [&](auto& ev) {
        if constexpr (requires { ev.position; }) ev.position = w.window_to_canvas(ev.position);
        if constexpr (requires { ev.relative; }) {
          // Movement is a distance, so it takes the scale but not the offset: at scale 2, 10
          // window pixels become 5 canvas units.
          const double s = w.canvas_to_window().scale_factor();
          if (s > 0.0) ev.relative = ev.relative / s;
        }
      },
      out.data);
  return out;
}

}  // namespace

UiWindow::UiWindow(SceneTree& tree) : tree_(tree) {
  registry()[&tree] = this;
  tree_.set_input_filter([this](const InputEvent& e) { return handle_input(e); });
  frame_start_ = tree_.process_frame.connect([this] { process(tree_.frame_delta()); });
  frame_end_ = tree_.frame_finished.connect([this] {
    if (layout_pending_) layout_now();
  });
}

UiWindow::~UiWindow() {
  tree_.set_input_filter({});
  auto& r = registry();
  // A newer window may have taken over the entry, and that one must stay registered.
  if (auto it = r.find(&tree_); it != r.end() && it->second == this) r.erase(it);
  // Controls still in the tree forget this window.
  std::vector<Node*> stack{tree_.root()};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* c = dynamic_cast<Control*>(n)) c->window_ = nullptr;
    for (const auto& ch : n->children()) stack.push_back(ch.get());
  }
}

UiWindow* UiWindow::for_tree(const SceneTree* tree) {
  if (!tree) return nullptr;
  auto& r = registry();
  auto it = r.find(tree);
  return it == r.end() ? nullptr : it->second;
}

// ---- window and scaling ------------------------------------------------

void UiWindow::set_window_size(int width, int height) {
  if (width == win_w_ && height == win_h_) return;
  win_w_ = width;
  win_h_ = height;
  // Listeners see the new size but the old control placement, as the layout follows.
  size_changed.emit();
  // A resize lays out at once.
  layout_now();
}

void UiWindow::set_content_scale_aspect(ContentScaleAspect a) {
  if (a == aspect_) return;
  aspect_ = a;
  ++scale_writes_;
  queue_layout();
}

void UiWindow::set_content_scale_size(int width, int height) {
  // Negative sizes become 0, and a 0 on either side turns scaling off: canvas_size() then follows
  // the window.
  width = width > 0 ? width : 0;
  height = height > 0 ? height : 0;
  if (width == base_w_ && height == base_h_) return;
  base_w_ = width;
  base_h_ = height;
  ++scale_writes_;
  layout_now();
}

Vec2 UiWindow::canvas_size() const {
  if (base_w_ > 0 && base_h_ > 0) return {double(base_w_), double(base_h_)};
  return {double(win_w_ > 0 ? win_w_ : 0), double(win_h_ > 0 ? win_h_ : 0)};
}

Transform2D UiWindow::canvas_to_window() const {
  if (!(base_w_ > 0 && base_h_ > 0) || win_w_ <= 0 || win_h_ <= 0) return {};
  const double sx = double(win_w_) / base_w_, sy = double(win_h_) / base_h_;
  if (aspect_ == ContentScaleAspect::Ignore) return Transform2D::scaling(sx, sy);
  // A 1280x720 base in a 1920x1200 window gives sx 1.5 and sy 1.667, so s is 1.5 and the offset is
  // (0, 60): equal bars above and below.
  const double s = std::fmin(sx, sy);
  return Transform2D::translation({(win_w_ - base_w_ * s) * 0.5, (win_h_ - base_h_ * s) * 0.5}) *
         Transform2D::scaling(s);
}

Vec2 UiWindow::window_to_canvas(Vec2 p) const {
  const Transform2D t = canvas_to_window();
  // The map holds scale and offset but no rotation, so each axis is undone by itself. Points in
  // the bars land outside the canvas: with scale 1.5 and offset 60, window y 0 becomes (0 - 60) /
  // 1.5 = -40.
  if (t.xx == 0.0 || t.yy == 0.0) return p;
  return {(p.x - t.ox) / t.xx, (p.y - t.oy) / t.yy};
}

// ---- layout and drawing --------------------------------------------------

std::vector<Control*> UiWindow::root_controls() const {
  std::vector<RootEntry> entries;
  collect_roots(tree_.root(), 0, entries);
  // Layer decides first, z index second, and ties keep tree order because the sort is stable. The
  // last entry is the topmost.
  std::stable_sort(entries.begin(), entries.end(), [](const RootEntry& a, const RootEntry& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    return a.control->z_index() < b.control->z_index();
  });
  std::vector<Control*> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(e.control);
  return out;
}

void UiWindow::layout_now() {
  layout_pending_ = false;
  ++layout_passes_;
  const Vec2 cs = canvas_size();
  for (Control* c : root_controls()) {
    if (!c->is_visible()) continue;
    c->apply_anchors(cs);
    c->_layout_children();
  }
  // Children that asked for another pass while being placed are placed already.
  layout_pending_ = false;
  // The canvas size may have changed, so the tooltip is fitted to its edges again.
  if (tooltip_shown_) place_tooltip();
}

void UiWindow::draw(Canvas& canvas) {
  if (layout_pending_) layout_now();
  std::vector<std::vector<Control*>> scratch;
  for (Control* c : root_controls()) draw_control(canvas, c, scratch, 0);
  if (tooltip_shown_) {
    Control* owner = tooltip_owner_.get();
    const StyleBox* box = owner ? owner->get_theme_stylebox("tooltip_panel") : nullptr;
    StyleBox fallback;
    // Without an item on the owner, the box comes from the nearest theme up the tree that has one,
    // then from the toolkit's defaults. The pointer then goes to the local fallback, so it is
    // valid even when every lookup fails.
    if (!box) {
      const StyleBox* tb = nullptr;
      if (owner) {
        // The tooltip panel is themed under its own type; look it up through the owner's themes.
        for (const Node* n = owner; n && !tb; n = n->parent()) {
          const auto* ctl = dynamic_cast<const Control*>(n);
          if (ctl && ctl->theme()) tb = ctl->theme()->stylebox("TooltipPanel", "panel");
        }
      }
      if (!tb) tb = Theme::toolkit_default().stylebox("TooltipPanel", "panel");
      if (tb) fallback = *tb;
      box = &fallback;
    }
    Color text = WHITE;
    // Has to equal the size in place_tooltip(), which wrapped the lines and measured the rect for
    // it.
    int size = 14;
    if (owner) {
      for (const Node* n = owner; n; n = n->parent()) {
        const auto* ctl = dynamic_cast<const Control*>(n);
        if (ctl && ctl->theme()) {
          if (const Color* c = ctl->theme()->color("TooltipLabel", "font_color")) {
            text = *c;
            break;
          }
        }
      }
    }
    canvas.draw_style_box(*box, tooltip_rect_);
    const Font& f = Font::get();
    const Rect inner = box->content_rect(tooltip_rect_);
    double y = inner.y + f.ascent(size);
    for (const auto& line : tooltip_lines_) {
      canvas.draw_text({inner.x, y}, line, size, text);
      y += f.line_height(size);
    }
  }
}

// ---- focus -----------------------------------------------------------------

void UiWindow::set_focus(Control* c) {
  Control* old = focus_.get();
  if (old == c) return;
  focus_ = Handle<Control>(c);
  // Guards the newly focused control against the press that moved the focus: if an accept key is
  // still down or was used a moment ago, the next presses are held back until accept_input() sees
  // a quiet gap.
  accept_guarded_ = !accept_down_.empty() || tree_.process_time() - accept_activity_ < ACCEPT_QUIET_SECONDS;
  // A focus_exited handler may remove the control, so the handle is asked again before each later
  // step.
  Handle<Control> keep(c);
  if (old) old->focus_exited.emit();
  if (Control* now = keep.get()) now->focus_entered.emit();
  if (Control* now = keep.get()) notify_focus_ancestors(now);
}

bool UiWindow::accept_input(int32_t id, bool pressed, bool echo) {
  const auto held = std::find(accept_down_.begin(), accept_down_.end(), id);
  const bool was_down = held != accept_down_.end();
  const double now = tree_.process_time();
  // Taken before the time is updated below, so it is the gap since the previous recorded press or
  // release.
  const double quiet = now - accept_activity_;
  if (!pressed) {
    if (was_down) accept_down_.erase(held);
    accept_activity_ = now;
    return false;
  }
  // A repeat, or a press of a key that never came up, presses nothing.
  if (echo || was_down) return false;
  accept_down_.push_back(id);
  accept_activity_ = now;
  // A guarded press that comes too soon returns false but has already been recorded as activity,
  // so hammering the key keeps the guard up. The first press after a full quiet gap lifts it and
  // counts.
  if (accept_guarded_) {
    if (quiet < ACCEPT_QUIET_SECONDS) return false;
    accept_guarded_ = false;
  }
  return true;
}

std::vector<Control*> UiWindow::focus_candidates() const {
  std::vector<Control*> out;
  const Control* modal = top_modal();
  std::vector<Control*> stack;
  const auto roots = root_controls();
  // Tree order: depth first, children in order.
  std::function<void(Control*)> walk = [&](Control* c) {
    // A hidden control hides its whole subtree from focus moves. While a modal is open, only it
    // and its descendants qualify.
    if (!c->is_visible()) return;
    if (c->focus_mode() == FocusMode::All && inside_of(c, modal)) out.push_back(c);
    for (const auto& ch : c->children())
      if (auto* k = dynamic_cast<Control*>(ch.get())) walk(k);
  };
  for (Control* r : roots) walk(r);
  return out;
}

bool UiWindow::move_focus_next(bool backward) {
  const auto list = focus_candidates();
  if (list.empty()) return false;
  Control* cur = focus_.get();
  auto it = std::find(list.begin(), list.end(), cur);
  size_t i = 0;
  if (it == list.end()) {
    i = backward ? list.size() - 1 : 0;
  } else {
    const size_t at = size_t(it - list.begin());
    // Adding the size before subtracting avoids unsigned wrap: backward from 0 of 3 gives (0 + 3 -
    // 1) % 3 = 2.
    i = backward ? (at + list.size() - 1) % list.size() : (at + 1) % list.size();
  }
  set_focus(list[i]);
  return true;
}

bool UiWindow::move_focus_direction(Vec2 dir) {
  const auto list = focus_candidates();
  if (list.empty()) return false;
  Control* cur = focus_.get();
  if (!cur || std::find(list.begin(), list.end(), cur) == list.end()) {
    set_focus(list.front());
    return true;
  }
  const Rect cr = cur->global_rect();
  const Vec2 from = cr.center();
  Control* best = nullptr;
  double best_score = 0.0;
  for (Control* c : list) {
    if (c == cur) continue;
    const Rect r = c->global_rect();
    const Vec2 v = r.center() - from;
    const double along = v.dot(dir);
    // Skips controls behind or level with the current one. The direction has to be a unit vector
    // for along and across to be distances.
    if (along <= 0.5) continue;
    const double across = std::fabs(v.cross(dir));
    // Sideways distance costs double: moving right, an offset of (100, 0) scores 100 and (40, 50)
    // scores 140, so the farther one straight ahead wins. On a tie the earlier candidate stays.
    const double score = along + across * 2.0;
    if (!best || score < best_score) {
      best = c;
      best_score = score;
    }
  }
  if (!best) return false;
  set_focus(best);
  return true;
}

// ---- modal dialogs ---------------------------------------------------------

void UiWindow::push_modal(Control* c) {
  // Removing it first means a control pushed again moves to the top instead of being listed twice.
  remove_modal(c);
  modals_.emplace_back(c);
}

void UiWindow::remove_modal(Control* c) {
  std::erase_if(modals_, [c](const Handle<Control>& h) { return !h.get() || h.get() == c; });
}

Control* UiWindow::top_modal() const {
  for (size_t i = modals_.size(); i-- > 0;) {
    Control* c = modals_[i].get();
    // A hidden modal is passed over but stays in the list, so it takes effect again once shown.
    if (c && c->is_visible_in_tree()) return c;
  }
  return nullptr;
}

void UiWindow::control_exiting(Control* c) {
  // Drops the references the window holds to the leaving control. The handles are reset directly,
  // so no focus_exited or mouse_exited goes out from here.
  if (focus_.get() == c) focus_.reset();
  if (hover_.get() == c) hover_.reset();
  if (mouse_capture_.get() == c) mouse_capture_.reset();
  if (tooltip_owner_.get() == c) {
    tooltip_owner_.reset();
    tooltip_shown_ = false;
  }
  for (auto it = touch_capture_.begin(); it != touch_capture_.end();) {
    if (it->second.get() == c) it = touch_capture_.erase(it);
    else ++it;
  }
  remove_modal(c);
}

// ---- hover and tooltips ------------------------------------------------------

Control* UiWindow::hit_test(Vec2 p) const {
  const auto roots = root_controls();
  const Control* modal = top_modal();
  for (size_t i = roots.size(); i-- > 0;) {
    Control* r = roots[i];
    if (Control* h = hit(r, p - r->position())) {
      // The topmost control decides alone: when it lies outside the modal the result is null, not
      // the next control beneath.
      if (!inside_of(h, modal)) return nullptr;
      return h;
    }
  }
  return nullptr;
}

void UiWindow::set_hover(Control* c) {
  Control* old = hover_.get();
  if (old == c) return;
  hover_ = Handle<Control>(c);
  // Starting from 0 also ends the long negative time that a mouse button event sets.
  hover_time_ = 0.0;
  tooltip_shown_ = false;
  Handle<Control> keep(c);
  if (old) old->mouse_exited.emit();
  if (Control* now = keep.get()) now->mouse_entered.emit();
}

void UiWindow::process(double dt) {
  Control* h = hover_.get();
  if (!h || h->tooltip_text().empty() || !h->is_visible_in_tree()) {
    tooltip_shown_ = false;
    return;
  }
  if (tooltip_shown_) return;
  if (std::isfinite(dt) && dt > 0.0) hover_time_ += dt;
  if (hover_time_ >= tooltip_delay_) {
    tooltip_owner_ = Handle<Control>(h);
    tooltip_text_ = h->tooltip_text();
    tooltip_shown_ = true;
    place_tooltip();
  }
}

void UiWindow::place_tooltip() {
  const Font& f = Font::get();
  const int size = 14;
  tooltip_lines_ = TextLayout::wrap(f, tooltip_text_, size, 360.0, true);
  double w = 0.0;
  for (const auto& l : tooltip_lines_) w = std::fmax(w, f.measure(l, size));
  const double h = f.line_height(size) * double(tooltip_lines_.size());
  const StyleBox* box = Theme::toolkit_default().stylebox("TooltipPanel", "panel");
  if (Control* owner = tooltip_owner_.get()) {
    for (const Node* n = owner; n; n = n->parent()) {
      const auto* ctl = dynamic_cast<const Control*>(n);
      if (ctl && ctl->theme()) {
        if (const StyleBox* b = ctl->theme()->stylebox("TooltipPanel", "panel")) {
          box = b;
          break;
        }
      }
    }
  }
  const Vec2 m = box ? box->minimum_size() : Vec2{};
  // With the mouse at (780, 580) on an 800x600 canvas, a 100x30 tooltip starts at (788, 600). It
  // slides left to x 700 and flips above the pointer to y 580 - 30 - 4 = 546. The clamps to 0 come
  // last, so a tooltip larger than the canvas keeps its top left corner in view.
  Rect r(mouse_.x + 8.0, mouse_.y + 20.0, w + m.x, h + m.y);
  const Vec2 cs = canvas_size();
  if (r.x + r.w > cs.x) r.x = cs.x - r.w;
  if (r.y + r.h > cs.y) r.y = mouse_.y - r.h - 4.0;
  if (r.x < 0.0) r.x = 0.0;
  if (r.y < 0.0) r.y = 0.0;
  tooltip_rect_ = r;
}

// ---- input -------------------------------------------------------------------

bool UiWindow::deliver(Control* target, const InputEvent& event, Propagation propagation) {
  Handle<Control> h(target);
  while (Control* c = h.get()) {
    accepted_ = false;
    // Parent and filter are read before the handler runs, since it may remove or reparent the
    // control. A parent that is not a control ends the climb.
    Node* parent = c->parent();
    Handle<Control> parent_handle(dynamic_cast<Control*>(parent));
    const MouseFilter filter = c->mouse_filter();
    c->gui_input(localized(event, c->global_position()));
    if (accepted_) return true;
    if (propagation == Propagation::TargetOnly) return false;
    // A stopping control ends the climb and consumes the event, even though it did not accept it.
    if (filter == MouseFilter::Stop) return true;
    h = parent_handle;
  }
  return false;
}

// Returns true when the UI consumes the event. With a modal open, mouse events and touch presses
// that hit no control are consumed as well, so they do not pass through to what lies behind.
bool UiWindow::handle_input(const InputEvent& raw) {
  const InputEvent event = to_canvas(raw, *this);
  accepted_ = false;
  if (const auto* m = event.as<MouseMotionEvent>()) {
    mouse_ = m->position;
    Control* over = hit_test(mouse_);
    // During a capture the hover stays frozen, and the captured control gets the movement even
    // outside its rect.
    if (!mouse_capture_.get()) set_hover(over);
    else if (tooltip_shown_) tooltip_shown_ = false;
    if (Control* cap = mouse_capture_.get()) return deliver(cap, event, Propagation::TargetOnly) || true;
    if (over) return deliver(over, event, Propagation::BubbleUp);
    return top_modal() != nullptr;
  }
  if (const auto* b = event.as<MouseButtonEvent>()) {
    mouse_ = b->position;
    tooltip_shown_ = false;
    hover_time_ = -1e9;  // no tooltip again until the pointer moves to another control
    const uint32_t bit = b->button > MouseButton::None ? (1u << (int(b->button) - 1)) : 0u;
    if (b->pressed) {
      Control* target = mouse_capture_.get() ? mouse_capture_.get() : hit_test(mouse_);
      if (!target) return top_modal() != nullptr;
      if (b->button == MouseButton::Left || b->button == MouseButton::Right) {
        if (target->focus_mode() != FocusMode::None) target->grab_focus();
        if (!mouse_capture_.get()) mouse_capture_ = Handle<Control>(target);
        buttons_down_ |= bit;
      }
      return deliver(target, event, Propagation::BubbleUp) || true;
    }
    buttons_down_ &= ~bit;
    // Read before the reset, so the release still reaches the captured control. With the left and
    // right buttons held, releasing one keeps the capture and releasing the other ends it.
    Control* cap = mouse_capture_.get();
    if (buttons_down_ == 0) mouse_capture_.reset();
    if (cap) {
      deliver(cap, event, Propagation::TargetOnly);
      set_hover(hit_test(mouse_));
      return true;
    }
    Control* over = hit_test(mouse_);
    return over ? deliver(over, event, Propagation::BubbleUp) : top_modal() != nullptr;
  }
  if (const auto* w = event.as<MouseWheelEvent>()) {
    mouse_ = w->position;
    tooltip_shown_ = false;
    // This climb does not look at the mouse filter, so a stopping control does not keep the wheel
    // from a scrolling ancestor.
    Handle<Control> h(hit_test(mouse_));
    // Wheel steps go up the tree until a control takes them.
    while (Control* c = h.get()) {
      accepted_ = false;
      Handle<Control> up(dynamic_cast<Control*>(c->parent()));
      c->gui_input(localized(event, c->global_position()));
      if (accepted_) return true;
      h = up;
    }
    return top_modal() != nullptr;
  }
  if (const auto* t = event.as<TouchEvent>()) {
    if (t->pressed) {
      Control* target = hit_test(t->position);
      if (!target) return top_modal() != nullptr;
      if (target->focus_mode() != FocusMode::None) target->grab_focus();
      touch_capture_[t->index] = Handle<Control>(target);
      return deliver(target, event, Propagation::BubbleUp) || true;
    }
    auto it = touch_capture_.find(t->index);
    // A finger that did not go down on a control is not the UI's.
    if (it == touch_capture_.end()) return false;
    Handle<Control> cap = it->second;
    // Erased before the delivery, because a handler may remove controls and control_exiting() then
    // edits this map.
    touch_capture_.erase(it);
    if (Control* c = cap.get()) deliver(c, event, Propagation::TargetOnly);
    return true;
  }
  if (const auto* d = event.as<TouchDragEvent>()) {
    auto it = touch_capture_.find(d->index);
    if (it == touch_capture_.end()) return false;
    // Drags go up the tree until a control takes them (a scroll area under a button).
    Handle<Control> h = it->second;
    while (Control* c = h.get()) {
      accepted_ = false;
      Handle<Control> up(dynamic_cast<Control*>(c->parent()));
      c->gui_input(localized(event, c->global_position()));
      if (accepted_) break;
      h = up;
    }
    return true;
  }
  if (const auto* k = event.as<KeyEvent>()) {
    const bool accept_key = k->key == Key::Enter || k->key == Key::KpEnter || k->key == Key::Space;
    // Runs for releases too, and before delivery, so the list of held keys stays right whatever
    // the focused control does with the event.
    const bool may_accept = accept_key && accept_input(static_cast<int32_t>(k->key), k->pressed, k->echo);
    Control* f = focus_.get();
    if (f && !f->is_visible_in_tree()) {
      focus_.reset();
      f = nullptr;
    }
    if (f && deliver(f, event, Propagation::TargetOnly)) return true;
    if (!k->pressed) return false;
    switch (k->key) {
      case Key::Tab:
        return move_focus_next((k->modifiers & ModShift) != 0);
      case Key::Left:
        return move_focus_direction({-1, 0});
      case Key::Right:
        return move_focus_direction({1, 0});
      case Key::Up:
        return move_focus_direction({0, -1});
      case Key::Down:
        return move_focus_direction({0, 1});
      case Key::Enter:
      case Key::KpEnter:
      case Key::Space:
        if (!f) return false;
        // A held or hammered key that is kept from pressing is still the
        // focused control's, not the game's.
        if (!may_accept) return !k->echo;
        return f->accept_pressed();
      default:
        return false;
    }
  }
  if (event.is<TextInputEvent>()) {
    Control* f = focus_.get();
    return f ? deliver(f, event, Propagation::TargetOnly) : false;
  }
  if (const auto* p = event.as<PadButtonEvent>()) {
    // Pad buttons are told apart from keys by a negative id per device.
    const bool may_accept = p->button == PadButton::A && accept_input(-1 - p->device, p->pressed, false);
    // Releases leave here, but for the A button accept_input() has already taken them off its list
    // of held ids.
    if (!p->pressed) return false;
    switch (p->button) {
      case PadButton::DpadLeft:
        return move_focus_direction({-1, 0});
      case PadButton::DpadRight:
        return move_focus_direction({1, 0});
      case PadButton::DpadUp:
        return move_focus_direction({0, -1});
      case PadButton::DpadDown:
        return move_focus_direction({0, 1});
      case PadButton::A:
        if (Control* f = focus_.get()) return may_accept ? f->accept_pressed() : true;
        return false;
      default:
        return false;
    }
  }
  if (const auto* a = event.as<PadAxisEvent>()) {
    if (a->axis != PadAxis::LeftX && a->axis != PadAxis::LeftY) return false;
    double& slot = a->axis == PadAxis::LeftX ? pad_axis_.x : pad_axis_.y;
    // Each axis remembers its last value: going from 0.3 to 0.6 moves the focus, 0.6 to 0.9 does
    // not, and after falling to 0.4 the next push moves it again.
    const double before = slot;
    slot = a->value;
    // A stick pushed past half way moves the focus once, until it comes back.
    if (std::fabs(before) < 0.5 && std::fabs(a->value) >= 0.5) {
      const double s = a->value > 0 ? 1.0 : -1.0;
      return move_focus_direction(a->axis == PadAxis::LeftX ? Vec2(s, 0) : Vec2(0, s));
    }
    return false;
  }
  return false;
}

}  // namespace engine::ui
