// Loading, terrain, region, water, movement and sight queries of the coast
// world, on small fixtures built in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/data/Rng.h"
#include "game/model/CoastData.h"

namespace tavrik {
namespace {

using engine::Json;
using engine::Vec2;

// Six regions of 100 units, one species, a flat seabed at -50 from 0 to 1000.
Json base_coast() {
  Json c = Json::object();
  c["width"] = 1000;
  c["shark_model_length"] = 8.4;
  c["species"] = Json::object();
  c["species"]["sardine"] = {{"name", "Sardine"}, {"length", 0.6}, {"mesh_length", 1.0},
                             {"food", 6},         {"points", 10},  {"hint", ""}};
  Json regions = Json::array();
  for (int i = 0; i < 6; ++i) {
    regions.push_back({{"id", "r" + std::to_string(i)},
                       {"name", "Region " + std::to_string(i)},
                       {"start", i * 100},
                       {"end", (i + 1) * 100},
                       {"threat_level", i},
                       {"relic", Json::array({i * 100 + 50, -10})},
                       {"species", Json::array({"sardine"})}});
  }
  c["regions"] = regions;
  c["floor"] = Json::array({Json::array({0, -50}), Json::array({1000, -50})});
  return c;
}

CoastData load(const Json& c) {
  CoastData w = CoastData::from_text(c.dump());
  EXPECT_EQ(w.load_error, "") << c.dump();
  return w;
}

Json points(std::initializer_list<std::pair<double, double>> pts) {
  Json out = Json::array();
  for (auto [x, y] : pts) out.push_back(Json::array({x, y}));
  return out;
}

// ---------------------------------------------------------------- loading

TEST(CoastLoad, UnreadableTexts) {
  for (const char* text : {"", "[]", "[1, 2]", "{", "\"coast\"", "42", "{} trailing"}) {
    CoastData w = CoastData::from_text(text);
    EXPECT_EQ(w.load_error, "The coastal world data could not be read.") << text;
  }
  CoastData missing = CoastData::from_path(std::string(TAVRIK_TEST_DIR) + "/no_such_coast.json");
  EXPECT_EQ(missing.load_error, "The coastal world data could not be read.");
}

TEST(CoastLoad, MinimalWorldLoadsFromTextAndPath) {
  CoastData w = load(base_coast());
  EXPECT_EQ(w.regions.size(), 6u);
  EXPECT_EQ(w.species.size(), 1u);
  EXPECT_EQ(w.sites.size(), 26u);
  EXPECT_DOUBLE_EQ(w.surface(), -0.6);
  EXPECT_DOUBLE_EQ(w.sky_ceiling(), 260.0);
  EXPECT_DOUBLE_EQ(w.space_altitude(), 130.0);
  EXPECT_DOUBLE_EQ(w.width_or(840), 1000.0);

  CoastData f = CoastData::from_path(std::string(TAVRIK_TEST_DIR) + "/small_coast.json");
  EXPECT_EQ(f.load_error, "");
  EXPECT_EQ(f.regions.front().id, "shallows");
  EXPECT_FALSE(f.has_width());
  EXPECT_DOUBLE_EQ(f.width_or(840), 840.0);
  EXPECT_DOUBLE_EQ(f.width_or(6000), 6000.0);
}

TEST(CoastLoad, IncompleteOrMistypedFilesFail) {
  struct Case {
    const char* what;
    void (*edit)(Json&);
    bool loads;
  };
  const Case cases[] = {
      {"five regions", [](Json& c) { c["regions"].erase(5); }, false},
      {"one floor point", [](Json& c) { c["floor"].erase(1); }, false},
      {"no floor", [](Json& c) { c.erase("floor"); }, false},
      {"empty species", [](Json& c) { c["species"] = Json::object(); }, false},
      {"no species", [](Json& c) { c.erase("species"); }, false},
      {"species as array", [](Json& c) { c["species"] = Json::array({1}); }, false},
      {"length as text", [](Json& c) { c["species"]["sardine"]["length"] = "0.6"; }, false},
      {"points as a fraction", [](Json& c) { c["species"]["sardine"]["points"] = 10.5; }, false},
      {"points as a whole real", [](Json& c) { c["species"]["sardine"]["points"] = 10.0; }, true},
      {"missing food", [](Json& c) { c["species"]["sardine"].erase("food"); }, false},
      {"zero mesh_length", [](Json& c) { c["species"]["sardine"]["mesh_length"] = 0; }, false},
      {"negative mesh_length", [](Json& c) { c["species"]["sardine"]["mesh_length"] = -1; }, false},
      {"missing shark_model_length", [](Json& c) { c.erase("shark_model_length"); }, false},
      {"zero shark_model_length", [](Json& c) { c["shark_model_length"] = 0; }, false},
      {"shark_model_length as text", [](Json& c) { c["shark_model_length"] = "8.4"; }, false},
      {"width as text", [](Json& c) { c["width"] = "wide"; }, false},
      {"surface as null", [](Json& c) { c["surface"] = nullptr; }, false},
      {"region without relic", [](Json& c) { c["regions"][2].erase("relic"); }, false},
      {"region without id", [](Json& c) { c["regions"][0].erase("id"); }, false},
      {"region end as text", [](Json& c) { c["regions"][1]["end"] = "200"; }, false},
      {"threat level fraction", [](Json& c) { c["regions"][1]["threat_level"] = 1.5; }, false},
      {"region species with a number", [](Json& c) { c["regions"][1]["species"].push_back(3); }, false},
      {"region as text", [](Json& c) { c["regions"][3] = "reef"; }, false},
      {"floor point of text",
       [](Json& c) {
         c["floor"][0] = Json::array({"a", 1});
       },
       false},
      {"floor point of three",
       [](Json& c) {
         c["floor"][0] = Json::array({0, 1, 2});
       },
       false},
      {"floor going back",
       [](Json& c) {
         c["floor"] = points({{0, -50}, {500, -40}, {400, -50}});
       },
       false},
      {"landforms as object", [](Json& c) { c["landforms"] = Json::object(); }, false},
      {"landform kind as number",
       [](Json& c) {
         c["landforms"] = Json::array({{{"kind", 3}, {"points", points({{1, 1}, {2, 2}})}}});
       },
       false},
      {"landform without points",
       [](Json& c) {
         c["landforms"] = Json::array({{{"kind", "ice"}}});
       },
       true},
      {"current without impulse",
       [](Json& c) {
         c["launch_currents"] = Json::array({{{"position", Json::array({1, 1})}}});
       },
       false},
      {"obstacle rect of three values",
       [](Json& c) {
         c["obstacles"] = Json::array({{{"rect", Json::array({1, 2, 3})}}});
       },
       true},
      {"obstacle without rect", [](Json& c) { c["obstacles"] = Json::array({Json::object()}); }, true},
      {"obstacle rect with text",
       [](Json& c) {
         c["obstacles"] = Json::array({{{"rect", Json::array({1, 2, "3", 4})}}});
       },
       false},
  };
  for (const Case& k : cases) {
    Json c = base_coast();
    k.edit(c);
    CoastData w = CoastData::from_text(c.dump());
    if (k.loads) {
      EXPECT_EQ(w.load_error, "") << k.what;
    } else {
      EXPECT_EQ(w.load_error, "The coastal world data is incomplete.") << k.what;
      // A world that failed to load still answers without crashing.
      EXPECT_TRUE(std::isfinite(w.character_floor_at(10.0))) << k.what;
      (void)w.move_circle({10, -10}, {20, -10}, 1.0);
      (void)w.clear_line({10, -10}, {20, -10});
      (void)w.region_at(10.0);
      (void)w.biome_at({10, -10});
      EXPECT_TRUE(w.obstacles.empty()) << k.what;
    }
  }
}

TEST(CoastLoad, ObstacleRowsWithoutFourValuesAreSkipped) {
  Json c = base_coast();
  c["obstacles"] = Json::array({{{"rect", Json::array({1, 2, 3})}},
                                {{"rect", Json::array({10, -20, 4, 5})}},
                                {{"rect", Json::array({1, 2, 3, 4, 5})}}});
  CoastData w = load(c);
  ASSERT_EQ(w.obstacles.size(), 1u);
  EXPECT_EQ(w.obstacles[0], engine::Rect2(10, -20, 4, 5));
}

TEST(CoastLoad, ReloadReplacesEverything) {
  Json c = base_coast();
  c["landforms"] = Json::array({{{"kind", "city"}, {"points", points({{100, 5}, {300, 5}})}}});
  CoastData w = load(c);
  EXPECT_DOUBLE_EQ(w.character_floor_at(200), 5.0);
  EXPECT_FALSE(w.load_text(base_coast().dump() + "x"));
  EXPECT_EQ(w.load_error, "The coastal world data could not be read.");
  EXPECT_TRUE(w.landforms.empty());
  EXPECT_TRUE(w.load_text(base_coast().dump()));
  EXPECT_DOUBLE_EQ(w.character_floor_at(200), -50.0);
  EXPECT_EQ(w.ground_cache_size(), 1);
}

TEST(CoastLoad, OpenWaterGridFollowsEveryLoad) {
  // The grid is the world's own: built from what loaded, gone when a load
  // fails, rebuilt by the next one.
  Json c = base_coast();
  c["landforms"] = Json::array({{{"kind", "city"}, {"points", points({{100, 5}, {300, 5}})}}});
  CoastData w = load(c);
  ASSERT_FALSE(w.open_water().empty());
  EXPECT_GE(w.open_water().ground_bound(200, 200), 5.0);
  EXPECT_LT(w.open_water().ground_bound(500, 500), -49.0);
  EXPECT_FALSE(w.load_text(base_coast().dump() + "x"));
  EXPECT_TRUE(w.open_water().empty());
  c.erase("shark_model_length");
  EXPECT_FALSE(w.load_text(c.dump()));  // incomplete after parsing
  EXPECT_TRUE(w.open_water().empty());
  EXPECT_TRUE(w.load_text(base_coast().dump()));
  EXPECT_LT(w.open_water().ground_bound(200, 200), -49.0);
  EXPECT_TRUE(CoastData::from_path("/nonexistent/coast.json").open_water().empty());
}

// ---------------------------------------------------------------- terrain

TEST(CoastTerrain, SeabedIsFlatBeyondItsEnds) {
  Json c = base_coast();
  c["floor"] = points({{10, -20}, {20, -30}, {40, -10}});
  CoastData w = load(c);
  EXPECT_DOUBLE_EQ(w.floor_at(-100), -20);
  EXPECT_DOUBLE_EQ(w.floor_at(10), -20);
  EXPECT_DOUBLE_EQ(w.floor_at(15), -25);
  EXPECT_DOUBLE_EQ(w.floor_at(20), -30);
  EXPECT_DOUBLE_EQ(w.floor_at(30), -20);
  EXPECT_DOUBLE_EQ(w.floor_at(40), -10);
  EXPECT_DOUBLE_EQ(w.floor_at(1e9), -10);
}

// The seabed lookup must find the same segment as a plain binary search.
double reference_profile(const std::vector<Vec2>& pts, double x) {
  size_t low = 0, high = pts.size() - 1;
  while (high - low > 1) {
    const size_t middle = (low + high) / 2;
    if (pts[middle].x <= x) low = middle;
    else high = middle;
  }
  const double span = pts[high].x - pts[low].x;
  if (span == 0.0) return x < pts[low].x ? pts[low].y : pts[high].y;
  return engine::lerp(pts[low].y, pts[high].y, engine::clampd((x - pts[low].x) / span, 0, 1));
}

TEST(CoastTerrain, SeabedLookupMatchesABinarySearch) {
  engine::Rng rng(3);
  for (int round = 0; round < 40; ++round) {
    const int n = 2 + static_cast<int>(rng.randi_range(0, 60));
    std::vector<Vec2> pts;
    double x = rng.randf_range(-100, 100);
    for (int i = 0; i < n; ++i) {
      // Uneven spacing with some repeated x (steps in the profile).
      if (i > 0 && rng.randf() > 0.15) x += rng.randf() < 0.2 ? rng.randf_range(50, 400) : rng.randf_range(0.01, 5);
      pts.push_back({x, rng.randf_range(-100, 0)});
    }
    Json c = base_coast();
    Json floor = Json::array();
    for (const Vec2& p : pts) floor.push_back(Json::array({p.x, p.y}));
    c["floor"] = floor;
    CoastData w = load(c);
    std::vector<double> probes{-1e300, 1e300, pts.front().x - 1, pts.back().x + 1, std::nan("")};
    for (const Vec2& p : pts) {
      probes.push_back(p.x);
      probes.push_back(std::nextafter(p.x, -1e300));
      probes.push_back(std::nextafter(p.x, 1e300));
    }
    for (int i = 0; i < 500; ++i) probes.push_back(rng.randf_range(pts.front().x - 5, pts.back().x + 5));
    for (double q : probes) {
      const double want = reference_profile(pts, q);
      const double got = w.floor_at(q);
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << round << " " << q;
      } else {
        ASSERT_EQ(got, want) << round << " " << q;
      }
    }
  }
}

TEST(CoastTerrain, ZeroWidthSegmentTakesTheLaterPoint) {
  // A step in the profile: two points at one x.
  Json c = base_coast();
  c["floor"] = points({{0, -10}, {50, -20}, {50, -30}});
  CoastData w = load(c);
  EXPECT_DOUBLE_EQ(w.floor_at(50), -30);
  EXPECT_DOUBLE_EQ(w.character_floor_at(50), -30);
  EXPECT_DOUBLE_EQ(w.floor_at(25), -15);
  EXPECT_DOUBLE_EQ(w.floor_at(60), -30);

  c["floor"] = points({{50, -20}, {50, -30}});
  CoastData two = load(c);
  EXPECT_DOUBLE_EQ(two.floor_at(50), -30);
  EXPECT_DOUBLE_EQ(two.floor_at(80), -30);
  EXPECT_DOUBLE_EQ(two.floor_at(10), -20);

  // The same step inside a landform.
  c = base_coast();
  c["landforms"] = Json::array({{{"points", points({{100, 0}, {100, 4}, {150, 4}})}}});
  CoastData land = load(c);
  EXPECT_DOUBLE_EQ(land.character_floor_at(100), 4);
}

TEST(CoastTerrain, LandformIsFoundThroughEveryCellItSpans) {
  Json c = base_coast();
  c["landforms"] = Json::array({{{"kind", "cliff"}, {"points", points({{100, 3}, {300, 3}})}},
                                {{"kind", "ice"}, {"points", points({{400, -60}, {500, -60}})}},  // below the seabed
                                {{"kind", "city"}, {"points", points({{600, 1}})}}});             // too short to count
  CoastData w = load(c);
  for (double x : {100.0, 127.0, 128.0, 255.9, 256.0, 300.0}) {
    EXPECT_DOUBLE_EQ(w.character_floor_at(x), 3.0) << x;
    EXPECT_DOUBLE_EQ(w.surface_height_at(x), 3.0) << x;
  }
  EXPECT_DOUBLE_EQ(w.character_floor_at(99.99), -50.0);
  EXPECT_DOUBLE_EQ(w.character_floor_at(301), -50.0);
  EXPECT_DOUBLE_EQ(w.character_floor_at(450), -50.0);
  EXPECT_DOUBLE_EQ(w.character_floor_at(600), -50.0);
  EXPECT_EQ(w.surface_kind_at(200), "cliff");
  EXPECT_EQ(w.surface_kind_at(450), "water");
  EXPECT_EQ(w.surface_kind_at(600), "water");
  EXPECT_EQ(w.surface_kind_at(-1000), "water");
}

TEST(CoastTerrain, NegativeLandCells) {
  Json c = base_coast();
  c["floor"] = points({{-500, -50}, {1000, -50}});
  c["landforms"] = Json::array({{{"points", points({{-300, 2}, {-10, 2}})}}});
  CoastData w = load(c);
  EXPECT_DOUBLE_EQ(w.character_floor_at(-200), 2.0);
  EXPECT_DOUBLE_EQ(w.character_floor_at(-10), 2.0);
  EXPECT_DOUBLE_EQ(w.character_floor_at(-5), -50.0);
  EXPECT_EQ(w.surface_kind_at(-129), "beach");
}

TEST(CoastTerrain, SurfaceKindAtExactlyTheSurface) {
  Json c = base_coast();
  c["landforms"] = Json::array({{{"kind", "volcanic"}, {"points", points({{100, -0.6}, {200, -0.6}})}},
                                {{"points", points({{300, -0.6}, {400, 5}})}},
                                {{"kind", "ice"}, {"points", points({{500, -0.7}, {600, -0.7}})}}});
  c["floor"] = points({{0, -50}, {700, -50}, {750, 10}, {1000, 10}});  // seabed above the sea
  CoastData w = load(c);
  EXPECT_EQ(w.surface_kind_at(150), "volcanic");
  EXPECT_EQ(w.surface_kind_at(300), "beach");  // a landform without kind
  EXPECT_EQ(w.surface_kind_at(550), "water");
  EXPECT_EQ(w.surface_kind_at(800), "water");  // the seabed never counts
}

TEST(CoastTerrain, NonFiniteXNeverEntersTheCache) {
  Json c = base_coast();
  c["landforms"] = Json::array({{{"points", points({{100, 3}, {300, 3}})}}});
  CoastData w = load(c);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 10000; ++i) (void)w.character_floor_at(nan);
  EXPECT_EQ(w.ground_cache_size(), 0);
  EXPECT_DOUBLE_EQ(w.character_floor_at(inf), -50.0);
  EXPECT_DOUBLE_EQ(w.character_floor_at(-inf), -50.0);
  EXPECT_EQ(w.ground_cache_size(), 0);
  EXPECT_EQ(w.surface_kind_at(nan), "water");
  EXPECT_EQ(w.surface_kind_at(inf), "water");
  // Huge finite x lie outside every cell and are cached like any other.
  EXPECT_DOUBLE_EQ(w.character_floor_at(1e300), -50.0);
  EXPECT_DOUBLE_EQ(w.character_floor_at(-1e300), -50.0);
  EXPECT_EQ(w.ground_cache_size(), 2);
}

