/*
 * Wraps text into lines, caches them and draws them aligned, with an optional shadow. Drawing asks
 * for the visible lines, which are rebuilt when the width or the theme's font size differs from
 * the cached values; setters that affect wrapping force a rebuild by putting -1 in the cached
 * width. Theme values are copied into mutable fields, so const methods refresh them before use.
 * The minimum size and height-for-width methods wrap separately and leave the line cache alone.
 */
#include "engine/ui/Label.h"

#include <cmath>

#include "engine/ui/Font.h"

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"Label"};
}

Label::Label(std::string text, std::string name) : Control(std::move(name)), text_(std::move(text)) {
  set_mouse_filter(MouseFilter::Ignore);
}

std::span<const std::string_view> Label::theme_types() const { return TYPES; }

void Label::set_text(std::string_view text) {
  if (text == text_) return;
  text_.assign(text);
  cache_width_ = -1.0;
  update_minimum_size();
}

void Label::set_autowrap(bool on) {
  if (on == autowrap_) return;
  autowrap_ = on;
  cache_width_ = -1.0;
  update_minimum_size();
}

void Label::set_max_lines_visible(int n) {
  // Any negative count is stored as -1, while 0 is a real limit that leaves no lines to draw.
  max_lines_ = n < 0 ? -1 : n;
  cache_width_ = -1.0;
  update_minimum_size();
}

void Label::set_ellipsis(bool on) {
  ellipsis_ = on;
  cache_width_ = -1.0;
  update_minimum_size();
}

void Label::refresh_theme() const {
  if (!theme_cache_stale()) return;
  t_size_ = get_theme_font_size("font_size");
  t_color_ = get_theme_color("font_color");
  t_shadow_ = get_theme_color("font_shadow_color");
  t_shadow_offset_ = {double(get_theme_constant("shadow_offset_x")), double(get_theme_constant("shadow_offset_y"))};
  t_spacing_ = get_theme_constant("line_spacing");
  mark_theme_cache_fresh();
  // A new theme may change the font size, so the wrapped lines are dropped along with the old
  // values.
  cache_width_ = -1.0;
}

double Label::line_height() const {
  refresh_theme();
  // This is the step from one baseline to the next, spacing included, so callers subtract one
  // spacing after the last line.
  return std::ceil(Font::get().line_height(t_size_)) + t_spacing_;
}

std::vector<std::string> Label::lines_for(double width) const {
  refresh_theme();
  const Font& f = Font::get();
  std::vector<std::string> lines = TextLayout::wrap(f, text_, t_size_, width, autowrap_);
  if (max_lines_ >= 0 && lines.size() > size_t(max_lines_)) {
    lines.resize(size_t(max_lines_));
    if (ellipsis_ && !lines.empty()) {
      // Shows that text was cut even when the last kept line fits.
      std::string& last = lines.back();
      const std::string with = last + "\xE2\x80\xA6";
      // If the line plus one ellipsis is too wide, the text handed to ellipsize carries two, so it
      // is too wide as well and has to be cut.
      last = f.measure(with, t_size_) <= width
                 ? with
                 : TextLayout::ellipsize(f, last + "\xE2\x80\xA6\xE2\x80\xA6", t_size_, width);
    }
  }
  if (ellipsis_ && !autowrap_)
    for (auto& l : lines) l = TextLayout::ellipsize(f, l, t_size_, width);
  return lines;
}

const std::vector<std::string>& Label::visible_lines() const {
  // Must run before the comparison, because a theme change resets cache_width_ here.
  refresh_theme();
  const double w = size().x;
  if (w != cache_width_ || t_size_ != cache_size_) {
    cache_lines_ = lines_for(w);
    cache_width_ = w;
    cache_size_ = t_size_;
  }
  return cache_lines_;
}

Vec2 Label::_content_minimum_size() const {
  refresh_theme();
  const Font& f = Font::get();
  const double lh = line_height();
  // A wrapping label asks for no width and one line; the real height comes from
  // _content_height_for_width.
  if (autowrap_) return {0.0, std::ceil(f.line_height(t_size_))};
  const auto lines = TextLayout::wrap(f, text_, t_size_, 0.0, false);
  size_t n = lines.size();
  if (max_lines_ >= 0 && n > size_t(max_lines_)) n = size_t(max_lines_);
  double w = 0.0;
  // With the ellipsis on, the wanted width stays 0, so the label can be made narrower than its
  // text.
  if (!ellipsis_)
    for (size_t i = 0; i < n; ++i) w = std::fmax(w, f.measure(lines[i], t_size_));
  // Three lines with a step of 24 that includes 4 of spacing need 24 * 3 - 4 = 68.
  const double h = n == 0 ? 0.0 : lh * double(n) - t_spacing_;
  return {std::ceil(w), std::ceil(h)};
}

double Label::_content_height_for_width(double w) const {
  refresh_theme();
  if (!(w > 1.0)) return std::ceil(Font::get().line_height(t_size_));
  const size_t n = lines_for(w).size();
  return n == 0 ? 0.0 : std::ceil(line_height() * double(n) - t_spacing_);
}

void Label::draw(Canvas& canvas) {
  const auto& lines = visible_lines();
  if (lines.empty()) return;
  const Font& f = Font::get();
  const double lh = line_height();
  const double total = lh * double(lines.size()) - t_spacing_;
  double y = 0.0;
  // Text taller than the label gives a negative y, so it overflows equally above and below.
  if (valign_ == VAlign::Center) y = std::floor((size().y - total) * 0.5);
  else if (valign_ == VAlign::Bottom) y = size().y - total;
  const double ascent = f.ascent(t_size_);
  const bool shadow = t_shadow_.a > 0.0f;
  for (const auto& line : lines) {
    if (!line.empty()) {
      double x = 0.0;
      if (halign_ != HAlign::Left) {
        const double lw = f.measure(line, t_size_);
        x = halign_ == HAlign::Center ? std::floor((size().x - lw) * 0.5) : size().x - lw;
      }
      const Vec2 base(x, std::round(y + ascent));
      if (shadow) canvas.draw_text(base + t_shadow_offset_, line, t_size_, t_shadow_);
      canvas.draw_text(base, line, t_size_, t_color_);
    }
    // Empty lines draw nothing but still take up their height.
    y += lh;
  }
}

}  // namespace engine::ui
