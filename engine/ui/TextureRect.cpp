/*
 * Places a picture in a control by stretch mode and draws it tinted, clipping to the control in
 * the two modes that can spill out.
 */
#include "engine/ui/TextureRect.h"

#include <cmath>

namespace engine::ui {

Rect TextureRect::fit(Stretch s, double iw, double ih, Vec2 size) {
  if (!(iw > 0.0) || !(ih > 0.0)) return {};
  switch (s) {
    case Stretch::Scale:
      return {0.0, 0.0, size.x, size.y};
    case Stretch::KeepCentered:
      return {std::floor((size.x - iw) * 0.5), std::floor((size.y - ih) * 0.5), iw, ih};
    case Stretch::KeepAspectCovered:
    case Stretch::KeepAspectCentered: {
      // A 200x100 picture in a 100x100 control has kx 0.5 and ky 1: centred takes 0.5 and gives
      // {0, 25, 100, 50}, covered takes 1 and gives {-50, 0, 200, 100}.
      const double kx = size.x / iw, ky = size.y / ih;
      const double k = s == Stretch::KeepAspectCentered ? std::fmin(kx, ky) : std::fmax(kx, ky);
      const double w = iw * k, h = ih * k;
      return {(size.x - w) * 0.5, (size.y - h) * 0.5, w, h};
    }
  }
  return {};
}

void TextureRect::draw(Canvas& canvas) {
  if (!image_ || !image_->is_valid()) return;
  const Rect r = fit(stretch_, image_->width, image_->height, size());
  if (!r.has_area()) return;
  const bool clip = stretch_ == Stretch::KeepAspectCovered || stretch_ == Stretch::KeepCentered;
  if (clip) canvas.push_clip(local_rect());
  canvas.draw_image(image_, r, modulate_);
  if (clip) canvas.pop_clip();
}

}  // namespace engine::ui
