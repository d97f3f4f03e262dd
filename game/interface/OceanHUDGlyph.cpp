/*
 * Turns a kind string into a vector picture and paints it on a canvas at the control's size. The
 * string is looked up in a table that yields an enum value, and one switch draws the matching
 * picture through a small pen that carries the canvas and four colours. draw() derives those
 * colours and the scale, lays down the badge and the gauge where wanted, then pushes the transform
 * under which the picture runs, so the picture code never looks at the control's size. A new
 * picture needs an enum value, a table entry and a switch case.
 */
#include "game/interface/OceanHUDGlyph.h"

#include <cmath>
#include <initializer_list>
#include <map>
#include <vector>

namespace tavrik {

using engine::PI;
using engine::TAU;
using engine::Vec2;
using engine::ui::Canvas;
using engine::ui::Color;
using engine::ui::Transform2D;

namespace {

// Several kind strings may share one value. Default is the answer for a string the table lacks,
// and no table entry maps to it, which is what lets is_known_kind() tell the two apart.
enum class Pic {
  Shark,
  Bolt,
  Heart,
  LanternHeart,
  Food,
  Bite,
  Speed,
  DredgerFins,
  Jump,
  Pause,
  Play,
  Back,
  Close,
  Restart,
  Map,
  Compass,
  Gem,
  Coins,
  Den,
  Training,
  Gear,
  Mission,
  Help,
  Crew,
  Versus,
  Lock,
  Globe,
  Armor,
  FoamGills,
  GlowLure,
  BaronShell,
  Treasure,
  Boat,
  Bird,
  Orbit,
  Cloud,
  Bars1,
  Bars2,
  Bars3,
  Bars4,
  Sound,
  Default,
};

// The table is built on the first call and kept for the life of the program; later calls return
// the same map. std::less<> allows a lookup by string_view without building a std::string first.
const std::map<std::string, Pic, std::less<>>& kinds() {
  static const std::map<std::string, Pic, std::less<>> table = [] {
    std::map<std::string, Pic, std::less<>> t;
    // Assignment through operator[] means that a name put twice keeps the picture of the last put.
    auto put = [&](Pic p, std::initializer_list<const char*> names) {
      for (const char* n : names) t[n] = p;
    };
    // "none" is an entry like the others, so it draws the shark and counts as a known kind.
    put(Pic::Shark, {"shark", "forms", "reef_spark", "cobalt_dash", "ironwake", "sunken_crown", "breaker_maw",
                     "abyssal_crown", "gullbreaker", "voidwake", "none"});
    put(Pic::Bolt, {"bolt", "boost", "stamina"});
    put(Pic::Heart, {"heart", "health", "vitality"});
    put(Pic::LanternHeart, {"lantern_heart"});
    put(Pic::Food, {"food", "metabolism"});
    put(Pic::Bite, {"bite"});
    put(Pic::Speed, {"speed", "drift_fins"});
    put(Pic::DredgerFins, {"dredger_fins"});
    put(Pic::Jump, {"jump", "breach", "dive"});
    put(Pic::Pause, {"pause"});
    put(Pic::Play, {"play", "resume"});
    put(Pic::Back, {"back", "exit"});
    put(Pic::Close, {"close"});
    put(Pic::Restart, {"restart", "refresh"});
    put(Pic::Map, {"map"});
    put(Pic::Compass, {"expedition", "compass"});
    put(Pic::Gem, {"gem", "pearl"});
    put(Pic::Coins, {"coins", "currency"});
    put(Pic::Den, {"den"});
    put(Pic::Training, {"training"});
    put(Pic::Gear, {"gear", "settings", "graphics"});
    put(Pic::Mission, {"mission", "missions", "contracts"});
    put(Pic::Help, {"help", "guide", "hints"});
    put(Pic::Crew, {"crew", "multiplayer", "pve"});
    put(Pic::Versus, {"versus", "pvp"});
    put(Pic::Lock, {"lock", "private"});
    put(Pic::Globe, {"globe", "public", "online"});
    put(Pic::Armor, {"armor", "iron_tags"});
    put(Pic::FoamGills, {"foam_gills"});
    put(Pic::GlowLure, {"glow_lure"});
    put(Pic::BaronShell, {"baron_shell"});
    put(Pic::Treasure, {"treasure"});
    put(Pic::Boat, {"boat"});
    put(Pic::Bird, {"bird"});
    put(Pic::Orbit, {"orbit"});
    put(Pic::Cloud, {"cloud", "save"});
    put(Pic::Bars1, {"low"});
    put(Pic::Bars2, {"medium"});
    put(Pic::Bars3, {"high"});
    put(Pic::Bars4, {"ultra"});
    put(Pic::Sound, {"sound"});
    return t;
  }();
  return table;
}

// The match is exact and case-sensitive: "low" finds Bars1, while "Low" ends as Default.
Pic picture_of(std::string_view kind) {
  auto it = kinds().find(kind);
  return it == kinds().end() ? Pic::Default : it->second;
}

// The drawing vocabulary of the pictures, in design units.
struct Pen {
  // Held by reference, so a Pen must not outlive the canvas it was made with. The transform is
  // state of that canvas, and the coordinates below are read under whatever was pushed last.
  Canvas& c;
  Color color, light, shade, detail;

