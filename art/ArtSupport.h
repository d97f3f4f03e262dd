#pragma once
// What the guardian art and the wildlife art share: the shelf of loaded model
// files (each read once, a missing one logged once and never tried again),
// the one rule that makes a mesh glow, the facing of a heading and the
// stretching of a unit-long cue between two points.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/glm.hpp>

#include "engine/data/Math.h"
#include "engine/render/Model.h"
#include "engine/render/Node3D.h"

namespace tavrik::art {

// A mesh glows when its node name holds "glow" exactly so, in lower case
// ("Core_glow", "Lure_glow"); "Glow" does not count. Every glow test of the
// art goes through here.
bool is_glow_name(std::string_view node_name);

// A point that is not finite counts as the origin.
engine::Vec2 finite_point(engine::Vec2 p);
// A number that is not finite takes the fallback.
double finite_or(double v, double fallback);

// The model files one art node has read, by their path under the resources.
class ModelShelf {
 public:
  // missing_prefix starts the error logged for a file that cannot be read.
  explicit ModelShelf(std::string missing_prefix) : missing_prefix_(std::move(missing_prefix)) {}

  // When set, files are read from this folder instead of the shipped
  // resources (tests point it at a copy with files taken away).
  std::string root_override;
  // Called once for each file right after it was read.
  std::function<void(engine::Model&)> on_load;

  // The loaded file, or nullptr: a failure is logged once ("<prefix><file
  // name>") and the file is never tried again.
  engine::Model* model(std::string_view relative);
  // A new instance of the file's node tree, or nullptr.
  std::unique_ptr<engine::Node3D> instance(std::string_view relative);
  bool has_failed(std::string_view relative) const;
  // How many times a file was actually read from disk (tests).
  size_t read_count() const { return reads_; }

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::string missing_prefix_;
  // A null entry marks a file that failed.
  std::unordered_map<std::string, std::shared_ptr<engine::Model>, TextHash, std::equal_to<>> files_;
  size_t reads_ = 0;
};

// Which way a model drawn at a heading faces: side +1 (facing +x, yaw 0) when
// the heading's x is not negative, else -1 (yaw pi), and the nose pitch
// atan2(dir.y, |dir.x|) within +-pitch_limit. A heading that is not finite
// faces +x without pitch.
struct Facing {
  double side = 1.0;
  double yaw = 0.0;
  double pitch = 0.0;
};
Facing facing_of(double heading, double pitch_limit);

// The basis turned about +y by yaw after the turn about +z by pitch, with a
// uniform scale.
glm::mat3 facing_basis(double yaw, double pitch, double scale = 1.0);

// Places a cue made one unit long along +x from its origin between a and b at
// depth z: hidden when shorter than 0.1, else turned by the angle of b - a and
// scaled (length, width_scale, 1).
void stretch_unit(engine::Node3D* node, engine::Vec2 a, engine::Vec2 b, double width_scale, double depth);

// Whether the box spanned by a and b, grown by margin, meets the rectangle
// (touching edges count). A rectangle without area meets everything.
bool box_meets(engine::Vec2 a, engine::Vec2 b, double margin, const engine::Rect2& rect);
// Whether the rectangle grown by padding holds the point; a rectangle without
// area holds everything.
bool in_view(engine::Vec2 p, const engine::Rect2& rect, double padding);
bool has_area(const engine::Rect2& rect);

}  // namespace tavrik::art
