// Guardian and cache art: culling of guardians, lanes, fans, orbs and caches,
// cue placement, joint animation, glow writes, crew smoothing, and what
// happens when a model file is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/data/AssetPaths.h"
#include "game/art/BossArt.h"
#include "engine/core/Log.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/Model.h"
#include "game/model/DepthsContent.h"

namespace tavrik::test {
namespace {

using engine::Rect2;
using engine::Vec2;
namespace fs = std::filesystem;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double DT = 1.0 / 60.0;
// A view of 55 x 31 around the crab's home.
const Rect2 VIEW(200, -40, 55, 31);

// Builds a status with radius 3 and every attack point at pos, so a lane has no length until a
// test moves one of its ends. Ids other than the crab's and the eel's get the kind "angler", even
// an unknown one.
BossStatus status(std::string id, Vec2 pos, BossState state = BossState::Dormant) {
  BossStatus s;
  s.id = std::move(id);
  s.kind = s.id == "barnacle_baron" ? "crab" : s.id == "ironjaw_dredger" ? "eel" : "angler";
  s.pos = pos;
  s.radius = 3.0;
  s.state = state;
  s.attack_from = pos;
  s.attack_end = pos;
  s.weakpoint = pos;
  return s;
}

TreasureArtRow cache(std::string id, Vec2 pos, bool locked, bool collected = false) {
  TreasureArtRow t;
  t.id = std::move(id);
  t.pos = pos;
  t.locked = locked;
  t.collected = collected;
  return t;
}

bool finite(const glm::mat3& m) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

// Each test gets a BossArt of its own, so rigs and read counts start from nothing. The crab's file
// stands for the whole set of generated models; without it the tests are skipped, not failed.
struct BossArtTest : ::testing::Test {
  void SetUp() override {
    if (!fs::exists(engine::asset_path("art/assets/bosses/barnacle_baron.glb"))) GTEST_SKIP() << "models not generated";
  }
  BossArt art;
};

TEST_F(BossArtTest, AGuardianFarOffScreenIsDrawnWithItsLaneWhenTheLaneCrossesTheView) {
  BossStatus s = status("barnacle_baron", {150, -20}, BossState::Charge);
  // The body is 50 left of the view's edge at x = 200, while the lane ends 15 inside it. The arrow
  // starts at attack_from, and its x scale is the lane's length, 215 - 150 = 65.
  s.attack_from = {150, -20};
  s.attack_end = {215, -20};
  s.attack_radius = 1.8;
  art.sync({s}, {}, DT, VIEW, false);
  const auto* rig = art.guardian_rig("barnacle_baron");
  ASSERT_NE(rig, nullptr);
  EXPECT_TRUE(rig->model->is_visible());
  ASSERT_TRUE(rig->arrow->is_visible());
  EXPECT_FLOAT_EQ(rig->arrow->position().x, 150.0f);
  EXPECT_FLOAT_EQ(rig->arrow->position().z, float(BossArt::ARROW_DEPTH));
  EXPECT_NEAR(rig->arrow->scale().x, 65.0, 1e-3);
  EXPECT_NEAR(rig->arrow->scale().y, 1.8 / 0.36, 1e-3);
  EXPECT_FALSE(rig->ring->is_visible());

  // The same guardian with its lane wholly outside the view stays hidden.
  s.attack_end = {160, -20};
  // The lane now ends at x = 160, 40 short of the view. The rig pointer from the first sync is
  // read again, so sync has to update a rig in place.
  art.sync({s}, {}, DT, VIEW, false);
  EXPECT_FALSE(rig->model->is_visible());
  EXPECT_FALSE(rig->arrow->is_visible());
}

TEST_F(BossArtTest, AnAnglerBeyondTheEdgeShowsTheOrbFanOfItsPhase) {
  // 20 units left of the view's edge: the fan still reaches in.
  BossStatus s = status("lantern_leviathan", {VIEW.left - 20.0, -20}, BossState::OrbWindup);
  // The fan points along +x. An arrow begins 0.7 * 3 = 2.1 from the centre and is 21 long, so from
  // x = 180 one flying straight along the heading ends at 203.1, just inside the view that begins
  // at 200.
  s.heading = 0.0;
  s.phase = 1;
  art.sync({s}, {}, DT, VIEW, false);
  const auto* rig = art.guardian_rig("lantern_leviathan");
  ASSERT_NE(rig, nullptr);
  EXPECT_TRUE(rig->model->is_visible());
  int shown = 0;
  for (auto* f : rig->fan) shown += f->is_visible();
  EXPECT_EQ(shown, 3);
  // The first arrow starts 0.7 x radius out along heading - 0.42 and flies 21.
  const glm::vec3 p = rig->fan[0]->position();
  EXPECT_NEAR(p.x, s.pos.x + 2.1 * std::cos(-0.42), 1e-4);
  EXPECT_NEAR(p.y, s.pos.y + 2.1 * std::sin(-0.42), 1e-4);
  EXPECT_NEAR(rig->fan[0]->scale().x, 21.0, 1e-3);

  s.phase = 2;
  art.sync({s}, {}, DT, VIEW, false);
  shown = 0;
  for (auto* f : rig->fan) shown += f->is_visible();
  EXPECT_EQ(shown, 5);

  // Out of the fan's reach it is not drawn.
  s.pos = {VIEW.left - 40.0, -20};
  // From x = 160 the same reach ends at 183.1, short of 200.
  art.sync({s}, {}, DT, VIEW, false);
  EXPECT_FALSE(rig->model->is_visible());
}

TEST_F(BossArtTest, DefeatedAndNeverSeenGuardiansMakeNoRigAndLoadNothing) {
  // Three reasons to stay out: defeated though in view, alive but far to the right of the view,
  // and an unknown id. The last one is in view and has a usable kind, so the id alone rules it
  // out.
  art.sync({status("barnacle_baron", {224, -20}, BossState::Defeated), status("ironjaw_dredger", {594, -29}),
            status("unknown_guardian", {224, -20})},
           {}, DT, VIEW, false);
  EXPECT_EQ(art.guardian_rig("barnacle_baron"), nullptr);
  EXPECT_EQ(art.guardian_rig("ironjaw_dredger"), nullptr);
  EXPECT_EQ(art.shelf().read_count(), 0u);
  EXPECT_EQ(art.child_count(), BossArt().child_count());  // the empty batch holders only

  // Once shown, a rig that leaves the list is hidden with all its cues.
  BossStatus slam = status("barnacle_baron", {224, -20}, BossState::Slam);
  slam.vulnerable = true;
  art.sync({slam}, {}, DT, VIEW, false);
  const auto* rig = art.guardian_rig("barnacle_baron");
  ASSERT_NE(rig, nullptr);
  EXPECT_TRUE(rig->ring->is_visible() && rig->weak_cue->is_visible());
  // The rig is hidden, not freed, so the pointer taken above can still be read.
  art.sync({}, {}, DT, VIEW, false);
  EXPECT_FALSE(rig->model->is_visible() || rig->ring->is_visible() || rig->weak_cue->is_visible());
}

TEST_F(BossArtTest, AtMostTwentyFourOrbsAreDrawnAndOnlyThoseInView) {
  std::vector<BossOrb> orbs(30);
  for (size_t i = 0; i < orbs.size(); ++i) orbs[i].pos = {205.0 + double(i), -20};
  BossOrb outside;
  outside.pos = {VIEW.right() + 1.5, -20};
  // Put first to show that a skipped orb uses up no slot: slot 0 has to go to the orb at 205. The
  // other 30, at 205 to 234, are all in view, so it is the cap that stops at 24.
  orbs.insert(orbs.begin(), outside);
  art.sync({}, orbs, DT, VIEW, false);
  EXPECT_EQ(art.orbs_shown(), 24u);
  EXPECT_EQ(art.orb_pool_size(), 24u);
  EXPECT_FLOAT_EQ(art.orb(0)->position().x, 205.0f);  // the one outside was skipped
  EXPECT_NEAR(art.orb(0)->scale().x, 0.55 / 0.5, 1e-5);
  // These are the outside orb and the ones at 205 and 206, so two slots are filled. The rest of
  // the pool is hidden but kept.
  art.sync({}, std::vector<BossOrb>(orbs.begin(), orbs.begin() + 3), DT, VIEW, false);
  EXPECT_EQ(art.orbs_shown(), 2u);
  EXPECT_TRUE(art.orb(1)->is_visible());
  EXPECT_FALSE(art.orb(2)->is_visible());
  EXPECT_EQ(art.orb_pool_size(), 24u);
}

TEST_F(BossArtTest, CachesShowTheirLockAndHideWhenCollected) {
  const Vec2 at{220, -30};
  art.sync({}, {}, 0.05, VIEW, false, {cache("baron_seal", at, true), cache("not_a_cache", at, false)});
  EXPECT_EQ(art.cache_rig("lantern_prism"), nullptr);
  const auto* rig = art.cache_rig("baron_seal");
  ASSERT_TRUE(rig && rig->lid && rig->crystal);
  EXPECT_TRUE(rig->model->is_visible());
  EXPECT_NEAR(rig->lid->rotation().x, -0.12, 1e-5);
  EXPECT_FALSE(rig->crystal->is_visible());
  ASSERT_FALSE(rig->glow.empty());
  EXPECT_FLOAT_EQ(rig->glow[0]->emission_energy, 0.1f);

  art.sync({}, {}, 0.05, VIEW, false, {cache("baron_seal", at, false)});
  // One step of 0.05 takes the lid all the way from -0.12 to -0.8, so the angle is set outright,
  // not eased.
  EXPECT_NEAR(rig->lid->rotation().x, -0.8, 1e-5);
  EXPECT_TRUE(rig->crystal->is_visible());
  // The crystal bobs around 0.53 by up to 0.065; at a clock of 0.1, for example, it would be at
  // about 0.541. With the flag set in the next sync it rests at 0.45 whatever the clock says.
  EXPECT_NEAR(rig->crystal->position().y, 0.53 + 0.065 * std::sin(1.7 * art.clock()), 1e-5);
  EXPECT_FLOAT_EQ(rig->glow[0]->emission_energy, 0.6f);
  art.sync({}, {}, 0.05, VIEW, true, {cache("baron_seal", at, false)});
  EXPECT_NEAR(rig->crystal->position().y, 0.45, 1e-6);

  art.sync({}, {}, DT, VIEW, false, {cache("baron_seal", at, false, true)});
  EXPECT_FALSE(rig->model->is_visible());
  art.sync({}, {}, DT, VIEW, false, {});
  EXPECT_FALSE(rig->model->is_visible());
}

TEST_F(BossArtTest, JointsFollowTheStateAndGlowIsWrittenOnlyOnChange) {
  BossStatus s = status("barnacle_baron", {224, -20}, BossState::Windup);
  art.sync({s}, {}, DT, VIEW, false);
  const auto* rig = art.guardian_rig("barnacle_baron");
  ASSERT_TRUE(rig && rig->jaw && rig->claw_near && rig->legs_far[3]);
  // A single tick gives the full joint angles, here and again after the change to Charge, so poses
  // are not blended over time.
  EXPECT_NEAR(rig->jaw->rotation().z, -0.19, 1e-5);
  EXPECT_NEAR(rig->claw_near->rotation().z, 0.45, 1e-5);
  EXPECT_NEAR(rig->claw_far->rotation().z, 0.51, 1e-5);
  s.state = BossState::Charge;
  art.sync({s}, {}, DT, VIEW, false);
  EXPECT_NEAR(rig->jaw->rotation().z, -0.42, 1e-5);
  EXPECT_NEAR(rig->claw_near->rotation().z, -0.2, 1e-5);
  const float leg_before = rig->legs_near[0]->rotation().z;
  // The state is unchanged, so only the passing of time moves the leg. Near and far legs swing in
  // opposite directions.
  art.sync({s}, {}, 0.05, VIEW, false);
  EXPECT_NE(rig->legs_near[0]->rotation().z, leg_before);
  EXPECT_NEAR(rig->legs_far[0]->rotation().z, -rig->legs_near[0]->rotation().z, 1e-6);

  // The guardian's glow meshes glow: dim, then bright while it can be bitten.
  ASSERT_FALSE(rig->glow.empty());
  EXPECT_FLOAT_EQ(rig->glow[0]->emission_energy, 0.13f);
  s.vulnerable = true;
  art.sync({s}, {}, DT, VIEW, false);
  EXPECT_FLOAT_EQ(rig->glow[0]->emission_energy, 0.85f);
  // To pass, sync must not compare against the material's current value; doing so would put 0.85
  // back here.
  rig->glow[0]->emission_energy = 0.3f;  // an outside write is not fought every tick
  art.sync({s}, {}, DT, VIEW, false);
  EXPECT_FLOAT_EQ(rig->glow[0]->emission_energy, 0.3f);
}

TEST_F(BossArtTest, CueMaterialsAreCopiesOfTheirOwnAndTheFileStaysUntouched) {
  BossStatus crab = status("barnacle_baron", {224, -20}, BossState::SlamWindup);
  BossStatus eel = status("ironjaw_dredger", {240, -20}, BossState::SlamWindup);
  // The two ends of the telegraph give energies of 1.0 and 0.4. If both rings shared one material,
  // the later write would show on both and one of the checks below would fail.
  crab.telegraph = 1.0;
  eel.telegraph = 0.0;
  art.sync({crab, eel}, {}, DT, VIEW, false);
  const auto* a = art.guardian_rig("barnacle_baron");
  const auto* b = art.guardian_rig("ironjaw_dredger");
  ASSERT_TRUE(a && b && !a->ring_glow.empty() && !b->ring_glow.empty());
  EXPECT_NE(a->ring_glow[0], b->ring_glow[0]);
  EXPECT_FLOAT_EQ(a->ring_glow[0]->emission_energy, 1.0f);
  EXPECT_FLOAT_EQ(b->ring_glow[0]->emission_energy, 0.4f);
  EXPECT_TRUE(a->ring_glow[0]->flags.unshaded);
  // The model as the shelf holds it: emission must have been switched on in the cue's copy, not in
  // this material.
  engine::Model* ring = art.shelf().model("art/assets/bosses/danger_ring.glb");
  ASSERT_TRUE(ring && !ring->materials().empty());
  auto* file_material = static_cast<engine::StandardMaterial*>(ring->materials()[0].get());
  EXPECT_FALSE(file_material->emission_enabled);
  // Only meshes named with "glow" glow on the guardian itself.
  engine::for_each_node_of<engine::MeshInstance3D>(a->model, [&](engine::MeshInstance3D* m) {
    // Surfaces without an override are passed over; on the others emission must be on exactly
    // where the mesh's name asks for it.
    for (size_t s = 0; s < m->surface_override_count(); ++s) {
      auto mat = std::static_pointer_cast<engine::StandardMaterial>(m->surface_override_material(s));
      if (mat) {
        EXPECT_EQ(mat->emission_enabled, art::is_glow_name(m->name())) << m->name();
      }
    }
  });
  EXPECT_TRUE(art::is_glow_name("Core_glow"));
  EXPECT_FALSE(art::is_glow_name("Core_Glow"));
}

TEST_F(BossArtTest, HeadingsAndPointsThatAreNotFiniteGiveADefinedPose) {
  BossStatus s = status("ironjaw_dredger", {224, -20});
  s.heading = NaN;
  // An empty view does not cull: the rigs in this test are made and posed although nothing could
  // lie inside it.
  art.sync({s}, {}, DT, Rect2(), false);
  const auto* rig = art.guardian_rig("ironjaw_dredger");
  ASSERT_NE(rig, nullptr);
  EXPECT_TRUE(finite(rig->model->basis()));
  EXPECT_NEAR(rig->model->basis()[0].x, 1.0, 1e-6);  // faces +x
  // Facing left with the nose up; the crab pitches at 0.28 of it.
  s.heading = engine::PI - 0.5;
  s.pos = {NaN, 3};
  art.sync({s}, {}, DT, Rect2(), false);
  // One bad coordinate drops the whole point: y was 3, yet x and y both become 0.
  EXPECT_EQ(rig->model->position(), glm::vec3(0, 0, float(BossArt::GUARDIAN_DEPTH)));
  const glm::vec3 nose = rig->model->basis() * glm::vec3(1, 0, 0);
  EXPECT_NEAR(nose.x, -std::cos(0.5), 1e-5);
  EXPECT_NEAR(nose.y, std::sin(0.5), 1e-5);
  BossStatus crab = status("barnacle_baron", {224, -20});
  crab.heading = 1.0;
  art.sync({crab}, {}, DT, Rect2(), false);
  const glm::vec3 crab_nose = art.guardian_rig("barnacle_baron")->model->basis() * glm::vec3(1, 0, 0);
  EXPECT_NEAR(std::atan2(crab_nose.y, crab_nose.x), 0.28, 1e-5);
}

TEST_F(BossArtTest, OnACrewClientAStateChangeJumpsToTheReceivedPosition) {
  BossStatus s = status("barnacle_baron", {224, -20}, BossState::Dormant);
  art.set_network_frame(true, 1, 0.0, DT);
  art.sync({s}, {}, DT, VIEW, false);
  s.pos = {227, -20};  // three units on, in the same state: it blends
  art.set_network_frame(true, 2, 0.02, DT);
  art.sync({s}, {}, DT, VIEW, false);
  const auto* rig = art.guardian_rig("barnacle_baron");
  EXPECT_GT(rig->model->position().x, 224.0f);
  EXPECT_LT(rig->model->position().x, 227.0f);
  // A blend would leave the model short of 229, as it did with 227 above; the new state must put
  // it there exactly.
  s.pos = {229, -20};
  s.state = BossState::Windup;  // a new state starts afresh
  s.attack_end = {240, -20};
  art.set_network_frame(true, 3, 0.02, DT);
  art.sync({s}, {}, DT, VIEW, false);
  EXPECT_FLOAT_EQ(rig->model->position().x, 229.0f);
  // Cues come from the status, never from the smoothed pose.
  EXPECT_FLOAT_EQ(rig->arrow->position().x, 224.0f);
}

TEST_F(BossArtTest, AMissingCueModelKeepsEveryGuardianOutAndIsLoggedOnce) {
  const fs::path root = fs::path(::testing::TempDir()) / "boss_art_missing";
  // Clears what a run that stopped early may have left; copy_file below fails on a file that
  // already exists.
  fs::remove_all(root);
  fs::create_directories(root / "art/assets/bosses");
  for (const auto& entry :
       fs::directory_iterator(fs::path(engine::asset_path("art/assets/bosses/charge_cue.glb")).parent_path()))
    if (entry.path().filename() != "danger_ring.glb")
      fs::copy_file(entry.path(), root / "art/assets/bosses" / entry.path().filename());
  // Has to be set before the first sync, because the models are read during sync.
  art.shelf().root_override = root.string();

  engine::LogCapture log;
  BossStatus s = status("barnacle_baron", {224, -20});
  // Five syncs with two guardians give ten chances to report the one missing file, so the failure
  // must be remembered for the log to hold a single error.
  for (int i = 0; i < 5; ++i) art.sync({s, status("ironjaw_dredger", {230, -20})}, {}, DT, VIEW, false);
  EXPECT_EQ(art.guardian_rig("barnacle_baron"), nullptr);
  EXPECT_EQ(art.guardian_rig("ironjaw_dredger"), nullptr);
  EXPECT_TRUE(art.guardian_failed("barnacle_baron"));
  EXPECT_EQ(log.count(engine::LogLevel::Error), 1u);
  EXPECT_TRUE(log.contains("Vadodidud artwork is missing: danger_ring.glb", engine::LogLevel::Error));
  EXPECT_EQ(art.child_count(), BossArt().child_count());  // nothing half-made is left behind
  // A failed model is not looked for again: one more sync must add no reads.
  const size_t reads = art.shelf().read_count();
  art.sync({s}, {}, DT, VIEW, false);
  EXPECT_EQ(art.shelf().read_count(), reads);
  // Orbs and caches still draw.
  BossOrb orb;
  orb.pos = {224, -20};
  art.sync({s}, {orb}, DT, VIEW, false, {cache(DepthsContent::TREASURES()[0].id, {224, -20}, false)});
  EXPECT_EQ(art.orbs_shown(), 1u);
  EXPECT_NE(art.cache_rig(DepthsContent::TREASURES()[0].id), nullptr);
  fs::remove_all(root);
}

}  // namespace
}  // namespace tavrik::test
