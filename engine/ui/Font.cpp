/*
 * Measures, wraps and shortens text, and holds the default font for the whole program. Widths are
 * plain sums of code point advances, without kerning, so wrapping can add up word and character
 * widths instead of measuring each line again. The getters read the slot that set_default fills
 * and fall back to the built-in font while it is empty.
 */
#include "engine/ui/Font.h"

#include <cmath>

namespace engine::ui {
namespace {
// Handed out by reference so that set_default can replace the pointer in place; being a local
// static, it exists from the first call on.
std::shared_ptr<const Font>& default_slot() {
  static std::shared_ptr<const Font> font;
  return font;
}
const FixedFont& builtin() {
  static const FixedFont font;
  return font;
}

struct Piece {
  std::string_view text;
  double width;
};

std::vector<Piece> split_chars(const Font& font, std::string_view word, int size) {
  std::vector<Piece> out;
  for_each_code_point(word, [&](char32_t cp, size_t at, size_t len) {
    out.push_back({word.substr(at, len), font.advance(cp, size)});
  });
  return out;
}
}  // namespace

double Font::measure(std::string_view text, int size) const {
  double w = 0.0;
  for_each_code_point(text, [&](char32_t cp, size_t, size_t) { w += advance(cp, size); });
  return w;
}

// The reference holds no ownership: it lasts only while the installed font has an owner, so code
// that keeps a font across a set_default needs get_shared.
const Font& Font::get() {
  const auto& f = default_slot();
  return f ? *f : static_cast<const Font&>(builtin());
}

std::shared_ptr<const Font> Font::get_shared() {
  const auto& f = default_slot();
  if (f) return f;
  // The aliasing constructor with an empty owner gives a non-null pointer that never deletes the
  // static font.
  return std::shared_ptr<const Font>(std::shared_ptr<const Font>{}, &builtin());
}

void Font::set_default(std::shared_ptr<const Font> font) { default_slot() = std::move(font); }

// At least one line comes back, even for empty text, and a trailing '\n' adds an empty last line.
std::vector<std::string> TextLayout::wrap(const Font& font, std::string_view text, int size, double max_width,
                                          bool wrap) {
  std::vector<std::string> lines;
  const double space = font.advance(U' ', size);
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!wrap) {
      lines.emplace_back(para);
    } else {
      std::string line;
      double line_w = 0.0;
      bool any = false;
      size_t i = 0;
      auto flush = [&] {
        lines.push_back(std::move(line));
        // A moved-from string has unspecified contents, so it is cleared before reuse.
        line.clear();
        line_w = 0.0;
        any = false;
      };
      while (i <= para.size()) {
        // Next word.
        while (i < para.size() && para[i] == ' ') ++i;
        if (i >= para.size()) break;
        size_t j = para.find(' ', i);
        if (j == std::string_view::npos) j = para.size();
        std::string_view word = para.substr(i, j - i);
        const double ww = font.measure(word, size);
        // With the built-in font at size 10 a letter takes 5 and a space 3, so "ab cd" needs 23:
        // at max_width 22 the second word goes to a new line.
        if (any && line_w + space + ww <= max_width) {
          line += ' ';
          line += word;
          line_w += space + ww;
        } else if (!any && ww <= max_width) {
          line.assign(word);
          line_w = ww;
          any = true;
        } else if (ww <= max_width) {
          flush();
          line.assign(word);
          line_w = ww;
          any = true;
        } else {
          // One word wider than a whole line: break inside it.
          if (any) flush();
          // The last piece of the broken word stays in the open line, so the next word can still
          // join it. Testing any first lets a single character wider than the line stand alone
          // rather than flush an empty line.
          for (const Piece& p : split_chars(font, word, size)) {
            if (any && line_w + p.width > max_width) flush();
            line += p.text;
            line_w += p.width;
            any = true;
          }
        }
        i = j;
      }
      if (any) {
        lines.push_back(std::move(line));
      } else if (para.find_first_not_of(' ') == std::string_view::npos) {
        lines.emplace_back();  // an empty paragraph still takes a line
      }
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string TextLayout::ellipsize(const Font& font, std::string_view line, int size, double max_width) {
  if (font.measure(line, size) <= max_width) return std::string(line);
  static constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";
  // At size 10 in the built-in font the ellipsis takes 5, so max_width 22 leaves 17 and "abcdef"
  // becomes "abc…". A negative budget admits no character of positive width.
  const double budget = max_width - font.measure(ELLIPSIS, size);
  std::string out;
  double w = 0.0;
  bool stop = false;
  for_each_code_point(line, [&](char32_t cp, size_t at, size_t len) {
    // The walk cannot be ended early, so this flag skips the rest; otherwise a narrow character
    // could be added after a wider one was left out.
    if (stop) return;
    const double a = font.advance(cp, size);
    if (w + a > budget) {
      stop = true;
      return;
    }
    out.append(line.substr(at, len));
    w += a;
  });
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out.append(ELLIPSIS);
  return out;
}

// Words split at the same two characters as in wrap, so wrapping at this width never breaks inside
// a word. Text without words gives 0.
double TextLayout::widest_word(const Font& font, std::string_view text, int size) {
  double best = 0.0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
    if (j > i) best = std::fmax(best, font.measure(text.substr(i, j - i), size));
    i = j;
  }
  return best;
}

}  // namespace engine::ui
