#pragma once
// Readers of a dedicated server's environment shared by the relay room server
// and the managed authority: both take their ports and their secret the same
// way, so both refuse the same bad values.
#include <cstddef>
#include <optional>
#include <string>

// A listen port: decimal digits only (after trimming), 1024 to 65535. The
// text is bounded before it is read, so no value can overflow.
std::optional<int> orvane_listen_port(const std::optional<std::string>& text);

// The whole of a regular file of at most `limit` bytes; nothing when it is
// missing, not a plain file, unreadable or longer.
std::optional<std::string> orvane_read_secret_file(const std::string& path, size_t limit = 65536);

// The address the native (UDP) listener binds for the public endpoint the
// server announces: a server announced on loopback ("enet://127.0.0.1:N",
// "localhost") can only be reached there, so it listens on 127.0.0.1 alone;
// any other endpoint listens on every interface, as a public server must.
std::string orvane_native_bind_address(const std::string& public_endpoint);
