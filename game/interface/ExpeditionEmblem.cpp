/*
 * Paints a small emblem from plain shapes, picking the picture by treasure id. draw() maps a
 * design square with its origin in the middle onto the control, lays down the backdrop and two
 * arcs, then hands a Pen to the one helper that matches the id. The helpers work only in design
 * units and never see the control's size. Their shapes are painted in call order, so later ones
 * cover earlier ones. has_picture() repeats the ids of the chain in draw(), so a new picture must
 * be added to both.
 */
#include "game/interface/ExpeditionEmblem.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/ui/Canvas.h"

namespace tavrik {

using engine::PI;
using engine::TAU;
using engine::Vec2;
using engine::ui::Canvas;
using engine::ui::Color;
using engine::ui::Transform2D;

namespace {

constexpr int ARC_SEGMENTS = 40;

Color lightened(Color c, float amount) {
  return {c.r + (1.0f - c.r) * amount, c.g + (1.0f - c.g) * amount, c.b + (1.0f - c.b) * amount, c.a};
}

// Borrows the canvas by reference, so a Pen must not outlive the draw() call that made it.
struct Pen {
  Canvas& c;
  void fill(std::initializer_list<Vec2> pts, Color color) const {
    const std::vector<Vec2> v(pts);
    c.draw_polygon(v, color);
  }
  void stroke(std::initializer_list<Vec2> pts, Color color, double width) const {
    const std::vector<Vec2> v(pts);
    c.draw_polyline(v, color, width);
  }
  void outline(std::initializer_list<Vec2> pts, Color color, double width) const {
    std::vector<Vec2> v(pts);
    // Repeating the first point closes the line; front() needs at least one point in the list.
    v.push_back(v.front());
    c.draw_polyline(v, color, width);
  }
  void arc(Vec2 centre, double r, double from, double to, Color color, double width) const {
    c.draw_arc(centre, r, from, to, ARC_SEGMENTS, color, width);
  }
  void line(Vec2 a, Vec2 b, Color color, double width) const { c.draw_line(a, b, color, width); }
  void disc(Vec2 centre, double r, Color color) const { c.draw_circle(centre, r, color); }
};

void tidebell_chart(const Pen& p, Color tint, Color shade) {
  const Color route = Color::hex(0xf6c671);
  // One list serves both the fill and the outline, so the border follows the sheet's edge exactly.
  const std::initializer_list<Vec2> sheet = {{-25, -24}, {-8, -28}, {9, -21}, {26, -27},
                                             {25, 23},   {9, 28},   {-8, 21}, {-26, 26}};
  p.fill(sheet, shade);
  p.outline(sheet, tint, 2);
  p.line({-8, -23}, {-8, 19}, tint.with_alpha(0.4f), 1);
  p.line({9, -17}, {9, 23}, tint.with_alpha(0.4f), 1);
  p.stroke({{-19, 12}, {-12, 3}, {0, 7}, {16, -12}}, route, 2.5);
  p.line({12, -15}, {20, -7}, route, 2);
  p.line({12, -7}, {20, -15}, route, 2);
}

void baron_seal(const Pen& p, Color tint, Color shade) {
  p.fill({{-16, 12}, {-25, 33}, {-10, 27}, {-2, 34}, {4, 12}}, shade);
  p.fill({{16, 12}, {25, 33}, {10, 27}, {2, 34}, {-4, 12}}, shade);
  p.disc({0, -4}, 24, tint);
  p.disc({0, -4}, 19, shade);
  p.disc({0, -3}, 8, tint);
  // k mirrors the positions across the vertical axis: with k = -1 and y = 3 the line runs from
  // (-6, 0) to (-17, 6).
  for (int k : {-1, 1}) {
    p.arc({14.0 * k, -9}, 7, 0.1 * PI, 1.3 * PI, tint, 3);
    for (double y : {3.0, 9.0}) p.line({6.0 * k, y - 3}, {17.0 * k, y + 3}, tint, 2);
  }
}

void lantern_prism(const Pen& p, Color tint, Color shade) {
  const Vec2 c0{0, -31}, c1{23, -9}, c2{17, 20}, c3{0, 31}, c4{-17, 20}, c5{-23, -9}, mid{0, 5};
  p.fill({c0, c1, c2, c3, c4, c5}, shade);
  // Three facets go over the dark base in lighter, plain and darker tint; the parts they leave
  // uncovered keep the base shade.
  p.fill({c0, mid, c5}, lightened(tint, 0.14f));
  p.fill({c0, c1, mid}, tint);
  p.fill({mid, c2, c3}, tint.darkened(0.15f));
  p.outline({c0, c1, c2, c3, c4, c5}, tint, 2);
  p.line(mid, {0, 31}, Color::hex(0xfff4df), 1.5);
}

void current_chronicle(const Pen& p, Color tint) {
  engine::ui::StyleBox box;
  box.bg_color = tint.darkened(0.75f);
  box.border_color = tint;
  box.set_border_width_all(2);
  box.corner_radius = 3;
  p.c.draw_style_box(box, {-23, -25, 46, 50});
  p.arc({-23, -21}, 6, 0.5 * PI, 2.3 * PI, tint, 2);
  p.arc({23, 21}, 6, -0.5 * PI, 1.3 * PI, tint, 2);
  for (double y : {-12.0, 0.0, 12.0}) p.stroke({{-15, y}, {-7, y - 3}, {3, y + 2}, {15, y - 2}}, tint, 2);
}

void dredger_coil(const Pen& p, Color tint) {
  p.line({-27, 0}, {27, 0}, tint.darkened(0.25f), 8);
  // Rings of radius 16 set 9 apart overlap into a coil reaching from x = -34 to 34. The posts and
  // the bolt come later so that they lie on top.
  for (double x : {-18.0, -9.0, 0.0, 9.0, 18.0}) p.arc({x, 0}, 16, 0.0, TAU, tint, 3);
  const Color post = Color::hex(0xd9eaf0);
  p.line({-27, -22}, {-27, 22}, post, 4);
  p.line({27, -22}, {27, 22}, post, 4);
  p.fill({{4, -25}, {-8, 0}, {2, -2}, {-4, 22}, {14, -5}, {3, -3}}, Color::hex(0xfff2b2));
}

void midnight_crown(const Pen& p, Color tint, Color shade) {
  const std::initializer_list<Vec2> crown = {{-27, -19}, {-13, -5}, {0, -30}, {13, -5}, {27, -19}, {22, 20}, {-22, 20}};
  p.fill(crown, shade);
  p.outline(crown, tint, 2.5);
  p.line({-21, 12}, {21, 12}, tint, 3);
  const Color jewel = Color::hex(0xf6c671);
  for (Vec2 at : {Vec2{-27, -19}, Vec2{0, -30}, Vec2{27, -19}}) p.disc(at, 3.5, jewel);
  p.fill({{0, -7}, {6, 0}, {0, 7}, {-6, 0}}, tint);
}

}  // namespace

ExpeditionEmblem::ExpeditionEmblem() : engine::ui::Control("ExpeditionEmblem") {
  set_mouse_filter(engine::ui::MouseFilter::Ignore);
}

bool ExpeditionEmblem::has_picture(std::string_view t) {
  return t == "tidebell_chart" || t == "baron_seal" || t == "lantern_prism" || t == "current_chronicle" ||
         t == "dredger_coil" || t == "midnight_crown";
}

void ExpeditionEmblem::draw(Canvas& canvas) {
  const double side = std::fmin(size().x, size().y);
  // Written as a negated test so that a NaN side is turned away along with zero and negative ones.
  // It returns before the push, which keeps push and pop paired.
  if (!(side > 0.0)) return;
  const Color tint = tint_;
  // The dark companion colour has 32% of each tint channel and full alpha, even for a translucent
  // tint.
  const Color shade = Color(tint.r * 0.32f, tint.g * 0.32f, tint.b * 0.32f, 1.0f);
  // An 82 x 82 control gives a scale of 0.82 and an origin at (41, 41), so the disc of radius 44
  // is about 36 units wide from centre to edge.
  canvas.push_transform(Transform2D::translation({size().x * 0.5, size().y * 0.5}) *
                        Transform2D::scaling(side / 100.0));
  const Pen p{canvas};
  p.disc({0, 0}, 44, BACKDROP);
  p.arc({0, 0}, 43, -0.85 * PI, 0.65 * PI, tint.with_alpha(0.35f), 1.5);
  p.arc({0, 0}, 37, 0.25 * PI, 0.9 * PI, tint.with_alpha(0.16f), 1);
  if (treasure_ == "tidebell_chart") tidebell_chart(p, tint, shade);
  else if (treasure_ == "baron_seal") baron_seal(p, tint, shade);
  else if (treasure_ == "lantern_prism") lantern_prism(p, tint, shade);
  else if (treasure_ == "current_chronicle") current_chronicle(p, tint);
  else if (treasure_ == "dredger_coil") dredger_coil(p, tint);
  else if (treasure_ == "midnight_crown") midnight_crown(p, tint, shade);
  canvas.pop_transform();
}

}  // namespace tavrik
