#pragma once
// A toggle switch: a toggle button with a sliding switch mark after its text.
#include "engine/ui/Button.h"

namespace engine::ui {

class CheckButton : public Button {
 public:
  explicit CheckButton(std::string text = {}, std::string name = "CheckButton");
  std::span<const std::string_view> theme_types() const override;
  void draw(Canvas& canvas) override;

 protected:
  double _extra_right() const override { return 46.0; }
};

}  // namespace engine::ui
