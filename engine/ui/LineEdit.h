#pragma once
// A single-line text field: typing, caret movement (Left, Right, Home, End,
// with Shift selecting), Backspace and Delete, select all, and copy, cut and
// paste through the system clipboard (Ctrl+C, Ctrl+X, Ctrl+V). Enter submits.
#include <string>

#include "engine/ui/Control.h"

namespace engine::ui {

class LineEdit : public Control {
 public:
  explicit LineEdit(std::string name = "LineEdit");
  std::span<const std::string_view> theme_types() const override;

  const std::string& text() const { return text_; }
  // Sets the text (cut to max_length characters) and puts the caret at its end; no signal.
  void set_text(std::string text);
  const std::string& placeholder() const { return placeholder_; }
  void set_placeholder(std::string p) { placeholder_ = std::move(p); }
  // In characters (code points); 0: no limit.
  int max_length() const { return max_length_; }
  void set_max_length(int n) { max_length_ = n < 0 ? 0 : n; }
  bool is_editable() const { return editable_; }
  void set_editable(bool on) { editable_ = on; }
  // Caret and selection in characters.
  size_t caret() const { return caret_; }
  void set_caret(size_t c);
  bool has_selection() const { return sel_from_ != caret_; }
  std::string selected_text() const;
  void select_all();
  // Inserts at the caret (replacing the selection); emits text_changed.
  void insert_text(std::string_view s);

  void draw(Canvas& canvas) override;
  void gui_input(const InputEvent& event) override;

  Signal<const std::string&> text_changed;
  Signal<const std::string&> text_submitted;

 protected:
  Vec2 _content_minimum_size() const override;

 private:
  size_t length() const;
  size_t byte_at(size_t cp) const;
  void erase_selection();
  void changed();
  size_t caret_at_x(double x) const;
  std::string text_;
  std::string placeholder_;
  int max_length_ = 0;
  bool editable_ = true;
  size_t caret_ = 0;
  size_t sel_from_ = 0;
  double scroll_x_ = 0.0;
  bool selecting_ = false;
};

}  // namespace engine::ui
