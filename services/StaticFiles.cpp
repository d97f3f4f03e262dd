/*
 * Turns a request path into a file below one root folder and answers with its bytes. serve()
 * checks in two stages: relative_path() vets the text of the path without touching the disk, then
 * the resolved real path is compared with root_, which catches symbolic links that lead elsewhere.
 * root_ must be canonical for that comparison to work, which set_root() ensures. Until a root is
 * set, every request gets 404.
 */
#include "services/StaticFiles.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/data/Text.h"

namespace tavrik::services {

namespace {

// Returns -1 for anything that isn't a hex digit, which relative_path() uses to refuse broken
// escapes.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

HttpResponse plain(int status, std::string_view text) {
  HttpResponse r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = std::string(text);
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

// Whether a path of the web root names a hidden file or folder (a segment
// that begins with "."), which is never part of the page.
bool names_hidden(std::string_view relative) {
  size_t pos = 0;
  while (pos < relative.size()) {
    if (relative[pos] == '.') return true;
    const size_t slash = relative.find('/', pos);
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return false;
}

}  // namespace

// root_ changes only after the folder has been resolved and checked, so a failed call leaves the
// earlier root in use.
bool StaticFiles::set_root(const std::string& folder, std::string* error) {
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(folder, ec);
  if (ec || !std::filesystem::is_directory(canonical, ec)) {
    if (error) *error = "The web app folder " + folder + " does not exist.";
    return false;
  }
  root_ = canonical.string();
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  return true;
}

// Decoding comes before splitting, so the segment checks see what an escape stands for:
// "/%2e%2e/x" is refused like "/../x", and "/a%2Fb" becomes "a/b". Decoding happens once only, so
// "%252e" stays the literal text "%2e".
std::optional<std::string> StaticFiles::relative_path(std::string_view request_path) {
  if (request_path.empty() || request_path[0] != '/') return std::nullopt;
  std::string decoded;
  for (size_t i = 0; i < request_path.size(); ++i) {
    char c = request_path[i];
    if (c == '%') {
      // Both digits must lie within the path: "/%41" passes and gives "A", while "/%4" is refused.
      if (i + 2 >= request_path.size() || hex_digit(request_path[i + 1]) < 0 || hex_digit(request_path[i + 2]) < 0)
        return std::nullopt;
      c = static_cast<char>(hex_digit(request_path[i + 1]) * 16 + hex_digit(request_path[i + 2]));
      i += 2;
    }
    // Compared as unsigned, since UTF-8 bytes from 0x80 up could be negative as plain char and
    // would then be taken for control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '\\') return std::nullopt;
    decoded.push_back(c);
  }
  if (!engine::text::is_valid(decoded)) return std::nullopt;
  std::vector<std::string> parts;
  size_t pos = 1;
  // The bound includes decoded.size() so that a trailing slash gives one last empty segment. "/a/"
  // yields "a" and then "", which is allowed only in that position.
  while (pos <= decoded.size()) {
    size_t end = decoded.find('/', pos);
    if (end == std::string::npos) end = decoded.size();
    const std::string part = decoded.substr(pos, end - pos);
    const bool last = end == decoded.size();
    if (part == "." || part == "..") return std::nullopt;
    if (part.empty() && !last) return std::nullopt;  // "//" inside the path
    if (!part.empty()) parts.push_back(part);
    pos = end + 1;
  }
  // A path ending in a slash names a folder, so "/" becomes "index.html" and "/a/" becomes
  // "a/index.html".
  if (decoded.back() == '/') parts.push_back("index.html");
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out.push_back('/');
    out += p;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Only the text after the last dot counts, in lower case: "A.PNG" is image/png. A name with no dot
// or an unlisted extension is sent as plain bytes.
std::string StaticFiles::content_type(std::string_view name) {
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string_view::npos ? "" : engine::text::to_lower(name.substr(dot + 1));
  static const std::pair<const char*, const char*> TYPES[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"wasm", "application/wasm"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"txt", "text/plain; charset=utf-8"},
      {"wav", "audio/wav"},
      {"glb", "model/gltf-binary"},
      {"ttf", "font/ttf"},
      {"data", "application/octet-stream"},
  };
  for (const auto& [e, type] : TYPES) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

// Refused path syntax gets 400, while hidden, missing, outside, oversized and unreadable files
// share one 404 answer, so the reply doesn't tell them apart.
HttpResponse StaticFiles::serve(const HttpRequest& request) const {
  if (!enabled()) return plain(404, "Not found.");
  const auto rel = relative_path(request.path);
  if (!rel) return plain(400, "This path is not served.");
  if (names_hidden(*rel)) return plain(404, "Not found.");
  std::error_code ec;
  // canonical() follows symbolic links and fails if the target doesn't exist, so a missing file
  // shows up as ec here.
  const auto real = std::filesystem::canonical(std::filesystem::path(root_) / *rel, ec);
  // Inside the folder after every symbolic link is followed, and a plain file.
  const std::string real_text = ec ? std::string() : real.string();
  // A prefix match alone isn't enough: with root "/srv/web", the file "/srv/web2/x" also starts
  // with it, so the next character must be a slash. Hidden names are checked again because a link
  // with an ordinary name can point to one.
  if (ec || real_text.size() <= root_.size() + 1 || real_text.compare(0, root_.size(), root_) != 0 ||
      real_text[root_.size()] != '/' || names_hidden(std::string_view(real_text).substr(root_.size() + 1)) ||
      !std::filesystem::is_regular_file(real, ec))
    return plain(404, "Not found.");
  // Checked before reading because the whole file is loaded into the response body in memory.
  const auto size = std::filesystem::file_size(real, ec);
  if (ec || size > MAX_FILE_BYTES) return plain(404, "Not found.");
  std::ifstream in(real, std::ios::binary);
  if (!in) return plain(404, "Not found.");
  HttpResponse r;
  r.status = 200;
  // Uses the resolved name, so a symbolic link is typed by its target's extension, not its own.
  r.content_type = content_type(real.filename().string());
  r.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // Browsers may keep a copy but must check with the server before reusing it.
  r.headers.emplace_back("Cache-Control", "no-cache");
  return r;
}

}  // namespace tavrik::services