TEST(CoastTerrain, GroundCacheForgetsTheOldestFirst) {
  CoastData w = load(base_coast());
  for (int i = 0; i < 4096; ++i) (void)w.character_floor_at(i * 0.25);
  EXPECT_EQ(w.ground_cache_size(), 4096);
  EXPECT_EQ(w.ground_cursor(), 0);
  EXPECT_TRUE(w.ground_cache_contains(0.0));
  (void)w.character_floor_at(5000.5);  // the 4097th
  EXPECT_EQ(w.ground_cache_size(), 4096);
  EXPECT_FALSE(w.ground_cache_contains(0.0));
  EXPECT_TRUE(w.ground_cache_contains(0.25));
  EXPECT_EQ(w.ground_cursor(), 1);
  (void)w.character_floor_at(0.0);  // computed anew, evicts the second
  EXPECT_TRUE(w.ground_cache_contains(0.0));
  EXPECT_FALSE(w.ground_cache_contains(0.25));
  EXPECT_TRUE(w.ground_cache_contains(0.5));
  EXPECT_EQ(w.ground_cache_size(), 4096);
  // A hit changes nothing.
  (void)w.character_floor_at(0.5);
  EXPECT_EQ(w.ground_cursor(), 2);
  // 0 and -0 are one key.
  EXPECT_TRUE(w.ground_cache_contains(-0.0));
}

