/*
 * Turns a node tree into the sorted draw lists of one frame. A first pass collects environment,
 * backdrops and lights; a second walks the 3D chains, culls geometry against the camera frustum
 * and emits one item per non-empty mesh surface or label. The passes must run in that order,
 * because items pick their point lights from the list the first one fills. Items hold raw pointers
 * into the scene, so nodes, meshes and materials must outlive the use of the list.
 */
#include "engine/render/RenderList.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Camera3D.h"
#include "engine/render/DirectionalLight3D.h"
#include "engine/render/Label3D.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/Model.h"
#include "engine/render/MultiMeshInstance3D.h"
#include "engine/render/PointLight3D.h"

namespace engine {
namespace {

float luminance(glm::vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// The point lights a lit draw takes: those whose range reaches its bounds,
// strongest (light at the nearest point of the bounds) first, at most
// MAX_POINT_LIGHTS_PER_DRAW; equal ones keep tree order.
void choose_point_lights(const RenderList& list, DrawItem& item, const Aabb& box) {
  item.point_light_count = 0;
  if (list.point_lights.empty() || !item.material || item.material->flags.unshaded) return;
  std::array<float, RenderList::MAX_POINT_LIGHTS_PER_DRAW> strength{};
  int count = 0;
  const glm::vec3 lo = box.position, hi = box.position + box.size;
  for (size_t i = 0; i < list.point_lights.size(); ++i) {
    const PointLightData& l = list.point_lights[i];
    // Clamping the light's position to the box gives the box's nearest point; a light inside gets
    // distance 0 and so its full strength.
    const float d = glm::length(glm::clamp(l.position, lo, hi) - l.position);
    // Passing this test means the range is above 0 and the base of the power below lies in (0, 1].
    if (!(d < l.range)) continue;
    const float s = luminance(l.color) * std::pow(1.0f - d / l.range, l.attenuation);
    if (!(s > 0.0f)) continue;
    // Insertion into a list sorted strongest first. The strict comparison in the walk keeps equals
    // in order: 0.5, 0.8, 0.5 ends as 0.8, first 0.5, second 0.5.
    int at = count;
    while (at > 0 && strength[size_t(at - 1)] < s) --at;
    // The list is full and no kept light is weaker.
    if (at >= RenderList::MAX_POINT_LIGHTS_PER_DRAW) continue;
    // While there is room this is the new free slot; once full it is the weakest entry, which the
    // shift overwrites.
    const int last = std::min(count, RenderList::MAX_POINT_LIGHTS_PER_DRAW - 1);
    for (int k = last; k > at; --k) {
      strength[size_t(k)] = strength[size_t(k - 1)];
      item.point_lights[size_t(k)] = item.point_lights[size_t(k - 1)];
    }
    strength[size_t(at)] = s;
    // An index into list.point_lights, so that list must not be reordered after items are built.
    item.point_lights[size_t(at)] = uint8_t(i);
    count = std::min(count + 1, RenderList::MAX_POINT_LIGHTS_PER_DRAW);
  }
  item.point_light_count = uint8_t(count);
}

// The second pass: carries the camera's frustum, eye and forward direction down the tree and
// appends to the list it refers to.
struct Walker {
  RenderList& list;
  camera_math::Frustum frustum;
  glm::vec3 eye;
  glm::vec3 forward;

  // Distance of the box centre along the view direction, not from the eye, so boxes side by side
  // on one view plane sort as equal.
  float depth_of(const Aabb& box) const { return glm::dot(box.center() - eye, forward); }

  void add_item(DrawItem item, const Aabb& box) {
    item.view_depth = depth_of(box);
    if (item.kind != DrawItem::Kind::Label) choose_point_lights(list, item, box);
    // Labels go with the transparent items whatever their material, and take no point lights.
    if (item.kind == DrawItem::Kind::Label || (item.material && item.material->is_transparent()))
      list.transparent.push_back(item);
    else list.opaque.push_back(item);
  }

  // Appends the mesh's joint matrices to the frame's rows; false (nothing
  // appended) when it has none.
  bool add_joints(const MeshInstance3D& mi, uint32_t& base, uint32_t& count) {
    thread_local std::vector<glm::mat4> posed;  // reused: no allocation per frame
    // A palette already set on the instance wins; joint matrices are computed only when it is
    // empty.
    const std::vector<glm::mat4>* joints = &mi.joint_palette;
    if (joints->empty()) {
      if (!mi.compute_joint_matrices(posed)) return false;
      joints = &posed;
    }
    // Counted in joints, not rows: with 60 rows already stored the next mesh starts at joint 20.
    base = uint32_t(list.joint_rows.size() / 3);
    count = uint32_t(joints->size());
    // glm indexes column first, so each pushed vector is one row of the matrix; the fourth row,
    // constant for an affine matrix, is left out.
    for (const glm::mat4& m : *joints)
      for (int r = 0; r < 3; ++r) list.joint_rows.emplace_back(m[0][r], m[1][r], m[2][r], m[3][r]);
    return true;
  }

  void visit_geometry(GeometryInstance3D* g, const Transform3D& world) {
    const Aabb box = g->culling_aabb(world);
    if (auto* mi = dynamic_cast<MeshInstance3D*>(g)) {
      const Mesh* mesh = mi->mesh().get();
      if (!mesh || mesh->surface_count() == 0) return;
      // Counts culled nodes, not surfaces, and comes before the joint work so that hidden skinned
      // meshes add no rows.
      if (!camera_math::aabb_in_frustum(frustum, box)) {
        ++list.culled;
        return;
      }
      uint32_t joint_base = 0, joint_count = 0;
      // Done once per mesh, with its surfaces sharing the range. If no joints are available, base
      // and count stay 0.
      if (mesh->is_skinned()) add_joints(*mi, joint_base, joint_count);
      for (size_t s = 0; s < mesh->surface_count(); ++s) {
        if (mesh->surface(s).index_count() == 0) continue;
        DrawItem item;
        item.kind = DrawItem::Kind::Mesh;
        item.joint_base = joint_base;
        item.joint_count = joint_count;
        item.node = g;
        item.mesh = mesh;
        item.surface = s;
        item.material = mi->active_material(s).get();
        item.world = world;
        item.priority = item.material->render_priority;
        add_item(item, box);
      }
    } else if (auto* mm = dynamic_cast<MultiMeshInstance3D*>(g)) {
      const MultiMesh* batch = mm->multimesh().get();
      if (!batch || !batch->mesh() || batch->visible_instance_count() <= 0) return;
      if (!camera_math::aabb_in_frustum(frustum, box)) {
        ++list.culled;
        return;
      }
      const Mesh* mesh = batch->mesh().get();
      for (size_t s = 0; s < mesh->surface_count(); ++s) {
        if (mesh->surface(s).index_count() == 0) continue;
        // The node's override comes first, then the surface's own material, then the default one.
        const Material* m = g->material_override()      ? g->material_override().get()
                            : mesh->surface(s).material ? mesh->surface(s).material.get()
                                                        : default_material().get();
        DrawItem item;
        item.kind = DrawItem::Kind::MultiMesh;
        item.node = g;
        item.mesh = mesh;
        item.surface = s;
        item.material = m;
        item.multimesh = batch;
        item.world = world;
        item.priority = m->render_priority;
        add_item(item, box);
      }
    } else if (auto* label = dynamic_cast<Label3D*>(g)) {
      if (label->text.empty()) return;
      if (!camera_math::aabb_in_frustum(frustum, box)) {
        ++list.culled;
        return;
      }
      DrawItem item;
      item.kind = DrawItem::Kind::Label;
      item.node = g;
      item.world = world;
      item.priority = label->render_priority;
      add_item(item, box);
    }
  }

  void visit(Node* n, const Transform3D& parent_world, bool in_chain) {
    Transform3D world = parent_world;
    if (auto* n3 = dynamic_cast<Node3D*>(n)) {
      // Returning here skips the whole subtree, including plain nodes below and what hangs under
      // them.
      if (!n3->is_visible()) return;
      // Outside a chain the local transform is already the world transform, as in
      // Node3D::global_transform.
      world = in_chain ? parent_world * n3->transform() : n3->transform();
      if (auto* g = dynamic_cast<GeometryInstance3D*>(n3)) visit_geometry(g, world);
      for (size_t i = 0; i < n->child_count(); ++i) visit(n->child(i), world, true);
      return;
    }
    // A plain node starts new chains below it.
    for (size_t i = 0; i < n->child_count(); ++i) visit(n->child(i), Transform3D{}, false);
  }
};

void gather_lights_and_backdrops(Node* n, RenderList& list, bool& env_found) {
  // The first environment in tree order wins; later ones are ignored.
  if (auto* env = dynamic_cast<WorldEnvironment*>(n); env && !env_found) {
    list.environment = env->settings;
    env_found = true;
  }
  if (auto* b = dynamic_cast<BackdropRect*>(n); b && b->visible && b->material) list.backdrops.push_back(b);
  // Lights beyond the limit are dropped in tree order, regardless of strength.
  if (auto* light = dynamic_cast<DirectionalLight3D*>(n);
      light && light->is_visible_in_tree() && int(list.lights.size()) < RenderList::MAX_LIGHTS) {
    LightData d;
    d.direction = light->direction();
    // Energy multiplies after the conversion to linear, so doubling it doubles the light.
    d.color = glm::vec3(srgb_to_linear(glm::vec4(light->color, 1.0f))) * light->energy;
    list.lights.push_back(d);
  }
  if (auto* point = dynamic_cast<PointLight3D*>(n); point && point->is_visible_in_tree() && point->range > 0.0f &&
                                                    int(list.point_lights.size()) < RenderList::MAX_POINT_LIGHTS) {
    PointLightData d;
    d.position = point->global_position();
    d.color = glm::vec3(srgb_to_linear(glm::vec4(point->color, 1.0f))) * point->energy;
    d.range = point->range;
    d.attenuation = std::max(point->attenuation, 0.0f);
    // One infinite or NaN coordinate makes the sum non-finite, so a single test covers all three.
    if (std::isfinite(d.position.x + d.position.y + d.position.z) && std::isfinite(d.range))
      list.point_lights.push_back(d);
  }
  for (size_t i = 0; i < n->child_count(); ++i) gather_lights_and_backdrops(n->child(i), list, env_found);
}

}  // namespace

// The vectors are emptied for the next build, while camera, view and projection keep their old
// values; has_camera tells whether they apply.
void RenderList::clear() {
  has_camera = false;
  environment = EnvironmentSettings{};
  lights.clear();
  point_lights.clear();
  backdrops.clear();
  opaque.clear();
  transparent.clear();
  joint_rows.clear();
  culled = 0;
}

void RenderList::build(Node* root, glm::vec2 viewport_size) {
  clear();
  viewport = viewport_size;
  if (!root) return;
  bool env_found = false;
  gather_lights_and_backdrops(root, *this, env_found);
  // Stable, so backdrops on the same layer stay in tree order.
  std::stable_sort(backdrops.begin(), backdrops.end(),
                   [](const BackdropRect* a, const BackdropRect* b) { return a->layer < b->layer; });

  Camera3D* cam = find_current_camera(root);
  // Without a camera the list still carries environment, backdrops and lights, but no geometry.
  if (!cam) return;
  has_camera = true;
  camera = cam->projection_data();
  view = camera_math::view_matrix(camera);
  projection = camera_math::projection_matrix(camera, camera_math::safe_aspect(viewport));
  Walker w{*this, camera_math::frustum_planes(projection * view), camera.transform.origin,
           camera_math::forward(camera)};
  w.visit(root, Transform3D{}, false);

  // Within a priority, items sharing a material become neighbours, and each such group runs near
  // to far. The order between materials follows their addresses, so it can differ from run to run.
  std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.material != b.material) return a.material < b.material;
    return a.view_depth < b.view_depth;
  });
  // Far to near, so that nearer surfaces blend over those behind them; priority outranks depth.
  std::stable_sort(transparent.begin(), transparent.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.view_depth > b.view_depth;
  });
}

// The constant one is added even for an empty list, which therefore reports 1.
int RenderList::draw_call_count() const { return int(backdrops.size() + opaque.size() + transparent.size()) + 1; }

}  // namespace engine
