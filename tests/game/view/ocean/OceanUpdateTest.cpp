// The per-step update on the null renderer: fish instance data, hunters,
// splashes, the feast look, the hero's tint, graphics redraws and streaming.
#include <cmath>

#include "engine/render/Camera3D.h"
#include "engine/render/MultiMeshInstance3D.h"
#include "engine/render/Model.h"
#include "engine/render/SkinnedBatch.h"
#include "game/view/BloodClouds.h"
#include "game/view/ViewSharkModel.h"
#include "tests/game/view/ocean/OceanFixture.h"

namespace tavrik::test {
namespace {

using engine::Vec2;

// Each test starts from a built view with the shark at (60, -12), the camera on it and no fish.
// Nothing here steps the ecosystem, so the fish stay where a test puts them and their order in the
// list is known.
class OceanUpdate : public OceanFixture {
 protected:
  void SetUp() override {
    OceanFixture::SetUp();
    build_shipped();
    shark_.position = {60.0, -12.0};
    view_->snap_camera(shark_.position);
    ecosystem_.fish.clear();
  }
  // The view keeps its species in the order of the coast data, so one index serves both.
  const OceanView::FishSpecies& species(const std::string& id) const {
    return view_->fish_species()[size_t(shipped().species_index(id))];
  }
  // Only for species with a batch; the reef shark has none. The index counts the drawn fish of
  // that species, in list order.
  engine::Transform3D instance(const std::string& id, int i) const {
    return species(id).batch->multimesh()->instance_transform(i);
  }
};

// Instances are written in list order, so the index of a sardine here equals its id. Each layer
// lies 0.15 further back than the last, and id 4 returns to the first at -0.3.
TEST_F(OceanUpdate, FishInstancesCarryLayerBackUpAndSwimData) {
  // Ids 0..4 on z layers by id mod 4; a leftward fish keeps its back up; a
  // fish heading straight up takes the rightward form.
  const Vec2 left = Vec2{-1.0, 0.0}, up = Vec2{0.0, 1.0};
  for (int64_t id = 0; id < 5; ++id) ecosystem_.fish.push_back(fish(id, "sardine", {55.0 + double(id), -12.0}));
  ecosystem_.fish.push_back(fish(5, "sardine", {62.0, -14.0}, left));
  ecosystem_.fish.push_back(fish(6, "sardine", {63.0, -14.0}, up));
  // Half a turn of phase must arrive as 0.5 in the first custom value, and the speed of 3.5 set
  // below as 0.5 in the second.
  ecosystem_.fish[0].phase = engine::PI;
  ecosystem_.fish[0].velocity = {3.5, 0.0};
  ecosystem_.fish.push_back(fish(7, "sardine", {900.0, -12.0}));  // far outside the picture
  update(1.0 / 60.0);
  const auto& s = species("sardine");
  // Eight sardines were added, but the one at x 900 is culled and takes no instance.
  ASSERT_EQ(s.count, 7);
  EXPECT_EQ(s.batch->multimesh()->visible_instance_count(), 7);
  const float layers[5] = {-0.3f, -0.45f, -0.6f, -0.75f, -0.3f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(instance("sardine", i).origin.z, layers[i], 1e-6) << i;
  const float k = float(s.scale);
  const engine::Transform3D leftward = instance("sardine", 5);
  // The first axis is the heading times the scale. The second is the heading turned a quarter, (0,
  // -1) for a leftward fish, which is negated to (0, 1) so that the fish is not drawn upside down.
  EXPECT_NEAR(leftward.basis[0].x, -k, 1e-6);
  EXPECT_NEAR(leftward.basis[1].y, k, 1e-6);  // the back (axis 2) still points up
  const engine::Transform3D upward = instance("sardine", 6);
  EXPECT_NEAR(upward.basis[0].y, k, 1e-6);
  EXPECT_NEAR(upward.basis[1].x, -k, 1e-6);  // (-forward.y, forward.x): not negated at forward.x 0
  const glm::vec4 custom = s.batch->multimesh()->instance_custom(0);
  EXPECT_NEAR(custom.x, 0.5f, 1e-6);
  EXPECT_NEAR(custom.y, 0.5f, 1e-6);
  EXPECT_EQ(custom.z, 0.0f);
  EXPECT_EQ(custom.w, 1.0f);
  EXPECT_EQ(s.batch->multimesh()->instance_color(3), glm::vec4(1.0f));
}

// The modulo keeps all 200 fish between x 50 and 69, inside the picture, so none is culled and the
// count can reach the population. The batches start with 184 instances.
TEST_F(OceanUpdate, CapacityGrowsToThePopulationAndNeverShrinks) {
  for (int64_t id = 0; id < 200; ++id) ecosystem_.fish.push_back(fish(id, "anchovy", {50.0 + double(id % 20), -12.0}));
  update(1.0 / 60.0);
  EXPECT_EQ(view_->fish_capacity(), 200);
  // The capacity is shared: each species' batch grows, even those with no fish at all.
  for (const auto& s : view_->fish_species()) {
    if (s.batch) {
      EXPECT_EQ(s.batch->multimesh()->instance_count(), 200);
    }
  }
  EXPECT_EQ(species("anchovy").count, 200);
  ecosystem_.fish.resize(10);
  update(1.0 / 60.0);
  // Only the drawn count falls to 10. The larger buffers are kept, so a population that swings up
  // and down does not allocate them again.
  EXPECT_EQ(view_->fish_capacity(), 200);
  EXPECT_EQ(species("anchovy").count, 10);
}

TEST_F(OceanUpdate, HuntersBiteInWindUpTakeNewFishAtOnceAndArePooled) {
  FishRecord a = fish(10, "reef_shark", {58.0, -12.0}, {-1.0, 0.0});
  a.state = FishState::Windup;
  ecosystem_.fish.push_back(a);
  update(1.0 / 60.0);
  // The pointer stays good through the whole test, because the pool holds pointers and keeps its
  // models when it grows or when fish leave.
  ViewSharkModel* model = view_->hunters()[0];
  EXPECT_TRUE(model->is_visible());
  EXPECT_GE(model->bite_clock, 0.0);
  EXPECT_EQ(model->fish_id, 10);
  // A yaw of half a turn may come out with either sign, so its cosine is compared.
  EXPECT_NEAR(std::cos(model->yaw()), -1.0, 1e-9);  // reset to the fish's heading, not turned toward it
  EXPECT_EQ(model->last_tint(), glm::vec3(1.0f, 0.63f, 0.43f));
  EXPECT_NEAR(model->position().z, -0.4f, 1e-6);
  // The scale is the species' length over the length of the model itself, so the drawn shark is as
  // long as the data says.
  EXPECT_NEAR(model->scale().x, float(shipped().find_species("reef_shark")->length / shipped().shark_model_length()),
              1e-5);
  // The bite runs 0.22 s; while the wind-up lasts it snaps again once it has ended.
  for (int i = 0; i < 20; ++i) {
    // The tree is not stepped in this test, so the bite clock is moved by hand. Twenty frames are
    // 0.33 s, longer than one bite, so a clock that still runs must belong to a second one.
    model->process(1.0 / 60.0);
    update(1.0 / 60.0);
  }
  EXPECT_GE(model->bite_clock, 0.0);
  // Another reef shark takes the first place in the order.
  FishRecord b = fish(11, "reef_shark", {62.0, -12.0});
  // Models go to reef sharks by their place in the list. Inserting at the front hands the first
  // model to fish 11, and fish 10 moves on to the second. The heading must be reset again, or the
  // model would visibly swing round from the other fish's.
  ecosystem_.fish.insert(ecosystem_.fish.begin(), b);
  update(1.0 / 60.0);
  EXPECT_EQ(model->fish_id, 11);
  EXPECT_NEAR(model->yaw(), 0.0, 1e-9);
  EXPECT_TRUE(view_->hunters()[1]->is_visible());
  EXPECT_FALSE(view_->hunters()[2]->is_visible());
  // A crowded coast draws at most the pool's limit of reef sharks.
  for (int64_t id = 100; id < 140; ++id)
    ecosystem_.fish.push_back(fish(id, "reef_shark", {50.0 + double(id % 30), -14.0}));
  // There are 42 reef sharks in the list now; those beyond the limit get no model.
  update(1.0 / 60.0);
  EXPECT_EQ(int(view_->hunters().size()), OceanView::HUNTER_LIMIT);
  ecosystem_.fish.resize(1);
  update(1.0 / 60.0);
  EXPECT_EQ(int(view_->hunters().size()), OceanView::HUNTER_LIMIT);
  // Spare models are hidden and kept for later, not destroyed.
  EXPECT_FALSE(view_->hunters()[5]->is_visible());
}

TEST_F(OceanUpdate, HuntersDrawThroughOneBatchPerLook) {
  // Three calm reef sharks: skin, eyes and teeth, whatever the number of models.
  for (int64_t id = 1; id <= 3; ++id)
    ecosystem_.fish.push_back(fish(id, "reef_shark", {54.0 + 4.0 * double(id), -12.0}));
  // The update gives the fish to the models and the tree step follows it. The same order is kept
  // before each check below, so the batch shows the hunters as last updated.
  update(1.0 / 60.0);
  tree_.step_frame(1.0 / 60.0);
  const engine::SkinnedBatch* batch = view_->hunter_batch();
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->member_count(), view_->hunters().size());
  EXPECT_EQ(batch->batches_drawn(), 3u);
  const size_t vertices_of_three = batch->batch(0)->mesh()->surface(0).vertices.size();
  EXPECT_GT(vertices_of_three, 0u);
  // The batch holds exactly the shown hunters' skins, moved to where they swim.
  const engine::Aabb box = *batch->batch(0)->custom_aabb;
  // The three sharks are at x 58, 62 and 66, so the middle of the box is near 62. A box left in
  // the model's own space would lie around zero.
  EXPECT_NEAR(box.center().x, 62.0f, 3.0f);
  // One winding up is tinted apart: its skin draws in a batch of its own.
  ecosystem_.fish[0].state = FishState::Windup;
  update(1.0 / 60.0);
  tree_.step_frame(1.0 / 60.0);
  // Four batches: the plain skin, the tinted skin, the eyes and the teeth. Eyes and teeth are
  // still shared by all three hunters.
  EXPECT_EQ(batch->batches_drawn(), 4u);
  // The feast look draws every hunter surface with its one material.
  ecosystem_.fish[0].state = FishState::Cruise;
  // A running frenzy is what turns the feast look on. The state goes back to cruising first, so
  // that no tint is left over.
  shark_.frenzy_time = 8.0;
  update(1.0 / 60.0);
  tree_.step_frame(1.0 / 60.0);
  EXPECT_EQ(batch->batches_drawn(), 1u);
  EXPECT_EQ(batch->batch(0)->mesh()->surface(0).material, view_->hunter_feast().material());
  shark_.frenzy_time = 0.0;
  // Hidden hunters leave it; their own meshes never draw.
  ecosystem_.fish.resize(1);
  update(1.0 / 60.0);
  tree_.step_frame(1.0 / 60.0);
  EXPECT_EQ(batch->batches_drawn(), 3u);
  // One hunter is left, so there are again three looks, but the skin batch must have lost the
  // vertices of the two hidden ones.
  EXPECT_LT(batch->batch(0)->mesh()->surface(0).vertices.size(), vertices_of_three);
  // The batch already draws these surfaces; a visible mesh on a model would draw its shark a
  // second time.
  for (ViewSharkModel* h : view_->hunters())
    engine::for_each_node_of<engine::MeshInstance3D>(h,
                                                     [](engine::MeshInstance3D* m) { EXPECT_FALSE(m->is_visible()); });
}

// One pool of slots serves all splashes. A request fills free slots up to the budget and drops the
// rest, so particles already in flight are left alone.
TEST_F(OceanUpdate, SplashesKeepToTheirBudgetAndNeverTakeOverLiveSlots) {
  const engine::ui::Color white{1, 1, 1, 1};
  view_->splash({60, -12}, white, 0);
  view_->splash({60, -12}, white, -3);
  EXPECT_EQ(view_->splashes().active_count(), 0);  // nothing, not every slot
  view_->reduced_effects = true;
  view_->splash({60, -12}, white, 25);
  EXPECT_EQ(view_->splashes().active_count(), 4);
  view_->reduced_effects = false;
  view_->splash({60, -12}, white, 100);
  // Four particles were still alive, so only 76 of the 100 asked for could start.
  EXPECT_EQ(view_->splashes().active_count(), 80);
  // Lowering the preset from high to low ends the particles in slots 24 to 79 at once.
  view_->apply_graphics(engine::Json{{"preset", "low"}});
  EXPECT_EQ(view_->splashes().active_count(), 24);
  for (int i = 24; i < 80; ++i) EXPECT_LE(view_->splashes().slot(i).life, 0.0);
  view_->splash({60, -12}, white, 12);
  EXPECT_EQ(view_->splashes().active_count(), 24);  // the low budget is full
  // Sixty steps make one second, longer than the life of a particle.
  for (int i = 0; i < 60; ++i) update(1.0 / 60.0);
  EXPECT_EQ(view_->splashes().active_count(), 0);  // all of them lived under 0.8 s
}

TEST_F(OceanUpdate, SplashParticlesFadeAndDrift) {
  view_->splash({60, -12}, {1, 0, 0, 1}, 1);
  // Taken by value, because the update below changes the slot in place and the starting life,
  // position and velocity are compared with it.
  const SplashPool::Slot start = view_->splashes().slot(0);
  update(0.1);
  const SplashPool::Slot& now = view_->splashes().slot(0);
  EXPECT_NEAR(now.life, start.life - 0.1, 1e-12);
  EXPECT_NEAR(now.position.x, start.position.x + start.velocity.x * 0.1, 1e-9);
  EXPECT_EQ(now.position.z, 1.0);
  const glm::vec4 c = view_->splashes().batch()->multimesh()->instance_color(0);
  // The opacity follows the share of life left, from 0.85 at the start down to zero.
  EXPECT_NEAR(c.a, engine::clampd(now.life / now.total, 0.0, 1.0) * 0.85, 1e-6);
  EXPECT_GT(c.r, c.g);
}

// A switch touches the materials, so it must not happen on each step. The count is compared with
// the one after a first update, whatever that update itself did.
TEST_F(OceanUpdate, FeastLookSwitchesOnlyOnChange) {
  update(1.0 / 60.0);
  const int base = view_->feast_switches();
  view_->sync_feast(shark_);
  EXPECT_EQ(view_->feast_switches(), base);
  shark_.frenzy_time = 8.0;
  view_->sync_feast(shark_);
  view_->sync_feast(shark_);
  EXPECT_EQ(view_->feast_switches(), base + 1);
  EXPECT_TRUE(view_->hunter_feast().active());
  view_->reduced_effects = true;  // the setting alone switches it again, gently
  view_->sync_feast(shark_);
  EXPECT_EQ(view_->feast_switches(), base + 2);
  EXPECT_TRUE(view_->hunter_feast().gentle());
  EXPECT_EQ(std::get<bool>(*view_->fish_material()->uniform("feast_gentle")), true);
  EXPECT_EQ(std::get<bool>(*view_->fish_material()->uniform("feast_active")), true);
}

TEST_F(OceanUpdate, HurtSharkIsReddenedUntilItsProtectionFallsTo115) {
  shark_.loadout["tint"] = engine::Json::array({0.2, 0.4, 0.6});
  shark_.hurt_time = 1.2;
  update(1.0 / 60.0);
  const glm::vec3 hurt = *view_->hero->last_tint();
  // The tint moves 65 % of the way toward the hurt colour: red from 0.2 to 0.72, green from 0.4 to
  // 0.543.
  EXPECT_NEAR(hurt.r, 0.2f + 0.8f * 0.65f, 1e-6);
  EXPECT_NEAR(hurt.g, 0.4f + 0.22f * 0.65f, 1e-6);
  // The limit itself no longer counts as hurt, so exactly 1.15 gives back the plain tint.
  shark_.hurt_time = 1.15;
  update(1.0 / 60.0);
  EXPECT_EQ(*view_->hero->last_tint(), glm::vec3(0.2f, 0.4f, 0.6f));
  shark_.loadout["tint"] = engine::Json::array({0.2, 0.4});  // too short: white
  update(1.0 / 60.0);
  EXPECT_EQ(*view_->hero->last_tint(), glm::vec3(1.0f));
}

TEST_F(OceanUpdate, FirstStepSnapsTheRegionColoursLaterStepsBlend) {
  shark_.position = {300.0, -20.0};  // the reef
  // With a step of zero a blend would not move at all, so reaching the reef's colour here proves
  // that the first step sets it outright.
  update(0.0);
  EXPECT_EQ(view_->region_surface(), hex_color("416b9d"));
  shark_.position = {450.0, -20.0};  // blue water
  update(0.5);
  // The blend runs at 1.4 per second: half a second gives 1 - exp(-0.7), about 0.5 of the way from
  // the old colour to the new one.
  const float t = float(1.0 - std::exp(-0.7));
  EXPECT_NEAR(view_->region_surface().r, hex_color("416b9d").r + (hex_color("2468a0").r - hex_color("416b9d").r) * t,
              1e-5);
}

// A graphics change may alter only what is drawn. The camera that the simulation reads keeps its
// place and size while the drawn one widens by 1.4, so the preset cannot change the hunt.
TEST_F(OceanUpdate, GraphicsDuringAPauseRedrawAtOnceAroundTheShark) {
  update(1.0 / 60.0);
  const Vec2 sim = view_->simulation_camera_position();
  const double sim_size = view_->simulation_camera_size();
  const glm::vec3 colour = view_->region_surface();
  view_->set_actors_paused(true);
  view_->apply_graphics(GraphicsPreferences{"ultra", 1.4});
  EXPECT_NEAR(view_->camera->size, float(sim_size * 1.4), 1e-4);
  EXPECT_EQ(view_->simulation_camera_position(), sim);
  EXPECT_EQ(view_->simulation_camera_size(), sim_size);
  // The redraw lets no time pass, so the region colour does not blend any further.
  EXPECT_EQ(view_->region_surface(), colour);
  EXPECT_TRUE(view_->draw_water_rect().has_point(shark_.position));
  // Redrawing must not set the paused shark moving again.
  EXPECT_FALSE(static_cast<ViewSharkModel*>(view_->hero)->animating);
}

// The inner block destroys the lists before the update runs. A view that had kept references would
// then read freed memory.
TEST_F(OceanUpdate, HandedListsAreCopies) {
  {
    std::vector<WildlifeActor> actors(3);
    std::vector<BossStatus> bosses(2);
    view_->set_wildlife(actors, {});
    view_->set_depths(bosses, {}, {});
  }  // the hunt's lists are gone
  update(1.0 / 60.0);
  EXPECT_EQ(view_->wildlife_states().size(), 3u);
  EXPECT_EQ(view_->guardian_states().size(), 2u);
}

// The copies are written over the last ones' elements: a list that shrinks
// and grows again holds exactly what was handed last, nothing of before.
TEST_F(OceanUpdate, HandedListsThatShrinkAndGrowHoldTheLastOnes) {
  // Long ids keep their text on the heap, and only "b" has a tow point, so a field left behind by
  // an earlier actor in the same place would show up.
  auto actors = [](const std::vector<std::string>& ids, double x) {
    std::vector<WildlifeActor> out;
    for (const std::string& id : ids) {
      WildlifeActor& a = out.emplace_back();
      a.id = id + " with a name too long to sit inline";
      a.pos = {x, -4.0};
      a.seen.set(id, x);
      if (id == "b") a.tow_from = Vec2{x, 0.0};
    }
    return out;
  };
  // The sizes go 4, 1, 0, 5, 2, so the held list shrinks, empties, grows past its largest size and
  // shrinks again.
  const std::vector<std::vector<WildlifeActor>> rounds = {actors({"a", "b", "c", "d"}, 1.0), actors({"e"}, 2.0),
                                                          actors({}, 3.0), actors({"f", "g", "h", "i", "j"}, 4.0),
                                                          actors({"k", "b"}, 5.0)};
  for (const auto& handed : rounds) {
    view_->set_wildlife(handed, {});
    const std::vector<WildlifeActor>& held = view_->wildlife_states();
    ASSERT_EQ(held.size(), handed.size());
    for (size_t i = 0; i < held.size(); ++i) {
      EXPECT_EQ(held[i].id, handed[i].id);
      EXPECT_EQ(held[i].pos, handed[i].pos);
      EXPECT_EQ(held[i].tow_from.has_value(), handed[i].tow_from.has_value()) << held[i].id;
      // Each actor has seen one key, its own first letter. A second entry would be one left from
      // an earlier round.
      EXPECT_EQ(held[i].seen.size(), 1u);
      EXPECT_EQ(held[i].seen.get(handed[i].id.substr(0, 1)), handed[i].pos.x);
    }
  }
}

TEST_F(OceanUpdate, StreamedChunksFollowTheCameraWithinTheirBudget) {
  CoastScenery& sc = *view_->scenery();
  EXPECT_EQ(sc.chunk_count(), 0);  // the first regions are baked
  shark_.position = {3000.0, -10.0};
  view_->snap_camera(shark_.position);
  update(0.0);
  const double cx = view_->cameras().display_position().x;
  // The camera's size is the height of the picture, so half its width is size times aspect over
  // two.
  const double hv = view_->cameras().display_size() * view_->cameras().aspect() / 2.0;
  const int seen_first = int(std::floor((cx - hv) / 128.0)), seen_last = int(std::floor((cx + hv) / 128.0));
  const int seen = seen_last - seen_first + 1;
  for (int i = seen_first; i <= seen_last; ++i) EXPECT_TRUE(sc.has_chunk(i)) << i;
  // The chunks in the picture are built at once, even beyond the budget, or there would be holes.
  // Only the rest goes to chunks outside it: one seen leaves room for one more, three seen leave
  // none.
  EXPECT_EQ(sc.chunk_count(), seen + std::max(0, 2 - seen));  // what the seen ones left of the budget of 2
  // The full range reaches 100 units past each edge of the picture; the ten updates below give the
  // budget time to fill it.
  const int first = int(std::floor((cx - hv - 100.0) / 128.0)), last = int(std::floor((cx + hv + 100.0) / 128.0));
  for (int k = 0; k < 10; ++k) update(0.0);
  EXPECT_EQ(sc.chunk_count(), last - first + 1);
  // Rebuilt chunks look the same.
  engine::Node3D* props = static_cast<engine::Node3D*>(sc.chunk(seen_first)->find_child("Props"));
  const size_t vertices = props ? static_cast<engine::MeshInstance3D*>(props)->mesh()->surface(0).vertices.size() : 0;
  // Building a chunk again must give the same props, since chunks are released and rebuilt as the
  // camera travels. The node is looked up afresh afterwards, and a chunk without props counts as
  // zero on both sides.
  sc.build_chunk(seen_first);
  engine::Node3D* again = static_cast<engine::Node3D*>(sc.chunk(seen_first)->find_child("Props"));
  EXPECT_EQ(again ? static_cast<engine::MeshInstance3D*>(again)->mesh()->surface(0).vertices.size() : 0, vertices);
  // One beyond the range survives a move, two beyond are released.
  shark_.position = {3000.0 + 256.0, -10.0};
  view_->snap_camera(shark_.position);
  update(0.0);
  // Moving 256 units shifts the range by two chunks, so it now starts at first + 2.
  EXPECT_TRUE(sc.has_chunk(first + 1));
  EXPECT_FALSE(sc.has_chunk(first));
  // Chunk 6 spans 840 to 896.
  engine::Node3D* six = sc.build_chunk(6);
  ASSERT_NE(six, nullptr);
  const engine::Aabb box = static_cast<engine::MeshInstance3D*>(six->find_child("Ground"))->mesh()->aabb();
  EXPECT_NEAR(box.position.x, 840.0f, 1e-3);
  EXPECT_NEAR(box.end().x, 896.0f, 1e-3);
  // Chunk 5 would span 640 to 768, wholly inside the baked part, so there is nothing to build.
  EXPECT_EQ(sc.build_chunk(5), nullptr);
  // 6000 / 128 is 46.9, so the last index is 46.
  EXPECT_NEAR(sc.last_chunk(), std::ceil(6000.0 / 128.0) - 1, 0);
}

TEST_F(OceanUpdate, HiddenSitesShowWhenKnownOrCloseAndCompletedOnesFade) {
  CoastScenery& sc = *view_->scenery();
  const CoastScenery::SiteMarker* hidden = nullptr;
  for (const auto& m : sc.site_markers) {
    if (m.hidden && !hidden) hidden = &m;
  }
  ASSERT_NE(hidden, nullptr);
  // The radius is stored squared, hence the root. One unit outside it, and not yet known, the
  // marker has to stay hidden.
  shark_.position = hidden->point + Vec2{std::sqrt(hidden->near_squared) + 1.0, 0.0};
  view_->snap_camera(shark_.position);
  update(0.0);
  EXPECT_FALSE(hidden->root->is_visible());
  view_->set_exploration({hidden->id});
  update(0.0);
  EXPECT_TRUE(hidden->root->is_visible());
  // The first list is empty again, so being completed is enough to show the marker, though faded.
  view_->set_exploration({}, {hidden->id});
  update(0.0);
  EXPECT_TRUE(hidden->root->is_visible());
  EXPECT_NEAR(hidden->material->albedo.a, 0.22f, 1e-6);
  view_->set_exploration({});
  // With both lists empty and the shark half a unit inside the radius, only closeness can be what
  // shows it.
  shark_.position = hidden->point + Vec2{std::sqrt(hidden->near_squared) - 0.5, 0.0};
  update(0.0);
  EXPECT_TRUE(hidden->root->is_visible());
}

// The shark sits right on the relic, so distance cannot be what hides it. A collected relic is
// named by the id of its region, and the list is handed over with each update.
TEST_F(OceanUpdate, CollectedRelicsAreNeverShown) {
  const RegionRow& first = shipped().regions[0];
  shark_.position = first.relic;
  view_->snap_camera(shark_.position);
  update(0.0);
  EXPECT_TRUE(view_->scenery()->relics[0].root->is_visible());
  collected_ = {first.id};
  update(0.0);
  EXPECT_FALSE(view_->scenery()->relics[0].root->is_visible());
}

}  // namespace
}  // namespace tavrik::test
