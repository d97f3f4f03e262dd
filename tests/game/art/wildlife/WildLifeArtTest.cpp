// Wildlife art: which actors are drawn (culling, the 80 nearest, lanes and
// ropes reaching into view), rig pooling by kind, orientation, joint
// animation, projectiles, crew smoothing and missing model files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/data/AssetPaths.h"
#include "game/art/WildLifeArt.h"
#include "engine/core/Log.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/MultiMesh.h"
#include "engine/render/MultiMeshInstance3D.h"
#include "engine/render/Transform3D.h"

namespace tavrik::test {
namespace {

using engine::Rect2;
using engine::Vec2;
namespace fs = std::filesystem;

constexpr double DT = 1.0 / 60.0;
const Rect2 VIEW(0, -15, 55, 31);  // centre (27.5, 0.5)

WildlifeActor actor(std::string_view kind, std::string id, Vec2 pos) {
  WildlifeActor a;
  const SpeciesRow* row = WildLifeContent::find_species(kind);
  a.kind = row ? row->id : kind;
  a.species = row ? int64_t(row - WildLifeContent::SPECIES.data()) : -1;
  a.id = std::move(id);
  a.pos = pos;
  a.hostile = row && row->hostile();
  return a;
}

WildlifeShot shot(AttackKind kind, Vec2 pos) {
  WildlifeShot s;
  s.kind = kind;
  s.pos = pos;
  s.radius = 0.65;
  return s;
}

struct WildLifeArtTest : ::testing::Test {
  void SetUp() override {
    if (!fs::exists(engine::asset_path("art/assets/wildlife/gull.glb"))) GTEST_SKIP() << "models not generated";
  }
  const WildLifeArt::Rig* drawn(std::string_view id) const {
    const auto* rig = art.rig_for(id);
    return rig && rig->root->is_visible() ? rig : nullptr;
  }
  WildLifeArt art;
};

TEST_F(WildLifeArtTest, BeyondEightyTheNearestAreDrawnWithHostilesRankedCloser) {
  std::vector<WildlifeActor> actors;
  actors.reserve(91);
  // 90 gulls spread out from the centre, one unit apart.
  for (int i = 0; i < 90; ++i) actors.push_back(actor("gull", "g" + std::to_string(i), {27.5 + 0.3 * i, 0.5}));
  // A hostile squid at 26 units counts as about 15.4: ahead of the gulls from 15.4 on.
  actors.push_back(actor("squid", "squid", {27.5 + 26.0, 0.5}));
  art.sync(actors, {}, DT, VIEW, false);
  EXPECT_EQ(art.actors_drawn(), 80u);
  EXPECT_NE(drawn("squid"), nullptr);
  EXPECT_NE(drawn("g0"), nullptr);
  EXPECT_NE(drawn("g78"), nullptr);
  EXPECT_EQ(drawn("g79"), nullptr);
  EXPECT_EQ(art.rigs_alive(), 80u);

  // Fewer actors: the rest go to the free list, hidden, and are reused by kind.
  actors.resize(10);
  art.sync(actors, {}, DT, VIEW, false);
  EXPECT_EQ(art.actors_drawn(), 10u);
  EXPECT_EQ(art.rigs_free(), 70u);
  EXPECT_EQ(drawn("squid"), nullptr);
  actors.push_back(actor("squid", "squid2", {30, 0}));
  art.sync(actors, {}, DT, VIEW, false);
  EXPECT_EQ(art.rigs_alive(), 80u);  // the free squid rig was taken again
}

TEST_F(WildLifeArtTest, AnOffScreenAttackerIsDrawnWithItsLaneCrossingTheView) {
  WildlifeActor a = actor("barracuda", "b", {-12, 0});
  a.state = ActorState::Windup;
  a.attack_from = a.pos;
  a.attack_end = {5, 0};
  art.sync({a}, {}, DT, VIEW, false);
  ASSERT_NE(drawn("b"), nullptr);
  ASSERT_EQ(art.lanes_drawn(), 1u);
  EXPECT_TRUE(art.lane(0)->is_visible());
  EXPECT_NEAR(art.lane(0)->scale().x, 17.0, 1e-4);
  EXPECT_NEAR(art.lane(0)->scale().y, 0.45, 1e-5);
  EXPECT_FLOAT_EQ(art.lane(0)->position().z, float(WildLifeArt::LANE_DEPTH));
  // Out of the windup the lane is hidden; the attacker itself is off screen.
  a.state = ActorState::Recover;
  art.sync({a}, {}, DT, VIEW, false);
  EXPECT_EQ(drawn("b"), nullptr);
  EXPECT_FALSE(art.lane(0)->is_visible());
}

TEST_F(WildLifeArtTest, ASkierWhoseTowBreaksTakesASwimmerRig) {
  WildlifeActor skier = actor("skier", "s", {20, 0});
  skier.heading = 0.0;
  skier.tow_from = Vec2{27, 0};
  art.sync({skier}, {}, DT, VIEW, false);
  const auto* rig = drawn("s");
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(WildLifeContent::SPECIES[rig->kind].id, "skier");
  ASSERT_EQ(art.ropes_drawn(), 1u);
  // The rope runs from just ahead of the skier's hands to the boat.
  EXPECT_FLOAT_EQ(art.rope(0)->position().x, 20.2f);
  EXPECT_FLOAT_EQ(art.rope(0)->position().y, 0.15f);
  EXPECT_FLOAT_EQ(art.rope(0)->position().z, float(WildLifeArt::ROPE_DEPTH));

  skier.tow_from = Vec2{20.3, 0.2};  // within 0.5: no rope
  art.sync({skier}, {}, DT, VIEW, false);
  EXPECT_EQ(art.ropes_drawn(), 0u);
  EXPECT_FALSE(art.rope(0)->is_visible());

  WildlifeActor swimmer = actor("swimmer", "s", {20, 0});
  art.sync({swimmer}, {}, DT, VIEW, false);
  rig = drawn("s");
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(WildLifeContent::SPECIES[rig->kind].id, "swimmer");
  EXPECT_EQ(art.rigs_free(), 1u);
}

TEST_F(WildLifeArtTest, CrewSmoothingWidensTheCullByFourUnits) {
  const double r = WildLifeArt::model_radius("turtle");
  EXPECT_DOUBLE_EQ(r, 1.82);
  const WildlifeActor a = actor("turtle", "t", {VIEW.right() + r + 3.0, 0});
  art.sync({a}, {}, DT, VIEW, false);
  EXPECT_EQ(drawn("t"), nullptr);
  art.set_network_frame(true, 1, 0.0, DT);
  art.sync({a}, {}, DT, VIEW, false);
  EXPECT_NE(drawn("t"), nullptr);
  EXPECT_EQ(art.motion().row_count(), 1u);
  // A kind outside the catalogue, or an empty id, is never drawn.
  art.sync({actor("dragon", "d", {10, 0}), actor("gull", "", {10, 0})}, {}, DT, VIEW, false);
  EXPECT_EQ(art.actors_drawn(), 0u);
}

TEST_F(WildLifeArtTest, OrientationFollowsTheHeadingByKind) {
  WildlifeActor fish = actor("barracuda", "f", {10, 0});
  fish.heading = engine::PI - 0.4;  // up and to the left
  WildlifeActor person = actor("beachgoer", "p", {12, 4});
  person.heading = engine::PI - 0.4;
  WildlifeActor swimmer = actor("swimmer", "sw", {14, -1});
  swimmer.heading = 0.0;
  WildlifeActor still = actor("gull", "z", {16, 4});
  still.heading = std::numeric_limits<double>::quiet_NaN();
  still.scale = 9.0;
  art.sync({fish, person, swimmer, still}, {}, DT, VIEW, false);
  const glm::vec3 nose = drawn("f")->root->basis() * glm::vec3(1, 0, 0);
  EXPECT_NEAR(nose.x, -std::cos(0.4), 1e-5);
  EXPECT_NEAR(nose.y, std::sin(0.4), 1e-5);
  const glm::vec3 facing = drawn("p")->root->basis() * glm::vec3(1, 0, 0);
  EXPECT_NEAR(facing.x, -1.0, 1e-5);  // upright: no pitch
  EXPECT_NEAR(facing.y, 0.0, 1e-5);
  const glm::vec3 head = drawn("sw")->root->basis() * glm::vec3(0, 1, 0);
  EXPECT_NEAR(head.x, 1.0, 1e-5);  // lying along the heading, head first
  const glm::mat3 b = drawn("z")->root->basis();
  EXPECT_NEAR(b[0].x, 3.5, 1e-5);  // faces +x, scale held at 3.5
  EXPECT_EQ(drawn("z")->root->position(), glm::vec3(16, 4, float(WildLifeArt::ACTOR_DEPTH)));
}

TEST_F(WildLifeArtTest, LimbsAndWingsMoveAndReducedEffectsSoftenThem) {
  WildlifeActor gull = actor("gull", "g", {10, 4});
  WildlifeActor jogger = actor("jogger_man", "j", {14, 4});
  WildlifeActor octopus = actor("octopus", "o", {20, -4});
  art.sync({gull, jogger, octopus}, {}, 0.1, VIEW, false);
  const auto* g = drawn("g");
  ASSERT_TRUE(g && g->joints[WildLifeArt::WingNear] && g->joints[WildLifeArt::WingFar]);
  const double phase = art.clock() * 2.4;
  const float flap = g->joints[WildLifeArt::WingNear]->rotation().x;
  EXPECT_NEAR(flap, std::sin(phase * 1.6) * 0.7, 1e-5);
  // The far wing is the near one turned half a turn: its span points away from the camera.
  const glm::mat3 far = g->joints[WildLifeArt::WingFar]->basis();
  const glm::mat3 want = engine::basis_from_euler({float(engine::PI) - flap, 0.0f, -0.08f});
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(glm::length(far[c] - want[c]), 0.0, 1e-5);
  EXPECT_NEAR(g->joints[WildLifeArt::Tail]->rotation().y, std::sin(1.3 * phase) * 0.23, 1e-5);
  // An adult standing still barely moves its arms and not its legs.
  const auto* j = drawn("j");
  ASSERT_TRUE(j && j->joints[WildLifeArt::ArmLeft]);
  EXPECT_NEAR(j->joints[WildLifeArt::ArmLeft]->rotation().z, std::sin(phase) * 0.35 * 0.12, 1e-5);
  EXPECT_NEAR(j->joints[WildLifeArt::LegLeft]->rotation().z, 0.0, 1e-6);
  const auto* o = drawn("o");
  ASSERT_TRUE(o && o->joints[WildLifeArt::Tentacle7]);
  EXPECT_NEAR(o->joints[WildLifeArt::Tentacle7]->rotation().z, std::sin(phase * 0.75 + 4.9) * 0.2, 1e-5);

  art.sync({gull}, {}, 0.0, VIEW, true);
  EXPECT_NEAR(g->joints[WildLifeArt::WingNear]->rotation().x, std::sin(phase * 1.6) * 0.7 * 0.6, 1e-5);
}

TEST_F(WildLifeArtTest, TwentyFourProjectilesInListOrderAndOrbsSpinUnlessReduced) {
  std::vector<WildlifeShot> shots;
  shots.push_back(shot(AttackKind::Ink, {200, 0}));  // out of view
  for (int i = 0; i < 25; ++i) shots.push_back(shot(i == 0 ? AttackKind::Orb : AttackKind::Harpoon, {1.0 + i, 0}));
  shots[1].heading = 0.5;
  art.sync({}, shots, 0.1, VIEW, false);
  EXPECT_EQ(art.projectiles_drawn(), 24u);
  EXPECT_FLOAT_EQ(art.projectile(0)->position().x, 1.0f);
  EXPECT_FLOAT_EQ(art.projectile(23)->position().x, 24.0f);
  EXPECT_EQ(art.projectile(24), nullptr);
  const glm::vec3 x0 = art.projectile(0)->basis() * glm::vec3(1, 0, 0);
  EXPECT_NEAR(std::atan2(x0.y, x0.x), 0.5 + art.clock() * 0.8, 1e-5);
  EXPECT_NEAR(glm::length(x0), 0.65 / 0.34, 1e-4);
  art.sync({}, shots, 0.1, VIEW, true);
  const glm::vec3 x1 = art.projectile(0)->basis() * glm::vec3(1, 0, 0);
  EXPECT_NEAR(std::atan2(x1.y, x1.x), 0.5, 1e-5);
  // A slot whose kind changes takes the new kind's model.
  shots.erase(shots.begin() + 1);
  art.sync({}, shots, DT, VIEW, false);
  EXPECT_NEAR(glm::length(art.projectile(0)->basis() * glm::vec3(1, 0, 0)), 1.0, 1e-5);  // a harpoon
  art.sync({}, {}, DT, VIEW, false);
  EXPECT_FALSE(art.projectile(0)->is_visible());
}

TEST_F(WildLifeArtTest, AMissingKindModelIsLoggedOnceAndTheOthersDraw) {
  const fs::path root = fs::path(::testing::TempDir()) / "wildlife_art_missing";
  fs::remove_all(root);
  fs::create_directories(root / "art/assets/wildlife");
  fs::copy_file(engine::asset_path("art/assets/wildlife/gull.glb"), root / "art/assets/wildlife/gull.glb");
  art.shelf().root_override = root.string();
  engine::LogCapture log;
  for (int i = 0; i < 4; ++i)
    art.sync({actor("pelican", "p", {10, 4}), actor("gull", "g", {12, 4})}, {shot(AttackKind::Ink, {5, 0})}, DT, VIEW,
             false);
  EXPECT_EQ(drawn("p"), nullptr);
  EXPECT_NE(drawn("g"), nullptr);
  EXPECT_EQ(art.projectiles_drawn(), 0u);
  EXPECT_EQ(log.count(engine::LogLevel::Error), 2u);
  EXPECT_TRUE(log.contains("Rire Ravav artwork is missing: pelican.glb", engine::LogLevel::Error));
  EXPECT_TRUE(log.contains("Rire Ravav artwork is missing: projectile_ink.glb", engine::LogLevel::Error));
  fs::remove_all(root);
}

TEST_F(WildLifeArtTest, NinetySixRigsAtMostAndNoneTakenWhileAllAreShown) {
  // 80 gulls shown, then 80 pelicans: 16 new rigs, then gull rigs are deleted for room.
  std::vector<WildlifeActor> gulls, pelicans;
  for (int i = 0; i < 80; ++i) gulls.push_back(actor("gull", "g" + std::to_string(i), {10, 0}));
  for (int i = 0; i < 80; ++i) pelicans.push_back(actor("pelican", "p" + std::to_string(i), {10, 0}));
  art.sync(gulls, {}, DT, VIEW, false);
  art.sync(pelicans, {}, DT, VIEW, false);
  EXPECT_EQ(art.actors_drawn(), 80u);
  EXPECT_EQ(art.rigs_alive(), 96u);
  EXPECT_EQ(art.rigs_free(), 16u);
  EXPECT_EQ(art.feast_look().registered_count(), 96u);
}

}  // namespace
}  // namespace tavrik::test

