/*
 * Edits one line of UTF-8 text. The caret and the selection anchor are counted in code points and
 * turned into byte offsets only where the string is cut or measured; the selection is the span
 * between them, and it is empty when they are equal. Typed and pasted text both go through
 * insert_text, which cleans it and applies the length limit. Drawing also updates the horizontal
 * scroll, which pointer hits then use to find the caret position.
 */
#include "engine/ui/LineEdit.h"

#include <algorithm>
#include <cmath>

#include "engine/data/Text.h"
#include "engine/os/OS.h"
#include "engine/ui/Font.h"

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"LineEdit"};

// Each line break or tab becomes one space, so "a\r\nb" gets two spaces. Other bytes below 0x20
// are dropped, and bytes from 0x80 up pass, which keeps multi-byte UTF-8 characters whole.
std::string sanitize_line(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n' || c == '\r' || c == '\t') out.push_back(' ');
    else if (static_cast<unsigned char>(c) >= 0x20 || static_cast<unsigned char>(c) >= 0x80) out.push_back(c);
  }
  return out;
}
}  // namespace

LineEdit::LineEdit(std::string name) : Control(std::move(name)) {
  set_focus_mode(FocusMode::All);
  set_cursor_shape(CursorShape::IBeam);
}

std::span<const std::string_view> LineEdit::theme_types() const { return TYPES; }

size_t LineEdit::length() const {
  size_t n = 0;
  for_each_code_point(text_, [&](char32_t, size_t, size_t) { ++n; });
  return n;
}

// Byte offset of a code point. In "aéb" the é takes two bytes, so index 2 gives offset 3; an index
// at or past the end gives the byte size of the text.
size_t LineEdit::byte_at(size_t cp) const {
  size_t i = 0, at = text_.size();
  bool found = false;
  for_each_code_point(text_, [&](char32_t, size_t off, size_t) {
    if (!found && i == cp) {
      at = off;
      found = true;
    }
    ++i;
  });
  return at;
}

void LineEdit::set_text(std::string text) {
  // Cleaning comes before the limit, so dropped characters do not count towards max_length_.
  text = sanitize_line(engine::text::sanitize(text));
  if (max_length_ > 0 && engine::text::length(text) > size_t(max_length_))
    text = engine::text::left(text, size_t(max_length_));
  text_ = std::move(text);
  caret_ = sel_from_ = length();
  update_minimum_size();
}

void LineEdit::set_caret(size_t c) {
  caret_ = std::min(c, length());
  // Moving the anchor too clears any selection.
  sel_from_ = caret_;
}

std::string LineEdit::selected_text() const {
  const size_t a = std::min(sel_from_, caret_), b = std::max(sel_from_, caret_);
  return text_.substr(byte_at(a), byte_at(b) - byte_at(a));
}

void LineEdit::select_all() {
  sel_from_ = 0;
  caret_ = length();
}

void LineEdit::erase_selection() {
  if (!has_selection()) return;
  // The anchor may lie on either side of the caret, so the two are put in order first.
  const size_t a = std::min(sel_from_, caret_), b = std::max(sel_from_, caret_);
  text_.erase(byte_at(a), byte_at(b) - byte_at(a));
  caret_ = sel_from_ = a;
}

void LineEdit::changed() {
  // Handlers get a copy, so one that calls set_text does not change the string being passed
  // around.
  std::string copy = text_;
  text_changed.emit(copy);
}

void LineEdit::insert_text(std::string_view s) {
  if (!editable_) return;
  std::string add = sanitize_line(engine::text::sanitize(s));
  // The selection goes first so that its characters count as room: with a limit of 10, a full
  // field and 3 selected, 3 can be inserted.
  erase_selection();
  if (max_length_ > 0) {
    const size_t room = length() >= size_t(max_length_) ? 0 : size_t(max_length_) - length();
    add = engine::text::left(add, room);
  }
  if (add.empty()) return;
  text_.insert(byte_at(caret_), add);
  caret_ += engine::text::length(add);
  sel_from_ = caret_;
  changed();
}

Vec2 LineEdit::_content_minimum_size() const {
  const StyleBox* b = get_theme_stylebox("normal");
  const int fs = get_theme_font_size("font_size");
  const Vec2 m = b ? b->minimum_size() : Vec2{};
  return {m.x + 40.0, m.y + std::ceil(Font::get().line_height(fs))};
}

// Picks the gap nearest to x by comparing with the middle of each character. With the text
// starting at 4 and advances of 10, x = 8 gives 0 (below 9) and x = 10 gives 1 (below 19). Past
// the last character it gives the length.
size_t LineEdit::caret_at_x(double x) const {
  const StyleBox* b = get_theme_stylebox(editable_ ? "normal" : "read_only");
  const double left = (b ? b->margin(Side::Left) : 0.0) - scroll_x_;
  const int fs = get_theme_font_size("font_size");
  const Font& f = Font::get();
  double at = left;
  size_t i = 0, best = 0;
  bool done = false;
  for_each_code_point(text_, [&](char32_t cp, size_t, size_t) {
    // The walk still visits the remaining characters, so the flag keeps the first match.
    if (done) return;
    const double a = f.advance(cp, fs);
    if (x < at + a * 0.5) {
      best = i;
      done = true;
      return;
    }
    at += a;
    ++i;
    best = i;
  });
  return best;
}

