// Viewer schools: the name check, generations, limits, status sentences, the
// local preview, and saving and restoring with the case-folding fault mended.
#include <map>
#include <string>

#include "EcoFixture.h"

using engine::Json;
using engine::Vec2;
using tavrik::CoastalEcosystem;
using tavrik::FishRecord;
using tavrik::ViewerRecord;
using namespace eco_test;

namespace {

// Feeds chat names, bites, a hunter's attack and saved rows into a CoastalEcosystem and checks
// that the viewer record, the fish carrying its key and the school record agree. The key is the
// name in lower case, while the record's name keeps the case it was typed in. An accepted message
// adds a fish. When the last one is gone the record stays with alive 0, and the next message
// starts a new school and raises the generation.
constexpr Vec2 NEAR{300.0, -30.0};

// The lookup result is used unchecked, so the key must be a species of the fixture coast.
std::string species_name(const std::string& key) { return coast().find_species(key)->name; }

int64_t fish_owned_by(const CoastalEcosystem& eco, const std::string& key) {
  int64_t n = 0;
  for (const FishRecord& f : eco.fish) n += f.owner == key ? 1 : 0;
  return n;
}

// A record whose fish are all gone passes with 0 on both sides, but a fish whose owner has no
// record does not.
void expect_counts_match(const CoastalEcosystem& eco) {
  for (const ViewerRecord& v : eco.viewers) EXPECT_EQ(v.alive, fish_owned_by(eco, v.key)) << v.key;
  for (const FishRecord& f : eco.fish)
    if (!f.owner.empty()) {
      EXPECT_NE(eco.find_viewer(f.owner), nullptr) << f.owner;
    }
}

// Spreads chat positions so that every school finds room.
Vec2 spot(int i) {
  // Rows of 16, 4 units apart and 5 units deeper each time. Spot 70 is column 6, row 4, which is
  // NEAR plus (-6, -20), or (294, -50).
  const int column = i % 16, row = i / 16;
  return NEAR + Vec2(column * 4.0 - 30.0, -row * 5.0);
}

}  // namespace

TEST(ViewerSchools, NameCheckTrimsCutsAndRefuses) {
  CoastalEcosystem eco;
  start_empty(eco, NEAR + Vec2(-20.0, 0.0));
  EXPECT_EQ(eco.last_school_event, CoastalEcosystem::NOT_CONNECTED_TEXT);

  ASSERT_TRUE(eco.receive_twitch_chat("  Reef_Fan \t", NEAR));
  const ViewerRecord* v = eco.find_viewer("reef_fan");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->name, "Reef_Fan");
  EXPECT_EQ(v->generation, 1);
  EXPECT_EQ(eco.last_school_event, "Reef_Fan: 1 " + species_name(v->species) + " in generation 1");

  ASSERT_TRUE(eco.receive_twitch_chat("REEF_FAN", NEAR));
  // Looked up again because the message may have changed the viewer list that the earlier pointer
  // refers into.
  v = eco.find_viewer("reef_fan");
  EXPECT_EQ(eco.viewers.size(), 1u);
  EXPECT_EQ(v->name, "Reef_Fan");  // kept until a new generation
  EXPECT_EQ(v->alive, 2);
  EXPECT_EQ(eco.last_school_event, "REEF_FAN: 2 " + species_name(v->species) + " in generation 1");

  // Thirty letters are accepted but cut, so the record is found under the first 25.
  const std::string thirty(30, 'a');
  ASSERT_TRUE(eco.receive_twitch_chat(thirty, NEAR + Vec2(0.0, -10.0)));
  EXPECT_NE(eco.find_viewer(std::string(25, 'a')), nullptr);

  const std::string before = eco.last_school_event;
  // An inner space, nothing at all, blanks, a non-ASCII letter, punctuation and bytes that are not
  // UTF-8. The accented letter is written in octal because a hex escape would swallow the
  // following "ef" as further hex digits.
  for (const char* refused : {"Reef Fan", "", "   ", "R\303\251ef", "fan!", "\xFF\xFE"}) {
    EXPECT_FALSE(eco.receive_twitch_chat(refused, NEAR)) << refused;
    EXPECT_EQ(eco.last_school_event, before) << refused;
  }
  EXPECT_EQ(eco.viewers.size(), 2u);
  expect_counts_match(eco);
}

