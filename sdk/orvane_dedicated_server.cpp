/*
 * Reports a dedicated game server to its registry through signed heartbeats and drain notices, and
 * can end the process when heartbeats keep failing. Once configure has set identity, limits and
 * credentials, process polls the transport and sends a heartbeat each time the timer reaches the
 * interval. Both kinds of message pass through post_shared, which allows one request in flight,
 * and their answers return to on_shared_answer. Successes and failures share a counter and the
 * interval, so a failure brings the next attempt at the retry interval and a success clears the
 * count.
 */
#include "sdk/orvane_dedicated_server.h"

#include <cmath>
#include <cstdio>

#include "engine/core/SceneTree.h"
#include "engine/data/Text.h"
#include "engine/net/Crypto.h"
#include "sdk/orvane_log_text.h"
#include "sdk/orvane_safe_token.h"
#include "sdk/orvane_signed_request.h"

using engine::Json;

namespace {

// Reads a whole number option and holds it to [lo, hi]; absent, not a number
// or a finite number that is not whole keeps `current`. A number beyond the
// limits takes the limit, however large it is.
int64_t whole_option(const Json& options, const char* key, int64_t current, int64_t lo, int64_t hi) {
  const Json* v = engine::find_key(options, key);
  if (!v) return current;
  auto x = engine::as_number(*v);
  if (!x || !std::isfinite(*x)) return current;
  // The limits are compared as doubles before the conversion, so a huge number cannot overflow.
  // With limits 1 to 1000, 5000 gives 1000 and 0.5 gives 1, while 12.5 lies inside the range, is
  // not whole and keeps the current value.
  if (*x < static_cast<double>(lo)) return lo;
  if (*x > static_cast<double>(hi)) return hi;
  auto n = engine::as_whole(*v);
  return n ? *n : current;
}

// A text option; absent (or not text) gives `fallback`.
std::string text_option(const Json& options, const char* key, std::string fallback) {
  const Json* v = engine::find_key(options, key);
  return (v && v->is_string()) ? v->get<std::string>() : std::move(fallback);
}

// Only a real JSON boolean counts; 1 or "true" as text keeps the current value.
bool bool_option(const Json& options, const char* key, bool current) {
  const Json* v = engine::find_key(options, key);
  return (v && v->is_boolean()) ? v->get<bool>() : current;
}

// Trims the answer's error and cuts it to 240 characters for the log. The placeholder also stands
// for a body that was not JSON, since that arrives here as an empty object.
std::string error_text_of(const Json& answer) {
  std::string e = engine::text::left(engine::text::strip(engine::text_or(answer, "error", "")), 240);
  return e.empty() ? "no_json_error" : e;
}

}  // namespace

const std::vector<std::string>& OrvaneDedicatedServer::SIGNED_GAME_POST_PATHS() {
  // Signed result posts belong to games with server-side results; this game
  // has none, so nothing it could name is on the list.
  static const std::vector<std::string> paths;
  return paths;
}

OrvaneDedicatedServer::OrvaneDedicatedServer(std::unique_ptr<OrvaneHttpTransport> transport, std::string name)
    : engine::Node(std::move(name)), transport_(std::move(transport)) {
  // A caller may hand in its own transport; null selects the default one.
  if (!transport_) transport_ = orvane_make_http_transport();
  set_process_mode(engine::ProcessMode::Always);
  auto raw = engine::crypto::random_bytes(18);
  // 18 random bytes encode to 24 characters without padding. If no random bytes are available the
  // id is just the prefix.
  runtime_instance_id_ = "runtime_" + (raw ? engine::crypto::base64url_encode(*raw) : std::string());
  set_clock(nullptr);
  admission_ = emplace_child<OrvaneServerAdmissionClient>(nullptr, "ServerAdmission");
}

// Null selects the system clock. The process start is taken while it is still zero, so changing
// the clock later does not move it. The constructor calls this before the admission child exists,
// hence the null test below.
void OrvaneDedicatedServer::set_clock(const engine::Clock* clock) {
  clock_ = clock;
  const engine::Clock& c = clock_ ? *clock_ : engine::system_clock();
  if (process_started_unix_ == 0) process_started_unix_ = static_cast<int64_t>(std::floor(c.wall_clock()));
  if (admission_) admission_->set_clock(clock);
}

