/*
 * Converts outlines and lines into indexed triangles appended to a Mesh. Both polygon() and
 * polyline() first run their points through cleaned(), because a zero-length edge has no direction
 * to build a normal from. Soft edges come from extra vertices with zero alpha placed feather
 * outside the solid shape, so the colour fades across the strip between. Indices are offset by the
 * mesh's vertex count on entry, which lets many shapes share one mesh.
 */
#include "engine/ui/Tessellator.h"

#include <cmath>

namespace engine::ui {
namespace {

// Shoelace sum over each edge, the closing one included. The sign gives the winding: (0,0), (1,0),
// (1,1), (0,1) yields +1, and the reverse order -1.
double signed_area(std::span<const Vec2> p) {
  double a = 0.0;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) a += p[j].cross(p[i]);
  return a * 0.5;
}

// Expects a, b, c in positive winding. Points on an edge count as inside, so a vertex that touches
// a candidate ear blocks it.
bool inside_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  const double d1 = (b - a).cross(p - a), d2 = (c - b).cross(p - b), d3 = (a - c).cross(p - c);
  return d1 >= 0 && d2 >= 0 && d3 >= 0;
}

void push(Mesh& m, Vec2 p, Color c, Vec2 uv) {
  m.vertices.push_back({float(p.x), float(p.y), float(uv.x), float(uv.y), c.r, c.g, c.b, c.a});
}

// Points without consecutive duplicates (and without a closing repeat).
std::vector<Vec2> cleaned(std::span<const Vec2> pts, bool drop_closing) {
  std::vector<Vec2> out;
  for (Vec2 p : pts) {
    if (!p.is_finite()) continue;
    // The limit is a squared distance, so points within 1e-6 of the last kept one are merged.
    if (out.empty() || out.back().distance_squared_to(p) > 1e-12) out.push_back(p);
  }
  if (drop_closing && out.size() > 2 && out.front().distance_squared_to(out.back()) <= 1e-12) out.pop_back();
  return out;
}

}  // namespace

// Ear clipping: repeatedly cuts off a convex corner whose triangle holds no other remaining
// vertex. The result indexes the caller's points, whatever their winding. For the unit square from
// (0,0), corner 0 goes first as {3, 0, 1}, leaving {1, 2, 3}. Fewer than three points, or an area
// of about zero, gives an empty list.
std::vector<uint32_t> Tessellator::triangulate(std::span<const Vec2> pts) {
  std::vector<uint32_t> out;
  const size_t n = pts.size();
  if (n < 3) return out;
  const double area = signed_area(pts);
  if (!(std::fabs(area) > 1e-12)) return out;
  std::vector<uint32_t> idx(n);
  for (size_t i = 0; i < n; ++i) idx[i] = uint32_t(area > 0 ? i : n - 1 - i);  // counter-clockwise in math terms
  size_t guard = 0;
  while (idx.size() > 3 && guard < n * n) {
    ++guard;
    bool clipped = false;
    for (size_t i = 0; i < idx.size(); ++i) {
      const size_t ip = (i + idx.size() - 1) % idx.size(), in = (i + 1) % idx.size();
      const Vec2 a = pts[idx[ip]], b = pts[idx[i]], c = pts[idx[in]];
      if ((b - a).cross(c - b) <= 0) continue;  // reflex or flat
      bool ear = true;
      for (size_t k = 0; k < idx.size() && ear; ++k) {
        if (k == ip || k == i || k == in) continue;
        if (inside_triangle(pts[idx[k]], a, b, c)) ear = false;
      }
      if (!ear) continue;
      out.insert(out.end(), {idx[ip], idx[i], idx[in]});
      idx.erase(idx.begin() + long(i));
      clipped = true;
      // The search restarts after each cut because removing a vertex changes its neighbours'
      // corners.
      break;
    }
    if (!clipped) {
      // Self-touching input: finish as a fan rather than drop the shape.
      for (size_t i = 1; i + 1 < idx.size(); ++i) out.insert(out.end(), {idx[0], idx[i], idx[i + 1]});
      return out;
    }
  }
  if (idx.size() == 3) out.insert(out.end(), {idx[0], idx[1], idx[2]});
  return out;
}

