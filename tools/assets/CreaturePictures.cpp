// Writes the creature pictures of the in-hunt interface into the build's
// resource tree, drawn from the models the asset generator has just written:
//   art/assets/bosses/<guardian id>_portrait.png     (journal portraits)
//   art/assets/arcade/guide_<species key>.png        (field-guide pictures)
//   art/assets/guide_reef_shark_arcade.png           (the reef shark's)
// Each model's triangles are seen side-on from slightly above and in front,
// flat shaded with one key light, depth tested and drawn with 4 x 4
// supersampling in software, so no display is needed at build time. A
// portrait sits on a dark card with a glow in the guardian's table colour; a
// guide picture is on a transparent background with a soft pale rim so the
// creature reads on the HUD's dark cards.
//
//   tavrik_pictures <resource folder> [coast.json]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Image.h"
#include "engine/render/Model.h"
#include "game/model/CoastData.h"
#include "game/model/DepthsContent.h"

namespace {

using glm::vec3;
using glm::vec4;

constexpr int SS = 4;

struct Tri {
  vec3 a, b, c;
  vec4 color;  // linear
  bool glow;
};

vec3 srgb(vec3 linear) {
  auto one = [](float v) { return std::pow(std::clamp(v, 0.0f, 1.0f), 1.0f / 2.2f); };
  return {one(linear.r), one(linear.g), one(linear.b)};
}

vec3 hex_rgb(const std::string& text, vec3 fallback) {
  if (text.size() != 6) return fallback;
  unsigned v = 0;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9', lower = c >= 'a' && c <= 'f', upper = c >= 'A' && c <= 'F';
    if (!digit && !lower && !upper) return fallback;
    v = v * 16 + unsigned(digit ? c - '0' : lower ? c - 'a' + 10 : c - 'A' + 10);
  }
  return {float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f};
}

// Every triangle of the model in model space, in the rest pose of its nodes.
std::vector<Tri> triangles_of(const engine::Model& model) {
  const auto& nodes = model.nodes();
  std::vector<engine::Transform3D> global(nodes.size());
  std::vector<char> done(nodes.size(), 0);
  auto world = [&](auto&& self, int i) -> engine::Transform3D {
    if (done[size_t(i)]) return global[size_t(i)];
    const int parent = nodes[size_t(i)].parent;
    global[size_t(i)] =
        parent >= 0 && parent != i ? self(self, parent) * nodes[size_t(i)].transform : nodes[size_t(i)].transform;
    done[size_t(i)] = 1;
    return global[size_t(i)];
  };
  std::vector<Tri> out;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const int mesh = nodes[i].mesh;
    if (mesh < 0 || size_t(mesh) >= model.meshes().size() || !model.meshes()[size_t(mesh)]) continue;
    const engine::Transform3D t = world(world, int(i));
    const bool glow = nodes[i].name.find("glow") != std::string::npos;
    for (const engine::Surface& s : model.meshes()[size_t(mesh)]->surfaces()) {
      const size_t count = s.index_count();
      auto vertex = [&](size_t k) -> const engine::Vertex* {
        const size_t at = s.indices.empty() ? k : size_t(s.indices[k]);
        return at < s.vertices.size() ? &s.vertices[at] : nullptr;
      };
      for (size_t k = 0; k + 2 < count; k += 3) {
        const engine::Vertex *a = vertex(k), *b = vertex(k + 1), *c = vertex(k + 2);
        if (!a || !b || !c) continue;
        out.push_back({t.xform(a->position), t.xform(b->position), t.xform(c->position), a->color, glow});
      }
    }
  }
  return out;
}

struct Look {
  int width, height;
  double yaw, pitch;  // radians: turn the head toward the viewer, look down from above
  double margin;      // fraction of the smaller side kept free around the creature
  bool card;          // dark card with a glow (portraits) or transparent (guide)
  vec3 tint;          // the glow and rim colour
  double tint_share;  // how far the body's colours move toward the tint
};

