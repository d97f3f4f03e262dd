/*
 * Turns a content id into a shipped path, and a path into a decoded image. `guide_path` gives an
 * empty path for a rejected id, which `load` answers with nullptr before it touches the cache or
 * the disk. For other paths `load` keeps the first result and shares it with later callers.
 */
#include "game/interface/HudPicture.h"

#include <map>
#include <memory>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO_FAILURE_STRINGS
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "engine/data/AssetPaths.h"

namespace tavrik {

bool HudPicture::is_safe_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string HudPicture::guide_path(std::string_view species_key) {
  if (!is_safe_id(species_key)) return {};
  // This species has its own folder and suffix; the others follow the pattern below, so `manta`
  // gives art/assets/arcade/guide_manta.png.
  if (species_key == "reef_shark") return "art/assets/guide_reef_shark_arcade.png";
  return "art/assets/arcade/guide_" + std::string(species_key) + ".png";
}

engine::ui::ImagePtr HudPicture::load(const std::string& relative) {
  static std::map<std::string, engine::ui::ImagePtr, std::less<>> cache;
  if (relative.empty()) return nullptr;
  if (auto it = cache.find(relative); it != cache.end()) return it->second;
  engine::ui::ImagePtr out;
  int w = 0, h = 0, n = 0;
  const std::string path = engine::asset_path(relative);
  // The 4 asks for RGBA whatever the file holds, which the size of the copy below relies on; `n`
  // receives the file's own channel count.
  if (unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4)) {
    if (w > 0 && h > 0 && w <= 8192 && h <= 8192) {
      auto img = std::make_shared<engine::ui::Image>();
      img->width = w;
      img->height = h;
      img->rgba.assign(px, px + size_t(w) * size_t(h) * 4u);
      out = img;
    }
    // Frees the decoder's buffer for rejected sizes too; an accepted picture has its own copy by
    // now.
    stbi_image_free(px);
  }
  // Failures are stored as nullptr as well, so a missing file is not tried again.
  cache.emplace(relative, out);
  return out;
}

}  // namespace tavrik
