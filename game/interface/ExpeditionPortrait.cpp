/*
 * Turns a guardian id into a decoded picture: load() gets a path from relative_path(), looks in
 * its cache, and otherwise reads the file and passes the bytes to decode(). Each step that fails
 * yields null, so callers need just one check.
 */
#include "game/interface/ExpeditionPortrait.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>
#include <map>
#include <memory>

#include "engine/data/AssetPaths.h"
#include "engine/data/FileSystem.h"
#include "game/model/DepthsContent.h"

namespace tavrik {

std::string ExpeditionPortrait::relative_path(std::string_view id) {
  if (id.empty()) return {};
  for (const BossRow& row : DepthsContent::BOSSES())
    if (row.id == id) return "art/assets/bosses/" + row.id + "_portrait.png";
  return {};
}

engine::ui::ImagePtr ExpeditionPortrait::decode(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return nullptr;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = int(bytes.size());
  int w = 0, h = 0, channels = 0;
  // Reads only the header first, so an oversized picture is refused before memory for its pixels
  // is taken.
  if (!stbi_info_from_memory(data, length, &w, &h, &channels)) return nullptr;
  if (w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE) return nullptr;
  // Asking for 4 channels gives RGBA whatever the file holds, which the copy's w * h * 4 relies
  // on.
  stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
  if (!pixels) return nullptr;
  auto image = std::make_shared<engine::ui::Image>();
  image->width = w;
  image->height = h;
  image->rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4u);
  stbi_image_free(pixels);
  return image;
}

engine::ui::ImagePtr ExpeditionPortrait::load(std::string_view id) {
  const std::string relative = relative_path(id);
  if (relative.empty()) return nullptr;
  const std::string path = engine::asset_path(relative);
  static std::map<std::string, engine::ui::ImagePtr, std::less<>> cache;
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  engine::ui::ImagePtr image;
  engine::FileSystem& fs = engine::file_system();
  if (fs.exists(path)) {
    const engine::FsReadResult read = fs.read_file(path);
    if (read) image = decode(*read);
  }
  // Failures are stored too, so a missing picture isn't looked for again during the run.
  cache.emplace(path, image);
  return image;
}

}  // namespace tavrik
