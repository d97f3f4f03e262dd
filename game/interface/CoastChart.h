#pragma once
// The coast chart of the map dialog: the nearby stretch or the whole coast,
// with regions, Tidepearls, sites, guardians, caches and the tracked route;
// dragged to pan, scrolled to zoom, focused on a region by the picker.
//
// The chart reads the coast world it is configured with (the hunt's, which
// outlives the dialog) and keeps copies of every list and record it is given.
// A drag holds the pointer (the window's capture), so it keeps panning when
// the pointer leaves the chart and ends wherever the button is released.
#include <string>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "engine/ui/Control.h"

namespace tavrik {

class CoastData;

class CoastChart : public engine::ui::Control {
 public:
  using Color = engine::ui::Color;
  using Rect = engine::ui::Rect;

  // The chart's own colours.
  static constexpr Color PAPER = Color::hex(0xdeefef);
  static constexpr Color GOLD = Color::hex(0xf1ca7c);
  static constexpr Color MINT = Color::hex(0x89dabb);
  static constexpr Color BACKGROUND = Color::hex(0x0a2231);
  static constexpr Color BORDER = Color::hex(0x315661);
  static constexpr Color AIR = Color::hex(0x183449);
  static constexpr Color REGION_TINT = Color::hex(0x78bfc2);
  static constexpr Color GROUND = Color::hex(0x3c5554);
  static constexpr Color RIDGE = Color::hex(0x90ad99);
  static constexpr Color OBSTACLE = Color::hex(0x668280);
  static constexpr Color SITE = Color::hex(0x9cdbef);
  static constexpr Color SHARK = Color::hex(0xffffff);

  static constexpr double NEARBY_SPAN = 1200.0;
  static constexpr double MIN_SPAN = 500.0;
  static constexpr double WIDTH_FALLBACK = 840.0;
  static constexpr const char* TOOLTIP = "Drag to pan \xC2\xB7 Scroll to zoom";

  CoastChart();
  ~CoastChart() override;

  void configure(const CoastData& coast, engine::Vec2 at, const std::vector<std::string>& discovered,
                 const std::vector<std::string>& pearls);
  void configure_sites(const std::vector<std::string>& discovered, const std::vector<std::string>& completed = {});
  void configure_depths(const engine::Json& data);
  void set_overview(bool enabled);
  void focus_region(int index);

  // A world point on the chart (its own pixels, y down).
  engine::Vec2 map_point(engine::Vec2 world_point) const;

  // ---- view state, read-only
  bool overview() const { return overview_; }
  double focus_x() const { return focus_x_; }
  double span() const { return span_; }
  bool dragging() const { return dragging_; }
  const engine::Json& depths() const { return depths_; }
  // The coast width: the world's `width`, at least 1 (840 without one).
  double _world_width() const;
  // The plot inside a chart of the current size.
  Rect _plot() const;
  // The world rectangle on view now.
  engine::Rect2 _bounds() const;
  bool _in_view(engine::Vec2 screen_point) const;

  void gui_input(const engine::InputEvent& event) override;
  void draw(engine::ui::Canvas& canvas) override;

 protected:
  void _exit_tree() override;

 private:
  void _zoom(bool in);
  void _draw_marks(engine::ui::Canvas& canvas, const Rect& plot) const;
  void _draw_legend(engine::ui::Canvas& canvas) const;

  const CoastData* world_ = nullptr;
  engine::Vec2 player_position_;
  std::vector<std::string> visited_;
  std::vector<std::string> collected_;
  std::vector<std::string> discovered_sites_;
  std::vector<std::string> completed_sites_;
  engine::Json depths_ = engine::Json::object();
  bool overview_ = false;
  double focus_x_ = 0.0;
  double span_ = NEARBY_SPAN;
  bool dragging_ = false;
};

}  // namespace tavrik
