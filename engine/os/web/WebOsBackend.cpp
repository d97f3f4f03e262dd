#include "engine/os/web/WebOsBackend.h"

#include <emscripten.h>

namespace engine {

bool WebOsBackend::set_clipboard(const std::string& text) {
  clipboard_ = text;
  // clang-format off
  EM_ASM({
    var text = UTF8ToString($0);
    try {
      if (navigator.clipboard && navigator.clipboard.writeText)
        navigator.clipboard.writeText(text).catch(function() {});
    } catch (e) {}
  }, text.c_str());
  // clang-format on
  return true;
}

std::string WebOsBackend::clipboard() { return clipboard_; }

bool WebOsBackend::open_url(const std::string& url, std::string* error) {
  // The URL was checked by OS::open_url (http or https, no white space).
  // clang-format off
  const int opened = EM_ASM_INT({
    try {
      var w = window.open(UTF8ToString($0), "_blank");
      if (!w) return 0;
      w.opener = null;
      return 1;
    } catch (e) {
      return 0;
    }
  }, url.c_str());
  // clang-format on
  if (!opened) {
    if (error) *error = "The browser did not open the web address (a pop-up blocker may have stopped it).";
    return false;
  }
  return true;
}

}  // namespace engine
