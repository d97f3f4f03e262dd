// The local website services, started from one command:
//   tavrik_local_services [--port N] [--db PATH] [--server ID --secret-file FILE [--web-port N]]...
//                         [--admin-key-file FILE] [--tls-cert FILE --tls-key FILE] [--pairing-seconds N]
//                         [--web-root FOLDER | --no-web] [--ws-port N] [--server-fresh-seconds N]
// The browser build's shipped files (build/web/site, which scripts/web.sh
// fills with them and nothing else) are served on the same origin as the
// API, from --web-root or, when that is not given, from a "web/site" folder
// found beside the binary or up to two folders above it; a person
// signs in with a local test account at /login.
// One-shot administration of the same database (for scripts and tests), which
// acts and exits without listening:
//   tavrik_local_services --db PATH --approve-pairing CODE --account-id N [--display-name NAME]
//   tavrik_local_services --db PATH --reject-pairing CODE
//   tavrik_local_services --db PATH --revoke-account N
// Listens on 127.0.0.1 only, over HTTPS when given a certificate and its key. Secrets and the admin key come from
// files, never from the command line (where other users could read them).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/data/Text.h"
#include "services/BrowserRoomFront.h"
#include "services/LocalWebsiteServices.h"
#include "services/RealtimeRoutes.h"
#include "services/RoomRoutes.h"

namespace {

std::atomic<bool> stop_requested{false};

void on_signal(int) { stop_requested = true; }

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  out = engine::text::strip(out);
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: tavrik_local_services [--port N] [--db PATH] [--server ID --secret-file FILE [--web-port N]]... "
               "[--admin-key-file FILE] [--tls-cert FILE --tls-key FILE] [--pairing-seconds N] "
               "[--web-root FOLDER | --no-web] [--ws-port N] [--server-fresh-seconds N]\n"
               "       tavrik_local_services --db PATH --approve-pairing CODE --account-id N [--display-name NAME]\n"
               "       tavrik_local_services --db PATH --reject-pairing CODE\n"
               "       tavrik_local_services --db PATH --revoke-account N\n");
  return 2;
}

// "web/site" beside the binary, or one or two folders above it (the build
// tree's build/<preset>/services/ next to build/web/site).
std::string web_root_beside(const char* argv0) {
  std::error_code ec;
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(argv0, ec);
  if (ec) return {};
  auto dir = exe.parent_path();
  for (int up = 0; up < 3 && !dir.empty(); ++up, dir = dir.parent_path()) {
    const auto candidate = dir / "web" / "site";
    if (std::filesystem::is_regular_file(candidate / "index.html", ec)) return candidate.string();
  }
  return {};
}

