/*
 * Paints a panel's decoration in three strengths of one tint, placed directly in the control's own
 * coordinates. draw() may stop early twice: when the control is too small, and after the corner
 * marks when draws_rose() is false.
 */
#include "game/interface/OceanOrnament.h"

#include <cmath>
#include <vector>

namespace tavrik {

using engine::PI;
using engine::Vec2;

OceanOrnament::OceanOrnament() : Control("OceanOrnament") { set_mouse_filter(engine::ui::MouseFilter::Ignore); }

void OceanOrnament::draw(engine::ui::Canvas& canvas) {
  const double w = size().x, h = size().y;
  if (w < 40.0 || h < 25.0) return;
  const auto edge = tint_.with_alpha(0.55f), faint = tint_.with_alpha(0.12f), fin = tint_.with_alpha(0.45f);
  // Grows with the panel up to a cap: 56 at a width of 200, and 90 from about 322 on.
  canvas.draw_line({0, 1}, {std::fmin(0.28 * w, 90.0), 1}, edge, 2.0);
  canvas.draw_line({1, 0}, {1, std::fmin(0.25 * h, 28.0)}, edge, 2.0);
  canvas.draw_line({w - 30.0, h - 0.5}, {w, h - 0.5}, edge, 1.0);
  canvas.draw_line({w - 0.5, h - 18.0}, {w - 0.5, h}, edge, 1.0);
  const Vec2 fin_pts[5] = {{w - 41, 4}, {w - 25, 4}, {w - 30, 12}, {w - 34, 8}, {w - 38, 15}};
  canvas.draw_polygon(fin_pts, fin, true);
  for (double x : {w - 19, w - 14, w - 9}) canvas.draw_line({x, 5}, {x - 4, 12}, edge, 1.0);
  if (!draws_rose()) return;
  const Vec2 c(0.8 * w, 0.63 * h);
  const double r = std::fmin(0.16 * w, 0.3 * h);
  canvas.draw_arc(c, r, -0.8 * PI, 0.7 * PI, 48, faint, 1.0);
  canvas.draw_arc(c, 0.78 * r, -0.6 * PI, 0.9 * PI, 42, faint, 1.0);
  for (int i = 0; i < 12; ++i) {
    const Vec2 d = Vec2::from_angle(i * PI / 6.0);
    canvas.draw_line(c + d * (0.89 * r), c + d * r, faint, 1.0);
  }
  std::vector<Vec2> wave;
  // The 22 points are spread over the whole width, so a wider panel stretches the wave instead of
  // adding crests.
  for (int i = 0; i <= 21; ++i) wave.push_back({i * w / 21.0, h - 5.0 - 2.0 * std::sin(0.7 * i)});
  canvas.draw_polyline(wave, faint, 1.0, true);
}

}  // namespace tavrik
