/*
 * Checks the UI's drawing by geometry and recorded commands, so it needs neither a display nor a
 * GPU. The tessellator tests fill a mesh directly and compare its area with the known area of the
 * shape. The style box and label tests draw into a RecordingCanvas and inspect the commands it
 * kept, including their order. The label has to be laid out through a window first, since its
 * lines are only known after that.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/SceneTree.h"
#include "engine/ui/Label.h"
#include "engine/ui/RecordingCanvas.h"
#include "engine/ui/Tessellator.h"
#include "engine/ui/TextureRect.h"
#include "engine/ui/UiWindow.h"

namespace engine::ui {
namespace {

// Adds up half the cross product of each triangle, made positive so that winding does not matter.
// Overlapping triangles count twice, so a total equal to the shape's area speaks against both gaps
// and overlaps. The count must be a multiple of 3.
double mesh_area(const Mesh& m, size_t first_index, size_t count) {
  double a = 0.0;
  for (size_t i = first_index; i < first_index + count; i += 3) {
    const auto& p = m.vertices[m.indices[i]];
    const auto& q = m.vertices[m.indices[i + 1]];
    const auto& r = m.vertices[m.indices[i + 2]];
    a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5;
  }
  return a;
}

TEST(Tessellator, ConcavePolygonsAreCoveredExactlyInEitherWinding) {
  // An L shape of area 3 and the same shape wound the other way.
  std::vector<Vec2> l = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  for (int pass = 0; pass < 2; ++pass) {
    Mesh m;
    Tessellator::polygon(m, l, WHITE, 0.0, {});
    // A simple polygon of 6 corners splits into 6 - 2 = 4 triangles, which makes 12 indices.
    ASSERT_EQ(m.indices.size(), 12u);
    EXPECT_NEAR(mesh_area(m, 0, m.indices.size()), 3.0, 1e-9);
    std::reverse(l.begin(), l.end());
  }
  // A smoothed edge adds a fringe that fades to transparent outside.
  Mesh m;
  Tessellator::polygon(m, l, WHITE, 1.0, {});
  // Six corners plus six fringe vertices, the transparent ones coming last.
  EXPECT_EQ(m.vertices.size(), 12u);
  EXPECT_EQ(m.vertices.back().a, 0.0f);
  // Degenerate input draws nothing.
  Mesh none;
  // The three points lie on one line, so there is no area to fill, and not even a fringe may be
  // added.
  const std::vector<Vec2> flat = {{0, 0}, {1, 1}, {2, 2}};
  Tessellator::polygon(none, flat, WHITE, 1.0, {});
  EXPECT_TRUE(none.indices.empty());
}

TEST(Tessellator, PolylineWidthAndHairlines) {
  Mesh m;
  const std::vector<Vec2> line = {{0, 0}, {10, 0}};
  Tessellator::polyline(m, line, WHITE, 4.0, 0.0, {});
  EXPECT_NEAR(mesh_area(m, 0, m.indices.size()), 40.0, 1e-9);
  Mesh thin;
  Tessellator::polyline(thin, line, WHITE, 0.25, 0.0, {});
  // A line thinner than a pixel is widened to 1 and its alpha scaled by the real width. The area
  // is thus 10 * 1, while 0.25 of the opacity keeps the visual weight.
  EXPECT_NEAR(mesh_area(thin, 0, thin.indices.size()), 10.0, 1e-9);  // one pixel wide ...
  EXPECT_FLOAT_EQ(thin.vertices[0].a, 0.25f);                        // ... and faded
}

TEST(StyleBoxDrawing, OneMeshWithShadowFillAndBorder) {
  RecordingCanvas c;
  c.set_decompose(true);
  StyleBox b;
  b.bg_color = WHITE;
  b.corner_radius = 6;
  b.set_border_width_all(2);
  b.border_color = Color::hex(0x315767);
  b.shadow_color = {0, 0, 0, 0.5f};
  b.shadow_size = 3;
  b.set_expand_margin_all(2);
  c.draw_style_box(b, {10, 10, 100, 40});
  ASSERT_EQ(c.commands().size(), 1u);
  const auto& mesh = c.commands()[0];
  double minx = 1e9, maxx = -1e9;
  for (Vec2 p : mesh.points) {
    minx = std::fmin(minx, p.x);
    maxx = std::fmax(maxx, p.x);
  }
  // The left edge is 10 - 2 - 3 = 5 and the right 115. The border adds nothing outside.
  EXPECT_NEAR(minx, 10 - 2 - 3, 1e-9);  // expansion, then the shadow around it
  EXPECT_NEAR(maxx, 110 + 2 + 3, 1e-9);
}

TEST(LabelDrawing, LineLimitEllipsisShadowAndAlignment) {
  SceneTree tree;
  UiWindow w(tree);
  w.set_window_size(800, 600);
  auto l = std::make_unique<Label>("aa bb cc dd ee ff");
  l->add_theme_font_size_override("font_size", 20);
  l->add_theme_color_override("font_shadow_color", {0, 0, 0, 0.7f});
  l->set_autowrap(true);
  l->set_max_lines_visible(2);
  l->set_ellipsis(true);
  l->set_size({60, 100});
  Label* label = tree.root()->add_child(std::move(l));
  // The wrapped lines are read right after this, so the layout has to run first.
  w.layout_now();
  ASSERT_EQ(label->visible_lines().size(), 2u);
  EXPECT_EQ(label->visible_lines()[1], "cc dd\xE2\x80\xA6");  // cut lines end with an ellipsis
  RecordingCanvas c;
  w.draw(c);
  EXPECT_EQ(c.count(DrawCommand::Type::Text), 4u);  // two lines, each with its shadow
  EXPECT_EQ(c.commands()[0].color.a, 0.7f);         // the shadow first
  EXPECT_EQ(c.commands()[0].center - c.commands()[1].center, Vec2(1, 1));
}

TEST(TextureRectFit, KeepsAspectCentred) {
  // The scale is the smaller of 100/200 and 100/100, so the picture becomes 100 by 50, and the 50
  // left over is split into 25 above and below. A texture without width has no aspect, and the
  // result is an empty rect.
  EXPECT_EQ(TextureRect::fit(TextureRect::Stretch::KeepAspectCentered, 200, 100, {100, 100}), Rect(0, 25, 100, 50));
  EXPECT_EQ(TextureRect::fit(TextureRect::Stretch::Scale, 200, 100, {100, 100}), Rect(0, 0, 100, 100));
  EXPECT_EQ(TextureRect::fit(TextureRect::Stretch::KeepAspectCentered, 0, 100, {100, 100}), Rect());
}

}  // namespace
}  // namespace engine::ui
