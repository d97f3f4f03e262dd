// The website's answers as the game's lobby session reads them: list, create,
// join, allocation (with its server and ticket), heartbeat, the release and
// recover cleanups, and answers that arrive after their request timed out.
// The session's HTTP calls are held by the harness, which answers the one in
// flight with the input. The first byte picks the scenario (low three bits:
// list, create, join, allocation, heartbeat, release, recover, late answer)
// and its flags (0x08 the transfer fails, 0x10 and 0x20 give up before the
// answer, answer a follow-up too, or pick the late request), the next two the
// HTTP status, the rest is the body.
//
// Every answer must end its request in exactly one outcome (the signals and
// sentences its action allows, one failure sentence otherwise); a failure
// sentence is the website's error cut to 300 code points (never inside a
// character); no number of an answer becomes an integer unchecked (the
// sanitizers' float-cast check stands guard); an allocation is handed on only
// with the room protocol and a ticket, and its address reads as a port in
// range or an error; a late answer
// changes nothing the player sees and only queues the cleanup of what it made.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/SceneTree.h"
#include "engine/data/Json.h"
#include "fuzz/support/ScratchFolder.h"
#include "game/online/TavrikLobbySession.h"
#include "sdk/orvane_account_client.h"
#include "sdk/orvane_room_session.h"

using engine::Json;

namespace {

constexpr const char* GAME = "tavrikon_tide_hunger";
// `Run` configures the session with this protocol and `GOOD_ALLOCATION` carries the same one, so
// the canned allocation is accepted. If the two differed, `enter_room` would abort before the
// input was tried.
constexpr const char* PROTOCOL = "tavrikon_tide_hunger-rooms-v3";
constexpr const char* DEVICE = "device_fuzz";
// `deliver` puts this text into the response's error and `failure_sentence` expects the same text
// back, so both must use this one constant.
constexpr const char* TRANSFER_ERROR = "Connection refused";

// Aborting is what makes the fuzzer keep the input as a failure; `detail` goes on a line of its
// own because it may be a whole JSON text.
[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

// A lobby session whose requests wait for the harness to answer them.
class HeldLobby final : public tavrik::TavrikLobbySession {
 public:
  struct Held {
    engine::HttpRequest request;
    engine::HttpClient::Callback done;
  };
  // Entries are not removed once answered, so the size is the number of requests sent since the
  // session was made. `Run::sent` relies on that, and on references to older entries staying valid
  // while an answer sends the next request.
  std::deque<Held> held;  // stays in place while more are added

 protected:
  // The callback is stored and not run here, so no answer can arrive before a scenario calls
  // `deliver`. That leaves room to cancel or to let time pass in between. There is no real call
  // behind the request, hence the null handle.
  std::shared_ptr<engine::HttpCall> _http_send(engine::HttpRequest r, engine::HttpClient::Callback done) override {
    held.push_back({std::move(r), std::move(done)});
    return nullptr;
  }
};

// What the session signalled since the last `clear`. Scenarios count these entries to prove that
// an answer had one outcome and not two, or none at all.
struct Seen {
  std::vector<std::string> statuses;
  std::vector<Json> lists, lobbies, admissions;
  void clear() { *this = Seen{}; }
  size_t signals() const { return statuses.size() + lists.size() + lobbies.size() + admissions.size(); }
};

// Code points of valid UTF-8, or -1.
long code_points(const std::string& s) {
  long n = 0;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is
    // 14, so three; 0xF0 >> 3 is 30, so four. A continuation byte such as 0x80 matches none of
    // them and gives 0.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A character whose last bytes are missing ends here with -1. This is how a sentence cut in
    // the middle of a character is noticed.
    if (len == 0 || i + len > s.size()) return -1;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return -1;
    i += len;
    ++n;
  }
  return n;
}

// The first n code points of valid UTF-8.
std::string first_code_points(const std::string& s, size_t n) {
  // Steps from lead byte to lead byte without checking the bytes between. For "aéb" and n = 2, i
  // goes 0, 1, 3 and the result is "aé", three bytes long. A text shorter than n comes back whole.
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) {
    const auto c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
  }
  return s.substr(0, i);
}

