// Placeholder so the hunt links while the guardian fights are being written.
#include "game/hunt/BossEncounters.h"

namespace tavrik {

void BossEncounters::initialize(const CoastData& coast, const std::vector<std::string>&) {
  world_ = &coast;
  read_only_ = false;
  projectiles.clear();
  events_.clear();
}
const std::vector<BossEvent>& BossEncounters::update(double, std::span<const WildlifeHunter>, engine::Rect2) {
  events_.clear();
  return events_;
}
bool BossEncounters::can_bite(engine::Vec2, double) const { return false; }
BossBiteResult BossEncounters::bite(engine::Vec2, double, SharkController&, std::string_view) { return {}; }
std::vector<BossStatus> BossEncounters::statuses() const { return {}; }
void BossEncounters::statuses_into(std::vector<BossStatus>& out) const { out.clear(); }
std::optional<BossStatus> BossEncounters::nearest_status(engine::Vec2) const { return std::nullopt; }
engine::Json BossEncounters::snapshot() const { return engine::Json::object(); }
void BossEncounters::apply_snapshot(const engine::Json&) { read_only_ = true; }

}  // namespace tavrik
