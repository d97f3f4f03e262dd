/*
 * Runs whole hunts side by side through a relay, one host and its members, each with its own game
 * and scene tree. Host snapshots travel out as JSON text and are mirrored by the members, while
 * member control packets travel back and steer the host's copies of their sharks. Some tests step
 * the whole relay; others advance the shared clock by hand and step the host's tree alone, or feed
 * packets straight into the host or a member to reach a precise moment or a malformed input. The
 * host is player 3 and the members count up from 4.
 */
#include <cmath>
#include <limits>

#include "CrewRoom.h"
#include "engine/data/Rng.h"
#include "engine/input/InputEvent.h"
#include "game/hunt/CrewCombat.h"
#include "game/interface/VoyageHUD.h"
#include "engine/ui/Label.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/DepthsContent.h"
#include "game/interface/WaterIndicators.h"
#include "game/view/CoastScenery.h"
#include "game/model/SharkController.h"
#include "game/model/WildLife.h"
#include "game/view/OceanView.h"

namespace tavrik::test {
namespace {

using engine::Json;
using engine::Vec2;

// Gives an empty text when the hunt has no HUD or label, so a comparison fails cleanly instead of
// following a null pointer.
std::string toast_of(BeachGame& hunt) { return hunt.hud && hunt.hud->toast_label ? hunt.hud->toast_label->text() : ""; }

// A control packet as a member's hunt writes it.
Json swim(double x, double y, bool boost = false, bool bite = false) {
  // The target is always a pair of numbers, even with point off, because the host refuses a packet
  // whose target is missing or has another length.
  return {{"kind", "swim"}, {"x", x},           {"y", y},         {"boost", boost}, {"bite", bite},
          {"auto", false},  {"target", {0, 0}}, {"point", false}, {"idle", false}};
}

TEST_F(CrewTest, HostStateCrossesAsJsonTextAndMembersMirrorTheCrew) {
  start_crew(2);
  BeachGame& host = *relay_->host().hunt;
  BeachGame& member = *relay_->members[1]->hunt;
  EXPECT_EQ(member.local_crew_id, "4");
  relay_->step_seconds(2.0);

  ASSERT_GT(relay_->states_sent, 10u);
  EXPECT_EQ(relay_->refused_packets, 0u);
  const Json& wire = relay_->last_state_text_parsed;
  ASSERT_TRUE(wire["sequence"].is_number_float()) << "every number arrives as a real";
  EXPECT_EQ(member.last_remote_sequence, host.online_state_sequence);

  // The member holds the same crew, keyed by the plain PlayerId texts.
  ASSERT_EQ(member.online_sharks.size(), 2u);
  ASSERT_EQ(host.online_sharks.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const std::string& id = host.online_sharks[i].id;
    EXPECT_EQ(member.online_sharks[i].id, id);
    const Json& row = wire["sharks"][id];
    const SharkController& mirrored = *member.online_sharks[i].shark;
    // Exact equality is intended: a position must survive the trip through JSON text without
    // losing a digit.
    EXPECT_DOUBLE_EQ(mirrored.position.x, row["x"].get<double>());
    EXPECT_DOUBLE_EQ(mirrored.position.y, row["y"].get<double>());
    EXPECT_DOUBLE_EQ(mirrored.health, row["health"].get<double>());
    EXPECT_DOUBLE_EQ(mirrored.growth, row["growth"].get<double>());
  }
  EXPECT_EQ(member.online_sharks[1].shark, member.player.get()) << "the member's own entry is its shark";
  EXPECT_TRUE(member.crew_metrics.contains("3"));
  EXPECT_TRUE(member.crew_metrics.contains("4"));
  // Since numbers arrive as reals, an id that had passed through a number could turn up as "3.0".
  // The keys must stay plain text.
  EXPECT_FALSE(member.crew_metrics.contains("3.0"));
  EXPECT_EQ(member.score, wire["score"].get<double>());
  EXPECT_EQ(member.ecosystem->fish.size(), wire["fish"].size());
  EXPECT_EQ(member.wildlife->actors.size(), wire["wildlife"]["a"].size());
  EXPECT_TRUE(member.wildlife->read_only);
  EXPECT_TRUE(member.crew_combat->read_only);
  EXPECT_EQ(member.run_seed["run_id"], host.run_seed["run_id"]);

  // The member's own metrics bank under the host's run id.
  EXPECT_TRUE(member.save_progress());
  EXPECT_EQ(member.crew_banks, 1);
  EXPECT_TRUE(member.last_bank.value("ok", false)) << member.last_bank.dump();

  // A snapshot of the same sequence, or of the other mode, changes nothing.
  Json replay = wire;
  // The changed score is a marker: if it shows up in the member, the snapshot was applied although
  // its sequence is not newer.
  replay["score"] = 999999.0;
  member.orvane_online_apply(replay);
  EXPECT_NE(member.score, 999999);
  // The sequence is raised first, so that the wrong mode is the one remaining reason to turn this
  // snapshot away.
  replay["sequence"] = wire["sequence"].get<double>() + 1.0;
  replay["mode"] = "pvp";
  member.orvane_online_apply(replay);
  EXPECT_NE(member.score, 999999);
}

TEST_F(CrewTest, FourHuntsPlayTogetherHeadless) {
  start_crew(4);
  relay_->step_seconds(3.0);
  EXPECT_EQ(relay_->refused_packets, 0u);
  // One packet per 0.05 s makes 60 per member in 3 s. Asking for 50 from each of the three members
  // leaves slack for the start.
  EXPECT_GE(relay_->actions_sent, 3u * 50u) << "members send every 0.05 s";
  for (auto& m : relay_->members) {
    EXPECT_EQ(m->hunt->online_sharks.size(), 4u) << m->id;
    EXPECT_FALSE(m->hunt->dead);
  }
  for (size_t i = 1; i < 4; ++i) {
    // Every other member is drawn as a model with its roster name.
    EXPECT_EQ(relay_->members[i]->hunt->online_models.size(), 3u);
  }
  EXPECT_EQ(relay_->host().hunt->online_models.size(), 3u);
}

TEST_F(CrewTest, ControlsGoStaleAfter650Milliseconds) {
  start_crew(2);
  relay_->step_seconds(0.5);
  BeachGame& host = *relay_->host().hunt;
  SharkController* other = nullptr;
  for (const CrewShark& s : host.online_sharks) {
    if (s.id == "4") other = s.shark;
  }
  ASSERT_NE(other, nullptr);
  // A member that never sent is stale from the start: it stays put.
  EXPECT_LT(other->distance_swum, 0.5);

  // Keeps the member's own packets from reaching the host, where they would replace the handmade
  // control and renew its time.
  relay_->deliver_actions = false;
  host.orvane_online_action(swim(1.0, 0.0, true), "4");
  engine::SceneTree& tree = *relay_->host().tree;
  // The clock is moved by hand and just the host's tree is stepped, so the control's age is exact.
  // The limit is inclusive: 650 ms still counts as fresh, and one more millisecond does not.
  relay_->clock.advance_ms(650);
  tree.step_frame(CrewRelay::FRAME);
  EXPECT_TRUE(other->boosting) << "650 ms old: still steering";
  relay_->clock.advance_ms(1);
  tree.step_frame(CrewRelay::FRAME);
  EXPECT_FALSE(other->boosting) << "651 ms old: stale, no boost";
  EXPECT_FALSE(other->has_target);
}

TEST(CrewStaleness, AMemberThatNeverSentIsStaleWhileTheHostsClockIsYoung) {
  engine::testing::ScopedUserFolder user("tavrik_crew_young");
  // The host's monotonic clock reads 0 ms: a missing control is still stale.
  CrewRelay relay(0);
  relay.deliver_actions = false;
  relay.add(3, "Host");
  relay.add(4, "Diver");
  for (auto& m : relay.members) ASSERT_TRUE(relay.begin(*m)) << m->hunt->load_error;
  relay.step();
  BeachGame& host = *relay.host().hunt;
  SharkController* other = host._crew_shark("4");
  ASSERT_NE(other, nullptr);
  ASSERT_LT(relay.clock.monotonic_ms(), BeachGame::STALE_MS);
  // A target of its own would pull a shark that is not stale.
  other->point_at(other->position + Vec2{30.0, 0.0});
  relay.step_seconds(0.4);
  // Checked again because stepping moved the clock; past the limit, the test would no longer prove
  // anything about a young host.
  ASSERT_LT(relay.clock.monotonic_ms(), BeachGame::STALE_MS);
  EXPECT_FALSE(other->has_target);
  EXPECT_LT(other->distance_swum, 0.5);
}

TEST_F(CrewTest, TheFortiethMemberOfALongHuntBanksItsOwnResults) {
  start_crew(1);
  BeachGame& host = *relay_->host().hunt;
  // 39 members come and go; the host keeps every one's results.
  for (int64_t id = 4; id < 43; ++id) {
    CrewMember& passing = relay_->add(id, "Passing " + std::to_string(id));
    ASSERT_TRUE(relay_->begin(passing)) << passing.hunt->load_error;
    relay_->step_seconds(0.2);
    relay_->leave(id);
  }
  CrewMember& last = relay_->add(43, "Fortieth");
  ASSERT_TRUE(relay_->begin(last)) << last.hunt->load_error;
  relay_->step_seconds(1.0);
  // Precondition for the rest: the table must really be longer than the limit, or finding the
  // member's own entry would prove nothing.
  ASSERT_GT(host.crew_metrics.size(), BeachGame::CREW_TABLE_LIMIT);
  BeachGame& member = *last.hunt;
  const CrewMetrics* own = member.crew_metrics.find("43");
  ASSERT_NE(own, nullptr) << "the own entry is read beyond the first " << BeachGame::CREW_TABLE_LIMIT;
  EXPECT_GT(own->elapsed, 0.0);
  // Taken as a baseline, so the check below counts just the save made here and not banks from
  // earlier in the hunt.
  const int64_t banks = member.crew_banks;
  EXPECT_TRUE(member.save_progress());
  EXPECT_EQ(member.crew_banks, banks + 1) << "something was banked";
  EXPECT_TRUE(member.last_bank.value("ok", false)) << member.last_bank.dump();
}

TEST_F(CrewTest, ActionsAreCheckedBeforeTheyCount) {
  start_crew(2);
  relay_->step_seconds(0.2);
  BeachGame& host = *relay_->host().hunt;
  // Control flags count only as JSON booleans.
  Json sneaky = swim(0.5, 9.0);
  sneaky["boost"] = 1.0;
  sneaky["bite"] = "true";
  sneaky["idle"] = 1.0;
  sneaky["auto"] = "yes";
  host.orvane_online_action(sneaky, "4");
  const CrewControl* c = host.online_controls.find("4");
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->boost);
  EXPECT_FALSE(c->bite);
  EXPECT_FALSE(c->idle);
  // The four flags do not fall back alike: an auto value that is no boolean reads as on, whereas
  // boost, bite and idle read as off.
  EXPECT_TRUE(c->auto_bite);
  EXPECT_DOUBLE_EQ(c->y, 1.0) << "steering held within -1..1";

