#pragma once
// Orders a lobby member's own requests (profile changes, ready toggles,
// settings changes, starting the game) so that the lobby service can drop
// stale or replayed ones and the member's client knows which of its requests
// the service confirmed. The member's half is an instance; the service's half
// is static.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/data/Json.h"

struct ParsedActionId {
  bool valid = false;
  bool legacy = false;
  bool accepted = false;
  std::string session;
  int64_t serial = 0;
  engine::Json to_json() const;
};

struct MemberAckResult {
  bool ready_changed = false;
  bool profile_acknowledged = false;
  bool ready_acknowledged = false;
  bool settled = false;
};

class OrvaneLobbyActionGuard {
 public:
  static constexpr int64_t SERIAL_ROLLOVER = 2000000000;
  static constexpr size_t MAX_SESSION_CHARS = 32;
  static constexpr size_t MAX_KIND_CHARS = 16;
  static constexpr size_t MAX_TOKEN_CHARS = 96;

  explicit OrvaneLobbyActionGuard(std::string_view session_hint = "");

  void reset(std::string_view session_hint = "");
  std::string next_action(std::string_view kind);
  std::string begin_profile_change();
  std::string request_ready(bool desired);
  std::string toggle_ready();
  bool has_pending_action() const;
  bool controls_settled() const;
  MemberAckResult apply_authoritative_member(const engine::Json& member);

  const std::string& session_id() const { return session_id_; }
  int64_t serial() const { return serial_; }
  bool authoritative_ready() const { return authoritative_ready_; }
  bool desired_ready() const { return desired_ready_; }
  bool authoritative_received() const { return authoritative_received_; }
  const std::string& pending_profile_action() const { return pending_profile_action_; }
  const std::string& pending_ready_action() const { return pending_ready_action_; }
  // Tests set the serial near the roll-over.
  void set_serial_for_test(int64_t serial) { serial_ = serial; }

  // ---- the service's half
  static ParsedActionId parse_action_id(std::string_view token, std::string_view expected_kind);
  static ParsedActionId accept_member_action(const engine::Json& member, std::string_view token,
                                             std::string_view expected_kind);
  static void apply_member_action_order(engine::Json& member, const ParsedActionId& parsed);

  // Lower-cases and keeps a to z, digits, ".", "_" and "-", up to limit.
  static std::string filter_id(std::string_view text, size_t limit);
  static std::string new_session_id();

 private:
  std::string session_id_;
  int64_t serial_ = 0;
  bool authoritative_ready_ = false;
  bool desired_ready_ = false;
  bool authoritative_received_ = false;
  std::string pending_profile_action_;
  std::string pending_ready_action_;
};
