/*
 * Lets the player choose a graphics preset and a view distance. The controls are built on the
 * first entry into the tree, and user changes go through GraphicsSettings into apply(), which
 * updates the panel's copy, refreshes the controls and emits changed for a real difference. Slider
 * changes are passed on at once but written later: after a short pause, at the end of a drag, on
 * loss of focus or on leaving the tree. _refresh() sets controls without signals, so it can't
 * start that path again.
 */
#include "game/interface/GraphicsPanel.h"

#include <cmath>
#include <cstdio>

#include "engine/core/SceneTree.h"
#include "engine/ui/PanelContainer.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanUI.h"

namespace tavrik {

using engine::ui::Button;
using engine::ui::Color;
using engine::ui::HBoxContainer;
using engine::ui::Side;
using engine::ui::StyleBox;
using engine::ui::VBoxContainer;

namespace {
// Text beyond 255 bytes is cut off, not overrun. Strings must be passed as C strings, as the
// caption is below.
std::string format(const char* fmt, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// The top margin of 48 keeps the caption below the icon, which build() places from 8 to 42 within
// the button.
StyleBox preset_box(Color fill, Color border) {
  StyleBox b = OceanUI::card(fill, 6);
  b.set_content_margin(Side::Top, 48);
  b.set_content_margin(Side::Bottom, 12);
  b.set_border_width(Side::Top, 2);
  b.border_color = border;
  return b;
}
}  // namespace

GraphicsPanel::GraphicsPanel() : VBoxContainer("GraphicsControls") {
  add_theme_constant_override("separation", 8);
  set_h_size_flags(engine::ui::SizeExpandFill);
}

int GraphicsPanel::percent_of(double view_distance) {
  // lround has no usable result for NaN or infinity, so these give 0.
  if (!std::isfinite(view_distance)) return 0;
  // Rounds because a product can land just below the whole number: 1.15 * 100 comes out slightly
  // under 115 and would be cut to 114.
  return int(std::lround(view_distance * 100.0));
}

std::string GraphicsPanel::detail_text(std::string_view preset) {
  if (preset == "low") return "Lighter water and fewer cosmetic particles.";
  if (preset == "medium") return "Balanced water detail and cosmetic effects.";
  if (preset == "ultra") return "Full effects with smoother edges.";
  // Serves "high" and any id not named above.
  return "Full water detail and cosmetic effects.";
}

std::string GraphicsPanel::tooltip_text(std::string_view preset) {
  if (preset == "low") return "Low \xC2\xB7 lighter water and fewer cosmetic particles";
  if (preset == "medium") return "Medium \xC2\xB7 balanced water and effects";
  if (preset == "ultra") return "Ultra \xC2\xB7 full effects and smoother edges";
  return "High \xC2\xB7 full water detail and effects";
}

void GraphicsPanel::_enter_tree() {
  VBoxContainer::_enter_tree();
  // A panel that leaves the tree and comes back keeps its controls and connections; building again
  // would double them.
  if (!built_) build();
}

void GraphicsPanel::_exit_tree() {
  // Saves a slider change whose timer hasn't run out yet, which would otherwise be lost with the
  // panel.
  if (built_) _commit();
  VBoxContainer::_exit_tree();
}

void GraphicsPanel::build() {
  // building_ holds back the changed signal while the first values are filled in. built_ is set
  // this early because _refresh() at the end of build() does nothing without it.
  building_ = true;
  built_ = true;
  _settings = GraphicsSettings::load_settings();

  HBoxContainer* heading = OceanUI::section_heading("graphics", "GRAPHICS", this);
  OceanUI::badge(heading, "THIS DEVICE", OceanUI::MUTED);

  auto* row = add_child(std::make_unique<HBoxContainer>("PresetRow"));
  row->add_theme_constant_override("separation", 6);
  for (size_t i = 0; i < GraphicsSettings::PRESET_IDS.size(); ++i) {
    const std::string id(GraphicsSettings::PRESET_IDS[i]);
    const std::string caption(GraphicsSettings::PRESET_NAMES[i]);
    Button* b = OceanUI::button(caption, nullptr, row);
    b->set_name("Preset" + caption);
    b->set_toggle_mode(true);
    b->set_h_size_flags(engine::ui::SizeExpandFill);
    b->set_custom_minimum_size({70, 94});
    b->add_theme_font_size_override("font_size", 14);
    b->add_theme_color_override("font_pressed_color", OceanUI::GOLD);
    b->add_theme_stylebox_override("normal", preset_box(Color::hex(0x102c3a), OceanUI::TEAL.darkened(0.5f)));
    b->add_theme_stylebox_override("hover", preset_box(Color::hex(0x194454), OceanUI::TEAL));
    b->add_theme_stylebox_override("pressed", preset_box(Color::hex(0x204447), OceanUI::GOLD));
    b->set_tooltip_text(tooltip_text(id));
    OceanHUDGlyph* icon = OceanUI::illustration(id, OceanUI::TEAL, b, 34);
    // Both side anchors sit at the middle, and offsets of -17 and 17 centre the 34-wide icon
    // however wide the button grows.
    icon->set_anchor(Side::Left, 0.5);
    icon->set_anchor(Side::Right, 0.5);
    icon->set_offset(Side::Left, -17);
    icon->set_offset(Side::Right, 17);
    icon->set_offset(Side::Top, 8);
    icon->set_offset(Side::Bottom, 42);
    preset_buttons[id] = b;
    // The id is captured by value, since the loop's string is gone by the time of a press.
    // Stopping the timer first keeps a waiting slider save from firing after the preset has taken
    // over.
    b->pressed.connect(this, [this, id] {
      stop_timer();
      apply(GraphicsSettings::set_preset(id));
    });
  }

  auto detail = OceanUI::label("", 13, OceanUI::MUTED, true);
  detail_label = add_child(std::move(detail));

  auto* box = add_child(std::make_unique<engine::ui::PanelContainer>("ViewDistanceBox"));
  box->add_theme_stylebox_override("panel", OceanUI::card(Color::hex(0x0b2432), 12));
  auto* column = box->add_child(std::make_unique<VBoxContainer>());
  column->add_theme_constant_override("separation", 5);
  auto* head = column->add_child(std::make_unique<HBoxContainer>());
  OceanHUDGlyph* compass = OceanUI::glyph("compass", OceanUI::TEAL, head);
  compass->set_custom_minimum_size({22, 22});
  compass->set_v_size_flags(engine::ui::SizeShrinkCenter);
  auto dl = OceanUI::label("", 15, OceanUI::PAPER, true);
  dl->set_h_size_flags(engine::ui::SizeExpandFill);
  distance_label = head->add_child(std::move(dl));

  auto slider = std::make_unique<engine::ui::HSlider>("ViewDistance");
  slider->set_min(80);
  slider->set_max(140);
  slider->set_step(1);
  slider->set_custom_minimum_size({0, 36});
  slider->set_h_size_flags(engine::ui::SizeExpandFill);
  slider->set_focus_mode(engine::ui::FocusMode::All);
  slider->set_tooltip_text(
      "Show 80\xE2\x80\x93"
      "140% of the normal camera span. Effects stay on your selected preset.");
  distance_slider = column->add_child(std::move(slider));
  auto* captions = column->add_child(std::make_unique<HBoxContainer>());
  auto close = OceanUI::label("80% \xC2\xB7 CLOSE", 10, OceanUI::MUTED);
  close->set_h_size_flags(engine::ui::SizeExpandFill);
  captions->add_child(std::move(close));
  captions->add_child(OceanUI::label("WIDE \xC2\xB7 140%", 10, OceanUI::MUTED));

  auto* actions = add_child(std::make_unique<HBoxContainer>("Actions"));
  actions->add_theme_constant_override("separation", 8);
  auto hint = OceanUI::label("Wider view \xC2\xB7 more coast on screen", 12, OceanUI::MUTED, true);
  hint->set_h_size_flags(engine::ui::SizeExpandFill);
  hint->set_v_size_flags(engine::ui::SizeShrinkCenter);
  actions->add_child(std::move(hint));
  reset_button = OceanUI::action_button(
      "graphics", "",
      [this] {
        stop_timer();
        apply(GraphicsSettings::set_preset(_settings.preset));
      },
      actions);
  reset_button->set_name("ResetDistance");
  reset_button->set_custom_minimum_size({0, 40});
  reset_button->add_theme_font_size_override("font_size", 12);

  auto err = OceanUI::label("", 13, OceanUI::DANGER, true);
  err->hide();
  save_label = add_child(std::move(err));

  // The slider counts in percent and the settings in fractions, so 115 becomes 1.15. During a drag
  // no timer is started, because the end of the drag commits; other changes, such as key presses,
  // wait for the timer.
  distance_slider->value_changed.connect(this, [this](double value) {
    apply(GraphicsSettings::set_view_distance(value / 100.0, false));
    if (!_dragging) restart_timer();
  });
  distance_slider->drag_started.connect(this, [this] {
    _dragging = true;
    stop_timer();
  });
  distance_slider->drag_ended.connect(this, [this](bool) {
    _dragging = false;
    _commit();
  });
  distance_slider->focus_exited.connect(this, [this] { _commit(); });
  _refresh();
  building_ = false;
}

void GraphicsPanel::stop_timer() {
  if (_commit_timer) _commit_timer->stop();
  _commit_timer.reset();
}

// Each call starts the wait afresh, so a quick run of steps ends in one save. Outside the tree
// there is no timer to be had, and the commit on exit covers that case.
void GraphicsPanel::restart_timer() {
  stop_timer();
  if (!tree()) return;
  _commit_timer = tree()->create_timer(COMMIT_DELAY, false);
  // A strong pointer here would let the timer's own callback keep the timer alive. The comparison
  // ignores a timer that has since been replaced by a newer one.
  std::weak_ptr<engine::SceneTreeTimer> weak = _commit_timer;
  _commit_timer->timeout.connect(this, [this, weak] {
    if (weak.lock() == _commit_timer) _commit();
  });
}

void GraphicsPanel::apply(const GraphicsPreferences& next) {
  // Compared in whole percent: a distance read back from the file that differs
  // only in its last binary digits is the same choice.
  const bool different =
      next.preset != _settings.preset || percent_of(next.view_distance) != percent_of(_settings.view_distance);
  _settings = next;
  // Runs even when nothing differs: pressing the active preset again toggles its button off, and
  // this sets it back on.
  _refresh();
  // Emits a copy, so a handler that leads back into apply() can't change the value other handlers
  // receive.
  if (different && !building_) changed.emit(GraphicsPreferences(_settings));
}

void GraphicsPanel::_refresh() {
  if (!built_) return;
  const std::string& id = _settings.preset;
  const int standard = percent_of(GraphicsSettings::preset_row(id).view_distance);
  const int percent = percent_of(_settings.view_distance);
  // Custom means off the preset's own distance in whole percent. With a standard of 100 and a
  // distance of 1.15 the label reads "115%" and "Custom", and the reset button is enabled and
  // offers 100%.
  const bool custom = percent != standard;
  for (auto& [pid, b] : preset_buttons) b->set_pressed_no_signal(pid == id);
  distance_slider->set_value_no_signal(percent);
  distance_label->set_text(
      format("View distance \xC2\xB7 %d%% \xC2\xB7 %s", percent, custom ? "Custom" : "Preset default"));
  detail_label->set_text(detail_text(id));
  const std::string caption(GraphicsSettings::preset_name(id));
  reset_button->set_text(format("Reset %s \xC2\xB7 %d%%", caption.c_str(), standard));
  reset_button->set_disabled(!custom);
  show_save_error();
}

void GraphicsPanel::show_save_error() {
  if (!save_label) return;
  const std::string& e = GraphicsSettings::last_error();
  save_label->set_text(e);
  save_label->set_visible(!e.empty());
}

void GraphicsPanel::_commit() {
  stop_timer();
  // The result is dropped because the error text, read right after, tells the player about a
  // failure; an empty text hides the label.
  static_cast<void>(GraphicsSettings::save_settings());
  show_save_error();
}

}  // namespace tavrik
