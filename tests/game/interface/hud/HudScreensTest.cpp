// Screenshots of the HUD with full data and of every dialog, at 1280 x 720
// and 640 x 360, drawn by the GL canvas in a real window (Xvfb in CI) and
// checked by pixel statistics and by the placed rectangles (cards apart, text
// inside its card). The pictures go to the build tree's screenshots/hud.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/ui/Font.h"
#include "engine/ui/ScrollContainer.h"
#include "engine/ui/gl/GlCanvas.h"
#include "game/interface/OceanUI.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "tests/game/interface/hud/HudFixture.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/SystemGlLeaks.h"

namespace tavrik::hudtest {
namespace {

using engine::Json;
using engine::ui::Color;
using engine::ui::Rect;

const Color BACKGROUND = Color::hex(0x0a2230);

using tavrik_test::Picture;

// Share of pixels that are clearly brighter than the card behind (text, glyphs).
double share_bright(const Picture& pic, const Rect& r) { return pic.share_bright(r, 1.2f); }
void save(const Picture& pic, const std::string& name) { pic.save_png(tavrik_test::screenshot_dir("hud"), name); }

// Every visible label under n whose rect leaves `bounds` (in canvas units).
void labels_outside(const engine::Node* n, const Rect& bounds, const Rect& clip, std::vector<std::string>& out) {
  for (const auto& c : n->children()) {
    auto* ctl = dynamic_cast<const engine::ui::Control*>(c.get());
    if (!ctl || !ctl->is_visible()) continue;
    Rect inner = clip;
    if (auto* scroll = dynamic_cast<const engine::ui::ScrollContainer*>(ctl)) inner = scroll->global_rect();
    if (auto* l = dynamic_cast<const engine::ui::Label*>(ctl); l && !l->text().empty()) {
      const Rect r = l->global_rect();
      // Labels scrolled out of the dialog's scroll area are clipped, not drawn.
      if (r.intersects(inner)) {
        const Rect shown = r.intersection(inner);
        if (shown.x < bounds.x - 0.5 || shown.y < bounds.y - 0.5 || shown.x + shown.w > bounds.x + bounds.w + 0.5 ||
            shown.y + shown.h > bounds.y + bounds.h + 0.5)
          out.push_back(l->text());
      }
    }
    labels_outside(c.get(), bounds, inner, out);
  }
}

struct Shot {
  int w, h;
  const char* suffix;
};
const Shot SIZES[] = {{1280, 720, "1280"}, {640, 360, "640"}};

class HudScreens : public ::testing::TestWithParam<Shot> {
 protected:
  void SetUp() override {
    if (!engine::DesktopLoop::display_available()) GTEST_SKIP() << "no display";
    pin_loaded_libraries();
  }
};

// Builds a HUD through `fill` and draws it once.
Picture shoot(const Shot& size, const std::function<void(HudFixture&)>& fill, int* draw_calls = nullptr) {
  struct Holder : HudFixture {
    Holder(int w, int h) : HudFixture(w, h) {}
    void TestBody() override {}
  } f(size.w, size.h);
  tavrik_test::UiScreen screen(f.tree, size.w, size.h);
  if (!screen.open()) {
    ADD_FAILURE() << screen.loop().last_error();
    return {};
  }
  std::string error;
  if (!screen.init_canvas(&error)) {
    ADD_FAILURE() << error;
    return {};
  }
  EXPECT_TRUE(screen.load_font(&error)) << error;
  f.window.layout_now();
  fill(f);
  f.frame();
  f.window.layout_now();
  Picture pic = screen.draw(f.window, BACKGROUND, draw_calls);
  // The checks on the tree run while the HUD still exists.
  if (!pic.px.empty()) {
    std::vector<std::string> outside;
    VoyageHUD* hud = f.hud;
    if (hud->modal) {
      labels_outside(hud->_dialog_panel, hud->_dialog_panel->global_rect(), hud->modal->global_rect(), outside);
      EXPECT_TRUE(outside.empty()) << "text outside the dialog panel: " << (outside.empty() ? "" : outside[0]);
    } else {
      const engine::ui::Control* cards[] = {hud->_top,       hud->_place,       hud->_rush_card,    hud->_mission,
                                            hud->controls,   hud->_actions,     hud->_hint,         hud->_toast_box,
                                            hud->_boss_card, hud->_manual_bite, hud->_online_notice};
      std::vector<const engine::ui::Control*> shown;
      for (auto* c : cards)
        if (c->is_visible()) shown.push_back(c);
      for (auto* c : shown) {
        const Rect r = c->global_rect();
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= size.w && r.y + r.h <= size.h) << c->name() << " off screen";
        labels_outside(c, r, Rect(0, 0, size.w, size.h), outside);
        EXPECT_TRUE(outside.empty()) << c->name() << ": " << (outside.empty() ? "" : outside[0]);
        outside.clear();
      }
      // The toast may lie over the play area's cards by design; the rest never overlap.
      for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
          if (shown[i] == hud->_toast_box || shown[j] == hud->_toast_box) continue;
          EXPECT_FALSE(shown[i]->global_rect().intersects(shown[j]->global_rect()))
              << shown[i]->name() << " overlaps " << shown[j]->name();
        }
    }
  }
  return pic;
}

