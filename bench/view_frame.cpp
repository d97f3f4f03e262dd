// One frame of the ocean view at 1280x720 built from the shipped assets: the
// water backdrop, the six baked coast scenes on the shared scenery material,
// 184 fish spread over the coast species' instanced batches on the shared
// shaders/FishSkin material, four animated ProductionShark3D models (the hero
// and three reef-shark hunters) and 20 live blood clouds, lit by the view's
// sun and rim light with filmic tone mapping.
//
// A timed frame is what the view does every step for these objects (fish
// instance data written in place, the sharks animated, the clouds advanced)
// followed by the draw, waited for with glFinish. The draw calls and the
// instances of the frame are reported as counters; BM_EmptyFrame is the same
// renderer drawing a tree with only the camera, the environment and the
// lights, so the two times can be set side by side; BM_BackdropFrame adds the
// water backdrop alone, at three of its detail levels. Times are wall-clock: a
// software GL driver draws on threads of its own.
//
// Arguments: camera 0 is the view's display camera (size 31) over the seam
// of the first two regions, where the renderer culls the scenes out of view;
// camera 1 frames the whole of the six scenes so nothing is culled (the most
// draw calls this content can make). msaa 0 is the "high" preset, 1 "ultra".
//
// BM_OceanViewFrame is the real OceanView at full population (184 fish with
// three reef-shark hunters among them, the hero, 80 wildlife actors, a
// guardian in a charge wind-up and 20 blood clouds) at each graphics preset: per iteration one
// update_view of the real view and the draw. Its counters give the draw
// calls, the view's own CPU time per update (view_cpu_us, the update alone,
// thread CPU time) and the heap allocations per update (view_allocs); the
// wildlife are what the real simulation spawns around the shark (their kinds
// counted in wildlife_kinds), spread across the view. Once per preset it
// prints on stderr where the draws come from (TAVRIK_DRAW_DETAIL=1 names
// every drawn mesh).
//
// Needs a display (xvfb-run on a headless machine) and the generated assets
// of the build tree. TAVRIK_VIEW_SHOT=<name> keeps the last frame of each run
// as <name>_<camera>.png and <name>_ocean_<preset>.png (a relative name under
// the build tree's bench-out).
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/AssetPaths.h"
#include "engine/render/ShippedShader.h"
#include "engine/render/BackdropRect.h"
#include "engine/render/Camera3D.h"
#include "engine/render/DirectionalLight3D.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/Model.h"
#include "engine/render/MultiMesh.h"
#include "engine/render/MultiMeshInstance3D.h"
#include "engine/render/WorldEnvironment.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/HiddenGlContext.h"
#include "game/art/ProductionShark3D.h"
#include "game/model/CoastData.h"
#include "game/view/BloodClouds.h"
#include "game/view/OceanView.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/DepthsContent.h"
#include "game/model/WildLife.h"
#include "game/model/SharkController.h"
#include "engine/core/SceneTree.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderList.h"
#include "AllocationCounter.h"
#include "BenchOut.h"

