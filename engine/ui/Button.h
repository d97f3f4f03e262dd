#pragma once
// A push button: text and an optional icon over the theme's box for its state
// (normal, hover, pressed, disabled; the focus frame drawn over it), pressed by
// the pointer (on release inside), a finger, or accept (Enter, Space, pad A)
// while focused. In toggle mode it keeps a pressed state, which can also be set
// without firing anything; a button group keeps one pressed.
//
// Receivers may free the button from inside its own signals.
#include <string>

#include "engine/ui/ButtonGroup.h"
#include "engine/ui/Control.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"

namespace engine::ui {

class Button : public Control {
 public:
  enum class DrawMode { Normal, Hover, Pressed, Disabled };

  explicit Button(std::string text = {}, std::string name = "Button");
  ~Button() override;
  std::span<const std::string_view> theme_types() const override;

  const std::string& text() const { return text_; }
  void set_text(std::string text);
  const ImagePtr& icon() const { return icon_; }
  void set_icon(ImagePtr icon);
  HAlign alignment() const { return align_; }
  void set_alignment(HAlign a) { align_ = a; }
  bool is_flat() const { return flat_; }
  void set_flat(bool on) { flat_ = on; }

  bool is_disabled() const { return disabled_; }
  void set_disabled(bool on);
  bool is_toggle_mode() const { return toggle_mode_; }
  void set_toggle_mode(bool on) { toggle_mode_ = on; }
  bool is_pressed() const { return pressed_; }
  // Emits toggled when the state changes (toggle mode only).
  void set_pressed(bool on);
  // Changes the state without emitting anything.
  void set_pressed_no_signal(bool on);
  const ButtonGroupPtr& button_group() const { return group_; }
  void set_button_group(ButtonGroupPtr group);

  DrawMode draw_mode() const;
  // Font colour for the current state.
  Color current_font_color() const;
  // The box drawn for the current state.
  const StyleBox* current_box() const;

  // What a press does, as if clicked (nothing when disabled).
  void press();

  void draw(Canvas& canvas) override;
  void draw_over(Canvas& canvas) override;
  void gui_input(const InputEvent& event) override;
  bool accept_pressed() override;

  Signal<> pressed;
  Signal<bool> toggled;
  Signal<> button_down;
  Signal<> button_up;

 protected:
  Vec2 _content_minimum_size() const override;
  // Room a subclass keeps at the left (check mark) or right (switch, arrow).
  virtual double _extra_left() const { return 0.0; }
  virtual double _extra_right() const { return 0.0; }
  // The text and icon area's left edge and width.
  void draw_content(Canvas& canvas, const Rect& area);

 private:
  void set_state(bool on, bool notify);
  std::string text_;
  ImagePtr icon_;
  HAlign align_ = HAlign::Center;
  bool flat_ = false;
  bool disabled_ = false;
  bool toggle_mode_ = false;
  bool pressed_ = false;
  bool holding_ = false;  // pointer or finger down on it
  int32_t finger_ = -1;
  ButtonGroupPtr group_;
};

}  // namespace engine::ui
