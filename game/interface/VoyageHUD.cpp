// Placeholder so the hunt links while the HUD is being written.
#include "game/interface/VoyageHUD.h"

#include "game/interface/WaterIndicators.h"

namespace tavrik {

VoyageHUD::VoyageHUD() : engine::ui::CanvasLayer(LAYER, "VoyageHUD") {}
VoyageHUD::~VoyageHUD() = default;
void VoyageHUD::_enter_tree() {
  if (!indicators) indicators = add_child(std::make_unique<WaterIndicators>());
}
void VoyageHUD::toast(const std::string&, double) {}
void VoyageHUD::refresh(const SharkController&, const RegionRow*, int64_t, int, const std::string&, const std::string&,
                        double) {}
void VoyageHUD::refresh_voyage(const engine::Json&) {}
void VoyageHUD::set_depths(const engine::Json& data) {
  if (indicators) indicators->depths = data;
}
void VoyageHUD::close_dialog(bool resume) {
  const bool was_open = dialog_open_;
  dialog_open_ = false;
  (void)was_open;
  if (resume) resumed.emit();
}
void VoyageHUD::show_pause(const engine::Json&, const std::string&) { dialog_open_ = true; }
void VoyageHUD::show_map(const CoastData&, engine::Vec2, const std::vector<std::string>&,
                         const std::vector<std::string>&, const std::vector<std::string>&,
                         const std::vector<std::string>&) {
  dialog_open_ = true;
}
void VoyageHUD::show_guide(const CoastData&, double, const std::vector<std::string>&, const std::string&) {
  dialog_open_ = true;
}
void VoyageHUD::show_controls() { dialog_open_ = true; }
void VoyageHUD::show_expedition(const engine::Json&) { dialog_open_ = true; }
void VoyageHUD::show_missions(const std::vector<MissionStatusRow>&, int64_t) { dialog_open_ = true; }
void VoyageHUD::show_schools(const CoastalEcosystem&) { dialog_open_ = true; }
void VoyageHUD::show_death(int64_t, int, int, const engine::Json&) { dialog_open_ = true; }

}  // namespace tavrik
