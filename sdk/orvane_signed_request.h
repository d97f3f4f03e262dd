#pragma once
// Signing of every request a room server sends to the website: six headers,
// the last an HMAC-SHA256 over server id, timestamp, nonce and the exact body
// text, keyed with the server auth secret.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/HttpClient.h"

struct SignedRequest {
  std::string body;
  engine::HttpHeaders headers;  // in sending order
};

class OrvaneSignedRequest {
 public:
  OrvaneSignedRequest() = delete;

  static constexpr size_t MIN_SECRET_CHARS = 48;
  static constexpr size_t NONCE_BYTES = 24;

  // server_id "\n" timestamp "\n" nonce "\n" body
  static std::string canonical_text(std::string_view server_id, std::string_view timestamp, std::string_view nonce,
                                    std::string_view body);
  static std::string signature(std::string_view secret, std::string_view canonical);
  // The signed request, or nullopt when no random nonce could be made.
  static std::optional<SignedRequest> sign(std::string_view server_id, std::string_view secret, std::string body,
                                           int64_t unix_seconds);
  // A nonce given by the caller (tests).
  static SignedRequest sign_with_nonce(std::string_view server_id, std::string_view secret, std::string body,
                                       int64_t unix_seconds, std::string_view nonce);
};
