/*
 * Gives a control its geometry, minimum size, focus and theme values. Anchors and offsets describe
 * the wanted rectangle; a layout pass resolves them against the parent's size, raises the result
 * to the minimum size and goes down to the children. Minimum sizes are cached, and a change clears
 * the caches up through the parent controls before a layout is queued on the window. Theme values
 * come from the control's own overrides first, then from themes up the tree, then from the toolkit
 * default.
 */
#include "engine/ui/Control.h"

#include <cmath>

#include "engine/ui/UiWindow.h"

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"Control"};

// NaN and infinite components become 0 as well as negative ones.
Vec2 non_negative(Vec2 v) {
  return {std::isfinite(v.x) && v.x > 0.0 ? v.x : 0.0, std::isfinite(v.y) && v.y > 0.0 ? v.y : 0.0};
}
bool in_scroll_area(const Node* n);
}  // namespace

Control::Control(std::string name) : Node(std::move(name)) {}
Control::~Control() = default;

std::span<const std::string_view> Control::theme_types() const { return TYPES; }

// ---- geometry ----------------------------------------------------------

Vec2 Control::global_position() const {
  Vec2 p = pos_;
  // Nodes that are not controls are skipped, not treated as the end, so controls above them still
  // count.
  for (const Node* n = parent(); n; n = n->parent()) {
    if (const auto* c = dynamic_cast<const Control*>(n)) p += c->pos_;
  }
  return p;
}

void Control::set_size_raw(Vec2 s) {
  s = non_negative(s);
  // An unchanged size stops here, so neither _size_changed nor resized fires for it.
  if (s == size_) return;
  size_ = s;
  _size_changed();
  resized.emit();
}

// The size that anchors refer to: the parent control's, or the window canvas for a root control,
// or zero outside a window.
static Vec2 parent_size_of(const Control* c) {
  if (const auto* p = dynamic_cast<const Control*>(c->parent())) return p->size();
  if (UiWindow* w = c->ui_window()) return w->canvas_size();
  return {};
}

void Control::set_position(Vec2 p) {
  const Vec2 ps = parent_size_of(this);
  pos_ = p;
  // The offsets are worked back from the new place so that the next layout gives the same
  // rectangle. With a right anchor of 1, a parent 200 wide, x = 150 and width 40, offset_[2] is
  // 190 - 200 = -10.
  offset_[0] = p.x - anchor_[0] * ps.x;
  offset_[1] = p.y - anchor_[1] * ps.y;
  offset_[2] = p.x + size_.x - anchor_[2] * ps.x;
  offset_[3] = p.y + size_.y - anchor_[3] * ps.y;
}

void Control::set_size(Vec2 s) {
  s = non_negative(s);
  const Vec2 ps = parent_size_of(this);
  // Only the right and bottom offsets change, so the top-left corner stays put.
  offset_[2] = pos_.x + s.x - anchor_[2] * ps.x;
  offset_[3] = pos_.y + s.y - anchor_[3] * ps.y;
  set_size_raw(s);
  queue_layout();
}

// Leaves anchors and offsets alone, so a layout result doesn't overwrite the settings it came
// from.
void Control::set_rect(const Rect& r) {
  pos_ = r.position();
  set_size_raw(r.size());
}

void Control::set_anchor(Side s, double value) {
  anchor_[size_t(s)] = value;
  queue_layout();
}

void Control::set_offset(Side s, double value) {
  offset_[size_t(s)] = value;
  queue_layout();
}

void Control::set_anchors_and_offsets_full_rect(double margin) {
  anchor_[0] = anchor_[1] = 0.0;
  anchor_[2] = anchor_[3] = 1.0;
  offset_[0] = offset_[1] = margin;
  // The far offsets are negative to move inwards: margin 10 in a parent 200 wide spans 10 to 190.
  offset_[2] = offset_[3] = -margin;
  queue_layout();
}

void Control::set_anchors_center() {
  const Vec2 s = size_;
  for (double& a : anchor_) a = 0.5;
  // Half the current size on either side of the parent's centre keeps the size; the move itself
  // happens at the next layout.
  offset_[0] = -s.x * 0.5;
  offset_[1] = -s.y * 0.5;
  offset_[2] = s.x * 0.5;
  offset_[3] = s.y * 0.5;
  queue_layout();
}