const CoastData& coast() {
  static const CoastData c;
  return c;
}

void full_hud(HudFixture& f) {
  RegionRow region;
  region.name = "Kelp Gate";
  region.threat_level = 2;
  region.difficulty = "wild";
  SharkController s;
  s.health = 62;
  s.hunger = 18;
  s.energy = 45;
  s.growth = 7;
  s.distance_swum = 40;
  s.position.y = -8.4;
  f.hud->refresh(s, &region, 18450, 3, "Eat twelve · 7 / 12", "Sardines are in reach", 3.2);
  f.hud->refresh_voyage(
      Json{{"frenzy", 64},
           {"max_frenzy", 100},
           {"combo_left", 2.5},
           {"earned", 35},
           {"coins", 1280},
           {"hunger", 18},
           {"max_hunger", 100},
           {"settings", Json{{"auto_bite", false}, {"hints", true}}},
           {"missions",
            Json::array({Json{{"title", "First feast"}, {"claimed", true}},
                         Json{{"title", "Eat twelve fish"}, {"progress", 7}, {"target", 12}, {"reward", 40}}})}});
  f.hud->set_depths(Json{
      {"boss",
       Json{{"name", "The Tide Baron"}, {"health", 70}, {"max_health", 120}, {"phase", 2}, {"instruction", "DODGE"}}}});
  f.hud->toast("Sunken bell sighted \xC2\xB7 +250 points", 3.0);
}

TEST_P(HudScreens, FullHud) {
  const Shot s = GetParam();
  int calls = 0;
  const Picture pic = shoot(s, full_hud, &calls);
  if (pic.px.empty()) return;
  save(pic, std::string("hud_") + s.suffix + ".png");
  std::printf("HUD draw calls on the GL canvas at %dx%d: %d\n", s.w, s.h, calls);
  const double k = double(pic.w) / s.w;
  // The vitals card carries bright bars and numbers; the play area stays clear.
  EXPECT_GT(share_bright(pic, {20 * k, 80 * k, 150 * k, 60 * k}), 0.02);
  EXPECT_GT(pic.share_near({10 * k, s.h * 0.6 * k, 40 * k, 30 * k}, BACKGROUND, 0.03f), 0.95);
  // The boost button is a filled circle of its own colour.
  const double bx = (s.w - 124 + 52) * k, by = (s.h - 140 + 20) * k;
  EXPECT_GT(pic.share_near({bx - 30 * k, by + 5 * k, 12 * k, 12 * k}, Color::hex(0x102f40), 0.06f), 0.5);
  // The toast's gold text.
  EXPECT_GT(pic.share_near({(s.w / 2.0 - 150) * k, (s.h < 440 ? 162 : 258) * k, 300 * k, 48 * k}, OceanUI::GOLD, 0.2f),
            0.01);
}

