/*
 * Turns canvas calls into a list of DrawCommand entries that can be counted, filtered and read
 * back. Each recording method gets a fresh entry from add() and fills only the fields its type
 * uses; the rest keep their defaults. Composite calls go one of two ways: recorded whole, or
 * handed to the Canvas implementation when decomposing. Several fields are shared between types,
 * so a reader must look at the type before interpreting them.
 */
#include "engine/ui/RecordingCanvas.h"

namespace engine::ui {

using T = DrawCommand::Type;

// The transform is copied here, so later transform changes don't affect entries already recorded.
// The returned reference points into the vector and is good only until the next add() or clear();
// fill it before recording anything else.
DrawCommand& RecordingCanvas::add(DrawCommand::Type type) {
  DrawCommand& c = commands_.emplace_back();
  c.type = type;
  c.transform = transform();
  return c;
}

size_t RecordingCanvas::count(DrawCommand::Type type) const {
  size_t n = 0;
  for (const auto& c : commands_) n += c.type == type ? 1 : 0;
  return n;
}

// The pointers refer to entries inside commands_, so recording another command or calling clear()
// can leave them dangling. Use the result before drawing again.
std::vector<const DrawCommand*> RecordingCanvas::of_type(DrawCommand::Type type) const {
  std::vector<const DrawCommand*> out;
  for (const auto& c : commands_)
    if (c.type == type) out.push_back(&c);
  return out;
}

std::vector<std::string> RecordingCanvas::texts() const {
  std::vector<std::string> out;
  for (const auto& c : commands_)
    if (c.type == T::Text || c.type == T::TextOutline) out.push_back(c.text);
  return out;
}

// Clips are logged in sequence with the drawing and not applied: commands outside the clip are
// still recorded.
void RecordingCanvas::push_clip(const Rect& r) { add(T::PushClip).rect = r; }
void RecordingCanvas::pop_clip() { add(T::PopClip); }

void RecordingCanvas::draw_polygon(std::span<const Vec2> points, Color color, bool antialiased) {
  auto& c = add(T::Polygon);
  c.points.assign(points.begin(), points.end());
  c.color = color;
  c.antialiased = antialiased;
}

void RecordingCanvas::draw_polyline(std::span<const Vec2> points, Color color, double width, bool antialiased) {
  auto& c = add(T::Polyline);
  c.points.assign(points.begin(), points.end());
  c.color = color;
  c.width = width;
  c.antialiased = antialiased;
}

// Only a summary of the mesh is kept: all points, the first colour (or a default one when there
// are none) and the number of indices. The index values themselves are not stored.
void RecordingCanvas::draw_mesh(std::span<const Vec2> points, std::span<const Color> colors,
                                std::span<const uint32_t> indices) {
  auto& c = add(T::Mesh);
  c.points.assign(points.begin(), points.end());
  c.color = colors.empty() ? Color{} : colors.front();
  c.index_count = indices.size();
}

void RecordingCanvas::draw_text(Vec2 baseline, std::string_view text, int font_size, Color color) {
  auto& c = add(T::Text);
  c.center = baseline;
  c.text.assign(text);
  c.font_size = font_size;
  c.color = color;
}

// The image handle is ignored, so two different images drawn to the same rect with the same
// modulate colour leave equal entries.
void RecordingCanvas::draw_image(const ImagePtr&, const Rect& dst, Color modulate) {
  auto& c = add(T::Image);
  c.rect = dst;
  c.color = modulate;
}

void RecordingCanvas::draw_shader_rect(const Rect& dst, const ShaderRectParams& params) {
  auto& c = add(T::ShaderRect);
  c.rect = dst;
  // The program source goes into the text field; uniforms and time are not recorded. texts()
  // filters by type, so it does not return this source.
  c.text = params.source;
}

void RecordingCanvas::draw_rect(const Rect& r, Color color, bool filled, double width) {
  // The explicit Canvas:: call bypasses virtual dispatch. An unqualified call would come straight
  // back here and recurse without end.
  if (decompose_) return Canvas::draw_rect(r, color, filled, width);
  // Written as a negated comparison so that NaN is rejected along with negative sizes. A zero
  // width or height passes and is recorded.
  if (!(r.w >= 0.0) || !(r.h >= 0.0)) return;
  auto& c = add(T::Rect);
  c.rect = r;
  c.color = color;
  c.filled = filled;
  c.width = width;
}

void RecordingCanvas::draw_circle(Vec2 center, double radius, Color color, bool antialiased) {
  if (decompose_) return Canvas::draw_circle(center, radius, color, antialiased);
  auto& c = add(T::Circle);
  c.center = center;
  c.radius = radius;
  c.color = color;
  c.antialiased = antialiased;
}

void RecordingCanvas::draw_arc(Vec2 center, double radius, double start_angle, double end_angle, int segments,
                               Color color, double width, bool antialiased) {
  if (decompose_) return Canvas::draw_arc(center, radius, start_angle, end_angle, segments, color, width, antialiased);
  auto& c = add(T::Arc);
  c.center = center;
  c.radius = radius;
  c.start_angle = start_angle;
  c.end_angle = end_angle;
  c.segments = segments;
  c.color = color;
  c.width = width;
  c.antialiased = antialiased;
}

void RecordingCanvas::draw_line(Vec2 a, Vec2 b, Color color, double width, bool antialiased) {
  if (decompose_) return Canvas::draw_line(a, b, color, width, antialiased);
  auto& c = add(T::Line);
  c.points = {a, b};
  c.color = color;
  c.width = width;
  c.antialiased = antialiased;
}

void RecordingCanvas::draw_dashed_line(Vec2 a, Vec2 b, Color color, double width, double dash) {
  if (decompose_) return Canvas::draw_dashed_line(a, b, color, width, dash);
  auto& c = add(T::DashedLine);
  c.points = {a, b};
  c.color = color;
  c.width = width;
  // The dash length is stored in radius, as DrawCommand has no field of its own for it.
  c.radius = dash;
}

void RecordingCanvas::draw_text_outline(Vec2 baseline, std::string_view text, int font_size, Color color,
                                        double outline_size, Color outline_color) {
  if (decompose_) return Canvas::draw_text_outline(baseline, text, font_size, color, outline_size, outline_color);
  auto& c = add(T::TextOutline);
  c.center = baseline;
  c.text.assign(text);
  c.font_size = font_size;
  c.color = color;
  // The outline borrows two fields: its size is in width and its colour in box.border_color, while
  // color stays the text's own.
  c.width = outline_size;
  c.box.border_color = outline_color;
}

void RecordingCanvas::draw_style_box(const StyleBox& box, const Rect& r) {
  if (decompose_) return Canvas::draw_style_box(box, r);
  if (!(r.w >= 0.0) || !(r.h >= 0.0)) return;
  auto& c = add(T::StyleBox);
  // The whole box is copied, so the entry stays valid if the theme's box later changes or goes
  // away. The fill colour is repeated in color, where the other types keep theirs.
  c.box = box;
  c.rect = r;
  c.color = box.bg_color;
}

}  // namespace engine::ui
