// Placeholder so the shell links while the hunt is being written.
#include "game/hunt/BeachGame.h"

namespace tavrik {

BeachGame::BeachGame() : engine::Node("BeachGame") {}
BeachGame::~BeachGame() = default;
engine::Task<bool> BeachGame::begin(VoyageSave&, bool) {
  load_progress.emit(1.0, "The shallows are alive");
  initialized = true;
  co_return true;
}
bool BeachGame::save_progress() { return true; }
void BeachGame::track_expedition(std::string_view) {}
engine::Json BeachGame::orvane_online_capture() { return engine::Json::object(); }
void BeachGame::orvane_online_apply(const engine::Json&) {}
void BeachGame::orvane_online_action(const engine::Json&, std::string_view) {}
void BeachGame::notify_focus_lost() {}
void BeachGame::notify_application_paused() {}

}  // namespace tavrik
