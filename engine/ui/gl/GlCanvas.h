#pragma once
// The 2D canvas on OpenGL 3.3 core (and the GLSL ES 3.00 subset): every shape
// becomes triangles in one vertex buffer, text comes from glyph atlases per
// pixel size, and draws are batched until the texture, the clip or a shader
// rect forces a flush, so a page of text costs a handful of draw calls.
// Needs a current GL context for init() and every frame.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Canvas.h"
#include "engine/ui/Tessellator.h"
#include "engine/ui/gl/FreeTypeFont.h"

namespace engine::ui {

class GlCanvas : public Canvas {
 public:
  GlCanvas();
  ~GlCanvas() override;
  GlCanvas(const GlCanvas&) = delete;
  GlCanvas& operator=(const GlCanvas&) = delete;

  // Compiles the programs and makes the buffers; false with a sentence in error.
  bool init(std::string* error = nullptr);
  void set_font(std::shared_ptr<const FreeTypeFont> font) { font_ = std::move(font); }

  // canvas_to_pixels maps the canvas's coordinates to the framebuffer's pixels
  // (y down from the top-left).
  void begin_frame(int pixel_width, int pixel_height, const Transform2D& canvas_to_pixels);
  void end_frame();
  int draw_calls() const { return draw_calls_; }
  size_t atlas_glyphs() const { return glyphs_.size(); }
  // The framebuffer's pixels, RGBA rows from the top.
  std::vector<uint8_t> read_pixels() const;

  void push_clip(const Rect& r) override;
  void pop_clip() override;
  void draw_polygon(std::span<const Vec2> points, Color color, bool antialiased = true) override;
  void draw_polyline(std::span<const Vec2> points, Color color, double width, bool antialiased = true) override;
  void draw_mesh(std::span<const Vec2> points, std::span<const Color> colors,
                 std::span<const uint32_t> indices) override;
  void draw_text(Vec2 baseline, std::string_view text, int font_size, Color color) override;
  void draw_image(const ImagePtr& image, const Rect& dst, Color modulate = WHITE) override;
  void draw_shader_rect(const Rect& dst, const ShaderRectParams& params) override;

 private:
  struct Glyph {
    int x, y, w, h, left, top;
  };
  struct PixelRect {
    int x, y, w, h;
  };
  Transform2D full() const { return base_ * transform(); }
  std::vector<Vec2> to_pixels(std::span<const Vec2> pts) const;
  void use_texture(unsigned texture, int mode);
  void flush();
  const Glyph* glyph(char32_t cp, int pixel_size);
  void apply_scissor();
  unsigned program_for(const std::string& source);

  Transform2D base_;
  int width_ = 0, height_ = 0;
  std::shared_ptr<const FreeTypeFont> font_;
  Mesh mesh_;
  unsigned program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0, atlas_ = 0;
  int u_viewport_ = -1, u_mode_ = -1, u_tex_ = -1;
  unsigned bound_texture_ = 0;
  int bound_mode_ = 0;
  int draw_calls_ = 0;
  std::vector<PixelRect> clips_;
  std::map<uint64_t, Glyph> glyphs_;
  int shelf_x_ = 4, shelf_y_ = 0, shelf_h_ = 4;
  std::map<uint64_t, unsigned> images_;
  std::map<std::string, unsigned> shader_programs_;
  static constexpr int ATLAS = 1024;
};

}  // namespace engine::ui
