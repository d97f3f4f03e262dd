#pragma once
// The game's lobby session: the room mode ("pve" or "pvp") goes with create
// and join, a pending account link counts as busy, and an account failure
// that nobody asked for is marked as a passive notice while it is reported.
#include <string>

#include "sdk/orvane_lobby_session.h"

namespace tavrik {

class TavrikLobbySession : public OrvaneLobbySession {
 public:
  TavrikLobbySession();

  // The environment variable that names an extra trust anchor (a PEM file)
  // for the website, such as the CA of the local services. TLS verification
  // stays on; only this CA is trusted for the website then.
  static constexpr const char* CA_FILE_VARIABLE = "TAVRIK_WEBSITE_CA_FILE";
  // Makes every website client of the game (rooms, account link, cloud save)
  // verify the website against the PEM file at `path`; empty: the system store.
  static void use_website_ca(const std::string& path);
  // Reads CA_FILE_VARIABLE once at start; the path taken ("" when unset).
  static std::string use_website_ca_from_environment();
  static const std::string& website_ca() { return website_ca_; }

  std::string selected_mode = "pve";

  bool active() const override { return _package_active() || _link_pending; }
  void set_mode(const std::string& mode);
  bool is_passive_account_notice() const { return _passive_account_notice; }
  void link_account() override;
  void cancel() override;

 protected:
  std::string _blank_code_sentence() const override { return "Enter your friend's room code."; }
  void _add_mode(engine::Json& body) const override { body["mode"] = selected_mode; }
  void _linked(const engine::Json& account_summary) override;
  void _link_state(const std::string& state) override;
  void _account_failed(const std::string& message) override;

 private:
  static std::string website_ca_;
  bool _link_pending = false;
  bool _account_link_requested = false;
  bool _passive_account_notice = false;
};

}  // namespace tavrik