TEST(CoastTerrain, GroundCacheAnswersStayRightUnderChurn) {
  // With a varied seabed and no landforms the ground height is the seabed's,
  // so every cached answer can be checked, through many evictions.
  Json c = base_coast();
  Json floor = Json::array();
  engine::Rng rng(7);
  for (int x = 0; x <= 1000; x += 10) floor.push_back(Json::array({x, rng.randf_range(-80, -5)}));
  c["floor"] = floor;
  CoastData w = load(c);
  std::vector<double> pool;
  pool.reserve(6000);
  for (int i = 0; i < 6000; ++i) pool.push_back(rng.randf_range(-10, 1010));
  for (int i = 0; i < 200000; ++i) {
    const double x = pool[static_cast<size_t>(rng.randi_range(0, 5999))];
    ASSERT_EQ(w.character_floor_at(x), w.floor_at(x)) << i;
  }
  EXPECT_EQ(w.ground_cache_size(), 4096);
  int present = 0;
  for (double x : pool) present += w.ground_cache_contains(x) ? 1 : 0;
  EXPECT_LE(present, 4096);
  EXPECT_GE(present, 4000);  // pool values may repeat only by chance
}

// ---------------------------------------------------------------- regions

TEST(CoastRegions, RegionAtBoundaries) {
  CoastData w = load(base_coast());
  EXPECT_EQ(w.region_at(-5), 0);
  EXPECT_EQ(w.region_at(0), 0);
  EXPECT_EQ(w.region_at(99.999), 0);
  EXPECT_EQ(w.region_at(100), 1);
  EXPECT_EQ(w.region_at(599.9), 5);
  EXPECT_EQ(w.region_at(600), 5);  // beyond the last end: the last region
  EXPECT_EQ(w.region_at(1e9), 5);
  EXPECT_EQ(w.threat_tier(250), 2);

  Json c = base_coast();
  c["regions"][3].erase("threat_level");
  CoastData missing = load(c);
  EXPECT_EQ(missing.threat_tier(350), 0);
}

