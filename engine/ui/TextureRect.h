#pragma once
// A picture in a rect: kept at its aspect and centred (the default), stretched,
// or at its own size in the centre. Without expand it asks for the picture's
// size as its minimum.
#include "engine/ui/Control.h"
#include "engine/ui/Image.h"

namespace engine::ui {

class TextureRect : public Control {
 public:
  enum class Stretch { KeepAspectCentered, Scale, KeepCentered, KeepAspectCovered };
  explicit TextureRect(std::string name = "TextureRect") : Control(std::move(name)) {
    set_mouse_filter(MouseFilter::Pass);
  }
  const ImagePtr& image() const { return image_; }
  void set_image(ImagePtr image) {
    image_ = std::move(image);
    update_minimum_size();
  }
  Stretch stretch() const { return stretch_; }
  void set_stretch(Stretch s) { stretch_ = s; }
  bool expand() const { return expand_; }
  void set_expand(bool on) {
    expand_ = on;
    update_minimum_size();
  }
  Color modulate() const { return modulate_; }
  void set_modulate(Color c) { modulate_ = c; }
  // Where the picture lands inside a rect of the given size (pure).
  static Rect fit(Stretch s, double img_w, double img_h, Vec2 size);
  void draw(Canvas& canvas) override;

 protected:
  Vec2 _content_minimum_size() const override {
    if (expand_ || !image_) return {};
    return {double(image_->width), double(image_->height)};
  }

 private:
  ImagePtr image_;
  Stretch stretch_ = Stretch::KeepAspectCentered;
  bool expand_ = true;
  Color modulate_ = WHITE;
};

}  // namespace engine::ui