  const int64_t stamped = c->time;
  struct Bad {
    const char* why;
    Json packet;
  };
  // Each bad packet is a valid one with a single change, so a refusal can be traced to that change
  // alone.
  Json no_target = swim(1, 0);
  no_target.erase("target");
  Json text_x = swim(1, 0);
  text_x["x"] = "1";
  Json long_target = swim(1, 0);
  long_target["target"] = Json::array({1.0, 2.0, 3.0});
  Json other_kind = swim(1, 0);
  other_kind["kind"] = "fly";
  // Moves the clock on so that an accepted packet would get a later time. Without this, accepted
  // and refused packets would carry the same stamp and the loop could not tell them apart.
  relay_->clock.advance_ms(5);
  for (const Bad& bad : {Bad{"no target", no_target}, Bad{"text x", text_x}, Bad{"three-number target", long_target},
                         Bad{"other kind", other_kind}}) {
    host.orvane_online_action(bad.packet, "4");
    EXPECT_EQ(host.online_controls.find("4")->time, stamped) << bad.why;
  }
  host.orvane_online_action(swim(1, 0), "77");
  EXPECT_FALSE(host.online_controls.contains("77")) << "not in the roster";
}

TEST_F(CrewTest, ControlPacketsPassTheRelaysOwnCheck) {
  start_crew(2);
  BeachGame& host = *relay_->host().hunt;
  BeachGame& member = *relay_->members[1]->hunt;
  relay_->step_seconds(0.3);
  member.bite_queued = true;
  // Sampling comes before consuming: the sample gathers the current input, and the consume call
  // turns it into a packet and clears the queued bite.
  member._sample_online_controls();
  const Json packet = member._consume_online_control_packet();
  EXPECT_TRUE(packet["bite"].get<bool>());
  EXPECT_FALSE(member.bite_queued) << "sending spends the queued bite";
  const std::string text = OrvaneRoomProtocol::encode(OrvaneRoomProtocol::action(packet));
  EXPECT_LE(text.size(), OrvaneRoomProtocol::MAX_ACTION_BYTES);
  EXPECT_TRUE(relay_->packet_ok(text, false)) << text;

  // The host's own packet has the same shape: its target is a JSON list.
  host._sample_online_controls();
  const Json own = host._consume_online_control_packet();
  ASSERT_TRUE(own["target"].is_array());
  EXPECT_EQ(own["target"].size(), 2u);
  EXPECT_TRUE(relay_->packet_ok(OrvaneRoomProtocol::encode(OrvaneRoomProtocol::action(own)), false));

  // A member with its pause menu open sends idle, no bite, no point, no steering.
  member._open_dialog("pause");
  // Queued after the menu opened, so it is the paused state that has to keep this bite out of the
  // packet.
  member.bite_queued = true;
  member._sample_online_controls();
  const Json paused = member._consume_online_control_packet();
  EXPECT_TRUE(paused["idle"].get<bool>());
  EXPECT_FALSE(paused["bite"].get<bool>());
  EXPECT_FALSE(paused["point"].get<bool>());
  EXPECT_EQ(paused["x"], 0.0);
}

// The host's shark of a member.
SharkController* host_shark_of(BeachGame& host, std::string_view id) {
  for (const CrewShark& s : host.online_sharks) {
    if (s.id == id) return s.shark;
  }
  // Null means the id has no shark on the host, so callers assert on the result before using it.
  // The pointer is borrowed from the host's list.
  return nullptr;
}

// Counts the bites a shark starts: its bite timer jumps up when one starts.
struct BiteCounter {
  const SharkController* shark = nullptr;
  // Start this at the shark's present timer, as the tests do, or a cooldown that is already
  // running would be counted as a new bite.
  double last = 0.0;
  int bites = 0;
  // Has to be called after each host step. Between bites the timer only runs down, so any rise
  // beyond the 1e-9 margin marks a new bite, but two bites between two looks would count as one.
  void look() {
    if (shark->bite_time > last + 1e-9) bites += 1;
    last = shark->bite_time;
  }
};

TEST_F(CrewTest, ABiteRequestOutlivesTheControlThatReplacesItUntilAHostStepMeetsIt) {
  start_crew(2);
  relay_->step_seconds(0.5);
  BeachGame& host = *relay_->host().hunt;
  engine::SceneTree& tree = *relay_->host().tree;
  SharkController* other = host_shark_of(host, "4");
  ASSERT_NE(other, nullptr);
  // This packet carries a bite and the idle flag together. The idle flag has to win, cancelling
  // both its own bite and the one kept from the packet before it.
  Json idle = swim(0, 0, false, true);
  idle["idle"] = true;
  struct Case {
    const char* why;
    double timer;                // the shark's bite timer when the packets arrive
    std::vector<Json> arrivals;  // before the host's next step
    std::vector<Json> later;     // after that step, one a step
    int bites;
  };
  // The outcome turns on whether a host step has already met the request. An unmet bite survives a
  // newer packet. A bite that a step has met and the timer refused lives only as long as its
  // control does, so the third case bites zero times and the fourth once, after the 0.2 s have run
  // down.
  const std::vector<Case> cases = {
      {"a newer packet arrives before any step met the bite", 0.0, {swim(0, 0, false, true), swim(0, 0)}, {}, 1},
      {"the kept bite is spent once, not again by the packets after it",
       0.0,
       {swim(0, 0, false, true), swim(0, 0), swim(0, 0)},
       {swim(0, 0), swim(0, 0), swim(0, 0)},
       1},
      {"refused by the bite timer, then replaced", 0.2, {swim(0, 0, false, true)}, {swim(0, 0)}, 0},
      {"refused by the bite timer, not replaced: bites when the timer allows", 0.2, {swim(0, 0, false, true)}, {}, 1},
      {"a member whose menu opened bites nothing", 0.0, {swim(0, 0, false, true), idle}, {}, 0},
  };
  for (const Case& c : cases) {
    other->bite_time = c.timer;
    // Drops the control left by the previous case, so that no old bite request or time stamp leaks
    // into this one.
    host.online_controls.erase("4");
    BiteCounter count{other, other->bite_time};
    for (const Json& packet : c.arrivals) host.orvane_online_action(packet, "4");
    for (int step = 0; step < 40; ++step) {  // 0.67 s, within the 650 ms staleness of the last packet
      // Packet later[0] arrives before step 1, later[1] before step 2 and so on; step 0 sees just
      // the arrivals.
      if (step > 0 && size_t(step - 1) < c.later.size()) host.orvane_online_action(c.later[size_t(step - 1)], "4");
      relay_->clock.advance_us(16667);
      // Only the host's tree runs, so the member sends nothing that could replace the packets
      // given here.
      tree.step_frame(CrewRelay::FRAME);
      count.look();
      // A bite that nothing holds back must start on the very first step. The total after the loop
      // would also accept a late one.
      if (step == 0 && c.timer == 0.0 && c.bites == 1) {
        EXPECT_EQ(count.bites, 1) << c.why << ": on the next step";
      }
    }
    EXPECT_EQ(count.bites, c.bites) << c.why;
  }
}

TEST_F(CrewTest, EveryBitePressBitesOnceThroughTheRelaysThrottleWhateverTheMembersFrames) {
  start_crew(2);
  relay_->step_seconds(0.5);
  CrewMember& member = *relay_->members[1];
  // With automatic biting off, key presses are the only source of bites, and the two counts can be
  // compared one to one.
  member.hunt->_change_setting("auto_bite", false);
  relay_->throttle_actions = true;
  BeachGame& host = *relay_->host().hunt;
  SharkController* other = host_shark_of(host, "4");
  ASSERT_NE(other, nullptr);
  // Works on a copy, so measuring the cooldown leaves the real shark as it was. After a bite from
  // rest its timer shows the full cooldown, which must be shorter than the smallest gap between
  // presses.
  SharkController probe = *other;
  probe.bite_time = 0.0;
  probe.frenzy_time = 0.0;
  ASSERT_TRUE(probe.start_bite());
  ASSERT_LT(probe.bite_time, 0.45) << "presses come after the cooldown";
  BiteCounter count{other, other->bite_time};

  // Frame times jitter between 10 and 45 ms, with an occasional stall that
  // makes a frame catch up several steps; presses come 0.45 to 0.9 s apart,
  // past the shark's bite cooldown.
  engine::Rng rng(28);
  int presses = 0;
  double next_press = 0.3;
  double t = 0.0;
  // Far enough in the past that the first packet passes the interval check whatever the clock
  // reads.
  int64_t last_send_ms = -1000;
  for (int frame = 0; t < 30.0; ++frame) {
    // Frames 96, 193, 290 and so on stall for 0.1 to 0.2 s.
    const double dt = frame % 97 == 96 ? rng.randf_range(0.1, 0.2) : rng.randf_range(0.010, 0.045);
    t += dt;
    if (t >= next_press) {
      // Counted from the frame that really pressed, not from the planned moment, so a late frame
      // cannot shrink the gap below 0.45 s.
      next_press = t + rng.randf_range(0.45, 0.9);
      presses += 1;
      member.tree->push_input(engine::KeyEvent{engine::Key::Space, true});
      // Press and release come in the same frame. The key is already up when the tree steps, so
      // the press must be remembered as an event and not read from the key's state.
      member.tree->push_input(engine::KeyEvent{engine::Key::Space, false});
    }
    relay_->clock.advance_us(int64_t(dt * 1e6));
    const size_t sent_before = relay_->actions_sent;
    member.tree->step_frame(dt);
    const size_t sent = relay_->actions_sent - sent_before;
    ASSERT_LE(sent, 1u) << "never two packets in one frame, at frame " << frame;
    if (sent == 1) {
      const int64_t now = relay_->clock.monotonic_ms();
      EXPECT_GE(now - last_send_ms, CrewSendGate::MIN_INTERVAL_MS) << "at frame " << frame;
      last_send_ms = now;
    }
    // Kept fed and healthy for the whole 30 s, because a shark that died would miss bites for
    // reasons this test is not about.
    other->health = 100.0;
    other->hunger = 100.0;
    relay_->host().tree->step_frame(dt);
    count.look();
  }
  // Gives a press from the last frames time to reach the host before the totals are compared.
  relay_->step_seconds(0.5);
  count.look();
  // Gaps of 0.45 to 0.9 s average near 0.7, which gives about forty presses. The bound makes sure
  // that the equality below rests on a real number of them.
  EXPECT_GT(presses, 30);
  EXPECT_EQ(relay_->actions_throttled, 0u);
  EXPECT_EQ(count.bites, presses) << "every press bites on the host, and once";
}

TEST_F(CrewTest, PvpKillIsCreditedAndTheVictimRespawnsProtected) {
  start_crew(2, "pvp");
  BeachGame& host = *relay_->host().hunt;
  BeachGame& member = *relay_->members[1]->hunt;
  relay_->step_seconds(4.5);  // past the spawn protection
  SharkController& hunter = *host.player;
  SharkController* victim = host._crew_shark("4");
  ASSERT_NE(victim, nullptr);
  // The victim's hurt timer and the hunter's bite timer could each refuse the bite, so both are
  // cleared, and the victim is put still and just ahead of the mouth.
  victim->hurt_time = 0.0;
  hunter.bite_time = 0.0;
  victim->position = hunter.mouth_position() + hunter.forward * 0.4;
  victim->velocity = {};
  host.bite_queued = true;
  relay_->step();
  ASSERT_LT(victim->health, 100.0) << "the host's bite landed";
  EXPECT_EQ(victim->last_damage, "Another shark");

  // Something else finishes the victim within 8 s: the biter gets the kill.
  relay_->step_seconds(2.0);
  victim->health = 0.0;
  relay_->step();
  EXPECT_EQ(host.crew_combat->state_for("3").kills, 1);
  EXPECT_EQ(host.crew_combat->state_for("4").deaths, 1);
  EXPECT_EQ(toast_of(host), "Rival defeated");
  // Long enough for a snapshot with the death in it to reach the member, whose toast, kill count
  // and death cause all come from the host.
  relay_->step_seconds(0.2);
  EXPECT_EQ(toast_of(member), "Rescue incoming · returning to the shallows");
  EXPECT_EQ(member.crew_combat->state_for("3").kills, 1);
  EXPECT_EQ(member.death_cause, "Another shark");

  relay_->step_seconds(3.0);
  EXPECT_GT(victim->health, 0.0);
  // About 3.2 s have passed since the death, so the respawn is recent and its protection is still
  // running.
  EXPECT_GT(host.crew_combat->state_for("4").protection, 0.0);
  EXPECT_EQ(toast_of(member), "Back in the shallows · protected for 4 seconds");
  const double x = victim->position.x;
  EXPECT_TRUE(x == 24.0 || x == 28.0 || x == 32.0 || x == 36.0) << x;
  member._refresh_hud();
  const Json voyage = member._voyage_data({});
  EXPECT_EQ(voyage["pvp_deaths"], 1);
}

// A host's state turned hostile in every way a member could be fooled.
TEST_F(CrewTest, MemberSanitisesAHostileSnapshot) {
  start_crew(2);
  BeachGame& member = *relay_->members[1]->hunt;
  relay_->step_seconds(1.0);
  const std::string run_id = member.run_seed["run_id"].get<std::string>();
  Json s = relay_->last_state_text_parsed;
  // The member ignores a sequence it has already had, so without this step the altered values
  // would never be looked at.
  s["sequence"] = s["sequence"].get<double>() + 1.0;
  s["run_id"] = "someone-else";
  s["score"] = 1e300;
  s["meals"] = -40.0;
  s["combo"] = 99.0;
  s["combo_left"] = -5.0;
  s["elapsed"] = 1e20;
  // One good entry, an unknown name, a repeat and a number: a single "pier" should be left.
  s["visited"] = Json::array({"pier", "atlantis", "pier", 7});
  s["defeated_bosses"] = Json::array({"nobody", 3.0});
  s["crew_frenzy"]["4"] = 1e9;
  // Each value breaks its own bound: the chain of -3 should become 0, the multiplier of 40 should
  // become 5 and the time should become 5 s.
  s["crew_combos"]["3"] = {{"chain", -3.0}, {"multiplier", 40.0}, {"time", 1e9}};
  Json& own = s["crew_metrics"]["4"];
  own["score"] = 1e300;
  own["combo_peak"] = 77.0;
  own["visited"] = Json::array({"pier", "nowhere"});
  own["bosses"] = Json::array({"invented"});
  // Hundreds of shark rows, almost all for strangers, and wild values for the own one.
  for (int i = 0; i < 300; ++i) s["sharks"][std::to_string(1000 + i)] = s["sharks"]["3"];
  Json& mine = s["sharks"]["4"];
  mine["health"] = 1e9;
  mine["energy"] = -50.0;
  mine["growth"] = 1e30;
  mine["hurt"] = 4.0;
  mine["vx"] = 1e6;
  mine["heading"] = 1e7;
  // 300 reef sharks and 300 catches.
  Json hunter_row = Json::array({1.0, "reef_shark", 40.0, -12.0, -1.0, 0.0, 0.0, 0.0, 0.0, "cruise", 0.0, ""});
  s["fish"] = Json::array();
  for (int i = 0; i < 300; ++i) {
    hunter_row[0] = double(i + 1);
    s["fish"].push_back(hunter_row);
  }
  s["catch_serial"] = 500.0;
  s["catches"] = Json::array();
  for (int i = 201; i <= 500; ++i) s["catches"].push_back({{"id", double(i)}, {"at", {40.0, -12.0}}, {"points", 1e12}});
  // 300 deaths of the member itself.
  Json ring = Json::array();
  // The new events continue from the serial the member already knows. Ids at or below it would
  // count as old and be skipped, and the deaths would go untested.
  const double serial = s["combat"]["serial"].get<double>();
  for (int i = 1; i <= 300; ++i) {
    ring.push_back(
        {{"id", serial + i}, {"kind", "death"}, {"owner", "4"}, {"other", ""}, {"at", {30.0, -9.0}}, {"damage", 0.0}});
  }
  s["combat"]["events"] = ring;
  s["combat"]["serial"] = serial + 300;

  const int64_t banks_before = member.crew_banks;
  member.orvane_online_apply(s);

  EXPECT_EQ(member.run_seed["run_id"], run_id) << "the run id is fixed by the first snapshot";
  EXPECT_EQ(member.score, VoyageSave::MAX_VALUE);
  EXPECT_EQ(member.meals, 0);
  EXPECT_EQ(member.combo, 5);
  EXPECT_DOUBLE_EQ(member.combo_time, 0.0);
  EXPECT_LE(member.elapsed, 10000000.0);
  EXPECT_EQ(member.visited, std::vector<std::string>{"pier"});
  EXPECT_TRUE(member.defeated_bosses.empty());
  EXPECT_DOUBLE_EQ(member.frenzy_charge, 100.0);
  const CrewCombo* combo = member.crew_combos.find("3");
  // The 300 deaths belong to player 4, so that chain goes, while the clamped chain of player 3
  // stays and can be checked.
  EXPECT_FALSE(member.crew_combos.contains("4")) << "a death drops the member's chain";
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->multiplier, 5);
  EXPECT_EQ(combo->chain, 0);
  EXPECT_DOUBLE_EQ(combo->time, 5.0);
  const CrewMetrics* metrics = member.crew_metrics.find("4");
  ASSERT_NE(metrics, nullptr);
  EXPECT_EQ(metrics->score, VoyageSave::MAX_VALUE);
  EXPECT_EQ(metrics->combo_peak, 5);
  EXPECT_EQ(metrics->visited, std::vector<std::string>{"pier"});
  EXPECT_TRUE(metrics->bosses.empty());

