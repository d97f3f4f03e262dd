#pragma once
// The coast's look around the simulation plane: the six baked coast scenes of
// the first regions, ground and props generated in 128-unit chunks from
// x 840 to the coast's end and streamed around the display camera, two
// distant reef layers behind each of the first six regions, the Tidepearl
// relics, the story site markers and the launch current markers. Drawn from
// the coast world; it changes nothing in the hunt.
//
// The pieces are nodes under the view (the parent handed in); this object
// keeps the records that show, hide, turn and stream them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/data/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Node3D.h"

namespace tavrik {

class CoastData;

// One region's water: [surface colour, deep colour] by region index.
struct RegionWater {
  std::string_view surface;
  std::string_view deep;
};
inline constexpr std::array<RegionWater, 12> REGION_WATER = {{
    {"278e9b", "123f52"},
    {"397e88", "142f3c"},
    {"416b9d", "183044"},
    {"2468a0", "102a50"},
    {"426e78", "182a3e"},
    {"374c82", "111c37"},
    {"229d9c", "103952"},
    {"398fa6", "1a324c"},
    {"477f99", "172d49"},
    {"44557f", "100d2d"},
    {"6eacbe", "142940"},
    {"686596", "231732"},
}};

// Six hex digits as an sRGB colour (black for malformed text).
glm::vec3 hex_color(std::string_view hex);
glm::vec3 darkened(glm::vec3 c, double amount);
glm::vec3 lightened(glm::vec3 c, double amount);
glm::vec3 blended(glm::vec3 a, glm::vec3 b, double t);

class CoastScenery {
 public:
  static constexpr double COAST_CHUNK_WIDTH = 128.0;
  static constexpr int FIRST_CHUNK = 6;
  static constexpr double STREAM_START = 840.0;

  struct BakedScene {
    engine::Node3D* root = nullptr;
    double min_x = 0.0, max_x = 0.0;
  };
  struct Relic {
    engine::Node3D* root = nullptr;
    engine::Vec2 point;
    std::string region_id;
  };
  struct SiteMarker {
    std::string id;
    engine::Node3D* root = nullptr;
    engine::Vec2 point;
    bool hidden = false;
    double near_squared = 0.0;
    std::shared_ptr<engine::StandardMaterial> material;
    int complete = -1;  // the completion state last shown: -1 none yet, 0 open, 1 completed
    bool known = false;
    bool completed = false;
  };
  struct LaunchMarker {
    engine::Node3D* root = nullptr;
    engine::Vec2 point;
  };

  CoastScenery(engine::Node3D* parent, const CoastData& world, std::shared_ptr<engine::StandardMaterial> scenery);

  // ---- built once
  void add_baked(engine::Node3D* root, double min_x, double max_x) { scenery.push_back({root, min_x, max_x}); }
  void build_relics();
  void build_site_markers();
  void build_reef_layers();
  void build_launch_markers();

  // ---- every update
  void update_baked(const engine::Rect2& draw);
  void update_relics(const engine::Rect2& draw, double clock, const std::vector<std::string>& collected);
  // Streams coast chunks around the display camera (half view width hv,
  // padding beyond it) and shows and turns the launch markers.
  void stream(double camera_x, double half_view, double padding, double clock, bool reduced_effects);
  void update_sites(engine::Vec2 player, const engine::Rect2& bounds, double clock, bool reduced_effects);
  // The story site ids seen and completed; false when both equal those held.
  bool set_exploration(const std::vector<std::string>& discovered, const std::vector<std::string>& completed);

  // ---- chunks
  int last_chunk() const { return last_chunk_; }
  bool has_chunk(int index) const;
  engine::Node3D* chunk(int index) const { return has_chunk(index) ? chunks_[size_t(index)] : nullptr; }
  int chunk_count() const;
  engine::Node3D* build_chunk(int index);
  void release_chunk(int index);

  std::vector<BakedScene> scenery;
  std::vector<Relic> relics;
  std::vector<SiteMarker> site_markers;
  std::vector<LaunchMarker> launch_markers;
  std::vector<engine::Node3D*> reef_layers;
  const std::vector<int>& site_candidates() const { return candidates_; }

 private:
  glm::vec3 land_color(std::string_view kind, int chunk_index) const;
  double width() const;

  engine::Node3D* parent_;
  const CoastData& world_;
  std::shared_ptr<engine::StandardMaterial> scenery_material_;
  std::shared_ptr<engine::StandardMaterial> prop_material_;
  std::shared_ptr<engine::StandardMaterial> glow_material_;
  std::vector<engine::Node3D*> chunks_;
  int last_chunk_ = FIRST_CHUNK - 1;
  std::vector<std::pair<int64_t, std::vector<int>>> site_columns_;  // column -> markers, ascending
  std::vector<int> candidates_;
  int64_t site_first_ = -99999, site_last_ = -99999;
  std::vector<std::string> discovered_, completed_;
  std::vector<double> sample_xs_;  // scratch of the chunk build
};

}  // namespace tavrik
