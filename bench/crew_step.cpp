// Crew play at full population: one host crew step with eight sharks (the
// capture every 0.1 s included, amortised over its six steps), the capture
// alone with its JSON text (size and each block's share), and one member's
// apply of a full snapshot as it arrives from the room (every number a real).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "game/hunt/BeachGame.h"
#include "game/hunt/RoomSessionLink.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageSave.h"
#include "game/model/WildLife.h"
#include "sdk/orvane_room_protocol.h"

#include "BenchOut.h"

namespace {

using engine::Json;
using tavrik::BeachGame;
using tavrik::VoyageSave;

constexpr double FRAME = 1.0 / 60.0;
// Ids follow from this count: player i has id 3 + i, so the crew runs from "3", the host, to "10".
// get_players and step both rely on that mapping.
constexpr int CREW = 8;

// A room session of fixed answers: eight members, ids 3 to 10, host 3.
class BenchRoom final : public engine::Node, public tavrik::RoomSessionLink {
 public:
  BenchRoom(std::string id, bool host) : engine::Node(NODE_NAME), id_(std::move(id)), host_(host) {}
  bool is_active() const override { return true; }
  bool is_host() const override { return host_; }
  std::string local_player_id() const override { return id_; }
  std::string get_room_mode() const override { return "pve"; }
  Json get_players() const override {
    Json out = Json::array();
    for (int i = 0; i < CREW; ++i)
      out.push_back({{"id", std::to_string(3 + i)}, {"name", "Diver " + std::to_string(i)}});
    return out;
  }
  // The host's actions come straight back to its own hunt under its own id, with no network
  // between. A member's actions are dropped here, so the member game can't disturb the host being
  // measured.
  void send_action(const Json& action) override {
    if (hunt && host_) hunt->orvane_online_action(action, id_);
  }
  void leave_room() override {}
  engine::Signal<Json>& roster_changed() override { return roster_; }
  // Not owned. It stays null until Member has made the game, hence the check in send_action.
  BeachGame* hunt = nullptr;

 private:
  std::string id_;
  bool host_;
  engine::Signal<Json> roster_;
};

// Sets done only after begin has finished, which may take several frames; the Member constructor
// steps its tree until it sees the flag.
engine::Task<void> run_begin(BeachGame* game, VoyageSave* profile, bool* done) {
  co_await game->begin(*profile, false);
  *done = true;
}

// One running game with its own save and scene tree. The tree owns the game, and game only points
// at it. Fields are destroyed in reverse order, so the tree and its nodes go before the profile
// that begin was given.
struct Member {
  std::unique_ptr<VoyageSave> profile;
  std::unique_ptr<engine::SceneTree> tree;
  BeachGame* game = nullptr;

  Member(engine::Clock* clock, const std::string& id, bool host) {
    profile = std::make_unique<VoyageSave>();
    tree = std::make_unique<engine::SceneTree>(clock);
    // The room joins the tree before the game becomes the current scene, so the session is already
    // there when the game enters.
    BenchRoom* room = tree->root()->add_child(std::make_unique<BenchRoom>(id, host));
    auto node = std::make_unique<BeachGame>();
    game = node.get();
    room->hunt = game;
    tree->set_current_scene(std::move(node));
    bool done = false;
    game->start_task(run_begin(game, profile.get(), &done));
    // Gives begin at most 600 frames, ten seconds of game time, and stops early once it is done.
    for (int i = 0; i < 600 && !done; ++i) tree->step_frame(FRAME);
    game->_change_setting("sound", false);
  }
};

// The host and one real member on a shared manual clock. The other six sharks exist only as roster
// entries steered by the packets that step sends. The clock is declared first because both trees
// keep a pointer to it and must be destroyed before it.
struct Crew {
  engine::ManualClock clock{1000000};
  std::unique_ptr<Member> host;
  std::unique_ptr<Member> member;
  int64_t steps = 0;

