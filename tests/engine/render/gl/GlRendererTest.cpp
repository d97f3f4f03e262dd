// Drawing tests under a display (Xvfb in CI): each frame is checked by pixel
// statistics — something drawn where it should be, the clear colour where it
// should be — never against stored pictures. Without a display they skip.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "engine/core/Log.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/BackdropRect.h"
#include "engine/render/Camera3D.h"
#include "engine/render/DirectionalLight3D.h"
#include "engine/render/Label3D.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/MultiMeshInstance3D.h"
#include "engine/render/PointLight3D.h"
#include "engine/render/SkinnedBatch.h"
#include "engine/render/WorldEnvironment.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/HiddenGlContext.h"
#include "tests/support/PosedBar.h"
#include "tests/support/SystemGlLeaks.h"

namespace engine {
namespace {

// One world unit covers H / CAM_SIZE = 9 pixels and the origin lies in the middle, so the picture
// reaches about 8.8 units to each side and 5 up and down. The sample points and pixel counts in
// the tests depend on these values.
constexpr int W = 160, H = 90;
constexpr float CAM_SIZE = 10.0f;
const glm::vec3 CLEAR{0.1f, 0.2f, 0.3f};

// Context and renderer are made once and shared by the suite, while the scene is built anew for
// each test. A change to env_ ends with its test; a change to the renderer carries over unless
// SetUp resets it.
class GlRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaving early keeps context_ null, which SetUp turns into a skip, and a context that cannot
    // be created ends the same way. A renderer that fails to start is treated differently: the
    // context stays, so each test fails with the stored message.
    if (!DesktopLoop::display_available()) return;
    std::string error;
    context_ = HiddenGlContext::create(W, H, &error).release();
    if (!context_) return;
    renderer_ = new GlRenderer();
    if (!renderer_->init()) {
      // The message is copied out before the renderer that holds it is deleted.
      init_error_ = renderer_->last_error();
      delete renderer_;
      renderer_ = nullptr;
    }
    pin_loaded_libraries();
  }
  static void TearDownTestSuite() {
    // The renderer shuts down while the context still exists, because GL objects can only be
    // released through a live context. After a skipped suite both pointers are null and the
    // deletes do nothing.
    if (renderer_) renderer_->shutdown();
    delete renderer_;
    delete context_;
    renderer_ = nullptr;
    context_ = nullptr;
  }
  void SetUp() override {
    if (!context_) GTEST_SKIP() << "no display or no OpenGL 3.3 here";
    ASSERT_TRUE(renderer_) << init_error_;
    // A test may leave multisampling on in the shared renderer, and smoothed edges would change
    // the pixel counts of the next one.
    renderer_->set_msaa(0);
    root_ = std::make_unique<Node>("Root");
    camera_ = root_->emplace_child<Camera3D>();
    camera_->set_orthographic(CAM_SIZE, 0.1f, 100);
    // The camera looks along -z, so a point's view depth is 20 - z. With planes at 0.1 and 100,
    // only z from 19.9 down to -80 can be drawn.
    camera_->set_position({0, 0, 20});
    camera_->make_current();
    env_ = root_->emplace_child<WorldEnvironment>();
    env_->settings.clear_color = CLEAR;
  }

