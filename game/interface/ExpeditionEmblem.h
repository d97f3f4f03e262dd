#pragma once
// The small drawn emblem of a hidden cache on its journal card: a dark disc
// with two faint arcs and a picture of its own for each cache of the depths
// table (an unknown id gets the backdrop alone). Drawn on a 100 x 100 design
// square centred in the control, scaled by the smaller side.
#include <string>

#include "engine/ui/Control.h"

namespace tavrik {

class ExpeditionEmblem : public engine::ui::Control {
 public:
  using Color = engine::ui::Color;
  static constexpr Color BACKDROP = Color::hex(0x071923);
  static constexpr Color DEFAULT_TINT = Color::hex(0x85ebd4);

  ExpeditionEmblem();

  const std::string& treasure() const { return treasure_; }
  void set_treasure(std::string id) {
    treasure_ = std::move(id);
    queue_redraw();
  }
  Color tint() const { return tint_; }
  void set_tint(Color c) {
    tint_ = c;
    queue_redraw();
  }

  // Whether the id has a picture of its own (false: the backdrop alone).
  static bool has_picture(std::string_view treasure);

  void draw(engine::ui::Canvas& canvas) override;

 protected:
  void _size_changed() override { queue_redraw(); }

 private:
  std::string treasure_ = "tidebell_chart";
  Color tint_ = DEFAULT_TINT;
};

}  // namespace tavrik
