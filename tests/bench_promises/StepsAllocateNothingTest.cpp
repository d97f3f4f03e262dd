// The benchmarks promise that a steady step allocates nothing on the heap.
// These checks run the benchmarks' own step bodies (bench/steps) for a few
// rounds, untimed, and fail when one allocates: so a change that starts
// allocating in a step fails the ordinary test run, sanitizer build included,
// not only a benchmark run someone has to remember. The counting allocator
// replaces the global operator new for this program only; the sanitizer still
// sees every block, since the replacement takes them from malloc.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/steps/CoastQueries.h"
#include "bench/steps/CreatureArt.h"
#include "bench/steps/EcosystemRun.h"
#include "bench/steps/GuardianScene.h"
#include "bench/steps/HuntRun.h"
#include "bench/steps/SharkRun.h"
#include "bench/steps/WildlifeScene.h"
#include "game/interface/VoyageHUD.h"
#include "game/model/WildLife.h"
#include "game/view/OceanView.h"
#include "tests/support/ScopedUserFolder.h"

namespace tavrik {
namespace {

using bench_alloc::allocations_in;
using engine::Vec2;
using namespace bench_steps;

// The counter itself must see an allocation, or every check below would pass
// for nothing.
TEST(StepsAllocateNothing, TheCounterSeesAnAllocation) {
  const long long made = allocations_in([] {
    std::string grown(200, 'x');
    keep(grown);
  });
  EXPECT_GE(made, 1);
}

// Enough calls of each coast query to fill the ground-height cache and wrap
// its ring, so forgetting the oldest entry is counted too.
constexpr int COAST_CALLS = static_cast<int>(CoastData::GROUND_CACHE_LIMIT) + 512;

template <typename Query>
long long coast_query_allocations(Query query) {
  const CoastData& w = shipped_coast_file();
  return allocations_in([&] {
    for (int i = 0; i < COAST_CALLS; ++i) query(w);
  });
}

TEST(StepsAllocateNothing, NoCoastQueryAllocatesAfterLoading) {
  const CoastData& w = shipped_coast_file();
  ASSERT_EQ(w.load_error, "");
  ASSERT_TRUE(ClearLine100::line_is_clear(w));
  EXPECT_EQ(coast_query_allocations(GroundHit{}), 0) << "character_floor_at, cached";
  EXPECT_EQ(coast_query_allocations(GroundMiss{}), 0) << "character_floor_at, a new x every call";
  EXPECT_EQ(coast_query_allocations(FloorAt{}), 0) << "floor_at";
  EXPECT_EQ(coast_query_allocations(MoveCircleSubstep{}), 0) << "move_circle, cached";
  EXPECT_EQ(coast_query_allocations(MoveCircleSubstepCold{}), 0) << "move_circle, cold";
  EXPECT_EQ(coast_query_allocations(CharacterMove{}), 0) << "character_move";
  EXPECT_EQ(coast_query_allocations(ClearLine100{}), 0) << "clear_line";
  EXPECT_EQ(coast_query_allocations(ClearLine100Cold{}), 0) << "clear_line, cold";
  EXPECT_EQ(coast_query_allocations(PointIsClear{}), 0) << "point_is_clear";
  EXPECT_EQ(coast_query_allocations(BiomeAndRegion{}), 0) << "biome_at, region_at, surface_kind_at, can_eat";
}

// Two whole cycles: the climb through the current, the breach and flight,
// the fall back in, and the restart below the current.
TEST(StepsAllocateNothing, TheSharkStepAllocatesNothing) {
  const CoastData coast;
  ASSERT_EQ(coast.load_error, "");
  SharkRun run(coast);
  const long long made = allocations_in([&] {
    for (int i = 0; i < 2 * SharkRun::CYCLE + 1; ++i) run.step();
  });
  EXPECT_EQ(made, 0);
  EXPECT_GT(run.breaches, 0) << "the run no longer breaches, so the flight is not checked";
}

// Two rounds of ecosystem steps at full population, the population going
// back to full between rounds outside the count, as in the benchmark.
long long ecosystem_allocations(EcosystemRun& run) {
  long long made = 0;
  for (int i = 0; i < 2 * RESTORE_EVERY; ++i) {
    if (run.restore_due()) run.restore();
    run.prepare();
    made += allocations_in([&] { run.advance(); });
  }
  return made;
}

TEST(StepsAllocateNothing, TheEcosystemStepAllocatesNothing) {
  EcosystemRun steady(true);
  EXPECT_EQ(ecosystem_allocations(steady), 0) << "a steady step (" << steady.s.label << ")";
  EcosystemRun with_passes(false);
  EXPECT_EQ(ecosystem_allocations(with_passes), 0) << "a step with its population pass (" << with_passes.s.label << ")";
  // A pass over a full population finds every cap reached and lays nothing.
  EcosystemRun pass(true);
  const double growth = pass.s.shark.effective_growth();
  EXPECT_EQ(allocations_in([&] {
              for (int i = 0; i < 20; ++i) pass.s.eco._populate(pass.s.shark.position, growth);
            }),
            0)
      << "a population pass on a full population";
}

TEST(StepsAllocateNothing, TheWildlifeStepAllocatesNothing) {
  WildlifeScene base;
  base.populate_and_warm();
  WildlifeScene scene;
  long long made = 0;
  for (int i = 0; i < 20; ++i) {
    scene.restore_from(base);
    made += allocations_in([&] { keep(scene.step()); });
  }
  EXPECT_EQ(made, 0) << "one step with 80 actors and 24 shots in the air";

  WildlifeScene running;
  running.populate_and_warm();
  running.settle();
  EXPECT_EQ(allocations_in([&] {
              for (int i = 0; i < 120; ++i) keep(running.step());
            }),
            0)
      << "steps of a settled scene, population passes included";

  WildlifeScene pair(2);
  pair.step();
  pair.wild.populate();
  EXPECT_EQ(allocations_in([&] {
              for (int i = 0; i < 20; ++i) pair.wild.populate();
            }),
            0)
      << "a population pass over taken slots";
}

TEST(StepsAllocateNothing, TheGuardianTickAllocatesNothing) {
  struct Case {
    const char* name;
    size_t crew;
    Vec2 around;
    bool solo_view;
  };
  const Case cases[] = {
      {"idle", 1, SharkController::START_POSITION + Vec2{10.0, 0.0}, true},
      {"a solo fight", 1, angler_arena(), true},
      {"a crew of eight in the fight", 8, angler_arena(), false},
  };
  for (const Case& c : cases) {
    GuardianScene scene(c.crew, c.around, c.solo_view);
    // Four seconds: more than one whole cycle of the angler's attacks.
    const long long made = allocations_in([&] {
      for (int i = 0; i < 240; ++i) keep(scene.tick());
    });
    EXPECT_EQ(made, 0) << c.name;
  }
}

// The creature art's frame once its rigs exist: the wildlife and guardian
// syncs, and the hunters' posing into their shared batch (that one only where
// the build tree holds the shark model). Posing is the vertex shader's: a
// steady frame writes no vertex of the merged batches either.
TEST(StepsAllocateNothing, ASteadyCreatureArtFrameAllocatesNothing) {
  WildlifeArtFrame wildlife;
  auto body_versions = [&] {
    std::vector<uint64_t> v;
    for (size_t i = 0; i < wildlife.art->bodies().batch_count(); ++i)
      v.push_back(wildlife.art->bodies().batch(i)->mesh()->version());
    return v;
  };
  const std::vector<uint64_t> bodies = body_versions();
  EXPECT_EQ(allocations_in([&] {
              for (int i = 0; i < 30; ++i) wildlife.sync();
            }),
            0)
      << "the wildlife sync";
  EXPECT_EQ(body_versions(), bodies) << "the wildlife's vertices were written again";
  GuardianArtFrame guardians;
  EXPECT_EQ(allocations_in([&] {
              for (int i = 0; i < 30; ++i) guardians.sync();
            }),
            0)
      << "the guardian sync";
  HunterPoseFrame hunters;
  if (!hunters.loaded) GTEST_SKIP() << "no shark model in the build tree (build tavrik_resources)";
  const uint64_t layouts = hunters.batch->layouts();
  EXPECT_EQ(allocations_in([&] {
              for (int i = 0; i < 30; ++i) hunters.frame();
            }),
            0)
      << "the hunters' posing";
  EXPECT_EQ(hunters.batch->layouts(), layouts) << "the hunters' vertices were written again";
}

// The whole solo hunt at full population, as the hunt step benchmark runs
// it. Once warm, a steady step (no HUD refresh, no autosave) allocates
// nothing, and neither does a HUD refresh nor what a meal sets off (the
// catch label, the splash, the blood, the HUD refresh after it).
class HuntStepAllocations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new engine::testing::ScopedUserFolder("tavrik-hunt-steps");
    run_ = new HuntRun(false);
  }
  static void TearDownTestSuite() {
    delete run_;
    delete folder_;
    run_ = nullptr;
    folder_ = nullptr;
  }
  void SetUp() override {
    if (!run_->game->initialized) GTEST_SKIP() << "the hunt did not start: " << run_->game->load_error;
  }
  static engine::testing::ScopedUserFolder* folder_;
  static HuntRun* run_;
};
engine::testing::ScopedUserFolder* HuntStepAllocations::folder_ = nullptr;
HuntRun* HuntStepAllocations::run_ = nullptr;