// One website answer together with the harness's own reading of it. The scenarios derive the
// expected outcome from this reading and compare it with what the session did.
struct Answer {
  bool transfer_ok = true;
  int status = 200;
  std::string body;
  // Stays an empty object when the body is no JSON object, so a lookup in it finds nothing and
  // needs no separate case.
  Json object = Json::object();  // the body as the session reads it
  // A 2xx status is not enough: the body must also hold `ok` as the boolean true. {"ok": 1} and
  // {"ok": "true"} both count as failures.
  bool good() const {
    const Json* ok = engine::find_key(object, "ok");
    return transfer_ok && status >= 200 && status <= 299 && ok && ok->is_boolean() && ok->get<bool>();
  }
  // 0 stands for "no answer came". A transfer that succeeded with status 0, which the input can
  // ask for, counts the same way.
  int effective_status() const { return transfer_ok ? status : 0; }
};

Answer make_answer(bool transfer_ok, int status, std::string body) {
  Answer a;
  a.transfer_ok = transfer_ok;
  a.status = status;
  // A transfer that failed brings no body.
  a.body = transfer_ok ? std::move(body) : std::string();
  // An array, a number or unreadable text leaves `object` empty, which makes the answer a failure
  // whatever its status.
  if (auto parsed = engine::parse_json(a.body, nullptr, 64); parsed && parsed->is_object()) a.object = *parsed;
  return a;
}

Answer fixed(const Json& body) { return make_answer(true, 200, body.dump()); }

void deliver(HeldLobby::Held& h, const Answer& a) {
  engine::HttpResponse r;
  r.ok = a.transfer_ok;
  r.status = a.transfer_ok ? a.status : 0;
  r.body = a.body;
  if (!a.transfer_ok) r.error = TRANSFER_ERROR;
  // The callback is taken out and the slot cleared before it runs, because it may send the next
  // request or be reached again. A second delivery of the same request then finds the slot empty
  // and fails.
  auto done = std::move(h.done);
  h.done = nullptr;
  if (!done) fail("one request answered twice");
  done(r);
}

// The sentence a failed answer must give.
std::string failure_sentence(const Answer& a) {
  // Later sources override earlier ones: the general sentence, then the transfer's error, then the
  // body's `error`. A failed transfer has no body, so the last two never compete.
  std::string message = OrvaneLobbySession::UNREACHABLE;
  if (!a.transfer_ok) message = TRANSFER_ERROR;
  if (const Json* e = engine::find_key(a.object, "error")) {
    // An `error` that is no string is shown as its JSON text, so {"error": 42} gives "42". Null
    // and the empty string leave the earlier message standing, since a failure must not end in an
    // empty sentence.
    std::string text = e->is_string() ? e->get<std::string>() : e->is_null() ? std::string() : e->dump();
    if (!text.empty()) message = text;
  }
  return first_code_points(message, OrvaneLobbySession::MAX_STATUS_CHARS);
}

// A lobby that is no object and one without an id both read as "", so callers have one test for
// "no usable room".
std::string lobby_id_of(const Json& lobby) { return lobby.is_object() ? engine::text_or(lobby, "lobby_id", "") : ""; }

// Must be defined before `GOOD_CREATE`, which copies it: objects like these in one source file are
// initialised from top to bottom.
const Json GOOD_LOBBY = {{"lobby_id", "lob_1"},
                         {"room_code", "ABCD12"},
                         {"is_host", true},
                         {"max_players", 4},
                         {"player_count", 1},
                         {"settings", {{"mode", "pve"}}},
                         {"device_id", DEVICE},
                         {"host_name", "Ana"},
                         {"players", Json::array({{{"name", "Ana"}, {"role", "host"}, {"id", 11}}})}};
const Json GOOD_CREATE = {{"ok", true}, {"lobby", GOOD_LOBBY}};
// The release scenario looks for this same `allocation_id` and `allocation_token` in the request
// it catches, so a change here must be made there too.
const Json GOOD_ALLOCATION = {{"ok", true},
                              {"allocation_id", "alloc_1"},
                              {"allocation_token", "atok_1"},
                              {"server", {{"protocol_version", PROTOCOL}, {"endpoint", "enet://127.0.0.1:7777"}}},
                              {"ticket", {{"ticket", "tkt_1"}}}};

// A fresh tree and session for one input. The signal handlers hold `this`, so a `Run` must stay
// where it was built and not be copied or moved.
struct Run {
  engine::SceneTree tree;
  HeldLobby* session = nullptr;
  Seen seen;

