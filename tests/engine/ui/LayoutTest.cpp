/*
 * Checks layout arithmetic with exact numbers: text wrapping, container sizes, clamping, content
 * scaling and theme lookup. Most tests build a control while it is still detached, set its sizes
 * and constants, then pass it to the fixture, which puts it under the tree root and lays it out at
 * once, so that positions can be read straight after. The text test works on the font alone, and
 * the theme test builds a tree of its own.
 */
#include <gtest/gtest.h>

#include "engine/core/SceneTree.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/Font.h"
#include "engine/ui/GridContainer.h"
#include "engine/ui/FlowContainer.h"
#include "engine/ui/Label.h"
#include "engine/ui/PanelContainer.h"
#include "engine/ui/RecordingCanvas.h"
#include "engine/ui/ScrollContainer.h"
#include "engine/ui/UiWindow.h"

namespace engine::ui {
namespace {

// The built-in font: every character 0.5 of the size wide, a space 0.3.
TEST(TextLayout, WrapsBetweenWordsAndInsideOnlyOverlongWords) {
  const Font& f = Font::get();
  struct Case {
    const char* text;
    double width;
    bool wrap;
    std::vector<std::string> lines;
  };
  // At size 20 a letter is 10 wide and a space 6, so a line of 40 holds four letters. An overlong
  // word starts on a new line, and its tail is joined by the next word only if that fits: 20 + 6 +
  // 20 = 46 does not. Empty text still gives one line.
  const Case cases[] = {
      {"aa bb cc", 100, true, {"aa bb cc"}},
      {"aa bb cc", 55, true, {"aa bb", "cc"}},                    // 20+6+20 = 46 fits, +26 does not
      {"aaaaaaaaaa bb", 40, true, {"aaaa", "aaaa", "aa", "bb"}},  // one word wider than the line
      {"aa aaaaaaaaaa", 40, true, {"aa", "aaaa", "aaaa", "aa"}},
      {"aa bb cc", 10, false, {"aa bb cc"}},  // no wrap: never breaks
      {"one\ntwo", 1000, false, {"one", "two"}},
      {"", 100, true, {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextLayout::wrap(f, c.text, 20, c.width, c.wrap), c.lines) << c.text << " @" << c.width;
  }
  // Four letters and the ellipsis, 10 each, fill the 50 exactly, so an exact fit is accepted.
  EXPECT_EQ(TextLayout::ellipsize(f, "abcdefgh", 20, 50), "abcd\xE2\x80\xA6");
  EXPECT_EQ(TextLayout::ellipsize(f, "abc", 20, 50), "abc");
}

struct UiFixture : ::testing::Test {
  SceneTree tree;
  // Built from the tree, so it is declared after it: members are made in order and destroyed in
  // reverse.
  UiWindow window{tree};
  UiFixture() { window.set_window_size(1280, 720); }
  template <class T>
  T* add(std::unique_ptr<T> c) {
    // The tree takes ownership. Moving the unique_ptr does not move the control itself, so child
    // pointers taken earlier in a test stay good.
    T* raw = tree.root()->add_child(std::move(c));
    window.layout_now();
    return raw;
  }
};

TEST_F(UiFixture, WrappedLabelInColumnIsAsTallAsItsLinesAtTheColumnWidth) {
  auto col = std::make_unique<VBoxContainer>();
  col->add_theme_constant_override("separation", 10);
  col->set_position({0, 0});
  col->set_size({100, 0});
  auto* l = col->add_child(std::make_unique<Label>("aa bb cc dd ee"));
  l->add_theme_font_size_override("font_size", 20);
  l->add_theme_constant_override("line_spacing", 0);
  l->set_autowrap(true);
  auto* other = col->add_child(std::make_unique<Control>());
  other->set_custom_minimum_size({0, 30});
  VBoxContainer* c = add(std::move(col));
  // 100 wide: "aa bb cc" (72) then "dd ee" -> 2 lines of 21 (ceil 1.05 * 20).
  EXPECT_EQ(l->visible_lines().size(), 2u);
  // 42 of text, 10 of separation and the other control's 30 make 82. The column was given height
  // 0, so layout has to grow it to this minimum.
  EXPECT_DOUBLE_EQ(c->minimum_height_for_width(100), 42 + 10 + 30);
  EXPECT_DOUBLE_EQ(c->size().y, 82);
  EXPECT_DOUBLE_EQ(other->position().y, 52);
  // Narrower: one word per line.
  EXPECT_DOUBLE_EQ(c->minimum_height_for_width(30), 5 * 21 + 10 + 30);
}

TEST_F(UiFixture, RowSharesSpareWidthByStretchRatio) {
  auto row = std::make_unique<HBoxContainer>();
  row->add_theme_constant_override("separation", 0);
  row->set_size({300, 20});
  auto* a = row->add_child(std::make_unique<Control>());
  auto* b = row->add_child(std::make_unique<Control>());
  auto* fixed = row->add_child(std::make_unique<Control>());
  a->set_h_size_flags(SizeExpandFill);
  b->set_h_size_flags(SizeExpandFill);
  // The fixed child's 60 leaves 240 of the 300, shared 1 : 2 between a and b: 80 and 160.
  b->set_stretch_ratio(2);
  fixed->set_custom_minimum_size({60, 10});
  fixed->set_h_size_flags(SizeShrinkBegin);
  fixed->set_v_size_flags(SizeShrinkCenter);
  add(std::move(row));
  EXPECT_DOUBLE_EQ(a->size().x, 80);
  EXPECT_DOUBLE_EQ(b->size().x, 160);
  EXPECT_DOUBLE_EQ(fixed->position().x, 240);
  EXPECT_DOUBLE_EQ(fixed->position().y, 5);  // centred in 20
  EXPECT_DOUBLE_EQ(fixed->size().y, 10);
}

TEST_F(UiFixture, GridColumnsChangeAtRunTime) {
  auto grid = std::make_unique<GridContainer>();
  grid->add_theme_constant_override("h_separation", 10);
  grid->add_theme_constant_override("v_separation", 10);
  // With height 0 the rows decide the height: 290 in the single column a new grid has, then 90 for
  // two rows of three.
  grid->set_size({410, 0});
  std::vector<Control*> cells;
  for (int i = 0; i < 6; ++i) {
    auto* c = grid->add_child(std::make_unique<Control>());
    c->set_custom_minimum_size({50, 40});
    c->set_h_size_flags(SizeExpandFill);
    cells.push_back(c);
  }
  GridContainer* g = add(std::move(grid));
  EXPECT_DOUBLE_EQ(g->size().y, 6 * 40 + 5 * 10);
  g->set_columns(3);
  window.layout_now();
  EXPECT_DOUBLE_EQ(g->size().y, 90);
  EXPECT_DOUBLE_EQ(cells[1]->position().x, 140);  // (410 - 20) / 3 = 130 each
  EXPECT_DOUBLE_EQ(cells[3]->position().y, 50);
  g->set_columns(0);  // below one counts as one
  EXPECT_EQ(g->columns(), 1);
}

TEST_F(UiFixture, FlowStartsNewRowsWhenFull) {
  auto flow = std::make_unique<FlowContainer>();
  flow->add_theme_constant_override("h_separation", 0);
  flow->add_theme_constant_override("v_separation", 0);
  flow->set_size({100, 0});
  std::vector<Control*> kids;
  for (int i = 0; i < 5; ++i) {
    auto* c = flow->add_child(std::make_unique<Control>());
    c->set_custom_minimum_size({40, 10});
    kids.push_back(c);
  }
  FlowContainer* f = add(std::move(flow));
  // Two children take 80 of the 100 and a third would need 120, so the rows hold 2, 2 and 1.
  EXPECT_EQ(f->row_count(100), 3u);
  EXPECT_DOUBLE_EQ(kids[2]->position().y, 10);
  EXPECT_DOUBLE_EQ(kids[3]->position().x, 40);
  EXPECT_DOUBLE_EQ(f->size().y, 30);
}

TEST_F(UiFixture, NegativeSizesBecomeZeroAndInvertedRectsDrawNothing) {
  auto c = std::make_unique<Control>();
  c->set_anchor(Side::Right, 0.0);
  c->set_offset(Side::Left, 50);
  c->set_offset(Side::Right, 10);  // right edge left of the left edge
  c->set_offset(Side::Bottom, -20);
  Control* ctl = add(std::move(c));
  EXPECT_EQ(ctl->size(), Vec2(0, 0));
  ctl->set_size({-5, -7});
  EXPECT_EQ(ctl->size(), Vec2(0, 0));

  RecordingCanvas canvas;
  StyleBox box;
  box.bg_color = WHITE;
  canvas.draw_rect({0, 0, -4, 10}, WHITE);
  canvas.draw_style_box(box, {0, 0, 10, -1});
  EXPECT_TRUE(canvas.commands().empty());
  // In this mode a style box is recorded as a mesh. The last draw, with a proper rect, proves that
  // the canvas does record, so the empty list before it is due to the rects.
  canvas.set_decompose(true);
  canvas.draw_rect({0, 0, -4, 10}, WHITE);
  canvas.draw_style_box(box, {0, 0, -10, 5});
  EXPECT_TRUE(canvas.commands().empty());
  canvas.draw_style_box(box, {0, 0, 10, 5});
  EXPECT_EQ(canvas.count(DrawCommand::Type::Mesh), 1u);
}

TEST_F(UiFixture, PanelLargerThanSmallCanvasIsClampedToIt) {
  window.set_content_scale_aspect(ContentScaleAspect::Keep);
  // The window has the same 16 : 9 shape, so the canvas fills it without bars. To fit, the panel
  // must give up both its position and its minimum size.
  window.set_content_scale_size(16, 9);
  auto p = std::make_unique<PanelContainer>();
  p->set_position({-4, 3});
  p->set_custom_minimum_size({800, 500});
  PanelContainer* panel = add(std::move(p));
  EXPECT_EQ(panel->rect(), Rect(0, 0, 16, 9));
  // Inside a scroll area a tall panel keeps its size.
  auto s = std::make_unique<ScrollContainer>();
  s->set_size({16, 9});
  auto* inner = s->add_child(std::make_unique<PanelContainer>());
  inner->set_custom_minimum_size({10, 300});
  add(std::move(s));
  EXPECT_DOUBLE_EQ(inner->size().y, 300);
}

TEST_F(UiFixture, ContentScalingLetterboxesAndMapsPointerBack) {
  window.set_content_scale_aspect(ContentScaleAspect::Keep);
  window.set_content_scale_size(1280, 720);
  // The smaller ratio wins: 1600 / 1280 = 1.25 against 1000 / 720 = 1.39. The scaled height is
  // 900, and half of the remaining 100 goes above.
  window.set_window_size(1600, 1000);  // 1.25 scale, bars of 50 above and below
  EXPECT_EQ(window.canvas_size(), Vec2(1280, 720));
  const Transform2D t = window.canvas_to_window();
  EXPECT_DOUBLE_EQ(t.xx, 1.25);
  EXPECT_DOUBLE_EQ(t.oy, 50);
  // The way back takes off the bar first and then divides: (500 - 50) / 1.25 = 360.
  EXPECT_EQ(window.window_to_canvas({800, 500}), Vec2(640, 360));
  EXPECT_EQ(window.window_to_canvas({0, 50}), Vec2(0, 0));
}

TEST(ThemeTest, CopiesAreIndependentAndLookupInherits) {
  Theme a;
  StyleBox b;
  b.bg_color = WHITE;
  a.set_stylebox("Button", "normal", b);
  Theme copy = a;
  copy.stylebox_mut("Button", "normal")->bg_color = TRANSPARENT;
  EXPECT_EQ(a.stylebox("Button", "normal")->bg_color, WHITE);

  SceneTree tree;
  UiWindow w(tree);
  auto root = std::make_unique<Control>();
  auto theme = std::make_shared<Theme>();
  theme->set_color("Label", "font_color", Color::hex(0x112233));
  theme->set_default_font_size(19);
  // Set two levels above the label, so the lookup has to go up past the VBoxContainer, which has
  // no theme of its own.
  root->set_theme(theme);
  auto* box = root->add_child(std::make_unique<VBoxContainer>());
  auto* l = box->add_child(std::make_unique<Label>("x"));
  tree.root()->add_child(std::move(root));
  EXPECT_EQ(l->font_color(), Color::hex(0x112233));
  EXPECT_EQ(l->font_size(), 19);
  l->add_theme_color_override("font_color", WHITE);
  EXPECT_EQ(l->font_color(), WHITE);
  // The root holds this same theme object, so the label must see the change without another
  // set_theme; a size remembered from the first lookup would still be 19.
  theme->set_default_font_size(22);
  EXPECT_EQ(l->font_size(), 22);
}

}  // namespace
}  // namespace engine::ui