// Resolves the rectangle against parent size ps. The width is fixed before the height because the
// minimum height may depend on it.
void Control::apply_anchors(Vec2 ps) {
  double l = anchor_[0] * ps.x + offset_[0];
  double t = anchor_[1] * ps.y + offset_[1];
  double r = anchor_[2] * ps.x + offset_[2];
  double b = anchor_[3] * ps.y + offset_[3];
  const Vec2 min = minimum_size();
  double w = std::fmax(0.0, r - l);
  double h = std::fmax(0.0, b - t);
  if (w < min.x) {
    // Growing both ways shares the shortfall: a width of 30 with a minimum of 50 moves the left
    // edge back by 10. Otherwise only the right edge moves.
    if (grow_both_) l -= (min.x - w) * 0.5;
    w = min.x;
  }
  const double mh = has_height_for_width() ? minimum_height_for_width(w) : min.y;
  if (h < mh) {
    if (grow_both_) t -= (mh - h) * 0.5;
    h = mh;
  }
  Rect out(l, t, w, h);
  if (clamp_to_canvas_ && !in_scroll_area(this)) {
    if (UiWindow* win = ui_window()) {
      const Vec2 cs = win->canvas_size();
      // Clamping is done in canvas coordinates, so the ancestors' offset is added here and taken
      // off again below.
      const Vec2 origin = global_position() - pos_;
      Rect g(origin + out.position(), out.size());
      // The size is cut first, even below the minimum, so that the shift can then fit it: on a
      // canvas 800 wide, x = 750 with width 100 becomes 700.
      if (g.w > cs.x) g.w = cs.x;
      if (g.h > cs.y) g.h = cs.y;
      if (g.x + g.w > cs.x) g.x = cs.x - g.w;
      if (g.y + g.h > cs.y) g.y = cs.y - g.h;
      if (g.x < 0.0) g.x = 0.0;
      if (g.y < 0.0) g.y = 0.0;
      out = Rect(g.position() - origin, g.size());
    }
  }
  set_rect(out);
}

// ---- minimum sizes -------------------------------------------------------

void Control::set_custom_minimum_size(Vec2 s) {
  s = non_negative(s);
  if (s == custom_min_) return;
  custom_min_ = s;
  update_minimum_size();
}

Vec2 Control::minimum_size() const {
  if (!min_valid_) {
    const Vec2 c = non_negative(_content_minimum_size());
    // The custom size is a floor for each axis, not a replacement for what the content needs.
    min_cache_ = {std::fmax(custom_min_.x, c.x), std::fmax(custom_min_.y, c.y)};
    min_valid_ = true;
  }
  return min_cache_;
}

bool Control::has_height_for_width() const { return _content_has_height_for_width(); }

double Control::minimum_height_for_width(double w) const {
  const Vec2 min = minimum_size();
  if (!has_height_for_width()) return min.y;
  // Written as a negation so that NaN also falls back to the minimum width.
  if (!(w > min.x)) w = min.x;
  // Remembers the height for one width only. The -1 set by invalidate_min_cache can't match, as w
  // is at least min.x and so never negative.
  if (w != hfw_width_) {
    const double h = _content_height_for_width(w);
    hfw_height_ = std::fmax(custom_min_.y, std::isfinite(h) && h > 0.0 ? h : 0.0);
    hfw_width_ = w;
  }
  return hfw_height_;
}

void Control::invalidate_min_cache() {
  min_valid_ = false;
  hfw_width_ = -1.0;
}

void Control::update_minimum_size() {
  // A parent's minimum may be built from this one, so caches are cleared upwards until the first
  // node that is not a control. Only this control emits the signal.
  for (Node* n = this; n; n = n->parent()) {
    auto* c = dynamic_cast<Control*>(n);
    if (!c) break;
    c->invalidate_min_cache();
  }
  minimum_size_changed.emit();
  queue_layout();
}

// ---- flags and visibility --------------------------------------------------

static void parent_min_changed(Control* c) {
  // A parent's minimum may depend on a child's flags or visibility, so its cache has to go as
  // well.
  if (auto* p = dynamic_cast<Control*>(c->parent())) p->update_minimum_size();
  c->queue_layout();
}

void Control::set_h_size_flags(uint32_t f) {
  h_flags_ = f;
  parent_min_changed(this);
}
void Control::set_v_size_flags(uint32_t f) {
  v_flags_ = f;
  parent_min_changed(this);
}
void Control::set_stretch_ratio(double r) {
  stretch_ratio_ = std::isfinite(r) && r > 0.0 ? r : 0.0;
  queue_layout();
}

void Control::set_visible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  // Focus goes before the visibility signal, so its listeners don't find a hidden control still
  // holding it.
  if (!v && has_focus()) release_focus();
  parent_min_changed(this);
  visibility_changed.emit();
}

