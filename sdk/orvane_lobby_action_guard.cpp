/*
 * Makes and checks action ids of the form session:kind:serial. On the member's side each request
 * takes the next serial, and profile and ready ids stay pending until an authoritative member
 * record echoes them. On the service's side accept_member_action parses a token and compares it
 * with the session and serial kept in the member record; apply_member_action_order then stores the
 * new pair, on which the next comparison depends.
 */
#include "sdk/orvane_lobby_action_guard.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/data/Text.h"
#include "engine/net/Crypto.h"

using engine::Json;

namespace {

bool is_kind(std::string_view k) { return k == "profile" || k == "ready" || k == "settings" || k == "start"; }

// An optional sign and digits only; nullopt otherwise or beyond 64 bits.
std::optional<int64_t> parse_serial(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // Tests before multiplying, so v never overflows: with v at 922337203685477580 a final 7 still
    // fits, while an 8 is refused.
    if (v > (std::numeric_limits<int64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return negative ? -v : v;
}

}  // namespace

Json ParsedActionId::to_json() const {
  Json j = Json::object();
  j["valid"] = valid;
  if (valid) j["legacy"] = legacy;
  j["accepted"] = accepted;
  if (valid) {
    j["session"] = session;
    j["serial"] = serial;
  }
  return j;
}

// The limit counts kept characters, not those read: "A b:C" with limit 2 gives "ab". Dropping
// colons keeps a session hint from adding pieces to an id.
std::string OrvaneLobbyActionGuard::filter_id(std::string_view text, size_t limit) {
  std::string out;
  for (char c : engine::text::to_lower(text)) {
    if (out.size() >= limit) break;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') out.push_back(c);
  }
  return out;
}

std::string OrvaneLobbyActionGuard::new_session_id() {
  uint32_t random = 0;
  if (auto raw = engine::crypto::random_bytes(4); raw && raw->size() == 4) {
    for (unsigned char b : *raw) random = (random << 8) | b;
  }
  const auto clock = static_cast<uint32_t>(static_cast<uint64_t>(engine::system_clock().monotonic_ms()) & 0xffffffffu);
  // Sixteen hex digits and the terminator; this passes filter_id unchanged, so the service reads
  // back the same session.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%08x%08x", random, clock);
  return buf;
}

OrvaneLobbyActionGuard::OrvaneLobbyActionGuard(std::string_view session_hint) { reset(session_hint); }

void OrvaneLobbyActionGuard::reset(std::string_view session_hint) {
  session_id_ = filter_id(session_hint, MAX_SESSION_CHARS);
  if (session_id_.empty()) session_id_ = new_session_id();
  serial_ = 0;
  authoritative_ready_ = false;
  desired_ready_ = false;
  authoritative_received_ = false;
  pending_profile_action_.clear();
  pending_ready_action_.clear();
}

std::string OrvaneLobbyActionGuard::next_action(std::string_view kind) {
  const std::string k = filter_id(kind, MAX_KIND_CHARS);
  if (!is_kind(k)) return "";
  ++serial_;
  // From serial 1999999999 the next id starts a new session at serial 1. The new session is needed
  // because the service would refuse serial 1 under the old one. The reset also forgets pending
  // actions and the ready state.
  if (serial_ >= SERIAL_ROLLOVER) {
    reset();
    serial_ = 1;
  }
  return session_id_ + ":" + k + ":" + std::to_string(serial_);
}

// A profile change withdraws the ready wish and stops waiting for its confirmation. The pending id
// is stored after next_action, whose roll-over would clear it.
std::string OrvaneLobbyActionGuard::begin_profile_change() {
  desired_ready_ = false;
  pending_ready_action_.clear();
  pending_profile_action_ = next_action("profile");
  return pending_profile_action_;
}

std::string OrvaneLobbyActionGuard::request_ready(bool desired) {
  // The id is made first: a roll-over inside it resets the wish it would set.
  std::string id = next_action("ready");
  desired_ready_ = desired;
  pending_ready_action_ = id;
  return id;
}

std::string OrvaneLobbyActionGuard::toggle_ready() {
  // While a ready request is unconfirmed, the wish is what gets flipped, so two quick toggles ask
  // for true and then false instead of true twice.
  const bool current = pending_ready_action_.empty() ? authoritative_ready_ : desired_ready_;
  return request_ready(!current);
}

bool OrvaneLobbyActionGuard::has_pending_action() const {
  return !pending_profile_action_.empty() || !pending_ready_action_.empty();
}

bool OrvaneLobbyActionGuard::controls_settled() const { return authoritative_received_ && !has_pending_action(); }

MemberAckResult OrvaneLobbyActionGuard::apply_authoritative_member(const Json& member) {
  const bool previous_ready = authoritative_ready_;
  const bool had_profile = !pending_profile_action_.empty();
  const bool had_ready = !pending_ready_action_.empty();
  authoritative_received_ = true;
  authoritative_ready_ = engine::bool_or(member, "ready", false);
  if (had_profile && engine::text_or(member, "profile_action_id", "") == pending_profile_action_)
    pending_profile_action_.clear();
  if (had_ready && engine::text_or(member, "ready_action_id", "") == pending_ready_action_)
    pending_ready_action_.clear();
  // The wish follows the service only once nothing is pending. If "s:ready:5" is pending with wish
  // true and a record arrives with ready false and id "s:ready:4", the wish stays true and the
  // controls stay unsettled.
  if (!has_pending_action()) desired_ready_ = authoritative_ready_;
  MemberAckResult r;
  r.ready_changed = authoritative_ready_ != previous_ready;
  r.profile_acknowledged = had_profile && pending_profile_action_.empty();
  r.ready_acknowledged = had_ready && pending_ready_action_.empty();
  r.settled = controls_settled();
  return r;
}

ParsedActionId OrvaneLobbyActionGuard::parse_action_id(std::string_view token, std::string_view expected_kind) {
  const std::string text = engine::text::left(engine::text::strip(token), MAX_TOKEN_CHARS);
  const std::string expected = filter_id(expected_kind, MAX_KIND_CHARS);
  ParsedActionId invalid;
  // An empty token counts as legacy: accepted without any ordering, and the member's stored serial
  // is left alone.
  if (text.empty()) {
    ParsedActionId legacy;
    legacy.valid = legacy.legacy = legacy.accepted = true;
    return legacy;
  }
  // At most three non-empty pieces; the third keeps the rest, colons included.
  std::vector<std::string_view> pieces;
  // Repeated colons are skipped, so "s::ready:7" reads like "s:ready:7", but "s:ready:7:1" leaves
  // "7:1" as the serial, which parse_serial refuses.
  std::string_view rest = text;
  while (!rest.empty()) {
    if (rest.front() == ':') {
      rest.remove_prefix(1);
      continue;
    }
    if (pieces.size() == 2) {
      pieces.push_back(rest);
      break;
    }
    const size_t colon = rest.find(':');
    pieces.push_back(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
  }
  if (pieces.size() != 3) return invalid;
  const std::string session = filter_id(pieces[0], MAX_SESSION_CHARS);
  const std::string kind = filter_id(pieces[1], MAX_KIND_CHARS);
  const auto serial = parse_serial(pieces[2]);
  if (session.empty() || kind != expected || !serial || *serial <= 0) return invalid;
  ParsedActionId ok;
  ok.valid = ok.accepted = true;
  ok.session = session;
  ok.serial = *serial;
  return ok;
}

ParsedActionId OrvaneLobbyActionGuard::accept_member_action(const Json& member, std::string_view token,
                                                            std::string_view expected_kind) {
  ParsedActionId parsed = parse_action_id(token, expected_kind);
  if (!parsed.valid || parsed.legacy) return parsed;
  // Serials count per session: an id of another session (a restarted client,
  // or the fresh session after the serial roll-over) is heard at once.
  const std::string last_session = engine::text_or(member, "action_session", "");
  const int64_t last_serial = engine::whole_or(member, "action_serial", 0, 0, std::numeric_limits<int64_t>::max());
  // Kinds share one sequence: after serial 5 of session "s", "s:ready:5" and "s:profile:4" are
  // refused and "s:ready:6" is accepted. A refused id stays valid, with only accepted cleared.
  if (last_session == parsed.session && parsed.serial <= last_serial) parsed.accepted = false;
  return parsed;
}

// Does not look at accepted, so callers must check it first; storing a stale serial would lower
// the mark and let older ids through again.
void OrvaneLobbyActionGuard::apply_member_action_order(Json& member, const ParsedActionId& parsed) {
  if (!parsed.valid || parsed.legacy || !member.is_object()) return;
  member["action_session"] = parsed.session;
  member["action_serial"] = parsed.serial;
}
