// The hunt screen headless at every size of the table: the real shell dives
// into a real hunt with a lobby overlay and the cloud-save node beside it,
// the first toast and the first tip showing; the HUD's cards, the overlay's
// toggle and the cloud-save button must not overlap, and every text must fit
// its rectangle, also with the pause dialog and with the lobby card open.
// Texts are measured with the game's own font, and the frame is drawn on the
// recording canvas, where every drawn text must stay inside the window.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/shell/Boot.h"
#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "engine/ui/RecordingCanvas.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/FreeTypeFont.h"
#include "game/interface/HudLayout.h"
#include "game/view/GraphicsSettings.h"
#include "tests/game/shell/layout/HuntScreen.h"
#include "tests/support/ScopedUserFolder.h"

namespace tavrik::layouttest {
namespace {

struct HuntLayout : ::testing::TestWithParam<std::tuple<WindowSize, Panel>> {
  engine::testing::ScopedUserFolder user{"tavrik_hunt_layout"};
  engine::ManualClock clock;
  std::unique_ptr<engine::SceneTree> tree;
  std::unique_ptr<engine::ui::UiWindow> window;
  std::shared_ptr<engine::ui::FreeTypeFont> font;

  void SetUp() override {
    GraphicsSettings::_reset_for_tests();
    engine::OS::get().reset();
    std::string error;
    font = engine::ui::FreeTypeFont::load_default(&error);
    ASSERT_TRUE(font) << error;
    engine::ui::Font::set_default(font);
    tree = std::make_unique<engine::SceneTree>(&clock);
    window = std::make_unique<engine::ui::UiWindow>(*tree);
  }
  void TearDown() override {
    if (tree) {
      tree->set_current_scene(nullptr);
      tree->step_frame(0.0);
    }
    window.reset();
    tree.reset();
    engine::Node::flush_orphan_frees();
    engine::ui::Font::set_default(nullptr);
    engine::OS::get().reset();
    GraphicsSettings::_reset_for_tests();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      tree->step_frame(1.0 / 60.0);
      window->layout_now();
    }
  }
  // Overlapping controls, texts that do not fit, and texts drawn outside
  // the window, each as a failure naming the screen.
  void check(const std::string& where, const VoyageHUD& hud) {
    for (const std::string& o : overlaps(screen_controls(*tree, hud))) ADD_FAILURE() << where << ": " << o;
    for (const std::string& t : unfit_texts(*tree, window->canvas_rect())) ADD_FAILURE() << where << ": " << t;
    engine::ui::RecordingCanvas canvas;
    window->draw(canvas);
    // A text that a scroll area clips away is not seen; what shows of the
    // others must lie inside the window.
    const Rect bounds = window->canvas_rect().grown(0.5);
    std::vector<Rect> clips{window->canvas_rect().grown(1e6)};
    for (const engine::ui::DrawCommand& c : canvas.commands()) {
      if (c.type == engine::ui::DrawCommand::Type::PushClip) {
        const engine::Vec2 a = c.transform.apply(c.rect.position()), e = c.transform.apply(c.rect.end());
        clips.push_back(clips.back().intersection({a, e - a}));
      } else if (c.type == engine::ui::DrawCommand::Type::PopClip) {
        if (clips.size() > 1) clips.pop_back();
      } else if (c.type == engine::ui::DrawCommand::Type::Text) {
        const engine::Vec2 at = c.transform.apply(c.center);
        const double k = c.scale();
        const Rect r{at.x, at.y - font->ascent(c.font_size) * k, font->measure(c.text, c.font_size) * k,
                     font->line_height(c.font_size) * k};
        const Rect seen = r.intersection(clips.back());
        if (seen.has_area()) {
          EXPECT_TRUE(encloses(bounds, seen)) << where << ": \"" << c.text << "\" is drawn outside the window";
        }
      }
    }
  }
};

TEST_P(HuntLayout, CornerControlsCardsAndTextsKeepApart) {
  const auto [size, panel] = GetParam();
  window->set_window_size(size.w, size.h);
  const LobbyOverlay lobby = start_up(*tree, panel);
  ASSERT_TRUE(lobby.open);
  frames(5);
  auto* b = dynamic_cast<Boot*>(tree->current_scene());
  ASSERT_NE(b, nullptr);
  const std::string tag = std::string(size.tag) + " " + panel_tag(panel);
  walk_hunt_screens(
      *tree, *b, [this](int n) { frames(n); }, lobby.open,
      [&](const char* stage, VoyageHUD& hud) { check(stage + (" " + tag), hud); });
}

INSTANTIATE_TEST_SUITE_P(Sizes, HuntLayout,
                         ::testing::Combine(::testing::ValuesIn(WINDOW_SIZES),
                                            ::testing::Values(Panel::Game, Panel::Package)),
                         [](const auto& info) {
                           const WindowSize s = std::get<0>(info.param);
                           return std::string("w") + std::to_string(s.w) + "h" + std::to_string(s.h) + "_" +
                                  panel_tag(std::get<1>(info.param));
                         });

// The rules that keep the cards apart, on their own.
TEST(HudLayoutApart, ScoreColumnNarrowsEvenlyClearOfATopCornerControl) {
  // The cloud-save button as restyled: 190 x 46, 12 from the top, 14 from the right.
  auto cloud = [](double w) { return std::vector<Rect>{{w - 204, 12, 190, 46}}; };
  const HudFrameLayout small = HudLayout::frame({640, 360}, cloud(640));
  EXPECT_EQ(small.score, Rect(208, 45, 224, 98)) << "248 wide before; its centre stays";
  EXPECT_EQ(small.vitals, Rect(20, 72, 166, 84));
  EXPECT_EQ(small.feast, Rect(454, 72, 166, 76)) << "below the button already";
  // Wide enough, nothing changes.
  EXPECT_EQ(HudLayout::frame({1280, 720}, cloud(1280)).score, HudLayout::frame({1280, 720}).score);
  // A corner control reaching down into a side card moves the card under it.
  const HudFrameLayout tall = HudLayout::frame({1280, 720}, {{12, 12, 100, 70}});
  EXPECT_EQ(tall.vitals, Rect(20, 86, 216, 84));
}

TEST(HudLayoutApart, StackedCardsMoveApartWithinTheirBand) {
  struct Case {
    const char* what;
    std::vector<Rect> before;
    double ceiling, floor;
    std::vector<Rect> after;
  };
  const Case cases[] = {
      {"apart already", {{0, 162, 100, 48}, {0, 220, 100, 52}}, 160, 300, {{0, 162, 100, 48}, {0, 220, 100, 52}}},
      {"the lower card moves down",
       {{0, 162, 100, 48}, {0, 203, 100, 58}},
       160,
       300,
       {{0, 162, 100, 48}, {0, 214, 100, 58}}},
      {"held by the floor, the upper card rises for the rest",
       {{0, 162, 100, 48}, {0, 203, 100, 60}},
       150,
       266,
       {{0, 154, 100, 48}, {0, 206, 100, 60}}},
      {"three cards: the middle one is pushed down, then all rise as the floor asks",
       {{0, 170, 100, 85}, {0, 258, 100, 48}, {0, 293, 100, 56}},
       152,
       359,
       {{0, 162, 100, 85}, {0, 251, 100, 48}, {0, 303, 100, 56}}},
      {"no room: the top card stops at the ceiling",
       {{0, 100, 100, 80}, {0, 150, 100, 80}},
       100,
       200,
       {{0, 100, 100, 80}, {0, 120, 100, 80}}},
      {"side by side they do not meet",
       {{0, 162, 100, 48}, {120, 170, 100, 48}},
       0,
       400,
       {{0, 162, 100, 48}, {120, 170, 100, 48}}},
  };
  for (const Case& c : cases) {
    std::vector<Rect> cards = c.before;
    std::vector<Rect*> band;
    band.reserve(cards.size());
    for (Rect& r : cards) band.push_back(&r);
    HudLayout::stack_in_band(band, c.ceiling, c.floor);
    for (size_t i = 0; i < cards.size(); ++i)
      EXPECT_EQ(text_of(cards[i]), text_of(c.after[i])) << c.what << ", card " << i;
  }
}

}  // namespace
}  // namespace tavrik::layouttest
