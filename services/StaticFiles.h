#pragma once
// The browser build's files, served from one folder on the same origin as
// the API so that the game's page reaches the website with its own cookies.
// Only files inside the folder are served: request paths are decoded and
// normalised, any "." or ".." segment, back slash or control character is
// refused, and a file whose real path (after symbolic links) lies outside the
// folder is not found.
#include <optional>
#include <string>
#include <string_view>

#include "services/LocalHttpServer.h"

namespace tavrik::services {

class StaticFiles {
 public:
  static constexpr size_t MAX_FILE_BYTES = size_t{512} * 1024 * 1024;

  // The folder to serve; false with *error when it is not a folder.
  bool set_root(const std::string& folder, std::string* error);
  bool enabled() const { return !root_.empty(); }
  const std::string& root() const { return root_; }

  // The answer for a GET of this path: the file, 404 when there is none
  // (or it lies outside the folder), 400 for a path that is refused.
  HttpResponse serve(const HttpRequest& request) const;

  // The path inside the folder that a request path names ("index.html" for
  // "/"), or nullopt when it is refused.
  static std::optional<std::string> relative_path(std::string_view request_path);
  static std::string content_type(std::string_view file_name);

 private:
  std::string root_;  // canonical, without a trailing "/"
};

}  // namespace tavrik::services
