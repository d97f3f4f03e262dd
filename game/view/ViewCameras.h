#pragma once
// The view's two orthographic cameras as plain maths, with no renderer: the
// hidden simulation camera that decides what gameplay counts as on screen,
// and the display camera that frames the picture. Both look along -z from
// z 36; a camera's size is its visible height, its width the size times the
// screen's aspect ratio.
//
// The simulation camera follows the shark with look-ahead, a pull toward
// nearby threats and a zoom that grows with the shark. The display camera has
// its size times the player's view distance and, when that factor is not
// exactly 1, follows on its own while keeping the shark well inside the
// picture. Gameplay reads the simulation rectangle, so the view distance
// changes only what is drawn.
#include <vector>

#include "engine/data/Math.h"

namespace tavrik {

class CoastData;
struct FishRecord;

class ViewCameras {
 public:
  static constexpr double SIMULATION_SIZE = 31.0;
  static constexpr engine::Vec2 START_POSITION{24.0, -9.0};
  static constexpr double CAMERA_Z = 36.0;
  static constexpr double NEAR_PLANE = 0.1;
  static constexpr double FAR_PLANE = 120.0;
  static constexpr engine::Vec2 REFERENCE_SCREEN{1280.0, 720.0};
  // Coast width where the data has none: the follow clamp stops at the
  // prebuilt coast, every other use at the whole strip.
  static constexpr double FOLLOW_WIDTH_FALLBACK = 840.0;
  static constexpr double VIEW_WIDTH_FALLBACK = 6000.0;

  // What the follow reads of the player's shark.
  struct Subject {
    engine::Vec2 position;
    engine::Vec2 velocity;
    double visual_scale = 1.0;
    bool boosting = false;
  };

  // The coast world for the seabed, the sky ceiling and the width (none:
  // no seabed limit, the default ceiling and the fallback widths).
  void set_world(const CoastData* world) { world_ = world; }
  // The visible size of the interface's content area; a side that is not a
  // positive finite number gives the 1280 x 720 reference instead.
  void set_screen_size(engine::Vec2 size) { screen_ = size; }
  engine::Vec2 screen_size() const;
  double aspect() const;
  void set_view_distance(double value);
  double view_distance() const { return view_distance_; }

  // ---- camera state
  double simulation_size() const { return size_; }
  engine::Vec2 simulation_position() const { return position_; }
  double display_size() const { return size_ * view_distance_; }
  engine::Vec2 display_position() const { return display_; }
  void set_simulation(double size, engine::Vec2 position) {
    size_ = size;
    position_ = position;
  }

  // ---- motion
  // One update's follow. A step of 0 (or one that is not a positive finite
  // number) leaves the simulation camera and the zoom as they are and only
  // refits the display camera around the shark.
  void follow(double dt, const Subject& subject, bool has_threat, engine::Vec2 threat_centre);
  // The mean position of the fish winding up or rushing within 25 units of
  // the point; false when there is none.
  static bool threat_centre(const std::vector<FishRecord>& fish, engine::Vec2 point, engine::Vec2& centre);
  // Both cameras at a point at once, the zoom unchanged.
  void snap(engine::Vec2 at);
  // The display camera sized anew and placed for a graphics change: on the
  // simulation camera at view distance 1, else fitted around the focus.
  void refit_display(engine::Vec2 focus);
  // A display camera position kept within 85 % of the half width and 42 % of
  // the height of the focus, and within the coast's ends, seabed and sky.
  engine::Vec2 display_fit(engine::Vec2 at, engine::Vec2 focus) const;

  // ---- projection and rectangles
  engine::Vec2 screen_to_water(engine::Vec2 screen) const;
  engine::Rect2 simulation_rect(double margin = 0.0) const;
  engine::Rect2 draw_rect(double margin = 0.0) const;
  engine::Rect2 visible_rect(double margin = 0.0) const;
  bool is_visible(engine::Vec2 at, double padding = 0.0) const;

  // ---- coast limits
  double floor_at(double x) const;
  double sky_ceiling() const;
  double width_or(double fallback) const;

 private:
  const CoastData* world_ = nullptr;
  engine::Vec2 screen_{REFERENCE_SCREEN};
  double view_distance_ = 1.0;
  double size_ = SIMULATION_SIZE;
  engine::Vec2 position_{START_POSITION};
  engine::Vec2 display_{START_POSITION};
  // The visible rectangle, kept until the display camera or the screen moves.
  mutable bool cache_valid_ = false;
  mutable engine::Vec2 cache_position_, cache_screen_;
  mutable double cache_size_ = -1.0;
  mutable engine::Rect2 cache_rect_;
};

}  // namespace tavrik
