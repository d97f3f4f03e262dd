// The HUD inside a real hunt (headless): after a few seconds of swimming,
// its readouts agree with the hunt's own state, and the region line follows
// the shark across the sea surface.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/ui/Label.h"
#include "game/interface/HudFormat.h"
#include "tests/game/hunt/HuntFixture.h"

namespace tavrik::test {
namespace {

class HudInHunt : public HuntTest {
 protected:
  // "<region> · <+>Nm" as the hunt's shark and coast give it now.
  std::string expected_region_line() const {
    const int64_t index = game_->world->region_at(game_->player->position.x);
    const std::string name = index >= 0 && size_t(index) < game_->world->regions.size()
                                 ? game_->world->regions[size_t(index)].name
                                 : std::string("Open Coast");
    const double y = game_->player->position.y;
    return name + " \xC2\xB7 " + (y > 0.0 ? "+" : "") + std::to_string(int64_t(std::trunc(std::fabs(y)))) + "m";
  }
};

TEST_F(HudInHunt, ReadoutsFollowTheRunningHunt) {
  BeachGame& game = new_hunt();
  ASSERT_EQ(begin(false), 1);
  ASSERT_NE(game.hud, nullptr);
  step_seconds(3.0);
  VoyageHUD& hud = *game.hud;
  game._refresh_hud();

  EXPECT_EQ(hud.region_label->text(), expected_region_line());
  EXPECT_EQ(hud.score_label->text(), VoyageHUD::_format_number(game.score));
  if (game.combo > 1) EXPECT_EQ(hud.growth_label->text(), "\xC3\x97" + std::to_string(game.combo) + " COMBO");
  else
    EXPECT_EQ(hud.growth_label->text(),
              hud_fixed(game.player->visual_scale() * game.world->shark_model_length(), 1) + "m");
  EXPECT_EQ(hud.health_label->text(), std::to_string(int64_t(std::ceil(game.player->health))));

  // Above the surface the depth gains its sign; whole metres, truncated.
  for (const auto& [y, tail] :
       {std::pair{3.2, std::string("+3m")}, std::pair{-12.7, std::string("12m")}, std::pair{-0.4, std::string("0m")}}) {
    game.player->position.y = y;
    game._refresh_hud();
    const std::string line = hud.region_label->text();
    EXPECT_EQ(line, expected_region_line());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << y;
  }
}

}  // namespace
}  // namespace tavrik::test
