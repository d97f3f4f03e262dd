/*
 * Checks how the crew's fish, wildlife, motion and combat records cross the room, by packing them,
 * damaging or retyping the rows, and reading them back. Two pairs of routes are held against each
 * other: the text written straight through JsonText against the packed JSON trees, and the
 * in-place read into a replica against unpacking and then applying. Packing rounds reals to four
 * places, while unpacking takes fish numbers as they come and drops rows that don't fit. Because
 * the room turns numbers into reals, most comparisons of parsed text go through reals() on both
 * sides; the last test compares raw bytes instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "game/hunt/CrewCombat.h"
#include "game/hunt/CrewSnapshot.h"
#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/WildLife.h"
#include "tests/support/CrewText.h"

namespace tavrik {
namespace {

using engine::Json;
using tavrik::testing::text_of;

// Loaded on the first call and then shared by the tests; it is const, so no test can change the
// species or the coast under another.
const CoastData& coast() {
  static const CoastData world = CoastData::from_path(CoastData::default_path());
  return world;
}

// Every number as a real, as values arrive from the room.
Json reals(Json value) {
  // Integers, unsigned values and reals all become double here; texts, booleans and null fall
  // through unchanged.
  if (value.is_number()) return value.get<double>();
  if (value.is_array() || value.is_object()) {
    // Works on the by-value parameter, so the caller's tree keeps its integers. For an object this
    // visits the values and leaves the keys alone.
    for (Json& item : value) item = reals(item);
  }
  return value;
}

// A valid row of twelve cells with id and school already as reals. The tests rely on the
// positions: 0 id, 1 species, 2 and 3 position, 6 and 7 velocity, 8 phase, 9 state, 10 school, 11
// owner.
Json fish_row(double x = 30.0, const std::string& species = "sardine") {
  return Json::array({7.0, species, x, -10.0, -1.0, 0.0, -2.5, 0.0, 1.23456, "cruise", 3.0, ""});
}

TEST(CrewSnapshot, RoundingAndWholeNumbersTravelAsDigits) {
  EXPECT_EQ(engine::dump_json(Json(CrewSnapshot::_q(1.23456))), "1.2346");
  // Half a step below zero must land on zero, not on -0.0001; -0.00006 is the nearest value tested
  // that does round down.
  EXPECT_DOUBLE_EQ(CrewSnapshot::_q(-0.00005), 0.0);
  FishRecord f;
  f.id = 41;
  f.species = "sardine";
  f.pos = {12.345678, -3.0};
  f.school = 9;
  const Json rows = CrewSnapshot::pack_fish(std::span<const FishRecord>(&f, 1));
  // Id 41 and school 9 must stay integers in the tree, so they print without a decimal point,
  // while the whole real -3.0 keeps its own.
  EXPECT_EQ(engine::dump_json(rows[0]), R"([41,"sardine",12.3457,-3.0,-1.0,0.0,0.0,0.0,0.0,"cruise",9,""])");
  // The dictionary form packs to the same row.
  EXPECT_EQ(CrewSnapshot::pack_fish(Json::array({f.replicated_json()})), rows);

  // After the room every number is a real; ids come back truncated to integers.
  Json real_rows = Json::array({fish_row()});
  // 7.9 tells truncation from rounding: the id must come out as 7, not 8.
  real_rows[0][0] = 7.9;
  const auto fish = CrewSnapshot::unpack_fish(real_rows, coast().species);
  ASSERT_EQ(fish.size(), 1u);
  EXPECT_EQ(fish[0].id, 7);
  EXPECT_EQ(fish[0].school, 3);
  EXPECT_DOUBLE_EQ(fish[0].phase, 1.23456) << "numbers pass on as they came";
}

// One good row stands at each end with six broken ones between them, each broken in its own way. A
// reader that gave up at the first bad row would return x = 1 and lose x = 6.
TEST(CrewSnapshot, MalformedFishRowsAreSkippedOneByOne) {
  Json rows = Json::array();
  rows.push_back(fish_row(1.0));
  Json short_row = fish_row(2.0);
  // Removing the last cell leaves eleven; the long row below has thirteen. Both are refused, so
  // the cell count must match exactly.
  short_row.erase(11);
  rows.push_back(short_row);
  Json long_row = fish_row(3.0);
  long_row.push_back(0);
  rows.push_back(long_row);
  rows.push_back(fish_row(4.0, "kraken"));
  // A finite number can still be refused: this x lies far outside what the reader accepts for a
  // position.
  rows.push_back(fish_row(1e9));
  rows.push_back(fish_row(std::numeric_limits<double>::quiet_NaN()));
  Json text_state = fish_row(5.0);
  // The state cell must be text, so a number there costs the whole row instead of falling back to
  // a default state.
  text_state[9] = 2.0;
  rows.push_back(text_state);
  rows.push_back(fish_row(6.0));
  const auto fish = CrewSnapshot::unpack_fish(rows, coast().species);
  ASSERT_EQ(fish.size(), 2u);
  EXPECT_DOUBLE_EQ(fish[0].pos.x, 1.0);
  EXPECT_DOUBLE_EQ(fish[1].pos.x, 6.0);

  // All 300 rows are valid, so only the cap shortens the result. A block that isn't an array gives
  // an empty list, not an error.
  Json many = Json::array();
  for (int i = 0; i < 300; ++i) many.push_back(fish_row(double(i)));
  EXPECT_EQ(CrewSnapshot::unpack_fish(many, coast().species).size(), CrewSnapshot::FISH_LIMIT);
  EXPECT_TRUE(CrewSnapshot::unpack_fish(Json::object(), coast().species).empty());
}

TEST(CrewSnapshot, WildlifeRowsRoundTripAndRefuseBadTows) {
  WildlifeActor gull = WildLife::make_actor("air:1:0:0", "gull", {40.0, 12.0}, 1.0, 0.5);
  WildlifeActor skier = WildLife::make_actor("surface:2:0:1", "skier", {50.0, 0.0}, 1.0, 0.5);
  skier.tow_from = engine::Vec2{43.123456, 0.5};
  std::vector<WildlifeActor> actors{gull, skier};
  const Json packed = CrewSnapshot::pack_wildlife(actors, {}, 12.345678);
  EXPECT_EQ(packed["v"], 1);
  // Seventeen cells without a tow and eighteen with one: the optional tow point is an extra last
  // cell, not a null placeholder.
  EXPECT_EQ(packed["a"][0].size(), 17u);
  EXPECT_EQ(packed["a"][1].size(), 18u);
  EXPECT_DOUBLE_EQ(packed["t"].get<double>(), 12.3457);

  Json wire = packed;
  Json bad_tow = packed["a"][1];
  // A tow point needs two coordinates; with one, the actor is dropped altogether and not kept
  // without its tow.
  bad_tow[17] = Json::array({1.0});
  wire["a"].push_back(bad_tow);
  Json unknown = packed["a"][0];
  unknown[1] = "dragon";
  wire["a"].push_back(unknown);
  // These copies are valid and push the list past the cap. Unpacking does not merge equal ids;
  // that happens when the replica applies the result.
  for (int i = 0; i < 100; ++i) wire["a"].push_back(packed["a"][0]);
  const Json back = CrewSnapshot::unpack_wildlife(wire);
  // The cap counts the rows looked at, refused ones included, so the bad tow and the unknown kind
  // each use up a place.
  ASSERT_EQ(back["actors"].size(), CrewSnapshot::WILDLIFE_LIMIT - 2);
  EXPECT_FALSE(back["actors"][0].contains("tow_from"));
  EXPECT_EQ(back["actors"][1]["tow_from"], Json::array({43.1235, 0.5}));
  EXPECT_EQ(back["actors"][0]["name"], std::string(gull.name));

  WildLife replica;
  replica.initialize(coast());
  replica.apply_snapshot(back);
  EXPECT_EQ(replica.actors.size(), 2u) << "the wildlife keeps one actor per id";

  Json other = packed;
  // Another version refuses the whole block, yet the result keeps its full shape with empty lists
  // and zero time, so a caller can read the fields without checking first.
  other["v"] = 2;
  const Json empty = CrewSnapshot::unpack_wildlife(other);
  EXPECT_TRUE(empty["actors"].empty());
  EXPECT_TRUE(empty["projectiles"].empty());
  EXPECT_EQ(empty["elapsed"], 0.0);
}

// A member reads the rows straight into its replica: exactly what unpacking
// them and applying the dictionaries gives, whatever the block holds.
TEST(CrewSnapshot, WildlifeReadInPlaceMatchesUnpackThenApply) {
  WildlifeActor gull = WildLife::make_actor("air:1:0:0", "gull", {40.0, 12.0}, 1.0, 0.5);
  WildlifeActor skier = WildLife::make_actor("surface:2:0:1", "skier", {50.0, 0.0}, 1.0, 0.5);
  skier.tow_from = engine::Vec2{43.123456, 0.5};
  WildlifeShot shot;
  shot.id = 7;
  shot.kind = AttackKind::Harpoon;
  shot.pos = {3.0, 4.0};
  shot.velocity = {1.0, -2.0};
  std::vector<WildlifeActor> actors{gull, skier};
  std::vector<WildlifeShot> shots{shot};
  // Converted first, so both routes also have to accept the version and the shot ids as reals, as
  // a member receives them.
  const Json packed = reals(CrewSnapshot::pack_wildlife(actors, shots, 12.345678));

  std::vector<Json> blocks;
  blocks.push_back(packed);
  Json crowded = packed;
  Json bad_tow = packed["a"][1];
  bad_tow[17] = Json::array({1.0});
  crowded["a"].push_back(bad_tow);
  Json unnamed = packed["a"][0];
  unnamed[0] = "";
  crowded["a"].push_back(unnamed);
  Json strong = packed["a"][0];
  // Its own id keeps this row from being merged with the gull, so the odd values below are really
  // compared.
  strong[0] = "air:9:0:0";
  strong[7] = 1.0e8;    // health over the kind's
  strong[10] = -3.0;    // telegraph under 0
  strong[8] = "dance";  // an unknown state
  crowded["a"].push_back(strong);
  // A hundred rows over ninety ids: i = 0 repeats the gull's id and 90 to 99 would repeat 0 to 9.
  // With the five rows before them they run past the cap, so duplicates and the cap meet in one
  // block.
  for (int i = 0; i < 100; ++i) {
    Json row = packed["a"][0];
    row[0] = "air:1:0:" + std::to_string(i % 90);
    crowded["a"].push_back(row);
  }
  for (int i = 0; i < 30; ++i) {
    // Shots travel as objects with named fields, unlike the positional actor rows. Thirty shots
    // share twenty ids, so 20 to 29 repeat 0 to 9, and the shot at i = 3 has an unknown kind.
    Json s = packed["p"][0];
    s["id"] = i % 20;
    if (i == 3) s["kind"] = "rock";
    crowded["p"].push_back(s);
  }
  crowded["t"] = -4.0;
  blocks.push_back(crowded);
  Json untimed = packed;
  untimed["t"] = "soon";
  blocks.push_back(untimed);
  Json newer = packed;
  newer["v"] = 2;
  blocks.push_back(newer);
  blocks.push_back(Json::array());

  // Each block gets two fresh replicas, so nothing carries over from the block before. Even a
  // refused block, such as the newer version or the bare array, must leave the replica read-only.
  for (size_t i = 0; i < blocks.size(); ++i) {
    WildLife unpacked;
    unpacked.initialize(coast());
    unpacked.apply_snapshot(CrewSnapshot::unpack_wildlife(blocks[i]));
    WildLife direct;
    direct.initialize(coast());
    CrewSnapshot::apply_wildlife(blocks[i], direct);
    EXPECT_EQ(direct.snapshot(), unpacked.snapshot()) << "block " << i;
    EXPECT_TRUE(direct.read_only) << "block " << i;
  }
}

TEST(CrewSnapshot, WrittenTextCarriesTheSameValuesAsTheTrees) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Reals in their shortest form, rounding to four places, finite only.
  EXPECT_EQ(text_of([nan](crew::JsonText& w) {
              // In order: 1.23456 gives 1.2346, -0.00005 gives 0 and 123456.78901 gives 123456.789
              // once its last zero is dropped. NaN and infinity have no JSON form and are written
              // as 0.
              w.begin_array().rounded(1.23456).rounded(-3.0).rounded(-0.00005).rounded(-0.00006).rounded(0.5);
              w.rounded(123456.78901).rounded(2.0e9).rounded(nan).real(0.1).real(-1.0e300).real(nan);
              w.real(std::numeric_limits<double>::infinity()).whole(-7).end_array();
            }),
            "[1.2346,-3,0,-0.0001,0.5,123456.789,2e+09,0,0.1,-1e+300,0,0,-7]");
  // Rounded reals travel as plain decimals of at most four places, without
  // trailing zeros (never an exponent), for every count of trailing zeros
  // in the places and on both sides of zero.
  const auto plain_decimal = [](double v) {
    // An independent reference built by printf: 7.5 prints as 7.5000 and is cut to 7.5. The
    // decimal point stops the stripping, so the zeros of a whole number such as 100 survive; a
    // bare point is then removed.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.4f", CrewSnapshot::_q(v));
    std::string t(buffer);
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
  };
  for (const double whole : {0.0, 7.0, 123.0, 99999.0}) {
    // The stride grows with the value: the first fifty steps go one by one, where the leading
    // zeros after the point matter, and later ones are sparser to keep the loop short.
    for (int places = 0; places < 10000; places += 1 + places / 50) {
      for (const double sign : {1.0, -1.0}) {
        // The added 0.00004 must always round away: 7.00124 becomes 7.0012, and -7.00124 becomes
        // -7.0012.
        const double v = sign * (whole + places / 10000.0 + 0.00004);
        ASSERT_EQ(text_of([v](crew::JsonText& w) { w.rounded(v); }), plain_decimal(v)) << v;
      }
    }
  }
  // Keys and texts, plain, empty or escaped, with their commas and colons.
  EXPECT_EQ(text_of([](crew::JsonText& w) {
              w.begin_object().key("a\"b").whole(1).key("").text("").key("c").begin_array().text("\n").flag(true);
              w.end_array().key("d").begin_object().end_object().end_object();
            }),
            R"({"a\"b":1,"":"","c":["\n",true],"d":{}})");
  // A text far longer than the writer stages at once, with long, escaped
  // and plain texts and numbers crossing its seams, reads back whole.
  Json big = Json::array();
  // Key lengths run from 0 to 360 and every fifth text starts with an escaped quote, so the breaks
  // between chunks fall at many different points.
  for (int i = 0; i < 400; ++i) {
    big.push_back(Json::object({{std::string(size_t(i % 7) * 60, 'k'), i * 0.37},
                                {"t", i % 5 == 0 ? std::string("q\"") + std::string(size_t(i), 'x') : "plain"},
                                {"n", Json::array({i, -i, true, nullptr})}}));
  }
  const std::string long_text = text_of([&](crew::JsonText& w) { w.value(big); });
  // Comparing with an optional makes a text that fails to parse fail the check too.
  EXPECT_EQ(engine::parse_json(long_text), std::optional<Json>(big));

  // Fish and wildlife rows: the written text reads back to the packed trees.
  std::vector<FishRecord> fish(3);
  fish[0].id = 41;
  fish[0].species = "sardine";
  fish[0].pos = {12.345678, -3.0};
  fish[0].school = 9;
  fish[1] = fish[0];
  fish[1].owner = "say \"hi\"\\ \n caf\xc3\xa9";
  // Rounds up through every nine to 1, so the carry into the whole part is covered.
  fish[1].phase = 0.99999;
  fish[2] = fish[0];
  fish[2].owner = "broken \xff";
  fish[2].velocity = {nan, 1.0e12};
  const std::string rows = text_of([&](crew::JsonText& w) { CrewSnapshot::write_fish(w, fish); });
  const std::string first = R"([[41,"sardine",12.3457,-3,-1,0,0,0,0,"cruise",9,""],)";
  EXPECT_EQ(rows.substr(0, first.size()), first);
  const auto parsed = engine::parse_json(rows);
  ASSERT_TRUE(parsed);
  Json tree = CrewSnapshot::pack_fish(fish);
  tree[2][6] = 0.0;                     // the tree keeps the non-finite value; the text never does
  tree[2][11] = "broken \xef\xbf\xbd";  // broken UTF-8 becomes the replacement character
  // The text says -3 where the tree holds -3.0, so both sides become reals before they are
  // compared.
  EXPECT_EQ(reals(*parsed), reals(tree));
  EXPECT_EQ(rows.find("null"), std::string::npos);

  WildlifeActor gull = WildLife::make_actor("air:1:0:0", "gull", {40.0, 12.0}, 1.0, 0.5);
  WildlifeActor skier = WildLife::make_actor("surface:2:0:1", "skier", {50.0, 0.0}, 1.0, 0.5);
  skier.tow_from = engine::Vec2{43.123456, 0.5};
  const std::vector<WildlifeActor> actors{gull, skier};
  std::vector<WildlifeShot> shots(1);
  shots[0].id = 3;
  shots[0].pos = {1.234567, 2.0};
  const std::string block =
      text_of([&](crew::JsonText& w) { CrewSnapshot::write_wildlife(w, actors, shots, 12.345678); });
  EXPECT_EQ(reals(engine::parse_json(block).value()), reals(CrewSnapshot::pack_wildlife(actors, shots, 12.345678)));

  // The crew records and the combat snapshot.
  CrewMetrics m;
  // The written text can't carry NaN, so this comparison holds only if to_json replaces it as
  // well, unlike pack_fish, whose tree keeps it.
  m.score = 1200;
  m.elapsed = 61.25;
  m.distance = nan;
  m.visited = {"pier", "reef"};
  m.sites = {"wreck"};
  CrewCombo combo{7, 2, 3.5};
  CatchEvent c{4, {10.5, -2.0}, 150, true, false};
  CrewCombat combat;
  combat.configure(coast(), "pvp");
  combat.members.set("3", CrewCombatState{2, 1, 0.0, 3.75});
  combat.effect({5.0, -4.0}, {1.0, 0.0}, 0.8);
  const std::string records = text_of([&](crew::JsonText& w) {
    // One array around four separate writers also checks that the commas between records come out
    // right.
    w.begin_array();
    m.write(w);
    combo.write(w);
    c.write(w);
    combat.write_snapshot(w);
    w.end_array();
  });
  EXPECT_EQ(reals(engine::parse_json(records).value()),
            reals(Json::array({m.to_json(), combo.to_json(), c.to_json(), combat.snapshot()})));
}

TEST(CrewSnapshot, DirectMotionAndShotsAreTheTreeTextsByteForByte) {
  // The capture writes each shark's motion (rounded) and the wildlife's shots
  // straight into its text; saves and replicas read the trees. Every field is
  // set, one to a non-finite value, so a field or a type that one route
  // wrote differently would show as a different byte.
  const auto text_of_tree = [](const Json& tree, bool round) {
    // With round set, reals are cut to four places while writing. Motion trees hold raw values and
    // need it; the wildlife tree is written as packed.
    return text_of([&](crew::JsonText& w) { w.value(tree, round); });
  };
  const Json moving = {
      {"velocity", {3.14159265, -0.00006}}, {"medium", "air"},        {"air_time", 1.23456},     {"stranding", 2.5},
      {"vertical_peak", 17.00004},          {"combat_time", 3.99995}, {"launch_cooldown", 7.25}, {"heal_cooldown", 1.5},
      {"land_hop_cooldown", 0.75},          {"launch_time", 0.3},     {"hurt_time", 1.2},        {"bite_time", 0.6}};
  SharkController shark;
  shark.restore_motion(moving);
  shark.health = 0.0;
  // Set after restore_motion, so the NaN goes straight into the field and reaches both routes.
  shark.bite_time = std::numeric_limits<double>::quiet_NaN();
  const Json tree = shark.motion_snapshot();
  // Equal size plus every key present means the two key sets are the same. A field added to the
  // snapshot fails here until it is given a value above.
  ASSERT_EQ(tree.size(), moving.size());
  for (const auto& [key, value] : moving.items()) EXPECT_TRUE(tree.contains(key)) << key;
  const std::string motion = text_of([&](crew::JsonText& w) {
    crew::write_record(
        w, [&](auto& r) { shark.put_motion(r); }, true);
  });
  EXPECT_EQ(motion, text_of_tree(tree, true));
  // Comparing the two routes can't show an error they share, so this pins the key order and the
  // rounding to literal text.
  EXPECT_NE(motion.find(R"("velocity":[3.1416,-0.0001],"medium":"air","air_time":1.2346)"), std::string::npos)
      << motion;

  std::vector<WildlifeShot> shots(2);
  shots[0].id = 9;
  shots[0].kind = AttackKind::Harpoon;
  shots[0].pos = {12.3456789, -4.0};
  shots[0].velocity = {-8.5, 0.125};
  shots[0].heading = std::numeric_limits<double>::infinity();
  shots[0].radius = 0.4;
  shots[0].life = 1.75;
  shots[0].damage = 12.5;
  shots[0].cause = "a \"diver\"";
  shots[0].source = "marine:1:0:1";
  shots[0].water = true;
  // Only the id is set, so the default values of the other fields are compared too.
  shots[1].id = 10;
  const std::vector<WildlifeActor> actors{WildLife::make_actor("air:1:0:0", "gull", {40.0, 12.0}, 1.0, 0.5)};
  // No reals() here: key order, escapes and the form of each number must match exactly.
  EXPECT_EQ(text_of([&](crew::JsonText& w) { CrewSnapshot::write_wildlife(w, actors, shots, 12.345678); }),
            text_of_tree(CrewSnapshot::pack_wildlife(actors, shots, 12.345678), false));
}

}  // namespace
}  // namespace tavrik
