/*
 * Checks a port text, reads a secret file and picks a bind address, sharing no state. Bad input
 * gives nullopt from the first two; an endpoint that does not parse gives 0.0.0.0.
 */
#include "sdk/orvane_server_environment.h"

#include <filesystem>
#include <fstream>

#include "engine/data/Text.h"
#include "sdk/orvane_multiplayer.h"

std::optional<int> orvane_listen_port(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string t = engine::text::strip(*text);
  // Five digits reach 99999 at most, which fits an int.
  if (t.empty() || t.size() > 5) return std::nullopt;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < 1024 || v > 65535) return std::nullopt;
  return v;
}

std::optional<std::string> orvane_read_secret_file(const std::string& path, size_t limit) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit is requested: with limit 4, a 4-byte file passes and a fifth byte
  // shows it is too long.
  std::string text(limit + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > limit) return std::nullopt;
  return text;
}

std::string orvane_native_bind_address(const std::string& public_endpoint) {
  const auto e = OrvaneMultiplayer::parse_endpoint(public_endpoint);
  const std::string host = e ? engine::text::to_lower(e->host) : std::string();
  const bool loopback = host == "localhost" || engine::text::starts_with(host, "127.");
  return loopback ? "127.0.0.1" : "0.0.0.0";
}