namespace tavrik::test {
namespace {

// Every drawn vertex position, as the merged batches draw them, in order.
std::vector<glm::vec3> batch_points(const art::PartBatches& batches) {
  std::vector<glm::vec3> out;
  for (size_t b = 0; b < batches.batch_count(); ++b)
    for (const engine::Vertex& v : batches.posed_vertices(b)) out.push_back(v.position);
  return out;
}

void sort_points(std::vector<glm::vec3>& points) {
  std::sort(points.begin(), points.end(), [](const glm::vec3& a, const glm::vec3& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
  });
}

TEST_F(WildLifeArtTest, PartsOfAllActorsDrawInSharedBatchesAtTheirAnimatedPose) {
  std::vector<WildlifeActor> actors;
  for (int i = 0; i < 6; ++i) {
    actors.push_back(actor("gull", "g" + std::to_string(i), {4.0 + 6.0 * i, 3}));
    actors.back().heading = i % 2 ? engine::PI : 0.3;
    actors.push_back(actor("jogger_man", "j" + std::to_string(i), {4.0 + 6.0 * i, -6}));
    actors.back().velocity = {3, 0};
  }
  actors.push_back(actor("octopus", "o", {20, -12}));
  actors.back().scale = 1.6;
  for (int frame = 0; frame < 3; ++frame) art.sync(actors, {}, 0.2, VIEW, false);

  // One draw per material, whatever the number and the shapes of the actors:
  // half the actors give the same batches.
  const size_t batches = art.bodies().batches_drawn();
  EXPECT_LE(batches, 2u);
  std::vector<WildlifeActor> fewer(actors.begin(), actors.begin() + 6);
  fewer.push_back(actors.back());
  art.sync(fewer, {}, 0.2, VIEW, false);
  EXPECT_EQ(art.bodies().batches_drawn(), batches);
  art.sync(actors, {}, 0.2, VIEW, false);

  // Each vertex sits where the rig's own mesh node puts it: root, pivots and
  // joint turns composed as the node tree composes them.
  std::vector<glm::vec3> expected;
  size_t normals_checked = 0;
  for (const WildlifeActor& a : actors) {
    const auto* rig = drawn(a.id);
    ASSERT_NE(rig, nullptr);
    engine::for_each_node_of<engine::MeshInstance3D>(rig->root, [&](engine::MeshInstance3D* m) {
      if (!m->mesh()) return;
      const engine::Transform3D t = m->global_transform();
      for (const engine::Surface& s : m->mesh()->surfaces()) {
        if (s.indices.empty())
          for (const engine::Vertex& v : s.vertices) expected.push_back(t.xform(v.position));
        else
          for (uint32_t i : s.indices) expected.push_back(t.xform(s.vertices[i].position));
      }
    });
  }
  std::vector<glm::vec3> got = batch_points(art.bodies());
  ASSERT_EQ(got.size(), expected.size());
  sort_points(got);
  sort_points(expected);
  float worst = 0.0f;
  for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, glm::length(got[i] - expected[i]));
  EXPECT_LT(worst, 1e-3f);
  // Normals turn with their part: every drawn normal of the turned octopus
  // (scaled 1.6) is its source normal through the part's basis.
  const auto* octopus = drawn("o");
  ASSERT_NE(octopus, nullptr);
  engine::for_each_node_of<engine::MeshInstance3D>(octopus->root, [&](engine::MeshInstance3D* m) {
    if (!m->mesh() || normals_checked) return;
    const engine::Transform3D t = m->global_transform();
    const engine::Surface& s = m->mesh()->surface(0);
    const engine::Vertex& first = s.indices.empty() ? s.vertices[0] : s.vertices[s.indices[0]];
    const glm::vec3 p = t.xform(first.position);
    for (size_t b = 0; b < art.bodies().batch_count(); ++b)
      for (const engine::Vertex& v : art.bodies().posed_vertices(b))
        if (glm::length(v.position - p) < 1e-4f && glm::length(v.normal - t.basis * first.normal) < 1e-4f)
          ++normals_checked;
  });
  EXPECT_GT(normals_checked, 0u);

  // A rig that is not drawn leaves the batches.
  actors.pop_back();
  art.sync(actors, {}, 0.2, VIEW, false);
  EXPECT_LT(batch_points(art.bodies()).size(), got.size());

  // The feast look swaps every body batch's material, and only those.
  art.set_feast_active(true);
  for (size_t b = 0; b < art.bodies().batch_count(); ++b)
    EXPECT_EQ(art.bodies().batch(b)->material_override(), art.feast_look().material());
  art.set_feast_active(false);
  for (size_t b = 0; b < art.bodies().batch_count(); ++b)
    EXPECT_EQ(art.bodies().batch(b)->material_override(), nullptr);
}

}  // namespace
}  // namespace tavrik::test