  EXPECT_EQ(member.online_sharks.size(), 2u) << "only roster members have sharks";
  const SharkController& me = *member.player;
  EXPECT_DOUBLE_EQ(me.health, 100.0);
  EXPECT_DOUBLE_EQ(me.energy, 0.0);
  EXPECT_DOUBLE_EQ(me.growth, 1000000.0);
  EXPECT_LE(me.hurt_time, SharkController::HURT_PROTECTION);
  EXPECT_LE(std::fabs(me.velocity.x), 150.0);
  // A heading of 1e7 has to come back to within about half a turn of zero, which is a little over
  // 3.14.
  EXPECT_LT(std::fabs(me.heading), 3.2);

  size_t reef = 0;
  for (const FishRecord& f : member.ecosystem->fish) reef += f.species == "reef_shark";
  // Expecting exactly the limit shows that surplus rows are cut off and not that the whole list is
  // thrown away.
  EXPECT_EQ(reef, size_t(OceanView::HUNTER_LIMIT));
  EXPECT_LE(member.ocean->hunters().size(), size_t(OceanView::HUNTER_LIMIT));
  EXPECT_EQ(member.last_remote_catch, 500);
  EXPECT_EQ(member.crew_banks - banks_before, 1) << "many deaths, one save";

  // The host's capture stays finite whatever a simulation holds.
  BeachGame& host = *relay_->host().hunt;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ASSERT_FALSE(host.ecosystem->fish.empty());
  host.ecosystem->fish.front().pos.x = nan;
  if (!host.wildlife->actors.empty())
    host.wildlife->actors.front().velocity.y = std::numeric_limits<double>::infinity();
  host._crew_shark("4")->energy = nan;
  std::string text;
  OrvaneRoomProtocol::write_state(text, host.orvane_online_capture_text());
  // JSON has no number form for NaN or infinity, and a writer commonly puts null in their place,
  // so the word would betray a value that slipped through.
  EXPECT_EQ(text.find("null"), std::string::npos);
  EXPECT_TRUE(relay_->packet_ok(text, true));
}