TEST(CoastRegions, Biome) {
  Json c = base_coast();
  c["landforms"] = Json::array({{{"points", points({{200, 3}, {300, 3}})}}});
  CoastData w = load(c);
  EXPECT_EQ(w.biome_at({50, 130}), "low_orbit");
  EXPECT_EQ(w.biome_at({50, 129.99}), "sky");
  EXPECT_EQ(w.biome_at({50, -10}), "r0");
  EXPECT_EQ(w.biome_at({250, 5.0}), "r2");  // exactly 2.0 above the ground
  EXPECT_EQ(w.biome_at({250, 5.01}), "sky");
  EXPECT_EQ(w.biome_at({450, -0.6}), "r4");  // at the surface, not above it

  c["space_altitude"] = 50;
  CoastData low = load(c);
  EXPECT_EQ(low.biome_at({50, 50}), "low_orbit");
}

TEST(CoastRegions, LaunchCurrents) {
  Json c = base_coast();
  c["launch_currents"] =
      Json::array({{{"position", Json::array({100, -5})}, {"radius", 4}, {"impulse", Json::array({1, 50})}},
                   {{"position", Json::array({103, -5})}, {"impulse", Json::array({2, 80})}}});
  CoastData w = load(c);
  EXPECT_EQ(w.launch_currents.size(), 2u);
  EXPECT_DOUBLE_EQ(w.launch_currents[1].radius, 9.0);
  EXPECT_EQ(w.launch_impulse_at({104, -5}), Vec2(1, 50));  // exactly on the radius
  EXPECT_EQ(w.launch_impulse_at({101, -5}), Vec2(1, 50));  // both hold it: the earlier wins
  EXPECT_EQ(w.launch_impulse_at({104.5, -5}), Vec2(2, 80));
  EXPECT_EQ(w.launch_impulse_at({200, -5}), Vec2(0, 0));
}

