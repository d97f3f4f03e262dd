// The view's build on the null renderer: its progress reports one frame
// apart, what it creates, and the failure texts of missing or broken models.
#include <cstdio>
#include <fstream>

#include "engine/render/Camera3D.h"
#include "engine/render/MultiMeshInstance3D.h"
#include "engine/render/Renderer.h"
#include "game/view/BloodClouds.h"
#include "game/view/ViewSharkModel.h"
#include "tests/game/view/ocean/OceanFixture.h"

namespace tavrik::test {
namespace {

using engine::Vec2;

// The expected list is built by hand: regions count 1 to 6, the eight batched species 7 to 14,
// then 16 and 18, each over 19. Step 15 has no report in the shipped build.
TEST_F(OceanFixture, BuildReportsEachAssetOneFrameApart) {
  build_shipped();
  const CoastData& c = shipped();
  std::vector<std::pair<int, std::string>> expected;
  expected.reserve(8 + c.species.size());
  for (int i = 0; i < 6; ++i) expected.push_back({i + 1, "Opening " + c.regions[size_t(i)].name});
  int k = 7;
  for (const CoastSpeciesRow& s : c.species) {
    // The reef shark is skipped without advancing k, because it is drawn by the hunter models and
    // no fish batch is loaded for it.
    if (s.id != "reef_shark") expected.push_back({k++, "Bringing in " + s.name});
  }
  expected.push_back({16, "Waking the shark"});
  expected.push_back({18, "Filling the coastal waters"});
  ASSERT_EQ(reports_.size(), expected.size());
  for (size_t i = 0; i < reports_.size(); ++i) {
    EXPECT_DOUBLE_EQ(reports_[i].fraction, expected[i].first / 19.0) << i;
    EXPECT_EQ(reports_[i].message, expected[i].second);
    if (i > 0) {
      // The frame is the count run_build raises before each tree step, so a difference of one
      // means the build gave control back exactly once between two reports.
      EXPECT_EQ(reports_[i].frame, reports_[i - 1].frame + 1) << "one frame between reports";
    }
  }
  // What the build made: one batch per species but the reef shark, three hidden hunters.
  int batches = 0;
  for (const OceanView::FishSpecies& s : view_->fish_species()) {
    // The batch is null for the reef shark alone, so code that walks the species has to test the
    // pointer before using it.
    EXPECT_EQ(s.batch == nullptr, s.reef_shark);
    if (!s.batch) continue;
    ++batches;
    EXPECT_EQ(s.batch->multimesh()->instance_count(), 184);
    EXPECT_EQ(s.batch->multimesh()->visible_instance_count(), 0);
    EXPECT_EQ(s.batch->material_override(), view_->fish_material());
  }
  EXPECT_EQ(batches, 8);
  ASSERT_EQ(view_->hunters().size(), 3u);
  for (const ViewSharkModel* h : view_->hunters()) EXPECT_FALSE(h->is_visible());
  ASSERT_NE(view_->camera, nullptr);
  EXPECT_TRUE(view_->camera->is_current());
  EXPECT_FLOAT_EQ(view_->camera->size, 31.0f);
  ASSERT_NE(view_->hero, nullptr);
  EXPECT_NE(view_->hero->skeleton, nullptr);
  // Every baked scene's front lies at z -2.2.
  ASSERT_EQ(view_->scenery()->scenery.size(), 6u);
  EXPECT_LT(view_->scenery()->scenery[0].min_x, 1.0);
  // The baked scenes reach from the start of the coast to about x 840, which is where the streamed
  // chunks take over.
  EXPECT_GT(view_->scenery()->scenery[5].max_x, 839.0);
}

// The view is already in the tree here, but build has not run and there is no camera. The queries
// must answer with empty rectangles and false instead of reading it.
TEST_F(OceanFixture, RectanglesAreEmptyBeforeTheBuild) {
  EXPECT_TRUE(view_->simulation_water_rect().is_zero());
  EXPECT_TRUE(view_->draw_water_rect(3.0).is_zero());
  EXPECT_TRUE(view_->visible_water_rect().is_zero());
  EXPECT_FALSE(view_->is_water_visible({24, -9}));
}

// The preset has to survive until the camera and the blood clouds exist. The particle budget
// already answers 24, while the camera size, 31 * 0.85 = 26.35, can only be checked after the
// build.
TEST_F(OceanFixture, GraphicsAppliedBeforeTheBuildAreKeptAndAppliedByIt) {
  view_->apply_graphics(engine::Json{{"preset", "low"}});
  EXPECT_EQ(view_->camera, nullptr);
  EXPECT_EQ(view_->particle_budget(), 24);
  build_shipped();
  EXPECT_EQ(view_->graphics().preset, "low");
  EXPECT_FLOAT_EQ(view_->camera->size, float(31.0 * 0.85));
  EXPECT_EQ(view_->blood_clouds()->get_cloud_budget(), 8);
}

// One failing build. The hidden text is matched against the end of a path, and the report count
// includes the report for the asset that then fails, since each report comes before its load.
struct BuildFailure {
  std::string hidden;
  std::string model_path;  // the shark's, when not the shipped one
  std::string_view message;
  size_t reports;
};

class OceanBuildFailure : public OceanFixture, public ::testing::WithParamInterface<BuildFailure> {};

TEST_P(OceanBuildFailure, StopsAtTheFirstMissingModelWithItsSentence) {
  SeamFileSystem fs;
  // An empty entry must not be added: each path ends with the empty string, so it would hide all
  // the files.
  if (!GetParam().hidden.empty()) fs.hidden.push_back(GetParam().hidden);
  engine::ScopedFileSystem scoped(fs);
  if (!GetParam().model_path.empty()) view_->shark_model_path = GetParam().model_path;
  const std::optional<bool> ok = run_build(shipped());
  // No value would mean that the build was still running after 60 frames; a failed build has to
  // finish and return false.
  ASSERT_TRUE(ok.has_value());
  EXPECT_FALSE(*ok);
  EXPECT_EQ(view_->load_error, GetParam().message);
  EXPECT_EQ(reports_.size(), GetParam().reports);
}

// The counts follow the loading order: coast_3 is the fourth region, so 4; tang is the fourth
// batched fish, so 6 + 4 = 10; the shark comes after all eight, so 6 + 8 + 1 = 15.
INSTANTIATE_TEST_SUITE_P(Missing, OceanBuildFailure,
                         ::testing::Values(BuildFailure{"art/assets/coast_3.glb", "", OceanView::COAST_MISSING, 4},
                                           BuildFailure{"art/assets/arcade/tang.glb", "", OceanView::FISH_MISSING, 10},
                                           BuildFailure{"", "g1/assets/no_such_shark.glb", OceanView::SHARK_MISSING,
                                                        15}));

// A glTF binary holding one node and no mesh.
std::string meshless_glb() {
  // The text is padded with spaces to a multiple of four bytes below, as glTF requires for its
  // JSON chunk.
  std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"Empty"}]})";
  while (json.size() % 4) json += ' ';
  // Writes the lowest byte first whatever the host's byte order, because glTF binaries are
  // little-endian.
  auto u32 = [](std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
  };
  std::string out = "glTF";
  u32(out, 2);
  // The total length covers the 12-byte file header, the 8-byte chunk header and the padded JSON,
  // so it can only be computed after the padding.
  u32(out, uint32_t(12 + 8 + json.size()));
  u32(out, uint32_t(json.size()));
  out += "JSON";
  return out + json;
}