  Run() {
    auto made = std::make_unique<HeldLobby>();
    made->website_base_url = "https://website.test";
    // The tree owns the session from here on; `session` is a plain pointer that is valid as long
    // as `tree` lives.
    session = tree.root()->add_child(std::move(made));
    session->account->device_id = DEVICE;
    // The token gives the account a link to lose, which the 401 check in `answer` depends on.
    session->account->access_token = "token_fuzz";
    session->configure(GAME, PROTOCOL, 4);
    session->status_changed.connect([this](const std::string& t) { seen.statuses.push_back(t); });
    session->lobbies_received.connect([this](const Json& l) { seen.lists.push_back(l); });
    session->lobby_changed.connect([this](const Json& l) { seen.lobbies.push_back(l); });
    session->admission_ready.connect([this](const Json& a) { seen.admissions.push_back(a); });
  }

  // The request that the last action sent: there must be exactly one new one.
  HeldLobby::Held& sent(size_t before, const char* operation) {
    // Comparing with the count taken before the action catches both an action that sent nothing
    // and one that sent two requests.
    if (session->held.size() != before + 1) fail("an action did not send exactly one request", operation);
    if (session->operation() != operation) fail("the wrong request is in flight", session->operation());
    return session->held.back();
  }
  size_t count() const { return session->held.size(); }

  // Answers the request in flight and checks the sentence of a failure.
  void answer(HeldLobby::Held& h, const Answer& a) {
    // Read before delivery, because the answer may start the next operation: a good create is
    // already "allocate" once `deliver` returns.
    const std::string action = session->operation();
    // Clearing here leaves just this answer's signals in `seen`. Whatever the action itself
    // signalled earlier, for example on `cancel`, is not counted against the answer.
    seen.clear();
    deliver(h, a);
    for (const std::string& s : seen.statuses) {
      const long n = code_points(s);
      // Applies to sentences of good answers too. -1 means that the text is not whole UTF-8, which
      // is what a cut at a byte count would produce.
      if (n < 0 || n > static_cast<long>(OrvaneLobbySession::MAX_STATUS_CHARS))
        fail("a status not cut by code points", s);
      if (s.empty()) fail("an empty status sentence");
    }
    if (a.effective_status() == 401) {
      // A refused account forgets the link, unless only a cleanup request was refused.
      const bool cleanup = action == "release" || action == "leave" || action == "recover";
      // Checks both directions at once: a 401 to "create" must unlink the account, while a 401 to
      // "leave" must keep it linked.
      if (session->account->is_linked() != cleanup) fail("a 401 unlinked wrongly", action);
    }
    if (!a.good()) {
      if (seen.statuses.empty()) fail("a failed answer gave no sentence", action);
      // Just the first sentence is compared here; how many there may be depends on the action and
      // is checked by each scenario.
      if (seen.statuses.front() != failure_sentence(a))
        fail("a failed answer gave the wrong sentence", seen.statuses.front() + "\n" + failure_sentence(a));
      if (!seen.admissions.empty() || !seen.lists.empty()) fail("a failed answer was used", action);
      // An empty lobby is allowed, since that is how the session reports that the room was
      // dropped.
      for (const Json& l : seen.lobbies)
        if (!l.empty()) fail("a failed answer set a lobby", action);
    }
  }

  // Brings the session into a lobby with a usable allocation.
  void enter_room() {
    size_t before = count();
    session->create_lobby();
    answer(sent(before, "create"), fixed(GOOD_CREATE));
    before = count();
    // The allocation is sent from within the create's answer, with no further call by the harness,
    // so it must already be in flight here.
    if (session->operation() != "allocate") fail("no allocation after a good create");
    answer(session->held.back(), fixed(GOOD_ALLOCATION));
    if (seen.admissions.size() != 1) fail("a good allocation was not handed on");
  }
};

