#pragma once
// Rows of the coast data file: regions, fish species, landforms, obstacles and
// breach launch currents. Plain records; the coast world validates them when
// it loads the file, so a loaded row always holds every required value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"

namespace tavrik {

// One region of the coast; regions follow each other along x.
struct RegionRow {
  std::string id;
  std::string name;
  double start = 0.0;
  double end = 0.0;
  int64_t threat_level = 0;       // threat tier counted from 0
  std::string difficulty;         // threat label, shown in capitals
  std::string accent = "78bfc2";  // chart tint, six hex digits
  engine::Vec2 relic;             // the region's Tidepearl
  double food_density = 1.0;
  std::vector<std::string> species;    // ambient school species ids
  std::vector<std::string> predators;  // hunter-fish species ids
  double predator_density = 1.0;

  engine::Json to_json() const;
};

// One fish species of the ecosystem.
struct CoastSpeciesRow {
  std::string id;  // the key of the row in the file's `species` object
  std::string name;
  double length = 1.0;       // body length in metres
  double mesh_length = 1.0;  // length of the model the view scales by
  double required = 0.0;     // growth needed before the shark may eat it
  double food = 0.0;
  int64_t points = 0;
  std::optional<double> damage;  // present only on hunter fish
  double speed = 2.0;
  std::string hint;

  bool is_hunter() const { return damage.has_value(); }
  engine::Json to_json() const;
};

// Raised ground: an island, beach, cliff, city front...
struct LandformRow {
  std::string kind = "beach";        // "beach", "city", "cliff", "ice" or "volcanic"
  std::vector<engine::Vec2> points;  // x ascending

  engine::Json to_json() const;
};

// A solid rectangle; (x, y) of `rect` in the file is its lower-left corner.
struct ObstacleRow {
  engine::Rect2 rect;

  engine::Json to_json() const;
};

// A breach launch current: a launch inside `radius` of `position` takes `impulse`.
struct LaunchCurrentRow {
  engine::Vec2 position;
  double radius = 9.0;
  engine::Vec2 impulse;

  engine::Json to_json() const;
};

}  // namespace tavrik