TEST(CoastWater, InWater) {
  CoastData w = load(base_coast());
  EXPECT_TRUE(w.in_water({50, -0.6}));
  EXPECT_FALSE(w.in_water({50, -0.6}, 1e-9));
  EXPECT_TRUE(w.in_water({50, -1.6}, 1.0));
  EXPECT_FALSE(w.in_water({50, -1.5999}, 1.0));
  EXPECT_TRUE(w.in_water({50, -49}, 1.0));  // touching the seabed
  EXPECT_FALSE(w.in_water({50, -49.01}, 1.0));
}

// ---------------------------------------------------------------- placement

TEST(CoastPlacement, ValidPositionClampsIntoWater) {
  CoastData w = load(base_coast());
  EXPECT_EQ(w.valid_position({-50, -10}, 1.0), Vec2(2, -10));
  EXPECT_EQ(w.valid_position({5000, -10}, 1.0), Vec2(998, -10));
  EXPECT_EQ(w.valid_position({50, 10}, 1.0), Vec2(50, -1.6));
  EXPECT_DOUBLE_EQ(w.valid_position({50, -100}, 1.0).y, -50 + 1.1);

  // Without a width the under-water placement keeps to 840.
  Json c = base_coast();
  c.erase("width");
  CoastData narrow = load(c);
  EXPECT_EQ(narrow.valid_position({5000, -10}, 1.0), Vec2(838, -10));
  EXPECT_EQ(narrow.character_position({7000, -10}, 1.0), Vec2(5998, -10));
}

TEST(CoastPlacement, CrossedLimitsFollowTheClampRule) {
  // A sea too shallow for the circle: the ground limit lies above the surface one.
  Json c = base_coast();
  c["floor"] = points({{0, -1}, {1000, -1}});
  CoastData w = load(c);
  // Lower limit -1 + 1 + 0.1 = 0.1, upper limit -0.6 - 1 = -1.6.
  EXPECT_DOUBLE_EQ(w.valid_position({50, -5}, 1.0).y, 0.1);    // below the lower: the lower
  EXPECT_DOUBLE_EQ(w.valid_position({50, 0.5}, 1.0).y, -1.6);  // not below it: the upper
  EXPECT_DOUBLE_EQ(w.valid_position({50, 9}, 1.0).y, -1.6);

  // A coast narrower than the body: x limits cross too.
  c = base_coast();
  c["width"] = 2;
  CoastData thin = load(c);
  EXPECT_DOUBLE_EQ(thin.character_position({0.5, -10}, 1.0).x, 2.0);
  EXPECT_DOUBLE_EQ(thin.character_position({1.5, -10}, 1.0).x, 2.0);
  EXPECT_DOUBLE_EQ(thin.character_position({3.0, -10}, 1.0).x, 0.0);
}

TEST(CoastPlacement, NearestWaterIsALandformEnd) {
  Json c = base_coast();
  c["landforms"] =
      Json::array({{{"points", points({{100, 5}, {200, 5}})}}, {{"points", points({{202.5, 5}, {300, 5}})}}});
  CoastData w = load(c);
  // Inside the first landform near its start: its start minus radius + 1.
  EXPECT_DOUBLE_EQ(w.nearest_water_x(120, 1.0), 98);
  // Near the join: 202 lies on land (the gap is too narrow), so the first
  // landform's end does not qualify; the second's end beyond is farther than 98.
  EXPECT_DOUBLE_EQ(w.nearest_water_x(190, 1.0), 98);
  EXPECT_DOUBLE_EQ(w.nearest_water_x(280, 1.0), 302);
  // Open water keeps its x.
  EXPECT_DOUBLE_EQ(w.valid_position({150, -10}, 1.0).x, 98);
  EXPECT_TRUE(w.water_column_clear(98, 1.0));
  EXPECT_FALSE(w.water_column_clear(99.5, 1.0));

  // A landform end beyond the placement range is taken without clamping again.
  c = base_coast();
  c["landforms"] = Json::array({{{"points", points({{990, 5}, {1500, 5}})}}});
  CoastData edge = load(c);
  EXPECT_DOUBLE_EQ(edge.valid_position({996, -10}, 1.0).x, 988);
  c["landforms"] = Json::array({{{"points", points({{500, 5}, {998, 5}})}}});
  CoastData far = load(c);
  EXPECT_DOUBLE_EQ(far.valid_position({997, -10}, 1.0).x, 1000);

  // Seabed raised above the water offers no candidate.
  c = base_coast();
  c["floor"] = points({{0, -50}, {100, -50}, {110, 5}, {1000, 5}});
  CoastData dry = load(c);
  EXPECT_DOUBLE_EQ(dry.nearest_water_x(500, 1.0), 500);
}

