#pragma once
// The graphics settings widget: four preset buttons, the view-distance slider
// (80-140 %), its reset button and the save-error line. Every effective change
// is emitted at once through `changed`; the file is written at once for a
// preset or a reset, and for the slider once the value settles (0.3 s after the
// last key or wheel step, at the end of a drag, on focus loss, on leaving).
#include <map>
#include <memory>
#include <string>

#include "engine/core/SceneTreeTimer.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/Button.h"
#include "engine/ui/HSlider.h"
#include "engine/ui/Label.h"
#include "game/view/GraphicsSettings.h"

namespace tavrik {

class GraphicsPanel : public engine::ui::VBoxContainer {
 public:
  static constexpr double COMMIT_DELAY = 0.3;

  GraphicsPanel();

  // Emitted with a copy of the new choice when it differs from the last one.
  engine::Signal<GraphicsPreferences> changed;

  GraphicsPreferences _settings;
  std::map<std::string, engine::ui::Button*, std::less<>> preset_buttons;
  engine::ui::HSlider* distance_slider = nullptr;
  engine::ui::Label* distance_label = nullptr;
  engine::ui::Label* detail_label = nullptr;
  engine::ui::Button* reset_button = nullptr;
  engine::ui::Label* save_label = nullptr;
  bool _dragging = false;
  std::shared_ptr<engine::SceneTreeTimer> _commit_timer;

  void _refresh();
  void _commit();
  // Whole percent of a view distance (what the panel compares and shows).
  static int percent_of(double view_distance);
  static std::string detail_text(std::string_view preset);
  static std::string tooltip_text(std::string_view preset);
  bool is_built() const { return built_; }

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  void build();
  void apply(const GraphicsPreferences& next);
  void stop_timer();
  void restart_timer();
  void show_save_error();
  bool built_ = false;
  bool building_ = false;
};

}  // namespace tavrik
