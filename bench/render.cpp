// One frame of the 3D renderer at 1280x720: N instanced fish batches (184 fish
// spread over them, with a swimming vertex hook), four posed skinned sharks,
// a few plain models, a full-screen backdrop, two lights, filmic tone mapping
// and two-sample MSAA. Reports the draw calls of the frame beside the time;
// BM_EmptyFrame is the same picture with nothing in it. Needs a display
// (xvfb-run on a headless machine).
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "BenchOut.h"
#include "engine/render/BackdropRect.h"
#include "engine/render/Camera3D.h"
#include "engine/render/DirectionalLight3D.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/MultiMeshInstance3D.h"
#include "engine/render/WorldEnvironment.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/HiddenGlContext.h"
#include "tests/support/SystemGlLeaks.h"

namespace {

using namespace engine;

// Keeps every loaded library resident so the leak checker can still name them.
constexpr int WIDTH = 1280, HEIGHT = 720;
constexpr int FISH = 184;

struct Gl {
  std::unique_ptr<HiddenGlContext> context;
  std::unique_ptr<GlRenderer> renderer;
  std::string error;
  Gl() {
    context = HiddenGlContext::create(WIDTH, HEIGHT, &error);
    if (!context) return;
    pin_loaded_libraries();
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

std::unique_ptr<Node> base_scene() {
  auto root = std::make_unique<Node>("Root");
  auto* cam = root->emplace_child<Camera3D>();
  cam->set_orthographic(31, 0.1f, 120);
  cam->set_position({0, 0, 36});
  cam->make_current();
  auto* env = root->emplace_child<WorldEnvironment>();
  env->settings.ambient_color = {0.54f, 0.78f, 0.87f};
  env->settings.ambient_energy = 0.62f;
  env->settings.tone_map = ToneMap::Filmic;
  auto* sun = root->emplace_child<DirectionalLight3D>();
  sun->set_rotation({-0.8f, -0.38f, -0.21f});
  sun->energy = 1.1f;
  auto* rim = root->emplace_child<DirectionalLight3D>();
  rim->set_rotation({0.35f, 2.55f, 0});
  rim->energy = 0.42f;
  auto* backdrop = root->emplace_child<BackdropRect>();
  backdrop->material = std::make_shared<ShaderMaterial>(
      Shader::from_source("Water",
                          "uniform float depth = 0.2;\n@fragment\nvoid fragment() {\n"
                          "  ALBEDO = mix(vec3(0.03, 0.25, 0.3), vec3(0.0, 0.03, 0.06), UV.y * depth + (1.0 - UV.y));\n"
                          "  ALPHA = 1.0;\n}\n"));
  return root;
}

void add_world(Node* root, int batches) {
  auto fish_shader = Shader::from_source(
      "Fish",
      "uniform float clock = 0.0;\n@vertex\nvoid vertex() {\n"
      "  VERTEX.z += sin(clock * 6.0 + INSTANCE_CUSTOM.x * 6.2831 + VERTEX.x * 3.0) * 0.1 * (0.5 - VERTEX.x);\n"
      "}\n");
  auto fish_mat = std::make_shared<ShaderMaterial>(fish_shader);
  auto fish_mesh = primitives::sphere(0.5f, 0.5f, 10, 5, glm::vec4(0.8f, 0.7f, 0.3f, 1.0f));
  const int per_batch = FISH / batches;
  for (int b = 0; b < batches; ++b) {
    auto mm = std::make_shared<MultiMesh>(fish_mesh);
    mm->set_instance_count(FISH);
    for (int i = 0; i < per_batch; ++i) {
      const float x = -24.0f + float((b * per_batch + i) % 46) * 1.05f;
      const float y = -12.0f + float((b * 7 + i * 3) % 24);
      mm->set_instance_transform(i, Transform3D(glm::mat3(1.5f), {x, y, -0.3f - 0.15f * float(i % 4)}));
      mm->set_instance_custom(i, {float(i) / float(per_batch), 0.5f, 0, 1});
    }
    mm->set_visible_instance_count(per_batch);
    auto* batch = root->emplace_child<MultiMeshInstance3D>();
    batch->set_multimesh(mm);
    batch->set_material_override(fish_mat);
    batch->custom_aabb = Aabb{{-10, -380, -10}, {860, 660, 25}};
  }
  // Four skinned sharks: a fifteen-bone bar each, posed into a curve.
  auto shark_mesh = std::make_shared<Mesh>("Skin");
  {
    Surface s = primitives::box({8.4f, 1.2f, 1.0f})->surface(0);
    for (auto& v : s.vertices) {
      const float t = (v.position.x + 4.2f) / 8.4f;
      v.joints = glm::vec4(std::min(14.0f, std::floor(t * 15.0f)), 0, 0, 0);
      v.weights = glm::vec4(1, 0, 0, 0);
      v.color = glm::vec4(0.5f, 0.6f, 0.7f, 1.0f);
    }
    shark_mesh->add_surface(std::move(s));
  }
  auto skin = std::make_shared<Skin>();
  for (int j = 0; j < 15; ++j) {
    skin->joint_names.push_back("b" + std::to_string(j));
    skin->inverse_binds.push_back(Transform3D::from_translation({4.2f - 8.4f * float(j) / 15.0f, 0, 0}).to_mat4());
  }
  for (int k = 0; k < 4; ++k) {
    auto* model = root->emplace_child<Node3D>("Shark");
    model->set_position({-15.0f + 10.0f * float(k), 8, 0});
    auto* skel = model->emplace_child<Skeleton3D>();
    int parent = -1;
    for (int j = 0; j < 15; ++j)
      parent = skel->add_bone("b" + std::to_string(j), parent,
                              Transform3D::from_translation({j == 0 ? -4.2f : 8.4f / 15.0f, 0, 0}));
    for (int j = 1; j < 15; ++j) skel->set_bone_pose_rotation(j, glm::angleAxis(0.05f, glm::vec3(0, 1, 0)));
    auto* mi = model->emplace_child<MeshInstance3D>("Skin");
    mi->set_mesh(shark_mesh);
    mi->extra_cull_margin = 5;
    mi->bind_skeleton(skel, skin);
  }
  // A few plain models.
  auto scenery = std::make_shared<StandardMaterial>();
  scenery->vertex_color_as_albedo = true;
  scenery->roughness = 0.94f;
  scenery->flags.both_faces = true;
  for (int k = 0; k < 6; ++k) {
    auto* rock = root->emplace_child<MeshInstance3D>("Rock");
    rock->set_mesh(primitives::sphere(2, 2.3f, 7, 3, glm::vec4(0.4f, 0.6f, 0.55f, 1)));
    rock->set_material_override(scenery);
    rock->set_position({-20.0f + 8.0f * float(k), -12, -5});
  }
}

void run_frames(benchmark::State& state, Node* root) {
  Gl& g = gl();
  if (!g.renderer) {
    state.SkipWithError(("no GL renderer here: " + g.error).c_str());
    return;
  }
  g.renderer->set_msaa(1);
  g.renderer->render(root, WIDTH, HEIGHT);  // uploads and compiles outside the timing
  glFinish();
  for (auto _ : state) {
    g.renderer->render(root, WIDTH, HEIGHT);
    glFinish();
  }
  // TAVRIK_RENDER_SHOT=<file.png> keeps the last frame for a look (a relative
  // name under the build tree's bench-out).
  if (const char* shot = std::getenv("TAVRIK_RENDER_SHOT"))
    g.renderer->save_screenshot(tavrik::bench_out::named_file(shot));
  state.counters["draw_calls"] = g.renderer->last_frame_stats().draw_calls;
  state.counters["instances"] = g.renderer->last_frame_stats().instances;
}

void BM_EmptyFrame(benchmark::State& state) {
  auto root = base_scene();
  run_frames(state, root.get());
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

void BM_FishBatchesAndModels(benchmark::State& state) {
  auto root = base_scene();
  add_world(root.get(), int(state.range(0)));
  run_frames(state, root.get());
}
BENCHMARK(BM_FishBatchesAndModels)->Arg(1)->Arg(8)->Arg(23)->Unit(benchmark::kMillisecond);

}  // namespace
