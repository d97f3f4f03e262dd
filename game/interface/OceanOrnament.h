#pragma once
// The thin decorative frame beneath a panel's content: corner lines, a small
// fin with three ticks and, for the hero kinds ("hero", "chart", "ocean"), a
// faint compass rose and wave. Draws nothing below 40 x 25.
#include <string>

#include "engine/ui/Control.h"

namespace tavrik {

class OceanOrnament : public engine::ui::Control {
 public:
  OceanOrnament();
  const std::string& kind() const { return kind_; }
  void set_kind(std::string k) {
    kind_ = std::move(k);
    queue_redraw();
  }
  engine::ui::Color tint() const { return tint_; }
  void set_tint(engine::ui::Color c) {
    tint_ = c;
    queue_redraw();
  }
  bool draws_rose() const { return kind_ == "hero" || kind_ == "chart" || kind_ == "ocean"; }
  void draw(engine::ui::Canvas& canvas) override;

 protected:
  void _size_changed() override { queue_redraw(); }

 private:
  std::string kind_ = "panel";
  engine::ui::Color tint_ = engine::ui::Color::hex(0x62d4c3);
};

}  // namespace tavrik
