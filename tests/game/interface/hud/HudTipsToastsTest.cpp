// Toasts (replace, fade, dialogs) and tips (choice, once per hunt, dismiss),
// stepped by hand with the tree's frame time.
#include "tests/game/interface/hud/HudFixture.h"

namespace tavrik::hudtest {
namespace {

using engine::Json;
using Tips = HudFixture;

TEST_F(Tips, ToastReplacesFadesAndHidesUnderDialogs) {
  hud->toast("First", 2.0);
  hud->toast("Second", 1.0);
  EXPECT_EQ(hud->toast_label->text(), "Second");
  EXPECT_DOUBLE_EQ(hud->toast_time, 1.0) << "replaced at once, nothing queued";
  frame(0.75);
  EXPECT_TRUE(hud->_toast_box->is_visible());
  EXPECT_FLOAT_EQ(hud->_toast_box->opacity(), 0.5f);
  EXPECT_FLOAT_EQ(hud->toast_label->font_color().a, 0.5f);
  frame(0.3);
  EXPECT_FALSE(hud->_toast_box->is_visible());
  hud->toast("Never", 0.0);
  frame();
  EXPECT_FALSE(hud->_toast_box->is_visible());
  hud->toast("Never", -4.0);
  EXPECT_DOUBLE_EQ(hud->toast_time, 0.0);
  hud->toast("Also never", std::nan(""));
  EXPECT_DOUBLE_EQ(hud->toast_time, 0.0);

  // A dialog hides it at once; its time keeps running; it does not come back.
  hud->toast("Cache found", 1.0);
  frame();
  EXPECT_TRUE(hud->_toast_box->is_visible());
  hud->show_controls();
  EXPECT_FALSE(hud->_toast_box->is_visible());
  wait(1.2);
  hud->close_dialog();
  frame();
  EXPECT_FALSE(hud->_toast_box->is_visible());
  // While a toast outlives the dialog it shows again, above everything.
  hud->toast("Still here", 3.0);
  hud->show_controls();
  frame(0.5);
  hud->close_dialog(false);
  frame();
  EXPECT_TRUE(hud->_toast_box->is_visible());
  EXPECT_GT(hud->_toast_box->z_index(), 100);
}

TEST_F(Tips, MoveTipFirstThenComboOnceItIsGone) {
  SharkController s;
  refresh(s);
  EXPECT_TRUE(hud->_hint->is_visible());
  EXPECT_EQ(hud->hint_label->text(), "Move: WASD / stick / drag \xE2\x80\xA2 Boost: Shift / trigger");
  EXPECT_DOUBLE_EQ(hud->_hint_time, 6.0);
  s.growth = 5;
  s.distance_swum = 15;
  refresh(s);
  EXPECT_EQ(hud->hint_label->text(), "Move: WASD / stick / drag \xE2\x80\xA2 Boost: Shift / trigger")
      << "never replaced";
  wait(6.05);
  EXPECT_FALSE(hud->_hint->is_visible());
  refresh(s);
  EXPECT_EQ(hud->hint_label->text(), "Keep eating to chain a combo.");
  EXPECT_DOUBLE_EQ(hud->_hint_time, 4.5);
  wait(4.55);
  refresh(s);
  EXPECT_FALSE(hud->_hint->is_visible()) << "each tip once per hunt";
}

TEST_F(Tips, OnlyTheFirstMatchingRowCounts) {
  SharkController s;
  s.health = 25;
  s.hunger = 10;
  refresh(s);
  EXPECT_EQ(hud->hint_label->text(), "LOW HEALTH \xE2\x80\xA2 Escape attacks, then feed to recover.");
  wait(5);
  refresh(s);
  EXPECT_FALSE(hud->_hint->is_visible()) << "health is seen; hunger never shows while health stays low";
  s.health = 80;
  refresh(s);
  EXPECT_EQ(hud->hint_label->text(), "HUNGRY \xE2\x80\xA2 Find a school and feed.");
  // A custom tip of the hunt comes first, keyed by its text.
  wait(5);
  hud->refresh_voyage(Json{{"hint", "Follow the gulls."}});
  EXPECT_EQ(hud->hint_label->text(), "Follow the gulls.");
  EXPECT_TRUE(hud->_seen_hints.count("custom:Follow the gulls."));
}

TEST_F(Tips, DismissTurnsTipsOffUntilSwitchedBackOn) {
  refresh(SharkController{});
  ASSERT_TRUE(hud->_hint->is_visible());
  hud->_hint_dismiss->press();
  EXPECT_FALSE(hud->_hint->is_visible());
  EXPECT_EQ(take(), std::vector<std::string>{"setting:hints=off"});
  wait(7);
  SharkController hungry;
  hungry.hunger = 5;
  refresh(hungry);
  EXPECT_FALSE(hud->_hint->is_visible());
  hud->refresh_voyage(Json{{"settings", Json{{"hints", true}}}});
  EXPECT_TRUE(hud->_hint->is_visible());
  EXPECT_EQ(hud->hint_label->text(), "HUNGRY \xE2\x80\xA2 Find a school and feed.");
  // A dialog hides the tip at once; its time keeps counting; closing re-evaluates.
  hud->show_controls();
  EXPECT_FALSE(hud->_hint->is_visible());
  wait(5);
  hud->close_dialog(false);
  EXPECT_FALSE(hud->_hint->is_visible());
  // The pause dialog's Quick tips switch sets the flag at once.
  hud->refresh_voyage(Json{{"hints", false}});
  hud->show_pause(Json{{"hints", false}}, "");
  auto* sw = find<engine::ui::Button>(hud->modal, "Option_hints");
  ASSERT_NE(sw, nullptr);
  sw->press();
  EXPECT_TRUE(hud->_hints_enabled);
}

}  // namespace
}  // namespace tavrik::hudtest