  Image draw() {
    renderer_->render(root_.get(), W, H);
    Image img;
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
    // void. After a failed capture the caller goes on with whatever img holds.
    EXPECT_TRUE(renderer_->capture(img)) << renderer_->last_error();
    return img;
  }
  // The pixel where a world point on z = 0 lands.
  static glm::u8vec4 at(const Image& img, float x, float y) {
    // The orthographic view has no perspective, so x and y alone decide the pixel and the same
    // call works for boxes at other depths. For example x = -5, y = 0 gives about column 80 - 45 =
    // 35 and row 45. Rows count downwards, hence the flipped y.
    const float aspect = float(W) / float(H);
    const int sx = int((x / (CAM_SIZE * aspect) + 0.5f) * W);
    const int sy = int((0.5f - y / CAM_SIZE) * H);
    return img.pixel(sx, sy);
  }
  static bool is_clear(glm::u8vec4 p) {
    // CLEAR comes to roughly (26, 51, 77) in bytes. Adding 0.5 rounds before the cast cuts off the
    // fraction, and three steps either way are allowed for conversion.
    const auto want = glm::ivec3(glm::vec3(linear_to_srgb(srgb_to_linear(CLEAR.r)), CLEAR.g, CLEAR.b) * 255.0f + 0.5f);
    return std::abs(int(p.r) - want.r) <= 3 && std::abs(int(p.g) - want.g) <= 3 && std::abs(int(p.b) - want.b) <= 3;
  }
  static std::shared_ptr<StandardMaterial> flat(glm::vec4 color, bool unshaded = true) {
    auto m = std::make_shared<StandardMaterial>();
    m->albedo = color;
    m->flags.unshaded = unshaded;
    // This lets the colours set per instance show through a white albedo, which the batch test
    // needs.
    m->vertex_color_as_albedo = true;
    return m;
  }
  MeshInstance3D* add_box(glm::vec3 at, glm::vec3 size, std::shared_ptr<Material> m) {
    // The tree owns the node. The returned pointer is borrowed and lasts as long as root_ keeps
    // the node.
    auto* n = root_->emplace_child<MeshInstance3D>();
    n->set_mesh(primitives::box(size));
    n->set_position(at);
    n->set_material_override(std::move(m));
    return n;
  }

  static HiddenGlContext* context_;
  static GlRenderer* renderer_;
  static std::string init_error_;
  std::unique_ptr<Node> root_;
  // Both pointers are borrowed from root_, so they must be set again whenever the root is
  // replaced, as SetUp does.
  Camera3D* camera_ = nullptr;
  WorldEnvironment* env_ = nullptr;
};
HiddenGlContext* GlRender::context_ = nullptr;
GlRenderer* GlRender::renderer_ = nullptr;
std::string GlRender::init_error_;

// The box reaches from -2 to 2 in x and y. The point (3, 0) is therefore just outside it and (1.5,
// 1.5) just inside, which checks the drawn size as well as the shading.
TEST_F(GlRender, LitMeshOverTheClearColour) {
  add_box({0, 0, 0}, {4, 4, 4}, flat(glm::vec4(1.0f), false));
  auto* light = root_->emplace_child<DirectionalLight3D>();  // shines along -z, onto the front face
  Image img = draw();
  EXPECT_GT(at(img, 0, 0).r, 200);
  EXPECT_TRUE(is_clear(at(img, -6, 3)));
  EXPECT_TRUE(is_clear(at(img, 3, 0)));
  EXPECT_FALSE(is_clear(at(img, 1.5f, 1.5f)));
  // Without the light only the (zero) ambient remains: dark, yet drawn.
  light->hide();
  img = draw();
  EXPECT_LT(at(img, 0, 0).r, 10);
  // Ambient light alone lights it partly.
  env_->settings.ambient_color = {1, 1, 1};
  env_->settings.ambient_energy = 0.5f;
  img = draw();
  EXPECT_GT(at(img, 0, 0).r, 100);
  EXPECT_LT(at(img, 0, 0).r, 230);
  // A light from behind leaves the front face to the ambient.
  light->show();
  // Half a turn about y makes the light shine along +z, away from the camera, so the front face
  // gets nothing from it. The result is compared with img, which still holds the frame lit by
  // ambient light alone.
  light->set_rotation({0, 3.14159265f, 0});
  const int back_lit = draw().pixel(W / 2, H / 2).r;
  EXPECT_NEAR(back_lit, at(img, 0, 0).r, 3);
}

