#pragma once
// A shark form's portrait: a faint halo and ticks drawn in the form's tint
// behind the form's shipped picture. The picture arrives about a frame after
// the portrait enters the tree; a form without a picture shows the shared menu
// picture tinted toward the form, and without that a drawn silhouette.
//
// Picture paths are built only from ids of the form table: any other id gets
// the default form's tint and the shared fallback picture.
#include <map>
#include <string>
#include <string_view>

#include "engine/ui/Control.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextureRect.h"

namespace tavrik {

class DenPortrait : public engine::ui::Control {
 public:
  static constexpr std::string_view FALLBACK = "art/assets/menu_shark_arcade.png";

  explicit DenPortrait(std::string form_id = "reef_spark");

  std::string form_id;
  engine::ui::Color tint;
  engine::ui::TextureRect* image = nullptr;

  // "art/assets/ui/forms/<id>.png" for a form of the table, "" otherwise.
  static std::string portrait_path(std::string_view form_id);
  // The form's tint lightened by 0.18 (the default form's for an unknown id).
  static engine::ui::Color tint_for(std::string_view form_id);
  // The shared picture cache: resource path -> picture, kept for the run.
  static std::map<std::string, engine::ui::ImagePtr, std::less<>>& cache();
  // Reads a PNG into a picture; nullptr when there is none or it is unreadable.
  static engine::ui::ImagePtr read_png(const std::string& path);

  bool shows_picture() const { return image && image->image(); }
  bool load_finished() const { return loaded_; }
  void draw(engine::ui::Canvas& canvas) override;

 protected:
  void _enter_tree() override;
  void _size_changed() override { queue_redraw(); }

 private:
  engine::Task<void> load();
  bool loaded_ = false;
  bool scheduled_ = false;
};

}  // namespace tavrik