void Tessellator::polygon(Mesh& m, std::span<const Vec2> raw, Color color, double feather, Vec2 uv) {
  const std::vector<Vec2> pts = cleaned(raw, true);
  const std::vector<uint32_t> tri = triangulate(pts);
  if (tri.empty()) return;
  // Taken before any push, so that the triangle indices land on this shape's own vertices.
  const uint32_t base = uint32_t(m.vertices.size());
  for (Vec2 p : pts) push(m, p, color, uv);
  for (uint32_t t : tri) m.indices.push_back(base + t);
  if (!(feather > 0.0)) return;
  const size_t n = pts.size();
  const double sign = signed_area(pts) > 0 ? 1.0 : -1.0;
  const uint32_t outer = uint32_t(m.vertices.size());
  for (size_t i = 0; i < n; ++i) {
    const Vec2 prev = pts[(i + n - 1) % n], cur = pts[i], next = pts[(i + 1) % n];
    const Vec2 e0 = (cur - prev).normalized(), e1 = (next - cur).normalized();
    // Outward normals of the two edges (the winding decides the side).
    const Vec2 n0 = Vec2(e0.y, -e0.x) * sign, n1 = Vec2(e1.y, -e1.x) * sign;
    Vec2 dir = (n0 + n1).normalized();
    const double d = dir.dot(n0);
    // Lengthens the corner offset so both edges move out by the full feather. At a square corner d
    // is about 0.707 and k about 1.414; sharp corners are capped at 4 to avoid long spikes.
    const double k = d > 0.25 ? 1.0 / d : 4.0;
    // Opposite normals cancel out at a full reversal, leaving no direction, so the first edge's
    // normal stands in.
    if (dir.length_squared() == 0.0) dir = n0;
    push(m, cur + dir * (feather * k), color.with_alpha(0.0f), uv);
  }
  for (size_t i = 0; i < n; ++i) {
    const uint32_t j = uint32_t((i + 1) % n);
    m.indices.insert(m.indices.end(),
                     {base + uint32_t(i), base + j, outer + j, base + uint32_t(i), outer + j, outer + uint32_t(i)});
  }
}

void Tessellator::polyline(Mesh& m, std::span<const Vec2> raw, Color color, double width, double feather, Vec2 uv) {
  // Tested on the raw points, since cleaning removes the repeated end point that marks a closed
  // line.
  const bool closed = raw.size() > 2 && raw.front().distance_squared_to(raw.back()) <= 1e-12;
  const std::vector<Vec2> pts = cleaned(raw, closed);
  const size_t n = pts.size();
  if (n < 2 || !(width > 0.0)) return;
  // Lines thinner than a pixel draw one pixel wide and fade instead.
  double hw = width * 0.5;
  Color core = color;
  if (width < 1.0) {
    // Width 0.4 is drawn one unit wide at 0.4 of the alpha.
    core.a *= float(width);
    hw = 0.5;
  }
  const Color edge = core.with_alpha(0.0f);
  const uint32_t base = uint32_t(m.vertices.size());
  const bool fringe = feather > 0.0;
  // Vertices per point, in a fixed order the indices below rely on: +0 and +1 are the two core
  // sides, +2 and +3 their transparent outer partners.
  const uint32_t per = fringe ? 4 : 2;
  for (size_t i = 0; i < n; ++i) {
    Vec2 dir_in, dir_out;
    if (closed) {
      dir_in = (pts[i] - pts[(i + n - 1) % n]).normalized();
      dir_out = (pts[(i + 1) % n] - pts[i]).normalized();
    } else {
      // The end points of an open line have one neighbour, so they reuse that segment's direction
      // and the line ends square.
      dir_in = i > 0 ? (pts[i] - pts[i - 1]).normalized() : (pts[1] - pts[0]).normalized();
      dir_out = i + 1 < n ? (pts[i + 1] - pts[i]).normalized() : dir_in;
    }
    const Vec2 n0(-dir_in.y, dir_in.x), n1(-dir_out.y, dir_out.x);
    Vec2 nm = (n0 + n1).normalized();
    if (nm.length_squared() == 0.0) nm = n1;
    const double d = nm.dot(n1);
    const double k = d > 0.3 ? 1.0 / d : 3.3;
    const Vec2 p = pts[i];
    push(m, p + nm * (hw * k), core, uv);
    push(m, p - nm * (hw * k), core, uv);
    if (fringe) {
      push(m, p + nm * ((hw + feather) * k), edge, uv);
      push(m, p - nm * ((hw + feather) * k), edge, uv);
    }
  }
  // A closed line has one more segment, joining the last point to the first through the modulo
  // below.
  const size_t segs = closed ? n : n - 1;
  for (size_t i = 0; i < segs; ++i) {
    const uint32_t a = base + uint32_t(i) * per, b = base + uint32_t((i + 1) % n) * per;
    m.indices.insert(m.indices.end(), {a, b, b + 1, a, b + 1, a + 1});
    if (fringe) {
      m.indices.insert(m.indices.end(), {a + 2, b + 2, b, a + 2, b, a});
      m.indices.insert(m.indices.end(), {a + 1, b + 1, b + 3, a + 1, b + 3, a + 3});
    }
  }
}

}  // namespace engine::ui
