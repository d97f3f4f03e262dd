// Every generated model loads and carries the names the game looks up; the
// sounds are playable WAV files; the coast scenes follow the collision ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "engine/data/AssetPaths.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/Model.h"
#include "game/model/CoastData.h"
#include "game/model/WildLifeContent.h"
#include "game/art/ProductionShark3D.h"

namespace tavrik::test {
namespace {

// Reads the generated files back through the engine's own loader and checks names, sizes, ground
// heights and WAV headers. load() turns a path under the resource root into a model; a failed load
// is recorded as a non-fatal failure and comes back as null, so callers either stop with ASSERT or
// skip that file and go on to the next. expect_names() builds on it for tests that only look for
// nodes. Expected lengths and ground come from the coast data, so changing a row there changes
// what passes here.
std::shared_ptr<engine::Model> load(const std::string& relative) {
  std::string error;
  auto model = engine::Model::load_glb(engine::resource_root() + "/" + relative, &error);
  EXPECT_TRUE(model) << relative << ": " << error;
  return model;
}

// Equal names collapse into one entry, so a lookup shows that a name exists but not how often it
// occurs.
std::set<std::string> node_names(const engine::Model& m) {
  std::set<std::string> out;
  for (const auto& n : m.nodes()) out.insert(n.name);
  return out;
}

// An empty list still loads the file, so a call with {} checks that the model can be read. load()
// has already reported a missing file; returning early avoids one more failure per name.
void expect_names(const std::string& file, std::initializer_list<std::string> names) {
  auto m = load(file);
  if (!m) return;
  const auto have = node_names(*m);
  for (const std::string& n : names) EXPECT_TRUE(have.count(n)) << file << " lacks " << n;
}

TEST(GeneratedAssets, TheSharkHasItsBonesMeshesAndLength) {
  auto m = load("g1/assets/tavrik_shark_arcade.glb");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->skins().size(), 1u);
  std::set<std::string> joints(m->skins()[0].skin->joint_names.begin(), m->skins()[0].skin->joint_names.end());
  for (std::string_view bone : ProductionShark3D::SPINE_NAMES) EXPECT_TRUE(joints.count(std::string(bone))) << bone;
  for (const char* bone : {"jaw", "pectoral_near", "pectoral_far"}) EXPECT_TRUE(joints.count(bone)) << bone;
  std::set<std::string> meshes;
  // The start values lie outside the model, so the first mesh replaces both. The span covers all
  // meshes together, since the nose and the tail need not be in the same one.
  float lo = 1e9f, hi = -1e9f;
  for (const auto& mesh : m->meshes()) {
    meshes.insert(mesh->name());
    lo = std::min(lo, mesh->aabb().position.x);
    hi = std::max(hi, mesh->aabb().end().x);
    EXPECT_TRUE(mesh->is_skinned()) << mesh->name();
  }
  EXPECT_EQ(meshes, (std::set<std::string>{"Skin", "Eyes", "TeethMouth"}));
  const CoastData coast = CoastData::from_path(CoastData::default_path());
  // Nose to tail tip, fins included: hunters are scaled by this length.
  EXPECT_NEAR(hi - lo, coast.shark_model_length(), 0.05);

