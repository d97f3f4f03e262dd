#pragma once
// The 2D canvas the UI draws on. Coordinates are local to the current
// transform (the transform stack maps them to the logical canvas and, in a
// back end, on to window pixels). Back ends implement the primitives; the
// composite shapes (rectangles, circles, arcs, dashed lines, outlined text,
// style boxes) have default forms built on them, which a recording canvas may
// record as they are instead.
//
// A rectangle or box with a negative size draws nothing.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Image.h"
#include "engine/ui/StyleBox.h"
#include "engine/ui/UiTypes.h"

namespace engine::ui {

// A fragment program for a shader rect: GLSL (the subset of GL 3.3 core and
// GLSL ES 3.00, no version line) that declares its own uniforms and defines
// `void fragment()`, which reads UV (0,0 top-left .. 1,1 bottom-right), TIME,
// RECT_SIZE and writes COLOR (vec4, straight alpha).
struct ShaderRectParams {
  std::string source;
  std::map<std::string, std::vector<float>> uniforms;  // 1 to 4 floats each
  double time = 0.0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // ---- transform stack
  void push_transform(const Transform2D& t) {
    stack_.push_back(current_);
    current_ = current_ * t;
  }
  void pop_transform() {
    if (stack_.empty()) return;
    current_ = stack_.back();
    stack_.pop_back();
  }
  const Transform2D& transform() const { return current_; }
  // Local units per window pixel at the current transform (for hairlines and
  // edge smoothing).
  double pixel_size() const {
    const double s = current_.scale_factor() * base_scale_;
    return s > 0.0 ? 1.0 / s : 1.0;
  }
  // The scale from the canvas's own coordinates to pixels (set by back ends).
  double base_scale() const { return base_scale_; }

  // ---- clipping (local rect; nested clips intersect)
  virtual void push_clip(const Rect& r) = 0;
  virtual void pop_clip() = 0;

  // ---- primitives
  virtual void draw_polygon(std::span<const Vec2> points, Color color, bool antialiased = true) = 0;
  virtual void draw_polyline(std::span<const Vec2> points, Color color, double width, bool antialiased = true) = 0;
  // Triangles with a colour per vertex.
  virtual void draw_mesh(std::span<const Vec2> points, std::span<const Color> colors,
                         std::span<const uint32_t> indices) = 0;
  // Text in one line, its baseline starting at `baseline`.
  virtual void draw_text(Vec2 baseline, std::string_view text, int font_size, Color color) = 0;
  virtual void draw_image(const ImagePtr& image, const Rect& dst, Color modulate = WHITE) = 0;
  virtual void draw_shader_rect(const Rect& dst, const ShaderRectParams& params) = 0;

  // ---- composite shapes (defaults built on the primitives)
  virtual void draw_rect(const Rect& r, Color color, bool filled = true, double width = 1.0);
  virtual void draw_circle(Vec2 center, double radius, Color color, bool antialiased = true);
  virtual void draw_arc(Vec2 center, double radius, double start_angle, double end_angle, int segments, Color color,
                        double width, bool antialiased = true);
  virtual void draw_line(Vec2 a, Vec2 b, Color color, double width = 1.0, bool antialiased = true);
  virtual void draw_dashed_line(Vec2 a, Vec2 b, Color color, double width = 1.0, double dash = 4.0);
  virtual void draw_text_outline(Vec2 baseline, std::string_view text, int font_size, Color color, double outline_size,
                                 Color outline_color);
  virtual void draw_style_box(const StyleBox& box, const Rect& r);

 protected:
  void set_base_scale(double s) { base_scale_ = s > 0.0 ? s : 1.0; }
  void reset_transform_stack() {
    stack_.clear();
    current_ = {};
  }

 private:
  Transform2D current_;
  std::vector<Transform2D> stack_;
  double base_scale_ = 1.0;
};

// Outline of a rounded rectangle with `per_corner` points at each corner
// (clockwise on screen from the top-left corner's left end), insets per side;
// shared by the style box and its tests.
void rounded_rect_outline(const Rect& r, double radius, const std::array<double, 4>& inset, int per_corner,
                          std::vector<Vec2>& out);

}  // namespace engine::ui
