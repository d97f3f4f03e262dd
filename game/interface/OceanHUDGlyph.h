#pragma once
// Every icon of the interface, drawn from vector primitives and chosen by a
// kind string (GlyphKind): content ids and screen words pass straight through;
// an unknown kind (an empty one too) draws the default fin over a wave.
//
// Pictures are designed on a 32 x 32 square centred on the origin (x right,
// y down) and drawn scaled by min(width, height) / 32 about the control's
// centre; nothing is drawn at zero size. `active` draws in GOLD; `illustrated`
// puts the picture at 71 % on an octagonal badge; kind "boost" adds a ring
// gauge of `amount`.
#include <string>

#include "engine/ui/Control.h"

namespace tavrik {

class OceanHUDGlyph : public engine::ui::Control {
 public:
  using Color = engine::ui::Color;
  static constexpr Color INK = Color::hex(0x071c2a);
  static constexpr Color PAPER = Color::hex(0xedf5ec);
  static constexpr Color GOLD = Color::hex(0xf4c76e);
  static constexpr Color CORAL = Color::hex(0xf88772);
  static constexpr Color BADGE_RIM = Color::hex(0x143849);
  static constexpr Color RING_TRACK = Color::hex(0x284d60);

  OceanHUDGlyph();

  const std::string& kind() const { return kind_; }
  void set_kind(std::string kind) {
    kind_ = std::move(kind);
    queue_redraw();
  }
  Color tint() const { return tint_; }
  void set_tint(Color c) {
    tint_ = c;
    queue_redraw();
  }
  double amount() const { return amount_; }
  void set_amount(double a) {
    amount_ = a;
    queue_redraw();
  }
  bool active() const { return active_; }
  void set_active(bool on) {
    active_ = on;
    queue_redraw();
  }
  bool illustrated() const { return illustrated_; }
  void set_illustrated(bool on) {
    illustrated_ = on;
    queue_redraw();
  }

  // Whether the kind has a picture of its own (false: the default fin).
  static bool is_known_kind(std::string_view kind);

  void draw(engine::ui::Canvas& canvas) override;

 protected:
  void _size_changed() override { queue_redraw(); }

 private:
  std::string kind_ = "bolt";
  Color tint_ = Color::hex(0xe5f1ea);
  double amount_ = 1.0;
  bool active_ = false;
  bool illustrated_ = false;
};

}  // namespace tavrik