// Premultiplied linear-light colour per subsample, then box-filtered.
engine::Image draw(const std::vector<Tri>& tris, const Look& look) {
  const int W = look.width * SS, H = look.height * SS;
  const float cy = float(std::cos(look.yaw)), sy = float(std::sin(look.yaw));
  const float cp = float(std::cos(look.pitch)), sp = float(std::sin(look.pitch));
  auto view = [&](vec3 p) {
    const vec3 q(p.x * cy + p.z * sy, p.y, -p.x * sy + p.z * cy);
    return vec3(q.x, q.y * cp - q.z * sp, q.y * sp + q.z * cp);
  };
  std::vector<Tri> seen;
  seen.reserve(tris.size());
  vec3 lo(1e30f), hi(-1e30f);
  for (const Tri& t : tris) {
    Tri v{view(t.a), view(t.b), view(t.c), t.color, t.glow};
    for (vec3 p : {v.a, v.b, v.c}) lo = glm::min(lo, p), hi = glm::max(hi, p);
    seen.push_back(v);
  }
  engine::Image img;
  img.width = look.width;
  img.height = look.height;
  img.rgba.assign(size_t(look.width) * size_t(look.height) * 4, 0);
  if (seen.empty() || !(hi.x > lo.x) || !(hi.y > lo.y)) return img;
  const double free = look.margin * std::min(W, H);
  const double scale = std::min((W - 2 * free) / double(hi.x - lo.x), (H - 2 * free) / double(hi.y - lo.y));
  const double ox = W * 0.5 - scale * (lo.x + hi.x) * 0.5, oy = H * 0.5 + scale * (lo.y + hi.y) * 0.5;

  std::vector<float> depth(size_t(W) * size_t(H), -1e30f);
  std::vector<vec3> color(size_t(W) * size_t(H), vec3(0.0f));
  std::vector<unsigned char> hit(size_t(W) * size_t(H), 0);
  const vec3 light = glm::normalize(vec3(-0.45f, 0.75f, 0.55f));
  for (const Tri& t : seen) {
    vec3 n = glm::cross(t.b - t.a, t.c - t.a);
    const float len = glm::length(n);
    if (!(len > 1e-12f)) continue;
    n /= len;
    if (n.z < 0) n = -n;  // both faces of the thin plates (fins, sails) are lit
    vec3 lit;
    const vec3 tint_lin(std::pow(look.tint.r, 2.2f), std::pow(look.tint.g, 2.2f), std::pow(look.tint.b, 2.2f));
    // The body takes on some of the table colour, so the picture matches
    // the name, border and badges drawn beside it in that colour.
    const vec3 albedo = glm::mix(vec3(t.color), tint_lin, float(look.tint_share));
    if (t.glow) {
      lit = glm::min(albedo * 1.35f + 0.08f, vec3(1.0f));
    } else {
      const float diffuse = std::max(0.0f, glm::dot(n, light));
      const float rim = std::pow(1.0f - std::abs(n.z), 3.0f);
      lit = albedo * (0.32f + 0.85f * diffuse) + tint_lin * (0.35f * rim);
    }
    const double x0 = ox + scale * t.a.x, y0 = oy - scale * t.a.y;
    const double x1 = ox + scale * t.b.x, y1 = oy - scale * t.b.y;
    const double x2 = ox + scale * t.c.x, y2 = oy - scale * t.c.y;
    const double area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (std::abs(area) < 1e-9) continue;
    const int bx0 = std::max(0, int(std::floor(std::min({x0, x1, x2}))));
    const int bx1 = std::min(W - 1, int(std::ceil(std::max({x0, x1, x2}))));
    const int by0 = std::max(0, int(std::floor(std::min({y0, y1, y2}))));
    const int by1 = std::min(H - 1, int(std::ceil(std::max({y0, y1, y2}))));
    for (int y = by0; y <= by1; ++y)
      for (int x = bx0; x <= bx1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const double w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area;
        const double w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area;
        const double w2 = 1.0 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const float z = float(w0 * t.a.z + w1 * t.b.z + w2 * t.c.z);
        const size_t at = size_t(y) * size_t(W) + size_t(x);
        if (z <= depth[at]) continue;
        depth[at] = z;
        color[at] = lit;
        hit[at] = 1;
      }
  }

  // Coverage and colour per output pixel.
  const int w = look.width, h = look.height;
  std::vector<float> alpha(size_t(w) * size_t(h), 0.0f);
  std::vector<vec3> rgb(size_t(w) * size_t(h), vec3(0.0f));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int n = 0;
      vec3 sum(0.0f);
      for (int sy2 = 0; sy2 < SS; ++sy2)
        for (int sx2 = 0; sx2 < SS; ++sx2) {
          const size_t at = size_t(y * SS + sy2) * size_t(W) + size_t(x * SS + sx2);
          if (hit[at]) ++n, sum += srgb(color[at]);
        }
      const size_t o = size_t(y) * size_t(w) + size_t(x);
      alpha[o] = float(n) / float(SS * SS);
      if (n) rgb[o] = sum / float(n);
    }

  // A soft halo of the silhouette: the coverage blurred a few pixels wide.
  std::vector<float> halo(alpha);
  const int radius = std::max(2, std::min(w, h) / 40);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<float> tmp(halo.size(), 0.0f);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float s = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int xx = pass == 0 ? std::clamp(x + k, 0, w - 1) : x, yy = pass == 1 ? std::clamp(y + k, 0, h - 1) : y;
          s += halo[size_t(yy) * size_t(w) + size_t(xx)];
        }
        tmp[size_t(y) * size_t(w) + size_t(x)] = s / float(2 * radius + 1);
      }
    halo.swap(tmp);
  }

  // The journal's portrait box is filled 061721: the card continues it.
  const vec3 card = hex_rgb("061721", vec3(0));
  const vec3 rim_colour = look.card ? look.tint : glm::mix(look.tint, vec3(0.85f, 0.95f, 0.95f), 0.5f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t o = size_t(y) * size_t(w) + size_t(x);
      vec3 c(0.0f);
      float a = 0.0f;
      if (look.card) {
        // The card with the tint glowing behind the creature.
        c = card;
        const float dx = (float(x) - float(w) * 0.5f) / (float(w) * 0.55f),
                    dy = (float(y) - float(h) * 0.5f) / (float(h) * 0.55f);
        const float glow = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
        c = glm::mix(c, look.tint, 0.4f * glow * glow);
        a = 1.0f;
      }
      // The halo under the creature, strongest just outside its edge.
      const float ring = std::clamp(halo[o] * 2.2f, 0.0f, 1.0f) * (look.card ? 0.75f : 0.55f);
      c = a + ring > 0 ? (c * a * (1 - ring) + rim_colour * ring) / std::max(1e-6f, a + ring * (1 - a)) : c;
      a = a + ring * (1 - a);
      const float s = alpha[o];
      const float out_a = s + a * (1 - s);
      if (out_a > 0) c = (rgb[o] * s + c * a * (1 - s)) / out_a;
      const size_t p = o * 4;
      img.rgba[p + 0] = uint8_t(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255.0f));
      img.rgba[p + 1] = uint8_t(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255.0f));
      img.rgba[p + 2] = uint8_t(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255.0f));
      img.rgba[p + 3] = uint8_t(std::lround(std::clamp(out_a, 0.0f, 1.0f) * 255.0f));
    }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tavrik_pictures <resource folder> [coast.json]\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const tavrik::CoastData coast = argc > 2 ? tavrik::CoastData::from_path(argv[2])
                                           : tavrik::CoastData::from_path(tavrik::CoastData::default_path());
  if (!coast.load_error.empty()) {
    std::fprintf(stderr, "pictures: %s\n", coast.load_error.c_str());
    return 1;
  }
  int failures = 0;
  auto picture = [&](const std::string& model_path, const Look& look, const std::filesystem::path& out) {
    std::string error;
    const auto model = engine::Model::load_glb((root / model_path).string(), &error);
    if (!model) {
      std::fprintf(stderr, "pictures: %s (%s)\n", model_path.c_str(), error.c_str());
      ++failures;
      return;
    }
    std::error_code ec;
    std::filesystem::create_directories((root / out).parent_path(), ec);
    if (!draw(triangles_of(*model), look).save_png((root / out).string(), &error)) {
      std::fprintf(stderr, "pictures: %s (%s)\n", out.c_str(), error.c_str());
      ++failures;
    }
  };
  // Portraits at twice the journal's frame (102 x 96 inside a 108 x 102 box).
  for (const tavrik::BossRow& row : tavrik::DepthsContent::BOSSES()) {
    // A crab reads best from higher up, its shell, claws and legs apart.
    const bool crab = row.kind == "crab";
    const Look look{
        216, 204, crab ? 0.6 : 0.85, crab ? 0.62 : 0.3, 0.08, true, hex_rgb(row.color, vec3(0.52f, 0.92f, 0.83f)), 0.4};
    picture("art/assets/bosses/" + row.id + ".glb", look, "art/assets/bosses/" + row.id + "_portrait.png");
  }
  // Guide pictures at twice the normal card's frame (150 x 104).
  const Look guide{300, 208, 0.32, 0.18, 0.07, false, vec3(0.52f, 0.92f, 0.83f), 0.0};
  for (const tavrik::CoastSpeciesRow& row : coast.species) {
    // Only keys the field guide can look up make a file name.
    const bool safe = !row.id.empty() && std::all_of(row.id.begin(), row.id.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!safe) continue;
    if (row.id == "reef_shark")
      picture("art/assets/wildlife/reef_shark.glb", guide, "art/assets/guide_reef_shark_arcade.png");
    else picture("art/assets/arcade/" + row.id + ".glb", guide, "art/assets/arcade/guide_" + row.id + ".png");
  }
  return failures ? 1 : 0;
}
