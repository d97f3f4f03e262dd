// The host's snapshot and the read-only replica built from it, including
// snapshots a peer could send to break it.
#include <limits>
#include <string>

#include "game/hunt/CrewRecords.h"
#include "tests/support/CrewText.h"

#include "BossFixture.h"

namespace tavrik::bosstest {
namespace {

using engine::Json;
using engine::Vec2;
using tavrik::testing::text_of;

// What the room makes of a packet: every number arrives as a real.
Json as_reals(const Json& v) {
  // Integers become doubles here, so a phase of 2 leaves as 2.0. Strings, booleans and null fall
  // through to the last return unchanged, and the recursion below rewrites values in place, so
  // object keys and list order stay as they were.
  if (v.is_number()) return Json(v.get<double>());
  if (v.is_array() || v.is_object()) {
    Json out = v;
    for (auto it = out.begin(); it != out.end(); ++it) *it = as_reals(*it);
    return out;
  }
  return v;
}

// Two encounters share one coast: boss_ from the base fixture plays the host and really fights,
// while replica_ is changed through apply_snapshot. Host and replica never touch each other
// directly, so whatever matches between them went through the snapshot.
class BossReplicaTest : public BossFixture {
 protected:
  // A host in phase 2 of the angler fight with a live volley.
  Json host_snapshot() {
    SharkController shark;
    // The real fight runs to its first recovery, and only then are phase and health set by hand.
    // The next volley is therefore fired by update() itself, with the five orbs of phase 2.
    fight_to_recovery(ANGLER, shark);
    boss_.guardians[ANGLER].status.phase = 2;
    boss_.guardians[ANGLER].status.health = 90.0;
    // Distance is what keeps the volley whole: a shark still in its hurt time takes no damage but
    // does use up an orb that reaches it. The hurt time renewed before every step below just keeps
    // the shark alive.
    shark.position = g(ANGLER).pos + Vec2{12.0, 0.0};
    const bool orbs = run_until(
        {{"solo", &shark}}, [&] { return g(ANGLER).state == BossState::Orbs; }, 8.0, {},
        [&] { shark.hurt_time = 1.0; });
    // EXPECT is needed because gtest's ASSERT macros return without a value, which does not
    // compile in a function returning Json. A failed set-up is reported, but the calling test goes
    // on.
    EXPECT_TRUE(orbs);
    EXPECT_EQ(boss_.projectiles.size(), 5u);
    return boss_.snapshot();
  }

  void SetUp() override {
    BossFixture::SetUp();
    replica_.initialize(shipped_coast());
  }