void OrvaneDedicatedServer::configure(const Json& options) {
  // Identity and endpoint keys take their defaults when absent; the numbers
  // and switches below keep their current values.
  server_id_ = orvane_safe_token(text_option(options, "server_id", ""), 96);
  environment_ = engine::text::to_lower(text_option(options, "environment", "sandbox"));
  game_key_ = orvane_safe_token(text_option(options, "game_key", ""), 80, true);
  protocol_version_ = orvane_safe_token(text_option(options, "protocol_version", ""), 80);
  region_id_ = orvane_safe_token(text_option(options, "region_id", "default"), 48, true);
  endpoint_ = engine::text::strip(text_option(options, "endpoint", ""));
  registry_api_base_url_ = text_option(options, "registry_api_base_url", "");
  // post_shared joins base and path without adding a separator, so one trailing slash is removed
  // here.
  if (!registry_api_base_url_.empty() && registry_api_base_url_.back() == '/') registry_api_base_url_.pop_back();
  // The "shared_secret" option is used only when "server_auth_secret" is absent or not text. An
  // empty text counts as given and leaves the secret empty.
  server_auth_secret_ =
      engine::text::strip(text_option(options, "server_auth_secret", text_option(options, "shared_secret", "")));
  capacity_ = static_cast<int>(whole_option(options, "capacity", capacity_, 1, 1000));
  tick_rate_ = static_cast<int>(whole_option(options, "tick_rate", tick_rate_, 10, 240));
  // The tick rate has to be settled first, as it is the upper limit here.
  snapshot_rate_ = static_cast<int>(whole_option(options, "snapshot_rate", snapshot_rate_, 1, tick_rate_));
  // whole_option returns an absent option's current value unchecked, so the limit is applied
  // again. If the snapshot rate was 60 and only a tick rate of 30 is given, it drops to 30.
  if (snapshot_rate_ > tick_rate_) snapshot_rate_ = tick_rate_;
  build_version_ = engine::text::left(text_option(options, "build_version", ""), 80);
  max_packet_bytes_ = static_cast<int>(whole_option(options, "max_packet_bytes", max_packet_bytes_, 4096, 262144));
  // Falls back to false when absent, so each configure call has to name it again to keep it on.
  defer_admission_acceptance_ = bool_option(options, "defer_admission_acceptance", false);
  heartbeat_enabled_ = bool_option(options, "heartbeat_enabled", heartbeat_enabled_);
  heartbeat_fail_closed_ = bool_option(options, "heartbeat_fail_closed", heartbeat_fail_closed_);
  startup_failure_limit_ =
      static_cast<int>(whole_option(options, "startup_heartbeat_failure_limit", startup_failure_limit_, 1, 120));
  runtime_failure_limit_ = static_cast<int>(
      whole_option(options, "runtime_heartbeat_failure_limit", runtime_failure_limit_, startup_failure_limit_, 600));
  // Keeps the runtime limit from falling below the startup limit when only the latter is raised: a
  // startup limit of 50 lifts a stored runtime limit of 20 to 50.
  if (runtime_failure_limit_ < startup_failure_limit_) runtime_failure_limit_ = startup_failure_limit_;
  // A lowered capacity also lowers the count that was stored under the old one.
  if (external_session_count_ > capacity_) external_session_count_ = capacity_;

  // The admission child uses the same registry and credentials, so it is configured again with
  // every change.
  Json admission = Json::object();
  admission["api_base_url"] = registry_api_base_url_;
  admission["server_id"] = server_id_;
  admission["server_auth_secret"] = server_auth_secret_;
  if (admission_) admission_->configure(admission);
}

bool OrvaneDedicatedServer::credentials_usable() const {
  return !registry_api_base_url_.empty() &&
         engine::text::length(server_auth_secret_) >= OrvaneSignedRequest::MIN_SECRET_CHARS;
}

// An installed output function takes the line in place of the stream, with false marking normal
// output and true an error. The length is passed explicitly because a string_view need not end in
// a null character.
void OrvaneDedicatedServer::write_out(std::string_view line) {
  if (output_) return output_(false, line);
  std::fprintf(stdout, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stdout);
}

