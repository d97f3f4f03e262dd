// A headless copy of the game for crew play against real online services:
// the shell `Boot` with its room session, lobby session, account link and
// cloud save, in one scene tree on the null renderer, run in real time. Each
// copy is its own process with its own user folder (TAVRIK_USER_DIR), so its
// profile, account link and cloud-save cache are its own, as on a player's
// machine.
//
//   tavrik_crew_client --commands FILE
//
// It reads one command per line as they are appended to FILE; the lobby
// commands work the game's lobby panel the way a player does:
//   link                      start the account link (pairing)
//   create <pve|pvp> <public|code>
//   join <CODE> <pve|pvp>     join a lobby by its room code
//   list <pve|pvp>            list the public lobbies
//   pick <CODE>               join a listed lobby by its row
//   steer <x> <y>             hold the swim keys for a direction (-1, 0, 1 each)
//   leave                     leave the room (from a hunt, through its HUD)
//   report                    print the state of the room and the hunt
//   quit                      leave, let the website clean-up finish, print
//                             the profile's crew results as saved, and exit
// and prints one event per line on standard output:
//   READY, STATUS <sentence>, LINK_CODE <code>, LINKED <account id>,
//   LOBBY <room code> <lobby id> <mode>, LOBBIES <json>, STARTED <json>,
//   ROSTER <ids>, ENDED, HUNT <json> (a crew hunt began), REPORT <json>,
//   PROFILE <json>, BYE.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/shell/Boot.h"
#include "engine/core/SceneTree.h"
#include "engine/data/Json.h"
#include "engine/data/UserData.h"
#include "engine/input/InputEvent.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiWindow.h"
#include "game/hunt/BeachGame.h"
#include "game/interface/VoyageHUD.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageSave.h"
#include "game/online/TavrikLobbyPanel.h"
#include "game/online/TavrikLobbySession.h"
#include "game/online/TavrikRoomSession.h"
#include "sdk/orvane_account_client.h"

namespace {

using engine::Json;
using Clock = std::chrono::steady_clock;

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// New whole lines appended to the command file since the last call.
class CommandFile {
 public:
  explicit CommandFile(std::string path) : path_(std::move(path)) {}
  std::vector<std::string> take() {
    std::vector<std::string> out;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return out;
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    for (size_t nl = rest.find('\n'); nl != std::string::npos; nl = rest.find('\n', start)) {
      out.push_back(rest.substr(start, nl - start));
      start = nl + 1;
    }
    offset_ += start;
    return out;
  }

 private:
  std::string path_;
  size_t offset_ = 0;
};

struct Client {
  engine::SceneTree tree;
  std::unique_ptr<engine::ui::UiWindow> window;
  tavrik::TavrikRoomSession* session = nullptr;
  tavrik::TavrikLobbySession* lobby = nullptr;
  std::string shown_code;
  std::string shown_lobby;
  bool hunt_reported = false;
  bool quitting = false;
  Clock::time_point quit_started;
  std::vector<engine::Key> held;
  std::deque<std::function<void()>> steps;
  std::vector<engine::Connection> links;

  tavrik::Boot* boot() { return dynamic_cast<tavrik::Boot*>(tree.current_scene()); }
  tavrik::BeachGame* hunt() {
    tavrik::Boot* b = boot();
    tavrik::BeachGame* g = b ? b->game.get() : nullptr;
    return g && g->initialized ? g : nullptr;
  }

  bool start() {
    window = std::make_unique<engine::ui::UiWindow>(tree);
    window->set_window_size(1280, 720);
    tavrik::TavrikLobbySession::use_website_ca_from_environment();
    session = tavrik::Boot::assemble(tree).room_session;
    if (!session) return false;
    tree.step_frame(0.0);
    lobby = session->lobby();
    if (!lobby || session->off() || !panel()) return false;
    links.push_back(lobby->status_changed.connect([](const std::string& text) { say("STATUS " + one_line(text)); }));
    links.push_back(
        lobby->lobbies_received.connect([](const Json& rows) { say("LOBBIES " + engine::dump_json(rows)); }));
    links.push_back(lobby->lobby_changed.connect([this](const Json& record) {
      const std::string id = engine::text_or(record, "lobby_id", "");
      if (id.empty() || id == shown_lobby) return;
      shown_lobby = id;
      const Json* settings = engine::find_key(record, "settings");
      say("LOBBY " + engine::text_or(record, "room_code", "-") + " " + id + " " +
          (settings && settings->is_object() ? engine::text_or(*settings, "mode", "pve") : std::string("pve")));
    }));
    links.push_back(session->session_started.connect([this](bool host) {
      Json j = Json::object();
      j["host"] = host;
      j["id"] = session->local_player_id();
      j["mode"] = session->get_room_mode();
      j["endpoint"] = engine::text_or(lobby->allocation.value("server", Json::object()), "endpoint", "");
      hunt_reported = false;
      say("STARTED " + engine::dump_json(j));
    }));
    links.push_back(session->session_ended.connect([this] {
      shown_lobby.clear();
      say("ENDED");
    }));
    links.push_back(session->roster_changed_signal.connect([](const Json& players) {
      std::string ids;
      for (const Json& row : players) ids += (ids.empty() ? "" : ",") + engine::text_or(row, "id", "");
      say("ROSTER " + ids);
    }));
    return true;
  }

