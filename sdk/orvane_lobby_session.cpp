/*
 * Turns the player's room actions into website requests and tracks what must be given back
 * afterwards. A public call goes through _user_action to _send, which fills the single request
 * slot, _operation; the answer reaches _complete from the HTTP callback or, in a browser, from
 * _on_web_answer. _complete frees the slot and either chains a new lobby into an allocate request
 * or ends in _resume_cleanup, which spends the free slot on queued cleanup. Once _cancelled is
 * set, a held lobby or allocation is given up there. process() has to keep running, because it
 * drives polling, the time limit and the heartbeats.
 */
#include "sdk/orvane_lobby_session.h"

#include <cmath>
#include <filesystem>

#include "engine/core/SceneTree.h"
#include "engine/data/Text.h"
#include "engine/data/UserData.h"
#include "engine/os/OS.h"
#include "sdk/orvane_browser_account_client.h"
#include "sdk/orvane_web_session_transport.h"
#include "sdk/orvane_private_file.h"

using engine::Json;

namespace {

constexpr const char* ROOMS = "/api/games/rooms/";
constexpr const char* ALLOCATE = "/api/games/realtime/allocate";
constexpr const char* RELEASE = "/api/games/realtime/allocation/release";
constexpr size_t CLAIMS_LIMIT = 16384;
// Bounds the claims file both ways: _write_claims stores at most this many ids and _recover_claims
// queues at most this many.
constexpr size_t MAX_CLAIMS = 16;

// Keeps letters, digits and "-_.~" and writes every other byte as % and two hex digits, so a space
// becomes %20. The unsigned char matters: with a signed one, a byte above 127 would give a
// negative index into HEX.
std::string percent_encode(std::string_view text) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

std::string upper(std::string text) {
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Gives a member as displayable text: missing or null becomes empty, a string is returned bare,
// and other values are dumped as JSON, so the number 7 gives "7".
std::string text_member(const Json& obj, std::string_view key) {
  const Json* v = engine::find_key(obj, key);
  if (!v || v->is_null()) return {};
  return v->is_string() ? v->get<std::string>() : v->dump();
}

// These are the actions that _resume_cleanup sends with _cleanup_task set. _complete relies on
// this to decide between retrying a task and failing the player's own request.
bool is_cleanup(const std::string& action) { return action == "release" || action == "leave" || action == "recover"; }

}  // namespace

OrvaneLobbySession::OrvaneLobbySession(std::string name) : engine::Node(std::move(name)) {}

OrvaneLobbySession::~OrvaneLobbySession() {
  if (_call) _call->cancel();
}

// Creates only the parts that are still missing, so an HTTP client or account set beforehand is
// kept. The account has to exist before the configure call at the end, which passes the website
// settings on to it.
void OrvaneLobbySession::_enter_tree() {
  set_process_mode(engine::ProcessMode::Always);
  if (!request) {
    engine::HttpClient::Options o;
    o.ca_file = ca_file;
    o.max_response_bytes = MAX_ANSWER_BYTES;
    request = std::make_unique<engine::HttpClient>(o);
  }
  if (_browser() && !web) {
    web = emplace_child<OrvaneWebSessionTransport>("WebRooms");
    web->max_answer_bytes = MAX_ANSWER_BYTES;
    web->configure(WEB_HEADER_NAME, game_key);
    web->response_received.connect(this, [this](int64_t id, int status, const Json& answer, const std::string& e) {
      _on_web_answer(id, status, answer, e);
    });
  }
  if (!account) {
    account = add_child(std::make_unique<OrvaneBrowserAccountClient>());
    links_.push_back(account->account_linked.connect(this, [this](const Json& a) { _linked(a); }));
    links_.push_back(
        account->link_state_changed.connect(this, [this](const std::string& s, const Json&) { _link_state(s); }));
    links_.push_back(account->request_failed.connect(this, [this](const std::string& m) { _account_failed(m); }));
  }
  if (!game_key.empty()) configure(game_key, protocol, max_players);
}

void OrvaneLobbySession::_exit_tree() {
  if (_call) _call->cancel();
  _call.reset();
}

void OrvaneLobbySession::configure(const std::string& key, const std::string& protocol_string, int64_t capacity) {
  // Read before game_key is overwritten: leftover claims are looked up only when the key goes from
  // empty to set, not on later reconfiguration.
  const bool first = game_key.empty();
  game_key = key;
  protocol = protocol_string;
  // Keeps the capacity within 2 to 32: 1 becomes 2 and 40 becomes 32.
  max_players = capacity < 2 ? 2 : (capacity > 32 ? 32 : capacity);
  if (web) web->configure(WEB_HEADER_NAME, game_key);
  if (account) {
    Json o = Json::object();
    o["api_base_url"] = website_base_url;
    o["game_key"] = game_key;
    o["client_version"] = client_version;
    account->configure(o);
    if (first && !game_key.empty()) _recover_claims();
  }
}

bool OrvaneLobbySession::_browser() { return engine::OS::get().has_feature("web"); }

// Listing lobbies counts as activity only while its request runs, because _user_action does not
// set _wanted for it. Create and join stay active through linking, allocation and play until the
// last cleanup task is done.
bool OrvaneLobbySession::_package_active() const {
  return _wanted || !_operation.empty() || !_deferred.empty() || !current_lobby.empty() || !allocation.empty() ||
         cleanup_pending() > 0;
}

bool OrvaneLobbySession::active() const { return _package_active(); }

void OrvaneLobbySession::_emit(const std::string& text) {
  status_changed.emit(engine::text::left(text, MAX_STATUS_CHARS));
}

void OrvaneLobbySession::_emit_failure(const std::string& text) {
  // The previous value is restored rather than false, so a failure reported by a listener during
  // another failure's emission does not clear the flag for the listeners that follow.
  const bool outer = _failure_report;
  _failure_report = true;
  _emit(text);
  _failure_report = outer;
}

void OrvaneLobbySession::report_failure(const std::string& text) { _emit_failure(text); }

void OrvaneLobbySession::list_lobbies() { _user_action("list", Json::object()); }

void OrvaneLobbySession::create_lobby(const std::string& visibility) {
  Json body = Json::object();
  // Anything other than "code" falls back to a public lobby.
  body["visibility"] = visibility == "code" ? "code" : "public";
  body["max_players"] = max_players;
  _add_mode(body);
  _user_action("create", body);
}

void OrvaneLobbySession::join_lobby(const std::string& room_code) {
  // Codes are compared exactly in _sweep_late and in the recover branch of _complete, so the
  // stripped, upper-case form is the one that is sent and kept: " ab12 " becomes "AB12".
  const std::string code = upper(engine::text::strip(room_code));
  if (code.empty()) {
    _emit(_blank_code_sentence());
    return;
  }
  Json body = Json::object();
  body["room_code"] = code;
  _add_mode(body);
  _user_action("join", body);
}

// Gate for list, create and join. It refuses while a request, a lobby, an allocation, a deferred
// action or any cleanup is outstanding, so a new action never mixes with the remains of the last
// one. Without a linked account the action is parked in _deferred, and _linked sends it later.
void OrvaneLobbySession::_user_action(const std::string& action, const Json& body) {
  if (!_operation.empty() || !current_lobby.empty() || !allocation.empty() || !_deferred.empty() ||
      cleanup_pending() > 0) {
    _emit(BUSY);
    return;
  }
  _cancelled = false;
  if (action != "list") _wanted = true;
  // In the browser the website's own sign-in cookie goes with every request.
  if (!_browser() && account && !account->is_linked()) {
    // Stored before link_account, because a pairing that fails to start calls _account_failed,
    // which must find the deferred action in order to drop it.
    _deferred = Json{{"action", action}, {"body", body}};
    link_account();
    activity_changed.emit();
    return;
  }
  _send(action, body);
}

// In a browser there is no pairing code: the session is refreshed and the login page opened.
// Elsewhere pairing starts, but not during a request or while a lobby is held.
void OrvaneLobbySession::link_account() {
  if (_browser()) {
    if (account) account->refresh_browser_session();
    std::string base = website_base_url;
    if (!base.empty() && base.back() == '/') base.pop_back();
    if (!base.empty()) engine::OS::get().open_url(base + "/login");
    _emit(SIGN_IN_ON_WEBSITE);
    return;
  }
  if (!account || !_operation.empty() || !current_lobby.empty()) return;
  _cancelled = false;
  if (account->begin_pairing() != OrvaneError::Ok) _account_failed(LINK_NOT_STARTED);
}

void OrvaneLobbySession::open_approval() {
  if (account && !account->approval_url.empty()) account->open_approval_page();
}

void OrvaneLobbySession::copy_pair_code() {
  if (!account || account->pair_code.empty()) return;
  engine::OS::get().set_clipboard(account->pair_code);
  _emit(CODE_COPIED);
}

// Claims the request slot and sends. If the slot is taken the call is dropped silently, so callers
// check _operation first or run just after it was cleared. A request that cannot start is
// completed here at once with status 0, which means _complete may run before this method returns.
void OrvaneLobbySession::_send(const std::string& action, const Json& body) {
  if (!_operation.empty()) return;
  _operation = action;
  _operation_body = body;
  _request_clock = 0.0;
  _timeout_reported = false;
  // The callback keeps this number. After a timeout or a newer request it no longer equals
  // _generation, which marks the answer as late even if the action has the same name.
  const uint64_t generation = ++_generation;

  Json sent = body.is_object() ? body : Json::object();
  sent["game_key"] = game_key;
  if (action == "list" || action == "create" || action == "join") sent["protocol_version"] = protocol;
  if ((action == "create" || action == "join") && account) sent["device_id"] = account->device_id;
  std::string base = website_base_url;
  if (!base.empty() && base.back() == '/') base.pop_back();
  engine::HttpRequest r;
  r.timeout_seconds = HTTP_TIMEOUT_SECONDS;
  // Both actions read the same list. Recover leaves out the protocol filter, and its body stays
  // local: original_action and room_code are used by _complete to pick rows, not sent in the
  // query.
  if (action == "list" || action == "recover") {
    r.method = "GET";
    r.url = base + ROOMS + "list?game_key=" + percent_encode(game_key);
    if (action == "list") r.url += "&protocol_version=" + percent_encode(protocol);
  } else {
    r.method = "POST";
    // Allocate and release have their own paths; create, join, heartbeat and leave are appended to
    // ROOMS, giving for example /api/games/rooms/join.
    r.url = base + (action == "allocate"  ? std::string(ALLOCATE)
                    : action == "release" ? std::string(RELEASE)
                                          : std::string(ROOMS) + action);
    r.body = engine::dump_json(sent);
  }
  if (_browser()) {
    // Same origin: the path alone (with the query), and the page's cookies.
    std::string path = r.url.substr(base.size());
    if (sandbox) path = "/SandBox" + path;
    const int64_t id = web ? web->request_json(r.method, path, r.method == "GET" ? Json::object() : sent) : -1;
    if (id <= 0) {
      _complete(0, Json::object(), WEB_SESSION_UNAVAILABLE);
      return;
    }
    _web_id = id;
    activity_changed.emit();
    return;
  }
  r.headers = {{"Accept", "application/json"},
               {"Content-Type", "application/json"},
               {"Authorization", "Bearer " + (account ? account->access_token : std::string())}};
  if (!request || base.empty()) {
    _complete(0, Json::object(), NOT_STARTED);
    return;
  }
  // The callback can outlive this node. alive_ is destroyed with the node, so the expired check
  // has to come before any member is touched.
  std::weak_ptr<bool> alive = alive_;
  _call = _http_send(std::move(r), [this, alive, generation, action](const engine::HttpResponse& answer) {
    if (alive.expired()) return;
    Json object = Json::object();
    if (auto parsed = engine::parse_json(answer.body, nullptr, 64); parsed && parsed->is_object()) object = *parsed;
    if (generation != _generation || _operation != action) {
      // An answer to a request that was given up: only what it made is swept up.
      const bool good =
          answer.ok && answer.status >= 200 && answer.status < 300 && engine::bool_or(object, "ok", false);
      if (good) _sweep_late(action, object);
      _resume_cleanup();
      return;
    }
    _call.reset();
    // A transport failure is passed on as status 0, which _complete treats as "outcome unknown":
    // cleanup is retried, and a create or join is followed by a recover.
    _complete(answer.ok ? answer.status : 0, object, answer.ok ? std::string() : answer.error);
  });
  activity_changed.emit();
}

std::shared_ptr<engine::HttpCall> OrvaneLobbySession::_http_send(engine::HttpRequest r,
                                                                 engine::HttpClient::Callback done) {
  return request->send(std::move(r), std::move(done));
}

// Ends the current request and decides what follows. Action and body are copied and the slot
// cleared first, because the steps below may call _send, which does nothing while _operation is
// set. Calling it with no request running has no effect.
void OrvaneLobbySession::_complete(int status, const Json& answer, const std::string& error_text) {
  if (_operation.empty()) return;
  const std::string action = _operation;
  const Json body = _operation_body;
  _operation.clear();
  _operation_body = Json::object();
  _call.reset();

  // Success takes a 2xx status, no transport error and "ok" true in the answer; a 200 with "ok"
  // false is a failure.
  const bool failed = status < 200 || status > 299 || !error_text.empty() || !engine::bool_or(answer, "ok", false);
  if (failed) {
    // An empty or null `error` names nothing: the player still gets a sentence.
    std::string message = text_member(answer, "error");
    if (message.empty()) message = !error_text.empty() ? error_text : std::string(UNREACHABLE);
    // A refused account: the token is no good anywhere, so the link is
    // forgotten and the player is offered a new one. A cleanup request may
    // name a lobby of an earlier link, so its refusal unlinks nothing.
    if (status == 401 && !is_cleanup(action) && account) account->unlink_local();
    _emit_failure(message);
    // Setting _cancelled makes the _resume_cleanup call below release the allocation and leave the
    // lobby. A single failed heartbeat is therefore enough to give up the room, while a failed
    // list changes neither flag.
    if (action == "create" || action == "join" || action == "allocate" || action == "heartbeat") {
      _wanted = false;
      _cancelled = true;
    }
    if (is_cleanup(action) && !_cleanup_task.empty()) {
      Json task = _cleanup_task;
      _cleanup_task = Json::object();
      const int64_t attempts = engine::whole_or(task, "attempts", 0, 0, 100);
      // Only an unknown outcome or a server error is worth repeating; a 4xx drops the task. With
      // MAX_CLEANUP_RETRIES at 2, attempts goes 0, 1, 2, so a task is sent at most three times. A
      // retry joins the end of the queue and lets other tasks go first.
      if ((status == 0 || status >= 500) && attempts < MAX_CLEANUP_RETRIES) {
        task["attempts"] = attempts + 1;
        _cleanup_queue.push_back(task);
      }
    } else if ((action == "create" || action == "join") && status == 0) {
      // With no answer, the website may still have made the lobby or added the player, and its id
      // is unknown here. Recover looks for it in the list: by host flag after a create, by room
      // code after a join.
      _queue("recover", Json{{"original_action", action},
                             {"room_code", action == "join" ? engine::text_or(body, "room_code", "") : ""}});
    }
    _write_claims();
    _resume_cleanup();
    activity_changed.emit();
    return;
  }
  // Cleared before the rest, so the finished task no longer counts as pending, blocks an equal
  // task in _queue or appears in the claims file.
  if (is_cleanup(action)) _cleanup_task = Json::object();
  if (action == "list") {
    if (!_cancelled) {
      const Json* l = engine::find_key(answer, "lobbies");
      lobbies_received.emit(l && l->is_array() ? *l : Json::array());
      _emit(LISTED);
    }
  } else if (action == "create" || action == "join") {
    const Json* l = engine::find_key(answer, "lobby");
    const Json lobby = l && l->is_object() ? *l : Json::object();
    if (_cancelled) {
      // Given up while on its way: the lobby is left at once, never shown.
      _sweep_late(action, answer);
    } else if (engine::text_or(lobby, "lobby_id", "").empty()) {
      // A lobby without an id could be neither kept alive nor left, so it is never stored as
      // current_lobby.
      _wanted = false;
      _cancelled = true;
      _emit_failure(INCOMPLETE);
    } else {
      current_lobby = lobby;
      // Noted on disk before the allocation is requested, so a crash during that request still
      // leaves a record of the lobby.
      _write_claims();
      lobby_changed.emit(current_lobby);
      _emit(CONNECTING);
      _operation.clear();
      _send("allocate", Json{{"protocol_version", protocol}, {"lobby_id", current_lobby["lobby_id"]}});
      return;
    }
  } else if (action == "allocate") {
    // Stored even when the player has already cancelled: _resume_cleanup at the end releases only
    // what it finds in this member.
    allocation = answer;
    if (!_cancelled) {
      const Json* s = engine::find_key(answer, "server");
      const Json* t = engine::find_key(answer, "ticket");
      const std::string server_protocol = s && s->is_object() ? engine::text_or(*s, "protocol_version", "") : "";
      const std::string ticket = t && t->is_object() ? engine::text_or(*t, "ticket", "") : "";
      // The room is handed over only if the server's protocol equals ours and a ticket is present.
      // Otherwise _cancelled is set, and the cleanup at the end releases the allocation and leaves
      // the lobby.
      if (server_protocol != protocol) {
        _emit_failure(OTHER_PROTOCOL);
        _cancelled = true;
        _wanted = false;
      } else if (ticket.empty()) {
        _emit_failure(NO_TICKET);
        _cancelled = true;
        _wanted = false;
      } else {
        admission_ready.emit(answer);
      }
    }
  } else if (action == "heartbeat") {
    const Json* l = engine::find_key(answer, "lobby");
    // Only a refresh of the held lobby replaces it: a record of another lobby
    // (or of none) would lose the id that the leave must name.
    const std::string held_id = engine::text_or(current_lobby, "lobby_id", "");
    if (l && l->is_object() && !l->empty() && !_cancelled && !held_id.empty() &&
        engine::text_or(*l, "lobby_id", "") == held_id) {
      current_lobby = *l;
      lobby_changed.emit(current_lobby);
    }
  } else if (action == "recover") {
    const Json* rows = engine::find_key(answer, "lobbies");
    const std::string original = engine::text_or(body, "original_action", "");
    const std::string code = engine::text_or(body, "room_code", "");
    const std::string device = account ? account->device_id : std::string();
    if (rows && rows->is_array()) {
      for (const Json& row : *rows) {
        if (!row.is_object()) continue;
        // Only what this device made, where the website says which device a
        // membership came from: another device of the same account may be
        // hosting or playing in its own room right now. Rows without the
        // field are matched by host flag and room code alone.
        const Json* made_by = engine::find_key(row, "device_id");
        if (made_by && !made_by->is_null() && text_member(row, "device_id") != device) continue;
        const bool match = (original == "create" && engine::bool_or(row, "is_host", false)) ||
                           (original == "join" && engine::text_or(row, "room_code", "") == code && !code.empty());
        // The row is wrapped like a join answer so that _sweep_late queues the leave, with its
        // checks against the held lobby.
        if (match) _sweep_late("join", Json{{"lobby", row}});
      }
    }
  }
  _resume_cleanup();
  activity_changed.emit();
}

// Browser counterpart of the HTTP callback. Ids in _late_web_requests belong to timed-out requests
// and are used only for sweeping; any other id must equal _web_id or it is ignored.
void OrvaneLobbySession::_on_web_answer(int64_t id, int status, const Json& answer, const std::string& error) {
  const std::string key = std::to_string(id);
  if (auto late = _late_web_requests.find(key); late != _late_web_requests.end()) {
    const std::string action = engine::text_or(*late, "action", "");
    _late_web_requests.erase(late);
    if (status >= 200 && status <= 299 && error.empty() && engine::bool_or(answer, "ok", false))
      _sweep_late(action, answer);
    _resume_cleanup();
    return;
  }
  if (id <= 0 || id != _web_id) return;
  // Cleared before _complete, which may start the next request and store its id here.
  _web_id = 0;
  _complete(status, answer, error);
}

// Queues the undoing of something a late or abandoned request made, but sends nothing itself; its
// callers go on to _resume_cleanup. What is currently held is left alone.
void OrvaneLobbySession::_sweep_late(const std::string& action, const Json& answer) {
  if (action == "allocate") {
    const std::string id = engine::text_or(answer, "allocation_id", "");
    if (!id.empty() && id != engine::text_or(allocation, "allocation_id", ""))
      _queue("release",
             Json{{"allocation_id", id}, {"allocation_token", engine::text_or(answer, "allocation_token", "")}});
  } else if (action == "create" || action == "join") {
    const Json* l = engine::find_key(answer, "lobby");
    const std::string id = l && l->is_object() ? engine::text_or(*l, "lobby_id", "") : "";
    const std::string code = l && l->is_object() ? engine::text_or(*l, "room_code", "") : "";
    // A leave queued now would run after the new join to the same room and take the player out
    // again.
    const bool rejoining = _operation == "join" && engine::text_or(_operation_body, "room_code", "") == code;
    if (!id.empty() && id != engine::text_or(current_lobby, "lobby_id", "") && !rejoining)
      _queue("leave", Json{{"lobby_id", id}});
  }
}

// Adds a cleanup task unless an equal one is waiting or running. Only action and body are
// compared, not attempts, so a lobby found both by a late answer and by a recover is left once.
void OrvaneLobbySession::_queue(const std::string& action, const Json& body) {
  for (const Json& task : _cleanup_queue) {
    if (task.value("action", "") == action && task.value("body", Json()) == body) return;
  }
  if (!_cleanup_task.empty() && _cleanup_task.value("action", "") == action &&
      _cleanup_task.value("body", Json()) == body)
    return;
  _cleanup_queue.push_back(Json{{"action", action}, {"body", body}, {"attempts", 0}});
  _write_claims();
}

// Does not abort a running request. In that case _resume_cleanup returns at once, and when the
// answer arrives _complete sees _cancelled and cleans up what it brought.
void OrvaneLobbySession::cancel() {
  _cancelled = true;
  _wanted = false;
  _deferred = Json::object();
  if (account && !account->is_linked()) account->unlink_local();
  _resume_cleanup();
}

// Moves whatever a cancelled session holds into the queue, then sends one task. The completion of
// that task calls this again, which drains the queue step by step: with allocation A and lobby L
// held, release A is sent, its answer triggers leave L, and the answer to that finds the queue
// empty.
void OrvaneLobbySession::_resume_cleanup() {
  for (;;) {
    if (!_operation.empty()) return;
    if (_cancelled && !allocation.empty()) {
      const Json held = allocation;
      allocation = Json::object();
      const std::string id = engine::text_or(held, "allocation_id", "");
      if (!id.empty())
        _queue("release",
               Json{{"allocation_id", id}, {"allocation_token", engine::text_or(held, "allocation_token", "")}});
    }
    if (_cancelled && !current_lobby.empty()) {
      const std::string id = engine::text_or(current_lobby, "lobby_id", "");
      // Emptied before the signal, so listeners that read current_lobby see that no lobby is held.
      current_lobby = Json::object();
      lobby_changed.emit(Json::object());
      if (!id.empty()) _queue("leave", Json{{"lobby_id", id}});
    }
    if (_cleanup_queue.empty()) break;
    Json task = _cleanup_queue[0];
    _cleanup_queue.erase(_cleanup_queue.begin());
    const std::string action = task.value("action", "");
    const Json body = task.value("body", Json::object());
    // A task that names the allocation or lobby in use now is skipped: it dates from before the
    // player got back in, and running it would end the current room.
    if (!_cancelled &&
        ((action == "release" &&
          engine::text_or(body, "allocation_id", "") == engine::text_or(allocation, "allocation_id", "") &&
          !allocation.empty()) ||
         (action == "leave" && !current_lobby.empty() &&
          engine::text_or(body, "lobby_id", "") == engine::text_or(current_lobby, "lobby_id", "")))) {
      continue;
    }
    // Set before _send, which can fail on the spot; _complete then needs the task in order to
    // retry it.
    _cleanup_task = task;
    _send(action, body);
    break;
  }
  _write_claims();
  activity_changed.emit();
}

void OrvaneLobbySession::process(double dt) {
  // One NaN added to the clocks would make every later comparison false and stop both timeouts and
  // heartbeats.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  if (request) request->poll();
  if (!_operation.empty()) {
    _request_clock += dt;
    // The limit of 20 s lies above the HTTP timeout of 15 s, so it acts as a backstop there.
    // Reaching it cancels the whole session, including a lobby already held.
    if (_request_clock >= REQUEST_LIMIT_SECONDS && !_timeout_reported) {
      _timeout_reported = true;
      _cancelled = true;
      _wanted = false;
      if (_web_id > 0) {
        // Its answer may still come: it is then used only to sweep up.
        _late_web_requests[std::to_string(_web_id)] =
            Json{{"action", _operation}, {"started", tree() ? tree()->monotonic_ms() : 0}};
        _web_id = 0;
      }
      // The generation moves on: should the transfer still answer, it is
      // treated as late.
      ++_generation;
      if (_call) _call->cancel();
      _call.reset();
      _complete(0, Json::object(), TOO_LONG);
    }
  }
  if (!_late_web_requests.empty()) {
    const int64_t now = tree() ? tree()->monotonic_ms() : 0;
    for (auto it = _late_web_requests.begin(); it != _late_web_requests.end();) {
      // After LATE_REQUEST_MS, 600000 ms or ten minutes, the answer is no longer awaited and the
      // transport is told to forget the id. The keys come from std::to_string, so they parse back
      // as numbers.
      if (now - engine::whole_or(*it, "started", 0) > LATE_REQUEST_MS) {
        if (web) web->forget(std::stoll(it.key()));
        it = _late_web_requests.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The clock also runs without a lobby, so the first heartbeat can come sooner than 30 s after
  // joining. One that falls due during another request waits until the slot is free.
  _heartbeat_clock += dt;
  if (_heartbeat_clock >= HEARTBEAT_SECONDS && _operation.empty() && !current_lobby.empty() && !_cancelled) {
    _heartbeat_clock = 0.0;
    _send("heartbeat", Json{{"lobby_id", engine::text_or(current_lobby, "lobby_id", "")}});
  }
}

// ---- account handlers

void OrvaneLobbySession::_linked(const Json&) {
  if (_cancelled) return;
  if (!_deferred.empty()) {
    // Moved out before sending, so the parked action cannot be sent twice and no longer counts as
    // outstanding.
    const Json held = _deferred;
    _deferred = Json::object();
    _send(held.value("action", ""), held.value("body", Json::object()));
    return;
  }
  // Cleanup that waited for a link (lobbies left behind by an earlier run).
  if (cleanup_pending() > 0) _resume_cleanup();
  _emit(LINKED);
}

void OrvaneLobbySession::_link_state(const std::string& state) {
  if (_cancelled) return;
  // These three states end the pairing attempt and drop the deferred action. Any other state just
  // shows the code, if there is one yet.
  if (state == "expired" || state == "revoked" || state == "rejected") {
    _account_failed("The account link " + state + ". Choose Link account for a new code.");
  } else if (account && !account->pair_code.empty()) {
    _emit("Link code: " + account->pair_code + ". Choose Open account link and approve it on ORVANE.");
  }
}

// Drops the parked action so that _user_action accepts new ones. _cancelled stays as it is, so a
// held lobby is not left because of this.
void OrvaneLobbySession::_account_failed(const std::string& message) {
  _deferred = Json::object();
  _wanted = false;
  _emit_failure(message);
}

// ---- this device's own lobbies, across restarts

void OrvaneLobbySession::_write_claims() {
  if (game_key.empty()) return;
  Json lobbies = Json::array();
  auto add = [&](const std::string& id) {
    if (id.empty() || lobbies.size() >= MAX_CLAIMS) return;
    for (const Json& l : lobbies) {
      if (l == id) return;
    }
    lobbies.push_back(id);
  };
  add(engine::text_or(current_lobby, "lobby_id", ""));
  for (const Json& task : _cleanup_queue) {
    if (task.value("action", "") == "leave") add(engine::text_or(task.value("body", Json::object()), "lobby_id", ""));
  }
  if (_cleanup_task.value("action", "") == "leave")
    add(engine::text_or(_cleanup_task.value("body", Json::object()), "lobby_id", ""));
  const std::string path = engine::UserData::path(CLAIMS_FILE);
  // With nothing to note, no file is created, but an existing one is overwritten with an empty
  // list so that old ids are not left again at the next start.
  if (lobbies.empty()) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
  }
  orvane_write_private_file(path, engine::dump_json(Json{{"game_key", game_key}, {"lobbies", lobbies}}));
}

// Queues a leave for each lobby noted by an earlier run. A missing or unreadable file, or one
// written for another game key, is ignored. Until these leaves are done, _user_action answers
// BUSY.
void OrvaneLobbySession::_recover_claims() {
  // Without a link there is no way to leave them; the website lets them expire.
  if (!account || !account->is_linked()) return;
  auto text = orvane_read_private_file(engine::UserData::path(CLAIMS_FILE), CLAIMS_LIMIT);
  if (!text) return;
  auto parsed = engine::parse_json(*text, nullptr, 8);
  if (!parsed || !parsed->is_object() || engine::text_or(*parsed, "game_key", "") != game_key) return;
  const Json* list = engine::find_key(*parsed, "lobbies");
  if (!list || !list->is_array()) return;
  size_t taken = 0;
  for (const Json& id : *list) {
    // Entries that are not strings, are empty or exceed 96 bytes are skipped and do not count
    // towards MAX_CLAIMS.
    if (!id.is_string() || id.get<std::string>().empty() || id.get<std::string>().size() > 96) continue;
    if (++taken > MAX_CLAIMS) break;
    _queue("leave", Json{{"lobby_id", id}});
  }
  _resume_cleanup();
}
