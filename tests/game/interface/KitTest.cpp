/*
 * Checks the look of the game's interface kit through numbers: canvas sizes, theme and box style
 * values, control rectangles and recorded draw commands. The scale tests resize a UiWindow and
 * step a SceneTree, because a resize is applied at the end of the frame. The factory tests share a
 * fixture with a themed full-window root and call layout_now before they read rectangles. Glyph
 * and ornament tests need no tree: they set a kind and a size, draw into a RecordingCanvas and
 * inspect the commands by type and order.
 */
#include <gtest/gtest.h>

#include "engine/core/SceneTree.h"
#include "engine/ui/PanelContainer.h"
#include "engine/ui/RecordingCanvas.h"
#include "engine/ui/UiWindow.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanOrnament.h"
#include "game/interface/OceanUI.h"
#include "game/interface/OceanUIScale.h"

namespace tavrik {
namespace {

using engine::SceneTree;
using engine::Vec2;
using engine::ui::Color;
using engine::ui::DrawCommand;
using engine::ui::RecordingCanvas;
using engine::ui::Side;
using engine::ui::UiWindow;
using T = DrawCommand::Type;

// The unit is 16 by 9, the count of whole units comes from the tighter side, and it is held
// between 1 and 80. For 1000 x 700 that is min(62, 77) = 62 units, so 992 x 558. 1600 x 900 would
// give 100 units and is capped to 1280 x 720, while 10 x 10 would give 0 and is raised to 16 x 9.
// A zero or negative side falls back to 1280 x 720.
TEST(OceanUIScale, ReferenceSizeIsTheLargestWholeMultipleOf16By9) {
  struct Case {
    int w, h, bw, bh;
  };
  const Case cases[] = {{1600, 900, 1280, 720}, {1280, 720, 1280, 720}, {1000, 700, 992, 558},
                        {800, 600, 800, 450},   {700, 400, 688, 387},   {10, 10, 16, 9},
                        {15, 8, 16, 9},         {0, 500, 1280, 720},    {500, -3, 1280, 720}};
  for (const Case& c : cases) {
    EXPECT_EQ(OceanUIScale::reference_size(c.w, c.h), std::make_pair(c.bw, c.bh)) << c.w << "x" << c.h;
  }
}

TEST(OceanUIScale, AppliesOncePerFrameAndWritesOnlyChanges) {
  SceneTree tree;
  UiWindow window(tree);
  window.set_window_size(1600, 900);
  // The size is already right when add_child returns: the checks below run before any frame has
  // been stepped.
  auto* scale = tree.root()->add_child(std::make_unique<OceanUIScale>());
  EXPECT_EQ(window.content_scale_aspect(), engine::ui::ContentScaleAspect::Keep);
  EXPECT_EQ(window.canvas_size(), Vec2(1280, 720));
  // Taken after the first application, so the later counts measure just what the resizes cause.
  const uint64_t writes = window.content_scale_writes();
  window.set_window_size(1280, 720);
  tree.step_frame(0.016);
  EXPECT_EQ(window.content_scale_writes(), writes);  // 80 units both times
  window.set_window_size(0, 0);                      // minimised: nothing changes
  tree.step_frame(0.016);
  EXPECT_EQ(window.canvas_size(), Vec2(1280, 720));
  // Ten resizes within one frame set the pending flag but leave the canvas alone. The step then
  // works from the last size, 790 x 400, where min(49, 44) = 44 units, and costs a single write
  // for the whole burst.
  for (int i = 0; i < 10; ++i) window.set_window_size(700 + i * 10, 400);
  EXPECT_TRUE(scale->_pending);
  EXPECT_EQ(window.canvas_size(), Vec2(1280, 720));  // not before the end of the frame
  tree.step_frame(0.016);
  EXPECT_FALSE(scale->_pending);
  EXPECT_EQ(window.canvas_size(), Vec2(704, 396));  // the final 790 x 400: 44 units
  EXPECT_EQ(window.content_scale_writes(), writes + 1);
  // A pause does not stop it.
  tree.set_paused(true);
  // 800 x 600 gives min(50, 66) = 50 units, so 800 x 450 shows that the resize was handled while
  // the tree was paused.
  window.set_window_size(800, 600);
  tree.step_frame(0.016);
  EXPECT_EQ(window.canvas_size(), Vec2(800, 450));
}

TEST(OceanUI, BoxStylesAndThemeFields) {
  const auto card = OceanUI::card();
  // The channels are floats, so this colour is compared with a tolerance; the integer radii,
  // margins and hex colours can be compared exactly.
  EXPECT_TRUE(card.bg_color.is_equal_approx({0.027f, 0.1f, 0.15f, 0.96f}));
  EXPECT_EQ(card.corner_radius, 3);
  EXPECT_EQ(card.content_margin, (std::array<double, 4>{14, 14, 14, 14}));
  EXPECT_EQ(card.border_width, (std::array<double, 4>{1, 2, 1, 1}));
  EXPECT_EQ(card.border_color, Color::hex(0x315767));
  EXPECT_EQ(card.shadow_size, 3);
  EXPECT_EQ(card.shadow_offset, Vec2(0, 3));
  // The third argument becomes the left content margin, which is index 0 of the array. A button
  // with an icon passes 49 here to move its text clear of the icon.
  const auto b = OceanUI::_button_style(Color::hex(0x133646), OceanUI::TEAL, 49);
  EXPECT_EQ(b.content_margin, (std::array<double, 4>{49, 13, 17, 13}));
  EXPECT_EQ(b.border_width, (std::array<double, 4>{3, 1, 1, 2}));
  EXPECT_EQ(b.border_color, OceanUI::TEAL);

  auto theme = OceanUI::ocean_theme();
  EXPECT_EQ(theme->default_font_size(), 19);
  EXPECT_EQ(*theme->color("Button", "font_pressed_color"), OceanUI::GOLD);
  EXPECT_EQ(*theme->color("CheckBox", "font_disabled_color"), Color::hex(0x77929d));
  EXPECT_EQ(*theme->constant("OptionButton", "h_separation"), 10);
  EXPECT_EQ(theme->stylebox("Button", "hover")->bg_color, Color::hex(0x1b4f5c));
  // The focus box has a fully transparent fill and grows 2 units past the control on every side,
  // so it reads as a gold outline around the slider and does not cover it.
  const auto* focus = theme->stylebox("HSlider", "focus");
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->expand_margin, (std::array<double, 4>{2, 2, 2, 2}));
  EXPECT_EQ(focus->border_color, OceanUI::GOLD);
  EXPECT_EQ(focus->bg_color.a, 0.0f);
  EXPECT_EQ(theme->stylebox("ModalDialog", "panel")->bg_color, OceanUI::DEEP);
  EXPECT_EQ(theme->stylebox("PanelContainer", "panel")->content_margin[0], 22);
  // The tolerance of 0.003 is smaller than one 8-bit colour step (1/255 is about 0.0039), so a
  // fill computed in floats passes but a neighbouring hex value does not.
  EXPECT_TRUE(theme->stylebox("HSlider", "grabber_area")->bg_color.is_equal_approx(Color::hex(0x408a7f), 0.003f));
  EXPECT_EQ(*theme->constant("VBoxContainer", "separation"), 12);
  EXPECT_EQ(*theme->color("LineEdit", "caret_color"), OceanUI::GOLD);
  // Two calls give two independent themes.
  auto other = OceanUI::ocean_theme();
  // Edits the second theme in place. If both calls handed out the same style object, the first
  // theme's button would turn coral as well.
  other->stylebox_mut("Button", "normal")->bg_color = OceanUI::CORAL;
  EXPECT_EQ(theme->stylebox("Button", "normal")->bg_color, Color::hex(0x133646));
}

// Gives each test a fresh 1280 x 720 window with a themed root. The tree is declared before the
// window because the window is built from it, and members are destroyed in reverse order, so the
// window goes first.
struct KitFixture : ::testing::Test {
  SceneTree tree;
  UiWindow window{tree};
  engine::ui::Control* root = nullptr;
  KitFixture() {
    window.set_window_size(1280, 720);
    auto r = std::make_unique<engine::ui::Control>("Root");
    r->set_theme(OceanUI::ocean_theme());
    r->set_anchors_and_offsets_full_rect();
    // The tree takes ownership through the unique_ptr; root is a plain pointer that stays usable
    // as long as the tree keeps the node.
    root = tree.root()->add_child(std::move(r));
    // Without this pass the full-rect anchors would not yet have been turned into a size when a
    // test starts adding children.
    window.layout_now();
  }
};

TEST_F(KitFixture, FactoryBuildsTheDocumentedStructure) {
  int calls = 0;
  auto* plain = OceanUI::action_button(
      "den", "", [&] { ++calls; }, root);
  // A null callback is accepted for a button that is never pressed here. The last argument asks
  // for the gold variant, which swaps the fill to gold and the icon and text to ink.
  auto* gold = OceanUI::action_button("dive", "DIVE IN", nullptr, root, true);
  plain->set_size({300, 52});
  window.layout_now();
  auto* g = dynamic_cast<OceanHUDGlyph*>(plain->child(0));
  ASSERT_NE(g, nullptr);
  // The 22-unit icon is centred in the 52-unit height: (52 - 22) / 2 = 15. It ends at 14 + 22 =
  // 36, which leaves 13 units before the text margin at 49.
  EXPECT_EQ(g->rect(), engine::ui::Rect(14, 15, 22, 22));
  EXPECT_EQ(g->tint(), OceanUI::TEAL);
  EXPECT_EQ(dynamic_cast<OceanHUDGlyph*>(gold->child(0))->tint(), OceanUI::INK);
  EXPECT_EQ(plain->get_theme_stylebox("normal")->margin(Side::Left), 49);
  EXPECT_EQ(gold->get_theme_stylebox("normal")->bg_color, OceanUI::GOLD);
  EXPECT_EQ(gold->get_theme_color("font_color"), OceanUI::INK);
  EXPECT_DOUBLE_EQ(plain->custom_minimum_size().y, 52);
  plain->press();
  EXPECT_EQ(calls, 1);

  // Sizes below 24 are raised to 24, as 0 and 10 show, and leaving the size out gives 72.
  EXPECT_EQ(OceanUI::illustration("low", OceanUI::TEAL, root, 0)->custom_minimum_size(), Vec2(24, 24));
  EXPECT_EQ(OceanUI::illustration("low", OceanUI::TEAL, root, 10)->custom_minimum_size(), Vec2(24, 24));
  EXPECT_EQ(OceanUI::illustration("low", OceanUI::TEAL, root)->custom_minimum_size(), Vec2(72, 72));

  // badge returns the inner label, not the box, so the test reaches the panel through the parent.
  // The tint has alpha 0.5 but the border comes out at 0.8, so the tint's own alpha is not simply
  // carried over.
  auto* l = OceanUI::badge(root, "THIS DEVICE", OceanUI::GOLD.with_alpha(0.5f));
  auto* box = dynamic_cast<engine::ui::PanelContainer*>(l->parent());
  ASSERT_NE(box, nullptr);
  const auto* s = box->get_theme_stylebox("panel");
  EXPECT_FLOAT_EQ(s->bg_color.a, 0.09f);
  EXPECT_FLOAT_EQ(s->border_color.a, 0.8f);
  EXPECT_EQ(s->border(Side::Left), 2);
  EXPECT_EQ(l->font_size(), 11);

  auto label = OceanUI::label("x");
  EXPECT_EQ(label->mouse_filter(), engine::ui::MouseFilter::Ignore);
  EXPECT_FALSE(label->autowrap());

  auto* icon = OceanUI::icon_button("close", "Back", nullptr, root);
  EXPECT_EQ(icon->tooltip_text(), "Back");
  EXPECT_EQ(icon->custom_minimum_size(), Vec2(52, 52));
  window.layout_now();
  // Centred on both axes: (52 - 26) / 2 = 13.
  EXPECT_EQ(dynamic_cast<engine::ui::Control*>(icon->child(0))->rect(), engine::ui::Rect(13, 13, 26, 26));

  // Unlike badge, section_heading returns the container, so its separation and children can be
  // read directly.
  auto* heading = OceanUI::section_heading("graphics", "GRAPHICS", root);
  EXPECT_EQ(heading->get_theme_constant("separation"), 10);
  EXPECT_EQ(heading->child_count(), 2u);
}

TEST_F(KitFixture, OrnamentIsFirstChildAndFollowsItsParent) {
  auto* panel = root->add_child(std::make_unique<engine::ui::Control>("Card"));
  // Content goes in before the ornament, so the ornament can become child 0 only by being moved in
  // front and not by being appended.
  panel->add_child(std::make_unique<engine::ui::Control>("Content"));
  panel->set_size({300, 200});
  auto* o = OceanUI::ornament(panel, "hero");
  EXPECT_EQ(panel->child(0), o);
  window.layout_now();
  EXPECT_EQ(o->size(), Vec2(300, 200));
  // A second size with other proportions shows that the ornament follows later changes and did not
  // just copy the size it was created with.
  panel->set_size({500, 100});
  window.layout_now();
  EXPECT_EQ(o->size(), Vec2(500, 100));
  EXPECT_EQ(o->mouse_filter(), engine::ui::MouseFilter::Ignore);
}

// ---- glyph drawing as recorded commands --------------------------------

std::unique_ptr<OceanHUDGlyph> glyph(const char* kind, Vec2 size) {
  // The glyph stays outside any tree, so its size is set by hand and draw is called directly, with
  // no layout or frame involved.
  auto g = std::make_unique<OceanHUDGlyph>();
  g->set_kind(kind);
  g->set_tint(OceanUI::TEAL);
  g->set_size(size);
  return g;
}

TEST(OceanHUDGlyph, ScalesIntoACentredSquareAndDrawsNothingAtZeroSize) {
  RecordingCanvas canvas;
  glyph("shark", {0, 40})->draw(canvas);
  glyph("shark", {40, 0})->draw(canvas);
  EXPECT_TRUE(canvas.commands().empty());
  glyph("pause", {100, 40})->draw(canvas);
  const auto polys = canvas.of_type(T::Polygon);
  ASSERT_EQ(polys.size(), 2u);  // two bars
  for (const auto* p : polys) {
    // Pictures are designed on a 32-unit square around the origin. In a 100 x 40 control the
    // shorter side gives the scale, 40 / 32 = 1.25, and the design origin lands on the control's
    // centre, (50, 20).
    EXPECT_DOUBLE_EQ(p->scale(), 40.0 / 32.0);
    EXPECT_EQ(p->transform.apply({0, 0}), Vec2(50, 20));
    EXPECT_EQ(p->color, OceanUI::TEAL);
  }
}

TEST(OceanHUDGlyph, EveryKindDrawsAndUnknownKindsDrawTheDefault) {
  const char* kinds[] = {
      "shark",   "forms",        "none",   "bolt",      "stamina",    "heart",     "lantern_heart", "food",     "bite",
      "speed",   "dredger_fins", "dive",   "pause",     "play",       "exit",      "close",         "refresh",  "map",
      "compass", "pearl",        "coins",  "den",       "training",   "graphics",  "contracts",     "hints",    "pve",
      "pvp",     "private",      "online", "iron_tags", "foam_gills", "glow_lure", "baron_shell",   "treasure", "boat",
      "bird",    "orbit",        "save",   "low",       "medium",     "high",      "ultra",         "sound"};
  for (const char* k : kinds) {
    EXPECT_TRUE(OceanHUDGlyph::is_known_kind(k)) << k;
    RecordingCanvas c;
    glyph(k, {32, 32})->draw(c);
    EXPECT_FALSE(c.commands().empty()) << k;
  }
  RecordingCanvas unknown, empty, def;
  glyph("kraken", {32, 32})->draw(unknown);
  glyph("", {32, 32})->draw(empty);
  EXPECT_FALSE(OceanHUDGlyph::is_known_kind(""));
  EXPECT_EQ(unknown.commands().size(), 2u);  // fin and wave
  EXPECT_EQ(empty.commands().size(), 2u);
  RecordingCanvas map, compass;
  glyph("map", {32, 32})->draw(map);
  glyph("compass", {32, 32})->draw(compass);
  // A differing command count is enough to show that the two kinds do not share one picture.
  EXPECT_NE(map.commands().size(), compass.commands().size());
  // The quality bars light as many bars as the preset's rank.
  for (int lit = 1; lit <= 4; ++lit) {
    RecordingCanvas c;
    glyph(std::array{"low", "medium", "high", "ultra"}[size_t(lit - 1)], {32, 32})->draw(c);
    int opaque = 0;
    // A bar counts as lit when its alpha is above 0.5, so dim bars may be drawn without disturbing
    // the count.
    for (const auto* p : c.of_type(T::Polygon)) opaque += p->color.a > 0.5f ? 1 : 0;
    EXPECT_EQ(opaque, lit);
  }
}

TEST(OceanHUDGlyph, StrokesWithoutAStatedWidthUseTheDefaults) {
  // Strokes are 1.6 design units wide and waves (nine points) 1.2, unless a
  // picture names its own width; none of these pictures does.
  for (const char* k : {"shark", "heart", "lantern_heart", "jump", "map", "gem", "den", "mission", "crew", "armor",
                        "glow_lure", "baron_shell", "boat", "bird", "cloud", "ultra", "kraken"}) {
    RecordingCanvas c;
    // At 32 x 32 the drawing scale is 1, so the recorded widths can be read as design units.
    glyph(k, {32, 32})->draw(c);
    for (const auto* line : c.of_type(T::Polyline))
      EXPECT_DOUBLE_EQ(line->width, line->points.size() == 9u ? 1.2 : 1.6) << k;
  }
}

TEST(OceanHUDGlyph, BoostRingFollowsAmountAndActiveTurnsItGold) {
  auto ring_of = [](double amount, bool active, bool illustrated) {
    RecordingCanvas c;
    auto g = glyph("boost", {64, 64});
    g->set_amount(amount);
    g->set_active(active);
    g->set_illustrated(illustrated);
    g->draw(c);
    // Holds copies and not the pointers that of_type returns, since those point into the local
    // canvas and would dangle once the lambda returns.
    std::vector<DrawCommand> arcs;
    // The radius separates the ring from other arcs in the picture. The first match is the full
    // track and the second is the filled part drawn over it.
    for (const auto* a : c.of_type(T::Arc))
      if (a->radius == 13.7) arcs.push_back(*a);
    return std::make_pair(arcs, c);
  };
  {
    auto [arcs, c] = ring_of(0.0, false, false);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0].color, OceanHUDGlyph::RING_TRACK);
    EXPECT_NEAR(arcs[1].end_angle - arcs[1].start_angle, engine::TAU * 0.004, 1e-12);  // a sliver at zero
    EXPECT_DOUBLE_EQ(arcs[1].start_angle, -engine::PI / 2);
    EXPECT_EQ(arcs[1].color, OceanUI::TEAL);
    const auto polys = c.of_type(T::Polygon);
    // 64 / 32 gives a scale of 2, and the bolt is shrunk to 0.7 of that to fit inside the ring, so
    // 1.4.
    EXPECT_DOUBLE_EQ(polys.front()->scale(), 0.7 * 2.0);  // the bolt inside the ring
  }
  {
    auto [arcs, c] = ring_of(7.0, false, false);
    EXPECT_NEAR(arcs[1].end_angle - arcs[1].start_angle, engine::TAU, 1e-12);  // clamped to 1
  }
  {
    auto [arcs, c] = ring_of(-3.0, true, false);
    EXPECT_NEAR(arcs[1].end_angle - arcs[1].start_angle, engine::TAU, 1e-12);  // active: full
    EXPECT_EQ(arcs[1].color, OceanHUDGlyph::GOLD);
    EXPECT_EQ(c.of_type(T::Polygon).front()->color, OceanHUDGlyph::GOLD);
  }
  {
    auto [arcs, c] = ring_of(0.5, false, true);
    EXPECT_DOUBLE_EQ(arcs[0].scale(), 0.71 * 2.0);
    // The bolt has its own factor in illustrated mode: 0.56 and not 0.7 * 0.71, which is about
    // 0.5. It is the last polygon because the badge is drawn beneath it.
    EXPECT_DOUBLE_EQ(c.of_type(T::Polygon).back()->scale(), 0.56 * 2.0);
  }
}

