#pragma once
// Clipboard and URL opening through SDL (the desktop back end).
#include "engine/os/OS.h"

namespace engine {

class SdlOsBackend final : public OsBackend {
 public:
  bool set_clipboard(const std::string& text) override;
  std::string clipboard() override;
  bool open_url(const std::string& url, std::string* error) override;
};

}  // namespace engine
