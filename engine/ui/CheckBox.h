#pragma once
// A toggle button with a check square before its text.
#include "engine/ui/Button.h"

namespace engine::ui {

class CheckBox : public Button {
 public:
  explicit CheckBox(std::string text = {}, std::string name = "CheckBox");
  std::span<const std::string_view> theme_types() const override;
  void draw(Canvas& canvas) override;

 protected:
  double _extra_left() const override { return 26.0; }
};

}  // namespace engine::ui
