#include "engine/os/sdl/SdlOsBackend.h"

#include <SDL.h>

namespace engine {

bool SdlOsBackend::set_clipboard(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

std::string SdlOsBackend::clipboard() {
  char* text = SDL_GetClipboardText();
  if (!text) return {};
  std::string out(text);
  SDL_free(text);
  return out;
}

bool SdlOsBackend::open_url(const std::string& url, std::string* error) {
  // SDL starts the desktop's opener with the URL as one argument; no shell
  // ever sees it.
  if (SDL_OpenURL(url.c_str()) != 0) {
    if (error) *error = std::string("The web address could not be opened: ") + SDL_GetError();
    return false;
  }
  return true;
}

}  // namespace engine