TEST(CoastPlacement, PointIsClear) {
  Json c = base_coast();
  c["obstacles"] = Json::array({{{"rect", Json::array({100, -30, 10, 10})}}});
  CoastData w = load(c);
  EXPECT_TRUE(w.point_is_clear({50, -10}));
  EXPECT_FALSE(w.point_is_clear({50, 5}));           // in the air
  EXPECT_FALSE(w.point_is_clear({50, -49.5}));       // too near the seabed
  EXPECT_FALSE(w.point_is_clear({0.5, -10}));        // too near the edge
  EXPECT_FALSE(w.point_is_clear({99.6, -25}, 0.5));  // inside the grown obstacle
  EXPECT_TRUE(w.point_is_clear({99.4, -25}, 0.5));
  EXPECT_FALSE(w.point_is_clear({50, -10}, -0.1));
  EXPECT_FALSE(w.point_is_clear({NAN, -10}));
  EXPECT_FALSE(w.point_is_clear({50, INFINITY}));
  EXPECT_FALSE(w.point_is_clear({50, -10}, NAN));
  EXPECT_TRUE(w.point_is_clear({50, -10}, 0.0));
}

// ---------------------------------------------------------------- movement

TEST(CoastMovement, SubstepCountsShowWhereAMoveStops) {
  // A plateau whose water column closes for x >= 20.2 with radius 1 (the
  // circle samples x + 1). 32 substeps of 0.625 stop at 20.0; 45 of 0.444
  // would stop at 19.78.
  Json c = base_coast();
  c["landforms"] = Json::array({{{"points", points({{21.2, 10}, {60, 10}})}}});
  CoastData w = load(c);
  Vec2 end = w.move_circle({10, -20}, {30, -20}, 1.0);
  EXPECT_DOUBLE_EQ(end.x, 20.0);
  EXPECT_DOUBLE_EQ(end.y, -20.0);

  // Radius 0.2 over 1 unit: ceil(1 / 0.18) = 6 substeps of 1/6; the column
  // closes for x >= 10.55, so the body stops at 10.5 (5 steps would stop at
  // 10.4, 7 at 10.43).
  c["landforms"] = Json::array({{{"points", points({{10.75, 10}, {60, 10}})}}});
  CoastData small = load(c);
  end = small.move_circle({10, -20}, {11, -20}, 0.2);
  EXPECT_NEAR(end.x, 10.5, 1e-9);
}

TEST(CoastMovement, FishKeepsOnlyItsVerticalMotionAtTheShallows) {
  Json c = base_coast();
  c["landforms"] = Json::array({{{"points", points({{120, 10}, {200, 10}})}}});
  CoastData w = load(c);
  const Vec2 end = w.move_circle({90, -20}, {150, -10}, 1.0);
  EXPECT_LT(end.x, 119.0);
  EXPECT_GT(end.x, 117.0);
  EXPECT_TRUE(w.water_column_clear(end.x, 1.0));
  EXPECT_DOUBLE_EQ(end.y, -10.0);
}

TEST(CoastMovement, AirborneSlopeAndStep) {
  struct Case {
    double slope;
    double dx;
    bool climbs;
  };
  const Case cases[] = {{0.8, 0.2, true}, {0.9, 0.2, false}, {0.9, 0.1, true}};
  for (const Case& k : cases) {
    Json c = base_coast();
    c["landforms"] = Json::array({{{"points", points({{100, 0}, {200, 100 * k.slope}})}}});
    CoastData w = load(c);
    const double r = 0.5;  // longest substep 0.225: one substep
    const Vec2 start = w.character_position({150, -100}, r);
    const Vec2 end = w.character_move(start, start + Vec2(k.dx, 0), r);
    if (k.climbs) {
      EXPECT_NEAR(end.x, 150 + k.dx, 1e-9) << k.slope << " " << k.dx;
      EXPECT_GT(end.y, start.y);
    } else {
      EXPECT_DOUBLE_EQ(end.x, 150) << k.slope << " " << k.dx;
      EXPECT_DOUBLE_EQ(end.y, start.y);
    }
  }
}

TEST(CoastMovement, CharacterMayLeaveTheWaterUpToTheSkyCeiling) {
  CoastData w = load(base_coast());
  EXPECT_EQ(w.character_move({50, -5}, {50, 20}, 1.0), Vec2(50, 20));
  EXPECT_EQ(w.character_position({50, 400}, 1.0), Vec2(50, 259));
  EXPECT_EQ(w.move_circle({50, -5}, {50, 20}, 1.0), Vec2(50, -1.6));
}

