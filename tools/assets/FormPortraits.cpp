// Writes the shark form portraits (one PNG per form of the content table) and
// the shared menu picture into the build's resource tree:
//   art/assets/ui/forms/<form id>.png
//   art/assets/menu_shark_arcade.png
// Each is a side-on shark facing right in the form's tint, shaded toward a
// pale belly, on a transparent background, drawn with 4 x 4 supersampling.
//
//   tavrik_portraits <resource folder>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/Image.h"
#include "game/model/VoyageContent.h"

namespace {

struct P {
  double x, y;
};
struct Rgb {
  double r, g, b;
};

constexpr int W = 512;
constexpr int H = 320;
constexpr int SS = 4;

bool inside(const std::vector<P>& poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const P& a = poly[i];
    const P& b = poly[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// Layers painted back to front; coverage per pixel from the subsamples.
struct Canvas {
  std::vector<double> rgba = std::vector<double>(size_t(W) * H * 4, 0.0);
  template <class Shade>
  void fill(const std::vector<P>& poly, Shade shade, double alpha = 1.0) {
    double x0 = W, x1 = 0, y0 = H, y1 = 0;
    for (const P& p : poly) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    for (int y = std::max(0, int(y0) - 1); y < std::min(H, int(y1) + 2); ++y)
      for (int x = std::max(0, int(x0) - 1); x < std::min(W, int(x1) + 2); ++x) {
        int hits = 0;
        for (int sy = 0; sy < SS; ++sy)
          for (int sx = 0; sx < SS; ++sx) hits += inside(poly, x + (sx + 0.5) / SS, y + (sy + 0.5) / SS);
        if (!hits) continue;
        const double a = alpha * double(hits) / (SS * SS);
        const Rgb c = shade(double(x), double(y));
        double* px = &rgba[(size_t(y) * W + size_t(x)) * 4];
        const double out_a = a + px[3] * (1.0 - a);
        for (int k = 0; k < 3; ++k) {
          const double src = k == 0 ? c.r : k == 1 ? c.g : c.b;
          px[k] = out_a > 0 ? (src * a + px[k] * px[3] * (1.0 - a)) / out_a : 0.0;
        }
        px[3] = out_a;
      }
  }
  engine::Image image() const {
    engine::Image img;
    img.width = W;
    img.height = H;
    img.rgba.resize(size_t(W) * H * 4);
    for (size_t i = 0; i < img.rgba.size(); ++i)
      img.rgba[i] = uint8_t(std::lround(std::clamp(rgba[i], 0.0, 1.0) * 255.0));
    return img;
  }
};

std::vector<P> ellipse(double cx, double cy, double rx, double ry, int n = 24) {
  std::vector<P> out;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * i / n;
    out.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return out;
}

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A shark facing right; `bulk` widens the body (sturdier forms), `fin` raises the dorsal fin.
engine::Image shark(Rgb tint, double bulk, double fin) {
  Canvas c;
  const Rgb dark = mix(tint, {0.02, 0.08, 0.12}, 0.45);
  const Rgb pale = mix(tint, {0.93, 0.96, 0.93}, 0.65);
  const double top = 150 - 44 * bulk, bottom = 150 + 38 * bulk;
  auto body_shade = [&](double, double y) {
    const double t = std::clamp((y - top) / (bottom - top), 0.0, 1.0);
    return t < 0.62 ? mix(dark, tint, t / 0.62) : mix(tint, pale, (t - 0.62) / 0.38);
  };
  auto flat = [](Rgb v) { return [v](double, double) { return v; }; };
  // Tail (two lobes, the upper one larger), behind the body.
  c.fill({{120, 150}, {52, 62 - 20 * fin}, {74, 150}, {40, 226}, {126, 162}}, flat(dark));
  // Dorsal fin and the far pectoral fin.
  c.fill({{250, top + 8}, {282, top - 58 * fin}, {318, top + 4}}, flat(dark));
  c.fill({{290, bottom - 10}, {252, bottom + 44}, {318, bottom - 6}}, flat(mix(dark, tint, 0.4)));
  // Body: a long teardrop from the snout at the right to the tail stalk.
  std::vector<P> body;
  for (int i = 0; i <= 40; ++i) {
    const double t = i / 40.0;
    const double x = 120 + t * 340;
    const double shape = std::pow(std::sin(M_PI * std::pow(t, 0.8)), 0.75);
    body.push_back({x, 150 - (10 + 34 * bulk) * shape - 4});
  }
  for (int i = 40; i >= 0; --i) {
    const double t = i / 40.0;
    const double x = 120 + t * 340;
    const double shape = std::pow(std::sin(M_PI * std::pow(t, 0.8)), 0.9);
    body.push_back({x, 150 + (8 + 30 * bulk) * shape + 2});
  }
  c.fill(body, body_shade);
  // Near pectoral fin, gills, mouth and eye.
  c.fill({{330, bottom - 14}, {300, bottom + 40}, {352, bottom - 12}}, flat(mix(tint, dark, 0.25)));
  for (int i = 0; i < 3; ++i) {
    const double x = 338 + i * 11;
    c.fill({{x, 142}, {x + 3, 142}, {x + 1, 166}, {x - 2, 166}}, flat(dark), 0.7);
  }
  c.fill({{400, 166}, {446, 160}, {446, 163}, {402, 169}}, flat({0.03, 0.1, 0.16}), 0.9);
  c.fill(ellipse(420, 140, 5.5, 5.5), flat({0.03, 0.1, 0.16}));
  c.fill(ellipse(421.5, 138.5, 1.8, 1.8), flat({0.93, 0.96, 0.93}));
  return c.image();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tavrik_portraits <resource folder>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(root / "art/assets/ui/forms", ec);
  int failures = 0;
  auto write = [&](const engine::Image& img, const std::filesystem::path& path) {
    std::string error;
    if (!img.save_png(path.string(), &error)) {
      std::fprintf(stderr, "portraits: %s (%s)\n", path.c_str(), error.c_str());
      ++failures;
    }
  };
  for (const tavrik::FormRow& row : tavrik::VoyageContent::forms()) {
    // Sturdier forms (larger bodies) are drawn with more bulk.
    double bulk = 1.0, fin = 1.0;
    for (const tavrik::StatValue& s : row.stats) {
      if (s.key == "size_multiplier" && std::isfinite(s.value)) bulk = std::clamp(s.value, 0.8, 1.3);
      if (s.key == "jump_multiplier" && std::isfinite(s.value)) fin = std::clamp(s.value, 0.8, 1.3);
    }
    write(shark({row.tint[0], row.tint[1], row.tint[2]}, bulk, fin), root / "art/assets/ui/forms" / (row.id + ".png"));
  }
  write(shark({0.55, 0.66, 0.7}, 1.0, 1.0), root / "art/assets/menu_shark_arcade.png");
  return failures ? 1 : 0;
}
