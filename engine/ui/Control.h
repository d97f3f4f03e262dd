#pragma once
// The base of every UI control: a node with a rectangle in its parent's
// coordinates (the logical canvas for a control whose parent is not a
// control), anchors and offsets, minimum sizes with height-for-width, size
// flags, visibility, z order among siblings, focus, pointer filtering,
// tooltips and theme lookups.
//
// Layout: a control whose parent is not a control is placed by its anchors in
// the canvas; a plain control places its children by their anchors; a
// container places its children itself. Passes are coalesced by the UiWindow
// to one at the end of the frame (or run at once on a resize). Computed sizes
// are never negative.
//
// Input reaches gui_input with positions local to the control.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/input/InputEvent.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiTypes.h"

namespace engine::ui {

class UiWindow;

// Size flags: how a container gives a child space along one axis.
enum SizeFlags : uint32_t {
  SizeShrinkBegin = 0,  // keep the minimum size, at the start
  SizeFill = 1,         // take the whole space given
  SizeExpand = 2,       // ask for a share of the spare space
  SizeExpandFill = 3,
  SizeShrinkCenter = 4,  // keep the minimum size, centred
  SizeShrinkEnd = 8,     // keep the minimum size, at the end
};

enum class MouseFilter { Stop, Pass, Ignore };
enum class FocusMode { None, Click, All };

enum class CursorShape { Arrow, PointingHand, IBeam };

class Control : public Node {
 public:
  explicit Control(std::string name = "Control");
  ~Control() override;

  // Theme type names, most specific first.
  virtual std::span<const std::string_view> theme_types() const;

  // ---- geometry
  Vec2 position() const { return pos_; }
  Vec2 size() const { return size_; }
  Rect rect() const { return {pos_, size_}; }
  Rect local_rect() const { return {0.0, 0.0, size_.x, size_.y}; }
  Vec2 global_position() const;
  Rect global_rect() const { return {global_position(), size_}; }
  // Moves and sizes the control, keeping its anchors (offsets follow).
  void set_position(Vec2 p);
  void set_size(Vec2 s);
  void set_rect(const Rect& r);

  // ---- anchors (fractions of the parent's size) and offsets (pixels)
  double anchor(Side s) const { return anchor_[size_t(s)]; }
  double offset(Side s) const { return offset_[size_t(s)]; }
  void set_anchor(Side s, double value);
  void set_offset(Side s, double value);
  // When the minimum size is larger than the anchored rect, grow on both sides
  // (staying centred) instead of to the right and down.
  void set_grow_both(bool on) {
    grow_both_ = on;
    queue_layout();
  }
  // Anchors 0,0..1,1 with the given inset on every side.
  void set_anchors_and_offsets_full_rect(double margin = 0.0);
  // Anchored at the centre of the parent, keeping the current size.
  void set_anchors_center();

  // ---- minimum sizes
  Vec2 custom_minimum_size() const { return custom_min_; }
  void set_custom_minimum_size(Vec2 s);
  // The larger of the custom minimum and the content's minimum (height at the
  // minimum width).
  Vec2 minimum_size() const;
  bool has_height_for_width() const;
  // The minimum height when the control is w wide.
  double minimum_height_for_width(double w) const;
  // The content's minimum changed: ancestors and the layout are told.
  void update_minimum_size();

  // ---- size flags
  uint32_t h_size_flags() const { return h_flags_; }
  uint32_t v_size_flags() const { return v_flags_; }
  void set_h_size_flags(uint32_t f);
  void set_v_size_flags(uint32_t f);
  double stretch_ratio() const { return stretch_ratio_; }
  void set_stretch_ratio(double r);

  // ---- visibility and order
  bool is_visible() const { return visible_; }
  void set_visible(bool v);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  bool is_visible_in_tree() const;
  int z_index() const { return z_index_; }
  void set_z_index(int z);
  bool clip_contents() const { return clip_contents_; }
  void set_clip_contents(bool on) { clip_contents_ = on; }
  // Pushed inside the visible canvas when larger than it or partly outside.
  bool clamp_to_canvas() const { return clamp_to_canvas_; }
  void set_clamp_to_canvas(bool on);

  // ---- pointer and focus
  MouseFilter mouse_filter() const { return mouse_filter_; }
  void set_mouse_filter(MouseFilter f) { mouse_filter_ = f; }
  FocusMode focus_mode() const { return focus_mode_; }
  void set_focus_mode(FocusMode m);
  bool has_focus() const;
  void grab_focus();
  void release_focus();
  CursorShape cursor_shape() const { return cursor_; }
  void set_cursor_shape(CursorShape c) { cursor_ = c; }
  const std::string& tooltip_text() const { return tooltip_; }
  void set_tooltip_text(std::string text) { tooltip_ = std::move(text); }
  bool is_hovered() const;

