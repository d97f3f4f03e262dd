#pragma once
// An embedded modal dialog: a panel centred on the canvas (and clamped to it)
// that keeps input and focus inside itself while shown; the rest of the canvas
// is dimmed and does not take the pointer.
#include "engine/ui/PanelContainer.h"

namespace engine::ui {

class ModalDialog : public PanelContainer {
 public:
  explicit ModalDialog(std::string name = "ModalDialog");
  std::span<const std::string_view> theme_types() const override;
  // Shows the dialog, centred, and focuses its first focusable control.
  void popup_centered();
  void close();
  Color dim_color() const { return dim_; }
  void set_dim_color(Color c) { dim_ = c; }
  void draw(Canvas& canvas) override;
  void gui_input(const InputEvent& event) override;
  void _layout_children() override;

  Signal<> closed;

 protected:
  void _exit_tree() override;

 private:
  Color dim_{0.0f, 0.0f, 0.0f, 0.45f};
  bool open_ = false;
};

}  // namespace engine::ui
