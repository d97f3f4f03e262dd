/*
 * Shows a form's picture over a backdrop drawn in code, with a drawn silhouette for as long as
 * there is no picture. Entering the tree creates the image child and schedules load(), which waits
 * a frame and then takes the picture from a cache shared by all portraits, or from disk.
 * scheduled_ and loaded_ keep repeated entries from starting a second load.
 */
#include "game/interface/DenPortrait.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "engine/data/AssetPaths.h"
#include "engine/core/SceneTree.h"
#include "game/model/VoyageContent.h"

namespace tavrik {

using engine::Vec2;
using engine::ui::Color;

DenPortrait::DenPortrait(std::string id) : Control("FormPortrait"), form_id(std::move(id)), tint(tint_for(form_id)) {
  set_mouse_filter(engine::ui::MouseFilter::Ignore);
}

std::string DenPortrait::portrait_path(std::string_view id) {
  // The empty result for an unknown id sends load() to the fallback picture.
  if (!VoyageContent::has_form(id)) return "";
  return "art/assets/ui/forms/" + std::string(id) + ".png";
}

Color DenPortrait::tint_for(std::string_view id) {
  auto row = VoyageContent::form(id);
  // An unknown id borrows the default form's tint, and a fixed colour stands in if that row is
  // missing too.
  if (!row) row = VoyageContent::form(VoyageContent::DEFAULT_FORM);
  std::array<double, 3> t = row ? row->tint : std::array<double, 3>{0.4, 0.8, 0.8};
  // Moves each channel 18 percent of the way to white, so 0 becomes 0.18 and 0.5 becomes 0.59,
  // which keeps dark tints visible.
  auto lift = [](double c) { return float(c + (1.0 - c) * 0.18); };
  return {lift(t[0]), lift(t[1]), lift(t[2]), 1.0f};
}

std::map<std::string, engine::ui::ImagePtr, std::less<>>& DenPortrait::cache() {
  static std::map<std::string, engine::ui::ImagePtr, std::less<>> pictures;
  return pictures;
}

engine::ui::ImagePtr DenPortrait::read_png(const std::string& path) {
  std::error_code ec;
  // With the error code overload, a file system error counts as no file instead of throwing.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return nullptr;
  int w = 0, h = 0, n = 0;
  // Asking for 4 channels makes the buffer RGBA whatever the file holds; n only reports the file's
  // own count.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) return nullptr;
  auto img = std::make_shared<engine::ui::Image>();
  img->width = w;
  img->height = h;
  // The sizes are widened before multiplying so that a large picture cannot overflow int. The
  // pixels are copied because the decoder's buffer is freed next.
  img->rgba.assign(data, data + size_t(w) * size_t(h) * 4u);
  stbi_image_free(data);
  if (!img->is_valid()) return nullptr;
  return img;
}

void DenPortrait::_enter_tree() {
  Control::_enter_tree();
  tint = tint_for(form_id);
  // On a second entry the child from the first is kept.
  if (!image) {
    auto child = std::make_unique<engine::ui::TextureRect>("PortraitImage");
    child->set_anchors_and_offsets_full_rect();
    child->set_expand(true);
    child->set_stretch(engine::ui::TextureRect::Stretch::KeepAspectCentered);
    child->set_mouse_filter(engine::ui::MouseFilter::Ignore);
    image = add_child(std::move(child));
  }
  queue_redraw();
  if (!scheduled_ && !loaded_) {
    scheduled_ = true;
    // The portrait may have left the tree before the deferred call runs; clearing the flag then
    // lets the next entry try again.
    tree()->call_deferred(this, [this] {
      if (is_inside_tree()) start_task(load());
      else scheduled_ = false;
    });
  }
}

engine::Task<void> DenPortrait::load() {
  engine::SceneTree* t = tree();
  if (!t) co_return;
  co_await t->next_frame();
  // Cleared before the tree check, so a portrait removed during the wait can load when it returns.
  scheduled_ = false;
  if (!is_inside_tree()) co_return;
  // Only ids of the form table ever become part of a path.
  std::string relative = portrait_path(form_id);
  bool fallback = false;
  if (relative.empty() || !std::filesystem::exists(engine::asset_path(relative))) {
    relative = std::string(FALLBACK);
    fallback = true;
  }
  const std::string path = engine::asset_path(relative);
  auto& pictures = cache();
  auto it = pictures.find(path);
  if (it == pictures.end()) {
    // Only a successful read is stored, so a failed one is tried again by the next portrait that
    // needs the path.
    if (engine::ui::ImagePtr picture = read_png(path)) it = pictures.emplace(path, std::move(picture)).first;
  }
  if (it != pictures.end()) {
    image->set_image(it->second);
    // The fallback is shared between forms, so it is shifted slightly towards this form's tint; a
    // form's own picture keeps its colours.
    image->set_modulate(fallback ? engine::ui::WHITE.lerp(tint, 0.22f) : engine::ui::WHITE);
  }
  // Set even when no picture was found: this portrait does not try again and keeps its silhouette.
  loaded_ = true;
  queue_redraw();
}

void DenPortrait::draw(engine::ui::Canvas& canvas) {
  const double w = size().x, h = size().y;
  if (w <= 0 || h <= 0) return;
  const Vec2 c{0.54 * w, 0.51 * h};
  const double r = std::min(0.34 * w, 0.48 * h);
  canvas.draw_circle(c, r, tint.with_alpha(0.07f));
  canvas.draw_arc(c, 1.01 * r, -2.95, -0.15, 40, tint.with_alpha(0.42f), 2.0);
  canvas.draw_arc(c, 1.08 * r, 0.2, 2.4, 32, tint.with_alpha(0.15f), 1.0);
  for (int i = 0; i < 12; ++i) {
    const double a = i * std::numbers::pi / 6.0;
    const Vec2 d{std::cos(a), std::sin(a)};
    canvas.draw_line(c + d * (1.14 * r), c + d * (1.2 * r), tint.with_alpha(0.2f), 1.0);
  }
  for (int i = 0; i < 3; ++i) {
    const double y = h * (0.68 + 0.085 * i);
    canvas.draw_line({0.05 * w, y}, {(0.2 + 0.07 * i) * w, y}, tint.with_alpha(0.22f), 1.0);
  }
  if (shows_picture()) return;
  // The silhouette: a body facing right, a raised dorsal fin, a tail lobe low at the left.
  const double len = 0.93 * std::min(w, 2.0 * h);
  // Body points are in hundredths of the length, with x from -50 to 50. At 200 by 154 the length
  // is 186, so one unit is 1.86 pixels.
  const double u = len / 100.0;
  auto p = [&](double x, double y) { return Vec2{c.x + x * u, c.y + y * u}; };
  const std::vector<Vec2> body = {p(50, 2),   p(40, -6),   p(24, -10),  p(8, -12),  p(2, -24),  p(-6, -12), p(-24, -9),
                                  p(-38, -4), p(-44, -16), p(-50, -20), p(-46, -2), p(-50, 18), p(-40, 6),  p(-24, 8),
                                  p(-4, 11),  p(4, 18),    p(10, 10),   p(30, 8),   p(44, 6)};
  canvas.draw_polygon(body, tint.with_alpha(0.65f));
}

}  // namespace tavrik