void LineEdit::gui_input(const InputEvent& event) {
  if (const auto* b = event.as<MouseButtonEvent>()) {
    if (b->button != MouseButton::Left) return;
    accept_event();
    if (b->pressed) {
      set_caret(caret_at_x(b->position.x));
      if (b->double_click) select_all();
      selecting_ = true;
    } else {
      selecting_ = false;
    }
    return;
  }
  if (const auto* m = event.as<MouseMotionEvent>()) {
    if (selecting_) {
      // Only the caret follows the pointer; the anchor stays where the press put it, which makes
      // the selection.
      caret_ = caret_at_x(m->position.x);
      accept_event();
    }
    return;
  }
  if (const auto* t = event.as<TextInputEvent>()) {
    insert_text(t->text);
    accept_event();
    return;
  }
  const auto* k = event.as<KeyEvent>();
  if (!k || !k->pressed) return;
  const bool shift = (k->modifiers & ModShift) != 0;
  const bool ctrl = (k->modifiers & (ModCtrl | ModMeta)) != 0;
  const size_t n = length();
  // Shared by the caret keys: clamps to the text's end and, unless Shift is held, brings the
  // anchor along.
  auto move = [&](size_t to) {
    caret_ = std::min(to, n);
    if (!shift) sel_from_ = caret_;
    accept_event();
  };
  switch (k->key) {
    case Key::Left:
      // Without Shift, a selection collapses to its left edge instead of moving by one: with 2 to
      // 5 selected, Left goes to 2 and Right to 5.
      return move(has_selection() && !shift ? std::min(caret_, sel_from_) : (caret_ > 0 ? caret_ - 1 : 0));
    case Key::Right:
      return move(has_selection() && !shift ? std::max(caret_, sel_from_) : caret_ + 1);
    case Key::Home:
      return move(0);
    case Key::End:
      return move(n);
    case Key::Backspace:
      accept_event();
      if (!editable_) return;
      // With nothing selected, the previous character is selected, so one erase path serves both
      // cases. At the start of the text nothing is erased and no signal is sent.
      if (!has_selection() && caret_ > 0) sel_from_ = caret_ - 1;
      if (has_selection()) {
        erase_selection();
        changed();
      }
      return;
    case Key::Delete:
      accept_event();
      if (!editable_) return;
      if (!has_selection() && caret_ < n) sel_from_ = caret_ + 1;
      if (has_selection()) {
        erase_selection();
        changed();
      }
      return;
    case Key::Enter:
    case Key::KpEnter: {
      accept_event();
      std::string copy = text_;
      text_submitted.emit(copy);
      return;
    }
    default:
      break;
  }
  // The shortcuts below accept Ctrl or Meta.
  if (!ctrl) return;
  if (k->key == Key::A) {
    select_all();
    accept_event();
  } else if (k->key == Key::C) {
    if (has_selection()) OS::get().set_clipboard(selected_text());
    accept_event();
  } else if (k->key == Key::X) {
    // A read-only field can still be copied from, but not cut.
    if (has_selection() && editable_) {
      OS::get().set_clipboard(selected_text());
      erase_selection();
      changed();
    }
    accept_event();
  } else if (k->key == Key::V) {
    insert_text(OS::get().clipboard());
    accept_event();
  }
}

void LineEdit::draw(Canvas& canvas) {
  const StyleBox* b = get_theme_stylebox(editable_ ? "normal" : "read_only");
  if (!b) b = get_theme_stylebox("normal");
  if (b) canvas.draw_style_box(*b, local_rect());
  const Rect inner = b ? b->content_rect(local_rect()) : local_rect();
  const int fs = get_theme_font_size("font_size");
  const Font& f = Font::get();
  // Measured from the start of the text, before scrolling.
  const double caret_x = f.measure(std::string_view(text_).substr(0, byte_at(caret_)), fs);
  // Scrolls just enough to keep the caret in view: an inner width of 100 and a caret at 130 give a
  // scroll of 30.
  if (caret_x - scroll_x_ > inner.w) scroll_x_ = caret_x - inner.w;
  if (caret_x < scroll_x_) scroll_x_ = caret_x;
  const double base = inner.y + std::round((inner.h - f.line_height(fs)) * 0.5 + f.ascent(fs));
  canvas.push_clip(inner);
  if (has_selection()) {
    const size_t a = std::min(sel_from_, caret_), z = std::max(sel_from_, caret_);
    const double x0 = f.measure(std::string_view(text_).substr(0, byte_at(a)), fs);
    const double x1 = f.measure(std::string_view(text_).substr(0, byte_at(z)), fs);
    canvas.draw_rect({inner.x + x0 - scroll_x_, inner.y, x1 - x0, inner.h}, get_theme_color("selection_color"));
  }
  if (text_.empty()) {
    if (!placeholder_.empty())
      canvas.draw_text({inner.x, base}, placeholder_, fs, get_theme_color("font_placeholder_color"));
  } else {
    canvas.draw_text({inner.x - scroll_x_, base}, text_, fs, get_theme_color("font_color"));
  }
  if (has_focus() && editable_)
    canvas.draw_rect({inner.x + caret_x - scroll_x_, inner.y + 2.0, 2.0, std::fmax(0.0, inner.h - 4.0)},
                     get_theme_color("caret_color"));
  canvas.pop_clip();
}

}  // namespace engine::ui