  void press(engine::Key key, bool down) {
    engine::KeyEvent e;
    e.key = key;
    e.pressed = down;
    tree.push_input(e);
  }

  void steer(int x, int y) {
    for (engine::Key k : held) press(k, false);
    held.clear();
    if (x > 0) held.push_back(engine::Key::D);
    if (x < 0) held.push_back(engine::Key::A);
    if (y > 0) held.push_back(engine::Key::W);
    if (y < 0) held.push_back(engine::Key::S);
    for (engine::Key k : held) press(k, true);
  }

  Json report() {
    Json r = Json::object();
    r["active"] = session->is_active();
    r["host"] = session->is_host();
    r["id"] = session->local_player_id();
    r["mode"] = session->get_room_mode();
    Json ids = Json::array();
    for (const Json& row : session->get_players()) ids.push_back(engine::text_or(row, "id", ""));
    r["players"] = ids;
    r["linked"] = lobby->account && lobby->account->is_linked();
    r["busy"] = lobby->active();
    tavrik::Boot* b = boot();
    r["shore"] = b && b->menu && b->menu->is_visible_in_tree() && !b->game.get();
    tavrik::BeachGame* g = hunt();
    if (!g) {
      r["hunt"] = nullptr;
      return r;
    }
    Json h = Json::object();
    h["online"] = g->online_session;
    h["room_mode"] = g->room_mode;
    h["run_id"] = engine::text_or(g->run_seed, "run_id", "");
    h["remote_sequence"] = g->last_remote_sequence;
    h["state_sequence"] = g->online_state_sequence;
    h["crew_banks"] = g->crew_banks;
    h["elapsed"] = g->crew_metrics.contains(g->local_crew_id) ? g->crew_metrics.find(g->local_crew_id)->elapsed : 0.0;
    Json sharks = Json::object();
    for (const tavrik::CrewShark& s : g->online_sharks) {
      if (!s.shark) continue;
      sharks[s.id] = Json::array({s.shark->position.x, s.shark->position.y});
    }
    h["sharks"] = sharks;
    Json controls = Json::object();
    const int64_t now = tree.monotonic_ms();
    for (const auto& [id, c] : g->online_controls) {
      controls[id] = Json{{"x", c.x}, {"y", c.y}, {"age_ms", now - c.time}};
    }
    h["controls"] = controls;
    r["hunt"] = h;
    return r;
  }

