/*
 * Extends the package's lobby session with account-link tracking and a selectable trust anchor for
 * the website. The link callbacks maintain flags that active() and the passive-notice query read,
 * and they run the package's own handling in between. Choose the anchor before constructing a
 * session, because the constructor copies it.
 */
#include "game/online/TavrikLobbySession.h"

#include "BuildEnvironment.h"
#include "engine/data/Text.h"
#include "engine/os/OS.h"
#include "sdk/orvane_account_client.h"

namespace tavrik {

std::string TavrikLobbySession::website_ca_;

TavrikLobbySession::TavrikLobbySession() : OrvaneLobbySession("TavrikLobbySession") {
  website_base_url = std::string(BuildEnvironment::WEBSITE_BASE_URL);
  sandbox = BuildEnvironment::IS_SANDBOX;
  ca_file = website_ca_;
}

void TavrikLobbySession::use_website_ca(const std::string& path) {
  website_ca_ = path;
  if (path.empty()) {
    OrvaneAccountClient::transport_factory = nullptr;
    return;
  }
  // The account link and the cloud save share the account client's transports.
  OrvaneAccountClient::transport_factory = [path] { return orvane_make_http_transport(path); };
}

// Surrounding whitespace is stripped, so a blank value counts as unset; it then leaves an anchor
// chosen earlier in place.
std::string TavrikLobbySession::use_website_ca_from_environment() {
  std::string path = engine::text::strip(engine::OS::get().get_environment(CA_FILE_VARIABLE).value_or(""));
  if (!path.empty()) use_website_ca(path);
  return path;
}

void TavrikLobbySession::set_mode(const std::string& mode) {
  // A pending account link blocks the change too, since active() includes it.
  if (active()) return;
  if (mode == "pve" || mode == "pvp") selected_mode = mode;
}

void TavrikLobbySession::link_account() {
  // Set before the base call, so a failure reported during that call already counts as requested.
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
  // Updated before the base call, so listeners it runs see the new active() value; states other
  // than these two end the pending link.
  _link_pending = state == "requesting" || state == "pending";
  OrvaneLobbySession::_link_state(state);
  activity_changed.emit();
}

void TavrikLobbySession::_account_failed(const std::string& message) {
  // Decided before the base handler can change the package's activity. With no link requested and
  // no package activity the notice is passive; after link_account it is not.
  _passive_account_notice = !_account_link_requested && !_package_active();
  _link_pending = false;
  OrvaneLobbySession::_account_failed(message);
  _passive_account_notice = false;
  _account_link_requested = false;
  activity_changed.emit();
}

}  // namespace tavrik
