/*
 * Admits players to a managed game server and winds the process down when asked. start() checks
 * the environment, then brings up the admission client, the game's listeners and the registry
 * reporter in that order; a set reporter_ is what counts as started. A hello waits in pending_
 * under a serial until the website answers, then its claims move to claims_by_peer_ or the peer is
 * rejected, and forget() clears a peer from both maps. Waiting hellos take no place in the
 * capacity, so it is checked again when the answer comes. Draining runs from process() through
 * begin_drain() and two bounded waits to request_exit().
 */
#include "sdk/orvane_managed_authority.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "BuildEnvironment.h"
#include "engine/core/SceneTree.h"
#include "engine/data/Math.h"
#include "engine/data/Text.h"
#include "engine/os/OS.h"
#include "sdk/orvane_safe_token.h"
#include "sdk/orvane_server_environment.h"

using engine::Json;

namespace {

constexpr const char* SECRET_VARIABLE = "GAME_REALTIME_SERVER_AUTH_SECRET";
// The reporter holds its capacity to this range; the admitted limit follows
// it so that the registry and the admissions agree.
constexpr int64_t MIN_CAPACITY = 1;
constexpr int64_t MAX_CAPACITY = 1000;

// A claims member that must be text equal to `want`, compared unfiltered.
bool text_member_is(const Json& claims, const char* key, const std::string& want) {
  // A missing member or one of another JSON type fails: a protocol_version sent as the number 3
  // does not match the text "3".
  const Json* v = engine::find_key(claims, key);
  return v && v->is_string() && v->get_ref<const std::string&>() == want;
}

// Gives 0 when the id is missing, not whole or below 1, so callers can test for a usable account
// with > 0.
int64_t account_of(const Json& claims) { return engine::whole_or(claims, "account_id", 0, 1, INT64_MAX); }

}  // namespace

// The version is the project's application version, as the relay server reports it.
ManagedAuthorityBuild OrvaneManagedAuthority::this_build() {
  return ManagedAuthorityBuild{std::string(BuildEnvironment::ENVIRONMENT),
                               std::string(BuildEnvironment::WEBSITE_BASE_URL), "0.1.0"};
}

OrvaneManagedAuthority::OrvaneManagedAuthority(ManagedAuthorityBuild build, std::string name)
    : engine::Node(std::move(name)), build_(std::move(build)) {
  set_process_mode(engine::ProcessMode::Always);
  // The value is copied before the variable is removed, so the caller still gets it.
  env_ = [](const std::string& variable) -> std::optional<std::string> {
    auto value = engine::OS::get().get_environment(variable);
    // The secret does not stay in the process environment once read.
    if (value && variable == SECRET_VARIABLE) engine::OS::get().unset_environment(variable);
    return value;
  };
}

std::optional<std::string> OrvaneManagedAuthority::env(const std::string& name) const {
  return env_ ? env_(name) : std::nullopt;
}