TEST(ViewerSchools, EatingTheLastFishEndsAGenerationAndTheNextChatStartsOne) {
  CoastalEcosystem eco;
  start_empty(eco, NEAR + Vec2(-20.0, 0.0));
  ASSERT_TRUE(eco.receive_twitch_chat("Reef_Fan", NEAR));
  const int64_t first_school = eco.find_viewer("reef_fan")->school;
  const Vec2 at = eco.fish.back().pos;
  const auto meals = eco.bite_near(at, 0.5, 1000.0);
  ASSERT_EQ(meals.size(), 1u);
  // The bite is centred on the viewer's one fish, so this meal is also the one that completes the
  // school.
  EXPECT_TRUE(*meals[0].school_completed);
  EXPECT_EQ(eco.last_school_event, "TAVRIK finished Reef_Fan's school. Their next chat starts a new generation.");
  EXPECT_EQ(eco.find_viewer("reef_fan")->alive, 0);

  ASSERT_TRUE(eco.receive_twitch_chat("REEF_fan", NEAR));
  const ViewerRecord* v = eco.find_viewer("reef_fan");
  // The new generation takes over the spelling of the latest message and gets a school with a new
  // id. The second message in the test above left the name alone because fish were still alive.
  EXPECT_EQ(v->generation, 2);
  EXPECT_EQ(v->name, "REEF_fan");
  EXPECT_NE(v->school, first_school);
  EXPECT_EQ(eco.last_school_event, "REEF_fan: 1 " + species_name(v->species) + " in generation 2");
  EXPECT_EQ(eco.find_school(v->school)->owner, "reef_fan");
}

TEST(ViewerSchools, AHunterTakingTheLastFishSaysSo) {
  CoastalEcosystem eco;
  start_empty(eco, NEAR + Vec2(-40.0, 0.0));
  const auto shark = shark_at(NEAR + Vec2(-40.0, 0.0));
  ASSERT_TRUE(eco.receive_twitch_chat("Tide", NEAR));
  // Copied rather than referenced, because placing the hunter adds to the same fish list and may
  // move its elements.
  const FishRecord prey = eco.fish.back();
  // A hunter whose mouth is on the fish, facing the way the fish swims.
  FishRecord& hunter = place_fish(eco, "reef_shark", prey.pos - prey.direction * (2.4 * 0.37), prey.direction);
  hunter.age = 10.0;
  // The hunter is placed 2.4 * 0.37 = 0.888 units behind the fish, so a single step must be enough
  // for the catch.
  eco.update(STEP, shark);
  EXPECT_EQ(fish_owned_by(eco, "tide"), 0);
  EXPECT_EQ(eco.last_school_event, "A hunter finished Tide's school. Their next chat starts a new generation.");
}

TEST(ViewerSchools, FullSchoolsAndTheSixtyFourViewerLimit) {
  CoastalEcosystem eco;
  start_empty(eco, NEAR + Vec2(-60.0, 0.0));
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(eco.receive_twitch_chat("fan" + std::to_string(i), spot(i))) << i;
  EXPECT_EQ(eco.viewers.size(), 64u);
  // Every viewer has fish: a 65th name is refused without a sentence.
  const std::string before = eco.last_school_event;
  // The limit counts records, and a record can be given up only when it has no fish left. Here all
  // 64 still have one.
  EXPECT_FALSE(eco.receive_twitch_chat("newcomer", spot(70)));
  EXPECT_EQ(eco.last_school_event, before);
  EXPECT_EQ(eco.find_viewer("newcomer"), nullptr);

  // fan5 loses its fish: the newcomer takes its slot at the end.
  for (const FishRecord& f : eco.fish)
    if (f.owner == "fan5") {
      // The removal changes the list being walked, so the loop must end right after it.
      eco._remove(f.id, "TAVRIK");
      break;
    }
  ASSERT_TRUE(eco.receive_twitch_chat("newcomer", spot(70)));
  EXPECT_EQ(eco.find_viewer("fan5"), nullptr);
  // The record of fan5 is erased and the new one appended, so the list stays at 64 and the
  // newcomer comes last.
  EXPECT_EQ(eco.viewers.back().key, "newcomer");
  EXPECT_EQ(eco.viewers.size(), 64u);

  // Fill to 80 viewer fish: then every message gets the full sentence.
  for (int i = 0; eco.viewer_fish_count() < CoastalEcosystem::VIEWER_LIMIT && i < 200; ++i)
    eco.receive_twitch_chat("fan" + std::to_string(i % 64), spot(i % 64));
  // During the filling fan5 has no record and no slot is free, so its messages are refused and the
  // other names supply the remaining 16 fish.
  ASSERT_EQ(eco.viewer_fish_count(), CoastalEcosystem::VIEWER_LIMIT);
  // fan1 already has a record, so this refusal comes from the number of fish and not from the
  // number of viewers.
  EXPECT_FALSE(eco.receive_twitch_chat("fan1", spot(1)));
  EXPECT_EQ(eco.last_school_event, CoastalEcosystem::FULL_TEXT);
  EXPECT_EQ(eco.viewer_fish_count(), CoastalEcosystem::VIEWER_LIMIT);
  expect_counts_match(eco);
}