TEST_F(CrewTest, MemberRecordsTheSitesItsSharkSees) {
  start_crew(2);
  BeachGame& member = *relay_->members[1]->hunt;
  relay_->step_seconds(0.5);
  const CoastData& world = *member.world;
  ASSERT_FALSE(world.sites.empty());
  const SiteRow* open_site = nullptr;
  // Takes the first site that is not hidden, one a shark can sight just by being there.
  for (const SiteRow& site : world.sites) {
    if (!site.hidden) {
      open_site = &site;
      break;
    }
  }
  ASSERT_NE(open_site, nullptr);
  const Vec2 at = world.site_position(*open_site);
  Json s = relay_->last_state_text_parsed;
  s["sequence"] = s["sequence"].get<double>() + 1.0;
  s["sharks"]["4"]["x"] = at.x;
  s["sharks"]["4"]["y"] = at.y;
  // No step runs after this, so the sighting has to be recorded while the snapshot is applied,
  // from the position it gives the member's shark.
  member.orvane_online_apply(s);
  EXPECT_NE(std::find(member.site_sightings.begin(), member.site_sightings.end(), open_site->id),
            member.site_sightings.end());
}

// The host notes every species its crew meets once, in the order met: after a
// list replaced between steps (as a load does), and for a fish that carries no
// place in the species table.
TEST_F(CrewTest, TheHostNotesEachSpeciesItsCrewMeetsOnceInTheOrderMet) {
  start_crew(2);
  relay_->step_seconds(0.3);
  BeachGame& host = *relay_->host().hunt;
  const std::vector<CoastSpeciesRow>& table = host.world->species;
  ASSERT_GE(table.size(), 3u);
  // Row 1 starts out as already seen, so the fish of that row must not be noted a second time.
  host.seen = {table[1].id};
  host.ecosystem->fish.clear();
  auto fish = [&](size_t row, int32_t index, double dx) {
    FishRecord f;
    f.id = host.ecosystem->next_id++;
    f.species = table[row].id;
    f.species_index = index;
    f.pos = host.player->position + Vec2{dx, 0.0};
    host.ecosystem->fish.push_back(f);
  };
  fish(2, 2, 10.0);
  fish(1, 1, 11.0);
  // An index of -1 means the fish has no place in the table, so it can be recognised by its
  // species text alone. With fish of rows 2, 1, 0 and 2, the list should grow from row 1 to rows
  // 1, 2, 0.
  fish(0, -1, -10.0);
  fish(2, 2, -11.0);
  relay_->step();
  const std::vector<std::string>& seen = host.seen;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), table[1].id);
  for (const std::string& id : seen) EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 1) << id;
  const auto third = std::find(seen.begin(), seen.end(), table[2].id);
  const auto first = std::find(seen.begin(), seen.end(), table[0].id);
  ASSERT_NE(third, seen.end());
  ASSERT_NE(first, seen.end());
  // Compares just the relative order, so the check still holds if other species get noted during
  // the step.
  EXPECT_LT(third, first) << "in the order the fish swim in the list";
}