// The precision in the format bounds the print, because a string_view need not end in a null byte.
void OrvaneManagedAuthority::write_err(std::string_view line) {
  if (output_) return output_(true, line);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

std::unique_ptr<OrvaneHttpTransport> OrvaneManagedAuthority::make_transport() {
  return transport_factory_ ? transport_factory_() : orvane_make_http_transport();
}

// pending_ is ordered by serial, so finding a peer means walking all waiting requests.
bool OrvaneManagedAuthority::is_pending(std::string_view peer_key) const {
  for (const auto& [serial, p] : pending_)
    if (p.key == peer_key) return true;
  return false;
}

// Nothing is opened until every environment check has passed, and each failed check writes one
// line and returns false. The authority is borrowed and must stay alive while this node may call
// it.
bool OrvaneManagedAuthority::start(OrvaneManagedGameServer* authority, std::string_view key,
                                   std::string_view wire_protocol, int64_t maximum) {
  if (reporter_) return true;  // already serving
  if (admission_) {
    // A start that failed before kept its admission client; this one makes its own.
    admission_->queue_free();
    admission_ = nullptr;
  }
  authority_ = authority;
  game_key_ = std::string(key);
  protocol_ = std::string(wire_protocol);
  // A maximum of 0 becomes 1 and one of 5000 becomes 1000.
  capacity_ = engine::clampi(maximum, MIN_CAPACITY, MAX_CAPACITY);

  const std::string environment = engine::text::to_lower(env("GAME_SERVER_ENVIRONMENT").value_or(""));
  const auto native_port = orvane_listen_port(env("GAME_SERVER_PORT"));
  const auto web_port = orvane_listen_port(env("GAME_SERVER_WEB_PORT"));
  const std::string bind = env("GAME_SERVER_WEBSOCKET_BIND").value_or("");
  std::string api_base = env("GAME_SERVER_API_BASE_URL").value_or("");
  // One trailing slash is dropped, since the address is later compared exactly with the build's.
  if (!api_base.empty() && api_base.back() == '/') api_base.pop_back();
  std::string secret = engine::text::strip(env(SECRET_VARIABLE).value_or(""));
  // The file is only consulted when the variable holds too short a secret. If the file cannot be
  // read, the short one stays and fails the length check below.
  if (engine::text::length(secret) < MIN_SECRET_CHARS) {
    if (auto from_file = orvane_read_secret_file(env("GAME_REALTIME_SERVER_AUTH_SECRET_FILE").value_or(""))) {
      secret = engine::text::strip(*from_file);
      from_file->assign(from_file->size(), '\0');
    }
  }
  const std::string server_id = env("GAME_SERVER_ID").value_or("");
  const std::string region = env("GAME_SERVER_REGION").value_or("");
  const std::string endpoint = env("GAME_SERVER_PUBLIC_ENDPOINT").value_or("");
  drain_file_ = env("GAME_SERVER_DRAIN_FILE").value_or("");

  Json options = Json::object();
  options["server_id"] = server_id;
  options["environment"] = environment;
  options["game_key"] = game_key_;
  options["protocol_version"] = protocol_;
  options["region_id"] = region;
  options["endpoint"] = endpoint;
  options["registry_api_base_url"] = api_base;
  options["server_auth_secret"] = secret;
  options["capacity"] = capacity_;
  options["tick_rate"] = TICK_RATE;
  options["snapshot_rate"] = SNAPSHOT_RATE;
  options["build_version"] = build_.version;
  options["heartbeat_enabled"] = true;
  options["heartbeat_fail_closed"] = true;
  // Measured before the wipe on the next line; the length check further down needs only this
  // count.
  const size_t secret_chars = engine::text::length(secret);
  secret.assign(secret.size(), '\0');
  // Empties the copy of the secret in options. Each return from here on has to run it first.
  auto scrub = [&options] { options["server_auth_secret"] = ""; };

  // The environment was lowered above, so "LIVE" passes for a build whose environment is "live". A
  // third name is refused even when both sides agree on it.
  if ((environment != "sandbox" && environment != "live") || environment != build_.environment) {
    write_err(FAIL_BUILD);
    scrub();
    return false;
  }
  // The id is signed and reported filtered: one that filters to nothing is as
  // missing as an empty one.
  if (secret_chars < MIN_SECRET_CHARS || orvane_safe_token(server_id, 96).empty() ||
      engine::text::strip(endpoint).empty() || api_base != build_.website_base_url) {
    write_err(FAIL_IDENTITY);
    scrub();
    return false;
  }
  // An empty port optional means that the variable gave no usable port.
  if (!native_port || !web_port || bind != BIND_ADDRESS) {
    write_err(FAIL_PORTS);
    scrub();
    return false;
  }

  // The client exists and its signals are connected before the listeners open, so a player who
  // joins at once can already be verified.
  admission_ = add_child(std::make_unique<OrvaneServerAdmissionClient>(make_transport(), "ManagedAdmission"));
  admission_->set_clock(clock_);
  admission_->configure(options);
  admission_->admission_accepted.connect(
      this, [this](int64_t serial, const Json& claims) { on_website_accepted(serial, claims); });
  admission_->admission_rejected.connect(this,
                                         [this](int64_t serial, const std::string&) { on_website_rejected(serial); });

  if (!authority_ || !authority_->start_server(*native_port, *web_port, BIND_ADDRESS)) {
    scrub();
    return false;
  }
  native_port_ = *native_port;
  web_port_ = *web_port;

  // Created only after the listeners are up, so the first heartbeat never announces a server that
  // failed to open. It gets a transport of its own.
  reporter_ = add_child(std::make_unique<OrvaneDedicatedServer>(make_transport(), "ServerRegistry"));
  reporter_->set_clock(clock_);
  if (output_) reporter_->set_output(output_);
  reporter_->configure(options);
  scrub();
  reporter_->set_external_session_count(0);
  reporter_->send_heartbeat();
  return true;
}

void OrvaneManagedAuthority::verify(std::string_view peer_key, const Json& hello) {
  const std::string key(peer_key);
  // First, so that an admitted connection's hello on a full server is refused too.
  if (draining_ || static_cast<int64_t>(claims_by_peer_.size()) >= capacity_) {
    rejected.emit(key, MSG_FULL);
    return;
  }
  if (claims_by_peer_.count(key) || is_pending(key)) return;
  const int64_t serial = ++request_serial_;
  // Stored before the client is called, because the answer can arrive inside that call and its
  // handler looks the serial up here.
  pending_[serial] = Pending{key, hello};
  if (!admission_) {
    pending_.erase(serial);
    rejected.emit(key, MSG_UNCHECKED);
    return;
  }
  // A failure found before anything is sent answers inside this call,
  // through the rejection handler, and takes the request out of pending.
  const OrvaneError err = admission_->verify(serial, hello);
  // A serial no longer in pending_ was already answered by the handler; without this test the peer
  // would be rejected twice.
  if (err != OrvaneError::Ok && pending_.count(serial)) {
    pending_.erase(serial);
    rejected.emit(key, MSG_UNCHECKED);
  }
}

void OrvaneManagedAuthority::forget(std::string_view peer_key) {
  const std::string key(peer_key);
  // The entry leaves the map before the report goes out, so the session no longer counts as
  // admitted by then.
  if (auto it = claims_by_peer_.find(key); it != claims_by_peer_.end()) {
    const Json claims = std::move(it->second);
    claims_by_peer_.erase(it);
    report_disconnected(claims);
  }
  // Dropping the request does not stop the website's check. An acceptance that still arrives finds
  // no serial and is reported as disconnected.
  for (auto it = pending_.begin(); it != pending_.end();) {
    it = it->second.key == key ? pending_.erase(it) : std::next(it);
  }
}

void OrvaneManagedAuthority::report_disconnected(const Json& claims) {
  const std::string allocation_id = engine::text_or(claims, "allocation_id", "");
  if (admission_ && !allocation_id.empty()) admission_->notify_disconnected(allocation_id);
}

// Conditions are tested afresh because a drain, other admissions or a forget() may have come
// between the hello and this answer. With capacity 2 and one player inside, two waiting hellos can
// both be accepted by the website, but only the first answer gets the place.
void OrvaneManagedAuthority::on_website_accepted(int64_t serial, const Json& claims) {
  std::optional<Pending> request;
  if (auto it = pending_.find(serial); it != pending_.end()) {
    request = std::move(it->second);
    pending_.erase(it);
  }
  const int64_t account = account_of(claims);
  bool valid = request.has_value() && !draining_ && static_cast<int64_t>(claims_by_peer_.size()) < capacity_ &&
               text_member_is(claims, "game_key", game_key_) && text_member_is(claims, "protocol_version", protocol_) &&
               account > 0;
  if (valid) {
    // One account holds one session: the connection already admitted stays and the newcomer is
    // turned away.
    for (const auto& [k, held] : claims_by_peer_)
      if (account_of(held) == account) valid = false;
  }
  if (!valid) {
    // The website consumed the ticket: it hears that this session is over.
    report_disconnected(claims);
    if (request) rejected.emit(request->key, MSG_NO_LONGER);
    return;
  }
  // Stored before the signal, so that a receiver already sees the peer as admitted.
  claims_by_peer_[request->key] = claims;
  accepted.emit(request->key, claims, request->hello);
}

void OrvaneManagedAuthority::on_website_rejected(int64_t serial) {
  auto it = pending_.find(serial);
  if (it == pending_.end()) return;
  // The key is copied because erasing the entry destroys the original.
  const std::string key = it->second.key;
  pending_.erase(it);
  // The website's reason is for the server's caller, not for players.
  rejected.emit(key, MSG_REJECTED);
}

// Rejecting a peer here does not remove its claims; that happens when the authority calls
// forget(). process() waits for this map to empty.
void OrvaneManagedAuthority::begin_drain() {
  draining_ = true;
  if (reporter_) reporter_->begin_drain();
  std::vector<std::string> keys;
  keys.reserve(claims_by_peer_.size());
  for (const auto& [key, claims] : claims_by_peer_) keys.push_back(key);
  // The authority may forget a connection while it hears of it.
  for (const auto& key : keys)
    if (claims_by_peer_.count(key)) rejected.emit(key, MSG_UPDATING);
}

// The first code wins; -1 in exit_code_ means that no exit was asked yet.
void OrvaneManagedAuthority::request_exit(int code) {
  if (exit_code_ >= 0) return;
  exit_code_ = code;
  exit_asked.emit(code);
  if (engine::SceneTree* t = tree()) t->quit(code);
}

void OrvaneManagedAuthority::process(double dt) {
  // A NaN or negative step would spoil the sums that end the waits below.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  if (exiting_) {
    // Let the last disconnect and drain reports finish, for a bounded moment.
    exit_wait_ += dt;
    const bool reports_done =
        (!admission_ || admission_->requests_in_flight() == 0) && (!reporter_ || !reporter_->request_in_flight());
    if (reports_done || exit_wait_ >= EXIT_REPORT_WAIT_SECONDS) {
      exiting_ = false;
      request_exit(0);
    }
    return;
  }
  if (!reporter_ || exit_code_ >= 0) return;
  reporter_->set_external_session_count(static_cast<int64_t>(claims_by_peer_.size()));
  if (!draining_ && !drain_file_.empty()) {
    // The error_code form does not throw; a failed lookup reads as no drain file, and the next
    // step looks again.
    std::error_code ec;
    if (std::filesystem::exists(drain_file_, ec)) begin_drain();
  }
  // Leaves when the last player is gone or after 8 seconds. The report wait can add 2 more, so a
  // drain takes about 10 seconds at most.
  if (draining_) {
    drain_clock_ += dt;
    if (claims_by_peer_.empty() || drain_clock_ >= DRAIN_GRACE_SECONDS) exiting_ = true;
  }
}
