#pragma once
// Where the in-hunt HUD puts its cards and its dialog panel, as pure
// functions of the visible canvas size (16:9, at most 1280 x 720), so every
// size can be checked without drawing. Widths that would fall below zero on a
// tiny canvas are zero.
#include <vector>

#include "engine/ui/UiTypes.h"

namespace tavrik {

struct HudFrameInputs {
  double width = 0.0;
  double height = 0.0;
  bool manual_bite = false;        // the manual bite button is shown
  bool guardian = false;           // the guardian card is visible
  bool guardian_reported = false;  // the last depths record names a guardian
};

struct HudFrameLayout {
  bool compact = false;       // width < 1000
  bool short_screen = false;  // height < 440
  double instrument_width = 216.0;
  engine::ui::Rect vitals, score, feast, boost, bite, controls, contract, tip, guardian, notice, toast;
  int score_font = 34;
  bool score_visible = true;
  int guardian_font = 12;
};

struct HudDialogLayout {
  bool compact = false;  // height < 440
  engine::ui::Rect panel;
  double body_min_width = 160.0;
  int grid_columns = 1;
};

class HudLayout {
 public:
  HudLayout() = delete;
  static constexpr double MARGIN = 20.0;
  // Grids of the dialogs run two columns from this visible width up (the
  // panel is then at least 728 wide).
  static constexpr double TWO_COLUMN_WIDTH = 760.0;

  // Space kept between a HUD card and a control it was moved clear of.
  static constexpr double GAP = 4.0;

  // corners: the controls of other overlays pinned to the window's top
  // corners (the lobby toggle, the cloud-save button), which draw above the
  // HUD; the top instruments give way to them.
  static HudFrameLayout frame(const HudFrameInputs& in, const std::vector<engine::ui::Rect>& corners = {});
  // Cards stacked in one band, given top to bottom, that meet move apart:
  // first each one down, just under those above it, then, where that takes
  // one past `floor` (the top of what lies under the band), up again, none
  // above `ceiling`. Each moves only as far as it must; cards side by side
  // do not count as meeting.
  static void stack_in_band(const std::vector<engine::ui::Rect*>& cards, double ceiling, double floor);
  static HudDialogLayout dialog(double width, double height);
  static int grid_columns(double width) { return width >= TWO_COLUMN_WIDTH ? 2 : 1; }
  // Minimum height of the coast chart in the map dialog.
  static double chart_height(double height);
};

}  // namespace tavrik
