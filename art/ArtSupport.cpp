/*
 * Gives the art nodes a cache of model files and the small geometry rules for placing, turning and
 * culling what they draw. A request goes through model(), which looks in the cache, reads the file
 * on a miss and stores the result even when it is null; instance() builds on it, and has_failed()
 * only looks at what is stored. The geometry functions keep no state.
 */
#include "art/ArtSupport.h"

#include <cmath>

#include "engine/data/AssetPaths.h"
#include "engine/core/Log.h"
#include "engine/data/FileSystem.h"
#include "engine/render/Transform3D.h"

namespace tavrik::art {

using engine::Vec2;

bool is_glow_name(std::string_view node_name) { return node_name.find("glow") != std::string_view::npos; }

Vec2 finite_point(Vec2 p) { return p.is_finite() ? p : Vec2{}; }

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

engine::Model* ModelShelf::model(std::string_view relative) {
  if (auto it = files_.find(relative); it != files_.end()) return it->second.get();
  const std::string path = root_override.empty() ? engine::asset_path(relative) : engine::join_path(root_override, relative);
  ++reads_;
  std::string error;
  std::shared_ptr<engine::Model> loaded = engine::Model::load_glb(path, &error);
  if (!loaded) {
    const size_t slash = relative.find_last_of('/');
    const std::string_view file = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    engine::Log::error(missing_prefix_ + std::string(file));
  } else if (on_load) {
    on_load(*loaded);
  }
  // The pointer is taken before the move empties `loaded`. The shelf keeps ownership and erases no
  // entry, so callers may hold the pointer as long as the shelf lives.
  engine::Model* raw = loaded.get();
  files_.emplace(std::string(relative), std::move(loaded));
  return raw;
}

std::unique_ptr<engine::Node3D> ModelShelf::instance(std::string_view relative) {
  engine::Model* m = model(relative);
  return m ? m->instantiate() : nullptr;
}

bool ModelShelf::has_failed(std::string_view relative) const {
  auto it = files_.find(relative);
  // A file that was not requested yet has no entry and so does not count as failed.
  return it != files_.end() && !it->second;
}

Facing facing_of(double heading, double pitch_limit) {
  Facing f;
  if (!std::isfinite(heading)) return f;
  const Vec2 d = Vec2::from_angle(heading);
  if (d.x < 0.0) {
    f.side = -1.0;
    f.yaw = engine::PI;
  }
  // Using |d.x| measures pitch from the side already faced: a heading of 135 degrees gives side -1
  // and pitch +45 degrees before the clamp, not 135.
  f.pitch = engine::clampd(std::atan2(d.y, std::fabs(d.x)), -pitch_limit, pitch_limit);
  return f;
}

glm::mat3 facing_basis(double yaw, double pitch, double scale) {
  return engine::rotation_y(float(yaw)) * engine::rotation_z(float(pitch)) * float(scale);
}

void stretch_unit(engine::Node3D* node, Vec2 a, Vec2 b, double width_scale, double depth) {
  if (!node) return;
  const Vec2 span = b - a;
  const double len2 = span.length_squared();
  // Compares squared lengths, so 0.01 means 0.1 units. The negated test also catches NaN, which
  // fails every comparison.
  if (!(len2 >= 0.01) || !std::isfinite(len2) || !a.is_finite()) {
    node->hide();
    return;
  }
  node->show();
  node->set_position({float(a.x), float(a.y), float(depth)});
  const glm::mat3 turn = engine::rotation_z(float(span.angle()));
  node->set_basis(turn * glm::mat3(glm::vec3(float(std::sqrt(len2)), 0, 0), glm::vec3(0, float(width_scale), 0),
                                   glm::vec3(0, 0, 1)));
}

bool has_area(const engine::Rect2& rect) { return rect.width > 0.0 && rect.height > 0.0; }

bool in_view(Vec2 p, const engine::Rect2& rect, double padding) {
  if (!has_area(rect)) return true;
  return rect.grow(padding).has_point(p);
}

bool box_meets(Vec2 a, Vec2 b, double margin, const engine::Rect2& rect) {
  if (!has_area(rect)) return true;
  const double x0 = std::fmin(a.x, b.x) - margin, x1 = std::fmax(a.x, b.x) + margin;
  const double y0 = std::fmin(a.y, b.y) - margin, y1 = std::fmax(a.y, b.y) + margin;
  // Here top() is the larger y and bottom() the smaller.
  return x0 <= rect.right() && x1 >= rect.left && y0 <= rect.top() && y1 >= rect.bottom;
}

}  // namespace tavrik::art
