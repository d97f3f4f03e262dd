#pragma once
// The UI side of one window: the logical canvas (window content scaling with
// letterboxing), the layout pass coalesced to the end of the frame, drawing of
// every canvas layer, and input dispatch to controls (pointer capture, touch
// per finger, focus by Tab, arrows and pad, accept by Enter/Space/pad A,
// modal dialogs, tooltips).
//
// Accept keys are game keys too (Space bites), so a control that takes the
// focus while the player is holding or hammering one, as a dialog's first
// button does when the dialog opens over play, is not pressed by that key:
// repeats never press, and after such a focus change a press counts only
// once the accept keys have been quiet for ACCEPT_QUIET_SECONDS. Input no control consumed goes on to the scene
// tree's nodes (so the game decides what cancel does).
//
// One UiWindow serves one SceneTree; controls find it through their tree.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/SceneTree.h"
#include "engine/input/InputEvent.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Control.h"

namespace engine::ui {

enum class ContentScaleAspect { Ignore, Keep };

class UiWindow {
 public:
  explicit UiWindow(SceneTree& tree);
  ~UiWindow();
  UiWindow(const UiWindow&) = delete;
  UiWindow& operator=(const UiWindow&) = delete;

  static UiWindow* for_tree(const SceneTree* tree);
  SceneTree& tree() const { return tree_; }

  // ---- window and content scaling
  // The window's size in window coordinates (what pointer positions use).
  void set_window_size(int width, int height);
  int window_width() const { return win_w_; }
  int window_height() const { return win_h_; }
  ContentScaleAspect content_scale_aspect() const { return aspect_; }
  void set_content_scale_aspect(ContentScaleAspect a);
  // The base size the content is laid out at; 0 x 0 lays out at the window size.
  int content_scale_width() const { return base_w_; }
  int content_scale_height() const { return base_h_; }
  void set_content_scale_size(int width, int height);
  // Writes of the two settings above that changed something (tests).
  uint64_t content_scale_writes() const { return scale_writes_; }
  // The logical canvas layouts see.
  Vec2 canvas_size() const;
  Rect canvas_rect() const { return {Vec2{}, canvas_size()}; }
  // Canvas to window coordinates (uniform scale and letterbox bars for Keep).
  Transform2D canvas_to_window() const;
  Vec2 window_to_canvas(Vec2 p) const;
  Signal<> size_changed;

  // ---- layout
  void queue_layout() { layout_pending_ = true; }
  bool layout_pending() const { return layout_pending_; }
  void layout_now();
  uint64_t layout_passes() const { return layout_passes_; }

  // ---- drawing: the canvas's transform maps the logical canvas to its output
  void draw(Canvas& canvas);

  // ---- input; true when a control consumed the event
  bool handle_input(const InputEvent& event);
  void accept_event() { accepted_ = true; }
  Vec2 mouse_position() const { return mouse_; }

  // ---- focus and hover
  static constexpr double ACCEPT_QUIET_SECONDS = 0.5;
  Control* focus_owner() const { return focus_.get(); }
  void set_focus(Control* c);
  bool move_focus_next(bool backward);
  bool move_focus_direction(Vec2 dir);
  Control* hovered() const { return hover_.get(); }
  Control* hit_test(Vec2 canvas_point) const;

  // ---- modal dialogs: input and focus stay inside the topmost one
  void push_modal(Control* c);
  void remove_modal(Control* c);
  Control* top_modal() const;

  // ---- tooltips (delay in seconds of a still pointer)
  double tooltip_delay() const { return tooltip_delay_; }
  void set_tooltip_delay(double s) { tooltip_delay_ = s; }
  bool tooltip_visible() const { return tooltip_shown_; }
  const std::string& tooltip_text() const { return tooltip_text_; }
  Rect tooltip_rect() const { return tooltip_rect_; }
  void process(double dt);

  // The root controls, bottom to top (layer, then tree order, then z).
  std::vector<Control*> root_controls() const;

 private:
  friend class Control;
  void control_exiting(Control* c);
  // Whether an event the target leaves unaccepted climbs to its parents (pointer
  // events at the control under the pointer) or stops there (captured and focus input).
  enum class Propagation { TargetOnly, BubbleUp };
  bool deliver(Control* target, const InputEvent& event, Propagation propagation);
  std::vector<Control*> focus_candidates() const;
  // Records an accept key or button going down or up; true when a press may
  // press the focused control (see ACCEPT_QUIET_SECONDS).
  bool accept_input(int32_t id, bool pressed, bool echo);
  void set_hover(Control* c);
  void place_tooltip();

  SceneTree& tree_;
  int win_w_ = 0, win_h_ = 0;
  int base_w_ = 0, base_h_ = 0;
  ContentScaleAspect aspect_ = ContentScaleAspect::Ignore;
  uint64_t scale_writes_ = 0;
  bool layout_pending_ = true;
  uint64_t layout_passes_ = 0;
  bool accepted_ = false;
  Vec2 mouse_;
  Handle<Control> focus_;
  Handle<Control> hover_;
  Handle<Control> mouse_capture_;
  uint32_t buttons_down_ = 0;
  std::map<int32_t, Handle<Control>> touch_capture_;
  std::vector<Handle<Control>> modals_;
  Vec2 pad_axis_;
  std::vector<int32_t> accept_down_;  // accept keys and pad buttons held now
  double accept_activity_ = -1e300;   // when one last went down or up (process time)
  bool accept_guarded_ = false;       // the focus came while they were busy
  double tooltip_delay_ = 0.5;
  double hover_time_ = 0.0;
  bool tooltip_shown_ = false;
  std::string tooltip_text_;
  Rect tooltip_rect_;
  std::vector<std::string> tooltip_lines_;
  Handle<Control> tooltip_owner_;
  ScopedConnection frame_end_;
  ScopedConnection frame_start_;
};

}  // namespace engine::ui
