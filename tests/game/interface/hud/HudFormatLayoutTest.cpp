// Number texts and the layout rules, as pure functions of the canvas size.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "game/interface/HudFormat.h"
#include "game/interface/HudLayout.h"
#include "game/interface/HudPicture.h"

namespace tavrik {
namespace {

TEST(HudFormat, GroupsThousandsAndHoldsNegativesAtZero) {
  // 999 and 1000 sit on either side of the first separator. The two INT64 limits cover the longest
  // grouped number and the floor at zero.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"},          {999, "999"},           {1000, "1,000"}, {1800, "1,800"},
      {12345, "12,345"}, {1000000, "1,000,000"}, {-5, "0"},       {INT64_MAX, "9,223,372,036,854,775,807"},
      {INT64_MIN, "0"}};
  for (const auto& [v, want] : cases) EXPECT_EQ(hud_grouped(v), want) << v;
  // INT64_MIN has no positive counterpart in int64_t, so printing it by negating it first would
  // overflow.
  EXPECT_EQ(hud_int(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(hud_int(-42), "-42");
}

TEST(HudFormat, FixedDecimalsIgnoreTheLocale) {
  // A locale with a decimal comma must not leak into the HUD's texts.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because the next setlocale call may overwrite the string that old points to.
  const std::string saved = old ? old : "C";
  // Where this locale is not installed, setlocale returns null and changes nothing, so the checks
  // below then run under the current locale.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(hud_fixed(7.96, 1), "8.0");
  // 3.25 is exact in binary, so this is a true tie and must round away from zero; rounding half to
  // even would give 3.2. The same goes for -1.25 below.
  EXPECT_EQ(hud_fixed(3.25, 1), "3.3");
  EXPECT_EQ(hud_fixed(0.04, 1), "0.0");
  // The value rounds to zero, and its minus sign must not survive as "-0.0".
  EXPECT_EQ(hud_fixed(-0.04, 1), "0.0");
  EXPECT_EQ(hud_fixed(-1.25, 1), "-1.3");
  EXPECT_EQ(hud_fixed(2.4, 1), "2.4");
  EXPECT_EQ(hud_fixed(12.0, 2), "12.00");
  EXPECT_EQ(hud_fixed(std::nan(""), 1), "0.0");
  EXPECT_EQ(hud_fixed(std::numeric_limits<double>::infinity(), 1), "0.0");
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(hud_trunc(std::nan("")), 0);
  // Converting 1e300 straight to int64_t is undefined behaviour, so large values stop at 9e15,
  // which a double still holds exactly.
  EXPECT_EQ(hud_trunc(1e300), int64_t(9e15));
  EXPECT_EQ(hud_ceil(0.2), 1);
  EXPECT_EQ(hud_trunc(-12.7), -12);
}

TEST(HudLayout, InstrumentWidthAndShortScreenThresholds) {
  struct Case {
    double w, h;
    double iw;
    bool compact;
  } cases[] = {{999, 600, 188, true}, {799, 600, 166, true}, {1000, 600, 216, false}, {1280, 720, 216, false}};
  for (const auto& c : cases) {
    const HudFrameLayout l = HudLayout::frame({c.w, c.h});
    EXPECT_EQ(l.instrument_width, c.iw) << c.w;
    EXPECT_EQ(l.compact, c.compact) << c.w;
    EXPECT_EQ(l.score_font, c.compact ? 29 : 34);
    EXPECT_EQ(l.vitals, engine::ui::Rect(20, 72, c.iw, 84));
    // The feast card mirrors the vitals card: at 1280 wide its left edge is 1280 - 20 - 216 =
    // 1044, which leaves the same margin of 20 on the right.
    EXPECT_EQ(l.feast, engine::ui::Rect(c.w - 20 - c.iw, 72, c.iw, 76));
  }
  // 439 is one below the height where the short-screen rules end. Here the guardian card moves up
  // to y 72 and the score is hidden; at 440 the card sits at 170 with the score visible.
  HudFrameInputs low{1000, 439};
  low.guardian = low.guardian_reported = true;
  HudFrameLayout l = HudLayout::frame(low);
  EXPECT_EQ(l.guardian.y, 72);
  EXPECT_FALSE(l.score_visible);
  EXPECT_EQ(l.toast.y, 162);
  EXPECT_EQ(l.guardian_font, 11);
  EXPECT_EQ(l.guardian.w, 290);  // max(230, pw) on a short screen
  low.height = 440;
  l = HudLayout::frame(low);
  EXPECT_EQ(l.guardian.y, 170);
  EXPECT_TRUE(l.score_visible);
  EXPECT_EQ(l.toast.y, 258);
  EXPECT_EQ(l.guardian_font, 12);
}

TEST(HudLayout, ElementRectsAt1280x720) {
  HudFrameInputs in{1280, 720};
  HudFrameLayout l = HudLayout::frame(in);
  // Centred boxes follow (width - box) / 2, here (1280 - 290) / 2 = 495. The boost button hangs
  // from the bottom right corner with a margin of 20: 1156 + 104 = 1260 and 580 + 120 = 700.
  EXPECT_EQ(l.score, engine::ui::Rect(495, 45, 290, 98));
  EXPECT_EQ(l.boost, engine::ui::Rect(1156, 580, 104, 120));
  EXPECT_EQ(l.bite, engine::ui::Rect(1080, 630, 68, 58));
  EXPECT_EQ(l.controls, engine::ui::Rect(20, 646, 113, 54));
  EXPECT_EQ(l.contract, engine::ui::Rect(144, 633, 305, 67));
  EXPECT_EQ(l.tip, engine::ui::Rect(405, 563, 470, 52));
  EXPECT_EQ(l.notice, engine::ui::Rect(430, 0.43 * 720, 420, 76));
  EXPECT_EQ(l.toast, engine::ui::Rect(375, 165, 530, 48));
  // The contract card makes room for the manual bite button on a narrow screen.
  in = {600, 338};
  in.manual_bite = true;
  EXPECT_EQ(HudLayout::frame(in).contract.w, 242);
  in.manual_bite = false;
  EXPECT_EQ(HudLayout::frame(in).contract.w, 286);
}

TEST(HudLayout, TinyCanvasGivesNoNegativeSizes) {
  // NaN is the awkward input: ordered comparisons with it are false, so a clamp written as a plain
  // comparison can let it through into the rectangles.
  for (const auto& [w, h] : {std::pair{16.0, 9.0}, {0.0, 0.0}, {std::nan(""), -5.0}}) {
    const HudFrameLayout l = HudLayout::frame({w, h});
    for (const auto& r :
         {l.vitals, l.score, l.feast, l.boost, l.bite, l.controls, l.contract, l.tip, l.guardian, l.notice, l.toast}) {
      EXPECT_GE(r.w, 0.0);
      EXPECT_GE(r.h, 0.0);
      EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y));
    }
    const HudDialogLayout d = HudLayout::dialog(w, h);
    EXPECT_GE(d.panel.w, 0.0);
    EXPECT_GE(d.panel.h, 0.0);
    EXPECT_EQ(d.body_min_width, 160.0);
  }
}

TEST(HudLayout, DialogPanelAndGridColumns) {
  // The panel is the canvas less 32 in width and 88 in height, capped at 860 by 640: 800x600 gives
  // 768 by 512, while 1920x1000 hits both caps and is centred at (530, 180). The last two rows pin
  // the step from one grid column to two at width 760.
  struct Case {
    double w, h;
    engine::ui::Rect panel;
    bool compact;
    int columns;
  } cases[] = {{800, 600, {16, 72, 768, 512}, false, 2}, {1920, 1000, {530, 180, 860, 640}, false, 2},
               {700, 400, {16, 72, 668, 312}, true, 1},  {640, 360, {16, 72, 608, 272}, true, 1},
               {759, 600, {16, 72, 727, 512}, false, 1}, {760, 600, {16, 72, 728, 512}, false, 2}};
  for (const auto& c : cases) {
    const HudDialogLayout d = HudLayout::dialog(c.w, c.h);
    EXPECT_EQ(d.panel, c.panel) << c.w << "x" << c.h;
    EXPECT_EQ(d.compact, c.compact);
    EXPECT_EQ(d.grid_columns, c.columns) << c.w;
    EXPECT_EQ(d.body_min_width, std::fmax(160.0, c.panel.w - 56));
  }
  // The chart takes the height less 385, with a floor of 200: 720 gives 335 and 660 gives 275, but
  // 500 would give 115 and is raised. NaN also lands on the floor.
  EXPECT_EQ(HudLayout::chart_height(720), 335);
  EXPECT_EQ(HudLayout::chart_height(500), 200);
  EXPECT_EQ(HudLayout::chart_height(660), 275);
  EXPECT_EQ(HudLayout::chart_height(std::nan("")), 200);
}

TEST(HudPicture, PathsComeOnlyFromSafeIdsAndMissingFilesGiveNothing) {
  EXPECT_EQ(HudPicture::guide_path("reef_shark"), "art/assets/guide_reef_shark_arcade.png");
  EXPECT_EQ(HudPicture::guide_path("sardine"), "art/assets/arcade/guide_sardine.png");
  for (const char* bad : {"", "../../etc/passwd", "a/b", "Sardine", "sar dine", "x.png", "%s"})
    EXPECT_EQ(HudPicture::guide_path(bad), "") << bad;
  // A rejected id gives an empty path and load gives null for an empty path, so the two calls can
  // be chained without a check in between.
  EXPECT_EQ(HudPicture::load(HudPicture::guide_path("no_such_species_here")), nullptr);
  EXPECT_EQ(HudPicture::load(""), nullptr);
}

}  // namespace
}  // namespace tavrik
