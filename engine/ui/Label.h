#pragma once
// Text in one or more lines: theme font size and colour (overridable), an
// optional shadow, word wrap that breaks inside a word only when one word is
// wider than the line, a limit on visible lines, and an ellipsis where text
// is cut. Labels let the pointer through by default.
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Control.h"

namespace engine::ui {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

class Label : public Control {
 public:
  explicit Label(std::string text = {}, std::string name = "Label");
  std::span<const std::string_view> theme_types() const override;

  const std::string& text() const { return text_; }
  // Written into the label's own text, reusing its buffer.
  void set_text(std::string_view text);
  bool autowrap() const { return autowrap_; }
  void set_autowrap(bool on);
  // -1: no limit.
  int max_lines_visible() const { return max_lines_; }
  void set_max_lines_visible(int n);
  // Cut text ends with "…" instead of being clipped.
  bool ellipsis() const { return ellipsis_; }
  void set_ellipsis(bool on);
  HAlign horizontal_alignment() const { return halign_; }
  void set_horizontal_alignment(HAlign a) { halign_ = a; }
  VAlign vertical_alignment() const { return valign_; }
  void set_vertical_alignment(VAlign a) { valign_ = a; }

  int font_size() const { return get_theme_font_size("font_size"); }
  Color font_color() const { return get_theme_color("font_color"); }
  // The lines as drawn at the current width (after wrap, limit and ellipsis).
  const std::vector<std::string>& visible_lines() const;
  double line_height() const;

  void draw(Canvas& canvas) override;

 protected:
  Vec2 _content_minimum_size() const override;
  bool _content_has_height_for_width() const override { return autowrap_; }
  double _content_height_for_width(double w) const override;

 private:
  std::vector<std::string> lines_for(double width) const;
  void refresh_theme() const;
  std::string text_;
  bool autowrap_ = false;
  int max_lines_ = -1;
  bool ellipsis_ = false;
  HAlign halign_ = HAlign::Left;
  VAlign valign_ = VAlign::Top;
  // Cached at the last width drawn or asked for.
  mutable double cache_width_ = -1.0;
  mutable int cache_size_ = -1;
  mutable std::vector<std::string> cache_lines_;
  mutable int t_size_ = 16;
  mutable Color t_color_, t_shadow_;
  mutable Vec2 t_shadow_offset_;
  mutable int t_spacing_ = 0;
};

}  // namespace engine::ui