TEST_F(GlRender, InstancedBatchDrawsItsVisibleCount) {
  auto mm = std::make_shared<MultiMesh>(primitives::box({2, 2, 2}));
  mm->set_instance_count(3);
  const glm::vec4 colors[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (int i = 0; i < 3; ++i) {
    // The boxes stand at x = -5, 0 and 5 and are 2 wide, so the gap from -4 to -1 must show the
    // clear colour at -2.5.
    mm->set_instance_transform(i, Transform3D::from_translation({-5.0f + 5.0f * float(i), 0, 0}));
    mm->set_instance_color(i, colors[i]);
  }
  auto* batch = root_->emplace_child<MultiMeshInstance3D>();
  batch->set_multimesh(mm);
  batch->set_material_override(flat(glm::vec4(1.0f)));
  Image img = draw();
  EXPECT_GT(at(img, -5, 0).r, 200);
  EXPECT_LT(at(img, -5, 0).g, 30);
  EXPECT_GT(at(img, 0, 0).g, 200);
  EXPECT_GT(at(img, 5, 0).b, 200);
  EXPECT_TRUE(is_clear(at(img, -2.5f, 0)));
  EXPECT_EQ(renderer_->last_frame_stats().instances, 3);
  const int calls = renderer_->last_frame_stats().draw_calls;
  EXPECT_EQ(calls, 2);  // one batch, one tone-mapping pass

  // Lowering the visible count drops instances from the end: the third box, at x = 5, vanishes
  // while the first two stay.
  mm->set_visible_instance_count(2);
  img = draw();
  EXPECT_TRUE(is_clear(at(img, 5, 0)));
  EXPECT_GT(at(img, 0, 0).g, 200);
  // Raw buffer writes move instances.
  std::vector<float> raw(mm->buffer().begin(), mm->buffer().end());
  // The raw floats start with the first instance's transform, stored row by row with the origin as
  // the fourth value of a row, hence indices 3 and 7. Starting from a copy of the buffer keeps the
  // rest, so the moved box is still red.
  raw[3] = 3.0f;  // first instance's origin x
  raw[7] = 3.0f;  // and y
  mm->set_buffer(raw);
  img = draw();
  EXPECT_TRUE(is_clear(at(img, -5, 0)));
  EXPECT_GT(at(img, 3, 3.2f).r, 200);
}

TEST_F(GlRender, MeshRewrittenInPlaceDrawsItsNewVertices) {
  // A mesh whose vertices are rewritten every frame, growing and shrinking,
  // as merged batches are: the refilled buffers draw what it holds now.
  auto* n = add_box({0, 0, 0}, {2, 2, 2}, flat(glm::vec4(1.0f)));
  auto mesh = std::make_shared<Mesh>("Rewritten");
  // The surface is copied into a mesh of the test's own, so rewriting it leaves the box's first
  // mesh alone.
  mesh->add_surface(n->mesh()->surface(0));
  n->set_mesh(mesh);
  // These must be copies, because place() clears the very vectors they come from before filling
  // them again.
  const std::vector<Vertex> one = mesh->surface(0).vertices;
  const std::vector<uint32_t> indices = mesh->surface(0).indices;
  auto place = [&](std::initializer_list<float> xs) {
    Surface& s = mesh->surface_mut(0);
    s.vertices.clear();
    s.indices.clear();
    for (float x : xs) {
      // Each copy's indices are shifted by the number of vertices already written. Without the
      // shift the second box would reuse the first one's vertices and nothing would appear at its
      // place.
      const uint32_t base = uint32_t(s.vertices.size());
      for (Vertex v : one) {
        v.position.x += x;
        s.vertices.push_back(v);
      }
      for (uint32_t i : indices) s.indices.push_back(base + i);
    }
    // The edit happens behind the mesh's back, so the change has to be announced along with
    // bounds. Those given here cover every position used below, where the boxes reach from -6 to 6
    // in x.
    mesh->mark_changed(Aabb{{-10, -2, -2}, {20, 4, 4}});
  };
  // This first draw matters: it puts the single box on the GPU, so the frames after it test a
  // refill, first with twice the data and then with half of that.
  EXPECT_FALSE(is_clear(at(draw(), 0, 0)));
  place({-5.0f, 5.0f});
  Image img = draw();
  EXPECT_TRUE(is_clear(at(img, 0, 0)));
  EXPECT_FALSE(is_clear(at(img, -5, 0)));
  EXPECT_FALSE(is_clear(at(img, 5, 0)));
  place({3.0f});
  img = draw();
  EXPECT_TRUE(is_clear(at(img, -5, 0)));
  EXPECT_TRUE(is_clear(at(img, 5, 0)));
  EXPECT_FALSE(is_clear(at(img, 3, 0)));
}

TEST_F(GlRender, FogFadesFarSurfacesAndAPointLightLightsANearOne) {
  // Columns of white boxes, near (z 10, view depth 9) on top and far (z -60,
  // depth 79) below: unshaded, lit by a dim ambient, instanced, shader material.
  env_->settings.ambient_color = {1, 1, 1};
  env_->settings.ambient_energy = 0.15f;
  env_->settings.fog_color = {1.0f, 0.5f, 0.1f};
  // Density times depth is about 3.2 for the far front faces and 0.36 for the near ones. That is
  // why the far row is expected to sink into the fog and the near row to keep its colour.
  env_->settings.fog_density = 0.04f;
  const float xs[4] = {-7.5f, -4.5f, -1.5f, 1.5f};
  auto shader = Shader::from_source("White", "@fragment\nvoid fragment() { ALBEDO = vec3(1.0); }\n");
  ASSERT_TRUE(shader);
  auto mm = std::make_shared<MultiMesh>(primitives::box({2, 2, 2}));
  mm->set_instance_count(2);
  mm->set_instance_transform(0, Transform3D::from_translation({xs[2], 2.5f, 10}));
  mm->set_instance_transform(1, Transform3D::from_translation({xs[2], -2.5f, -60}));
  auto* batch = root_->emplace_child<MultiMeshInstance3D>();
  batch->set_multimesh(mm);
  batch->set_material_override(flat(glm::vec4(1.0f), false));
  // Column 2 is missing from this loop because the two instances of the batch above fill it.
  for (const auto& [y, z] : {std::pair{2.5f, 10.0f}, std::pair{-2.5f, -60.0f}}) {
    add_box({xs[0], y, z}, {2, 2, 2}, flat(glm::vec4(1.0f)));
    add_box({xs[1], y, z}, {2, 2, 2}, flat(glm::vec4(1.0f), false));
    add_box({xs[3], y, z}, {2, 2, 2}, std::make_shared<ShaderMaterial>(shader));
  }
  // A point light 1.5 in front of one near box; its twin below is out of range.
  add_box({5.5f, 2.5f, 10}, {2, 2, 2}, flat(glm::vec4(1.0f), false));
  add_box({5.5f, -2.5f, 10}, {2, 2, 2}, flat(glm::vec4(1.0f), false));
  auto* lamp = root_->emplace_child<PointLight3D>();
  lamp->set_position({5.5f, 2.5f, 12.5f});
  // The lamp is 1.5 from the lit face at z 11. The nearest point of the twin is 4 lower, a
  // distance of about 4.3, and the box at x 1.5 begins about 3.4 away, so a range of 3 reaches
  // neither.
  lamp->range = 3.0f;
  lamp->energy = 4.0f;

  const glm::ivec3 fog_srgb(255, 128, 26);
  // This sums the channel distances from the fog colour. White scores 0 + 127 + 229 = 356, and a
  // smaller sum means more fog.
  auto off_fog = [&](glm::u8vec4 p) {
    return std::abs(int(p.r) - fog_srgb.r) + std::abs(int(p.g) - fog_srgb.g) + std::abs(int(p.b) - fog_srgb.b);
  };
  // Without fog the far row is as white or as grey as the near one.
  Image img = draw();
  for (float x : xs) EXPECT_GT(off_fog(at(img, x, -2.5f)), 150) << x;

  env_->settings.fog_enabled = true;
  img = draw();
  // The picture is only for a person to look at. With the variable unset nothing is written, and
  // the checks are the same either way.
  if (const char* dir = std::getenv("TAVRIK_SHOT_DIR"))
    renderer_->save_screenshot(std::string(dir) + "/fog_and_point_light.png");
  for (float x : xs) {
    EXPECT_LT(off_fog(at(img, x, -2.5f)), 60) << x;  // far: almost all fog
    EXPECT_GT(off_fog(at(img, x, 2.5f)), 120) << x;  // near: still itself
  }
  // The point lies between the columns and between the rows, so no box covers it.
  EXPECT_TRUE(is_clear(at(img, -6, 0)));  // the clear colour takes no fog
  const glm::u8vec4 lit = at(img, 5.5f, 2.5f), unlit = at(img, 5.5f, -2.5f);
  EXPECT_GT(int(lit.g) - int(unlit.g), 60);
  EXPECT_NEAR(int(unlit.g), int(at(img, xs[1], 2.5f).g), 3);  // the twin has the ambient alone
  lamp->hide();
  // With the lamp hidden the box must fall back to its twin's shade, which shows that the lamp
  // alone made the difference.
  EXPECT_NEAR(int(at(draw(), 5.5f, 2.5f).g), int(unlit.g), 3);
}

TEST_F(GlRender, SkinnedMeshFollowsItsPosedBones) {
  test::PosedBar bar(root_.get());
  bar.model->set_position({-2, 0, 0});
  bar.mesh->set_material_override(flat(glm::vec4(1.0f)));
  ASSERT_TRUE(bar.mesh->mesh()->is_skinned());

  Image img = draw();
  EXPECT_GT(at(img, 1.5f, 0).r, 200);  // the far end lies along x
  EXPECT_TRUE(is_clear(at(img, 0, 1.5f)));
  // With the model at x = -2 the joint lies at the world origin. A quarter turn about z carries
  // the point (1.5, 0) to (0, 1.5), the two places sampled before and after, while (-1, 0) belongs
  // to the unbent half.
  bar.skeleton->set_bone_pose_rotation(bar.tip, glm::angleAxis(1.5707963f, glm::vec3(0, 0, 1)));
  img = draw();
  EXPECT_TRUE(is_clear(at(img, 1.5f, 0)));  // ... and now stands up from the joint
  EXPECT_GT(at(img, 0, 1.5f).r, 200);
  EXPECT_GT(at(img, -1, 0).r, 200);  // the left half stays
}

TEST_F(GlRender, InstancesPosedInTheShaderMatchTheirCpuPose) {
  auto* sun = root_->emplace_child<DirectionalLight3D>();
  sun->set_rotation({-0.6f, 0.4f, 0});
  auto lit = flat(glm::vec4(0.9f, 0.7f, 0.4f, 1.0f), false);
  // Three bars in one batch, each placed and bent its own way (the tips
  // turned out of the picture's plane, so their light shows the normals).
  auto* batch = root_->emplace_child<SkinnedBatch>();
  // The batch is moved on purpose. The CPU pose below uses only the bars' own global transforms,
  // so an offset leaking into the shader's result would shift the picture by about 4.5 pixels and
  // fail the comparison.
  batch->set_position({0.5f, -0.5f, 0});
  // All three bars use this one mesh and the one material, the condition for the single batch
  // asserted below.
  const auto shared = test::PosedBar::bar_mesh();
  std::vector<std::unique_ptr<test::PosedBar>> bars;
  const glm::vec3 places[3] = {{-7, 2, 0}, {-1, -2, 0}, {3, 1.5f, 0}};
  for (int i = 0; i < 3; ++i) {
    bars.push_back(std::make_unique<test::PosedBar>(root_.get(), shared));
    test::PosedBar& bar = *bars.back();
    bar.model->set_position(places[i]);
    bar.model->set_rotation({0, 0, 0.3f * float(i)});
    bar.mesh->set_material_override(lit);
    bar.skeleton->set_bone_pose_rotation(bar.tip, glm::angleAxis(0.6f + 0.4f * float(i), glm::vec3(1, 0.5f, 0)));
    batch->add_member(bar.model);
  }
  // Nothing in this fixture steps frames, so the batch is refreshed by hand once the members are
  // posed and before it is drawn.
  batch->refresh();
  ASSERT_EQ(batch->batches_drawn(), 1u);
  const Image gpu = draw();

  // The same bars posed on the CPU into one plain mesh.
  batch->hide();
  Surface posed;
  for (const auto& bar : bars) {
    std::vector<glm::mat4> joints;
    ASSERT_TRUE(bar->mesh->compute_joint_matrices(joints));
    // The bar's world matrix is applied here, so the vertices are already in world space and the
    // node that draws them must stay at the origin.
    append_posed(posed.vertices, bar->mesh->mesh()->surface(0), joints, bar->mesh->global_transform().to_mat4());
  }
  auto cpu_mesh = std::make_shared<Mesh>("Posed");
  cpu_mesh->add_surface(std::move(posed));
  auto* cpu_node = root_->emplace_child<MeshInstance3D>();
  cpu_node->set_mesh(cpu_mesh);
  cpu_node->set_material_override(lit);
  const Image cpu = draw();

  int drawn = 0, apart = 0;
  double total = 0.0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const glm::ivec4 g(gpu.pixel(x, y)), c(cpu.pixel(x, y));
      drawn += !is_clear(cpu.pixel(x, y));
      // The largest of the three channel differences is used, so an error in one channel is not
      // thinned out by the other two.
      const int d = std::max({std::abs(g.r - c.r), std::abs(g.g - c.g), std::abs(g.b - c.b)});
      total += d;
      apart += d > 8;
    }
  // Two empty pictures would match perfectly, so at least 289 of the 14400 pixels must show a bar.
  // The mean then catches a slight change of shade everywhere, and the count of at most 28 pixels
  // catches a large error in a small spot.
  EXPECT_GT(drawn, W * H / 50);  // the bars are in the picture
  EXPECT_LT(total / double(W * H), 0.5);
  EXPECT_LE(apart, W * H / 500);  // a few edge pixels at most
}

