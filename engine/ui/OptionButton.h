#pragma once
// A button showing the selected item of a list; pressing it opens the list as
// a popup over everything (a modal overlay: a click outside closes it).
#include <string>
#include <vector>

#include "engine/ui/Button.h"

namespace engine::ui {

class PopupList;

class OptionButton : public Button {
 public:
  explicit OptionButton(std::string name = "OptionButton");
  ~OptionButton() override;
  std::span<const std::string_view> theme_types() const override;

  void add_item(std::string text, int id = -1);
  void clear_items();
  size_t item_count() const { return items_.size(); }
  const std::string& item_text(size_t i) const { return items_.at(i).text; }
  int item_id(size_t i) const { return items_.at(i).id; }
  int selected() const { return selected_; }
  // Selects without emitting item_selected (-1 for none).
  void select(int index);
  bool is_popup_open() const { return popup_.is_valid(); }
  PopupList* popup() const { return popup_.get(); }
  void show_popup();
  void close_popup();

  void draw(Canvas& canvas) override;

  Signal<int> item_selected;

 protected:
  double _extra_right() const override { return 22.0; }
  Vec2 _content_minimum_size() const override;

 private:
  friend class PopupList;
  void choose(int index);
  struct Item {
    std::string text;
    int id;
  };
  std::vector<Item> items_;
  int selected_ = -1;
  Handle<PopupList> popup_;
  ScopedConnection self_press_;
};

// The full-canvas overlay with the list; made and freed by its OptionButton.
class PopupList : public Control {
 public:
  PopupList(OptionButton* owner, Rect list_rect);
  std::span<const std::string_view> theme_types() const override;
  Rect list_rect() const { return list_; }
  int hovered_item() const { return hovered_; }
  void draw(Canvas& canvas) override;
  void gui_input(const InputEvent& event) override;
  bool accept_pressed() override;

 private:
  int item_at(Vec2 p) const;
  double item_height() const;
  Handle<OptionButton> owner_;
  Rect list_;
  int hovered_ = -1;
};

}  // namespace engine::ui