namespace {

using namespace engine;
using tavrik::BloodClouds;
using tavrik::ProductionShark3D;

constexpr int WIDTH = 1280, HEIGHT = 720;
constexpr int FISH = 184;
constexpr int SHARKS = 4;
constexpr int CLOUDS = 20;
constexpr float SIMULATION_SIZE = 31.0f;
constexpr double PI = 3.14159265358979323846;
constexpr float DEG = float(PI / 180.0);

struct Gl {
  std::unique_ptr<HiddenGlContext> context;
  std::unique_ptr<GlRenderer> renderer;
  std::string error;
  Gl() {
    context = HiddenGlContext::create(WIDTH, HEIGHT, &error);
    if (!context) return;
    renderer = std::make_unique<GlRenderer>();
    if (!renderer->init()) {
      error = renderer->last_error();
      renderer.reset();
    }
  }
};

Gl& gl() {
  static Gl instance;
  return instance;
}

// The camera, environment and lights of the view: what every frame has.
std::unique_ptr<Node3D> base_scene(glm::vec2 centre, float size) {
  auto root = std::make_unique<Node3D>("View");
  auto* env = root->emplace_child<WorldEnvironment>();
  env->settings.ambient_color = {0.54f, 0.78f, 0.87f};
  env->settings.ambient_energy = 0.62f;
  env->settings.tone_map = ToneMap::Filmic;
  auto* sun = root->emplace_child<DirectionalLight3D>("Sun");
  sun->set_rotation({-46.0f * DEG, -22.0f * DEG, -12.0f * DEG});
  sun->color = {1.0f, 0.93f, 0.73f};
  sun->energy = 1.1f;
  auto* rim = root->emplace_child<DirectionalLight3D>("Rim");
  rim->set_rotation({20.0f * DEG, 146.0f * DEG, 0.0f});
  rim->color = {0.32f, 0.64f, 0.81f};
  rim->energy = 0.42f;
  auto* cam = root->emplace_child<Camera3D>();
  cam->set_orthographic(size, 0.1f, 120.0f);
  cam->set_position({centre.x, centre.y, 36.0f});
  cam->make_current();
  return root;
}

struct FishBatch {
  MultiMeshInstance3D* node = nullptr;
  float scale = 1.0f;
  int count = 0;
};

struct ViewWorld {
  std::unique_ptr<Node3D> root;
  std::shared_ptr<ShaderMaterial> fish_material;
  std::vector<FishBatch> batches;
  std::vector<ProductionShark3D*> sharks;
  BloodClouds* blood = nullptr;
  Rect2 view_rect;
  glm::vec2 centre{0.0f};
  float span_x = 0.0f, span_y = 0.0f;
  double clock = 0.0;
  std::string error;
};

// Builds the picture as the view's build does for these objects; error set on a missing asset.
std::unique_ptr<ViewWorld> build_world(int camera) {
  auto w = std::make_unique<ViewWorld>();
  tavrik::CoastData coast = tavrik::CoastData::from_path(tavrik::CoastData::default_path());
  if (!coast.load_error.empty()) {
    w->error = coast.load_error;
    return w;
  }
  const float aspect = float(WIDTH) / float(HEIGHT);
  float size = SIMULATION_SIZE;
  w->centre = {130.0f, -9.0f};
  if (camera == 1) {
    const float left = float(coast.regions[0].start), right = float(coast.regions[5].end);
    w->centre = {(left + right) * 0.5f, -40.0f};
    size = (right - left) / aspect * 1.02f;
  }
  w->span_y = size;
  w->span_x = size * aspect;
  w->view_rect = Rect2{w->centre.x - w->span_x * 0.5, w->centre.y - w->span_y * 0.5, w->span_x, w->span_y};
  w->root = base_scene(w->centre, size);
  Node3D* root = w->root.get();

  auto* backdrop = root->emplace_child<BackdropRect>("Backdrop");
  backdrop->layer = -10;
  backdrop->material = std::make_shared<ShaderMaterial>(engine::shipped_shader("shaders/OceanBackdrop"));
  backdrop->material->set_uniform("water_y", float(coast.surface()));
  backdrop->material->set_uniform("detail_level", 2);
  backdrop->material->set_uniform("depth", 0.1f);
  backdrop->material->set_uniform("travel", w->centre);
  backdrop->material->set_uniform("view_span", glm::vec2(w->span_x, w->span_y));

  // The six baked scenes share one material; their front faces lie at z -2.2.
  auto scenery = std::make_shared<StandardMaterial>();
  scenery->vertex_color_as_albedo = true;
  scenery->roughness = 0.94f;
  scenery->flags.both_faces = true;
  for (int i = 0; i < 6; ++i) {
    std::string error;
    auto model = Model::load_glb(engine::asset_path("art/assets/coast_" + std::to_string(i) + ".glb"), &error);
    if (!model) {
      w->error = error;
      return w;
    }
    auto* scene = root->add_child(model->instantiate());
    for_each_node_of<MeshInstance3D>(scene, [&](MeshInstance3D* mesh) { mesh->set_material_override(scenery); });
    scene->set_position({0.0f, 0.0f, -2.2f});
  }

  // One batch per species but the reef shark, all on one FishSkin material.
  w->fish_material = std::make_shared<ShaderMaterial>(engine::shipped_shader("shaders/FishSkin"));
  for (const tavrik::CoastSpeciesRow& row : coast.species) {
    if (row.id == "reef_shark") continue;
    std::string error;
    auto model = Model::load_glb(engine::asset_path("art/assets/arcade/" + row.id + ".glb"), &error);
    if (!model) {
      w->error = error;
      return w;
    }
    std::unique_ptr<Node3D> instance = model->instantiate();
    MeshInstance3D* first = find_first_node_of<MeshInstance3D>(instance.get());
    if (!first || !first->mesh()) {
      w->error = "no mesh in " + row.id;
      return w;
    }
    auto mm = std::make_shared<MultiMesh>(first->mesh());
    mm->set_instance_count(FISH);
    mm->set_visible_instance_count(0);
    auto* node = root->emplace_child<MultiMeshInstance3D>("Fish_" + row.id);
    node->set_multimesh(mm);
    node->set_material_override(w->fish_material);
    node->custom_aabb = Aabb{{-10.0f, -380.0f, -10.0f},
                             {float(coast.width_or(tavrik::CoastData::WORLD_WIDTH_FALLBACK)) + 20.0f, 660.0f, 25.0f}};
    w->batches.push_back({node, float(row.length / std::max(row.mesh_length, 1e-6)), 0});
  }
  if (w->batches.empty()) {
    w->error = "no fish species";
    return w;
  }

  // The hero and three reef-shark hunters.
  for (int k = 0; k < SHARKS; ++k) {
    auto* shark = root->add_child(std::make_unique<ProductionShark3D>());
    shark->build();
    if (!shark->skeleton) {
      w->error = std::string(ProductionShark3D::NO_SKELETON_MESSAGE);
      return w;
    }
    const bool hero = k == 0;
    const float x = w->centre.x - w->span_x * 0.3f + w->span_x * 0.2f * float(k);
    shark->set_position({x, w->centre.y + (hero ? 2.0f : -4.0f), hero ? 0.0f : -0.4f});
    shark->set_uniform_scale(hero ? 1.0f : float(4.6 / coast.shark_model_length()));
    shark->set_tint(hero ? glm::vec3(1.0f) : glm::vec3(0.83f, 0.88f, 0.72f));
    shark->reset_orientation(k % 2 ? PI : 0.0);
    w->sharks.push_back(shark);
  }

  // Twenty clouds far enough apart that none feeds another.
  w->blood = root->add_child(std::make_unique<BloodClouds>());
  const Rect2 grown = w->view_rect.grow(8.0);
  w->blood->advance(0.0, grown);
  for (int i = 0; i < CLOUDS; ++i) {
    const double x = w->centre.x - w->span_x * 0.4 + w->span_x * 0.8 * double(i % 10) / 9.0;
    const double y = w->centre.y + (i < 10 ? 5.0 : -6.0);
    w->blood->emit_cloud({x, y}, 1.2, {1.0, 0.0});
  }
  w->blood->advance(0.25, grown);
  if (w->blood->get_active_count() != CLOUDS) w->error = "the blood clouds did not all start";
  return w;
}

// What the view writes for these objects every step.
void step_world(ViewWorld& w, double dt) {
  w.clock += dt;
  w.fish_material->set_uniform("clock", float(w.clock));
  for (FishBatch& b : w.batches) b.count = 0;
  const int species = int(w.batches.size());
  for (int id = 0; id < FISH; ++id) {
    FishBatch& b = w.batches[size_t(id % species)];
    const double heading = 0.6 * std::sin(0.37 * double(id) + 0.5 * w.clock) + (id % 3 == 0 ? PI : 0.0);
    const glm::vec2 f(float(std::cos(heading)), float(std::sin(heading)));
    glm::vec3 a1(f.x, f.y, 0.0f), a2(-f.y, f.x, 0.0f);
    if (f.x < 0.0f) a2 = -a2;
    const glm::vec3 a3 = glm::cross(a1, a2);
    const float x = w.centre.x + w.span_x * (-0.45f + 0.9f * float((id * 37) % FISH) / float(FISH));
    const float y = w.centre.y + w.span_y * (-0.4f + 0.35f * float((id * 11) % 23) / 23.0f);
    const glm::mat3 basis(a1 * b.scale, a2 * b.scale, a3 * b.scale);
    MultiMesh& mm = *b.node->multimesh();
    mm.set_instance_transform(b.count, Transform3D(basis, {x, y, -0.3f - 0.15f * float(id % 4)}));
    mm.set_instance_custom(b.count, {float(std::fmod(double(id) * 0.618, 1.0)), 0.5f, 0.0f, 1.0f});
    ++b.count;
  }
  for (FishBatch& b : w.batches) b.node->multimesh()->set_visible_instance_count(b.count);
  for (size_t k = 0; k < w.sharks.size(); ++k) {
    ProductionShark3D* s = w.sharks[k];
    s->set_motion(0.6, 0.2 * std::sin(w.clock + double(k)), 0.0);
    s->set_navigation_heading((k % 2 ? PI : 0.0) + 0.3 * std::sin(0.7 * w.clock + double(k)), 0.0, 0.0);
    if (std::fmod(w.clock + 0.3 * double(k), 1.0) < dt) s->bite();
    s->process(dt);
  }
  // The clouds stand still in time so all twenty stay alive however long the run.
  w.blood->advance(0.0, w.view_rect.grow(8.0));
}

bool ready(benchmark::State& state, Gl& g) {
  if (g.renderer) return true;
  state.SkipWithError(("no GL renderer here: " + g.error).c_str());
  return false;
}

void report(benchmark::State& state, GlRenderer& r) {
  // Which GL driver drew it (llvmpipe is Mesa's software renderer).
  if (const GLubyte* name = glGetString(GL_RENDERER)) state.SetLabel(reinterpret_cast<const char*>(name));
  const RenderStats& s = r.last_frame_stats();
  state.counters["draw_calls"] = s.draw_calls;
  state.counters["instances"] = s.instances;
  state.counters["culled"] = s.culled;
}

void BM_EmptyFrame(benchmark::State& state) {
  Gl& g = gl();
  if (!ready(state, g)) return;
  auto root = base_scene({130.0f, -9.0f}, SIMULATION_SIZE);
  g.renderer->set_msaa(int(state.range(0)));
  g.renderer->render(root.get(), WIDTH, HEIGHT);
  glFinish();
  for (auto _ : state) {
    g.renderer->render(root.get(), WIDTH, HEIGHT);
    glFinish();
  }
  report(state, *g.renderer);
}
BENCHMARK(BM_EmptyFrame)->ArgName("msaa")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The empty frame plus the full-screen water backdrop: what the picture costs
// before anything of the 3D scene is drawn.
void BM_BackdropFrame(benchmark::State& state) {
  Gl& g = gl();
  if (!ready(state, g)) return;
  auto root = base_scene({130.0f, -9.0f}, SIMULATION_SIZE);
  auto* backdrop = root->emplace_child<BackdropRect>("Backdrop");
  backdrop->layer = -10;
  backdrop->material = std::make_shared<ShaderMaterial>(engine::shipped_shader("shaders/OceanBackdrop"));
  backdrop->material->set_uniform("detail_level", int(state.range(0)));
  backdrop->material->set_uniform("travel", glm::vec2(130.0f, -9.0f));
  backdrop->material->set_uniform("view_span", glm::vec2(SIMULATION_SIZE * WIDTH / HEIGHT, SIMULATION_SIZE));
  g.renderer->set_msaa(0);
  g.renderer->render(root.get(), WIDTH, HEIGHT);
  glFinish();
  for (auto _ : state) {
    g.renderer->render(root.get(), WIDTH, HEIGHT);
    glFinish();
  }
  report(state, *g.renderer);
}
BENCHMARK(BM_BackdropFrame)->ArgName("detail")->Arg(0)->Arg(2)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ViewFrame(benchmark::State& state) {
  Gl& g = gl();
  if (!ready(state, g)) return;
  auto w = build_world(int(state.range(0)));
  if (!w->error.empty()) {
    state.SkipWithError(w->error.c_str());
    return;
  }
  constexpr double DT = 1.0 / 60.0;
  g.renderer->set_msaa(int(state.range(1)));
  step_world(*w, DT);
  g.renderer->render(w->root.get(), WIDTH, HEIGHT);  // uploads and compiles outside the timing
  glFinish();
  for (auto _ : state) {
    step_world(*w, DT);
    g.renderer->render(w->root.get(), WIDTH, HEIGHT);
    glFinish();
  }
  if (const char* shot = std::getenv("TAVRIK_VIEW_SHOT")) {
    const std::string path =
        tavrik::bench_out::named_file(std::string(shot) + "_" + std::to_string(state.range(0)) + ".png");
    if (!g.renderer->save_screenshot(path)) std::fprintf(stderr, "%s\n", g.renderer->last_error().c_str());
  }
  report(state, *g.renderer);
  state.counters["fish_batches"] = double(w->batches.size());
  state.counters["clouds"] = w->blood->get_visible_count();
}
BENCHMARK(BM_ViewFrame)
    ->ArgNames({"camera", "msaa"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

// The real view in a scene tree, built from the shipped coast and models.
struct RealView {
  engine::SceneTree tree;
  tavrik::CoastData coast = tavrik::CoastData::from_path(tavrik::CoastData::default_path());
  tavrik::OceanView* view = nullptr;
  tavrik::SharkController shark;
  tavrik::CoastalEcosystem ecosystem;
  std::vector<std::string> collected;
  std::vector<tavrik::WildlifeActor> actors;
  std::vector<tavrik::BossStatus> bosses;
  size_t kinds = 0;  // wildlife kinds among the actors
  std::string error;

  explicit RealView(const char* preset) {
    if (!coast.load_error.empty()) {
      error = coast.load_error;
      return;
    }
    view = tree.root()->emplace_child<tavrik::OceanView>();
    view->apply_graphics(engine::Json{{"preset", preset}});
    std::optional<bool> built;
    auto body = [](tavrik::OceanView* v, const tavrik::CoastData* c, std::optional<bool>* out) -> engine::Task<> {
      *out = co_await v->build(*c, nullptr);
    };
    tree.root()->start_task(body(view, &coast, &built));
    for (int i = 0; i < 40 && !built; ++i) tree.step_frame(1.0 / 60.0);
    if (!built || !*built) {
      error = built ? view->load_error : "the build did not end";
      return;
    }
    shark.reset({130.0, -12.0});
    view->snap_camera(shark.position);
    // 184 fish over the species around the shark, three of them reef sharks.
    std::vector<const tavrik::CoastSpeciesRow*> prey;
    for (const auto& row : coast.species)
      if (row.id != "reef_shark") prey.push_back(&row);
    for (int id = 0; id < FISH; ++id) {
      tavrik::FishRecord f;
      f.id = id + 1;
      const bool hunter = id < 3;
      f.species = hunter ? "reef_shark" : prey[size_t(id) % prey.size()]->id;
      f.species_index = int32_t(coast.species_index(f.species));
      f.pos = {130.0 - 24.0 + 48.0 * double((id * 37) % FISH) / FISH, -20.0 + 14.0 * double((id * 11) % 23) / 23.0};
      const double heading = 0.6 * std::sin(0.37 * id) + (id % 3 == 0 ? PI : 0.0);
      f.direction = Vec2::from_angle(heading);
      f.velocity = f.direction * 2.5;
      f.phase = std::fmod(id * 0.618, 1.0) * 6.28;
      ecosystem.fish.push_back(f);
    }
    // The wildlife the real simulation spawns around the shark (its kinds,
    // heights, states and tows), laid out across the view so that all 80
    // are drawn; ids made unique where the layout repeats an actor.
    tavrik::WildLife wildlife;
    wildlife.initialize(coast);
    const Rect2 around{130.0 - 60.0, -12.0 - 40.0, 120.0, 80.0};
    for (int i = 0; i < 1200 && wildlife.actors.size() < tavrik::WildLife::ACTOR_LIMIT; ++i)
      wildlife.update(1.0 / 10.0, {tavrik::WildlifeHunter{"solo", &shark}}, around);
    if (wildlife.actors.empty()) {
      error = "the wildlife spawned nothing";
      return;
    }
    for (size_t i = 0; i < 80; ++i) {
      tavrik::WildlifeActor a = wildlife.actors[i % wildlife.actors.size()];
      a.id += ":" + std::to_string(i);
      const double dx = 104.0 + 52.0 * double(i) / 79.0 - a.pos.x;
      a.pos.x += dx;
      a.home.x += dx;
      a.attack_from.x += dx;
      a.attack_end.x += dx;
      if (a.tow_from) a.tow_from->x += dx;
      a.pos.y = engine::clampd(a.pos.y, -27.0, 3.0);
      actors.push_back(a);
    }
    kinds = 0;
    for (size_t i = 0; i < actors.size(); ++i) {
      bool seen = false;
      for (size_t j = 0; j < i && !seen; ++j) seen = actors[j].kind == actors[i].kind;
      kinds += !seen;
    }
    // A guardian fight in view: the first guardian winding up a charge.
    const tavrik::BossRow& guardian = tavrik::DepthsContent::BOSSES().front();
    tavrik::BossStatus boss;
    boss.id = guardian.id;
    boss.kind = guardian.kind;
    boss.pos = {142.0, -18.0};
    boss.radius = guardian.radius;
    boss.heading = PI;
    boss.state = tavrik::BossState::Windup;
    boss.attack_from = boss.pos;
    boss.attack_end = boss.pos + Vec2{-14.0, 2.0};
    boss.attack_radius = 2.0;
    boss.vulnerable = true;
    boss.weakpoint = boss.pos + Vec2{2.0, 1.0};
    bosses.push_back(boss);
    for (int i = 0; i < CLOUDS; ++i) view->blood({110.0 + 2.0 * i, i % 2 ? -8.0 : -16.0}, {1.0, 0.0}, 1.2);
  }

  // One step of the hunt's calls into the view; returns the update's CPU time.
  double step(double dt) {
    view->set_depths(bosses, {}, {});
    view->set_wildlife(actors, {});
    for (tavrik::FishRecord& f : ecosystem.fish) {
      f.pos += f.velocity * dt * 0.2;
      f.phase = std::fmod(f.phase + dt * 4.0, 6.283);
    }
    const double t0 = thread_cpu_us();
    view->update_view(dt, shark, ecosystem, collected);
    const double t1 = thread_cpu_us();
    tree.step_frame(dt);  // the shark models animate per frame
    return t1 - t0;
  }
};

// Where the draws of a frame come from: each item counted under the child of
// the view that holds it (the art, the clouds, a scenery chunk, a fish batch),
// printed once per preset.
void print_draw_sources(engine::Node* tree_root, const tavrik::OceanView* view, const char* preset) {
  engine::RenderList list;
  list.build(tree_root, {float(WIDTH), float(HEIGHT)});
  std::vector<std::pair<std::string, int>> counts;
  auto count = [&](const engine::DrawItem& item) {
    const engine::Node* n = item.node;
    while (n && n->parent() && n->parent() != view) n = n->parent();
    std::string name = n ? n->name() : "?";
    // Numbered siblings (chunks, particles, fish batches) under one name.
    while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '_'))
      name.pop_back();
    if (name.starts_with("Fish")) name = "Fish";
    for (auto& [k, v] : counts)
      if (k == name) return void(++v);
    counts.emplace_back(name, 1);
  };
  for (const auto& item : list.opaque) count(item);
  for (const auto& item : list.transparent) count(item);
  // TAVRIK_DRAW_DETAIL=1 also names every drawn mesh with its instances.
  if (std::getenv("TAVRIK_DRAW_DETAIL")) {
    for (const auto* items : {&list.opaque, &list.transparent})
      for (const auto& item : *items)
        std::fprintf(stderr, "  %s x%d\n", item.node ? item.node->name().c_str() : "?",
                     item.multimesh ? item.multimesh->visible_instance_count() : 1);
  }
  std::fprintf(stderr, "draws at %s: %d backdrops + 1 tone map;", preset, int(list.backdrops.size()));
  for (const auto& [k, v] : counts) std::fprintf(stderr, " %s %d;", k.c_str(), v);
  std::fprintf(stderr, "\n");
}

void BM_OceanViewFrame(benchmark::State& state) {
  static const char* const presets[4] = {"low", "medium", "high", "ultra"};
  const char* preset = presets[state.range(0)];
  Gl& g = gl();
  if (!ready(state, g)) return;
  engine::set_active_renderer(g.renderer.get());
  RealView w(preset);
  if (!w.error.empty()) {
    engine::set_active_renderer(nullptr);
    state.SkipWithError(w.error.c_str());
    return;
  }
  constexpr double DT = 1.0 / 60.0;
  for (int i = 0; i < 30; ++i) w.step(DT);  // blood clouds out, chunks and pools settled
  g.renderer->render(w.tree.root(), WIDTH, HEIGHT);
  glFinish();
  double cpu = 0.0;
  long long allocations = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const long long before = g_allocations.load();
    cpu += w.step(DT);
    allocations += g_allocations.load() - before;
    g.renderer->render(w.tree.root(), WIDTH, HEIGHT);
    glFinish();
    ++frames;
  }
  if (const char* shot = std::getenv("TAVRIK_VIEW_SHOT")) {
    const std::string path = tavrik::bench_out::named_file(std::string(shot) + "_ocean_" + preset + ".png");
    if (!g.renderer->save_screenshot(path)) std::fprintf(stderr, "%s\n", g.renderer->last_error().c_str());
  }
  report(state, *g.renderer);
  static bool printed[4] = {};
  if (!printed[state.range(0)]) print_draw_sources(w.tree.root(), w.view, preset);
  printed[state.range(0)] = true;
  state.SetLabel(preset);
  state.counters["view_cpu_us"] = frames ? cpu / double(frames) : 0.0;
  state.counters["view_allocs"] = frames ? double(allocations) / double(frames) : 0.0;
  state.counters["clouds"] = w.view->blood_clouds()->get_visible_count();
  state.counters["wildlife_kinds"] = double(w.kinds);
  engine::set_active_renderer(nullptr);
}
BENCHMARK(BM_OceanViewFrame)->ArgName("preset")->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