TEST_F(GlRender, BackdropBehindTheSceneAndShaderUniforms) {
  auto backdrop_shader =
      Shader::from_source("Backdrop",
                          "uniform float strength = 1.0;\n"
                          "@fragment\n"
                          "void fragment() { ALBEDO = vec3(UV.x, 0.0, 1.0 - UV.x) * strength; ALPHA = 1.0; }\n");
  ASSERT_TRUE(backdrop_shader);
  auto* backdrop = root_->emplace_child<BackdropRect>();
  backdrop->material = std::make_shared<ShaderMaterial>(backdrop_shader);
  std::string error;
  auto tint_shader = Shader::from_source("Tint",
                                         "#pragma flags unshaded\n"
                                         "uniform vec3 color_tint = vec3(1.0);\n"
                                         "@fragment\n"
                                         "void fragment() { ALBEDO = color_tint; }\n",
                                         &error);
  ASSERT_TRUE(tint_shader) << error;
  auto tint = std::make_shared<ShaderMaterial>(tint_shader);
  add_box({0, 0, 0}, {2, 2, 2}, tint);
  Image img = draw();
  // Three pixels from the left edge UV.x is about 0.022, which encodes to roughly 41 in sRGB. That
  // is why the weak channel is allowed up to 60 and not held near zero.
  const auto left = img.pixel(3, H / 2), right = img.pixel(W - 4, H / 2);
  EXPECT_GT(left.b, 200);
  EXPECT_LT(left.r, 60);
  EXPECT_GT(right.r, 200);
  EXPECT_LT(right.b, 60);
  const auto mid = at(img, 0, 0);
  EXPECT_GT(mid.r, 240);  // the default tint, white, over the backdrop
  EXPECT_GT(mid.g, 240);
  tint->set_uniform("color_tint", glm::vec3(0, 1, 0));
  // Zero strength makes the backdrop black but still opaque, so blue falls below 10 where the
  // clear colour would show about 77.
  backdrop->material->set_uniform("strength", 0.0f);
  img = draw();
  EXPECT_LT(at(img, 0, 0).r, 10);
  EXPECT_GT(at(img, 0, 0).g, 240);
  EXPECT_LT(img.pixel(3, H / 2).b, 10);
  // A shader that does not compile is reported and its surfaces skipped.
  auto broken = Shader::from_source("Broken", "@fragment\nvoid fragment() { ALBEDO = nonsense; }\n");
  // The shader object is created even though its body names something undefined, because that
  // error only comes up when the surface is drawn. The capture below therefore wraps just the one
  // draw.
  ASSERT_TRUE(broken);
  add_box({-5, 0, 0}, {2, 2, 2}, std::make_shared<ShaderMaterial>(broken));
  {
    LogCapture logs;
    img = draw();
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_NE(logs.lines()[0].message.find("The shader Broken does not compile"), std::string::npos);
  }
  // The black backdrop shows where the broken box would be, and the tinted box is still drawn in
  // the same frame.
  EXPECT_LT(at(img, -5, 0).r, 10);
  EXPECT_GT(at(img, 0, 0).g, 240);
}

