/*
 * Drives the UI with synthetic events pushed into a scene tree, the way a running game would
 * receive them, and checks which control reacts. Most tests share a fixture with an 800 by 600
 * window and a node that counts the key events reaching the game. Controls are placed, laid out,
 * and then sent presses, moves, touches, keys or pad input. Time passes only when a test steps a
 * frame, so delays and deferred deletion are exact.
 */
#include <gtest/gtest.h>

#include "engine/core/SceneTree.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasLayer.h"
#include "engine/ui/HSlider.h"
#include "engine/ui/LineEdit.h"
#include "engine/ui/ModalDialog.h"
#include "engine/ui/OptionButton.h"
#include "engine/ui/ScrollContainer.h"
#include "engine/ui/UiWindow.h"
#include "engine/os/OS.h"

namespace engine::ui {
namespace {

// Stands for the game behind the UI: a key event counted here was not kept by a control.
struct Game : Node {
  int keys = 0;
  void input(const InputEvent& e) override {
    if (e.is<KeyEvent>()) ++keys;
  }
};

struct InputFixture : ::testing::Test {
  SceneTree tree;
  // Declared after the tree, so it is built from a finished tree and destroyed before it.
  UiWindow window{tree};
  Game* game = nullptr;
  InputFixture() {
    window.set_window_size(800, 600);
    game = tree.root()->add_child(std::make_unique<Game>());
  }
  Button* button_at(Node* parent, Rect r, const char* name = "B") {
    auto b = std::make_unique<Button>(name, name);
    b->set_position(r.position());
    b->set_size(r.size());
    // The parent owns the button from here on, and the raw pointer stays valid only while the
    // button is in the tree. The layout that follows settles positions before the first event is
    // aimed at them.
    Button* raw = parent->add_child(std::move(b));
    window.layout_now();
    return raw;
  }
  // Sends one half of a click. A full click takes two calls, and different positions for the two
  // make a drag off the control.
  void click(Vec2 p, bool press, int32_t = 0) {
    MouseButtonEvent e;
    e.button = MouseButton::Left;
    e.pressed = press;
    e.position = p;
    tree.push_input(e);
  }
  void move(Vec2 p) {
    MouseMotionEvent m;
    m.position = p;
    tree.push_input(m);
  }
  // Sends a key going down and no release, so a test that needs the key to come up has to push
  // that event itself.
  void key(Key k, uint32_t mods = ModNone) {
    KeyEvent e;
    e.key = k;
    e.pressed = true;
    e.modifiers = mods;
    tree.push_input(e);
  }
};

TEST_F(InputFixture, PressFiresOnReleaseInsideAndCaptureKeepsThePointer) {
  Button* b = button_at(tree.root(), {10, 10, 100, 40});
  int presses = 0, downs = 0;
  b->pressed.connect([&] { ++presses; });
  b->button_down.connect([&] { ++downs; });
  click({20, 20}, true);
  EXPECT_EQ(b->draw_mode(), Button::DrawMode::Pressed);
  move({300, 300});  // outside, still captured
  click({300, 300}, false);
  // The release landed outside, so the press is dropped, although button_down had already fired at
  // the start.
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(downs, 1);
  click({20, 20}, true);
  click({21, 21}, false);
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(b->has_focus());
}

TEST_F(InputFixture, FingersAreTrackedSeparately) {
  Button* a = button_at(tree.root(), {0, 0, 100, 40}, "A");
  Button* b = button_at(tree.root(), {200, 0, 100, 40}, "B");
  int pa = 0, pb = 0;
  a->pressed.connect([&] { ++pa; });
  b->pressed.connect([&] { ++pb; });
  tree.push_input(TouchEvent{0, true, {10, 10}});
  tree.push_input(TouchEvent{1, true, {210, 10}});
  // Lifting finger 0 presses A alone. B waits for its own finger, which may shift a little as long
  // as it is lifted inside the button.
  tree.push_input(TouchEvent{0, false, {10, 10}});
  EXPECT_EQ(pa, 1);
  EXPECT_EQ(pb, 0);
  tree.push_input(TouchEvent{1, false, {215, 12}});
  EXPECT_EQ(pb, 1);
}

// A and B share a row and C lies below A, so each direction has one clear target: right leads to
// B, left back to A, and the stick pushed down to C.
TEST_F(InputFixture, FocusMovesByTabArrowsAndPadAndAcceptPresses) {
  Button* a = button_at(tree.root(), {0, 0, 100, 40}, "A");
  Button* b = button_at(tree.root(), {200, 0, 100, 40}, "B");
  Button* c = button_at(tree.root(), {0, 200, 100, 40}, "C");
  int pc = 0;
  c->pressed.connect([&] { ++pc; });
  a->grab_focus();
  key(Key::Tab);
  EXPECT_TRUE(b->has_focus());
  key(Key::Tab, ModShift);
  EXPECT_TRUE(a->has_focus());
  key(Key::Right);
  EXPECT_TRUE(b->has_focus());
  tree.push_input(PadButtonEvent{0, PadButton::DpadLeft, true});
  EXPECT_TRUE(a->has_focus());
  tree.push_input(PadAxisEvent{0, PadAxis::LeftY, 0.9});
  EXPECT_TRUE(c->has_focus());
  key(Key::Enter);
  key(Key::Space);
  tree.push_input(PadButtonEvent{0, PadButton::A, true});
  // Enter, Space and pad A each press once, although none of them was released in between.
  EXPECT_EQ(pc, 3);
  // Cancel is the game's: Escape goes past the UI to the nodes.
  const int before = game->keys;
  key(Key::Escape);
  EXPECT_EQ(game->keys, before + 1);
}

// Space and pad A are game keys as well: a control that takes the focus while
// one is held or hammered (a dialog opening over play) is not pressed by it.
TEST_F(InputFixture, AcceptKeysHeldOrHammeredAsTheFocusArrivesPressNothing) {
  // Steps: d key down, r a repeat, u key up, f the button takes the focus,
  // a digit that many tenths of a second.
  struct Case {
    const char* name;
    bool pad;
    // For example "d f u 2 d u" holds the key, gives the button focus, releases, waits 0.2 s and
    // presses again.
    const char* steps;
    int presses;
  };
  // A press soon after the old key came up is still ignored: 0.2 s is too short and 0.6 s is
  // enough. Once a pause has passed, quick presses count again, so "6 d u 1 d u" gives two. Downs
  // without a release between them count as one.
  const Case cases[] = {
      {"idle_focus_then_press", false, "f d u", 1},
      {"held_through_the_focus_and_repeating", false, "d f r r u", 0},
      {"held_then_pressed_at_once", false, "d f u 2 d u", 0},
      {"held_then_pressed_after_a_pause", false, "d f u 6 d u", 1},
      {"hammered_across_the_focus", false, "d u 1 f d u 1 d u 1 d u", 0},
      {"hammering_stops_then_one_press", false, "d u 1 f d u 6 d u 1 d u", 2},
      {"press_of_a_key_that_never_came_up", false, "f d d d", 1},
      {"pad_held_through_the_focus", true, "d f u 1 d u", 0},
      {"pad_after_a_pause", true, "d f u 6 d u", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own tree and window, so held keys and elapsed time cannot leak from one
    // row into the next.
    SceneTree t;
    UiWindow w{t};
    w.set_window_size(800, 600);
    auto made = std::make_unique<Button>("Again", "Again");
    made->set_size({100, 40});
    Button* b = t.root()->add_child(std::move(made));
    w.layout_now();
    int presses = 0;
    b->pressed.connect([&] { ++presses; });
    for (const char* s = c.steps; *s; ++s) {
      if (*s == ' ') continue;
      if (*s == 'f') {
        b->grab_focus();
      } else if (*s >= '0' && *s <= '9') {
        t.step_frame((*s - '0') / 10.0);
      } else if (c.pad) {
        t.push_input(PadButtonEvent{0, PadButton::A, *s != 'u'});
      } else {
        KeyEvent k;
        k.key = Key::Space;
        // Both 'd' and 'r' are key-down events. Only 'r' carries the echo flag that marks an
        // automatic repeat.
        k.pressed = *s != 'u';
        k.echo = *s == 'r';
        t.push_input(k);
      }
    }
    EXPECT_EQ(presses, c.presses);
  }
}

TEST_F(InputFixture, FreeingAButtonInsideItsOwnSignalIsSafe) {
  Button* b = button_at(tree.root(), {10, 10, 100, 40});
  b->set_toggle_mode(true);
  int after = 0;
  // The handler asks for the button's removal while the button is still emitting. queue_free puts
  // the deletion off to the next frame step, so the rest of the press runs on a live object.
  b->toggled.connect([&](bool) { b->queue_free(); });
  b->pressed.connect([&] { ++after; });
  b->grab_focus();
  key(Key::Enter);
  tree.step_frame(0.016);
  EXPECT_EQ(tree.root()->find_child("B"), nullptr);
  // The focus must not keep pointing at the deleted button. The click that follows lands on its
  // old place to show that the pointer handling has let go of it too.
  EXPECT_EQ(window.focus_owner(), nullptr);
  click({20, 20}, true);
  click({20, 20}, false);
}

TEST_F(InputFixture, ToggleGroupKeepsOnePressedAndNoSignalSetterIsSilent) {
  auto group = std::make_shared<ButtonGroup>();
  Button* a = button_at(tree.root(), {0, 0, 50, 30}, "A");
  Button* b = button_at(tree.root(), {100, 0, 50, 30}, "B");
  a->set_button_group(group);
  b->set_button_group(group);
  int toggles = 0;
  a->toggled.connect([&](bool) { ++toggles; });
  b->toggled.connect([&](bool) { ++toggles; });
  a->set_pressed_no_signal(true);
  EXPECT_EQ(toggles, 0);
  b->press();
  EXPECT_TRUE(b->is_pressed());
  EXPECT_FALSE(a->is_pressed());
  // One press makes two signals: B turning on and A being turned off by the group.
  EXPECT_EQ(toggles, 2);
  b->press();  // pressing the pressed one keeps it pressed
  EXPECT_TRUE(b->is_pressed());
  b->set_pressed_no_signal(false);
  a->set_pressed_no_signal(true);
  EXPECT_EQ(toggles, 2);
  // The silent setters leave the count at 2, yet the group still knows which button is pressed.
  EXPECT_EQ(group->pressed_button(), a);
}

TEST_F(InputFixture, SliderDragKeysAndWheel) {
  auto s = std::make_unique<HSlider>();
  s->set_min(80);
  s->set_max(140);
  s->set_value_no_signal(100);
  // The width is 600 plus 9 at each end. The range of 60 over 600 pixels makes 10 pixels per unit,
  // so 200 pixels of travel stand for 80 + 20 = 100.
  s->set_size({618, 36});  // 600 of travel inside the grabber radius
  HSlider* slider = tree.root()->add_child(std::move(s));
  window.layout_now();
  std::vector<double> values;
  int starts = 0, ends = 0;
  bool changed_flag = false;
  slider->value_changed.connect([&](double v) { values.push_back(v); });
  slider->drag_started.connect([&] { ++starts; });
  slider->drag_ended.connect([&](bool c) {
    ++ends;
    changed_flag = c;
  });
  click({9 + 200, 18}, true);  // 1/3 of the way: 100
  move({9 + 300, 18});         // 110
  move({9 + 500, 18});         // 130
  click({9 + 500, 18}, false);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(changed_flag);
  // Pressing at 100 leaves the value as it was and sends no signal, so only the two moves are
  // listed.
  EXPECT_EQ(values, (std::vector<double>{110, 130}));
  // The slider was never focused by hand; the click before gave it the focus that brings the key
  // here.
  key(Key::Right);
  EXPECT_DOUBLE_EQ(slider->value(), 131);
  tree.push_input(MouseWheelEvent{{100, 10}, {0, -1}});
  EXPECT_DOUBLE_EQ(slider->value(), 130);
  // A value beyond the range is cut to the maximum and not refused.
  slider->set_value(1000);
  EXPECT_DOUBLE_EQ(slider->value(), 140);
}

TEST_F(InputFixture, ScrollAreaScrollsByWheelAndTouchAndFollowsFocus) {
  auto sc = std::make_unique<ScrollContainer>();
  sc->set_size({200, 100});
  auto* col = sc->add_child(std::make_unique<VBoxContainer>());
  // Without a gap the ten buttons are exactly 500 high, and the view shows 100 of that, which
  // leaves 400 to scroll.
  col->add_theme_constant_override("separation", 0);
  std::vector<Button*> buttons;
  for (int i = 0; i < 10; ++i) {
    auto* b = col->add_child(std::make_unique<Button>("x"));
    b->set_custom_minimum_size({0, 50});
    buttons.push_back(b);
  }
  ScrollContainer* s = tree.root()->add_child(std::move(sc));
  window.layout_now();
  EXPECT_DOUBLE_EQ(s->max_scroll(), 400);
  tree.push_input(MouseWheelEvent{{50, 50}, {0, -1}});
  EXPECT_DOUBLE_EQ(s->scroll(), s->wheel_step());
  tree.push_input(TouchEvent{0, true, {50, 50}});
  // The finger moves up by 30, so the content follows it and the scroll grows by 30 on top of the
  // wheel step.
  tree.push_input(TouchDragEvent{0, {50, 20}, {0, -30}});
  EXPECT_DOUBLE_EQ(s->scroll(), s->wheel_step() + 30);
  tree.push_input(TouchEvent{0, false, {50, 20}});
  // The last button spans 450 to 500 in the content, so it is fully visible only at the very end,
  // 400.
  buttons[9]->grab_focus();
  EXPECT_DOUBLE_EQ(s->scroll(), 400);
  buttons[0]->grab_focus();
  EXPECT_DOUBLE_EQ(s->scroll(), 0);
  // Clicks below the scrolled content's visible part do not reach it.
  EXPECT_EQ(window.hit_test({50, 150}), nullptr);
}

TEST_F(InputFixture, HigherLayerTakesThePointerFirstAndZOrdersInsideALayer) {
  Button* below = button_at(tree.root(), {0, 0, 100, 100}, "Below");
  auto* layer = tree.root()->add_child(std::make_unique<CanvasLayer>(5));
  Button* above = button_at(layer, {50, 50, 100, 100}, "Above");
  // Both buttons cover (60, 60), so the layer decides. At (10, 10) there is only the lower one.
  EXPECT_EQ(window.hit_test({60, 60}), above);
  EXPECT_EQ(window.hit_test({10, 10}), below);
  // In one layer, a higher z draws and hits first.
  Button* z1 = button_at(tree.root(), {300, 0, 100, 100}, "Z1");
  Button* z0 = button_at(tree.root(), {300, 0, 100, 100}, "Z0");
  // The two buttons share the same rect, which leaves the z index to settle the hit.
  z1->set_z_index(1);
  EXPECT_EQ(window.hit_test({310, 10}), z1);
  (void)z0;
}

TEST_F(InputFixture, TooltipShowsAfterTheDelay) {
  Button* b = button_at(tree.root(), {0, 0, 100, 40});
  b->set_tooltip_text("Start a new hunt");
  move({10, 10});
  // After 0.3 s the tip is still hidden and after 0.6 s it shows, so the delay lies between the
  // two. Moving away hides it at once, without a frame step.
  tree.step_frame(0.3);
  EXPECT_FALSE(window.tooltip_visible());
  tree.step_frame(0.3);
  EXPECT_TRUE(window.tooltip_visible());
  EXPECT_EQ(window.tooltip_text(), "Start a new hunt");
  move({500, 500});
  EXPECT_FALSE(window.tooltip_visible());
}

TEST_F(InputFixture, ModalDialogKeepsInputAndIsCentredAndClamped) {
  Button* behind = button_at(tree.root(), {0, 0, 100, 40}, "Behind");
  auto d = std::make_unique<ModalDialog>();
  d->set_custom_minimum_size({300, 200});
  auto* ok = d->add_child(std::make_unique<Button>("OK", "OK"));
  ModalDialog* dialog = tree.root()->add_child(std::move(d));
  int pressed = 0;
  behind->pressed.connect([&] { ++pressed; });
  dialog->popup_centered();
  // Centred in 800 by 600: (800 - 300) / 2 = 250 and (600 - 200) / 2 = 200.
  EXPECT_EQ(dialog->rect(), Rect(250, 200, 300, 200));
  EXPECT_TRUE(ok->has_focus());
  // The point lies outside the dialog and over the button behind it, which must stay unpressed
  // until the dialog is closed.
  click({10, 10}, true);
  click({10, 10}, false);
  EXPECT_EQ(pressed, 0);
  key(Key::Tab);
  EXPECT_TRUE(ok->has_focus());  // focus stays inside
  window.set_window_size(200, 100);
  // The window is now smaller than the dialog's minimum size, so the dialog shrinks to the window
  // and does not hang over its edges.
  EXPECT_EQ(dialog->rect(), Rect(0, 0, 200, 100));
  dialog->close();
  click({10, 10}, true);
  click({10, 10}, false);
  EXPECT_EQ(pressed, 1);
}

TEST_F(InputFixture, OptionButtonPopupSelects) {
  auto o = std::make_unique<OptionButton>();
  o->add_item("Low");
  o->add_item("High");
  o->set_position({10, 10});
  o->set_size({150, 40});
  OptionButton* opt = tree.root()->add_child(std::move(o));
  window.layout_now();
  // Starting at -1 keeps a signal that never came apart from a choice of item 0.
  int selected = -1;
  opt->item_selected.connect([&](int i) { selected = i; });
  click({20, 20}, true);
  click({20, 20}, false);
  ASSERT_TRUE(opt->is_popup_open());
  const Rect list = opt->popup()->list_rect();
  // Eight pixels above the lower edge of the list is inside its last row, which is item 1.
  click({list.x + 10, list.y + list.h - 8}, true);
  click({list.x + 10, list.y + list.h - 8}, false);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(opt->text(), "High");
  EXPECT_FALSE(opt->is_popup_open());
  tree.step_frame(0.016);
}

TEST_F(InputFixture, LineEditTypesEditsAndUsesTheClipboard) {
  // The OS object is shared by the whole process, so it is reset before the clipboard is used.
  OS::get().reset();
  auto le = std::make_unique<LineEdit>();
  le->set_size({200, 40});
  LineEdit* field = tree.root()->add_child(std::move(le));
  window.layout_now();
  field->grab_focus();
  // The accented letter takes two bytes in UTF-8, so the text is 5 characters in 6 bytes. An
  // editor that moved by bytes could cut it in half.
  tree.push_input(TextInputEvent{"h\xC3\xA9llo"});
  EXPECT_EQ(field->text(), "h\xC3\xA9llo");
  key(Key::Left, ModShift);
  key(Key::Left, ModShift);
  key(Key::C, ModCtrl);
  // Two steps left with Shift select the last two letters. Home then moves the caret to the front,
  // so the paste goes in there and replaces nothing.
  EXPECT_EQ(OS::get().clipboard(), "lo");
  key(Key::Home);
  key(Key::V, ModCtrl);
  EXPECT_EQ(field->text(), "loh\xC3\xA9llo");
  key(Key::End);
  key(Key::Backspace);
  EXPECT_EQ(field->text(), "loh\xC3\xA9ll");
  field->set_max_length(4);
  // The limit applies to text set from code as well, and the surplus is cut from the end.
  field->set_text("abcdef");
  EXPECT_EQ(field->text(), "abcd");
  std::string submitted;
  field->text_submitted.connect([&](const std::string& t) { submitted = t; });
  key(Key::Enter);
  EXPECT_EQ(submitted, "abcd");
}

}  // namespace
}  // namespace engine::ui