  Crew() {
    const std::string dir = tavrik::bench_out::fresh_folder("bench_crew_user");
    // Must come before the first Member, so both games start with the variable naming the emptied
    // bench folder.
    setenv("TAVRIK_USER_DIR", dir.c_str(), 1);
    host = std::make_unique<Member>(&clock, "3", true);
    member = std::make_unique<Member>(&clock, "4", false);
    // The crew spreads over the busy middle coast.
    for (int i = 0; i < 60; ++i) step();
    BeachGame& g = *host->game;
    // Places the sharks 12 units apart along x: 560, 572 and so on, up to 644 for the eighth.
    for (size_t i = 0; i < g.online_sharks.size(); ++i) {
      g.online_sharks[i].shark->reset(g.world->character_position({560.0 + 12.0 * double(i), -30.0}, 1.0));
    }
    // Twenty seconds of game time let the population around the new positions settle before
    // anything is measured.
    for (int i = 0; i < 60 * 20; ++i) step();
    top_up();
  }
  void top_up() {
    BeachGame& g = *host->game;
    tavrik::CoastalEcosystem& eco = *g.ecosystem;
    // The limit is tested between rounds, not between messages, so a round always sends its 64
    // names. The caps of four rounds and eight hunter attempts end both loops even if the
    // ecosystem takes fewer than asked.
    for (int round = 0; round < 4 && eco.viewer_fish_count() < tavrik::CoastalEcosystem::VIEWER_LIMIT; ++round) {
      for (int i = 0; i < 64; ++i) g.receive_twitch_chat("viewer_" + std::to_string(i));
    }
    for (int i = 0; i < 8 && eco.hunter_count() < tavrik::CoastalEcosystem::HUNTER_LIMIT; ++i) {
      eco._add_fish("reef_shark", 0, g.player->position + engine::Vec2{18.0 + 3.0 * i, -4.0});
    }
  }
  // Members' packets arrive every third step; every shark is kept alive.
  void step() {
    // One frame in whole microseconds, advanced before the tree steps so that the clock and FRAME
    // stay together.
    clock.advance_us(16667);
    BeachGame& g = *host->game;
    if (steps % 3 == 0) {
      for (int i = 1; i < CREW; ++i) {
        // Changes once every 60 steps and cycles through -1.5, -0.5, 0.5 and 1.5, shifted by i so
        // neighbours differ. At step 120 with i = 3, (2 + 3) % 4 is 1, so turn is -0.5, x is -0.7
        // and y is -0.1.
        const double turn = double((steps / 60 + i) % 4) - 1.5;
        const Json control = {
            {"kind", "swim"}, {"x", turn > 0 ? 0.7 : -0.7}, {"y", 0.2 * turn}, {"boost", false}, {"bite", i % 2 == 0},
            {"auto", true},   {"target", {0.0, 0.0}},       {"point", false},  {"idle", false}};
        g.orvane_online_action(control, std::to_string(3 + i));
      }
    }
    for (const tavrik::CrewShark& s : g.online_sharks) {
      s.shark->health = 100.0;
      s.shark->hunger = 100.0;
    }
    // Only the host's tree runs. The member's game stays as its start left it until a snapshot is
    // applied.
    host->tree->step_frame(FRAME);
    ++steps;
  }
};

// Read after the timed loop, so the counters give the population at the end, not an average.
void report(benchmark::State& st, const Crew& c) {
  const BeachGame& g = *c.host->game;
  st.counters["sharks"] = double(g.online_sharks.size());
  st.counters["fish"] = double(g.ecosystem->fish.size());
  st.counters["wildlife"] = double(g.wildlife->actors.size());
}

void BM_CrewHostStep(benchmark::State& st) {
  Crew c;
  if (!c.host->game->initialized) {
    st.SkipWithError("the host did not start");
    return;
  }
  size_t bytes = 0;
  std::string packet;
  for (auto _ : st) {
    // Every four seconds of game time the population is refilled with the timer paused. Crew
    // starts the loop at step 1260, so the first refill comes after 179 timed steps, at step 1439.
    if (c.steps % 240 == 239) {
      st.PauseTiming();
      c.top_up();
      st.ResumeTiming();
    }
    c.step();
    // step has already raised the count, so this captures after steps 1266, 1272 and so on. A run
    // of fewer than six steps reports zero state_bytes.
    if (c.steps % 6 == 0) {
      OrvaneRoomProtocol::write_state(packet, c.host->game->orvane_online_capture_text());
      bytes = packet.size();
      benchmark::DoNotOptimize(packet.data());
    }
  }
  st.counters["state_bytes"] = double(bytes);
  report(st, c);
}
BENCHMARK(BM_CrewHostStep)->Unit(benchmark::kMicrosecond);

// Capture plus encoding; the size of the text and each block's share of it.
// Fills the host to the simulations' limits (184 fish, 80 wildlife actors) by
// copying what lives there, for the capture's worst size.
void fill_to_limits(BeachGame& g) {
  std::vector<tavrik::FishRecord>& fish = g.ecosystem->fish;
  const size_t have = fish.size();
  // The copies cycle through the fish that were there at the start. With none there, have is zero
  // and the loop ends before the modulo.
  for (size_t i = 0; have && fish.size() < size_t(tavrik::CoastalEcosystem::TOTAL_LIMIT); ++i) {
    // Taken by value, since push_back may move the vector's storage and leave a reference
    // dangling.
    tavrik::FishRecord f = fish[i % have];
    // Each copy needs its own id, drawn from the ecosystem's counter so that later fish don't
    // repeat it.
    f.id = g.ecosystem->next_id++;
    f.pos.x += 0.37 * double(i % 7);
    fish.push_back(f);
  }
  std::vector<tavrik::WildlifeActor>& actors = g.wildlife->actors;
  const size_t living = actors.size();
  for (size_t i = 0; living && actors.size() < tavrik::WildLife::ACTOR_LIMIT; ++i) {
    tavrik::WildlifeActor a = actors[i % living];
    a.id += ":" + std::to_string(i);
    actors.push_back(a);
  }
}

// The share of one block: from its key to the next block's key (the capture
// writes its keys in a fixed order).
double share(const std::string& text, const char* key, const char* next) {
  // In {"fish":[1],"score":2} the key starts at 1 and the comma before score is at 11, so the
  // share is 10 bytes. A missing key gives 0.
  const size_t from = text.find(std::string("\"") + key + "\":");
  const size_t to = text.find(std::string(",\"") + next + "\":", from);
  return from == std::string::npos || to == std::string::npos ? 0.0 : double(to - from);
}

void BM_CrewCapture(benchmark::State& st) {
  Crew c;
  BeachGame& g = *c.host->game;
  fill_to_limits(g);
  std::string packet;
  for (auto _ : st) {
    OrvaneRoomProtocol::write_state(packet, g.orvane_online_capture_text());
    benchmark::DoNotOptimize(packet.data());
  }
  const std::string text(OrvaneRoomProtocol::state_text_of(packet));
  const double fish = share(text, "fish", "score");
  const double wildlife = share(text, "wildlife", "boss_encounters");
  const double sharks = share(text, "sharks", "fish");
  const double guardians = share(text, "boss_encounters", "defeated_bosses");
  st.counters["bytes"] = double(packet.size());
  st.counters["fish_bytes"] = fish;
  st.counters["wildlife_bytes"] = wildlife;
  st.counters["sharks_bytes"] = sharks;
  st.counters["guardians_bytes"] = guardians;
  // Taken from the whole packet, so it also holds whatever surrounds the state text, and any block
  // that share could not find.
  st.counters["rest_bytes"] = double(packet.size()) - fish - wildlife - sharks - guardians;
  report(st, c);
}
BENCHMARK(BM_CrewCapture)->Unit(benchmark::kMicrosecond);

// Rewrites integers in place at every depth and leaves strings, booleans and nulls alone:
// {"id":7,"pos":[1,2.5]} becomes {"id":7.0,"pos":[1.0,2.5]}.
void to_reals(Json& value) {
  if (value.is_number_integer() || value.is_number_unsigned()) {
    value = value.get<double>();
  } else if (value.is_array() || value.is_object()) {
    for (Json& item : value) to_reals(item);
  }
}

// A member applies one full snapshot (parsed from the room's text, every number a real).
void BM_CrewMemberApply(benchmark::State& st) {
  Crew c;
  fill_to_limits(*c.host->game);
  // Encoding and parsing again gives the member data that has been through text, not the host's
  // own Json values.
  auto parsed =
      OrvaneRoomProtocol::parse_packet(OrvaneRoomProtocol::encode_state(c.host->game->orvane_online_capture()));
  if (!parsed) {
    st.SkipWithError("the state did not parse");
    return;
  }
  Json state = (*parsed)["state"];
  to_reals(state);
  st.counters["state_bytes"] = double(OrvaneRoomProtocol::encode_state(state).size());
  BeachGame& m = *c.member->game;
  double sequence = state["sequence"].get<double>();
  for (auto _ : st) {
    // Each apply carries a higher sequence than the last, so no snapshot repeats an earlier
    // number.
    sequence += 1.0;
    state["sequence"] = sequence;
    m.orvane_online_apply(state);
  }
  // Counted in the member's game, to show what the snapshot left there.
  st.counters["fish"] = double(m.ecosystem->fish.size());
  st.counters["wildlife"] = double(m.wildlife->actors.size());
  st.counters["sharks"] = double(m.online_sharks.size());
}
BENCHMARK(BM_CrewMemberApply)->Unit(benchmark::kMicrosecond);

}  // namespace
