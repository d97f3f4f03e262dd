#pragma once
// Pictures of the in-hunt HUD: field-guide images, found by content id among
// the shipped files. A path is built only from an id made of lower-case
// letters, digits and "_" (so no data can reach outside the picture folder);
// a missing or unreadable file gives nullptr, and the caller leaves its frame
// empty. Loaded pictures are kept for the rest of the run.
#include <string>
#include <string_view>

#include "engine/ui/Image.h"

namespace tavrik {

class HudPicture {
 public:
  HudPicture() = delete;
  // Whether an id may be part of a file name.
  static bool is_safe_id(std::string_view id);
  // The shipped relative path of a reef species' guide image; "" for an
  // id that is not safe.
  static std::string guide_path(std::string_view species_key);
  // The picture at a shipped relative path, or nullptr.
  static engine::ui::ImagePtr load(const std::string& relative);
};

}  // namespace tavrik
