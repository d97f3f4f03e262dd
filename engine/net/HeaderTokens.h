#pragma once
// The comma-separated tokens of an HTTP header value such as
// Sec-WebSocket-Protocol: white space around each trimmed, empty ones dropped.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

std::vector<std::string> split_header_tokens(std::string_view header);

}  // namespace engine