TEST(ViewerSchools, PreviewChatsEveryTwoPointSixSecondsWhileOn) {
  CoastalEcosystem eco;
  start_empty(eco, NEAR + Vec2(-20.0, 0.0));
  const auto shark = shark_at(NEAR + Vec2(-20.0, 0.0));
  eco.population_clock = -1000.0;  // keep population passes out of the count
  // 200 steps are about 3.3 s, longer than the 2.6 s interval, so a clock that ran while the
  // preview was off would show up here.
  for (int i = 0; i < 200; ++i) eco.update(STEP, shark);
  EXPECT_TRUE(eco.viewers.empty());
  EXPECT_EQ(eco.preview_clock, 0.0);

  eco.preview_enabled = true;
  for (int i = 0; i < 155; ++i) eco.update(STEP, shark);  // 2.583 s
  EXPECT_EQ(eco.viewer_fish_count(), 0);
  // 157 steps make 2.617 s, just past 2.6. Step 156 lands on 2.6 itself, where rounding decides
  // whether the message comes then or one step later.
  for (int i = 0; i < 2; ++i) eco.update(STEP, shark);
  ASSERT_EQ(eco.viewer_fish_count(), 1);
  EXPECT_EQ(eco.fish.back().owner.rfind("preview", 0), 0u);
  const double clock = eco.preview_clock;
  // Allows for either of those steps: the clock has restarted and holds less than two steps.
  EXPECT_LT(clock, 2.0 * STEP);
  eco.preview_enabled = false;
  eco.update(STEP, shark);
  EXPECT_EQ(eco.preview_clock, clock);  // switching off keeps the clock
}

TEST(ViewerSchools, SnapshotAndRestoreKeepNamesGenerationsAndFish) {
  CoastalEcosystem eco;
  eco.initialize(coast(), NEAR);
  ASSERT_TRUE(eco.receive_twitch_chat("Reef_Fan", NEAR));
  ASSERT_TRUE(eco.receive_twitch_chat("reef_fan", NEAR));
  ASSERT_TRUE(eco.receive_twitch_chat("Wave", NEAR + Vec2(10.0, -10.0)));
  Json saved = Json::array();
  for (const auto& row : eco.viewer_snapshot()) saved.push_back(row.to_json());
  // Three messages but two viewers, so two rows. The first viewer's two fish are saved as two
  // positions.
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]["key"], "reef_fan");
  EXPECT_EQ(saved[0]["positions"].size(), 2u);
  // Changed to a value that the messages above did not produce, so that the check after restoring
  // can only pass if the saved number is read.
  saved[0]["generation"] = 4;

  CoastalEcosystem back;
  // The resumed position is 50 units from the saved one. Fish found within 4 units of a saved
  // position were therefore placed from the row and not around the shark.
  const Vec2 resumed = NEAR + Vec2(50.0, 0.0);
  back.initialize(coast(), resumed);
  back.restore_viewers(saved, resumed);
  ASSERT_EQ(back.viewers.size(), 2u);
  const ViewerRecord& r = back.viewers[0];
  EXPECT_EQ(r.key, "reef_fan");
  EXPECT_EQ(r.name, "Reef_Fan");
  EXPECT_EQ(r.species, saved[0]["species"]);
  EXPECT_EQ(r.alive, 2);
  EXPECT_EQ(r.generation, 4);
  ASSERT_NE(back.find_school(r.school), nullptr);
  EXPECT_EQ(back.find_school(r.school)->owner, "reef_fan");
  const Vec2 first(saved[0]["positions"][0][0].get<double>(), saved[0]["positions"][0][1].get<double>());
  for (const FishRecord& f : back.fish)
    if (f.owner == "reef_fan") {
      EXPECT_LT(f.pos.distance_to(first), 4.0);
    }
  expect_counts_match(back);
}