TEST_F(CrewTest, TheHostSeesItsOwnCompletedSitesAndItsOwnCacheLocks) {
  start_crew(2);
  relay_->step_seconds(0.3);
  BeachGame& host = *relay_->host().hunt;
  const SiteRow& site = host.world->sites.front();
  // The host's own shark completes a site: its metrics record it (as the crew step does).
  host.crew_metrics.at("3").sites.push_back(site.id);
  relay_->step_seconds(0.2);
  EXPECT_EQ(host.sites, std::vector<std::string>{site.id});
  ASSERT_NE(host.hud, nullptr);
  ASSERT_NE(host.hud->indicators, nullptr);
  EXPECT_EQ(host.hud->indicators->completed_sites(), std::vector<std::string>{site.id}) << "the overlay shows it";
  ASSERT_NE(host.ocean->scenery(), nullptr);
  // An empty list would let the loop below pass without checking a single marker.
  ASSERT_FALSE(host.ocean->scenery()->site_markers.empty());
  for (const CoastScenery::SiteMarker& marker : host.ocean->scenery()->site_markers) {
    EXPECT_EQ(marker.completed, marker.id == site.id) << marker.id << ": the marker fades";
  }

  // A sealed cache opens for the player whose shark took part in its guardian's
  // defeat, not for the crew: another member's defeat leaves it locked here.
  const TreasureRow* sealed = nullptr;
  for (const TreasureRow& row : DepthsContent::TREASURES()) {
    if (!row.requires_boss.empty()) sealed = &row;
  }
  ASSERT_NE(sealed, nullptr);
  // Searches the rows anew on each call, because a step may have changed them. A missing row is
  // reported as a failure of its own, so the false returned then cannot pass for an open cache.
  auto art_locked = [&] {
    for (const TreasureArtRow& row : host.treasure_art_rows) {
      if (row.id == sealed->id) return row.locked;
    }
    ADD_FAILURE() << "no art row for " << sealed->id;
    return false;
  };
  // The crew's list and member 4's metrics both record the defeat, and player 3's metrics do not.
  // That separates the personal rule from a crew-wide one.
  host.defeated_bosses.push_back(sealed->requires_boss);
  host.crew_metrics.at("4").bosses.push_back(sealed->requires_boss);
  relay_->step();
  EXPECT_TRUE(art_locked()) << "the crew's defeat, not the host's";
  EXPECT_TRUE(host._expedition_target("treasure:" + sealed->id).value("locked", false)) << "as the route says";
  host.crew_metrics.at("3").bosses.push_back(sealed->requires_boss);
  relay_->step();
  EXPECT_FALSE(art_locked());
  // The fallback is true here and false in the earlier check, so a missing "locked" entry fails
  // either way.
  EXPECT_FALSE(host._expedition_target("treasure:" + sealed->id).value("locked", true));
}

}  // namespace
}  // namespace tavrik::test
