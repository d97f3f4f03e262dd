#include "game/online/TavrikLobbySession.h"

#include "BuildEnvironment.h"

namespace tavrik {

TavrikLobbySession::TavrikLobbySession() : OrvaneLobbySession("TavrikLobbySession") {
  website_base_url = std::string(BuildEnvironment::WEBSITE_BASE_URL);
  sandbox = BuildEnvironment::IS_SANDBOX;
}

void TavrikLobbySession::set_mode(const std::string& mode) {
  if (active()) return;
  if (mode == "pve" || mode == "pvp") selected_mode = mode;
}

void TavrikLobbySession::link_account() {
  _account_link_requested = true;
  OrvaneLobbySession::link_account();
}

void TavrikLobbySession::cancel() {
  OrvaneLobbySession::cancel();
  _link_pending = false;
  _account_link_requested = false;
  activity_changed.emit();
}

void TavrikLobbySession::_linked(const engine::Json& account_summary) {
  _link_pending = false;
  _account_link_requested = false;
  OrvaneLobbySession::_linked(account_summary);
}

void TavrikLobbySession::_link_state(const std::string& state) {
  _link_pending = state == "requesting" || state == "pending";
  OrvaneLobbySession::_link_state(state);
  activity_changed.emit();
}

void TavrikLobbySession::_account_failed(const std::string& message) {
  _passive_account_notice = !_account_link_requested && !_package_active();
  _link_pending = false;
  OrvaneLobbySession::_account_failed(message);
  _passive_account_notice = false;
  _account_link_requested = false;
  activity_changed.emit();
}

}  // namespace tavrik