TEST(CoastMovement, PushOutOfObstacles) {
  Json c = base_coast();
  c["obstacles"] = Json::array({{{"rect", Json::array({50, -30, 4, 4})}}});
  CoastData w = load(c);
  // From the left: 0.001 left of the rectangle grown by the radius.
  EXPECT_NEAR(w.move_circle({45, -28}, {51, -28}, 0.5).x, 49.499, 1e-12);
  // From the right and from below.
  EXPECT_NEAR(w.move_circle({60, -28}, {53, -28}, 0.5).x, 54.501, 1e-12);
  EXPECT_NEAR(w.move_circle({52, -40}, {52, -29}, 0.5).y, -30.501, 1e-12);
  // From above.
  EXPECT_NEAR(w.move_circle({52, -20}, {52, -27}, 0.5).y, -25.499, 1e-12);
  // Placed inside: the nearest side.
  EXPECT_NEAR(w.move_circle({50.2, -28}, {50.2, -28}, 0.5).x, 49.499, 1e-12);
  EXPECT_NEAR(w.move_circle({53.9, -28}, {53.9, -28}, 0.5).x, 54.501, 1e-12);
  EXPECT_NEAR(w.move_circle({52, -26.1}, {52, -26.1}, 0.5).y, -25.499, 1e-12);
  // All four sides equally near: left wins.
  EXPECT_NEAR(w.move_circle({52, -28}, {52, -28}, 0.5).x, 49.499, 1e-12);

  // Bottom before top on a tie (left and right farther).
  c["obstacles"] = Json::array({{{"rect", Json::array({40, -30, 20, 4})}}});
  CoastData wide = load(c);
  EXPECT_EQ(wide.move_circle({50, -28}, {50, -28}, 0.5), Vec2(50, -30.501));
  // Right before bottom.
  c["obstacles"] = Json::array({{{"rect", Json::array({40, -30, 4, 20})}}});
  CoastData tall = load(c);
  EXPECT_EQ(tall.move_circle({42, -20}, {42, -20}, 0.5), Vec2(39.499, -20));
}

TEST(CoastMovement, LaterObstaclesTestThePushedResultInFileOrder) {
  // A spans the bucket edge at x = 64; B sits left of it.
  const Json a = {{"rect", Json::array({62, -30, 4, 4})}};
  const Json b = {{"rect", Json::array({60, -30, 2.5, 4})}};
  Json c = base_coast();
  c["obstacles"] = Json::array({a, b});
  CoastData ab = load(c);
  // A pushes left to 61.999, where B holds it and pushes right to 62.501.
  EXPECT_EQ(ab.move_circle({62.2, -28.5}, {62.2, -28.5}, 0.0), Vec2(62.501, -28.5));
  c["obstacles"] = Json::array({b, a});
  CoastData ba = load(c);
  EXPECT_EQ(ba.move_circle({62.2, -28.5}, {62.2, -28.5}, 0.0), Vec2(61.999, -28.5));
}

TEST(CoastMovement, BucketedObstaclesMatchAWalkOverTheList) {
  // Many obstacles of every size, some far wider than a bucket: every point
  // test must agree with a plain walk over the rectangles.
  Json c = base_coast();
  c["floor"] = points({{0, -300}, {1000, -300}});
  engine::Rng rng(11);
  Json obs = Json::array();
  for (int i = 0; i < 120; ++i) {
    const double w = i % 10 == 0 ? rng.randf_range(20, 200) : rng.randf_range(0, 8);
    obs.push_back(
        {{"rect", Json::array({rng.randf_range(0, 990), rng.randf_range(-250, -20), w, rng.randf_range(0, 8)})}});
  }
  c["obstacles"] = obs;
  CoastData world = load(c);
  for (int i = 0; i < 20000; ++i) {
    const Vec2 p{rng.randf_range(5, 995), rng.randf_range(-250, -20)};
    const double r = i % 3 == 0 ? 0.0 : rng.randf_range(0, 3);
    bool held = false, held_grown = false;
    for (const engine::Rect2& rect : world.obstacles) {
      held = held || rect.has_point(p);
      held_grown = held_grown || rect.grow(r).has_point(p);
    }
    ASSERT_EQ(world.clear_line(p, p), !held) << i;
    ASSERT_EQ(world.point_is_clear(p, r), !held_grown) << i;
  }
}

TEST(CoastMovement, NegativeRadiusShrinksObstaclesAcrossBucketEdges) {
  // A radius of -2 shrinks the rectangle to x 42..78, y -28..-22. At x = 63
  // the point's reach on either side straddles the bucket edge at x = 64;
  // the rectangle must still be found, and the placed point (inside, nearest
  // to the bottom and the top alike) leaves through the bottom.
  Json c = base_coast();
  c["obstacles"] = Json::array({{{"rect", Json::array({40, -30, 40, 10})}}});
  CoastData w = load(c);
  EXPECT_EQ(w.move_circle({63, -25}, {63, -25}, -2.0), Vec2(63, -28.001));
  EXPECT_EQ(w.character_move({63, -25}, {63, -25}, -2.0), Vec2(63, -28.001));
  // Outside the shrunk rectangle but inside the original: nothing moves it.
  EXPECT_EQ(w.move_circle({63, -21}, {63, -21}, -2.0), Vec2(63, -21));
}

// ---------------------------------------------------------------- sight