  // ---- theme
  void set_theme(ThemePtr theme);
  const ThemePtr& theme() const { return theme_; }
  void add_theme_color_override(std::string_view name, Color c);
  void add_theme_constant_override(std::string_view name, int v);
  void add_theme_font_size_override(std::string_view name, int v);
  void add_theme_stylebox_override(std::string_view name, const StyleBox& box);
  void remove_theme_color_override(std::string_view name);
  void remove_theme_stylebox_override(std::string_view name);
  bool has_theme_color_override(std::string_view name) const { return colors_.count(std::string(name)) > 0; }
  bool has_theme_stylebox_override(std::string_view name) const { return boxes_.count(std::string(name)) > 0; }
  bool has_theme_font_size_override(std::string_view name) const { return font_sizes_.count(std::string(name)) > 0; }
  const StyleBox* theme_stylebox_override(std::string_view name) const;

  Color get_theme_color(std::string_view name) const;
  int get_theme_constant(std::string_view name) const;
  // The font size item, else the nearest theme's default font size, else 16.
  int get_theme_font_size(std::string_view name = "font_size") const;
  const StyleBox* get_theme_stylebox(std::string_view name) const;
  // Items of another type (a scroll bar inside a scroll area, a tooltip),
  // through the same chain of themes; no overrides apply.
  const StyleBox* get_theme_stylebox_of(std::string_view type, std::string_view name) const;
  Color get_theme_color_of(std::string_view type, std::string_view name, Color fallback = {}) const;
  // Controls that cache theme items refresh them when this reports true.
  bool theme_cache_stale() const { return theme_gen_ != Theme::generation(); }
  void mark_theme_cache_fresh() const { theme_gen_ = Theme::generation(); }

  // ---- drawing and input
  virtual void draw(Canvas& canvas) { (void)canvas; }
  // Drawn after the children (scroll bars, focus frames).
  virtual void draw_over(Canvas& canvas) { (void)canvas; }
  void queue_redraw() { ++redraws_; }
  uint64_t redraw_requests() const { return redraws_; }
  virtual void gui_input(const InputEvent& event) { (void)event; }
  // Marks the event being delivered as consumed.
  void accept_event();
  // Controls that take "accept" (Enter, Space, pad A) while focused.
  virtual bool accept_pressed() { return false; }

  // ---- layout
  // Places children (anchored ones here; containers override).
  virtual void _layout_children();
  // Sets a child's rect and lays out its subtree.
  void fit_child_in_rect(Control* child, const Rect& r);
  void queue_layout();
  // Sets the rect from the anchors against a parent of the given size.
  void apply_anchors(Vec2 parent_size);

  UiWindow* ui_window() const;
  bool is_root_control() const;

  Signal<> resized;
  Signal<> minimum_size_changed;
  Signal<> focus_entered;
  Signal<> focus_exited;
  Signal<> mouse_entered;
  Signal<> mouse_exited;
  Signal<> visibility_changed;

 protected:
  virtual Vec2 _content_minimum_size() const { return {}; }
  virtual bool _content_has_height_for_width() const { return false; }
  virtual double _content_height_for_width(double w) const {
    (void)w;
    return _content_minimum_size().y;
  }
  // A descendant took the keyboard focus (scroll areas follow it).
  virtual void _descendant_focused(Control* c) { (void)c; }
  friend void notify_focus_ancestors(Control* c);
  // Called after a size change (before the resized signal).
  virtual void _size_changed() {}
  void _enter_tree() override;
  void _exit_tree() override;
  // The children that are visible controls, in order.
  template <class F>
  void for_each_visible_child(F&& fn) const {
    for (const auto& c : children()) {
      auto* ctl = dynamic_cast<Control*>(c.get());
      if (ctl && ctl->is_visible()) fn(ctl);
    }
  }

 private:
  friend class UiWindow;
  void set_size_raw(Vec2 s);
  void invalidate_min_cache();

  Vec2 pos_;
  Vec2 size_;
  double anchor_[4] = {0, 0, 0, 0};
  double offset_[4] = {0, 0, 0, 0};
  Vec2 custom_min_;
  uint32_t h_flags_ = SizeFill;
  uint32_t v_flags_ = SizeFill;
  double stretch_ratio_ = 1.0;
  bool visible_ = true;
  bool clip_contents_ = false;
  bool clamp_to_canvas_ = false;
  bool grow_both_ = false;
  int z_index_ = 0;
  MouseFilter mouse_filter_ = MouseFilter::Stop;
  FocusMode focus_mode_ = FocusMode::None;
  CursorShape cursor_ = CursorShape::Arrow;
  std::string tooltip_;
  ThemePtr theme_;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, int, std::less<>> constants_;
  std::map<std::string, int, std::less<>> font_sizes_;
  std::map<std::string, StyleBox, std::less<>> boxes_;
  mutable uint64_t theme_gen_ = 0;
  mutable Vec2 min_cache_;
  mutable bool min_valid_ = false;
  mutable double hfw_width_ = -1.0;
  mutable double hfw_height_ = 0.0;
  uint64_t redraws_ = 0;
  UiWindow* window_ = nullptr;
};

// Tells the ancestors of a newly focused control (the UiWindow calls it).
void notify_focus_ancestors(Control* c);

}  // namespace engine::ui
