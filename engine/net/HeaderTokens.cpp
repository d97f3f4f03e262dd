/*
 * Cuts a header value at its commas and copies the trimmed pieces.
 */
#include "engine/net/HeaderTokens.h"

namespace engine {

std::vector<std::string> split_header_tokens(std::string_view header) {
  std::vector<std::string> out;
  size_t pos = 0;
  // For "a, b" (size 4) the last piece ends at 4, so pos becomes 5 and the loop stops.
  while (pos <= header.size()) {
    size_t end = header.find(',', pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view t = header.substr(pos, end - pos);
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (!t.empty()) out.emplace_back(t);
    pos = end + 1;
  }
  return out;
}

}  // namespace engine