TEST(CoastSight, LineTests) {
  Json c = base_coast();
  c["obstacles"] = Json::array({{{"rect", Json::array({100, -30, 10, 10})}}});
  c["landforms"] = Json::array({{{"points", points({{300, 5}, {320, 5}})}}});
  CoastData w = load(c);
  EXPECT_TRUE(w.clear_line({50, -10}, {50, -10}));
  EXPECT_FALSE(w.clear_line({50, 1}, {50, 1}));
  EXPECT_TRUE(w.clear_line({50, -0.6}, {50, -0.6}));  // on the surface
  EXPECT_TRUE(w.clear_line({50, -50}, {60, -50}));    // on the ground
  EXPECT_FALSE(w.clear_line({50, -50.01}, {50, -50.01}));
  EXPECT_TRUE(w.clear_line({0, -10}, {1000, -10}) == false);  // the landform blocks
  EXPECT_TRUE(w.clear_line({0, -10}, {200, -10}));            // x = 0 passes
  EXPECT_FALSE(w.clear_line({-0.01, -10}, {5, -10}));
  EXPECT_TRUE(w.clear_line({990, -10}, {1000, -10}));  // x = width passes
  EXPECT_FALSE(w.clear_line({990, -10}, {1000.01, -10}));
  // Obstacle edges: left and lower edges block, right and upper pass.
  EXPECT_FALSE(w.clear_line({100, -25}, {100, -25}));
  EXPECT_FALSE(w.clear_line({105, -30}, {105, -30}));
  EXPECT_TRUE(w.clear_line({110, -25}, {110, -25}));
  EXPECT_TRUE(w.clear_line({105, -20}, {105, -20}));
  EXPECT_FALSE(w.clear_line({90, -25}, {120, -25}));
  // Through the air: only the actor line passes.
  EXPECT_FALSE(w.clear_line({50, -5}, {80, 20}));
  EXPECT_TRUE(w.clear_actor_line({50, -5}, {80, 20}));
  EXPECT_TRUE(w.clear_actor_line({250, 10}, {350, 10}));  // over the landform
  EXPECT_TRUE(w.clear_actor_line({50, 260}, {60, 260}));
  EXPECT_FALSE(w.clear_actor_line({50, 260.01}, {60, 260.01}));
  // A non-finite end is never a clear line.
  EXPECT_FALSE(w.clear_line({NAN, -10}, {50, -10}));
  EXPECT_FALSE(w.clear_actor_line({50, -10}, {50, INFINITY}));
}

TEST(CoastSight, LongLinesAreSampledAtMost2049Times) {
  // A line of 2000 units has 2048 steps of about 0.98: a gap narrower than
  // that may slip between samples, which the step limit accepts.
  Json c = base_coast();
  c["width"] = 3000;
  c["floor"] = points({{0, -50}, {3000, -50}});
  c["obstacles"] = Json::array({{{"rect", Json::array({1000.2, -20, 0.3, 10})}}});
  CoastData w = load(c);
  EXPECT_TRUE(w.clear_line({0, -15}, {2048 * 0.9765625, -15}));
  EXPECT_FALSE(w.clear_line({900, -15}, {1100, -15}));
}

// ---------------------------------------------------------------- edibility

TEST(CoastEdibility, CanEatAndNextMeal) {
  Json c = base_coast();
  c["species"]["tang"] = {{"name", "Tang"},   {"length", 1}, {"mesh_length", 1},
                          {"required", 15.5}, {"food", 1},   {"points", 1}};
  c["species"]["grouper"] = {{"length", 1}, {"mesh_length", 1}, {"required", 40}, {"food", 1}, {"points", 1}};
  c["species"]["wrasse"] = {{"name", "Wrasse"}, {"length", 1}, {"mesh_length", 1},
                            {"required", 15.5}, {"food", 1},   {"points", 1}};
  CoastData w = load(c);
  EXPECT_TRUE(w.can_eat("sardine", 0));
  EXPECT_FALSE(w.can_eat("tang", 15.49));
  EXPECT_TRUE(w.can_eat("tang", 15.5));
  EXPECT_FALSE(w.can_eat("kraken", 1e9));
  EXPECT_FALSE(w.can_eat("tang", NAN));
  EXPECT_TRUE(w.can_eat_index(w.species_index("tang"), 20));
  EXPECT_FALSE(w.can_eat_index(-1, 1e9));
  EXPECT_FALSE(w.can_eat_index(99, 1e9));
  EXPECT_EQ(w.next_meal(10), "Tang in 6 food");  // the earlier of the tie
  EXPECT_EQ(w.next_meal(15.4), "Tang in 1 food");
  EXPECT_EQ(w.next_meal(15.5), "grouper in 25 food");  // a row without name shows its id
  EXPECT_EQ(w.next_meal(40), "Every coastal creature is now within your reach.");
  EXPECT_EQ(w.next_meal(10040), "Every coastal creature is now within your reach.");
  EXPECT_EQ(w.next_meal(-5), "Sardine in 5 food");
  ASSERT_NE(w.find_species("grouper"), nullptr);
  EXPECT_EQ(w.find_species("grouper")->name, "grouper");
  EXPECT_FALSE(w.find_species("sardine")->is_hunter());
}

TEST(CoastSites, ForwardsToTheSiteTable) {
  CoastData w = load(base_coast());
  const SiteRow row = w.get_site("reef_glowvault");
  EXPECT_EQ(row.name, "The Glowvault");
  EXPECT_EQ(w.site_position(row), Vec2(377, -37));
  EXPECT_EQ(w.site_position(SiteRow{}), Vec2(0, 0));
  EXPECT_FALSE(w.site_ready(row, 180, 0, false));
  EXPECT_TRUE(w.site_ready(row, 180, 1, false));
  EXPECT_EQ(w.site_requirement_text(row, 100, 0), "rank 1 shark \u00b7 180 food (80 more)");
  EXPECT_EQ(w.sites_for_region(3).size(), 3u);
  EXPECT_EQ(w.sites.size(), VoyageSites::SITES().size());
}

}  // namespace
}  // namespace tavrik