TEST(ViewerSchools, RestoreCapsFishSkipsBadRowsAndClampsGenerations) {
  const auto row = [](const std::string& key, int positions, Json generation = 1, double x = 250.0) {
    Json r = {{"key", key}, {"name", key}, {"species", "sardine"}, {"generation", generation}};
    Json list = Json::array();
    for (int i = 0; i < positions; ++i) {
      const int column = i % 20, row = i / 20;
      list.push_back(Json::array({x + column * 1.2, -10.0 - row * 1.5}));
    }
    r["positions"] = list;
    return r;
  };
  {  // 100 positions place at most 80 fish.
    CoastalEcosystem eco;
    start_empty(eco, {150.0, -30.0});
    eco.restore_viewers(Json::array({row("big", 100)}), NEAR);
    EXPECT_EQ(eco.find_viewer("big")->alive, 80);
  }
  {  // Across rows the count stops at 80; later rows keep their record with fewer or none.
    CoastalEcosystem eco;
    start_empty(eco, {150.0, -30.0});
    // A line is 19 * 1.2 = 22.8 units long, so rows starting at 250, 280 and 310 do not overlap.
    // Row a takes 50 of the 80 places, b the last 30, and c none.
    const Json rows = Json::array({row("a", 50, 1, 250.0), row("b", 50, 1, 280.0), row("c", 10, 1, 310.0)});
    eco.restore_viewers(rows, NEAR);
    EXPECT_EQ(eco.find_viewer("a")->alive, 50);
    EXPECT_EQ(eco.find_viewer("b")->alive, 30);
    EXPECT_EQ(eco.find_viewer("c")->alive, 0);
    EXPECT_EQ(eco.viewer_fish_count(), 80);
    expect_counts_match(eco);
  }
  {  // Malformed rows are skipped one by one; generations are clamped.
    CoastalEcosystem eco;
    start_empty(eco, {150.0, -30.0});
    Json rows = Json::array({
        "not a record",
        {{"key", ""}, {"species", "sardine"}},
        {{"key", "hunter"}, {"species", "reef_shark"}},
        {{"key", "ghost"}, {"species", "unknown"}},
        row("zero", 1, 0),
        row("negative", 1, -5),
        row("fraction", 1, 2.7),
        row("text", 1, "seven"),
        row("huge", 1, 1e12),
        {{"key", "Broken"},
         {"species", "tang"},
         {"generation", 3},
         {"positions", Json::array({"x", Json::array({1}), Json::array({1, 2, 3})})}},
    });
    eco.restore_viewers(rows, NEAR);
    // The first four rows are dropped: no object, an empty key, a hunter species and an unknown
    // species. The other six stay, even with a bad generation or bad positions.
    EXPECT_EQ(eco.viewers.size(), 6u);
    EXPECT_EQ(eco.find_viewer("hunter"), nullptr);
    EXPECT_EQ(eco.find_viewer("ghost"), nullptr);
    EXPECT_EQ(eco.find_viewer("zero")->generation, 1);
    EXPECT_EQ(eco.find_viewer("negative")->generation, 1);
    // Fractions are cut off, so 2.7 gives 2. Values below 1 and text give 1, and very large ones
    // stop at 1000000.
    EXPECT_EQ(eco.find_viewer("fraction")->generation, 2);
    EXPECT_EQ(eco.find_viewer("text")->generation, 1);
    EXPECT_EQ(eco.find_viewer("huge")->generation, 1000000);
    const ViewerRecord* broken = eco.find_viewer("broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->name, "broken");  // no name: the key
    // A text, a single number and a triple are no positions, so the row yields no fish but keeps
    // its record and its generation.
    EXPECT_EQ(broken->alive, 0);
    EXPECT_EQ(broken->generation, 3);
    EXPECT_EQ(eco.find_school(broken->school), nullptr);  // erased, id kept
    // Its next message starts the following generation.
    ASSERT_TRUE(eco.receive_twitch_chat("Broken", NEAR));
    EXPECT_EQ(eco.find_viewer("broken")->generation, 4);
    expect_counts_match(eco);
  }
}

TEST(ViewerSchools, RestoringKeysThatDifferOnlyInCaseKeepsCountsTrue) {
  CoastalEcosystem eco;
  start_empty(eco, {150.0, -30.0});
  const Json rows = Json::array({
      {{"key", "Reef"},
       {"name", "Reef"},
       {"species", "sardine"},
       {"generation", 2},
       {"positions", Json::array({{300.0, -20.0}, {301.0, -20.0}, {302.0, -20.0}})}},
      {{"key", "reef"},
       {"name", "reef"},
       {"species", "tang"},
       {"generation", 5},
       {"positions", Json::array({{320.0, -20.0}})}},
  });
  // Both keys become "reef" in lower case. The first row wins, and the second is dropped together
  // with its species, generation and fish.
  eco.restore_viewers(rows, NEAR);
  ASSERT_EQ(eco.viewers.size(), 1u);
  const ViewerRecord& v = eco.viewers[0];
  EXPECT_EQ(v.name, "Reef");
  EXPECT_EQ(v.species, "sardine");
  EXPECT_EQ(v.generation, 2);
  EXPECT_EQ(v.alive, 3);
  // Three and not four: a fish placed from the second row would carry the same owner and put the
  // count out of step.
  EXPECT_EQ(fish_owned_by(eco, "reef"), 3);
  // Eating them all finishes the school exactly once.
  for (int i = 0; i < 3; ++i) eco._remove(eco.fish.back().id, "TAVRIK");
  // No other fish are present, so taking the last one three times removes exactly this school. If
  // alive had started too high, it would not reach 0 and the finishing sentence would not appear.
  EXPECT_EQ(eco.viewers[0].alive, 0);
  EXPECT_EQ(eco.last_school_event, "TAVRIK finished Reef's school. Their next chat starts a new generation.");
}
