/*
 * Draws a value held by Range as a filled strip with an optional centred label. Both the strip and
 * the label come from ratio(), so they follow the clamped value and read 0 when the range is
 * empty. Theme boxes may be null, and each is tested before use.
 */
#include "engine/ui/ProgressBar.h"

#include <cmath>
#include <string>

#include "engine/ui/Font.h"

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"ProgressBar"};
}

ProgressBar::ProgressBar(std::string name) : Range(std::move(name)) {
  // Range starts with a step of 1; zero turns snapping off so that fractional progress is kept.
  set_step(0.0);
  set_mouse_filter(MouseFilter::Ignore);
}

std::span<const std::string_view> ProgressBar::theme_types() const { return TYPES; }

void ProgressBar::set_show_percentage(bool on) {
  show_percentage_ = on;
  update_minimum_size();
}

Vec2 ProgressBar::_content_minimum_size() const {
  const StyleBox* bg = get_theme_stylebox("background");
  const StyleBox* fill = get_theme_stylebox("fill");
  Vec2 m = bg ? bg->minimum_size() : Vec2{};
  if (fill) {
    m.x = std::fmax(m.x, fill->minimum_size().x);
    m.y = std::fmax(m.y, fill->minimum_size().y);
  }
  // Only the height allows for the label; its width is not reserved.
  if (show_percentage_) m.y = std::fmax(m.y, std::ceil(Font::get().line_height(get_theme_font_size("font_size"))));
  return m;
}

void ProgressBar::draw(Canvas& canvas) {
  if (const StyleBox* bg = get_theme_stylebox("background")) canvas.draw_style_box(*bg, local_rect());
  const double w = std::round(size().x * ratio());
  if (w > 0.0)
    if (const StyleBox* fill = get_theme_stylebox("fill")) canvas.draw_style_box(*fill, {0.0, 0.0, w, size().y});
  if (show_percentage_) {
    const int fs = get_theme_font_size("font_size");
    const Font& f = Font::get();
    const std::string t = std::to_string(int(std::lround(ratio() * 100.0))) + "%";
    const double tw = f.measure(t, fs);
    // The y passed is the baseline: the centred line's top plus the ascent. Height 30, line height
    // 20 and ascent 15 give 5 + 15 = 20.
    canvas.draw_text(
        {std::floor((size().x - tw) * 0.5), std::round((size().y - f.line_height(fs)) * 0.5 + f.ascent(fs))}, t, fs,
        get_theme_color("font_color"));
  }
}

}  // namespace engine::ui
