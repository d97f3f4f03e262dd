/*
 * Builds the coast's visible nodes under one parent and, on later calls, shows, hides, turns or
 * streams them according to the view. The build methods run once and leave records holding plain
 * pointers to nodes the parent owns; the update methods work from those records. Ground and props
 * come in chunks of 128 units: stream picks the index range around the camera, build_chunk fills a
 * slot of chunks_ and release_chunk empties it. Site markers are sorted into columns of the same
 * width, so update_sites tests just the few near the view. Props and window boxes of a chunk are
 * merged into single surfaces, which keeps its node count low.
 */
#include "game/view/CoastScenery.h"

#include <algorithm>
#include <cmath>

#include "engine/data/Rng.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshInstance3D.h"
#include "game/model/CoastData.h"

namespace tavrik {

using engine::Rect2;
using engine::Vec2;

namespace {

constexpr double CHUNK = CoastScenery::COAST_CHUNK_WIDTH;

// Colours are picked in sRGB; vertex colours are linear, as in the baked
// coast scenes that share the scenery material.
glm::vec4 linear(glm::vec3 srgb) {
  return {engine::srgb_to_linear(srgb.r), engine::srgb_to_linear(srgb.g), engine::srgb_to_linear(srgb.b), 1.0f};
}

// A whole number from a finite real held well inside the integer range.
int64_t whole(double v) { return int64_t(std::floor(engine::clampd(std::isfinite(v) ? v : 0.0, -1.0e9, 1.0e9))); }

// Appends a primitive's triangles, placed by (basis, origin), in one colour.
void append(engine::Surface& dst, const engine::Mesh& src, const glm::mat3& basis, glm::vec3 origin, glm::vec4 color) {
  // The inverse transpose keeps normals perpendicular to their faces when the basis stretches
  // unevenly, as it does for boxes such as 8 by 15 by 3. The basis has to be invertible, so no
  // scale axis may be zero.
  const glm::mat3 normals = glm::transpose(glm::inverse(basis));
  for (const engine::Surface& s : src.surfaces()) {
    const size_t n = s.index_count();
    for (size_t k = 0; k < n; ++k) {
      // Indexed sources are flattened to plain vertices, so differently built primitives can share
      // one surface without rebasing indices.
      engine::Vertex v = s.vertices[s.indices.empty() ? k : s.indices[k]];
      v.position = basis * v.position + origin;
      const glm::vec3 nn = normals * v.normal;
      const float len = glm::length(nn);
      v.normal = len > 0.0f ? nn / len : glm::vec3(0, 0, 1);
      v.color = color;
      dst.vertices.push_back(v);
    }
  }
}

// Scales the columns, which is basis times a diagonal matrix: the scale acts along the shape's own
// axes before any rotation already in the basis.
glm::mat3 scaled(glm::mat3 basis, glm::vec3 s) {
  basis[0] *= s.x;
  basis[1] *= s.y;
  basis[2] *= s.z;
  return basis;
}

// The parent takes ownership of the node; the returned pointer only borrows it. Mesh and material
// are shared, so many nodes can use the same ones.
engine::MeshInstance3D* add_mesh(engine::Node3D* parent, std::string name, std::shared_ptr<engine::Mesh> mesh,
                                 std::shared_ptr<engine::Material> material) {
  auto node = std::make_unique<engine::MeshInstance3D>(std::move(name));
  node->set_mesh(std::move(mesh));
  node->set_material_override(std::move(material));
  node->cast_shadows = false;
  return parent->add_child(std::move(node));
}

std::shared_ptr<engine::StandardMaterial> flat_material(glm::vec3 srgb, bool glowing) {
  auto m = std::make_shared<engine::StandardMaterial>();
  m->albedo = glm::vec4(srgb, 1.0f);
  m->roughness = 0.86f;
  m->flags.unshaded = glowing;
  return m;
}

}  // namespace

glm::vec3 hex_color(std::string_view hex) {
  if (hex.size() != 6) return glm::vec3(0.0f);
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  glm::vec3 out(0.0f);
  for (int i = 0; i < 3; ++i) {
    // Pair i sits at characters 2i and 2i + 1. For "ccb679" the first pair gives 12 * 16 + 12 =
    // 204, and 204 / 255 = 0.8 for red.
    const int hi = digit(hex[2 * size_t(i)]), lo = digit(hex[2 * size_t(i) + 1]);
    // One bad digit rejects the whole text, so a half-read colour is not returned.
    if (hi < 0 || lo < 0) return glm::vec3(0.0f);
    out[i] = float(hi * 16 + lo) / 255.0f;
  }
  return out;
}
// These three mix channels exactly as given and do not clamp the amount: 0 leaves the first colour
// unchanged, 1 gives black, white or the second colour.
glm::vec3 darkened(glm::vec3 c, double a) { return c * float(1.0 - a); }
glm::vec3 lightened(glm::vec3 c, double a) { return c + (glm::vec3(1.0f) - c) * float(a); }
glm::vec3 blended(glm::vec3 a, glm::vec3 b, double t) { return a + (b - a) * float(t); }

// The world is kept by reference and the parent as a plain pointer, so both must outlive this
// object.
CoastScenery::CoastScenery(engine::Node3D* parent, const CoastData& world,
                           std::shared_ptr<engine::StandardMaterial> scenery)
    : parent_(parent), world_(world), scenery_material_(std::move(scenery)) {
  prop_material_ = std::make_shared<engine::StandardMaterial>();
  prop_material_->vertex_color_as_albedo = true;
  prop_material_->roughness = 0.86f;
  prop_material_->flags.both_faces = true;  // the palm leaves are single triangles
  glow_material_ = std::make_shared<engine::StandardMaterial>();
  glow_material_->vertex_color_as_albedo = true;
  glow_material_->flags.unshaded = true;
  const double w = width();
  // Rounding up and stepping back one avoids an empty final chunk: a width of 1000 gives
  // ceil(7.81) - 1 = 7, and exactly 1024 also gives 7. A coast that ends at or before 840 gets
  // index 5, below FIRST_CHUNK, which makes every chunk range empty.
  last_chunk_ = w > STREAM_START ? int(std::ceil(w / CHUNK)) - 1 : FIRST_CHUNK - 1;
  // The table is indexed by the chunk number itself, so slots 0 to 5 exist but stay null.
  if (last_chunk_ >= FIRST_CHUNK) chunks_.assign(size_t(last_chunk_) + 1, nullptr);
  sample_xs_.reserve(64);
}

double CoastScenery::width() const {
  const double w = world_.width_or(CoastData::WORLD_WIDTH_FALLBACK);
  // Far beyond any coast the data could describe; keeps the chunk table small.
  return std::isfinite(w) ? engine::clampd(w, 0.0, 1.0e6) : CoastData::WORLD_WIDTH_FALLBACK;
}

glm::vec3 CoastScenery::land_color(std::string_view kind, int chunk_index) const {
  if (kind == "beach") return hex_color("ccb679");
  if (kind == "city") return hex_color("a1a39e");
  if (kind == "cliff") return hex_color("8b8b7c");
  if (kind == "ice") return hex_color("b5dce3");
  if (kind == "volcanic") return hex_color("725f72");
  // Any other kind drifts from the first colour to the second along the coast: chunk 6 gives 0,
  // chunk 26 gives 0.5, and chunk 46 onward gives 1.
  return blended(hex_color("3f6670"), hex_color("453f64"), engine::clampd((chunk_index - 6) / 40.0, 0.0, 1.0));
}

// ------------------------------------------------------------ baked scenes

void CoastScenery::update_baked(const Rect2& draw) {
  // An overlap test with one unit of slack on both sides, so a scene turns visible slightly before
  // its edge enters the drawn area.
  for (const BakedScene& s : scenery)
    if (s.root) s.root->set_visible(s.max_x >= draw.left - 1.0 && s.min_x <= draw.right() + 1.0);
}

// ------------------------------------------------------------------ relics

void CoastScenery::build_relics() {
  // The two meshes and two materials are created once and shared by all relics; a change to one of
  // them would show on each relic.
  auto pearl_mesh = engine::primitives::sphere(0.58f, 1.16f, 16, 8);
  auto shell_mesh = engine::primitives::sphere(0.78f, 1.56f, 12, 6);
  auto pearl = std::make_shared<engine::StandardMaterial>();
  pearl->albedo = {0.83f, 0.98f, 0.91f, 1.0f};
  pearl->metallic = 0.25f;
  pearl->roughness = 0.17f;
  pearl->emission_enabled = true;
  pearl->emission = {0.15f, 0.35f, 0.28f};
  auto shell = std::make_shared<engine::StandardMaterial>();
  shell->albedo = {0.87f, 0.65f, 0.37f, 1.0f};
  shell->roughness = 0.46f;
  for (const RegionRow& region : world_.regions) {
    auto root = std::make_unique<engine::Node3D>("Relic_" + region.id);
    root->set_position({float(region.relic.x), float(region.relic.y), 0.0f});
    add_mesh(root.get(), "Pearl", pearl_mesh, pearl);
    for (int s : {-1, 1}) {
      auto* half = add_mesh(root.get(), s < 0 ? "ShellLow" : "ShellHigh", shell_mesh, shell);
      // The sphere is flattened to a half height of about 0.11 and tilted opposite ways for the
      // two halves. At 0.7 from the centre each half sits just outside the pearl's radius of 0.58.
      half->set_basis(scaled(engine::rotation_z(0.25f * float(s)), {1.0f, 0.14f, 0.65f}));
      half->set_position({0.0f, 0.7f * float(s), 0.0f});
    }
    root->hide();
    relics.push_back({parent_->add_child(std::move(root)), region.relic, region.id});
  }
}

void CoastScenery::update_relics(const Rect2& draw, double clock, const std::vector<std::string>& collected) {
  // Visibility is tested at the resting point, so the margin of 2 has to cover the relic's size
  // and its bobbing of 0.16.
  const Rect2 bounds = draw.grow(2.0);
  for (size_t i = 0; i < relics.size(); ++i) {
    Relic& r = relics[i];
    const bool found = std::find(collected.begin(), collected.end(), r.region_id) != collected.end();
    const bool shown = !found && bounds.has_point(r.point);
    r.root->set_visible(shown);
    if (!shown) continue;
    r.root->set_basis(engine::rotation_y(float(clock * 0.45)));
    // The pose is computed from the clock rather than accumulated, so a relic that was hidden
    // reappears in the right place. Adding the index shifts each relic's bob by one radian from
    // the one before.
    r.root->set_position({float(r.point.x), float(r.point.y + 0.16 * std::sin(1.9 * clock + double(i))), 0.0f});
  }
}

// ------------------------------------------------------------ site markers

void CoastScenery::build_site_markers() {
  auto ring = engine::primitives::torus(0.86f, 1.0f, 20, 6);
  for (const SiteRow& site : world_.sites) {
    SiteMarker m;
    m.id = site.id;
    // A position that is not finite would spoil the column and distance sums below, so it is
    // replaced by a fixed point.
    m.point = site.position.is_finite() ? site.position : Vec2{0.0, -10.0};
    m.hidden = site.hidden;
    const double radius = std::isfinite(site.radius) && site.radius > 0.0 ? site.radius : 3.0;
    // Stored squared so that update_sites can compare without a square root. A radius of 3 gives 3
    // * 1.7 + 2 = 7.1, stored as 50.41.
    m.near_squared = (radius * 1.7 + 2.0) * (radius * 1.7 + 2.0);
    const std::string_view kind = site.kind.empty() ? "landmark" : std::string_view(site.kind);
    glm::vec3 colour = hex_color(kind == "landmark" ? "ffd785" : "91e6ef");
    if (m.hidden) colour = hex_color("c4b9ff");
    // Each marker needs its own material, since update_sites changes the alpha of one marker
    // without touching the others. The ring mesh is shared.
    m.material = std::make_shared<engine::StandardMaterial>();
    m.material->flags.unshaded = true;
    m.material->flags.alpha_blend = true;
    m.material->albedo = glm::vec4(colour, 0.65f);
    auto root = std::make_unique<engine::Node3D>("Site_" + m.id);
    root->set_position({float(m.point.x), float(m.point.y), 0.55f});
    auto* r = add_mesh(root.get(), "Ring", ring, m.material);
    // The quarter turn and the smaller size for hidden sites belong to the ring node, because
    // update_sites overwrites the basis of the root.
    r->set_basis(scaled(engine::rotation_x(float(engine::PI / 2.0)), glm::vec3(m.hidden ? 0.42f : 1.0f)));
    root->hide();
    m.root = parent_->add_child(std::move(root));
    const int64_t column = whole(m.point.x / CHUNK);
    // Keeps site_columns_ ascending with one entry per column. A site at x 1000 falls in column 7,
    // one at x -10 in column -1.
    auto it = std::lower_bound(site_columns_.begin(), site_columns_.end(), column,
                               [](const auto& entry, int64_t c) { return entry.first < c; });
    if (it == site_columns_.end() || it->first != column) it = site_columns_.insert(it, {column, {}});
    // An index is stored rather than a pointer, because site_markers may move its elements as it
    // grows.
    it->second.push_back(int(site_markers.size()));
    site_markers.push_back(std::move(m));
  }
  // A marker belongs to exactly one column, so the candidate list cannot outgrow this reserve.
  candidates_.reserve(site_markers.size());
}

bool CoastScenery::set_exploration(const std::vector<std::string>& discovered,
                                   const std::vector<std::string>& completed) {
  // The comparison depends on order: the same ids in a different sequence count as a change.
  if (discovered == discovered_ && completed == completed_) return false;
  discovered_ = discovered;
  completed_ = completed;
  // Flags reach only markers that already exist, so build_site_markers has to run first; a repeat
  // call with the same lists returns above without setting them.
  for (SiteMarker& m : site_markers) {
    m.completed = std::find(completed_.begin(), completed_.end(), m.id) != completed_.end();
    m.known = m.completed || std::find(discovered_.begin(), discovered_.end(), m.id) != discovered_.end();
  }
  return true;
}

void CoastScenery::update_sites(Vec2 player, const Rect2& bounds, double clock, bool reduced) {
  const int64_t first = whole(bounds.left / CHUNK), last = whole(bounds.right() / CHUNK);
  if (first != site_first_ || last != site_last_) {
    // Hide the old candidates before dropping them. Those outside the new range are no longer
    // visited below and would otherwise stay visible.
    for (int i : candidates_) site_markers[size_t(i)].root->hide();
    candidates_.clear();
    for (const auto& [column, markers] : site_columns_)
      if (column >= first && column <= last) candidates_.insert(candidates_.end(), markers.begin(), markers.end());
    site_first_ = first;
    site_last_ = last;
  }
  for (int i : candidates_) {
    SiteMarker& m = site_markers[size_t(i)];
    const bool close = player.distance_squared_to(m.point) < m.near_squared;
    // An undiscovered hidden site shows only while the player is near; once known it behaves like
    // the others.
    const bool shown = (!m.hidden || m.known || close) && bounds.has_point(m.point);
    m.root->set_visible(shown);
    if (!shown) continue;
    m.root->set_basis(engine::rotation_z(reduced ? 0.0f : float(clock * 0.16)));
    const int state = m.completed ? 1 : 0;
    // The alpha is written just when the state differs from the one last shown. Since complete
    // starts at -1, the first showing replaces the initial 0.65 with 0.6 or 0.22.
    if (state != m.complete) {
      m.material->albedo.a = state == 1 ? 0.22f : 0.6f;
      m.complete = state;
    }
  }
}

// ------------------------------------------------------ distant reef layers

void CoastScenery::build_reef_layers() {
  // The cap of six also keeps r inside REGION_WATER, which has twelve rows.
  const size_t count = std::min<size_t>(6, world_.regions.size());
  for (size_t r = 0; r < count; ++r) {
    const RegionRow& region = world_.regions[r];
    double x0 = std::isfinite(region.start) ? region.start : 0.0;
    double x1 = std::isfinite(region.end) ? region.end : 840.0;
    // The outer ends are stretched by 80 units so the ridges run on past the coast. The right end
    // is stretched only when the final region is among those drawn here.
    if (r == 0) x0 -= 80.0;
    if (r + 1 == world_.regions.size()) x1 += 80.0;
    const RegionWater& water = REGION_WATER[r];
    for (int layer = 0; layer < 2; ++layer) {
      const float z = float(-18.0 - 8.0 * layer);
      auto ridge = [&](double x) {
        // The second layer stands 3 units higher and further back, so it can show above the first;
        // its phase of 1.7 keeps the two outlines from matching. The waves add at most 3.7 either
        // way.
        return world_.floor_at(x) + 3.0 + 3.0 * layer + 1.5 * std::sin(0.17 * x + 1.7 * layer) +
               2.2 * std::sin(0.063 * x);
      };
      engine::MeshBuilder b;
      for (int k = 0; k < 64; ++k) {
        // The right edge of one strip and the left edge of the next come from the same formula, so
        // they meet without a gap.
        const double xa = x0 + (x1 - x0) * k / 64.0, xb = x0 + (x1 - x0) * (k + 1) / 64.0;
        const glm::vec3 tl(float(xa), float(ridge(xa)), z), tr(float(xb), float(ridge(xb)), z);
        const glm::vec3 br(float(xb), -125.0f, z), bl(float(xa), -125.0f, z);
        b.add_triangle(tl, tr, br);
        b.add_triangle(tl, br, bl);
      }
      auto material = std::make_shared<engine::StandardMaterial>();
      material->flags.unshaded = true;
      material->flags.both_faces = true;
      material->albedo = glm::vec4(blended(hex_color(water.surface), hex_color(water.deep), 0.25 + 0.08 * layer), 1.0f);
      reef_layers.push_back(
          add_mesh(parent_, "Reef_" + std::to_string(r) + "_" + std::to_string(layer), b.commit(), material));
    }
  }
}

// ---------------------------------------------------------- launch markers

void CoastScenery::build_launch_markers() {
  auto glow = flat_material(hex_color("8ee9e8"), true);
  for (const LaunchCurrentRow& current : world_.launch_currents) {
    engine::Surface rings;
    for (int k = 0; k < 5; ++k) {
      // The rings widen as they rise: inner radius 1.7 at height -5 up to 2.66 at height 7.
      const float inner = 1.7f + 0.24f * float(k);
      append(rings, *engine::primitives::torus(inner, inner + 0.14f, 16, 4), glm::mat3(1.0f),
             {0.0f, -5.0f + 3.0f * float(k), 0.0f}, glm::vec4(1.0f));
    }
    auto mesh = std::make_shared<engine::Mesh>("LaunchRings");
    mesh->add_surface(std::move(rings));
    auto root = std::make_unique<engine::Node3D>("LaunchCurrent");
    root->set_position({float(current.position.x), float(current.position.y), -0.8f});
    add_mesh(root.get(), "Rings", mesh, glow);
    root->hide();
    launch_markers.push_back({parent_->add_child(std::move(root)), current.position});
  }
}

// ---------------------------------------------------------- streamed coast

bool CoastScenery::has_chunk(int index) const {
  // The range test comes first so that the table is not indexed outside its bounds, including when
  // it is empty.
  return index >= FIRST_CHUNK && index <= last_chunk_ && chunks_[size_t(index)] != nullptr;
}

int CoastScenery::chunk_count() const {
  int n = 0;
  for (engine::Node3D* c : chunks_) n += c ? 1 : 0;
  return n;
}

void CoastScenery::release_chunk(int index) {
  if (!has_chunk(index)) return;
  chunks_[size_t(index)]->queue_free();
  // Clearing the slot at once makes has_chunk report the chunk as gone and leaves no pointer to a
  // node that is being freed.
  chunks_[size_t(index)] = nullptr;
}

void CoastScenery::stream(double camera_x, double hv, double padding, double clock, bool reduced) {
  const double span = hv + padding;
  // Launch markers are handled before the early return, so they work even when the coast has no
  // streamed chunks.
  for (const LaunchMarker& m : launch_markers) {
    const bool shown = std::abs(m.point.x - camera_x) < span;
    m.root->set_visible(shown);
    if (shown) m.root->set_basis(engine::rotation_y(reduced ? 0.0f : float(clock * 0.4)));
  }
  if (last_chunk_ < FIRST_CHUNK) return;
  // With the camera at 1000, half view 60 and padding 100, the range is chunks 6 to 9 and the
  // visible part 7 to 8, on a coast that reaches that far. Chunks 7 and 8 are built now and use up
  // the budget; 6 and 9 follow on the next call.
  const int64_t first = std::max<int64_t>(FIRST_CHUNK, whole((camera_x - span) / CHUNK));
  const int64_t last = std::min<int64_t>(last_chunk_, whole((camera_x + span) / CHUNK));
  int budget = 2;
  // Chunks under the picture are built at once, whatever the budget.
  const int64_t seen_first = std::max(first, whole((camera_x - hv) / CHUNK));
  const int64_t seen_last = std::min(last, whole((camera_x + hv) / CHUNK));
  for (int64_t i = seen_first; i <= seen_last; ++i) {
    if (has_chunk(int(i))) continue;
    build_chunk(int(i));
    --budget;
  }
  // Visible chunks may have pushed the budget to zero or below, in which case no padding chunk is
  // built in this call.
  for (int64_t i = first; i <= last && budget > 0; ++i) {
    if (has_chunk(int(i))) continue;
    build_chunk(int(i));
    --budget;
  }
  // One extra chunk is kept on each side of the range, so a camera moving back and forth across a
  // border does not free and rebuild the same chunk.
  for (int i = FIRST_CHUNK; i <= last_chunk_; ++i)
    if (chunks_[size_t(i)] && (i < first - 1 || i > last + 1)) release_chunk(i);
}

engine::Node3D* CoastScenery::build_chunk(int i) {
  if (i < FIRST_CHUNK || i > last_chunk_) return nullptr;
  // Rebuilding an existing chunk replaces it; without this the old node would stay under the
  // parent with no record pointing to it.
  release_chunk(i);
  const double w = width();
  // Chunk 6 begins at 840 instead of 768, and the last chunk is cut at the coast's end.
  const double left = std::max(STREAM_START, CHUNK * i), right = std::min(w, CHUNK * (i + 1));
  auto root = std::make_unique<engine::Node3D>("Coast_" + std::to_string(i));

  // Sample points: the ends, the seabed and landform points inside, fifteen inner points.
  std::vector<double>& xs = sample_xs_;
  xs.clear();
  xs.push_back(left);
  xs.push_back(right);
  auto listed = [&](double x) { return std::find(xs.begin(), xs.end(), x) != xs.end(); };
  for (const Vec2& p : world_.floor_points)
    if (p.x > left && p.x < right) xs.push_back(p.x);
  for (const LandformRow& land : world_.landforms)
    for (const Vec2& p : land.points)
      if (p.x > left && p.x < right && !listed(p.x)) xs.push_back(p.x);
  for (int k = 1; k <= 15; ++k) {
    // In a full chunk these points lie 8 units apart, which bounds the width of a ground strip
    // even where the data has no points.
    const double x = left + (right - left) * k / 16.0;
    if (!listed(x)) xs.push_back(x);
  }
  std::sort(xs.begin(), xs.end());

  engine::MeshBuilder ground;
  for (size_t k = 0; k + 1 < xs.size(); ++k) {
    const double x0 = xs[k], x1 = xs[k + 1];
    // Floor points are added without a duplicate check, so equal neighbours can occur after
    // sorting; their strip has no width and is skipped.
    if (!(x1 > x0)) continue;
    const float y0 = float(world_.character_floor_at(x0)), y1 = float(world_.character_floor_at(x1));
    // The kind is sampled at the middle of the strip, away from its ends, where two kinds may
    // meet.
    const glm::vec3 colour = land_color(world_.surface_kind_at((x0 + x1) * 0.5), i);
    // The ground reaches down to -385, or further where the floor is deep: a lower edge at -370
    // gives -400, so a strip is at least 30 units tall.
    const float bottom = std::min(-385.0f, std::min(y0, y1) - 30.0f);
    const float fx0 = float(x0), fx1 = float(x1);
    ground.set_normal({0, 0, 1});
    const glm::vec4 top = linear(colour), low = linear(darkened(colour, 0.48));
    auto vertex = [&](glm::vec4 c, glm::vec3 p) {
      ground.set_color(c);
      ground.add_vertex(p);
    };
    // Counter-clockwise as seen from the camera, so the faces are front faces lit from +z.
    vertex(top, {fx0, y0, -2.2f});
    vertex(low, {fx1, bottom, -2.2f});
    vertex(top, {fx1, y1, -2.2f});
    vertex(top, {fx0, y0, -2.2f});
    vertex(low, {fx0, bottom, -2.2f});
    vertex(low, {fx1, bottom, -2.2f});
    // A lighter band 0.75 units tall traces the surface. It lies 0.1 in front of the ground so the
    // two do not fight for the same depth.
    ground.set_color(linear(lightened(colour, 0.15)));
    ground.add_triangle({fx0, y0, -2.1f}, {fx1, y1 - 0.75f, -2.1f}, {fx1, y1, -2.1f});
    ground.add_triangle({fx0, y0, -2.1f}, {fx0, y0 - 0.75f, -2.1f}, {fx1, y1 - 0.75f, -2.1f});
  }
  add_mesh(root.get(), "Ground", ground.commit(), scenery_material_);

  // Props from a fixed seed per chunk, so a chunk built again looks the same.
  engine::Rng rng(uint64_t(84173 + 5737 * int64_t(i)));
  engine::Surface props, glow;
  static const std::shared_ptr<engine::Mesh> unit_box = engine::primitives::box(glm::vec3(1.0f));
  const glm::mat3 I(1.0f);
  for (int n = 0; n < 8; ++n) {
    // Eight slots from 6 units inside the left edge to 6 inside the right; a full chunk spaces
    // them 116 / 7, about 16.6 units, apart.
    const double x = left + 6.0 + n * (right - left - 12.0) / 7.0;
    const double y = world_.character_floor_at(x);
    const std::string_view kind = world_.surface_kind_at(x);
    const float fx = float(x), fy = float(y);
    // Slots whose floor lies between -2 and 0.4 match neither branch and stay bare.
    if (y > 0.4) {
      if (kind == "city") {
        const double h = rng.randf_range(7.0, 18.0), bw = rng.randf_range(6.0, 10.0);
        static const char* const tones[4] = {"667f94", "b9a087", "747893", "8dacae"};
        const glm::vec3 tone = hex_color(tones[rng.randi_range(0, 3)]);
        const float fh = float(h), fw = float(bw);
        // Raising the box by half its height puts its base on the ground. At z -9 with depth 3,
        // its front wall is at -7.5.
        append(props, *unit_box, scaled(I, {fw, fh, 3.0f}), {fx, fy + fh / 2.0f, -9.0f}, linear(tone));
        append(props, *unit_box, scaled(I, {fw + 0.4f, 0.6f, 3.3f}), {fx, fy + fh + 0.3f, -8.8f},
               linear(darkened(tone, 0.28)));
        // The windows centre on z -7.42, which places them just in front of the wall. Rows start 2
        // units up and are spread by height: a building of 15 gets them at 2, 6 and 10.
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c)
            append(glow, *unit_box, scaled(I, {0.12f * fw, 1.2f, 0.08f}),
                   {fx - 0.3f * fw + 0.3f * fw * float(c), fy + 2.0f + float(r) * (fh - 3.0f) / 3.0f, -7.42f},
                   linear(hex_color("d0d8a9")));
        append(props, *unit_box, scaled(I, {fw + 2.0f, 0.36f, 2.4f}), {fx, fy + 0.18f, -5.2f},
               linear(hex_color("c3b595")));
      } else if (kind == "beach") {
        if (n % 2 == 0) {
          const float h = float(rng.randf_range(5.0, 8.0));
          // The lean carries the trunk's top sideways: at height 6 it moves 3 * sin(0.08), about
          // 0.24, from the offset of 0.35, which meets the crown at 0.6.
          append(props, *unit_box, engine::rotation_z(-0.08f) * scaled(I, {0.55f, h, 0.55f}),
                 {fx + 0.35f, fy + h / 2.0f, -5.5f}, linear(hex_color("9d8257")));
          const glm::vec3 c(fx + 0.6f, fy + h, -5.3f);
          const glm::vec4 leaf = linear(hex_color("549f73"));
          for (int j = 0; j < 7; ++j) {
            const float a = float(engine::TAU * j / 7.0);
            const glm::vec3 tip = c + glm::vec3(3.2f * std::cos(a), 1.2f * std::sin(a) - 0.4f, 0.2f * std::sin(a));
            // Half the width of the leaf at its base, pointing roughly across the leaf's
            // direction.
            const glm::vec3 side(-0.35f * std::sin(a), 0.45f * std::cos(a), 0.0f);
            const glm::vec3 p0 = c - side, p2 = c + side;
            glm::vec3 normal = glm::cross(tip - p0, p2 - p0);
            const float len = glm::length(normal);
            normal = len > 0.0f ? normal / len : glm::vec3(0, 0, 1);
            for (const glm::vec3& p : {p0, tip, p2}) {
              engine::Vertex v;
              v.position = p;
              v.normal = normal;
              v.color = leaf;
              props.vertices.push_back(v);
            }
          }
        }
      } else {
        const float h = float(rng.randf_range(1.5, 4.5));
        const float cw = float(rng.randf_range(2.0, 5.0));
        // Passing index 0 clamps the colour blend to its start, so these rocks do not follow the
        // drift of the ground colour along the coast.
        append(props, *engine::primitives::prism({cw, h, 2.0f}), I, {fx, fy + h / 2.0f, -5.0f},
               linear(lightened(land_color(kind, 0), 0.12)));
      }
    } else if (y < -2.0) {
      const glm::vec3 base = hex_color(i < 20 ? "659c8e" : "8876a2");
      const float r = float(rng.randf_range(1.0, 2.3));
      const float height = 1.15f * r;
      // The sphere is flattened and partly sunk: radius 2 gives height 2.3 and a centre 0.69 above
      // the floor, leaving 0.46 below it.
      append(props, *engine::primitives::sphere(r, height, 7, 3), I, {fx, fy + 0.3f * height, -5.0f},
             linear(darkened(base, 0.15)));
      // Chunks before 25 also get three thin blades, leaning left, upright and right, with their
      // centres half a blade height above the floor.
      if (i < 25)
        for (int k = 0; k < 3; ++k)
          append(props, *unit_box, engine::rotation_z(-0.12f + 0.12f * float(k)) * scaled(I, {0.19f, 3.4f, 0.18f}),
                 {fx + 0.7f * float(k), fy + 1.7f, -4.0f}, linear(base));
    }
  }
  // A chunk without props gets no mesh node; the same holds for windows below.
  if (!props.vertices.empty()) {
    auto mesh = std::make_shared<engine::Mesh>("Props");
    mesh->add_surface(std::move(props));
    add_mesh(root.get(), "Props", mesh, prop_material_);
  }
  if (!glow.vertices.empty()) {
    auto mesh = std::make_shared<engine::Mesh>("Windows");
    mesh->add_surface(std::move(glow));
    add_mesh(root.get(), "Windows", mesh, glow_material_);
  }
  // The chunk joins the scene only once it is complete, and the table keeps a borrowed pointer for
  // release_chunk.
  engine::Node3D* node = parent_->add_child(std::move(root));
  chunks_[size_t(i)] = node;
  return node;
}

}  // namespace tavrik