  // The crew results as the profile's save file holds them now.
  static Json saved_crew_results() {
    Json out = Json::object();
    std::ifstream in(engine::UserData::path(tavrik::VoyageSave::FILE), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto state = engine::parse_json(text);
    if (!state || !state->is_object()) return out;
    const Json* receipts = engine::find_key(*state, "receipts");
    if (!receipts || !receipts->is_object()) return out;
    for (const auto& [key, receipt] : receipts->items()) {
      if (key.rfind("crew:", 0) != 0) continue;
      const Json* metrics = receipt.is_object() ? engine::find_key(receipt, "metrics") : nullptr;
      out[key] = metrics ? *metrics : Json::object();
    }
    return out;
  }

  tavrik::TavrikLobbyPanel* panel() const { return dynamic_cast<tavrik::TavrikLobbyPanel*>(session->panel); }

  // Presses a button of the lobby panel, as a player clicks it.
  bool press(const std::string& name) {
    auto* button = panel()->find_child_as<engine::ui::Button>(name);
    if (!button || button->is_disabled()) {
      say("STATUS no usable button " + name + " on the lobby panel");
      return false;
    }
    button->press();
    return true;
  }
  // Opens the panel, then chooses the mode (which lists its hunts), each
  // step once the website answered the one before, as a player waits for it.
  void browse(const std::string& mode) {
    steps.push_back([this] { panel()->show_panel(); });
    steps.push_back([this, mode] { panel()->select_mode(mode); });
  }

  void command(const std::string& line) {
    std::istringstream in(line);
    std::string verb, a, b;
    in >> verb >> a >> b;
    if (verb == "link") {
      panel()->show_panel();
      if (panel()->_account_button) panel()->_account_button->press();
    } else if (verb == "create") {
      browse(a);
      steps.push_back([this, b] {
        if (panel()->private_room) panel()->private_room->set_pressed(b == "code");
        press("CreateHunt");
      });
    } else if (verb == "join") {
      browse(b.empty() ? "pve" : b);
      steps.push_back([this, a] {
        if (panel()->code) panel()->code->set_text(a);
        press("JoinHunt");
      });
    } else if (verb == "list") {
      browse(a.empty() ? "pve" : a);
    } else if (verb == "pick") {
      steps.push_back([this, a] { press("Room_" + a); });
    } else if (verb == "steer") {
      steer(std::atoi(a.c_str()), std::atoi(b.c_str()));
    } else if (verb == "leave") {
      // From a hunt, the HUD's way out (it saves, then leaves the room).
      tavrik::BeachGame* g = hunt();
      if (g && g->hud) g->hud->menu_requested.emit();
      else session->leave_room();
    } else if (verb == "report") {
      say("REPORT " + engine::dump_json(report()));
    } else if (verb == "quit") {
      session->leave_room();
      quitting = true;
      quit_started = Clock::now();
    } else if (!verb.empty()) {
      say("STATUS unknown command " + verb);
    }
  }

  void after_frame() {
    if (!steps.empty() && !lobby->request_in_flight()) {
      auto step = std::move(steps.front());
      steps.pop_front();
      step();
    }
    if (lobby->account && lobby->account->pair_code != shown_code) {
      shown_code = lobby->account->pair_code;
      if (!shown_code.empty()) say("LINK_CODE " + shown_code);
    }
    if (!hunt_reported && session->is_active()) {
      if (tavrik::BeachGame* g = hunt(); g && g->online_session) {
        hunt_reported = true;
        Json j = Json::object();
        j["run_id"] = engine::text_or(g->run_seed, "run_id", "");
        j["id"] = g->local_crew_id;
        j["room_mode"] = g->room_mode;
        say("HUNT " + engine::dump_json(j));
      }
    }
  }

  // Quitting waits for the website clean-up (release and leave) to finish.
  bool done() const {
    if (!quitting) return false;
    const bool settled = !lobby->request_in_flight() && lobby->cleanup_pending() == 0 && !session->connected();
    return settled || Clock::now() - quit_started > std::chrono::seconds(20);
  }
};

}  // namespace

// An exception that escapes ends the tool with its message, as a command-line tool should.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  std::string commands;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--commands" && i + 1 < argc) {
      commands = argv[++i];
    } else {
      std::fprintf(stderr, "usage: tavrik_crew_client --commands FILE\n");
      return 2;
    }
  }
  if (commands.empty()) {
    std::fprintf(stderr, "usage: tavrik_crew_client --commands FILE\n");
    return 2;
  }
  int code = 0;
  {
    Client client;
    if (!client.start()) {
      std::fprintf(stderr, "Online play is off in this build: no room session.\n");
      return 1;
    }
    say("READY");
    CommandFile file(commands);
    constexpr auto FRAME = std::chrono::microseconds(16667);
    Clock::time_point last = Clock::now();
    while (!client.done()) {
      for (const std::string& line : file.take()) client.command(line);
      const Clock::time_point now = Clock::now();
      double dt = std::chrono::duration<double>(now - last).count();
      last = now;
      if (dt > 0.1) dt = 0.1;
      client.tree.step_frame(dt);
      client.after_frame();
      const Clock::time_point next = now + FRAME;
      if (Clock::now() < next) std::this_thread::sleep_until(next);
    }
    if (client.session->connected()) code = 1;
    // The shell goes first, so that it saves a hunt that is still open.
    client.tree.set_current_scene(nullptr);
    client.tree.step_frame(0.0);
    client.links.clear();
  }
  engine::Node::flush_orphan_frees();
  Json profile = Json::object();
  profile["crew"] = Client::saved_crew_results();
  say("PROFILE " + engine::dump_json(profile));
  say("BYE");
  return code;
}