  // The model itself finds its skeleton and every bone.
  ProductionShark3D shark;
  shark.build();
  ASSERT_NE(shark.skeleton, nullptr);
  for (std::string_view bone : ProductionShark3D::SPINE_NAMES) EXPECT_GE(shark.skeleton->find_bone(bone), 0) << bone;
  EXPECT_GE(shark.skeleton->find_bone("jaw"), 0);
}

TEST(GeneratedAssets, OneFishPerSpeciesFacingPlusXAtItsMeshLength) {
  const CoastData coast = CoastData::from_path(CoastData::default_path());
  ASSERT_EQ(coast.load_error, "");
  for (const CoastSpeciesRow& row : coast.species) {
    // The generator writes no arcade fish for reef_shark, so there is no file to load.
    if (row.id == "reef_shark") continue;
    auto m = load("art/assets/arcade/" + row.id + ".glb");
    if (!m) continue;
    ASSERT_FALSE(m->meshes().empty()) << row.id;
    const engine::Aabb box = m->meshes()[0]->aabb();
    // Each arcade fish is built one unit long, from x -0.5 to 0.5, so a row whose mesh_length is
    // further than 0.03 from 1 fails here.
    EXPECT_NEAR(box.size.x, row.mesh_length, 0.03) << row.id;
    EXPECT_GT(box.size.x, box.size.y) << row.id;
  }
}

TEST(GeneratedAssets, CoastScenesFollowTheCollisionGround) {
  const CoastData coast = CoastData::from_path(CoastData::default_path());
  for (int i = 0; i < 6; ++i) {
    auto m = load("art/assets/coast_" + std::to_string(i) + ".glb");
    if (!m) continue;
    const RegionRow& region = coast.regions[size_t(i)];
    const auto& ground = m->meshes()[0]->surface(0);
    // The front face's top edge lies on the ground at its x.
    int checked = 0;
    for (const engine::Vertex& v : ground.vertices) {
      // The walkable top runs back from z 0 to z -10; only vertices at the front take part.
      if (v.position.z != 0.0f) continue;
      const double floor = coast.character_floor_at(v.position.x);
      // Vertices at the lip's lower edge lie 1.2 under the floor and the bottom ones deeper. They
      // are not counted, but they are no failure either.
      if (std::abs(v.position.y - floor) < 1e-3) ++checked;
      EXPECT_GE(v.position.x, region.start - 1e-3);
      EXPECT_LE(v.position.x, region.end + 1e-3);
    }
    EXPECT_GT(checked, 10) << i;
  }
}

TEST(GeneratedAssets, GuardiansCuesAndCacheCarryTheirJoints) {
  // The named list keeps its strings alive until the test ends, so several calls can share it.
  std::initializer_list<std::string> fish_joints = {"Jaw", "TailRoot", "TailMid", "TailTip", "FinNear", "FinFar"};
  expect_names("art/assets/bosses/barnacle_baron.glb",
               {"Claw_Near", "Claw_Far", "Jaw", "Leg_Near_0", "Leg_Near_3", "Leg_Far_0", "Leg_Far_3", "Core_glow"});
  expect_names("art/assets/bosses/ironjaw_dredger.glb", fish_joints);
  expect_names("art/assets/bosses/lantern_leviathan.glb", fish_joints);
  expect_names("art/assets/bosses/lantern_leviathan.glb", {"Lure", "Lure_glow"});
  expect_names("art/assets/bosses/treasure_cache.glb", {"Lid", "Crystal"});
  for (const char* cue : {"weakpoint_cue", "charge_cue", "danger_ring", "lure_orb"})
    expect_names(std::string("art/assets/bosses/") + cue + ".glb", {});
  // The arrow is one unit long along +x, 0.36 wide.
  if (auto arrow = load("art/assets/bosses/charge_cue.glb")) {
    const engine::Aabb box = arrow->meshes()[0]->aabb();
    EXPECT_NEAR(box.position.x, 0.0f, 1e-4);
    EXPECT_NEAR(box.end().x, 1.0f, 1e-4);
    EXPECT_NEAR(box.size.y, 0.36f, 1e-4);
  }
}

TEST(GeneratedAssets, EveryWildlifeKindProjectileAndRope) {
  for (const SpeciesRow& row : WildLifeContent::SPECIES) {
    auto m = load("art/assets/wildlife/" + std::string(row.id) + ".glb");
    if (!m) continue;
    EXPECT_FALSE(m->meshes().empty()) << row.id;
    // The tentacled kinds come closest to the limit: one body and eight tentacles make nine.
    EXPECT_LE(m->meshes().size(), 12u) << row.id;  // few draw calls per model
  }
  expect_names("art/assets/wildlife/beachgoer.glb", {"ArmLeft", "ArmRight", "LegLeft", "LegRight"});
  expect_names("art/assets/wildlife/gull.glb", {"WingNear", "WingFar", "Tail"});
  expect_names("art/assets/wildlife/octopus.glb", {"Tentacle0", "Tentacle7"});
  expect_names("art/assets/wildlife/crab.glb", {"ClawNear", "ClawFar"});
  expect_names("art/assets/wildlife/moray.glb", {"Tail", "TailMid", "TailTip", "Jaw"});
  expect_names("art/assets/wildlife/fishing_boat.glb", {"Weapon"});
  expect_names("art/assets/wildlife/turtle.glb", {"FinNear", "FinFar"});
  for (const char* p : {"projectile_harpoon", "projectile_ink", "projectile_orb", "tow_rope"})
    expect_names(std::string("art/assets/wildlife/") + p + ".glb", {});
}

TEST(GeneratedAssets, SoundsArePcmWavFiles) {
  for (const char* key : {"ocean", "bite", "boost", "eat", "hurt", "discover"}) {
    std::ifstream in(engine::resource_root() + "/audio/" + key + ".wav", std::ios::binary);
    ASSERT_TRUE(in) << key;
    // A file shorter than the header leaves zero bytes in head, so the comparisons fail instead of
    // reading past the end.
    std::string head(44, '\0');
    in.read(head.data(), 44);
    EXPECT_EQ(head.substr(0, 4), "RIFF") << key;
    EXPECT_EQ(head.substr(8, 4), "WAVE") << key;
    // The data tag sits at 36 only when the 12 byte RIFF header is followed directly by a 24 byte
    // fmt chunk.
    EXPECT_EQ(head.substr(36, 4), "data") << key;
  }
}

}  // namespace
}  // namespace tavrik::test
