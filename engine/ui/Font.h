#pragma once
// Font metrics used for layout and drawing. Layout works with whatever font is
// installed as the default: the built-in fixed-advance font (headless runs and
// tests, deterministic) or the FreeType face the desktop back end installs.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {

class Font {
 public:
  virtual ~Font() = default;
  // Sizes are pixels of the logical canvas.
  virtual double ascent(int size) const = 0;
  virtual double descent(int size) const = 0;
  virtual double advance(char32_t code_point, int size) const = 0;
  // False for a character the face cannot draw (drawn as a visible placeholder).
  virtual bool has_glyph(char32_t code_point) const = 0;

  double line_height(int size) const { return ascent(size) + descent(size); }
  // Width of a run of text (no line breaks) in UTF-8; invalid bytes count as
  // placeholders.
  double measure(std::string_view text, int size) const;

  // The font layout uses everywhere: the built-in one unless another was set.
  static const Font& get();
  static std::shared_ptr<const Font> get_shared();
  // nullptr goes back to the built-in font.
  static void set_default(std::shared_ptr<const Font> font);
};

// Every character advances by 0.5 of the size (a space by 0.3); ascent 0.8
// and descent 0.25 of the size. Draws nothing by itself.
class FixedFont : public Font {
 public:
  double ascent(int size) const override { return 0.8 * size; }
  double descent(int size) const override { return 0.25 * size; }
  double advance(char32_t cp, int size) const override { return (cp == U' ' ? 0.3 : 0.5) * size; }
  bool has_glyph(char32_t) const override { return true; }
};

// Decodes UTF-8; every invalid byte yields U+FFFD. Calls fn(code_point, byte
// offset, byte length).
template <class F>
void for_each_code_point(std::string_view s, F&& fn) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else {
      size_t need = 0;
      char32_t v = 0;
      char32_t min = 0;
      if ((c & 0xE0) == 0xC0) {
        need = 1;
        v = c & 0x1F;
        min = 0x80;
      } else if ((c & 0xF0) == 0xE0) {
        need = 2;
        v = c & 0x0F;
        min = 0x800;
      } else if ((c & 0xF8) == 0xF0) {
        need = 3;
        v = c & 0x07;
        min = 0x10000;
      }
      bool good = need > 0;
      for (size_t k = 1; good && k <= need; ++k) {
        if (i + k >= s.size()) {
          good = false;
          break;
        }
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
          good = false;
          break;
        }
        v = (v << 6) | (cc & 0x3F);
      }
      if (good && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
        len = need + 1;
      }
    }
    fn(cp, i, len);
    i += len;
  }
}

// Line breaking and cutting of label text.
struct TextLayout {
  // Breaks text into lines no wider than max_width: at '\n' always; when wrap
  // is on, between words, and inside a word only when that word alone is wider
  // than the line. Spaces at a break are dropped. Without wrap only '\n' breaks.
  static std::vector<std::string> wrap(const Font& font, std::string_view text, int size, double max_width, bool wrap);
  // Cuts a line so that it plus "…" fits max_width (just "…" when nothing
  // fits; the line unchanged when it fits as it is).
  static std::string ellipsize(const Font& font, std::string_view line, int size, double max_width);
  // Width of the widest word (the narrowest a wrapping label can sensibly be).
  static double widest_word(const Font& font, std::string_view text, int size);
};

}  // namespace engine::ui
