/*
 * Drives the graphics panel in a scene tree without a display, over a file system that counts
 * operations and can be told to fail. The tests watch two results: the preferences the panel
 * emits, which follow each change at once, and the saves it makes. Slider steps are saved once
 * they have paused for 0.3 s, while a preset, a reset, lost focus, the end of a drag or closing
 * the panel saves without that wait. The settings are shared static state, so the fixture resets
 * them before and after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/data/FileSystem.h"
#include "engine/ui/UiWindow.h"
#include "game/interface/GraphicsPanel.h"
#include "game/interface/OceanUI.h"
#include "tests/support/ScopedUserFolder.h"

namespace tavrik {
namespace {

using engine::FaultyFileSystem;
using Op = FaultyFileSystem::Op;

struct PanelFixture : ::testing::Test {
  // Declared first: the user folder outlasts whatever writes to it.
  engine::testing::ScopedUserFolder user{"tavrik_panel"};
  std::filesystem::path dir;
  FaultyFileSystem fs;
  // Members are destroyed in reverse order, so this goes before the file system it refers to;
  // likewise the window goes before the tree, and the tree before its clock.
  engine::ScopedFileSystem scoped{fs};
  engine::ManualClock clock;
  engine::SceneTree tree{&clock};
  engine::ui::UiWindow window{tree};
  GraphicsPanel* panel = nullptr;
  std::vector<GraphicsPreferences> emitted;

  PanelFixture() {
    dir = user.path();
    GraphicsSettings::_reset_for_tests();
    window.set_window_size(1280, 720);
  }
  // Runs before the members are destroyed, so the user folder and the file system are still in
  // place.
  ~PanelFixture() override { GraphicsSettings::_reset_for_tests(); }
  void open() {
    auto root = std::make_unique<engine::ui::Control>();
    root->set_theme(OceanUI::ocean_theme());
    root->set_size({600, 600});
    auto* p = root->add_child(std::make_unique<GraphicsPanel>());
    // Connected before the panel enters the tree, so anything emitted while it builds is recorded
    // as well.
    p->changed.connect([this](const GraphicsPreferences& s) { emitted.push_back(s); });
    tree.root()->add_child(std::move(root));
    // The tree owns the panel; this pointer dangles once the panel's parent has been freed.
    panel = p;
    window.layout_now();
    // Comes last, so file work done while building never counts as a save.
    fs.reset_counts();
  }
  // A save puts its file in place with one rename, so renames count completed saves.
  int writes() const { return fs.count(Op::Rename); }
  void wait(double seconds) {
    // The small margin keeps the rounding of repeated 0.05 sums from adding a frame: 0.2 takes
    // four frames and 0.15 takes three.
    for (double t = 0; t < seconds - 1e-9; t += 0.05) tree.step_frame(0.05);
  }
};

TEST_F(PanelFixture, BuildShowsTheStoredChoiceWithoutEmitting) {
  open();
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(panel->name(), "GraphicsControls");
  EXPECT_TRUE(panel->preset_buttons.at("high")->is_pressed());
  EXPECT_FALSE(panel->preset_buttons.at("low")->is_pressed());
  EXPECT_EQ(panel->preset_buttons.at("ultra")->name(), "PresetUltra");
  EXPECT_DOUBLE_EQ(panel->distance_slider->value(), 100);
  EXPECT_EQ(panel->distance_slider->name(), "ViewDistance");
  EXPECT_EQ(panel->distance_label->text(), "View distance \xC2\xB7 100% \xC2\xB7 Preset default");
  EXPECT_EQ(panel->reset_button->text(), "Reset High \xC2\xB7 100%");
  EXPECT_TRUE(panel->reset_button->is_disabled());
  EXPECT_FALSE(panel->save_label->is_visible());
  EXPECT_EQ(panel->detail_label->text(), "Full water detail and cosmetic effects.");
}

TEST_F(PanelFixture, PresetPressesWriteAtOnceAndTheSelectedOneAtDefaultDoesNothing) {
  open();
  panel->preset_buttons.at("high")->press();
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(writes(), 0);
  // Pressing the selected preset must not toggle it off.
  EXPECT_TRUE(panel->preset_buttons.at("high")->is_pressed());
  panel->preset_buttons.at("ultra")->press();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].preset, "ultra");
  EXPECT_DOUBLE_EQ(emitted[0].view_distance, 1.15);
  EXPECT_EQ(writes(), 1);
  // In doubles 1.15 times 100 falls just under 115, so the percent has to be rounded; cutting it
  // off would show 114.
  EXPECT_DOUBLE_EQ(panel->distance_slider->value(), 115);
  EXPECT_TRUE(panel->preset_buttons.at("ultra")->is_pressed());
  EXPECT_FALSE(panel->preset_buttons.at("high")->is_pressed());
}

TEST_F(PanelFixture, KeyStepsEmitEachAndWriteOnceAfterTheyStop) {
  open();
  panel->distance_slider->set_value(101);
  wait(0.2);
  panel->distance_slider->set_value(102);
  wait(0.2);
  // 0.4 s have passed since the first step but only 0.2 s since the second, so each step restarts
  // the delay. The next 0.15 s take it past 0.3.
  EXPECT_EQ(writes(), 0);
  EXPECT_EQ(emitted.size(), 2u);
  EXPECT_EQ(panel->distance_label->text(), "View distance \xC2\xB7 102% \xC2\xB7 Custom");
  EXPECT_FALSE(panel->reset_button->is_disabled());
  wait(0.15);
  EXPECT_EQ(writes(), 1);
  wait(1.0);
  EXPECT_EQ(writes(), 1);
  // The selected preset while custom works as reset.
  panel->preset_buttons.at("high")->press();
  EXPECT_EQ(emitted.back().view_distance, 1.0);
  EXPECT_EQ(writes(), 2);
  EXPECT_TRUE(panel->reset_button->is_disabled());
}

TEST_F(PanelFixture, ResetWritesAtOnceAndLosingFocusCommitsAPendingStep) {
  open();
  auto* s = panel->distance_slider;
  // The slider must hold the focus first, or releasing it below would be no loss of focus.
  s->grab_focus();
  s->set_value(101);  // one step off the default: custom, reset offered
  EXPECT_EQ(panel->reset_button->text(), "Reset High \xC2\xB7 100%");
  EXPECT_FALSE(panel->reset_button->is_disabled());
  s->set_value(100);  // back onto the default
  EXPECT_EQ(panel->distance_label->text(), "View distance \xC2\xB7 100% \xC2\xB7 Preset default");
  EXPECT_TRUE(panel->reset_button->is_disabled());
  s->set_value(96);
  EXPECT_EQ(writes(), 0);
  s->release_focus();  // before the 0.3 s are up
  EXPECT_EQ(writes(), 1);
  wait(1.0);
  EXPECT_EQ(writes(), 1);
  // The three emissions are 101, 100 and 96; the save itself emits nothing.
  EXPECT_EQ(emitted.size(), 3u);
  panel->reset_button->press();
  EXPECT_EQ(writes(), 2);
  ASSERT_EQ(emitted.size(), 4u);
  EXPECT_EQ(emitted.back().preset, "high");
  EXPECT_DOUBLE_EQ(emitted.back().view_distance, 1.0);
  EXPECT_DOUBLE_EQ(s->value(), 100);
  EXPECT_TRUE(panel->reset_button->is_disabled());
}

TEST_F(PanelFixture, ADragEmitsEveryValueAndWritesOnceAtItsEnd) {
  open();
  auto* s = panel->distance_slider;
  s->drag_started.emit();
  for (int v = 101; v <= 130; ++v) {
    s->set_value(v);
    wait(0.1);
  }
  EXPECT_EQ(emitted.size(), 30u);
  EXPECT_EQ(writes(), 0);
  // The save has to come from this signal, as no frame runs between it and the check.
  s->drag_ended.emit(true);
  EXPECT_EQ(writes(), 1);
  EXPECT_DOUBLE_EQ(GraphicsSettings::load_settings().view_distance, 1.3);
  wait(1.0);
  EXPECT_EQ(writes(), 1);
}

TEST_F(PanelFixture, ClosingWithinTheDelayStillWrites) {
  open();
  panel->distance_slider->set_value(120);
  wait(0.1);
  panel->parent()->queue_free();
  // This frame carries out the queued free. Only 0.11 s have passed since the step, so the save
  // comes from closing and not from the delay.
  tree.step_frame(0.01);
  EXPECT_EQ(writes(), 1);
  wait(1.0);
  EXPECT_EQ(writes(), 1);
}

TEST_F(PanelFixture, FailedWriteShowsTheMessageUntilAWriteSucceeds) {
  open();
  fs.fail(Op::Open, "tavrik_graphics");
  panel->preset_buttons.at("low")->press();
  EXPECT_EQ(emitted.size(), 1u);  // the change still applies
  EXPECT_TRUE(panel->save_label->is_visible());
  EXPECT_EQ(panel->save_label->text(), "Graphics apply now, but could not be saved on this device.");
  EXPECT_EQ(panel->save_label->font_color(), OceanUI::DANGER);
  fs.clear_faults();
  panel->distance_slider->set_value(90);
  // Commits the pending step directly instead of waiting out the delay; the save that succeeds
  // hides the message.
  panel->_commit();
  EXPECT_FALSE(panel->save_label->is_visible());
}

TEST_F(PanelFixture, DistancesCompareInWholePercentSoARoundTripNeverWrites) {
  panel = nullptr;
  // Set before open(), so the panel builds from ultra and any save made here is cleared from the
  // count.
  GraphicsSettings::set_preset("ultra");
  open();
  // The copy holds the distance as it came back from the file, a hair off 1.15.
  panel->_settings.view_distance = std::nextafter(1.15, 2.0);
  // Sends the value the slider already shows. Both distances are 115 in whole percent, so the tiny
  // difference must not count as a change.
  panel->distance_slider->value_changed.emit(115);
  wait(1.0);
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(writes(), 0);
  EXPECT_EQ(GraphicsPanel::percent_of(0.85), 85);
}

}  // namespace
}  // namespace tavrik
