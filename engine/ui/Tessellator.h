#pragma once
// Turns canvas shapes into triangles for a GPU back end: concave polygons by
// ear clipping, polylines as quads with mitred joins, and a one-pixel fringe
// fading to transparent for smoothed edges. Coordinates are pixels.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/ui/UiTypes.h"

namespace engine::ui {

struct Vertex {
  float x, y, u, v;
  float r, g, b, a;
};

struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  void clear() {
    vertices.clear();
    indices.clear();
  }
};

struct Tessellator {
  // Triangle indices covering a simple polygon (either winding); empty for
  // fewer than three points or no area.
  static std::vector<uint32_t> triangulate(std::span<const Vec2> points);
  // uv: the texel all vertices sample (a white one for flat colour).
  static void polygon(Mesh& mesh, std::span<const Vec2> points, Color color, double feather, Vec2 uv);
  static void polyline(Mesh& mesh, std::span<const Vec2> points, Color color, double width, double feather, Vec2 uv);
};

}  // namespace engine::ui
