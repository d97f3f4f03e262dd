/*
 * Draws a side view of the coast and lets the pointer slide and scale the stretch on show. The
 * view is kept as three values, focus_x_, span_ and overview_; _bounds() derives the world
 * rectangle from them on each call, and map_point() scales that rectangle onto the pixel rectangle
 * from _plot(). Input and the setters change only this state and queue a redraw, so draw() works
 * everything out afresh. Nothing is drawn until configure() has supplied a coast, while the site
 * and depths records may arrive before or after it.
 */
#include "game/interface/CoastChart.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "game/model/CoastData.h"
#include "game/model/DepthsContent.h"

namespace tavrik {

using engine::clampd;
using engine::Json;
using engine::Vec2;
using engine::ui::Canvas;

namespace {

constexpr int RING_SEGMENTS = 28;
// World heights, y up, of the faint guide lines; draw() skips those that fall outside the plot.
constexpr double ALTITUDES[] = {-300, -200, -100, -50, 50, 130, 200};

// Exact match by linear search. An empty list matches nothing, so lists not yet configured read as
// nothing visited, collected or completed.
bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The text entries of a list in a record; anything else is left out.
std::vector<std::string> id_list(const Json& record, std::string_view key) {
  std::vector<std::string> out;
  const Json* list = engine::find_key(record, key);
  // A missing key and a value of another type both give an empty list, so an empty depths record
  // needs no special case.
  if (!list || !list->is_array()) return out;
  for (const Json& v : *list)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// The parsed colour is made opaque so that callers choose their own alpha. Text that does not
// parse gives the fallback unchanged.
engine::ui::Color tint_of(std::string_view hex, engine::ui::Color fallback) {
  bool ok = false;
  const engine::ui::Color c = engine::ui::Color::from_text(hex, &ok);
  return ok ? c.with_alpha(1.0f) : fallback;
}

void ring(Canvas& canvas, Vec2 centre, double radius, engine::ui::Color color, double width) {
  canvas.draw_arc(centre, radius, 0.0, engine::TAU, RING_SEGMENTS, color, width);
}

// r is half the diagonal: 4.3 gives a mark 8.6 pixels wide and high.
void diamond(Canvas& canvas, Vec2 p, double r, engine::ui::Color color) {
  const Vec2 points[4] = {{p.x, p.y - r}, {p.x + r, p.y}, {p.x, p.y + r}, {p.x - r, p.y}};
  canvas.draw_polygon(points, color);
}

std::string first_word(const std::string& name) {
  const size_t space = name.find(' ');
  return space == std::string::npos ? name : name.substr(0, space);
}

}  // namespace

CoastChart::CoastChart() : engine::ui::Control("CoastChart") {}
CoastChart::~CoastChart() = default;

// Once the chart is out of the tree the button release may not reach it, so the drag is ended here
// rather than left on for a later return.
void CoastChart::_exit_tree() {
  dragging_ = false;
  engine::ui::Control::_exit_tree();
}

// ---- configuration -------------------------------------------------------------

void CoastChart::configure(const CoastData& coast, Vec2 at, const std::vector<std::string>& discovered,
                           const std::vector<std::string>& pearls) {
  world_ = &coast;
  player_position_ = at;
  visited_ = discovered;
  collected_ = pearls;
  // A non-finite x would spread through _bounds() into every mapped point, so the view falls back
  // to the coast's start. span_ and overview_ keep their values, so configuring again does not
  // undo the zoom.
  focus_x_ = std::isfinite(at.x) ? at.x : 0.0;
  // Only the height is imposed. _plot() takes 117 pixels off it, so 335 leaves a plot 218 pixels
  // high.
  set_custom_minimum_size({custom_minimum_size().x, 335.0});
  set_mouse_filter(engine::ui::MouseFilter::Stop);
  // The toolkit has no grab cursor; the pointing hand marks the chart as movable.
  set_cursor_shape(engine::ui::CursorShape::PointingHand);
  set_tooltip_text(TOOLTIP);
  queue_redraw();
}

void CoastChart::configure_sites(const std::vector<std::string>& discovered,
                                 const std::vector<std::string>& completed) {
  discovered_sites_ = discovered;
  completed_sites_ = completed;
  queue_redraw();
}

void CoastChart::configure_depths(const Json& data) {
  // Anything but an object is replaced by an empty one, so the key lookups in _draw_marks() can
  // rely on the type.
  depths_ = data.is_object() ? data : Json::object();
  queue_redraw();
}

void CoastChart::set_overview(bool enabled) {
  overview_ = enabled;
  // Leaving the overview returns to the player at the default span. Entering it leaves focus_x_
  // and span_ alone, because _bounds() then shows the full width whatever they hold.
  if (!enabled) {
    focus_x_ = std::isfinite(player_position_.x) ? player_position_.x : 0.0;
    span_ = NEARBY_SPAN;
  }
  queue_redraw();
}

void CoastChart::focus_region(int index) {
  // An index outside the region list, or a call before configure(), leaves the view as it was.
  if (!world_ || index < 0 || size_t(index) >= world_->regions.size()) return;
  const RegionRow& r = world_->regions[size_t(index)];
  focus_x_ = (r.start + r.end) * 0.5;
  // The factor leaves a margin around the region: 1000 units wide gives a span of 1350, while 400
  // gives 540 and is raised to 700. A span wider than the coast is cut down in _bounds().
  span_ = std::max(700.0, 1.35 * (r.end - r.start));
  overview_ = false;
  queue_redraw();
}

// ---- geometry ------------------------------------------------------------------

double CoastChart::_world_width() const {
  const double w = world_ ? world_->width_or(WIDTH_FALLBACK) : WIDTH_FALLBACK;
  // The minimum of 1 matters because map_point() divides by the width of the view, which can be as
  // small as this value.
  return std::isfinite(w) ? std::max(1.0, w) : WIDTH_FALLBACK;
}

engine::ui::Rect CoastChart::_plot() const {
  const Vec2 s = size();
  // Margins are 26 pixels at each side, 65 above for the title and region labels, and 52 below for
  // the legend. A 700 by 335 chart gets a plot of 648 by 218; tiny charts still get at least one
  // pixel each way.
  return {26.0, 65.0, std::max(1.0, s.x - 52.0), std::max(1.0, s.y - 117.0)};
}

engine::Rect2 CoastChart::_bounds() const {
  const double width = _world_width();
  const double extent = overview_ ? width : std::min(span_, width);
  // The window stops at the ends of the coast instead of running past them: with width 3000,
  // extent 1200 and focus 100, left is 0 and not -500. In the overview the range collapses to 0.
  const double left = clampd(focus_x_ - extent * 0.5, 0.0, width - extent);
  double bottom = -112.0;
  if (world_) {
    for (const Vec2& p : world_->floor_points) {
      // Floor points up to 200 units beyond either edge still count, so the depth of the view can
      // be set by a point just out of sight.
      if (!overview_ && (p.x < left - 200.0 || p.x > left + extent + 200.0)) continue;
      if (p.y - 10.0 < bottom) bottom = p.y - 10.0;
    }
  }
  // With bottom at -112 or lower and top at 35 or higher, the height is at least 147, so
  // map_point() never divides by zero.
  double top = 35.0;
  if (overview_) {
    top = std::max(35.0, world_ ? world_->sky_ceiling() : CoastData::DEFAULT_SKY_CEILING);
  } else if (player_position_.x >= left && player_position_.x <= left + extent) {
    // Keeps 35 units of headroom over a player inside the window: at height 80 the top becomes
    // 115. When the player is outside the window, their height has no effect on the scale.
    top = std::max(35.0, player_position_.y + 35.0);
  }
  return {left, bottom, extent, top - bottom};
}

// World y grows upwards and chart y downwards, hence the subtraction from the plot's lower edge.
// With a plot at x 26, 648 wide, and a view of 1200 units from 900, world x 1500 maps to 350.
// Results are not clipped, so callers clamp them or test them with _in_view().
Vec2 CoastChart::map_point(Vec2 p) const {
  const Rect plot = _plot();
  const engine::Rect2 b = _bounds();
  return {plot.x + (p.x - b.left) / b.width * plot.w, plot.y + plot.h - (p.y - b.bottom) / b.height * plot.h};
}

// The extra 0.1 pixel keeps points that rounding puts just outside an edge.
bool CoastChart::_in_view(Vec2 s) const { return _plot().grown(0.1).has_point(s); }

// ---- input ---------------------------------------------------------------------

void CoastChart::_zoom(bool in) {
  // Starts from the window on view and not from the stored values, which may lie beyond the
  // limits: a focus of 0 with 1200 units on view becomes 600.
  const engine::Rect2 b = _bounds();
  const double width = _world_width();
  focus_x_ = b.center().x;
  // From 1200 units one step in gives 900 and one step out 1620. The factors are not exact
  // inverses, so a step each way ends about one percent wider.
  span_ = clampd(b.width * (in ? 0.75 : 1.35), MIN_SPAN, width);
  // Zooming out to the full width switches to the overview, which also changes the title and the
  // height shown; a smaller span leaves it.
  overview_ = span_ >= width;
  queue_redraw();
}

void CoastChart::gui_input(const engine::InputEvent& event) {
  using engine::MouseButton;
  if (const auto* b = event.as<engine::MouseButtonEvent>()) {
    if (b->button == MouseButton::Left) {
      // Press and release both pass through here, so the flag follows the button.
      dragging_ = b->pressed;
      // Here the wheel comes as button events, and acting on the press alone gives one zoom step
      // per notch.
      accept_event();
    } else if (b->pressed && (b->button == MouseButton::WheelUp || b->button == MouseButton::WheelDown)) {
      _zoom(b->button == MouseButton::WheelUp);
      accept_event();
    }
    return;
  }
  if (const auto* w = event.as<engine::MouseWheelEvent>()) {
    // Only the sign of delta.y counts, so each event is one step whatever its size. Zero and
    // non-finite values are left unaccepted.
    if (w->delta.y != 0.0 && std::isfinite(w->delta.y)) {
      _zoom(w->delta.y > 0.0);
      accept_event();
    }
    return;
  }
  if (const auto* m = event.as<engine::MouseMotionEvent>()) {
    if (!dragging_) return;
    // A release that never reached the chart (the window lost the pointer)
    // ends the drag at the next motion without the left button held.
    if ((m->button_mask & 1u) == 0u) {
      dragging_ = false;
      return;
    }
    // Must be read before overview_ is cleared: the window on view then becomes the span, and a
    // drag that starts in the overview does not jump to an older zoom.
    const engine::Rect2 b = _bounds();
    const double width = _world_width();
    overview_ = false;
    span_ = b.width;
    // Pixels become world units: 54 pixels to the right on a 648 pixel plot showing 1200 units
    // moves the focus 100 units left, so the coast follows the pointer. The focus itself is
    // clamped, so dragging back from an end responds at once instead of first undoing an
    // overshoot.
    if (std::isfinite(m->relative.x))
      focus_x_ =
          clampd(b.center().x - m->relative.x / std::max(1.0, _plot().w) * span_, span_ * 0.5, width - span_ * 0.5);
    accept_event();
    queue_redraw();
  }
}

// ---- drawing -------------------------------------------------------------------

void CoastChart::draw(Canvas& canvas) {
  const Vec2 s = size();
  // Past this test the plot is more than 8 pixels wide, because the side margins take 52.
  if (!world_ || s.x <= 60.0) return;
  const CoastData& world = *world_;
  const engine::ui::Font& font = engine::ui::Font::get();
  const Rect plot = _plot();
  const double plot_bottom = plot.y + plot.h, plot_right = plot.x + plot.w;
  const engine::Rect2 b = _bounds();

  // 1. Background.
  engine::ui::StyleBox box;
  box.bg_color = BACKGROUND;
  box.border_color = BORDER;
  box.set_border_width_all(1);
  box.corner_radius = 12;
  canvas.draw_style_box(box, local_rect());

  // 2. Title and 3. progress.
  canvas.draw_text({18.0, 25.0}, overview_ ? "RIRE RAVAV" : "COAST CHART", 15, GOLD);
  if (s.x > 470.0) {
    size_t regions = 0, sites = 0;
    // Counts the coast's own rows, so duplicate or unknown ids in the given lists cannot push the
    // number above the total.
    for (const RegionRow& r : world.regions) regions += contains(visited_, r.id) ? 1 : 0;
    for (const SiteRow& site : world.sites) sites += contains(completed_sites_, site.id) ? 1 : 0;
    const std::string text = std::to_string(regions) + " / " + std::to_string(world.regions.size()) +
                             " regions \xC2\xB7 " + std::to_string(sites) + " / " + std::to_string(world.sites.size()) +
                             " sites";
    canvas.draw_text({s.x - 18.0 - font.measure(text, 12), 24.0}, text, 12, PAPER);
  }

  // 4. Air above the sea level.
  const double sea_y = clampd(map_point({0.0, world.surface()}).y, plot.y, plot_bottom);
  canvas.draw_rect({plot.x, plot.y, plot.w, std::max(0.0, sea_y - plot.y)}, AIR);

  // 5. Regions.
  for (size_t i = 0; i < world.regions.size(); ++i) {
    const RegionRow& r = world.regions[i];
    const bool known = contains(visited_, r.id);
    const double left = clampd(map_point({r.start, 0.0}).x, plot.x, plot_right);
    const double right = clampd(map_point({r.end, 0.0}).x, plot.x, plot_right);
    const double band = right - left;
    // Both edges of a region out of view clamp to the same side, giving a band of 0. Written as a
    // negation, the test also skips a NaN band.
    if (!(band > 1.0)) continue;
    const Color tint = tint_of(r.accent, REGION_TINT);
    canvas.draw_rect({left, sea_y, band, std::max(0.0, plot_bottom - sea_y)}, tint.with_alpha(known ? 0.16f : 0.04f));
    canvas.draw_line({left, plot.y}, {left, plot_bottom}, PAPER.with_alpha(0.09f), 1.0);
    std::string label = std::to_string(i + 1);
    // The third region reads "3 ?" until visited, then "3", with the first word of its name added
    // if its visible band is over 92 pixels.
    if (!known) label += " ?";
    else if (band > 92.0) label += " " + first_word(r.name);
    const double w = font.measure(label, 11);
    // The label is centred on the visible part of the region and dropped unless 2 pixels stay free
    // at each side.
    if (band >= w + 4.0)
      canvas.draw_text({left + (band - w) * 0.5, 49.0}, label, 11, known ? tint : PAPER.with_alpha(0.45f));
  }

  // 6. Altitude lines and 7. the sea level.
  for (double h : ALTITUDES) {
    const double y = map_point({0.0, h}).y;
    if (y > plot.y && y < plot_bottom) canvas.draw_line({plot.x, y}, {plot_right, y}, PAPER.with_alpha(0.08f), 1.0);
  }
  canvas.draw_line({plot.x, sea_y}, {plot_right, sea_y}, MINT.with_alpha(0.8f), 1.4);

  // 8. Ground.
  std::vector<Vec2> ridge;
  ridge.reserve(97);
  for (int k = 0; k <= 96; ++k) {
    // 97 samples make 96 equal steps across the view. At a span of 1200 they are 12.5 units apart,
    // so narrower shapes in the floor can fall between them.
    const double x = b.left + b.width * k / 96.0;
    const Vec2 m = map_point({x, world.character_floor_at(x)});
    ridge.push_back({m.x, clampd(m.y, plot.y, plot_bottom)});
  }
  std::vector<Vec2> ground;
  ground.reserve(ridge.size() + 2);
  // The two lower plot corners close the polygon. The same ridge points then make the outline, so
  // line and fill meet exactly.
  ground.push_back({plot.x, plot_bottom});
  ground.insert(ground.end(), ridge.begin(), ridge.end());
  ground.push_back({plot_right, plot_bottom});
  canvas.draw_polygon(ground, GROUND);
  canvas.draw_polyline(ridge, RIDGE, 1.6);

  // 9. Obstacles.
  for (const engine::Rect2& o : world.obstacles) {
    // Because y is flipped, a is the upper left corner in pixels and c the lower right, which
    // keeps width and height positive for the clipping.
    const Vec2 a = map_point({o.left, o.top()}), c = map_point({o.right(), o.bottom});
    const Rect r = Rect{a.x, a.y, c.x - a.x, c.y - a.y}.intersection(plot);
    if (r.has_area()) canvas.draw_rect(r, OBSTACLE);
  }

  // 10. Tidepearls of the regions visited.
  for (const RegionRow& r : world.regions) {
    // collected_ is matched by region id, one pearl to a region. A region whose relic position is
    // not finite gets no dot.
    if (!contains(visited_, r.id) || !r.relic.is_finite()) continue;
    const Vec2 m = map_point(r.relic);
    if (_in_view(m)) canvas.draw_circle(m, 4.0, contains(collected_, r.id) ? MINT : GOLD);
  }

  // 11. Sites.
  for (const SiteRow& site : world.sites) {
    const bool completed = contains(completed_sites_, site.id);
    const bool known = completed || contains(discovered_sites_, site.id);
    // A visited region reveals its ordinary sites even if undiscovered, but a hidden one waits
    // until it is itself discovered or completed.
    if (!known && (site.hidden || !contains(visited_, site.region_id))) continue;
    const Vec2 m = map_point(world.site_position(site));
    if (_in_view(m)) diamond(canvas, m, 4.3, completed ? MINT : SITE);
  }

  // Comes before the player's dot so that marks and the dashed route cannot cover it.
  _draw_marks(canvas, plot);

  // 13. The shark.
  const Vec2 me = map_point(player_position_);
  if (_in_view(me)) {
    canvas.draw_circle(me, 9.0, PAPER.with_alpha(0.19f));
    canvas.draw_circle(me, 4.0, SHARK);
    ring(canvas, me, 6.5, SHARK, 1.2);
  }
  _draw_legend(canvas);
}

// Reads world_ without a check, so it may be called only after draw() has tested it.
void CoastChart::_draw_marks(Canvas& canvas, const Rect& plot) const {
  const std::string tracked = engine::text_or(depths_, "tracked", "");
  const auto region_visited = [&](int64_t index) {
    return index >= 0 && size_t(index) < world_->regions.size() &&
           contains(visited_, world_->regions[size_t(index)].id);
  };
  const Vec2 me = map_point(player_position_);
  // With the player out of view, the route starts at the nearest point on the plot's edge.
  const Vec2 from{clampd(me.x, plot.x, plot.x + plot.w), clampd(me.y, plot.y, plot.y + plot.h)};
  const auto mark = [&](bool guardian, const std::string& id, int64_t region, Vec2 at, const std::string& color,
                        const std::vector<std::string>& seen, const std::vector<std::string>& done) {
    const std::string token = (guardian ? "boss:" : "treasure:") + id;
    const bool is_done = contains(done, id);
    const bool is_tracked = !tracked.empty() && token == tracked;
    // One reason is enough: seen, done, tracked, or lying in a visited region. Tracking therefore
    // shows a target that has not been found yet. A region index outside the list counts as
    // unvisited.
    if (!(contains(seen, id) || is_done || is_tracked || region_visited(region))) return;
    const Vec2 m = map_point(at);
    // A tracked target out of view loses its route line as well as its mark.
    if (!_in_view(m)) return;
    const Color c = is_done ? MINT : tint_of(color, SITE);
    // A disc in the background colour keeps the mark readable over ground and obstacles.
    canvas.draw_circle(m, 7.5, BACKGROUND);
    if (guardian) {
      ring(canvas, m, 5.8, c, 2.3);
      canvas.draw_line(m + Vec2{-3, -2}, m + Vec2{3, 2}, c, 1.6);
      canvas.draw_line(m + Vec2{3, -2}, m + Vec2{-3, 2}, c, 1.6);
    } else {
      diamond(canvas, m, 5.5, c);
    }
    if (is_tracked) {
      canvas.draw_dashed_line(from, m, GOLD.with_alpha(0.7f), 1.4, 5.0);
      ring(canvas, m, 11.0, GOLD, 1.5);
    }
  };
  const auto boss_seen = id_list(depths_, "boss_seen"), bosses = id_list(depths_, "bosses");
  const auto treasure_seen = id_list(depths_, "treasure_seen"), treasures = id_list(depths_, "treasures");
  for (const BossRow& row : DepthsContent::BOSSES())
    mark(true, row.id, row.region, row.position, row.color, boss_seen, bosses);
  for (const TreasureRow& row : DepthsContent::TREASURES())
    mark(false, row.id, row.region, row.position, row.color, treasure_seen, treasures);
}

void CoastChart::_draw_legend(Canvas& canvas) const {
  struct Entry {
    const char* text;
    int symbol;  // 0 dot, 1 diamond, 2 ring
    Color color;
  };
  // The Guardian and Cache colours are samples for the legend; on the chart each mark takes its
  // own row's colour, or MINT once done.
  static const Entry entries[6] = {{"You", 0, SHARK},
                                   {"Tidepearl", 0, GOLD},
                                   {"Site", 1, SITE},
                                   {"Guardian", 2, Color::hex(0xff9377)},
                                   {"Cache", 1, Color::hex(0xbda1ff)},
                                   {"Cleared", 0, MINT}};
  const Vec2 s = size();
  for (int i = 0; i < 6; ++i) {
    const Entry& e = entries[i];
    // Fills two rows of three: entry 4 lands in column 1 of row 1.
    const int column = i % 3, row = i / 3;
    const double x = 22.0 + column * (s.x - 36.0) / 3.0;
    // Text baselines sit 30 and 14 pixels above the chart's lower edge, inside the 52 pixels that
    // _plot() keeps free.
    const double y = s.y - 30.0 + row * 16.0;
    const Vec2 at{x, y - 4.0};
    if (e.symbol == 0) canvas.draw_circle(at, 3.0, e.color);
    else if (e.symbol == 1) diamond(canvas, at, 4.0, e.color);
    else ring(canvas, at, 4.0, e.color, 2.0);
    canvas.draw_text({x + 10.0, y}, e.text, 11, PAPER);
  }
}

}  // namespace tavrik
