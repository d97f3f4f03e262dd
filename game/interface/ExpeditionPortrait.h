#pragma once
// Guardian portraits of the expedition journal: shipped PNG pictures named
// after the guardian's id. Paths are only ever built from the ids of the
// guardian table, never from text that came from a file or a peer.
#include <string>
#include <string_view>

#include "engine/ui/Image.h"

namespace tavrik {

class ExpeditionPortrait {
 public:
  ExpeditionPortrait() = delete;

  // Larger pictures are refused rather than decoded.
  static constexpr int MAX_SIDE = 2048;

  // "art/assets/bosses/<id>_portrait.png" for a guardian of the table, else "".
  static std::string relative_path(std::string_view guardian_id);
  // The decoded picture of that guardian, or nullptr when the id is not a
  // guardian's or its picture is missing or unreadable. Read once per path.
  static engine::ui::ImagePtr load(std::string_view guardian_id);
  // Decodes PNG bytes; nullptr for anything that is not a picture within MAX_SIDE.
  static engine::ui::ImagePtr decode(std::string_view bytes);
};

}  // namespace tavrik
