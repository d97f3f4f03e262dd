#pragma once
// The on-field overlay of the hunt: rising catch labels, site pills, the
// destination marker, threat edges and the low-hunger edge, drawn by
// projecting world points through the view's display camera. It only reads
// the objects the hunt hands it; the hunt outlives it.
//
// Everything else it is handed (the depths record, the site lists, the
// feedback values) is copied, so nothing here points into the hunt's lists.
#include <string>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "engine/ui/Control.h"

namespace engine {
class Camera3D;
}

namespace tavrik {

class CoastData;
class CoastalEcosystem;
class SharkController;
class WildLife;

class WaterIndicators : public engine::ui::Control {
 public:
  using Color = engine::ui::Color;
  using Rect = engine::ui::Rect;

  // The overlay's own colours.
  static constexpr Color PAPER = Color::hex(0xe8f8f6);
  static constexpr Color GOLD = Color::hex(0xffd17b);
  static constexpr Color CORAL = Color::hex(0xff9377);
  static constexpr Color MINT = Color::hex(0x88e1bb);
  static constexpr Color INK = Color::hex(0x081d2b);
  static constexpr Color FEAST_INK = Color::hex(0x4c1020);
  static constexpr Color FEAST_GOLD = Color::hex(0xffe39b);
  static constexpr Color CALM_PREDATOR = Color::hex(0xcbbca5);
  static constexpr Color PLAIN_SITE = Color::hex(0xa8d9f2);
  static constexpr Color HIDDEN_SITE = Color::hex(0xc6bbff);

  static constexpr double CATCH_LIFE = 1.15;
  static constexpr double MERGE_AGE = 0.35;  // a label younger than this takes close catches
  static constexpr double MERGE_DISTANCE_SQUARED = 9.0;
  static constexpr size_t CATCH_LIMIT = 8;
  static constexpr size_t REDUCED_CATCH_LIMIT = 3;
  static constexpr double LOW_HUNGER = 0.22;

  struct CatchLabel {
    engine::Vec2 at;
    int points = 0;
    bool school = false;
    bool rush = false;
    double life = CATCH_LIFE;
  };

  WaterIndicators();
  ~WaterIndicators() override;

  // Written once by the hunt in `begin`.
  const CoastData* world = nullptr;
  const engine::Camera3D* camera = nullptr;
  const SharkController* player = nullptr;
  const CoastalEcosystem* ecosystem = nullptr;
  const WildLife* wildlife = nullptr;
  bool reduced_effects = false;
  // Written by the HUD's set_depths (a copy).
  engine::Json depths = engine::Json::object();

  void set_feedback(double food, double frenzy, bool active = false);
  void set_exploration(const std::vector<std::string>& discovered, const std::vector<std::string>& completed = {});
  void add_catch(engine::Vec2 at, int points, bool school_clear = false, bool rush = false);

  // ---- state, read-only
  double hunger_ratio() const { return hunger_ratio_; }
  double frenzy_ratio() const { return frenzy_ratio_; }
  bool feast_active() const { return feast_active_; }
  const std::vector<std::string>& discovered_sites() const { return discovered_sites_; }
  const std::vector<std::string>& completed_sites() const { return completed_sites_; }
  const std::vector<CatchLabel>& catches() const { return catches_; }
  double phase() const { return phase_; }

  // One rendered frame: the pulse clock runs on, labels age and expire.
  // Non-finite or negative times change nothing.
  void advance(double dt);
  void process(double dt) override;
  void draw(engine::ui::Canvas& canvas) override;

  // ---- geometry, public for tests
  // A world point (x, y, 0) on the overlay, through the display camera at
  // the overlay's size; (0, 0) without a camera.
  engine::Vec2 _screen(engine::Vec2 world_point) const;
  // The area clear of the HUD's instruments, for an overlay of that size.
  static Rect _play_rect(engine::Vec2 size);
  // Every side moved n inward, same centre; never a negative size.
  static Rect _shrunk(const Rect& r, double n);
  // Where the ray from r's centre toward p meets r's border.
  static engine::Vec2 _edge_point(engine::Vec2 p, const Rect& r);
  // A vector or [x, y] of finite numbers; anything else is (0, 0).
  static engine::Vec2 _depths_position(const engine::Json& value);

 protected:
  void _enter_tree() override;

 private:
  void _pill(engine::ui::Canvas& canvas, engine::Vec2 centre, const std::string& text, Color color, int size) const;
  void _arrow(engine::ui::Canvas& canvas, engine::Vec2 marker, engine::Vec2 d, double a, double b, double c,
              Color color) const;
  void _draw_threats(engine::ui::Canvas& canvas, const Rect& play) const;
  void _draw_sites(engine::ui::Canvas& canvas, const Rect& play) const;
  void _draw_viewers(engine::ui::Canvas& canvas, const Rect& play) const;
  void _draw_catches(engine::ui::Canvas& canvas, const Rect& play) const;
  void _draw_target(engine::ui::Canvas& canvas, const Rect& play) const;
  void _draw_warnings(engine::ui::Canvas& canvas, const Rect& play) const;

  double hunger_ratio_ = 1.0;
  double frenzy_ratio_ = 0.0;
  bool feast_active_ = false;
  std::vector<std::string> discovered_sites_;
  std::vector<std::string> completed_sites_;
  std::vector<CatchLabel> catches_;
  double phase_ = 0.0;
};

}  // namespace tavrik