// A port from the command line: digits only, 0..65535 (0 when allow_zero).
bool parse_port(const char* text, bool allow_zero, int& out) {
  const std::string t = text;
  if (t.empty() || t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos) return false;
  const int v = std::atoi(t.c_str());
  if (v > 65535 || (v == 0 && !allow_zero)) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tavrik::services::LocalServicesOptions options;
  options.port = 8787;
  std::vector<std::pair<std::string, std::string>> servers;
  std::vector<std::pair<std::string, int>> web_ports;
  int ws_port = -1;
  int64_t fresh_seconds = tavrik::services::RealtimeRoutes::HEARTBEAT_FRESH_SECONDS;
  std::string pending_server;
  std::string approve_code, reject_code, display_name;
  long long account_id = 0, revoke_account = 0;
  bool no_web = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--port" && has_value) {
      options.port = std::atoi(argv[++i]);
    } else if (arg == "--db" && has_value) {
      options.database_path = argv[++i];
    } else if (arg == "--server" && has_value) {
      pending_server = argv[++i];
    } else if (arg == "--secret-file" && has_value && !pending_server.empty()) {
      std::string secret;
      if (!read_file(argv[++i], secret)) {
        std::fprintf(stderr, "The secret file of server %s could not be read.\n", pending_server.c_str());
        return 2;
      }
      servers.emplace_back(pending_server, secret);
      pending_server.clear();
    } else if (arg == "--web-port" && has_value && !servers.empty() && pending_server.empty()) {
      int web = 0;
      if (!parse_port(argv[++i], false, web)) {
        std::fprintf(stderr, "--web-port takes a port from 1 to 65535.\n");
        return 2;
      }
      web_ports.emplace_back(servers.back().first, web);
    } else if (arg == "--ws-port" && has_value) {
      if (!parse_port(argv[++i], true, ws_port)) {
        std::fprintf(stderr, "--ws-port takes a port from 0 to 65535.\n");
        return 2;
      }
    } else if (arg == "--tls-cert" && has_value) {
      options.tls_certificate_file = argv[++i];
    } else if (arg == "--tls-key" && has_value) {
      options.tls_private_key_file = argv[++i];
    } else if (arg == "--server-fresh-seconds" && has_value) {
      fresh_seconds = std::atoll(argv[++i]);
      if (fresh_seconds < tavrik::services::RealtimeRoutes::MIN_FRESH_SECONDS) {
        std::fprintf(stderr, "--server-fresh-seconds takes a number of seconds from %lld on.\n",
                     static_cast<long long>(tavrik::services::RealtimeRoutes::MIN_FRESH_SECONDS));
        return 2;
      }
    } else if (arg == "--pairing-seconds" && has_value) {
      options.pairing_seconds = std::atoll(argv[++i]);
    } else if (arg == "--approve-pairing" && has_value) {
      approve_code = argv[++i];
    } else if (arg == "--reject-pairing" && has_value) {
      reject_code = argv[++i];
    } else if (arg == "--account-id" && has_value) {
      account_id = std::atoll(argv[++i]);
    } else if (arg == "--display-name" && has_value) {
      display_name = argv[++i];
    } else if (arg == "--revoke-account" && has_value) {
      revoke_account = std::atoll(argv[++i]);
    } else if (arg == "--web-root" && has_value) {
      options.web_root = argv[++i];
    } else if (arg == "--no-web") {
      no_web = true;
    } else if (arg == "--admin-key-file" && has_value) {
      if (!read_file(argv[++i], options.admin_key)) {
        std::fprintf(stderr, "The admin key file could not be read.\n");
        return 2;
      }
    } else {
      return usage();
    }
  }
  tavrik::services::LocalWebsiteServices services;
  if (!approve_code.empty() || !reject_code.empty() || revoke_account != 0) {
    if (!services.open_store(options)) {
      std::fprintf(stderr, "%s\n", services.last_error().c_str());
      return 1;
    }
    if (!approve_code.empty()) {
      if (account_id <= 0) {
        std::fprintf(stderr, "--approve-pairing needs --account-id with a positive number.\n");
        return 2;
      }
      if (!services.approve_pairing(approve_code, account_id, display_name)) {
        std::fprintf(stderr, "No open pairing has the code %s.\n", approve_code.c_str());
        return 1;
      }
      std::printf("TAVRIK_LOCAL_SERVICES | pairing_approved | account=%lld\n", account_id);
    } else if (!reject_code.empty()) {
      if (!services.reject_pairing(reject_code)) {
        std::fprintf(stderr, "No open pairing has the code %s.\n", reject_code.c_str());
        return 1;
      }
      std::printf("TAVRIK_LOCAL_SERVICES | pairing_rejected\n");
    } else {
      const int64_t n = services.revoke_account_tokens(revoke_account);
      if (n < 0) {
        std::fprintf(stderr, "The tokens could not be revoked.\n");
        return 1;
      }
      std::printf("TAVRIK_LOCAL_SERVICES | tokens_revoked | account=%lld | count=%lld\n", revoke_account,
                  static_cast<long long>(n));
    }
    return 0;
  }
  if (no_web) options.web_root.clear();
  else if (options.web_root.empty()) options.web_root = web_root_beside(argv[0]);
  if (!services.start(options)) {
    std::fprintf(stderr, "%s\n", services.last_error().c_str());
    return 1;
  }
  for (const auto& [id, secret] : servers) {
    if (!services.register_server(id, secret)) {
      std::fprintf(stderr, "Server %s needs a secret of at least 48 characters.\n", id.c_str());
      return 2;
    }
    // A registered server is also one the rooms service may allocate (once
    // its heartbeat is fresh); without this no lobby could ever get a seat.
    services.rooms()->realtime().offer_server(id);
  }
  services.rooms()->realtime().set_heartbeat_fresh_seconds(fresh_seconds);
  tavrik::services::BrowserRoomFront front;
  if (ws_port >= 0) {
    if (options.tls_certificate_file.empty() || options.tls_private_key_file.empty()) {
      std::fprintf(stderr, "--ws-port needs --tls-cert and --tls-key: browsers connect with wss:// only.\n");
      return 2;
    }
    if (!front.listen(options.host, ws_port, options.tls_certificate_file, options.tls_private_key_file)) {
      std::fprintf(stderr, "%s\n", front.last_error().c_str());
      return 1;
    }
    auto& realtime = services.rooms()->realtime();
    for (const auto& [id, web] : web_ports) realtime.set_web_port(id, web);
    realtime.set_browser_front([&front](const std::string& id) { return front.endpoint_for(id); });
    front.set_resolver([&realtime](const std::string& id) -> std::optional<tavrik::services::BrowserRoomFront::Target> {
      auto t = realtime.web_target(id);
      if (!t) return std::nullopt;
      return tavrik::services::BrowserRoomFront::Target{t->port, t->subprotocol};
    });
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  if (!options.web_root.empty())
    std::printf("TAVRIK_LOCAL_SERVICES | web_app | root=%s | play=%s/ | sign_in=%s/login\n", options.web_root.c_str(),
                services.base_url().c_str(), services.base_url().c_str());
  if (front.listening()) {
    for (const auto& [id, web] : web_ports)
      std::printf("TAVRIK_LOCAL_SERVICES | browser_rooms | server=%s | wss=%s | forwards_to=127.0.0.1:%d\n", id.c_str(),
                  front.endpoint_for(id).c_str(), web);
  }
  std::printf("TAVRIK_LOCAL_SERVICES | listening | base=%s\n", services.base_url().c_str());
  std::fflush(stdout);
  // One thread serves both: while rooms are carried the two take short turns,
  // so a relayed message waits a few milliseconds at most.
  while (!stop_requested) {
    if (!front.listening()) {
      services.poll(100);
      continue;
    }
    const bool carrying = front.connection_count() > 0;
    services.poll(carrying ? 1 : 20);
    front.poll(carrying ? 2 : 0);
  }
  front.close();
  services.stop();
  return 0;
}