void check_allocation_handed_on(const Json& allocation) {
  const Json* server = engine::find_key(allocation, "server");
  const Json* ticket = engine::find_key(allocation, "ticket");
  if (!server || !server->is_object() || engine::text_or(*server, "protocol_version", "") != PROTOCOL)
    fail("an allocation of another protocol was handed on", allocation.dump());
  if (!ticket || !ticket->is_object() || engine::text_or(*ticket, "ticket", "").empty())
    fail("an allocation without a ticket was handed on", allocation.dump());
  // A missing endpoint or one that is no string is passed on as an empty text, so the address
  // reader is exercised in that case as well.
  const Json* endpoint = engine::find_key(*server, "endpoint");
  const OrvaneRoomAddress address =
      OrvaneRoomSession::native_address(endpoint && endpoint->is_string() ? endpoint->get<std::string>() : "");
  // An address that reports an error passes, because an allocation may be handed on with an
  // endpoint nobody can read. Without an error the host must be named and the port lie in 1 to
  // 65535.
  if (address.error.empty() && (address.port < 1 || address.port > 65535 || address.host.empty()))
    fail("an address read without error but out of range", allocation.dump());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The scenario byte and the two status bytes are needed; exactly three bytes mean an empty body.
  if (size < 3) return 0;
  const std::string& folder = tavrik::fuzz::scratch_user_folder("lobby");
  std::error_code ec;
  // Removes the claims an earlier input may have left, before the session is made, so that an
  // input fails or passes alone. With the error code an absent file does not throw.
  std::filesystem::remove(folder + "/" + OrvaneLobbySession::CLAIMS_FILE, ec);

  // For example 0x0A is scenario 2 (join) with a failing transfer, and 0x11 is scenario 1 (create)
  // with `flag` set.
  const uint8_t pick = data[0];
  const int scenario = pick & 7;
  const bool transfer_ok = (pick & 0x08) == 0;
  const bool flag = (pick & 0x10) != 0;
  const bool follow_up = (pick & 0x20) != 0;
  // The status is read low byte first and kept within 0 to 699: C8 00 gives 200, F4 01 gives 500,
  // and FF FF gives 65535 % 700 = 435.
  const Answer input = make_answer(transfer_ok, (data[1] | (data[2] << 8)) % 700,
                                   std::string(reinterpret_cast<const char*>(data) + 3, size - 3));

  Run run;
  HeldLobby& s = *run.session;
  Seen& seen = run.seen;
  switch (scenario) {
    case 0: {  // list, optionally given up before its answer
      const size_t before = run.count();
      s.list_lobbies();
      HeldLobby::Held& h = run.sent(before, "list");
      if (h.request.method != "GET" || h.request.url.find("protocol_version=") == std::string::npos)
        fail("the list is not a filtered GET", h.request.url);
      // Cancelling does not take the request out of `held`, so its answer still arrives below and
      // must find the session prepared for it.
      if (flag) s.cancel();
      run.answer(h, input);
      if (s.request_in_flight() || s.active()) fail("a list answer left the session busy");
      // A good list that was kept gives one array and one sentence, and a good one given up gives
      // no signal at all. A failed one gives its single sentence whether it was given up or not.
      if (input.good() && !flag) {
        if (seen.lists.size() != 1 || !seen.lists.front().is_array() || seen.statuses.size() != 1 ||
            seen.statuses.front() != OrvaneLobbySession::LISTED)
          fail("a good list did not give exactly its rooms and sentence");
      } else if (input.good() && seen.signals() != 0) {
        fail("a list given up still reached the player");
      } else if (!input.good() && seen.statuses.size() != 1) {
        fail("a failed list gave more than one sentence");
      }
      break;
    }
    case 1:
    case 2: {  // create or join, optionally given up before its answer
      const size_t before = run.count();
      const std::string action = scenario == 1 ? "create" : "join";
      // "anything" is no known visibility and must be sent as "public"; "code" must be sent
      // unchanged.
      if (scenario == 1) s.create_lobby(flag ? "code" : "anything");
      else s.join_lobby("  ab12-x ");
      HeldLobby::Held& h = run.sent(before, action.c_str());
      const Json sent_body = engine::parse_json(h.request.body).value_or(Json::object());
      // The typed "  ab12-x " must lose its outer spaces and become upper case, with the hyphen
      // kept.
      if (scenario == 2 && engine::text_or(sent_body, "room_code", "") != "AB12-X") fail("the code was not trimmed");
      if (scenario == 1 && engine::text_or(sent_body, "visibility", "") != (flag ? "code" : "public"))
        fail("the wrong visibility");
      // `flag` already chooses the visibility, so giving up is coded as 0x20 without 0x10. With
      // both bits set the allocation that follows is answered instead.
      const bool cancelled = follow_up && !flag;
      if (cancelled) s.cancel();
      // Counted after the cancel, so that the allocation is measured against the requests that
      // existed just before the answer.
      const size_t sent_before = run.count();
      run.answer(h, input);
      const Json* l = engine::find_key(input.object, "lobby");
      const std::string id = l && l->is_object() ? lobby_id_of(*l) : "";
      if (cancelled) {
        for (const Json& x : seen.lobbies)
          if (!x.empty()) fail("a lobby given up was shown");
        if (!s.current_lobby.empty()) fail("a lobby given up is held");
        if (input.good() && !seen.statuses.empty()) fail("a lobby given up gave a sentence");
        // The website made or joined this room although the player had given up, so the session
        // must leave it, or the player would stay listed in it.
        if (input.good() && !id.empty() && s.operation() != "leave") fail("a lobby given up is not left", id);
      } else if (input.good() && !id.empty()) {
        if (seen.lobbies.size() != 1 || seen.lobbies.front() != *l || s.current_lobby != *l)
          fail("a good lobby was not taken exactly once");
        if (seen.statuses.size() != 1 || seen.statuses.front() != OrvaneLobbySession::CONNECTING)
          fail("a good lobby did not say it connects");
        HeldLobby::Held& a = run.sent(sent_before, "allocate");
        const Json ab = engine::parse_json(a.request.body).value_or(Json::object());
        if (engine::text_or(ab, "lobby_id", "") != id) fail("the allocation asks for another lobby");
        if (follow_up) {
          // The same input answers both requests, so a body that holds a lobby as well as a server
          // and a ticket can get through both steps.
          run.answer(a, input);
          if (input.good()) {
            if (seen.admissions.size() + seen.statuses.size() != 1) fail("an allocation gave more than one outcome");
            if (!seen.admissions.empty()) check_allocation_handed_on(seen.admissions.front());
          }
        }
      } else if (input.good()) {
        // Covers a missing `lobby`, one that is no object and one with an empty id. Without an id
        // there is nothing to allocate for or to leave, so no request may follow.
        if (seen.statuses.size() != 1 || seen.statuses.front() != OrvaneLobbySession::INCOMPLETE)
          fail("a room without id was not called incomplete");
        if (!seen.lobbies.empty() || !s.current_lobby.empty() || s.request_in_flight())
          fail("a room without id was held");
      } else {
        if (seen.statuses.size() != 1) fail("a failed create or join gave more than one sentence");
        if (!s.current_lobby.empty() || !s.allocation.empty()) fail("a failed create or join holds something");
        // With no answer the website may have made the room all the same, so the session has to go
        // and look for it. Any real status, 500 included, is an answer and must not start a
        // recovery.
        if ((input.effective_status() == 0) != (s.operation() == "recover"))
          fail("a create or join without answer must recover, and only then", s.operation());
      }
      break;
    }
    case 3: {  // the allocation answer, with its server and ticket
      const size_t before = run.count();
      s.create_lobby();
      run.answer(run.sent(before, "create"), fixed(GOOD_CREATE));
      HeldLobby::Held& h = run.sent(before + 1, "allocate");
      if (flag) s.cancel();
      run.answer(h, input);
      // The cancel came before the answer, so even a perfect allocation must neither be handed on
      // nor stay in the session.
      if (flag) {
        if (seen.admissions.size() != 0) fail("an allocation given up was handed on");
        if (!s.current_lobby.empty() || !s.allocation.empty()) fail("an allocation given up is held");
        if (input.good() && !seen.statuses.empty()) fail("an allocation given up gave a sentence");
      } else if (input.good()) {
        if (seen.admissions.size() + seen.statuses.size() != 1) fail("an allocation gave more than one outcome");
        if (!seen.admissions.empty()) {
          check_allocation_handed_on(seen.admissions.front());
          // The whole answer is held, not a selection of its fields, and the lobby is still the
          // one the create gave.
          if (s.allocation != input.object || s.current_lobby != GOOD_LOBBY) fail("the handed allocation is not held");
        } else {
          if (seen.statuses.front() != OrvaneLobbySession::OTHER_PROTOCOL &&
              seen.statuses.front() != OrvaneLobbySession::NO_TICKET)
            fail("a refused allocation gave the wrong sentence", seen.statuses.front());
          if (!s.current_lobby.empty() || !s.allocation.empty()) fail("a refused allocation is still held");
          if (seen.lobbies.size() != 1 || !seen.lobbies.front().empty()) fail("a refused allocation kept the lobby");
        }
      } else {
        if (seen.statuses.size() != 1) fail("a failed allocation gave more than one sentence");
        // The room exists at the website by now, so a failed allocation has to be followed by
        // leaving it.
        if (!s.current_lobby.empty() || s.operation() != "leave") fail("a failed allocation did not leave the lobby");
      }
      break;
    }
    case 4: {  // the heartbeat
      run.enter_room();
      const size_t before = run.count();
      // One step of the full interval makes the heartbeat due at once, without waiting for real
      // time.
      s.process(OrvaneLobbySession::HEARTBEAT_SECONDS);
      HeldLobby::Held& h = run.sent(before, "heartbeat");
      if (engine::text_or(engine::parse_json(h.request.body).value_or(Json::object()), "lobby_id", "") != "lob_1")
        fail("the heartbeat names another lobby");
      run.answer(h, input);
      if (input.good()) {
        if (!seen.statuses.empty() || !seen.admissions.empty()) fail("a good heartbeat said something");
        if (lobby_id_of(s.current_lobby) != "lob_1" || s.allocation != GOOD_ALLOCATION)
          fail("a good heartbeat changed which lobby or allocation is held", s.current_lobby.dump());
        const Json* l = engine::find_key(input.object, "lobby");
        // A refresh counts if it names the held lobby. A good answer with another id, or with no
        // lobby, must leave the held one alone and signal nothing.
        const bool refresh = l && l->is_object() && !l->empty() && lobby_id_of(*l) == "lob_1";
        if (seen.lobbies.size() != (refresh ? 1u : 0u)) fail("a heartbeat refresh shown the wrong number of times");
        if (refresh && s.current_lobby != *l) fail("a heartbeat refresh was not taken");
        if (s.request_in_flight()) fail("a good heartbeat left a request in flight");
      } else {
        if (seen.statuses.size() != 1) fail("a failed heartbeat gave more than one sentence");
        if (!s.current_lobby.empty() || !s.allocation.empty()) fail("a failed heartbeat kept the room");
        if (seen.lobbies.size() != 1 || !seen.lobbies.front().empty())
          fail("a failed heartbeat did not drop the lobby");
        // The allocation is given back before the lobby is left, the same order as in the next
        // scenario.
        if (s.operation() != "release") fail("a failed heartbeat did not release first", s.operation());
      }
      break;
    }
    case 5: {  // the release of the allocation when the player leaves
      run.enter_room();
      const size_t before = run.count();
      s.cancel();
      HeldLobby::Held& h = run.sent(before, "release");
      const Json rb = engine::parse_json(h.request.body).value_or(Json::object());
      if (engine::text_or(rb, "allocation_id", "") != "alloc_1" ||
          engine::text_or(rb, "allocation_token", "") != "atok_1")
        fail("the release names another allocation");
      run.answer(h, input);
      if (input.good() && !seen.statuses.empty()) fail("a good release said something");
      if (s.operation() != "leave") fail("the leave did not follow the release", s.operation());
      const int st = input.effective_status();
      const bool retried = !input.good() && (st == 0 || st >= 500);
      // The count includes the request in flight. After a 404 just the leave remains, so 1. After
      // a 503 or no answer the release is queued again behind the leave, so 2.
      if (s.cleanup_pending() != (retried ? 2u : 1u)) fail("the release was retried wrongly");
      if (!s.current_lobby.empty() || !s.allocation.empty() || seen.lobbies.size() != 0)
        fail("a release answer changed what is held");
      break;
    }
    case 6: {  // the recovery after a create without answer
      const size_t before = run.count();
      s.create_lobby();
      // A transfer that fails is what sends a create into recovery; the input is kept for the
      // recovery's own answer.
      run.answer(run.sent(before, "create"), make_answer(false, 0, ""));
      HeldLobby::Held& h = run.sent(before + 1, "recover");
      if (h.request.method != "GET" || h.request.url.find("protocol_version") != std::string::npos)
        fail("the recovery is not an unfiltered GET", h.request.url);
      run.answer(h, input);
      if (seen.lobbies.size() != 0 || !seen.lists.empty() || !s.current_lobby.empty())
        fail("a recovery answer reached the player");
      // A set, because two rows with the same id are one room and must be left once.
      std::set<std::string> own;
      const Json* rows = engine::find_key(input.object, "lobbies");
      if (input.good() && rows && rows->is_array()) {
        for (const Json& row : *rows) {
          if (!row.is_object()) continue;
          const Json* d = engine::find_key(row, "device_id");
          const Json* host = engine::find_key(row, "is_host");
          // A row that names a device must name this one; a row without the field is matched by host flag.
          if (d && !d->is_null() && !(d->is_string() && d->get<std::string>() == DEVICE)) continue;
          // Asked of rows that name this device as well, so a room it merely joined is not swept
          // up. A row with `device_id` null or absent and `is_host` true counts as its own; one
          // with `device_id` 7 was skipped above.
          if (!host || !host->is_boolean() || !host->get<bool>()) continue;
          if (!lobby_id_of(row).empty()) own.insert(lobby_id_of(row));
        }
      }
      if (input.good()) {
        if (!seen.statuses.empty()) fail("a good recovery said something");
        // Rooms found become one leave each. With no room found nothing may be pending, so the
        // recovery ends there.
        if (s.cleanup_pending() != own.size()) fail("the recovery did not leave exactly the rooms this device made");
        if (!own.empty() && s.operation() != "leave") fail("a recovered room is not left at once");
      } else {
        const int st = input.effective_status();
        const bool retried = st == 0 || st >= 500;
        if (s.cleanup_pending() != (retried ? 1u : 0u)) fail("the recovery was retried wrongly");
      }
      break;
    }
    default: {  // an answer after its request timed out
      if (!flag) {
        const size_t before = run.count();
        s.create_lobby();
        HeldLobby::Held& late = run.sent(before, "create");
        seen.clear();
        s.process(OrvaneLobbySession::REQUEST_LIMIT_SECONDS);
        if (seen.statuses.empty() || seen.statuses.front() != OrvaneLobbySession::TOO_LONG)
          fail("no time-out sentence");
        if (s.operation() != "recover") fail("a create that timed out does not recover");
        const size_t pending = s.cleanup_pending();
        seen.clear();
        // `deliver` is called directly because `answer` would demand a sentence for a failed
        // answer, and a late one must stay silent even then.
        deliver(late, input);
        const Json* l = engine::find_key(input.object, "lobby");
        const bool made = input.good() && l && l->is_object() && !lobby_id_of(*l).empty();
        if (seen.signals() != 0 || !s.current_lobby.empty() || !s.allocation.empty())
          fail("a late create answer reached the player");
        // The recovery stays in flight either way. A late answer that names a new room adds one
        // cleanup to the count taken after the time-out; a failed one or one without an id adds
        // none.
        if (s.operation() != "recover" || s.cleanup_pending() != pending + (made ? 1 : 0))
          fail("a late create answer was not swept up exactly once");
      } else {
        const size_t before = run.count();
        s.create_lobby();
        run.answer(run.sent(before, "create"), fixed(GOOD_CREATE));
        HeldLobby::Held& late = run.sent(before + 1, "allocate");
        seen.clear();
        s.process(OrvaneLobbySession::REQUEST_LIMIT_SECONDS);
        // The create had succeeded, so the room is known by its id and can be left directly, with
        // no recovery needed.
        if (s.operation() != "leave" || !s.current_lobby.empty()) fail("an allocation that timed out keeps the lobby");
        const size_t pending = s.cleanup_pending();
        seen.clear();
        deliver(late, input);
        // An id is enough to owe a release: the server, protocol and ticket do not matter for an
        // allocation that will not be used.
        const bool made = input.good() && !engine::text_or(input.object, "allocation_id", "").empty();
        if (seen.signals() != 0 || !s.current_lobby.empty() || !s.allocation.empty())
          fail("a late allocation reached the player");
        // The leave keeps its place in flight and the release is queued behind it, so the count
        // grows by one while the operation stays the same.
        if (s.operation() != "leave" || s.cleanup_pending() != pending + (made ? 1 : 0))
          fail("a late allocation was not released exactly once");
      }
      break;
    }
  }
  return 0;
}