bool Control::is_visible_in_tree() const {
  // A control outside the tree counts as hidden whatever its own flag says.
  if (!is_inside_tree()) return false;
  for (const Node* n = this; n; n = n->parent()) {
    if (const auto* c = dynamic_cast<const Control*>(n)) {
      if (!c->visible_) return false;
    }
  }
  return true;
}

void Control::set_z_index(int z) { z_index_ = z; }

void Control::set_clamp_to_canvas(bool on) {
  clamp_to_canvas_ = on;
  queue_layout();
}

// ---- focus ---------------------------------------------------------------

void Control::set_focus_mode(FocusMode m) {
  focus_mode_ = m;
  if (m == FocusMode::None && has_focus()) release_focus();
}

bool Control::has_focus() const {
  UiWindow* w = ui_window();
  return w && w->focus_owner() == this;
}

void Control::grab_focus() {
  if (focus_mode_ == FocusMode::None) return;
  if (UiWindow* w = ui_window()) w->set_focus(this);
}

void Control::release_focus() {
  // Checks ownership first, so a control can't clear focus held by another.
  if (UiWindow* w = ui_window(); w && w->focus_owner() == this) w->set_focus(nullptr);
}

bool Control::is_hovered() const {
  UiWindow* w = ui_window();
  return w && w->hovered() == this;
}

// ---- theme ---------------------------------------------------------------

void Control::set_theme(ThemePtr theme) {
  theme_ = std::move(theme);
  Theme::touch();
  update_minimum_size();
}

void Control::add_theme_color_override(std::string_view name, Color c) {
  // A colour changed every frame (a fade) finds its key without building it.
  if (auto it = colors_.find(name); it != colors_.end()) it->second = c;
  else colors_.emplace(std::string(name), c);
  // Unlike the other overrides, a colour can't alter the size, so minimum sizes are kept.
  Theme::touch();
}
void Control::add_theme_constant_override(std::string_view name, int v) {
  constants_[std::string(name)] = v;
  Theme::touch();
  update_minimum_size();
}
void Control::add_theme_font_size_override(std::string_view name, int v) {
  font_sizes_[std::string(name)] = v;
  Theme::touch();
  update_minimum_size();
}
void Control::add_theme_stylebox_override(std::string_view name, const StyleBox& box) {
  boxes_[std::string(name)] = box;
  Theme::touch();
  update_minimum_size();
}
void Control::remove_theme_color_override(std::string_view name) {
  if (auto it = colors_.find(name); it != colors_.end()) colors_.erase(it);
  Theme::touch();
}
void Control::remove_theme_stylebox_override(std::string_view name) {
  if (auto it = boxes_.find(name); it != boxes_.end()) boxes_.erase(it);
  Theme::touch();
  update_minimum_size();
}

const StyleBox* Control::theme_stylebox_override(std::string_view name) const {
  // Sees only this control's own override; get_theme_stylebox also searches the themes.
  auto it = boxes_.find(name);
  return it == boxes_.end() ? nullptr : &it->second;
}

namespace {
// Walks the themes from the control up, then the toolkit default.
template <class Get>
auto lookup(const Control* self, Get&& get) -> decltype(get(Theme::toolkit_default(), std::string_view{})) {
  // The types are those of the starting control throughout. The nearest theme is tried with all of
  // them before moving up, so for a CheckBox a "Button" entry in a near theme beats a "CheckBox"
  // entry further up.
  const auto types = self->theme_types();
  for (const Node* n = self; n; n = n->parent()) {
    const auto* c = dynamic_cast<const Control*>(n);
    if (!c || !c->theme()) continue;
    for (std::string_view t : types)
      if (auto* v = get(*c->theme(), t)) return v;
  }
  for (std::string_view t : types)
    if (auto* v = get(Theme::toolkit_default(), t)) return v;
  return nullptr;
}

bool in_scroll_area(const Node* n) {
  for (const Node* p = n->parent(); p; p = p->parent()) {
    const auto* c = dynamic_cast<const Control*>(p);
    if (!c) return false;
    // Matching the theme type name also finds subclasses that list it. The search ends at the
    // first ancestor that is not a control.
    for (std::string_view t : c->theme_types())
      if (t == "ScrollContainer") return true;
  }
  return false;
}
}  // namespace

