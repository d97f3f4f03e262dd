#pragma once
// Clipboard and URL opening in the browser build. The page's clipboard can
// only be read by a user gesture and asynchronously, so the clipboard is kept
// in memory and also written to the page's clipboard when the browser allows
// it; URLs open in a new tab without a reference back to the game's page.
#include "engine/os/OS.h"

namespace engine {

class WebOsBackend final : public OsBackend {
 public:
  bool set_clipboard(const std::string& text) override;
  std::string clipboard() override;
  bool open_url(const std::string& url, std::string* error) override;

 private:
  std::string clipboard_;
};

}  // namespace engine
