/*
 * Paints markers over the water for predators, sites, viewers' schools, catches, the current
 * destination and attackers out of view. The setters and add_catch store copies of what they are
 * given; process ages that state by one frame and requests a redraw, and draw reads it together
 * with the borrowed world, player, ecosystem and wildlife objects. The drawing helpers run in a
 * fixed order, so later ones paint over earlier ones. They project world points through _screen
 * and test them against the play rectangle or a shrunken copy of it; threats, the destination and
 * attackers that fall outside become arrows near its border.
 */
#include "game/interface/WaterIndicators.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/Camera3D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "game/model/WildLife.h"

namespace tavrik {

using engine::clampd;
using engine::Json;
using engine::Vec2;
using engine::ui::Canvas;

namespace {

constexpr int RING_SEGMENTS = 32;

// A distance shown in whole metres, rounded up; 0 for anything not finite.
int whole_metres_up(double d) {
  // Negative distances also give 0, while 0.2 gives 1 and 3.01 gives 4.
  if (!std::isfinite(d) || d <= 0.0) return 0;
  const double up = std::ceil(d);
  // Casting a double beyond the int range is undefined behaviour, so huge values stop at the int
  // maximum before the cast.
  return up >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(up);
}

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

void ring(Canvas& canvas, Vec2 centre, double radius, engine::ui::Color color, double width) {
  canvas.draw_arc(centre, radius, 0.0, engine::TAU, RING_SEGMENTS, color, width);
}

bool finite(Vec2 p) { return p.is_finite(); }

}  // namespace

WaterIndicators::WaterIndicators() : engine::ui::Control("WaterIndicators") {
  set_anchors_and_offsets_full_rect();
  set_mouse_filter(engine::ui::MouseFilter::Ignore);
  // Labels keep ageing and pulses keep moving while the hunt stands still.
  set_process_mode(engine::ProcessMode::Always);
  // The labels live in one block of their cap: a catch never allocates.
  catches_.reserve(CATCH_LIMIT);
}

WaterIndicators::~WaterIndicators() = default;

void WaterIndicators::_enter_tree() {
  engine::ui::Control::_enter_tree();
  // Set again after the base class has handled entry, so Ignore holds whenever the overlay joins a
  // tree.
  set_mouse_filter(engine::ui::MouseFilter::Ignore);
}

// ---- inputs ------------------------------------------------------------------

void WaterIndicators::set_feedback(double food, double frenzy, bool active) {
  // A NaN reading keeps the previous ratio, because NaN would spoil the hunger comparison in draw.
  // The feast flag is taken over whatever the two numbers are.
  if (!std::isnan(food)) hunger_ratio_ = clampd(food, 0.0, 1.0);
  if (!std::isnan(frenzy)) frenzy_ratio_ = clampd(frenzy, 0.0, 1.0);
  feast_active_ = active;
}

// Replaces both lists outright. The header defaults the second argument to an empty list, so
// passing only the discovered sites clears the completed ones.
void WaterIndicators::set_exploration(const std::vector<std::string>& discovered,
                                      const std::vector<std::string>& completed) {
  discovered_sites_ = discovered;
  completed_sites_ = completed;
}

// Adds a rising label, or folds the catch into the newest one. catches_ stays ordered oldest first
// because new labels go to the back with full life and all of them age alike.
void WaterIndicators::add_catch(Vec2 at, int points, bool school_clear, bool rush) {
  if (points <= 0 || !at.is_finite()) return;
  if (!catches_.empty()) {
    CatchLabel& newest = catches_.back();
    // Only the newest label is a candidate. It must have more than 1.15 - 0.35 = 0.80 s of life
    // left and lie less than 3 units away, as the constant holds a squared distance. Merging
    // leaves position and life alone, so a rapid series of catches can't keep one label alive.
    if (newest.life > CATCH_LIFE - MERGE_AGE && newest.at.distance_squared_to(at) < MERGE_DISTANCE_SQUARED) {
      // The sum is formed in 64 bits because two large int scores could overflow; it is then
      // capped at the int maximum.
      const int64_t sum = int64_t(newest.points) + int64_t(points);
      newest.points = sum > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(sum);
      newest.school = newest.school || school_clear;
      newest.rush = newest.rush || rush;
      return;
    }
  }
  // With 8 labels alive and reduced effects just switched on, the cap of 3 drops the six oldest
  // and the new one makes three. Staying within CATCH_LIMIT also keeps push_back inside the block
  // reserved by the constructor.
  const size_t cap = reduced_effects ? REDUCED_CATCH_LIMIT : CATCH_LIMIT;
  // Reduced effects may have been switched on with more labels alive than
  // its cap: drop down to one below the cap before adding.
  while (!catches_.empty() && catches_.size() >= cap) catches_.erase(catches_.begin());
  catches_.push_back({at, points, school_clear, rush, CATCH_LIFE});
}

void WaterIndicators::advance(double dt) {
  if (!std::isfinite(dt) || dt < 0.0) return;
  phase_ += dt;
  for (CatchLabel& c : catches_) c.life -= dt;
  // Expired labels go after ageing, so the drawing pass that follows sees positive lives only.
  std::erase_if(catches_, [](const CatchLabel& c) { return c.life <= 0.0; });
}

void WaterIndicators::process(double dt) {
  advance(dt);
  queue_redraw();
}

// ---- geometry ----------------------------------------------------------------

Vec2 WaterIndicators::_screen(Vec2 p) const {
  // The zero point stands in when there is no camera; draw returns before that case can reach the
  // helpers.
  if (!camera) return {};
  const Vec2 s = size();
  const glm::vec2 out =
      camera->world_to_screen(glm::vec3(float(p.x), float(p.y), 0.0f), glm::vec2(float(s.x), float(s.y)));
  return {double(out.x), double(out.y)};
}

// Leaves 24 at each side and limits the top and bottom bands to a share of the height on small
// overlays. At 1280 x 720 the result is x 24, y 148, 1232 wide and 432 high; at a height of 400
// the bands shrink to 92 and 88. The floor of 10 keeps the area from vanishing or turning
// negative.
engine::ui::Rect WaterIndicators::_play_rect(Vec2 size) {
  const double w = size.x, h = size.y;
  const double top = std::min(148.0, 0.23 * h);
  return {24.0, top, std::max(10.0, w - 48.0), std::max(10.0, h - top - std::min(140.0, 0.22 * h))};
}

engine::ui::Rect WaterIndicators::_shrunk(const Rect& r, double n) {
  const Vec2 c = r.center();
  // Sizes stop at zero instead of going negative: 30 wide with n = 22 collapses to a line at the
  // centre.
  const double w = std::max(0.0, r.w - 2.0 * n), h = std::max(0.0, r.h - 2.0 * n);
  return {c.x - w * 0.5, c.y - h * 0.5, w, h};
}

Vec2 WaterIndicators::_edge_point(Vec2 p, const Rect& r) {
  const Vec2 c = r.center();
  const Vec2 d = p - c;
  const double hx = r.w * 0.5, hy = r.h * 0.5;
  // Scales the offset until the first side is reached. With half sizes 600 and 200 and an offset
  // of (300, 400), k is min(2, 0.5) = 0.5, giving (150, 200) on the horizontal side. Points inside
  // are pushed outward in the same way. The 0.01 floor avoids dividing by zero, and a point at the
  // centre stays there.
  const double k = std::min(hx / std::max(0.01, std::fabs(d.x)), hy / std::max(0.01, std::fabs(d.y)));
  return c + d * k;
}

Vec2 WaterIndicators::_depths_position(const Json& v) {
  if (const auto p = engine::as_point(v)) return *p;
  // A vector written out by name.
  const Json* x = engine::find_key(v, "x");
  const Json* y = engine::find_key(v, "y");
  const auto px = x ? engine::as_number(*x) : std::nullopt;
  const auto py = y ? engine::as_number(*y) : std::nullopt;
  // Both parts must be numbers; one alone yields (0, 0) rather than half a position.
  return px && py ? Vec2{*px, *py} : Vec2{};
}

// ---- drawing helpers -----------------------------------------------------------

void WaterIndicators::_pill(Canvas& canvas, Vec2 centre, const std::string& text, Color color, int size) const {
  const double w = engine::ui::Font::get().measure(text, size);
  engine::ui::StyleBox box;
  box.bg_color = INK.with_alpha(0.83f);
  box.border_color = color.with_alpha(0.28f);
  box.set_border_width_all(1);
  box.corner_radius = 5;
  canvas.draw_style_box(box, {centre.x - (w * 0.5 + 7.0), centre.y - (0.75 * size + 4.0), w + 14.0, size + 10.0});
  canvas.draw_text({centre.x - w * 0.5, centre.y + 0.28 * size}, text, size, color);
}

// Builds a triangle with its tip a ahead of m, its base b behind and a half width of c. The
// direction d must have unit length for those to be pixels. With d = (1, 0) and 9, 7, 6 the
// corners are (9, 0), (-7, 6) and (-7, -6) relative to m.
void WaterIndicators::_arrow(Canvas& canvas, Vec2 m, Vec2 d, double a, double b, double c, Color color) const {
  const Vec2 n{-d.y, d.x};
  const Vec2 points[3] = {m + d * a, m - d * b + n * c, m - d * b - n * c};
  canvas.draw_polygon(points, color);
}

// ---- the pass ------------------------------------------------------------------

void WaterIndicators::draw(Canvas& canvas) {
  // The helpers use these four pointers without testing them again. wildlife is not required here,
  // so _draw_warnings checks it itself.
  if (!camera || !player || !ecosystem || !world) return;
  const Rect play = _play_rect(size());

  // 1. The pointer's steering target.
  if (player->has_point_target()) {
    const Vec2 t = _screen(player->target);
    if (play.has_point(t)) {
      ring(canvas, t, 10.0, MINT.with_alpha(0.55f), 1.4);
      canvas.draw_circle(t, 2.0, MINT.with_alpha(0.75f));
    }
  }
  _draw_threats(canvas, play);
  _draw_sites(canvas, play);
  _draw_viewers(canvas, play);
  // 5. Low hunger.
  if (hunger_ratio_ < LOW_HUNGER) {
    // The edge breathes between 0.17 and 0.27 alpha; reduced effects hold it still at 0.28.
    const double alpha = reduced_effects ? 0.28 : 0.22 + 0.05 * std::sin(2.2 * phase_);
    const double y = play.y + play.h - 4.0;
    canvas.draw_line({play.x, y}, {play.x + play.w, y}, CORAL.with_alpha(float(alpha)), 3.0);
  }
  _draw_catches(canvas, play);
  _draw_target(canvas, play);
  _draw_warnings(canvas, play);
}

// Collects fish that can hurt the player and are too big to eat, sorts them nearest first, then
// marks them on screen or at the border.
void WaterIndicators::_draw_threats(Canvas& canvas, const Rect& play) const {
  struct Threat {
    double distance;
    const FishRecord* fish;
    const CoastSpeciesRow* row;
  };
  std::vector<Threat> threats;
  const Vec2 shark = player->position;
  const double growth = player->effective_growth();
  for (const FishRecord& f : ecosystem->fish) {
    const CoastSpeciesRow* row = nullptr;
    // The stored index is a shortcut and counts only if the row there still carries the fish's
    // species id; otherwise the row is looked up by name.
    if (f.species_index >= 0 && size_t(f.species_index) < world->species.size() &&
        world->species[size_t(f.species_index)].id == f.species)
      row = &world->species[size_t(f.species_index)];
    else row = world->find_species(f.species);
    if (!row || !row->damage.has_value()) continue;
    if (world->can_eat(row->id, growth)) continue;
    const double d = shark.distance_to(f.pos);
    // Written as a negated test so that a NaN distance is rejected too; it would break the
    // ordering the sort relies on.
    if (!(d <= 33.0)) continue;
    threats.push_back({d, &f, row});
  }
  std::stable_sort(threats.begin(), threats.end(),
                   [](const Threat& a, const Threat& b) { return a.distance < b.distance; });

  const Rect inner = _shrunk(play, 22.0);
  const Rect edge = _shrunk(play, 25.0);
  int arrows = 0;
  for (const Threat& t : threats) {
    const FishRecord& f = *t.fish;
    const bool windup = f.state == FishState::Windup, rush = f.state == FishState::Rush;
    const bool attacking = windup || rush;
    const Color color = attacking ? CORAL : CALM_PREDATOR;
    const Vec2 s = _screen(f.pos);
    // Dropped before the inside test, since the arrow branch would carry a non-finite point into
    // its geometry.
    if (!finite(s)) continue;
    if (inner.has_point(s)) {
      // An unusable length falls back to 4, which puts the mouth 1.6 units ahead of the fish's
      // position.
      const double length = std::isfinite(t.row->length) && t.row->length > 0.0 ? t.row->length : 4.0;
      const Vec2 mouth = _screen(f.pos + f.direction * (length * 0.4));
      if (attacking) {
        canvas.draw_line(s, mouth, CORAL.with_alpha(0.45f), 3.0);
        if (windup) {
          // The gold arc grows as the timer falls: 1.25 left shows the minimum sliver of 0.02, and
          // 0.5 left shows 0.6 of the circle.
          const double fill = std::max(0.02, clampd(1.0 - f.timer / 1.25, 0.0, 1.0));
          const double start = -engine::PI / 2.0;
          canvas.draw_arc(mouth, 16.0, start, start + engine::TAU * fill, RING_SEGMENTS, GOLD, 3.0);
        } else {
          ring(canvas, mouth, 18.0, CORAL.with_alpha(0.8f), 2.0);
        }
        _pill(canvas, s + Vec2{0.0, -43.0}, rush ? "RUSH" : "WIND-UP", color, 13);
      } else if (t.distance < 18.0) {
        _pill(canvas, s + Vec2{0.0, -34.0}, "PREDATOR", CORAL.with_alpha(0.85f), 12);
      }
    } else if (arrows < 4) {
      const Vec2 d = (s - play.center()).normalized();
      const Vec2 m = _edge_point(s, edge);
      _arrow(canvas, m, d, 9.0, 7.0, 6.0, color);
      _pill(canvas, m - d * 28.0, std::to_string(whole_metres_up(t.distance)) + "m", color, 12);
      ++arrows;
    }
  }
}

void WaterIndicators::_draw_sites(Canvas& canvas, const Rect& play) const {
  const Rect inner = _shrunk(play, 38.0);
  for (const SiteRow& site : world->sites) {
    const Vec2 at = world->site_position(site);
    const Vec2 s = _screen(at);
    if (!inner.has_point(s)) continue;
    const bool done = contains(completed_sites_, site.id);
    // Completion implies discovery, so a hidden site listed only as completed still shows its
    // name.
    const bool known = done || contains(discovered_sites_, site.id);
    const double radius = std::isfinite(site.radius) && site.radius > 0.0 ? site.radius : 3.0;
    // The hint range grows with the site: the fallback radius of 3 gives 3 x 1.7 + 2 = 7.1 units.
    const bool near = player->position.distance_to(at) <= radius * 1.7 + 2.0;
    // An undiscovered hidden site shows a question mark at close range and nothing from afar; the
    // continue keeps its name and hint from being drawn.
    if (site.hidden && !known) {
      if (near) _pill(canvas, s + Vec2{0.0, -18.0}, "?", HIDDEN_SITE, 15);
      continue;
    }
    const Color color = done ? MINT : site.kind == "landmark" ? GOLD : PLAIN_SITE;
    const std::string name = site.name.empty() ? "Discovery" : site.name;
    _pill(canvas, s + Vec2{0.0, -34.0}, done ? "\xE2\x9C\x93 " + name : name, color, 14);
    if (near && !done) {
      // The first obstacle wins: a site that needs both growth and boost asks for growth until the
      // player is big enough.
      const char* hint = site.requirement.growth > player->growth ? "GROW TO EXPLORE"
                         : site.requirement.boost                 ? "BOOST THROUGH"
                         : site.kind == "landmark"                ? "SWIM THROUGH"
                                                                  : "EXPLORE HERE";
      _pill(canvas, s + Vec2{0.0, -10.0}, hint, color, 11);
    }
  }
}

void WaterIndicators::_draw_viewers(Canvas& canvas, const Rect& play) const {
  int drawn = 0;
  for (const ViewerRecord& v : ecosystem->viewers) {
    // Counts drawn labels, so viewers with no fish alive, no school or a school out of view don't
    // take one of the six places. Places go in list order, not by distance.
    if (drawn >= 6) break;
    if (v.alive <= 0) continue;
    const SchoolRecord* school = ecosystem->find_school(v.school);
    if (!school) continue;
    const Vec2 s = _screen(school->center + Vec2{0.0, 1.5});
    if (!play.has_point(s)) continue;
    const std::string& name = v.name.empty() ? v.key : v.name;
    _pill(canvas, s, name + " \xC2\xB7 " + std::to_string(v.alive), PAPER, 14);
    ++drawn;
  }
}

void WaterIndicators::_draw_catches(Canvas& canvas, const Rect& play) const {
  const Rect inner = _shrunk(play, 24.0);
  const engine::ui::Font& font = engine::ui::Font::get();
  for (const CatchLabel& c : catches_) {
    const double progress = clampd((CATCH_LIFE - c.life) / CATCH_LIFE, 0.0, 1.0);
    // Labels climb from 26 to 60 pixels above the catch over their life. The anchor is projected
    // anew for each frame, so they stay tied to the water as the camera moves.
    const double rise = reduced_effects ? -26.0 : -26.0 - 34.0 * progress;
    const Vec2 anchor = _screen(c.at) + Vec2{0.0, rise};
    if (!inner.has_point(anchor)) continue;
    // Fading starts in the last third of a second: 0.2 s left gives an alpha of 0.6.
    const float alpha = float(std::min(1.0, 3.0 * c.life));
    const Color outline = (c.rush ? FEAST_INK : INK).with_alpha(0.88f * alpha);
    // Rush takes precedence for the colour, while the larger size and the extra note depend on the
    // school flag alone.
    const Color fill = (c.rush ? FEAST_GOLD : c.school ? GOLD : PAPER).with_alpha(alpha);
    const std::string text = "+" + std::to_string(c.points);
    const int size = c.school ? 28 : 22;
    canvas.draw_text_outline({anchor.x - font.measure(text, size) * 0.5, anchor.y}, text, size, fill, 5.0, outline);
    if (c.school) {
      const std::string note = "SCHOOL CLEARED";
      canvas.draw_text_outline({anchor.x - font.measure(note, 12) * 0.5, anchor.y + 17.0}, note, 12, fill, 4.0,
                               outline);
    }
  }
}

void WaterIndicators::_draw_target(Canvas& canvas, const Rect& play) const {
  if (!depths.is_object()) return;
  const auto it = depths.find("target");
  // An empty object counts as no destination.
  if (it == depths.end() || !it->is_object() || it->empty()) return;
  const Json& target = *it;
  Vec2 point;
  // "position" takes precedence, and "pos" is read only when that key is absent. With neither, the
  // point stays at the origin.
  if (const Json* p = engine::find_key(target, "position")) point = _depths_position(*p);
  else if (const Json* q = engine::find_key(target, "pos")) point = _depths_position(*q);
  const int distance = whole_metres_up(player->position.distance_to(point));
  const bool locked = engine::bool_or(target, "locked", false);
  const Color color = locked ? GOLD : MINT;
  const Vec2 s = _screen(point);
  if (!finite(s)) return;
  Vec2 label;
  if (_shrunk(play, 26.0).has_point(s)) {
    const double radius = reduced_effects ? 11.0 : 11.0 + 1.5 * std::sin(2.0 * phase_);
    ring(canvas, s, radius, color.with_alpha(0.65f), 1.4);
    canvas.draw_line(s + Vec2{0.0, -18.0}, s + Vec2{0.0, -12.0}, color, 2.0);
    label = s + Vec2{0.0, -30.0};
  } else {
    const Vec2 d = (s - play.center()).normalized();
    const Vec2 m = _edge_point(s, _shrunk(play, 20.0));
    _arrow(canvas, m, d, 10.0, 8.0, 7.0, color);
    label = m - d * 42.0;
  }
  // The project's clamp stays defined when the area is narrower than the margins.
  label.x = clampd(label.x, play.x + 135.0, play.x + play.w - 135.0);
  label.y = clampd(label.y, play.y + 20.0, play.y + play.h - 20.0);
  const std::string name = engine::text_or(target, "name", "Destination");
  _pill(canvas, label, name + " \xC2\xB7 " + std::to_string(distance) + "m", color, 12);
  // Compares the rounded-up distance, so the seal notice appears from 21 metres inward; 21.2
  // already counts as 22.
  if (locked && distance < 22) _pill(canvas, label + Vec2{0.0, 24.0}, "SEALED \xC2\xB7 DEFEAT GUARDIAN", GOLD, 10);
}

void WaterIndicators::_draw_warnings(Canvas& canvas, const Rect& play) const {
  // 8. The guardian's charge from off screen.
  if (depths.is_object()) {
    const auto it = depths.find("boss");
    if (it != depths.end() && it->is_object() && !it->empty()) {
      const Json& boss = *it;
      const std::string state = engine::text_or(boss, "state", "");
      if (state == "windup" || state == "charge") {
        const Json* pos = engine::find_key(boss, "pos");
        const Vec2 s = _screen(pos ? _depths_position(*pos) : Vec2{});
        // A charge seen inside the play area needs no arrow; this warns solely about one the
        // player can't see.
        if (finite(s) && !play.has_point(s)) {
          const Vec2 d = (s - play.center()).normalized();
          const Vec2 m = _edge_point(s, _shrunk(play, 36.0));
          _arrow(canvas, m, d, 12.0, 9.0, 9.0, CORAL);
          ring(canvas, m, 18.0, CORAL.with_alpha(0.5f), 1.5);
        }
      }
    }
  }
  // 9. Wildlife attacks from off screen.
  if (!wildlife) return;
  struct Warning {
    double distance;
    Vec2 pos;
  };
  std::vector<Warning> warnings;
  for (const WildlifeActor& a : wildlife->actors) {
    if (a.state != ActorState::Windup && a.state != ActorState::Charge) continue;
    const double d = player->position.distance_to(a.pos);
    if (d < 46.0) warnings.push_back({d, a.pos});
  }
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const Warning& a, const Warning& b) { return a.distance < b.distance; });
  const Rect edge = _shrunk(play, 20.0);
  int arrows = 0;
  for (const Warning& w : warnings) {
    // The limit counts arrows drawn, so attackers in view are passed over and the three nearest
    // unseen ones get the marks.
    if (arrows >= 3) break;
    const Vec2 s = _screen(w.pos);
    if (!finite(s) || play.has_point(s)) continue;
    const Vec2 d = (s - play.center()).normalized();
    const Vec2 m = _edge_point(s, edge);
    _arrow(canvas, m, d, 10.0, 7.0, 6.0, CORAL);
    ring(canvas, m, 14.0, CORAL.with_alpha(0.55f), 1.5);
    ++arrows;
  }
}

}  // namespace tavrik