TEST(OceanHUDGlyph, IllustratedDrawsTheBadgeAtFullSizeAndThePictureAt71Percent) {
  RecordingCanvas c;
  auto g = glyph("pause", {64, 64});
  g->set_illustrated(true);
  g->draw(c);
  const auto circles = c.of_type(T::Circle);
  ASSERT_FALSE(circles.empty());
  // The radius is recorded in design units and the scale separately, so the disc is 15.2 * 2 =
  // 30.4 wide from the centre, just inside the control's half size of 32.
  EXPECT_DOUBLE_EQ(circles.front()->radius, 15.2);
  EXPECT_DOUBLE_EQ(circles.front()->scale(), 2.0);
  const auto polys = c.of_type(T::Polygon);
  EXPECT_EQ(polys[0]->color, OceanHUDGlyph::BADGE_RIM);
  EXPECT_EQ(polys[1]->color, OceanHUDGlyph::INK);
  EXPECT_DOUBLE_EQ(polys.back()->scale(), 0.71 * 2.0);
}

TEST(OceanOrnament, SizeLimitsAndHeroExtras) {
  // Returns the canvas by value, so the pointers taken from it below stay valid as long as the
  // named result lives.
  auto draw = [](const char* kind, Vec2 size) {
    OceanOrnament o;
    o.set_kind(kind);
    o.set_size(size);
    RecordingCanvas c;
    o.draw(c);
    return c;
  };
  // Too narrow or too low is enough to draw nothing: each of these sizes has one side that is
  // large enough.
  EXPECT_TRUE(draw("hero", {39, 100}).commands().empty());
  EXPECT_TRUE(draw("hero", {100, 24}).commands().empty());
  const auto panel = draw("panel", {400, 300});
  EXPECT_EQ(panel.count(T::Arc), 0u);
  EXPECT_EQ(panel.count(T::Polyline), 0u);
  EXPECT_EQ(panel.count(T::Polygon), 1u);  // the fin
  EXPECT_EQ(panel.count(T::Line), 7u);     // four corner lines, three ticks
  const auto hero = draw("hero", {400, 300});
  EXPECT_EQ(hero.count(T::Arc), 2u);
  // The hero kind keeps the panel's seven lines and adds twelve more, along with the arcs and the
  // wave.
  EXPECT_EQ(hero.count(T::Line), 7u + 12u);
  const auto waves = hero.of_type(T::Polyline);
  ASSERT_EQ(waves.size(), 1u);
  EXPECT_EQ(waves[0]->points.size(), 22u);
  EXPECT_FLOAT_EQ(waves[0]->color.a, 0.12f);
  const auto lines = panel.of_type(T::Line);
  // 0.28 * 400 = 112, so this width reaches the cap of 90.
  EXPECT_DOUBLE_EQ(lines[0]->points[1].x, 90);  // min(0.28 * 400, 90)
  EXPECT_FLOAT_EQ(lines[0]->color.a, 0.55f);
}

}  // namespace
}  // namespace tavrik