struct DialogCase {
  const char* name;
  std::function<void(HudFixture&)> open;
};

const DialogCase DIALOGS[] = {
    {"pause",
     [](HudFixture& f) {
       f.hud->show_pause(Json{{"sound", true}}, "Voyage cached. The Account save control shows cloud sync status.");
     }},
    {"controls", [](HudFixture& f) { f.hud->show_controls(); }},
    {"contracts",
     [](HudFixture& f) {
       MissionStatusRow a;
       a.title = "First feast";
       a.description = "Eat your first meal.";
       a.target = 1;
       a.progress = 1;
       a.claimed = true;
       a.reward = 20;
       MissionStatusRow b;
       b.title = "Eat twelve fish";
       b.metric = "meals";
       b.target = 12;
       b.progress = 7;
       b.active = true;
       b.reward = 40;
       f.hud->show_missions({a, b}, 1280);
     }},
    {"expedition",
     [](HudFixture& f) {
       f.hud->show_expedition(Json{{"tracked", ""}});
     }},
    {"guide", [](HudFixture& f) { f.hud->show_guide(coast(), 6.0, {coast().species.front().id}); }},
    // Scrolled to the first cards, so the shot shows their pictures.
    {"guide_cards",
     [](HudFixture& f) {
       f.hud->show_guide(coast(), 6.0, {coast().species.front().id});
       f.window.layout_now();
       f.hud->_dialog_scroll->set_scroll(120);
     }},
    {"wildlife", [](HudFixture& f) { f.hud->show_guide(coast(), 6.0, {}, "wildlife"); }},
    {"map",
     [](HudFixture& f) {
       f.hud->show_map(coast(), {20, -4}, {coast().regions.front().id}, {}, {}, {});
     }},
    {"schools",
     [](HudFixture& f) {
       CoastalEcosystem eco;
       ViewerRecord v;
       v.key = "gullwing";
       v.alive = 4;
       eco.viewers = {v};
       f.hud->show_schools(eco);
     }},
    {"death",
     [](HudFixture& f) {
       f.hud->show_death(
           18450, 37, 4,
           Json{{"earned", 35},
                {"coins", 1315},
                {"cause", "Harbour rush"},
                {"missions", Json::array({"first_feast"})},
                {"saved", true},
                {"tip",
                 "Your Shore marks and completed contracts are kept. Upgrade at the Ziduz Ade before the next dive."}});
     }},
};

TEST_P(HudScreens, EveryDialog) {
  const Shot s = GetParam();
  for (const DialogCase& d : DIALOGS) {
    SCOPED_TRACE(d.name);
    Rect panel;
    const Picture pic = shoot(s, [&](HudFixture& f) {
      full_hud(f);
      d.open(f);
      f.window.layout_now();
      panel = f.hud->_dialog_panel->global_rect();
    });
    if (pic.px.empty()) return;
    save(pic, std::string("dialog_") + d.name + "_" + s.suffix + ".png");
    const double k = double(pic.w) / s.w;
    EXPECT_EQ(panel.w, std::fmin(860.0, s.w - 32.0));
    // The card's own colour fills most of a band below its header.
    EXPECT_GT(
        pic.share_near({(panel.x + 2) * k, (panel.y + 4) * k, (panel.w - 4) * k, 10 * k}, Color::hex(0x082532), 0.04f),
        0.5);
    // Text was drawn inside the panel; the shade darkens the HUD around it.
    EXPECT_GT(share_bright(pic, {panel.x * k, panel.y * k, panel.w * k, panel.h * k}), 0.01);
    EXPECT_LT(share_bright(pic, {0, (panel.y + panel.h + 2) * k, double(pic.w), (s.h - panel.y - panel.h - 2) * k}),
              0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HudScreens, ::testing::ValuesIn(SIZES),
                         [](const auto& info) { return std::string(info.param.suffix); });

}  // namespace
}  // namespace tavrik::hudtest