  BossEncounters replica_;
};

TEST_F(BossReplicaTest, SnapshotRoundTripBuildsAStillReadOnlyReplica) {
  const Json snap = host_snapshot();
  // Passing through text as well as through reals makes the exact position and velocity
  // comparisons below cover number printing and parsing too: a double printed with too few digits
  // would fail them.
  const std::optional<Json> wire = engine::parse_json(engine::dump_json(as_reals(snap)));
  ASSERT_TRUE(wire);
  replica_.apply_snapshot(*wire);
  ASSERT_TRUE(replica_.is_read_only());

  const std::vector<BossStatus> host = boss_.statuses();
  const std::vector<BossStatus> copy = replica_.statuses();
  ASSERT_EQ(copy.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(host[i].id);
    EXPECT_EQ(copy[i].id, host[i].id);
    EXPECT_EQ(copy[i].pos, host[i].pos);
    EXPECT_DOUBLE_EQ(copy[i].heading, host[i].heading);
    EXPECT_DOUBLE_EQ(copy[i].health, host[i].health);
    EXPECT_EQ(copy[i].state, host[i].state);
    EXPECT_EQ(copy[i].active, host[i].active);
    EXPECT_EQ(copy[i].phase, host[i].phase);
    EXPECT_DOUBLE_EQ(copy[i].telegraph, host[i].telegraph);
    EXPECT_EQ(copy[i].discovered, host[i].discovered);
    EXPECT_EQ(copy[i].attack_from, host[i].attack_from);
    EXPECT_EQ(copy[i].attack_end, host[i].attack_end);
    EXPECT_DOUBLE_EQ(copy[i].attack_radius, host[i].attack_radius);
    EXPECT_EQ(copy[i].weakpoint, host[i].weakpoint);
  }
  EXPECT_EQ(copy[ANGLER].phase, 2);  // 2.0 on the wire
  ASSERT_EQ(replica_.projectiles.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(replica_.projectiles[i].pos, boss_.projectiles[i].pos);
    EXPECT_EQ(replica_.projectiles[i].velocity, boss_.projectiles[i].velocity);
    EXPECT_EQ(replica_.projectiles[i].owner_boss, "lantern_leviathan");
    EXPECT_EQ(replica_.projectiles[i].color, "bda1ff");
  }
  // Writing the replica out again must give the host's orb text, so taking a snapshot of a copy
  // loses nothing of the volley.
  EXPECT_EQ(engine::dump_json(replica_.snapshot()["projectiles"]), engine::dump_json(snap["projectiles"]));

  // A replica never moves, bites or raises events.
  SharkController shark;
  shark.position = copy[ANGLER].pos + Vec2{-5.0, 0.0};
  EXPECT_TRUE(replica_.update(DT, {{"solo", &shark}}).empty());
  EXPECT_EQ(replica_.projectiles[0].pos, boss_.projectiles[0].pos);
  // The copy arrived in the Orbs state. Opening it up by hand and placing the shark right on the
  // weakpoint leaves read-only mode as the reason for the two refusals below.
  replica_.guardians[ANGLER].status.state = BossState::Recover;
  replica_.guardians[ANGLER].status.vulnerable = true;
  shark.position = copy[ANGLER].weakpoint;
  EXPECT_FALSE(replica_.can_bite(copy[ANGLER].weakpoint, 1.0));
  EXPECT_FALSE(replica_.bite(copy[ANGLER].weakpoint, 1.0, shark, "solo").hit);
  // Queries still work on a replica; initialize() below then turns it back into a host.
  ASSERT_TRUE(replica_.nearest_status(shark.position));

  replica_.initialize(shipped_coast());
  EXPECT_FALSE(replica_.is_read_only());
}

TEST_F(BossReplicaTest, WrittenSnapshotIsTheTreeTextByteForByte) {
  // The capture writes the guardians straight into its text; the tree of
  // snapshot() is what saves and replicas read. Mid-fight with a volley,
  // credited sharks and a non-finite value, the two must not differ by a byte.
  host_snapshot();
  // Each edit aims at a place where two writers could drift apart: separators in a list, a state
  // name, a number JSON cannot express, and quotes that need escaping.
  boss_.guardians[CRAB].status.participants = {"3", "41"};
  boss_.guardians[CRAB].status.state = BossState::Defeated;
  boss_.guardians[EEL].status.timer = std::numeric_limits<double>::quiet_NaN();
  boss_.guardians[EEL].status.name = "Iron \"jaw\"";
  const std::string direct = text_of([&](crew::JsonText& out) { boss_.write_snapshot(out); });
  EXPECT_EQ(direct, text_of([&](crew::JsonText& out) { out.value(boss_.snapshot()); }));
  // Equality alone would also pass if both writers left a field out, so two of the fields are
  // looked up in the text.
  EXPECT_NE(direct.find(R"("participants":["3","41"])"), std::string::npos);
  EXPECT_NE(direct.find(R"("owner_boss":"lantern_leviathan")"), std::string::npos);
}

TEST_F(BossReplicaTest, HostileRowsFallBackAndClamp) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Json snap = host_snapshot();
  Json& crab = snap["bosses"][0];
  // Points are clamped per axis: x 900 becomes 840 and y 5 becomes 0. The orb placed at (-5, -500)
  // further down shows the other ends, 0 and -120.
  crab["pos"] = Json::array({900.0, 5.0});
  crab["heading"] = nan;
  // No state has this name, so the row falls back to Dormant, and a dormant guardian is not active
  // whatever the row's flag says.
  crab["state"] = "telegraph";
  crab["active"] = true;
  crab["phase"] = 7.9;
  // Three numbers do not make a point. The fallback is the guardian's position after clamping,
  // (840, 0), not the raw (900, 5).
  crab["attack_from"] = Json::array({1.0, -2.0, -3.0});
  crab["attack_radius"] = 100.0;
  crab["weakpoint"] = Json::array({0.0, 0.0});
  Json& eel = snap["bosses"][1];
  // Zero health outranks the other fields: the row claims an active charge, yet the guardian comes
  // out Defeated and inactive.
  eel["health"] = 0.0;
  eel["state"] = "charge";
  eel["active"] = true;
  eel["pos"] = Json::array({"x", nan});
  eel["telegraph"] = -4.0;
  Json& angler = snap["bosses"][2];
  angler["health"] = 1.0e9;
  // A phase that is not a number becomes 1, although the host was in phase 2, whereas the crab's
  // 7.9 is a number and is clamped to 2.
  angler["phase"] = "two";
  angler["discovered"] = "yes";
  // The tree is applied without going through text, so the NaN arrives as a real NaN. It becomes 0
  // while 50 is cut to 12; bad numbers repair an orb instead of dropping it, hence still five
  // below.
  snap["projectiles"][0]["velocity"] = Json::array({50.0, nan});
  snap["projectiles"][1]["pos"] = Json::array({-5.0, -500.0});

