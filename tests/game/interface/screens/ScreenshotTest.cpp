// Screenshots of the kit's widgets, every glyph and the ornaments drawn by the
// GL canvas in a real window (Xvfb in CI), checked by pixel statistics. The
// pictures are written to the build tree for a look by eye.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/core/SceneTree.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/CheckButton.h"
#include "engine/ui/GridContainer.h"
#include "engine/ui/HSlider.h"
#include "engine/ui/PanelContainer.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/GlCanvas.h"
#include "game/interface/GraphicsPanel.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanOrnament.h"
#include "game/interface/OceanUI.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/SystemGlLeaks.h"
#include "tests/support/ScopedUserFolder.h"

namespace tavrik {
namespace {

using engine::Vec2;
using engine::ui::Color;
using engine::ui::Rect;

const Color BACKGROUND = Color::hex(0x0a2230);

using tavrik_test::Picture;

// The result is the complement of share_near, so it counts the pixels something was drawn on. If
// 30% of the rectangle is within 0.03 of the background, this returns 0.7.
double share_not_background(const Picture& pic, const Rect& r) { return 1.0 - pic.share_near(r, BACKGROUND, 0.03f); }
void save(const Picture& pic, const std::string& name) { pic.save_png(tavrik_test::screenshot_dir(""), name); }

// GTEST_SKIP in SetUp also keeps the test body from running, so shoot is not reached without a
// display.
struct Screens : ::testing::Test {
  void SetUp() override {
    if (!engine::DesktopLoop::display_available()) GTEST_SKIP() << "no display";
    pin_loaded_libraries();
  }
  // Draws the tree's UI once and reads the picture back.
  Picture shoot(engine::SceneTree& tree, engine::ui::UiWindow& window, engine::ui::GlCanvas* out_canvas_stats = nullptr,
                int* draw_calls = nullptr) {
    (void)out_canvas_stats;
    // The screen has the same size as the window each test sets, so a control's global_rect() can
    // be used directly as a pixel rectangle in the picture.
    tavrik_test::UiScreen screen(tree, 1280, 720);
    if (!screen.open()) {
      // ASSERT macros need a void function, so a failure is recorded here and an empty Picture
      // returned. Callers must test px.empty() before they take statistics.
      ADD_FAILURE() << screen.loop().last_error();
      return {};
    }
    std::string error;
    if (!screen.init_canvas(&error)) {
      ADD_FAILURE() << error;
      return {};
    }
    // A missing font fails the test but does not stop it, so there is still a picture to look at.
    EXPECT_TRUE(screen.load_font(&error)) << error;
    // The layout has to be settled before drawing, because the tests read control rectangles after
    // this call and compare them with the pixels drawn here.
    window.layout_now();
    return screen.draw(window, BACKGROUND, draw_calls);
  }
};

TEST_F(Screens, KitWidgetsOrnamentAndText) {
  // The tree is declared before the window that refers to it, so it is destroyed after the window.
  engine::SceneTree tree;
  engine::ui::UiWindow window(tree);
  window.set_window_size(1280, 720);
  auto root = std::make_unique<engine::ui::Control>("Root");
  root->set_theme(OceanUI::ocean_theme());
  root->set_anchors_and_offsets_full_rect();
  auto* card = root->add_child(std::make_unique<engine::ui::PanelContainer>("Card"));
  card->set_position({40, 40});
  card->set_size({560, 600});
  // The ornament goes in before the column, which makes it child 0 of the card. The edge and
  // compass checks below find it by that index.
  OceanUI::ornament(card, "hero");
  auto* col = card->add_child(std::make_unique<engine::ui::VBoxContainer>());
  // This label must stay the first child of the column, since the text check below takes
  // col->child(0) as the title.
  col->add_child(
      OceanUI::label("TAVRIKON \xE2\x80\x9C"
                     "tide\xE2\x80\x9D \xE2\x80\x99 \xE2\x86\x92 \xC2\xB7 \xE2\x97\x86 \xE2\x9C\x93 \xC3\x97 "
                     "\xE2\x80\xA6 \xE2\x80\xA2 \xE2\x80\x94 \xE2\x80\x93 \xE2\x80\xBA \xEE\x80\x80",
                     30, OceanUI::PAPER));
  // The names are what find_child_as uses below to get the two buttons back from the finished
  // tree.
  OceanUI::accent_button("DIVE IN", nullptr, col)->set_name("Accent");
  OceanUI::action_button("den", "ZIDUZ ADE", nullptr, col)->set_name("Action");
  auto bar = OceanUI::meter(OceanUI::GOLD);
  bar->set_value(60);
  // The value is set before this move, as bar is null afterwards.
  col->add_child(std::move(bar));
  auto* slider = col->add_child(std::make_unique<engine::ui::HSlider>());
  slider->set_value(40);
  slider->set_custom_minimum_size({0, 36});
  auto* sw = col->add_child(std::make_unique<engine::ui::CheckButton>("Auto bite"));
  sw->set_pressed_no_signal(true);
  OceanUI::section_heading("graphics", "GRAPHICS", col);
  // The tree owns the whole page from here on and root is null, so later checks use the raw
  // pointers card and col or look controls up by name.
  tree.root()->add_child(std::move(root));
  int calls = 0;
  const Picture pic = shoot(tree, window, nullptr, &calls);
  // An empty picture means shoot has already recorded the failure.
  if (pic.px.empty()) return;
  save(pic, "kit.png");
  auto* accent = tree.root()->find_child_as<engine::ui::Control>("Accent");
  auto* action = tree.root()->find_child_as<engine::ui::Control>("Action");
  // Taking 6 px off every side leaves out the button's border. The caption still covers part of
  // the rest, so only half of it has to be gold.
  const Rect ar = accent->global_rect().grown(-6);
  EXPECT_GT(pic.share_near(ar, OceanUI::GOLD), 0.5) << "the accent button is gold";
  const Rect br = action->global_rect();
  EXPECT_GT(pic.share_near({br.x + 4, br.y + 4, br.w - 8, br.h - 8}, Color::hex(0x133646)), 0.5);
  // The action button's icon sits at 14..36 px in teal.
  EXPECT_GT(pic.share_near({br.x + 14, br.y + 15, 22, 22}, OceanUI::TEAL, 0.2f), 0.05);
  // Text drew light pixels in the first line.
  const Rect title = dynamic_cast<engine::ui::Control*>(col->child(0))->global_rect();
  // Letters cover little of their line, so 2% of near-paper pixels is enough to show that text was
  // drawn.
  EXPECT_GT(pic.share_near(title, OceanUI::PAPER, 0.25f), 0.02);
  // The hero ornament's top-left edge line in teal (the panel places it in its content rect).
  const Rect orn = dynamic_cast<engine::ui::Control*>(card->child(0))->global_rect();
  EXPECT_GT(pic.share_near({orn.x + 4, orn.y, 80, 2}, OceanUI::TEAL, 0.35f), 0.5);
  // Its compass rose is faint: present, but far from the full tint.
  EXPECT_GT(share_not_background(pic, {orn.x + orn.w * 0.8 - 4, orn.y + orn.h * 0.63 - orn.h * 0.3 - 2, 8, 8}), 0.0);
  // Outside the card the window keeps its background.
  EXPECT_GT(pic.share_near({700, 40, 500, 600}, BACKGROUND, 0.03f), 0.99);
  EXPECT_LE(calls, 8) << "the page batches into a handful of draw calls";
}

TEST_F(Screens, EveryGlyph) {
  engine::SceneTree tree;
  engine::ui::UiWindow window(tree);
  window.set_window_size(1280, 720);
  const char* kinds[] = {
      "shark",        "bolt",   "boost",       "heart", "lantern_heart", "food",       "bite",      "speed",
      "dredger_fins", "jump",   "pause",       "play",  "back",          "close",      "restart",   "map",
      "compass",      "gem",    "coins",       "den",   "training",      "gear",       "mission",   "help",
      "crew",         "versus", "lock",        "globe", "armor",         "foam_gills", "glow_lure", "baron_shell",
      "treasure",     "boat",   "bird",        "orbit", "cloud",         "low",        "medium",    "high",
      "ultra",        "sound",  "unknown_kind"};
  auto root = std::make_unique<engine::ui::Control>("Root");
  root->set_anchors_and_offsets_full_rect();
  std::vector<OceanHUDGlyph*> glyphs;
  int i = 0;
  for (const char* k : kinds) {
    auto g = std::make_unique<OceanHUDGlyph>();
    g->set_kind(k);
    g->set_tint(OceanUI::TEAL);
    // Indices 4, 9, 14 and so on are drawn illustrated, for example "lantern_heart" and "jump".
    // Inserting a kind in the list shifts which ones get this style.
    g->set_illustrated(i % 5 == 4);
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address.
    if (std::string(k) == "boost") g->set_amount(0.6);
    // Eleven columns at a pitch of 112 end at 20 + 10 * 112 + 96 = 1236, inside the 1280 px
    // window. Squares of 96 leave 16 px gaps, which the margin check below relies on. Index 42
    // lands in column 9, row 3, at (1028, 356).
    const int column = i % 11, row = i / 11;
    g->set_position({20.0 + column * 112.0, 20.0 + row * 112.0});
    g->set_size({96, 96});
    // The pointers are kept in the order of kinds, so kinds[k] names the right glyph in a failure
    // message.
    glyphs.push_back(root->add_child(std::move(g)));
    ++i;
  }
  tree.root()->add_child(std::move(root));
  const Picture pic = shoot(tree, window);
  if (pic.px.empty()) return;
  save(pic, "glyphs.png");
  for (size_t k = 0; k < glyphs.size(); ++k) {
    const Rect r = glyphs[k]->global_rect();
    const double ink = share_not_background(pic, r);
    // Of the 9216 pixels in a square, more than about 368 must be inked. This holds for
    // "unknown_kind" too, so an unrecognised name must still draw something.
    EXPECT_GT(ink, 0.04) << kinds[k] << " drew too little";
    EXPECT_LT(ink, 0.9) << kinds[k] << " filled its whole square";
    // The picture keeps inside its square: the margins around it stay clear.
    EXPECT_GT(pic.share_near({r.x - 8, r.y - 8, r.w + 16, 6}, BACKGROUND, 0.03f), 0.98) << kinds[k];
  }
}

TEST_F(Screens, GraphicsPanel) {
  // Declared outside the inner block, the folder outlives the panel and the final settings reset.
  engine::testing::ScopedUserFolder user("tavrik_panel_shot");
  const std::filesystem::path dir = user.path();
  GraphicsSettings::_reset_for_tests();
  GraphicsSettings::set_view_distance(1.07, false);  // custom: reset enabled
  {
    engine::SceneTree tree;
    engine::ui::UiWindow window(tree);
    window.set_window_size(1280, 720);
    auto root = std::make_unique<engine::ui::Control>("Root");
    root->set_theme(OceanUI::ocean_theme());
    root->set_anchors_and_offsets_full_rect();
    auto* card = root->add_child(std::make_unique<engine::ui::PanelContainer>("Card"));
    card->set_position({40, 40});
    card->set_size({620, 560});
    auto* panel = card->add_child(std::make_unique<GraphicsPanel>());
    tree.root()->add_child(std::move(root));
    const Picture pic = shoot(tree, window);
    // This wraps the checks instead of returning early, so the reset at the end of the test runs
    // even when the shot failed.
    if (!pic.px.empty()) {
      save(pic, "graphics_panel.png");
      const Rect high = panel->preset_buttons.at("high")->global_rect();
      const Rect low = panel->preset_buttons.at("low")->global_rect();
      // The selected preset wears the gold top edge, the others the dimmed teal one.
      EXPECT_GT(pic.share_near({high.x + 6, high.y, high.w - 12, 2}, OceanUI::GOLD, 0.1f), 0.8);
      EXPECT_GT(pic.share_near({low.x + 6, low.y, low.w - 12, 2}, OceanUI::TEAL.darkened(0.5f), 0.1f), 0.8);
      // This strip lies just under the 2 px top edge, from 4 to 8 px down, and tests the button's
      // fill instead of its border.
      EXPECT_GT(pic.share_near({low.x + 6, low.y + 4, low.w - 12, 4}, Color::hex(0x102c3a), 0.04f), 0.5);
      // Each preset's quality-bar badge sits centred 8 px below the top, above the caption.
      for (const auto& [id, b] : panel->preset_buttons) {
        const Rect r = b->global_rect();
        // The probe is a 34 px square around the button's middle: for x = 100 and width 140 it
        // spans 153 to 187. The rim must cover more than 115 of its 1156 pixels, the teal bars
        // more than 17.
        EXPECT_GT(pic.share_near({r.x + r.w / 2 - 17, r.y + 8, 34, 34}, OceanHUDGlyph::BADGE_RIM, 0.04f), 0.1) << id;
        EXPECT_GT(pic.share_near({r.x + r.w / 2 - 17, r.y + 8, 34, 34}, OceanUI::TEAL, 0.15f), 0.015) << id;
      }
      // A custom distance enables the reset button (its plain box, not the disabled one).
      const Rect reset = panel->reset_button->global_rect();
      EXPECT_GT(pic.share_near({reset.x + 40, reset.y + 4, 20, reset.h - 8}, Color::hex(0x133646), 0.04f), 0.3);
      // The caption is expected to give 100%, not the 1.07 set above.
      EXPECT_EQ(panel->reset_button->text(), "Reset High \xC2\xB7 100%");
    }
  }
  // The settings are static and outlive the test, so the custom distance must not carry over into
  // the next one.
  GraphicsSettings::_reset_for_tests();
}

}  // namespace
}  // namespace tavrik
