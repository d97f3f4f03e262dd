#pragma once
// The one kit every screen is built from: the palette, the box styles, the
// shared theme and the widget factory. Stateless; never instantiated.
//
// Factory operations that take a parent append the new control as its last
// child and return it; callers change what the factory set freely afterwards
// (font size, minimum height, name, tooltip, disabled state, size flags).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/ui/Button.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/Label.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/StyleBox.h"
#include "engine/ui/Theme.h"

namespace tavrik {

class OceanHUDGlyph;
class OceanOrnament;

// How the screens' own label helpers lay out their text: on one line, or broken
// between words to the label's width (the factory's wrap flag).
enum class LabelWrap { SingleLine, Words };

class OceanUI {
 public:
  OceanUI() = delete;
  using Color = engine::ui::Color;
  using Callback = std::function<void()>;

  static constexpr Color INK = Color::hex(0x071c2a);
  static constexpr Color PAPER = Color::hex(0xedf5ec);
  static constexpr Color GOLD = Color::hex(0xf4c76e);
  static constexpr Color TEAL = Color::hex(0x62d4c3);
  static constexpr Color MUTED = Color::hex(0xa6c4ca);
  static constexpr Color DANGER = Color::hex(0xf88772);
  static constexpr Color CORAL = Color::hex(0xf88772);
  static constexpr Color DEEP = Color::hex(0x061925);

  // ---- box styles
  static engine::ui::StyleBox panel(Color color, double radius = 3.0, double margin = 16.0);
  static engine::ui::StyleBox card(Color color = Color(0.027f, 0.1f, 0.15f, 0.96f), double margin = 14.0);
  static engine::ui::StyleBox _button_style(Color color, Color edge, double left = 17.0);

  // ---- the shared theme (a new, independent one on every call)
  static engine::ui::ThemePtr ocean_theme();

  // ---- widget factory
  static std::unique_ptr<engine::ui::Label> label(std::string text, int font_size = 20, Color tint = PAPER,
                                                  bool wrap = false);
  static engine::ui::Button* button(std::string text, Callback callback, engine::Node* parent);
  static engine::ui::Button* accent_button(std::string text, Callback callback, engine::Node* parent);
  static engine::ui::Button* action_button(std::string_view kind, std::string text, Callback callback,
                                           engine::Node* parent, bool accent = false);
  static std::unique_ptr<engine::ui::ProgressBar> meter(Color tint);
  static OceanHUDGlyph* glyph(std::string_view kind, Color tint, engine::Node* parent);
  static OceanHUDGlyph* illustration(std::string_view kind, Color tint, engine::Node* parent, double extent = 72.0);
  static engine::ui::Label* badge(engine::Node* parent, std::string text, Color tint = TEAL);
  static engine::ui::HBoxContainer* section_heading(std::string_view kind, std::string title, engine::Node* parent);
  static OceanOrnament* ornament(engine::Node* parent, std::string_view kind = "panel", Color tint = TEAL);
  static engine::ui::Button* icon_button(std::string_view kind, std::string description, Callback callback,
                                         engine::Node* parent);

  // The gold accent look on a button's four boxes, with the given left margin.
  static void _accent(engine::ui::Button* button, double left = 17.0);
};

}  // namespace tavrik
