// The local website services, started from one command:
//   tavrik_local_services [--port N] [--db PATH] [--server ID --secret-file FILE]...
//                         [--admin-key-file FILE] [--tls-cert FILE --tls-key FILE]
// Listens on 127.0.0.1 only, over HTTPS when given a certificate and its key. Secrets and the admin key come from files, never
// from the command line (where other users could read them).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/data/Text.h"
#include "services/LocalWebsiteServices.h"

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
               "[--admin-key-file FILE] [--tls-cert FILE --tls-key FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tavrik::services::LocalServicesOptions options;
  options.port = 8787;
  std::vector<std::pair<std::string, std::string>> servers;
  std::string pending_server;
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
  if (!services.start(options)) {
    std::fprintf(stderr, "%s\n", services.last_error().c_str());
    return 1;
  }
  for (const auto& [id, secret] : servers) {
    if (!services.register_server(id, secret)) {
      std::fprintf(stderr, "Server %s needs a secret of at least 48 characters.\n", id.c_str());
      return 2;
    }
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::printf("TAVRIK_LOCAL_SERVICES | listening | base=%s\n", services.base_url().c_str());
  std::fflush(stdout);
  while (!stop_requested) services.poll(100);
  services.stop();
  return 0;
}
