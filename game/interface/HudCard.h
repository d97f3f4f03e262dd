#pragma once
// A floating card of the in-hunt HUD: a panel whose own box can fade
// (opacity 0..1) without changing its size, so a fading toast or tip never
// asks for a layout pass. Lets the pointer through; its buttons still take it.
#include "engine/ui/PanelContainer.h"

namespace tavrik {

class HudCard : public engine::ui::PanelContainer {
 public:
  explicit HudCard(std::string name = "HudCard");
  float opacity() const { return opacity_; }
  void set_opacity(float a);
  void draw(engine::ui::Canvas& canvas) override;

 private:
  float opacity_ = 1.0f;
};

}  // namespace tavrik