Color Control::get_theme_color(std::string_view name) const {
  if (auto it = colors_.find(name); it != colors_.end()) return it->second;
  const Color* v = lookup(this, [&](const Theme& t, std::string_view type) { return t.color(type, name); });
  return v ? *v : Color{};
}

int Control::get_theme_constant(std::string_view name) const {
  if (auto it = constants_.find(name); it != constants_.end()) return it->second;
  const int* v = lookup(this, [&](const Theme& t, std::string_view type) { return t.constant(type, name); });
  return v ? *v : 0;
}

int Control::get_theme_font_size(std::string_view name) const {
  if (auto it = font_sizes_.find(name); it != font_sizes_.end()) return it->second;
  if (const int* v = lookup(this, [&](const Theme& t, std::string_view type) { return t.font_size(type, name); }))
    return *v;
  // Default sizes come after the whole lookup, so even a toolkit entry for the type beats an
  // ancestor theme's default. The last resort is 16.
  for (const Node* n = this; n; n = n->parent()) {
    const auto* c = dynamic_cast<const Control*>(n);
    if (c && c->theme() && c->theme()->default_font_size() > 0) return c->theme()->default_font_size();
  }
  const int d = Theme::toolkit_default().default_font_size();
  return d > 0 ? d : 16;
}

const StyleBox* Control::get_theme_stylebox(std::string_view name) const {
  // The pointer leads into the stored override itself, so it must not be kept once that override
  // is removed.
  if (auto it = boxes_.find(name); it != boxes_.end()) return &it->second;
  return lookup(this, [&](const Theme& t, std::string_view type) { return t.stylebox(type, name); });
}

const StyleBox* Control::get_theme_stylebox_of(std::string_view type, std::string_view name) const {
  // Searches for the given type alone, ignoring both this control's overrides and its own theme
  // types.
  for (const Node* n = this; n; n = n->parent()) {
    const auto* c = dynamic_cast<const Control*>(n);
    if (c && c->theme())
      if (const StyleBox* b = c->theme()->stylebox(type, name)) return b;
  }
  return Theme::toolkit_default().stylebox(type, name);
}

Color Control::get_theme_color_of(std::string_view type, std::string_view name, Color fallback) const {
  for (const Node* n = this; n; n = n->parent()) {
    const auto* c = dynamic_cast<const Control*>(n);
    if (c && c->theme())
      if (const Color* v = c->theme()->color(type, name)) return *v;
  }
  const Color* v = Theme::toolkit_default().color(type, name);
  return v ? *v : fallback;
}

void notify_focus_ancestors(Control* c) {
  Handle<Control> focused(c);
  // The handle is tested before each step because a _descendant_focused handler may destroy the
  // focused control; a null c skips the loop.
  for (Node* n = c ? c->parent() : nullptr; n && focused.get(); n = n->parent()) {
    if (auto* a = dynamic_cast<Control*>(n)) a->_descendant_focused(c);
  }
}

// ---- input and layout ------------------------------------------------------

void Control::accept_event() {
  if (UiWindow* w = ui_window()) w->accept_event();
}

void Control::_layout_children() {
  for_each_visible_child([&](Control* c) {
    // The child's size must be set before its own children are laid out, since their anchors refer
    // to it.
    c->apply_anchors(size_);
    c->_layout_children();
  });
}

void Control::fit_child_in_rect(Control* child, const Rect& r) {
  if (!child) return;
  // Negative sizes become 0. The child's anchors and offsets take no part, so the container's
  // choice stands.
  child->set_rect(Rect(r.x, r.y, std::fmax(0.0, r.w), std::fmax(0.0, r.h)));
  child->_layout_children();
}

void Control::queue_layout() {
  // Without a window the request is dropped; _enter_tree queues a layout once there is one.
  if (window_) window_->queue_layout();
}

UiWindow* Control::ui_window() const { return window_; }

bool Control::is_root_control() const { return dynamic_cast<const Control*>(parent()) == nullptr; }

void Control::_enter_tree() {
  // The window has to be set first, as the layout requests below go through it.
  window_ = UiWindow::for_tree(tree());
  invalidate_min_cache();
  Theme::touch();  // the inherited theme may differ here
  if (auto* p = dynamic_cast<Control*>(parent())) p->update_minimum_size();
  queue_layout();
}

void Control::_exit_tree() {
  if (window_) {
    window_->control_exiting(this);
    window_->queue_layout();
  }
  if (auto* p = dynamic_cast<Control*>(parent())) p->update_minimum_size();
  // Cleared last, because the calls above still need the window to queue a layout.
  window_ = nullptr;
}

}  // namespace engine::ui