TEST_F(GlRender, FilmicToneMappingCompressesWhatLinearClips) {
  auto level = Shader::from_source(
      "Level", "#pragma flags unshaded\nuniform float v = 0.5;\n@fragment\nvoid fragment() { ALBEDO = vec3(v); }\n");
  ASSERT_TRUE(level);
  auto m = std::make_shared<ShaderMaterial>(level);
  add_box({0, 0, 0}, {4, 4, 4}, m);
  // Each call sets the level, curve and white point and then draws a frame, so the results do not
  // depend on the order of the calls.
  auto value = [&](float v, ToneMap mode, float white) {
    m->set_uniform("v", v);
    env_->settings.tone_map = mode;
    env_->settings.white = white;
    return int(draw().pixel(W / 2, H / 2).r);
  };
  EXPECT_NEAR(value(0.5f, ToneMap::Linear, 1), 188, 2);  // sRGB of linear 0.5
  EXPECT_EQ(value(3.0f, ToneMap::Linear, 1), 255);
  const int f_low = value(0.25f, ToneMap::Filmic, 6), f_mid = value(0.5f, ToneMap::Filmic, 6),
            f_high = value(3.0f, ToneMap::Filmic, 6);
  EXPECT_LT(f_low, f_mid);
  EXPECT_LT(f_mid, f_high);
  EXPECT_LT(f_high, 255);  // below white nothing clips
  // Linear mapping gives 188 for this level, so a clear distance from it proves that the curve was
  // really switched.
  EXPECT_GT(std::abs(f_mid - 188), 5);
}