void OrvaneDedicatedServer::write_err(std::string_view line) {
  if (output_) return output_(true, line);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

Json OrvaneDedicatedServer::heartbeat_body() const {
  Json body = Json::object();
  body["server_id"] = server_id_;
  body["game_key"] = game_key_;
  body["region_id"] = region_id_;
  body["endpoint"] = endpoint_;
  body["transport"] = "enet_udp";
  body["protocol_version"] = protocol_version_;
  body["status"] = draining_ ? "draining" : "online";
  body["capacity"] = capacity_;
  // Sessions admitted here and those counted from outside are added, and the report stops at the
  // capacity: 15 and 4 with a capacity of 16 are reported as 16.
  const int64_t sessions = remote_admitted_count() + external_session_count_;
  body["current_sessions"] = sessions < capacity_ ? sessions : capacity_;
  body["tick_rate"] = tick_rate_;
  body["snapshot_rate"] = snapshot_rate_;
  body["build_version"] = build_version_;
  Json metadata = Json::object();
  metadata["runtime_instance_id"] = runtime_instance_id_;
  metadata["process_started_unix"] = process_started_unix_;
  metadata["pending_admissions"] = remote_pending_count();
  body["metadata"] = metadata;
  return body;
}

OrvaneError OrvaneDedicatedServer::post_shared(const char* path, const Json& body) {
  if (!transport_) return OrvaneError::Unconfigured;
  if (!credentials_usable()) return OrvaneError::Unauthorized;
  // The path doubles as the busy mark. A second request is turned away, not queued, so the caller
  // has to send it again.
  if (!in_flight_path_.empty()) return OrvaneError::Busy;
  const engine::Clock& c = clock_ ? *clock_ : engine::system_clock();
  auto request = OrvaneSignedRequest::sign(server_id_, server_auth_secret_, engine::dump_json(body),
                                           static_cast<int64_t>(std::floor(c.wall_clock())));
  OrvaneError err = OrvaneError::Failed;  // no nonce could be made: the POST does not start
  if (request) {
    in_flight_path_ = path;
    // The answer may come after this node is gone; the tracker is asked before any member is used.
    engine::Tracker self = engine::Tracker::of(this);
    err = transport_->post(registry_api_base_url_ + path, request->headers, request->body, REQUEST_TIMEOUT_SECONDS,
                           MAX_RESPONSE_BYTES, [this, self](const OrvaneHttpAnswer& answer) {
                             if (self.alive()) on_shared_answer(answer);
                           });
  }
  if (err != OrvaneError::Ok) {
    // Clearing the path frees the slot; otherwise every later request would be refused as busy.
    in_flight_path_.clear();
    write_err("ORVANE_SERVER_REGISTRY | request_start_failed | path=" + std::string(path) +
              " | error=" + std::to_string(orvane_error_number(err)) + " | api=" + registry_api_base_url_);
  }
  return err;
}

OrvaneError OrvaneDedicatedServer::send_heartbeat() {
  if (!heartbeat_enabled_) return OrvaneError::Ok;
  if (registry_api_base_url_.empty()) {
    // Missing credentials count as heartbeat failures, so with fail-closed on, a server without a
    // usable configuration also reaches the exit limit.
    heartbeat_failed("registry_api_base_url_missing");
    return OrvaneError::Unconfigured;
  }
  if (engine::text::length(server_auth_secret_) < OrvaneSignedRequest::MIN_SECRET_CHARS) {
    heartbeat_failed("server_auth_secret_missing_or_too_short");
    return OrvaneError::Unauthorized;
  }
  ++attempts_;
  // The attempt is logged once only, so a long run does not fill the log.
  if (attempts_ == 1) {
    write_out("ORVANE_SERVER_REGISTRY | heartbeat_attempt | server=" + server_id_ + " | game=" + game_key_ +
              " | version=" + orvane_log_field(build_version_) + " | api=" + registry_api_base_url_);
  }
  const OrvaneError err = post_shared(HEARTBEAT_PATH, heartbeat_body());
  if (err != OrvaneError::Ok) {
    interval_ = HEARTBEAT_RETRY_SECONDS;
    // A skipped heartbeat (the client busy) is retried and is no failure.
    if (err != OrvaneError::Busy)
      heartbeat_failed("heartbeat_request_start_" + std::to_string(orvane_error_number(err)));
  }
  return err;
}

void OrvaneDedicatedServer::on_shared_answer(const OrvaneHttpAnswer& answer) {
  // The slot is freed before any handler runs, so a listener of the heartbeat signals can start a
  // new request at once. The explicit clear is needed because a moved-from string has no
  // guaranteed content.
  const std::string path = std::move(in_flight_path_);
  in_flight_path_.clear();
  Json object = Json::object();
  if (!answer.too_large) {
    if (auto parsed = engine::parse_json(answer.body, nullptr, 64); parsed && parsed->is_object()) object = *parsed;
  }
  // A 2xx status is not enough: the body must be a JSON object with "ok" set to true. A 200
  // carrying a plain page therefore counts as a failure.
  const bool good = answer.transfer_ok && !answer.too_large && answer.status >= 200 && answer.status <= 299 &&
                    engine::bool_or(object, "ok", false);
  if (path == HEARTBEAT_PATH) {
    if (good) {
      heartbeat_succeeded(object);
    } else {
      heartbeat_failed("result=" + std::to_string(answer.result) + " http=" + std::to_string(answer.status) +
                       " error=" + error_text_of(object));
    }
    return;
  }
  // A good answer to any other path, such as the drain notice, needs no further step.
  if (!good) {
    write_err("ORVANE_SERVER_REGISTRY | request_failed | path=" + path + " | result=" + std::to_string(answer.result) +
              " | http=" + std::to_string(answer.status) + " | error=" + orvane_log_field(error_text_of(object)) +
              " | api=" + registry_api_base_url_);
  }
}

void OrvaneDedicatedServer::heartbeat_succeeded(const Json& answer) {
  // Remembered before the flag is set, so the success line is written for the first good heartbeat
  // only. From then on heartbeat_failed applies the runtime limit.
  const bool first = !any_success_;
  any_success_ = true;
  consecutive_failures_ = 0;
  interval_ = HEARTBEAT_INTERVAL_SECONDS;
  if (first) {
    write_out("ORVANE_SERVER_REGISTRY | heartbeat_ok | server=" + server_id_ + " | game=" + game_key_ +
              " | version=" + orvane_log_field(build_version_) + " | api=" + registry_api_base_url_);
  }
  registry_heartbeat_succeeded.emit(answer);
}

void OrvaneDedicatedServer::heartbeat_failed(std::string_view why) {
  // An answer can still arrive after heartbeats were switched off; it must not count towards the
  // exit.
  if (!heartbeat_enabled_) return;
  std::string reason = engine::text::left(engine::text::strip(why), 240);
  if (reason.empty()) reason = "unknown_heartbeat_failure";
  ++consecutive_failures_;
  interval_ = HEARTBEAT_RETRY_SECONDS;
  write_err("ORVANE_SERVER_REGISTRY | heartbeat_failed | failures=" + std::to_string(consecutive_failures_) +
            " | reason=" + orvane_log_field(reason) + " | api=" + registry_api_base_url_);
  registry_heartbeat_failed.emit(reason, consecutive_failures_);
  // Failures are counted in a row. With a startup limit of 5 and a runtime limit of 20, a server
  // that never got through stops at the fifth failure, while one that had a success is allowed
  // until the twentieth.
  const int limit = any_success_ ? runtime_failure_limit_ : startup_failure_limit_;
  if (heartbeat_fail_closed_ && consecutive_failures_ >= limit && !exit_scheduled_) {
    // Further failures can come in before the process ends; this mark keeps the exit from being
    // announced and armed twice.
    exit_scheduled_ = true;
    write_err("ORVANE_SERVER_REGISTRY | heartbeat_failure_limit | failures=" + std::to_string(consecutive_failures_) +
              " | exiting=78");
    // The rest of this frame runs; at its end the exit is armed, and the next
    // frame is the last.
    if (engine::SceneTree* t = tree()) {
      t->call_deferred(engine::Tracker::of(this), [this] { exit_armed_ = true; });
    } else {
      exit_armed_ = true;
    }
  }
}

// Holds the count between 0 and the capacity, so negative or excessive values are corrected, not
// refused.
void OrvaneDedicatedServer::set_external_session_count(int64_t count) {
  if (count < 0) count = 0;
  if (count > capacity_) count = capacity_;
  external_session_count_ = count;
}

OrvaneError OrvaneDedicatedServer::begin_drain(bool offline) {
  // Set before the request and kept even if that fails, so heartbeats built from now on report
  // "draining" in any case.
  draining_ = true;
  drain_started.emit();
  Json body = Json::object();
  body["server_id"] = server_id_;
  body["offline"] = offline;
  const OrvaneError err = post_shared(DRAIN_PATH, body);
  // A busy client is not logged as an error, but this notice is then not sent; the caller learns
  // it from the returned value.
  if (err != OrvaneError::Ok && err != OrvaneError::Busy) {
    write_err("Dedicated-server drain update could not start: " + std::to_string(orvane_error_number(err)));
  }
  return err;
}

OrvaneError OrvaneDedicatedServer::post_signed(std::string_view path, const Json& body, const Json& context) {
  (void)body;
  (void)context;
  // Result posts are allowed only to the listed result paths of other games;
  // the list holds none of this game, so every call here is refused before
  // anything is sent.
  (void)path;
  return OrvaneError::Unauthorized;
}

void OrvaneDedicatedServer::process(double dt) {
  if (transport_) transport_->poll();
  // A zero, negative or non-finite step is ignored, since adding NaN would leave the timer unable
  // to reach the interval again.
  if (heartbeat_enabled_ && std::isfinite(dt) && dt > 0) {
    timer_ += dt;
    if (timer_ >= interval_) {
      // The timer starts again from zero and drops the excess, so one very long frame leads to a
      // single heartbeat, not a burst.
      timer_ = 0.0;
      send_heartbeat();
    }
  }
  // Without a tree the armed exit stays set and is carried out on the first call that finds one.
  if (exit_armed_) {
    if (engine::SceneTree* t = tree()) {
      exit_armed_ = false;
      t->quit(REGISTRY_EXIT_CODE);
    }
  }
}
