/*
 * Builds signed requests without keeping state. sign draws a nonce and passes it to
 * sign_with_nonce, which signs the canonical text and sends the same id, timestamp and nonce as
 * headers.
 */
#include "sdk/orvane_signed_request.h"

#include "engine/net/Crypto.h"

// The body goes last because it may hold line breaks of its own; a decimal timestamp and a
// base64url nonce cannot.
std::string OrvaneSignedRequest::canonical_text(std::string_view server_id, std::string_view timestamp,
                                                std::string_view nonce, std::string_view body) {
  std::string text;
  // The 3 is for the separators.
  text.reserve(server_id.size() + timestamp.size() + nonce.size() + body.size() + 3);
  text.append(server_id).append("\n").append(timestamp).append("\n").append(nonce).append("\n").append(body);
  return text;
}

std::string OrvaneSignedRequest::signature(std::string_view secret, std::string_view canonical) {
  return engine::crypto::base64url_encode(engine::crypto::hmac_sha256(secret, canonical));
}

std::optional<SignedRequest> OrvaneSignedRequest::sign(std::string_view server_id, std::string_view secret,
                                                       std::string body, int64_t unix_seconds) {
  auto raw = engine::crypto::random_bytes(NONCE_BYTES);
  if (!raw) return std::nullopt;
  // 24 random bytes encode to 32 characters.
  return sign_with_nonce(server_id, secret, std::move(body), unix_seconds, engine::crypto::base64url_encode(*raw));
}

SignedRequest OrvaneSignedRequest::sign_with_nonce(std::string_view server_id, std::string_view secret,
                                                   std::string body, int64_t unix_seconds, std::string_view nonce) {
  const std::string timestamp = std::to_string(unix_seconds);
  SignedRequest r;
  r.headers = {
      {"Accept", "application/json"},
      {"Content-Type", "application/json"},
      {"X-OV-Realtime-Timestamp", timestamp},
      {"X-OV-Realtime-Nonce", std::string(nonce)},
      {"X-OV-Realtime-Server", std::string(server_id)},
      {"X-OV-Realtime-Signature", signature(secret, canonical_text(server_id, timestamp, nonce, body))},
  };
  // Moved only after the headers are built, because canonical_text reads body there; an earlier
  // move could sign emptied text.
  r.body = std::move(body);
  return r;
}
