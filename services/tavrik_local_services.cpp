// The local website services, started from one command:
//   tavrik_local_services [--port N] [--db PATH] [--server ID --secret-file FILE]...
//                         [--admin-key-file FILE] [--tls-cert FILE --tls-key FILE] [--pairing-seconds N]
//                         [--web-root FOLDER | --no-web]
// The browser build's files (build/web/app) are served on the same origin as
// the API, from --web-root or, when that is not given, from a "web/app"
// folder found beside the binary or up to two folders above it; a person
// signs in with a local test account at /login.
// One-shot administration of the same database (for scripts and tests), which
// acts and exits without listening:
//   tavrik_local_services --db PATH --approve-pairing CODE --account-id N [--display-name NAME]
//   tavrik_local_services --db PATH --reject-pairing CODE
//   tavrik_local_services --db PATH --revoke-account N
// Listens on 127.0.0.1 only, over HTTPS when given a certificate and its key. Secrets and the admin key come from files, never
// from the command line (where other users could read them).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/data/Text.h"
#include "services/LocalWebsiteServices.h"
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
               "usage: tavrik_local_services [--port N] [--db PATH] [--server ID --secret-file FILE]... "
               "[--admin-key-file FILE] [--tls-cert FILE --tls-key FILE] [--pairing-seconds N] "
               "[--web-root FOLDER | --no-web]\n"
               "       tavrik_local_services --db PATH --approve-pairing CODE --account-id N [--display-name NAME]\n"
               "       tavrik_local_services --db PATH --reject-pairing CODE\n"
               "       tavrik_local_services --db PATH --revoke-account N\n");
  return 2;
}

// "web/app" beside the binary, or one or two folders above it (the build
// tree's build/<preset>/services/ next to build/web/app).
std::string web_root_beside(const char* argv0) {
  std::error_code ec;
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(argv0, ec);
  if (ec) return {};
  auto dir = exe.parent_path();
  for (int up = 0; up < 3 && !dir.empty(); ++up, dir = dir.parent_path()) {
    const auto candidate = dir / "web" / "app";
    if (std::filesystem::is_regular_file(candidate / "index.html", ec)) return candidate.string();
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  tavrik::services::LocalServicesOptions options;
  options.port = 8787;
  std::vector<std::pair<std::string, std::string>> servers;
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
    } else if (arg == "--tls-cert" && has_value) {
      options.tls_certificate_file = argv[++i];
    } else if (arg == "--tls-key" && has_value) {
      options.tls_private_key_file = argv[++i];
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
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  if (!options.web_root.empty())
    std::printf("TAVRIK_LOCAL_SERVICES | web_app | root=%s | play=%s/ | sign_in=%s/login\n", options.web_root.c_str(),
                services.base_url().c_str(), services.base_url().c_str());
  std::printf("TAVRIK_LOCAL_SERVICES | listening | base=%s\n", services.base_url().c_str());
  std::fflush(stdout);
  while (!stop_requested) services.poll(100);
  services.stop();
  return 0;
}