  void poly(std::initializer_list<Vec2> pts, Color col) { c.draw_polygon(std::vector<Vec2>(pts), col, true); }
  void stroke(std::initializer_list<Vec2> pts, Color col, double w = 1.6) {
    c.draw_polyline(std::vector<Vec2>(pts), col, w, true);
  }
  void dot(Vec2 p, double r, Color col) { c.draw_circle(p, r, col, true); }
  void ring(Vec2 p, double r, Color col, double w, int seg = 40) { c.draw_arc(p, r, 0.0, TAU, seg, col, w, true); }
  void arc(Vec2 p, double r, double a0, double a1, int seg, Color col, double w) {
    c.draw_arc(p, r, a0, a1, seg, col, w, true);
  }
  void rect(double x, double y, double w, double h, Color col) {
    poly({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, col);
  }
  // Nine points, 3 units apart, run from x = -12 to 12. The offset repeats 0, -1.5, 0, 1.5, so i =
  // 1 is a crest at x = -9 and i = 3 a trough at x = -3, giving two full waves.
  void wave(double y, Color col, double w = 1.2) {
    std::vector<Vec2> pts;
    for (int i = 0; i < 9; ++i) {
      const double off = (i % 4 == 1) ? -1.5 : (i % 4 == 3) ? 1.5 : 0.0;
      pts.push_back({-12.0 + 3.0 * i, y + off});
    }
    c.draw_polyline(pts, col, w, true);
  }
  // The radii are applied before the rotation, so tilt turns the ellipse's own axes. The loop runs
  // to i == seg inclusive, which repeats the first point; without it the polyline would stay open
  // by one segment. seg must be above zero, as it is a divisor.
  void ellipse(Vec2 p, double rx, double ry, double tilt, Color col, double w, int seg = 40) {
    std::vector<Vec2> pts;
    for (int i = 0; i <= seg; ++i) {
      const double a = TAU * i / seg;
      const Vec2 v(std::cos(a) * rx, std::sin(a) * ry);
      pts.push_back(p + v.rotated(tilt));
    }
    c.draw_polyline(pts, col, w, true);
  }
};

// Kept apart from the switch because the dredger fins reuse it as a small emblem. The light facet
// lies on top of the body, so it has to be drawn second.
void bolt(Pen& p, Color col, Color light) {
  p.poly({{3, -14}, {-8, 2}, {-1, 2}, {-4, 14}, {8, -3}, {1, -3}, {5, -14}}, col);
  p.poly({{3, -14}, {-3, -5}, {1, -5}, {5, -14}}, light);
}

// The head is at the left. The gill arc is centred at (-4, 0) and spans -0.9 to 0.9 radians, so it
// bulges to the right, away from the eye.
void fish(Pen& p) {
  p.poly({{-12, 0}, {-7, -5}, {0, -7}, {6, -5}, {9, -2}, {13, -7}, {12, 0}, {13, 7}, {9, 2}, {6, 5}, {0, 7}, {-7, 5}},
         p.color);
  p.poly({{-9, 2}, {-2, 5}, {5, 4}, {0, 6}, {-7, 4}}, p.light);
  p.arc({-4, 0}, 4.0, -0.9, 0.9, 8, p.shade, 1.2);
  p.dot({-8.5, -1.5}, 1.1, p.detail);
}

// Expects the caller to have pushed a transform that puts the origin at the picture's centre.
// Shapes are painted in order and later ones cover earlier ones, so swapping two lines can hide a
// detail. GOLD, PAPER, INK and CORAL are fixed and follow neither the tint nor its alpha.
void draw_picture(Pen& p, Pic pic) {
  const Color color = p.color, light = p.light, shade = p.shade, detail = p.detail;
  constexpr Color GOLD = OceanHUDGlyph::GOLD, PAPER = OceanHUDGlyph::PAPER, INK = OceanHUDGlyph::INK,
                  CORAL = OceanHUDGlyph::CORAL;
  switch (pic) {
    case Pic::Shark:
      p.poly({{15, 1},
              {12, 3},
              {5, 5},
              {-4, 5},
              {-10, 3},
              {-14, 8},
              {-12, 1},
              {-16, -8},
              {-10, -3},
              {-6, -5},
              {-3, -12},
              {1, -5},
              {8, -4},
              {13, -1}},
             color);
      p.poly({{-9, 3}, {0, 5}, {10, 3}, {4, 6}, {-4, 6}}, light);
      p.stroke({{10, 2}, {13, 1.5}}, detail);
      // Each gill slit leans back by 0.8: the first runs from (1.5, -2) to (0.7, 1).
      for (double x : {1.5, 4.0, 6.5}) p.stroke({{x, -2}, {x - 0.8, 1}}, shade);
      p.dot({9.5, -1.5}, 1.1, detail);
      p.dot({9.8, -1.9}, 0.35, PAPER);
      break;
    case Pic::Bolt:
      bolt(p, color, light);
      break;
    case Pic::Heart:
    // Both hearts share the outline and the highlight; only the mark inside differs.
    case Pic::LanternHeart: {
      p.poly({{0, 12}, {-11, 1}, {-12, -5}, {-9, -10}, {-4, -11}, {0, -7}, {4, -11}, {9, -10}, {12, -5}, {11, 1}},
             color);
      p.poly({{-9, -6}, {-7, -9}, {-4, -9}, {-6, -6}}, light);
      if (pic == Pic::LanternHeart) {
        p.stroke({{-6, -13}, {6, -13}}, GOLD);
        p.poly({{0, -5}, {4, 0}, {0, 5}, {-4, 0}}, GOLD);
      } else {
        // One polyline draws the whole plus sign: it crosses the bar, returns to the middle at (0,
        // -1), goes up to -4 and then back down to 2.
        p.stroke({{-3, -1}, {3, -1}, {0, -1}, {0, -4}, {0, 2}}, light, 1.6);
      }
      break;
    }
    case Pic::Food:
      fish(p);
      break;
    case Pic::Bite:
      p.poly({{-13, -2}, {-10, -9}, {0, -12}, {10, -9}, {13, -2}, {8, -6}, {0, -8}, {-8, -6}}, color);
      p.poly({{-13, 2}, {-8, 6}, {0, 8}, {8, 6}, {13, 2}, {10, 9}, {0, 12}, {-10, 9}}, color);
      // Upper teeth hang from y = -7 to -3 and lower ones rise from 7 to 3, which leaves 6 units
      // between the tips.
      for (double x : {-5.0, 0.0, 5.0}) {
        p.poly({{x - 2, -7}, {x + 2, -7}, {x, -3}}, PAPER);
        p.poly({{x - 2, 7}, {x + 2, 7}, {x, 3}}, PAPER);
      }
      break;
    case Pic::Speed:
    case Pic::DredgerFins:
      p.poly({{-4, 10}, {12, 10}, {9, 4}, {4, -6}, {-2, -12}, {0, -2}}, color);
      p.poly({{-2, -12}, {4, -6}, {1, -4}}, light);
      for (double y : {-4.0, 1.0, 6.0}) p.stroke({{-14, y}, {-7, y}}, color, 1.6);
      if (pic == Pic::DredgerFins) {
        // This nests inside the transform already in force. The bolt's 28 units of height shrink
        // to 9.8 and its origin lands at (5, 3); the pop must follow, or later drawing would stay
        // shrunk and shifted.
        p.c.push_transform(Transform2D::translation({5, 3}) * Transform2D::scaling(0.35));
        bolt(p, GOLD, GOLD);
        p.c.pop_transform();
      }
      break;
    case Pic::Jump:
      p.poly({{-6, 8}, {-1, -6}, {4, -13}, {6, -5}, {8, 8}}, color);
      p.poly({{4, -13}, {6, -5}, {3, -4}}, light);
      p.wave(10, color);
      p.stroke({{-12, 4}, {-10, 0}, {-11, -4}}, shade);
      p.stroke({{11, 3}, {13, 0}}, color);
      break;
    case Pic::Pause:
      p.rect(-8, -10, 5, 20, color);
      p.rect(3, -10, 5, 20, color);
      break;
    case Pic::Play:
      p.poly({{-7, -11}, {11, 0}, {-7, 11}}, color);
      // The shaded strip ends at x = 6 because the triangle's slanted edge passes y = 3 at about x
      // = 6.1, so the shade stays within the outline.
      p.poly({{-7, 3}, {6, 3}, {-7, 11}}, shade);
      break;
    case Pic::Back:
      // The line passes through the tip at (-10, 0) twice, so the shaft and both barbs are one
      // stroke.
      p.stroke({{11, 0}, {-10, 0}, {-3, -7}, {-10, 0}, {-3, 7}}, color, 2.2);
      break;
    case Pic::Close:
      p.stroke({{-8, -8}, {8, 8}}, color, 2.2);
      p.stroke({{8, -8}, {-8, 8}}, color, 2.2);
      break;
    case Pic::Restart: {
      // The arc covers about 5.6 of the 6.28 radians and leaves its gap at the upper right, where
      // the arrowhead goes.
      p.arc({0, 0}, 9.0, -0.4, 1.65 * PI, 32, color, 2.1);
      // Uses the arc's start angle and radius, giving about (8.3, -3.5). If either changes in the
      // arc, it has to change here too, or the head comes off the line.
      const Vec2 tip = Vec2::from_angle(-0.4) * 9.0;
      p.poly({tip + Vec2(-4, -3), tip + Vec2(4, -2), tip + Vec2(1, 5)}, color);
      break;
    }
    case Pic::Map:
      p.poly({{-13, -9}, {-5, -12}, {4, -9}, {13, -12}, {13, 9}, {4, 12}, {-5, 9}, {-13, 12}}, color);
      // The folds run between the outline's own corners at x = -5 and x = 4, so they must move
      // with them.
      p.stroke({{-5, -12}, {-5, 9}}, shade);
      p.stroke({{4, -9}, {4, 12}}, shade);
      p.stroke({{-10, 6}, {-6, 1}, {0, 3}, {5, -3}, {10, -5}}, light);
      break;
    case Pic::Compass:
      p.ring({0, 0}, 11.0, color, 1.3);
      p.poly({{0, -9}, {2, -2}, {9, 0}, {2, 2}, {0, 9}, {-2, 2}, {-9, 0}, {-2, -2}}, shade);
      p.poly({{0, -10}, {2.5, 0}, {-2.5, 0}}, color);
      // Covers the left half of the needle just drawn, so that it looks faceted.
      p.poly({{0, -10}, {0, 0}, {-2.5, 0}}, light);
      p.dot({0, 0}, 1.6, GOLD);
      break;
    case Pic::Gem:
      p.poly({{-12, -4}, {-7, -10}, {7, -10}, {12, -4}, {0, 12}}, color);
      p.poly({{-7, -10}, {7, -10}, {12, -4}, {-12, -4}}, light);
      p.stroke({{-12, -4}, {0, 12}, {12, -4}}, shade);
      p.stroke({{-4, -4}, {0, 12}, {4, -4}}, shade);
      break;
    case Pic::Coins:
      // The shaded coin goes first so that the front coin overlaps it.
      p.dot({4, -3}, 8.0, shade);
      p.dot({-3, 3}, 8.5, color);
      p.ring({-3, 3}, 6.0, light, 1.0);
      p.stroke({{-3, -0.5}, {-3, 6.5}}, shade, 1.6);
      break;
    case Pic::Den:
      p.poly({{-14, 8}, {-11, -2}, {-5, -9}, {3, -10}, {10, -5}, {14, 8}}, shade);
      p.poly({{-5, 8}, {-4, 1}, {0, -2}, {4, 1}, {5, 8}}, detail);
      p.stroke({{-9, -2}, {-5, -6}, {1, -7}}, color);
      p.stroke({{6, -6}, {9, -3}}, light);
      p.wave(11, color);
      break;
    case Pic::Training: {
      // The weights are plates across the bar, so it reads as a dumbbell.
      p.stroke({{-7, 7}, {7, -7}}, color, 4.0);
      // Perpendicular unit vectors along the bar and across it. Each plate is centred 11 units
      // out, 5 thick and 13 long; its inner face lies at 8.5 while the bar reaches 9.9, so they
      // overlap without a gap.
      const Vec2 along = Vec2(1, -1).normalized(), across = Vec2(1, 1).normalized();
      for (double side : {-1.0, 1.0}) {
        const Vec2 c = along * (11.0 * side);
        p.poly({c + along * 2.5 + across * 6.5, c + along * 2.5 - across * 6.5, c - along * 2.5 - across * 6.5,
                c - along * 2.5 + across * 6.5},
               color);
      }
      p.stroke({{-3.2, 1.8}, {1.8, -3.2}}, light);
      break;
    }
    case Pic::Gear: {
      std::vector<Vec2> pts;
      for (int i = 0; i < 32; ++i) {
        // Points go in groups of four, two at radius 12 and two at radius 9, so 32 points make
        // eight teeth.
        const double r = (i % 4 == 0 || i % 4 == 1) ? 12.0 : 9.0;
        pts.push_back(Vec2::from_angle(TAU * i / 32.0) * r);
      }
      p.c.draw_polygon(pts, color, true);
      p.dot({0, 0}, 6.0, detail);
      p.dot({0, 0}, 3.6, light);
      break;
    }
    case Pic::Mission:
      p.poly({{-6, -13}, {10, -13}, {10, 13}, {-10, 13}, {-10, -9}}, color);
      p.poly({{-10, -9}, {-6, -13}, {-6, -9}}, light);
      for (double y : {-5.0, -1.0, 3.0}) p.stroke({{-6, y}, {6, y}}, shade);
      p.stroke({{-5, 8}, {-2, 11}, {5, 5}}, INK);
      break;
    case Pic::Help:
      p.ring({0, 0}, 12.0, color, 1.6);
      // The hook starts at the left, passes over the top and ends near (2.0, 1.0), where the
      // stroke of the stem takes over at (1.6, 1.2).
      p.arc({0, -3}, 4.5, -PI, 0.35 * PI, 16, color, 2.0);
      p.stroke({{1.6, 1.2}, {0, 3}, {0, 5}}, color, 2.0);
      p.dot({0, 8.5}, 1.4, light);
      break;
    case Pic::Crew:
      // The two side figures come first so that the middle one stands in front of them.
      p.dot({-8, -5}, 3.5, shade);
      p.dot({8, -5}, 3.5, shade);
      p.poly({{-14, 8}, {-12, 1}, {-4, 1}, {-3, 8}}, shade);
      p.poly({{14, 8}, {12, 1}, {4, 1}, {3, 8}}, shade);
      p.dot({0, -6}, 4.5, color);
      p.poly({{-8, 12}, {-6, 2}, {6, 2}, {8, 12}}, color);
      p.stroke({{-3, 3}, {0, 6}, {3, 3}}, light);
      break;
    case Pic::Versus:
      p.poly({{-12, -13}, {-9, -13}, {9, 9}, {7, 11}}, color);
      // A fixed colour keeps the second blade distinct from the first, whatever the tint is.
      p.poly({{12, -13}, {9, -13}, {-9, 9}, {-7, 11}}, CORAL);
      p.stroke({{-11, 7}, {11, 7}}, light, 1.6);
      break;
    case Pic::Lock:
      // With y pointing down, PI to TAU is the upper half of the circle. Its ends meet the top
      // edge of the body at y = -3.
      p.arc({0, -3}, 6.0, PI, TAU, 18, color, 2.6);
      p.rect(-9, -3, 18, 15, color);
      p.dot({0, 3}, 2.2, detail);
      p.rect(-0.9, 3, 1.8, 5, detail);
      break;
    case Pic::Globe:
      p.ring({0, 0}, 12.0, color, 1.5);
      p.ellipse({0, 0}, 5.0, 12.0, 0.0, color, 1.1);
      p.stroke({{-11, -4}, {11, -4}}, color, 0.9);
      p.stroke({{-11, 4}, {11, 4}}, color, 0.9);
      break;
    case Pic::Armor:
      p.poly({{0, -13}, {11, -9}, {10, 3}, {0, 13}, {-10, 3}, {-11, -9}}, color);
      p.poly({{0, -13}, {11, -9}, {10, 3}, {0, 13}}, light);
      p.stroke({{0, -11}, {0, 11}}, shade);
      break;
    case Pic::FoamGills:
      // The centre lies 6 left of x and the radius is 8, so each curve reaches x + 2 at its
      // furthest right: -5, 1 and 7.
      for (double x : {-7.0, -1.0, 5.0}) p.arc({x - 6, 0}, 8.0, -0.7, 0.7, 12, color, 2.5);
      p.ring({9, -8}, 2.2, light, 1.0);
      p.ring({11, -2}, 1.5, light, 1.0);
      break;
    case Pic::GlowLure:
      p.arc({-8, -2}, 10.0, -1.6, 0.3, 18, color, 1.8);
      p.dot({4, 3}, 5.0, GOLD);
      p.dot({4, 3}, 2.2, PAPER);
      p.stroke({{4, 8}, {4, 12}, {1, 12}}, color);
      break;
    case Pic::BaronShell:
      p.poly({{-13, 6}, {-11, -3}, {-5, -10}, {5, -10}, {11, -3}, {13, 6}}, color);
      // Ribs fan out from the base point (0, 6). Negative angles point up, so -1.57 is the upright
      // middle rib, ending near (0, -7).
      for (double a : {-2.4, -1.97, -1.57, -1.17, -0.74})
        p.stroke({{0, 6}, Vec2(0, 6) + Vec2::from_angle(a) * 13.0}, light);
      p.rect(-6, 6, 12, 4, GOLD);
      break;
    case Pic::Treasure:
      p.rect(-12, -2, 24, 13, shade);
      p.rect(-12, -7, 24, 5, color);
      // The straps are 18 high because they cover the lid (5) and the chest (13) together, from y
      // = -7 to 11.
      p.rect(-8, -7, 3, 18, color);
      p.rect(5, -7, 3, 18, color);
      p.rect(-2.5, -3, 5, 6, GOLD);
      p.poly({{0, -15}, {1, -12}, {4, -11}, {1, -10}, {0, -7}, {-1, -10}, {-4, -11}, {-1, -12}}, light);
      break;
    case Pic::Boat:
      p.poly({{-14, 3}, {14, 3}, {9, 9}, {-10, 9}}, color);
      p.rect(-7, -3, 10, 6, shade);
      p.rect(-5, -2, 6, 2.5, light);
      p.stroke({{6, 3}, {6, -13}}, color);
      p.poly({{6, -13}, {12, -11}, {6, -9}}, color);
      p.wave(12, light);
      break;
    case Pic::Bird:
      p.poly({{-14, -2}, {-6, -6}, {0, 0}, {6, -6}, {14, -2}, {6, -3}, {1, 4}, {-1, 4}, {-6, -3}}, color);
      // Reuses the right wing's corners from the outline above, so both lists must change
      // together.
      p.poly({{0, 0}, {6, -6}, {14, -2}, {6, -3}}, light);
      p.stroke({{-1, 4}, {-2, 7}}, shade);
      p.stroke({{1, 4}, {2, 7}}, shade);
      p.dot({0, 1}, 0.9, INK);
      break;
    case Pic::Orbit:
      p.dot({0, 0}, 8.0, color);
      // A negative tilt lifts the right end of the orbit, since y points down.
      p.ellipse({0, 0}, 15.0, 5.0, -0.35, light, 1.3, 48);
      p.dot({-11, -10}, 1.2, light);
      p.dot({11, 10}, 1.4, GOLD);
      break;
    case Pic::Cloud:
      p.dot({-6, 1}, 5.5, color);
      p.dot({1, -3}, 7.0, color);
      p.dot({8, 2}, 4.5, color);
      p.rect(-11, 1, 22, 6.5, color);
      p.stroke({{-3, 2}, {0, 5}, {5, -1}}, INK, 1.6);
      p.stroke({{-10, 11}, {10, 11}}, light);
      break;
    case Pic::Bars1:
    case Pic::Bars2:
    case Pic::Bars3:
    case Pic::Bars4: {
      // The four levels share one drawing; lit is the number of bars in full colour, and the rest
      // are drawn faintly so that the scale stays visible.
      const int lit = pic == Pic::Bars1 ? 1 : pic == Pic::Bars2 ? 2 : pic == Pic::Bars3 ? 3 : 4;
      for (int i = 0; i < 4; ++i) {
        const double x = -12.0 + 6.5 * i;
        // Each top slopes up by 4 to the right, and the next bar starts at the height where this
        // one ends: bar 0 goes from 6 to 10, bar 1 from 10 to 14, and bar 3 ends at 22.
        const double left_h = 6.0 + 4.0 * i;
        const Color col = i < lit ? color : color.with_alpha(0.18f);
        p.poly({{x, 11}, {x + 4, 11}, {x + 4, 11 - left_h - 4}, {x, 11 - left_h}}, col);
      }
      p.stroke({{-13, 13}, {13, 13}}, light);
      break;
    }
    case Pic::Sound:
      p.poly({{-12, -4}, {-6, -4}, {1, -10}, {1, 10}, {-6, 4}, {-12, 4}}, color);
      // Both sound waves are centred on the middle of the cone's wide edge, so they stay
      // concentric.
      p.arc({1, 0}, 8.0, -0.85, 0.85, 12, color, 1.6);
      p.arc({1, 0}, 13.0, -0.85, 0.85, 16, color, 1.6);
      break;
    case Pic::Default:
      p.poly({{-7, 5}, {0, -10}, {3, -7}, {7, 5}}, color);
      p.wave(9, light);
      break;
  }
}

}  // namespace

// The glyph is no mouse target, which matters where it is laid over a button.
OceanHUDGlyph::OceanHUDGlyph() : Control("OceanHUDGlyph") { set_mouse_filter(engine::ui::MouseFilter::Ignore); }

bool OceanHUDGlyph::is_known_kind(std::string_view kind) { return picture_of(kind) != Pic::Default; }

void OceanHUDGlyph::draw(Canvas& canvas) {
  const double extent = std::fmin(size().x, size().y);
  // Written as a negated test so that a NaN extent returns here too, as well as zero and negative
  // sizes.
  if (!(extent > 0.0)) return;
  // Pixels per design unit: a control of 64 x 48 has an extent of 48 and a unit of 1.5.
  const double unit = extent / 32.0;
  // The active state replaces the tint whole, its alpha included.
  const Color color = active_ ? GOLD : tint_;
  // The lerp also blends alpha towards that of PAPER, so the colour's own alpha is put back; a
  // faded tint thus gives a faded highlight.
  const Color light = color.lerp(PAPER, 0.64f).with_alpha(color.a);
  const Color shade = Color(color.r * 0.62f, color.g * 0.62f, color.b * 0.62f, color.a);
  Pen pen{canvas, color, light, shade, INK};
  const Vec2 centre = size() * 0.5;
  const Pic pic = picture_of(kind_);
  // Starts at full size and is narrowed below: 0.71 on a badge, then 0.7 or 0.56 once a gauge is
  // drawn.
  double scale = unit;
  if (illustrated_) {
    // The badge uses the full unit scale and its transform is popped before the picture pushes its
    // own, so the two scales never multiply. Inside, the order is shadow, rim, ink face, then the
    // trim on top.
    canvas.push_transform(Transform2D::translation(centre) * Transform2D::scaling(unit));
    pen.dot({0, 1}, 15.2, Color(0.0f, 0.02f, 0.04f, 0.5f));
    pen.poly({{-10, -14}, {10, -14}, {14, -10}, {14, 10}, {10, 14}, {-10, 14}, {-14, 10}, {-14, -10}}, BADGE_RIM);
    pen.poly({{-9, -12.8}, {9, -12.8}, {12.8, -9}, {12.8, 9}, {9, 12.8}, {-9, 12.8}, {-12.8, 9}, {-12.8, -9}}, INK);
    // The tinted arc follows the top of the badge and the gold one the bottom, with small gaps
    // between them at the sides.
    pen.arc({0, 0}, 12.8, -0.94 * PI, 0.12 * PI, 30, color.with_alpha(0.65f), 0.65);
    pen.arc({0, 0}, 12.8, 0.18 * PI, 0.88 * PI, 22, GOLD.with_alpha(0.62f), 0.65);
    for (double a : {PI / 4, -PI / 4, 3 * PI / 4, -3 * PI / 4}) pen.dot(Vec2::from_angle(a) * 13.5, 0.65, GOLD);
    pen.wave(9.3, color.with_alpha(0.18f), 0.65);
    canvas.pop_transform();
    scale = 0.71 * unit;
  }
  // Tests the string rather than the picture, because "bolt" and "stamina" draw the same bolt but
  // get no gauge.
  if (kind_ == "boost") {
    canvas.push_transform(Transform2D::translation(centre) * Transform2D::scaling(scale));
    // An active boost shows a full ring whatever the amount is. A NaN or infinite amount counts as
    // 0, and finite ones are clamped to 0..1.
    const double f = active_ ? 1.0 : engine::clampd(std::isfinite(amount_) ? amount_ : 0.0, 0.0, 1.0);
    pen.arc({0, 0}, 13.7, 0.0, TAU, 48, RING_TRACK, 2.0);
    // The floor keeps a sliver of about 0.025 radians visible when the amount is 0.
    const double sweep = TAU * std::fmax(0.004, f);
    // The gauge starts at the top and fills clockwise. Segments follow the fill so that the curve
    // looks equally smooth at each level: 0.5 uses 24, and an empty gauge gets the minimum of 2.
    pen.arc({0, 0}, 13.7, -PI / 2, -PI / 2 + sweep, std::max(2, int(std::ceil(48 * std::fmax(0.004, f)))),
            active_ ? GOLD : color, 2.0);
    canvas.pop_transform();
    // Set only after the ring has used the earlier scale. The bolt's furthest corner is about 14.9
    // units out, which becomes 10.4 plain or 8.3 on a badge, inside the ring's inner edge at 12.7
    // or 9.0.
    scale = (illustrated_ ? 0.56 : 0.7) * unit;
  }
  canvas.push_transform(Transform2D::translation(centre) * Transform2D::scaling(scale));
  draw_picture(pen, pic);
  canvas.pop_transform();
}

}  // namespace tavrik
