// Placeholder so the hunt links while the view is being written.
#include "game/view/OceanView.h"

namespace tavrik {

OceanView::OceanView() : engine::Node3D("OceanView") {}
OceanView::~OceanView() = default;

engine::Task<bool> OceanView::build(const CoastData& world, Reporter report) {
  coast = &world;
  for (int k = 1; k <= 19; ++k) {
    if (report) report(k / 19.0, "Opening the coast");
  }
  co_return true;
}
void OceanView::apply_graphics(const engine::Json&) {}
void OceanView::apply_graphics(const GraphicsPreferences&) {}
engine::Vec2 OceanView::screen_to_water(engine::Vec2) const { return {24.0, -9.0}; }
void OceanView::snap_camera(engine::Vec2) {}
engine::Rect2 OceanView::simulation_water_rect(double margin) const {
  return engine::Rect2(-3.5, -24.5, 55.0, 31.0).grow(margin);
}
engine::Rect2 OceanView::draw_water_rect(double margin) const { return simulation_water_rect(margin); }
engine::Rect2 OceanView::visible_water_rect(double margin) const { return simulation_water_rect(margin); }
bool OceanView::is_water_visible(engine::Vec2 at, double padding) const {
  return visible_water_rect(-(padding > 0.0 ? padding : 0.0)).has_point(at);
}
void OceanView::set_screen_size(engine::Vec2 size) { screen_size_ = size; }
void OceanView::update_view(double dt, const SharkController&, const CoastalEcosystem&,
                            const std::vector<std::string>&) {
  clock_ += dt;
}
void OceanView::set_depths(const std::vector<BossStatus>&, const std::vector<BossOrb>&,
                           const std::vector<TreasureArtRow>&) {}
void OceanView::set_wildlife(const std::vector<WildlifeActor>&, const std::vector<WildlifeShot>&) {}
void OceanView::set_actors_paused(bool value) { actors_paused_ = value; }
void OceanView::set_feedback(double, double, bool) {}
void OceanView::set_exploration(const std::vector<std::string>&, const std::vector<std::string>&) {}
void OceanView::splash(engine::Vec2, engine::ui::Color, int) {}
void OceanView::blood(engine::Vec2, engine::Vec2, double) {}
void OceanView::sync_feast(const SharkController&) {}

}  // namespace tavrik