TEST_F(GlRender, MultisamplingSwitchesAtRunTime) {
  // The usual clear colour has a red of about 26, which would count as partial below. On black,
  // only a blended edge falls between 20 and 235.
  env_->settings.clear_color = {0, 0, 0};
  auto* n = add_box({0, 0, 0}, {5, 5, 1}, flat(glm::vec4(1.0f)));
  // The tilt makes the edges cut across pixels. An upright box could line up with the pixel grid
  // and show no partial pixels even with multisampling.
  n->set_rotation({0, 0, 0.5f});
  auto partial_pixels = [&]() {
    const Image img = draw();
    int partial = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int r = img.pixel(x, y).r;
        if (r > 20 && r < 235) ++partial;
      }
    return partial;
  };
  EXPECT_LT(partial_pixels(), 3);
  renderer_->set_msaa(1);
  EXPECT_EQ(renderer_->msaa(), 1);
  EXPECT_GT(partial_pixels(), 20);  // smoothed edges
  renderer_->set_msaa(0);
  EXPECT_LT(partial_pixels(), 3);
}

TEST_F(GlRender, LabelsScreenshotsAndDrawCallsMatchTheNullCount) {
  auto* label = root_->emplace_child<Label3D>();
  label->text = "WAVE";
  label->font_size = 64;
  label->pixel_size = 0.02f;
  label->outline_size = 2;
  Image img = draw();
  int changed = 0;
  // Only the middle half of the picture is searched. At 64 * 0.02 = 1.28 units the text is about
  // 11 pixels high, so the corner sampled afterwards must stay clear.
  for (int y = H / 4; y < 3 * H / 4; ++y)
    for (int x = W / 4; x < 3 * W / 4; ++x)
      if (!is_clear(img.pixel(x, y))) ++changed;
  EXPECT_GT(changed, 40);
  EXPECT_TRUE(is_clear(img.pixel(2, 2)));

  add_box({4, 2, 0}, {1, 1, 1}, flat(glm::vec4(1.0f)));
  auto glass = flat(glm::vec4(1, 1, 1, 0.5f));
  glass->flags.alpha_blend = true;
  add_box({-4, 2, 0}, {1, 1, 1}, glass);
  img = draw();
  const glm::u8vec4 half = at(img, -4, 2);
  EXPECT_FALSE(is_clear(half));
  EXPECT_LT(half.r, 240);  // blended with what lies behind
  NullRenderer null;
  null.render(root_.get(), W, H);
  EXPECT_EQ(renderer_->last_frame_stats().draw_calls, null.last_frame_stats().draw_calls);
  // The four calls are the label with its outline, the solid box, the glass box and the
  // tone-mapping pass.
  EXPECT_EQ(renderer_->last_frame_stats().draw_calls, 4);

  const std::string path = std::string(TAVRIK_BUILD_DIR) + "/render_test_screenshot.png";
  // A file left by an earlier run would satisfy the check below even if nothing were written now.
  std::remove(path.c_str());
  ASSERT_TRUE(renderer_->save_screenshot(path)) << renderer_->last_error();
  std::ifstream in(path, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  // A PNG file starts with one non-text byte followed by these three letters, hence the offset of
  // 1. If the read fails, sig stays zero and the comparison fails.
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}

}  // namespace
}  // namespace engine