// The file is found and is well-formed glTF, so this must give the sentence for a fish without a
// mesh and not the one for a missing fish.
TEST_F(OceanFixture, AFishModelWithoutAMeshFailsTheBuild) {
  const std::string path = std::string(TAVRIK_BUILD_DIR) + "/ocean_view_meshless.glb";
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // the build reads it.
  std::ofstream(path, std::ios::binary) << meshless_glb();
  SeamFileSystem fs;
  fs.stand_ins["art/assets/arcade/mackerel.glb"] = path;
  engine::ScopedFileSystem scoped(fs);
  const std::optional<bool> ok = run_build(shipped());
  ASSERT_TRUE(ok.has_value());
  EXPECT_FALSE(*ok);
  EXPECT_EQ(view_->load_error, OceanView::FISH_WITHOUT_MESH);
  std::remove(path.c_str());
}

TEST_F(OceanFixture, ManySpeciesNeverMoveTheProgressBackOrPastOne) {
  engine::Json data = shipped().content;
  engine::Json extra = data["species"]["sardine"];
  SeamFileSystem fs;
  const std::string sardine = "art/assets/arcade/sardine.glb";
  for (int k = 0; k < 6; ++k) {
    const std::string id = "extra_fish_" + std::to_string(k);
    extra["name"] = "Extra " + std::to_string(k);
    data["species"][id] = extra;
    fs.stand_ins["art/assets/arcade/" + id + ".glb"] = std::string(TAVRIK_BUILD_DIR) + "/resources/" + sardine;
  }
  const CoastData crowded = CoastData::from_text(data.dump());
  ASSERT_TRUE(crowded.load_error.empty()) << crowded.load_error;
  engine::ScopedFileSystem scoped(fs);
  const std::optional<bool> ok = run_build(crowded);
  ASSERT_TRUE(ok.has_value());
  ASSERT_TRUE(*ok) << view_->load_error;
  // Equal neighbours are allowed, because species beyond the room left for them have to share a
  // fraction.
  for (size_t i = 1; i < reports_.size(); ++i) EXPECT_GE(reports_[i].fraction, reports_[i - 1].fraction) << i;
  EXPECT_LE(reports_.back().fraction, 1.0);
  // Index 19 is the fourteenth fish. Counting on from 7 would give 20 / 19, past the end, so the
  // progress is held at 15, just below the shark's 16.
  EXPECT_EQ(reports_[6 + 13].message, "Bringing in Extra 5");
  EXPECT_DOUBLE_EQ(reports_[6 + 13].fraction, 15.0 / 19.0);
}

TEST_F(OceanFixture, NullRendererGathersTheBuiltView) {
  build_shipped();
  view_->snap_camera(shark_.position);
  // A step of zero seconds fills the instance data and places the actors without moving time on,
  // so the renderer has a complete picture to gather.
  update(0.0);
  engine::NullRenderer renderer;
  renderer.render(tree_.root(), 1280, 720);
  EXPECT_GT(renderer.last_frame_stats().draw_calls, 3);
  EXPECT_EQ(renderer.last_frame_stats().backdrops, 1);
}

}  // namespace
}  // namespace tavrik::test
