#pragma once
// A canvas that keeps every call as a command, for headless tests and
// benchmarks. Composite shapes (rect, circle, arc, line, dashed line,
// outlined text, style box) are recorded as they are called unless
// set_decompose(true) asks for the primitives they are made of.
#include <string>
#include <vector>

#include "engine/ui/Canvas.h"

namespace engine::ui {

struct DrawCommand {
  enum class Type {
    Polygon,
    Polyline,
    Mesh,
    Text,
    Image,
    ShaderRect,
    Rect,
    Circle,
    Arc,
    Line,
    DashedLine,
    TextOutline,
    StyleBox,
    PushClip,
    PopClip,
  };
  Type type = Type::Polygon;
  Transform2D transform;     // the transform when the call was made
  std::vector<Vec2> points;  // local coordinates (polygon, polyline, mesh, line ends)
  Color color;
  double width = 0.0;
  double radius = 0.0;
  double start_angle = 0.0, end_angle = 0.0;
  int segments = 0;
  Vec2 center;  // circle and arc centre; text baseline
  Rect rect;    // rect, image, shader rect, style box, clip
  std::string text;
  int font_size = 0;
  bool filled = true;
  bool antialiased = true;
  StyleBox box;
  size_t index_count = 0;  // meshes

  double scale() const { return transform.scale_factor(); }
};

class RecordingCanvas : public Canvas {
 public:
  RecordingCanvas() = default;
  void set_decompose(bool on) { decompose_ = on; }
  void clear() {
    commands_.clear();
    reset_transform_stack();
  }
  const std::vector<DrawCommand>& commands() const { return commands_; }
  size_t count(DrawCommand::Type type) const;
  std::vector<const DrawCommand*> of_type(DrawCommand::Type type) const;
  // Texts drawn, in order.
  std::vector<std::string> texts() const;

  void push_clip(const Rect& r) override;
  void pop_clip() override;
  void draw_polygon(std::span<const Vec2> points, Color color, bool antialiased = true) override;
  void draw_polyline(std::span<const Vec2> points, Color color, double width, bool antialiased = true) override;
  void draw_mesh(std::span<const Vec2> points, std::span<const Color> colors,
                 std::span<const uint32_t> indices) override;
  void draw_text(Vec2 baseline, std::string_view text, int font_size, Color color) override;
  void draw_image(const ImagePtr& image, const Rect& dst, Color modulate = WHITE) override;
  void draw_shader_rect(const Rect& dst, const ShaderRectParams& params) override;

  void draw_rect(const Rect& r, Color color, bool filled = true, double width = 1.0) override;
  void draw_circle(Vec2 center, double radius, Color color, bool antialiased = true) override;
  void draw_arc(Vec2 center, double radius, double start_angle, double end_angle, int segments, Color color,
                double width, bool antialiased = true) override;
  void draw_line(Vec2 a, Vec2 b, Color color, double width = 1.0, bool antialiased = true) override;
  void draw_dashed_line(Vec2 a, Vec2 b, Color color, double width = 1.0, double dash = 4.0) override;
  void draw_text_outline(Vec2 baseline, std::string_view text, int font_size, Color color, double outline_size,
                         Color outline_color) override;
  void draw_style_box(const StyleBox& box, const Rect& r) override;

 private:
  DrawCommand& add(DrawCommand::Type type);
  bool decompose_ = false;
  std::vector<DrawCommand> commands_;
};

}  // namespace engine::ui