  replica_.apply_snapshot(snap);
  ASSERT_EQ(replica_.guardians.size(), 3u);
  const BossStatus& c = replica_.guardians[0].status;
  EXPECT_EQ(c.pos, (Vec2{840.0, 0.0}));
  EXPECT_DOUBLE_EQ(c.heading, engine::PI);
  EXPECT_EQ(c.state, BossState::Dormant);
  EXPECT_FALSE(c.active);
  EXPECT_EQ(c.phase, 2);
  EXPECT_EQ(c.attack_from, c.pos);
  EXPECT_DOUBLE_EQ(c.attack_radius, 6.0);
  EXPECT_EQ(c.weakpoint, (c.pos + Vec2{0.0, 0.48 * 2.9}));  // computed, never read
  const BossStatus& e = replica_.guardians[1].status;
  EXPECT_EQ(e.state, BossState::Defeated);
  EXPECT_FALSE(e.active);
  EXPECT_EQ(e.pos, e.home);
  EXPECT_DOUBLE_EQ(e.telegraph, 0.0);
  const BossStatus& a = replica_.guardians[2].status;
  EXPECT_DOUBLE_EQ(a.health, 200.0);
  EXPECT_EQ(a.phase, 1);
  EXPECT_FALSE(a.discovered);
  EXPECT_EQ(a.name, "Lantern Leviathan");  // table values, not the row's
  ASSERT_EQ(replica_.projectiles.size(), 5u);
  EXPECT_EQ(replica_.projectiles[0].velocity, (Vec2{12.0, 0.0}));
  EXPECT_EQ(replica_.projectiles[1].pos, (Vec2{0.0, -120.0}));
  for (const BossStatus& s : replica_.statuses()) EXPECT_TRUE(all_finite(s));
}

TEST_F(BossReplicaTest, HostileListsAreCutFilteredAndOrdered) {
  const Json good = host_snapshot();
  struct Case {
    const char* name;
    Json value;
    std::vector<std::string> ids;
    size_t orbs;
  };
  auto with = [&](const char* key, Json v) {
    Json s = good;
    s[key] = std::move(v);
    return s;
  };
  Json many_bosses = Json::array();
  // The rows cycle through the three guardians, so the first three already hold one of each.
  for (int i = 0; i < 1000; ++i) many_bosses.push_back(good["bosses"][static_cast<size_t>(i % 3)]);
  // The cut comes before the filter: the first three entries are the angler, its repeat and a 7,
  // which leaves one guardian. The valid crab and eel rows behind them are not reached.
  Json shuffled = Json::array({good["bosses"][2], good["bosses"][2], 7, good["bosses"][0], good["bosses"][1]});
  Json strangers = good["bosses"];
  strangers[0]["id"] = "kraken";
  strangers[1]["id"] = 5;
  Json many_orbs = Json::array();
  for (int i = 0; i < 100000; ++i) many_orbs.push_back(good["projectiles"][0]);
  Json orphan_orbs = good["projectiles"];
  // This orb survives because its new owner is among the guardians sent, even though the crab
  // fired nothing. The unknown owner and the plain string are dropped, so 5 - 2 = 3 remain.
  orphan_orbs[0]["owner_boss"] = "barnacle_baron";
  orphan_orbs[1]["owner_boss"] = "kraken";
  orphan_orbs[2] = "orb";

  const std::vector<std::string> all = {"barnacle_baron", "ironjaw_dredger", "lantern_leviathan"};
  std::vector<Case> cases;
  cases.push_back({"bosses not a list", with("bosses", Json::object()), {}, 0});
  cases.push_back({"not an object", Json::array({1, 2}), {}, 0});
  cases.push_back({"projectiles not a list", with("projectiles", 3), all, 0});
  cases.push_back({"a thousand rows: the first three", with("bosses", many_bosses), all, 5});
  cases.push_back({"repeats and junk within the first three", with("bosses", shuffled), {"lantern_leviathan"}, 5});
  cases.push_back({"unknown ids", with("bosses", strangers), {"lantern_leviathan"}, 5});
  cases.push_back({"a hundred thousand orbs: five", with("projectiles", many_orbs), all, 5});
  cases.push_back(
      {"orbs of a guardian not sent", with("bosses", Json::array({good["bosses"][0]})), {"barnacle_baron"}, 0});
  cases.push_back({"orphan and junk orbs", with("projectiles", orphan_orbs), all, 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filling the replica first means that anything a bad snapshot failed to replace would show up
    // as extra ids or orbs.
    replica_.apply_snapshot(good);
    replica_.apply_snapshot(c.value);  // each snapshot replaces the whole replica
    EXPECT_TRUE(replica_.is_read_only());
    std::vector<std::string> ids;
    for (const BossStatus& s : replica_.statuses()) ids.push_back(s.id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(replica_.projectiles.size(), c.orbs);
  }
}

TEST_F(BossReplicaTest, OlderNumberedSnapshotsAreIgnored) {
  Json snap = host_snapshot();
  snap["sequence"] = 7.0;
  replica_.apply_snapshot(snap);
  ASSERT_EQ(replica_.guardians.size(), 3u);
  Json older = snap;
  // The empty boss list is the marker: had the snapshot been applied, the guardian count would
  // fall from 3 to 0. Number 6 is ignored, an equal 7 is ignored too, though sent as an integer
  // after 7.0, and 8 takes effect.
  older["bosses"] = Json::array();
  older["sequence"] = 6;
  replica_.apply_snapshot(older);
  EXPECT_EQ(replica_.guardians.size(), 3u);
  older["sequence"] = 7;
  replica_.apply_snapshot(older);
  EXPECT_EQ(replica_.guardians.size(), 3u);
  older["sequence"] = 8;
  replica_.apply_snapshot(older);
  EXPECT_TRUE(replica_.guardians.empty());
}

}  // namespace
}  // namespace tavrik::bosstest