TEST_F(HuntStepAllocations, AHudRefreshAllocatesNothing) {
  BeachGame& game = *run_->game;
  ASSERT_NE(game.hud, nullptr);
  for (int i = 0; i < 4; ++i) game._refresh_hud();
  const long long made = allocations_in([&] {
    for (int i = 0; i < 60; ++i) {
      game._refresh_hud();
      // The readouts move between refreshes, as they do in a hunt.
      game.player->hunger = 40.0 + double(i % 50);
      game.elapsed += 0.13;
      game.score += 7;
    }
  });
  EXPECT_EQ(made, 0);
}

// A steady step, as the steady hunt step benchmark runs it (no HUD refresh,
// no autosave, no bite), allocates nothing once warm: over two autosave
// periods the wildlife prunes and spawns (tows among them, whose ids are too
// long for a string's inline room), charges wind up and hunters come and go
// in the view, the fish layer topped up outside the count as in the benchmark.
TEST_F(HuntStepAllocations, ASteadyStepAllocatesNothing) {
  constexpr int STEPS = 2 * 600;
  auto top_up_due = [](int i) { return i % HUNT_TOP_UP_EVERY == HUNT_TOP_UP_EVERY - 1; };
  for (int i = 0; i < STEPS; ++i) {
    if (top_up_due(i)) run_->top_up();
    run_->steady_step();
  }
  long long made = 0;
  for (int i = 0; i < STEPS; ++i) {
    if (top_up_due(i)) run_->top_up();
    made += allocations_in([&] { run_->steady_step(); });
  }
  EXPECT_EQ(made, 0);
}

// The whole step, HUD refresh and autosave included, allocates at most once
// per step on average over two autosave periods (the autosave's checks of
// the run and the file's text are what is left).
TEST_F(HuntStepAllocations, TheWholeStepAllocatesAtMostOncePerStep) {
  constexpr int STEPS = 2 * 600;
  // Several autosaves first, so that the records they keep have grown to
  // the run's shape.
  for (int i = 0; i < 3 * STEPS; ++i) {
    if (i % HUNT_TOP_UP_EVERY == HUNT_TOP_UP_EVERY - 1) run_->top_up();
    run_->keep_alive_step();
  }
  long long made = 0;
  for (int i = 0; i < STEPS; ++i) {
    if (i % HUNT_TOP_UP_EVERY == HUNT_TOP_UP_EVERY - 1) run_->top_up();
    made += allocations_in([&] { run_->keep_alive_step(); });
  }
  EXPECT_LE(made, STEPS);
}

}  // namespace
}  // namespace tavrik
