/*
 * Turns 2D drawing calls into batched OpenGL triangles. Shapes, text and images become pixel
 * positions on the CPU and gather in mesh_; flush() draws them when the texture, mode or clip
 * changes, when the atlas fills, before a shader rectangle and at the end of the frame. Flat
 * shapes and glyphs share one atlas texture, so they can share a batch. init() must succeed with a
 * GL context current before anything is drawn, and drawing goes between begin_frame() and
 * end_frame(). Paint order is call order, so whatever draws outside mesh_ must flush first.
 */
#include "engine/ui/gl/GlCanvas.h"

#include "engine/render/gl/GlApi.h"

#include <cmath>
#include <cstring>

namespace engine::ui {
namespace {

// GLSL wants #version ahead of everything else, so this is joined in front of each shader's text.
constexpr const char* VERSION = TAVRIK_GL_ES ? "#version 300 es\n" : "#version 330 core\n";
// Positions arrive in pixels with y down, and the sign flip turns them into GL's y up: in an 800 x
// 600 viewport the pixel (400, 0) becomes (0, 1), the middle of the top edge. The fixed attribute
// locations let every program linked with this shader use the one vertex array from init().
constexpr const char* VERTEX = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_viewport;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  vec2 ndc = a_pos / u_viewport * 2.0 - 1.0;
  gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
}
)";
// Mode 0 reads the red channel as coverage and scales only the alpha by it, which suits the
// one-channel atlas; any other mode multiplies the whole texel by the vertex colour. ES has no
// default float precision in fragment shaders, so the precision line has to stay.
constexpr const char* FRAGMENT = R"(
precision mediump float;
uniform sampler2D u_tex;
uniform int u_mode;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;
void main() {
  vec4 t = texture(u_tex, v_uv);
  frag_color = u_mode == 0 ? vec4(v_color.rgb, v_color.a * t.r) : v_color * t;
}
)";
// Goes before a caller's shader source, which must define fragment(). UV and COLOR are plain
// globals: main() fills them in, fragment() reads or overwrites them, and what is left in COLOR is
// written out. A source that never touches COLOR gives solid white.
constexpr const char* SHADER_RECT_HEAD = R"(
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;
uniform float TIME;
uniform vec2 RECT_SIZE;
vec2 UV;
vec4 COLOR;
)";
constexpr const char* SHADER_RECT_MAIN = R"(
void main() {
  UV = v_uv;
  COLOR = vec4(1.0);
  fragment();
  frag_color = COLOR;
}
)";

unsigned compile(GLenum type, const std::string& src, std::string* error) {
  const GLuint s = glCreateShader(type);
  const char* text = src.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = std::string("A canvas shader did not compile: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Returns 0 on failure with no shader left behind. After linking, the shaders are only marked for
// deletion while attached, so GL frees them along with the program.
unsigned link(const std::string& vs, const std::string& fs, std::string* error) {
  const GLuint v = compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  const GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    if (error) *error = "A canvas shader did not link.";
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Flat shapes use this one coordinate for all their vertices. It has to land inside the white
// block init() writes into the atlas corner, so that coverage reads as 1 and the vertex colour
// comes through unchanged.
constexpr Vec2 WHITE_UV{1.0 / 1024.0, 1.0 / 1024.0};

}  // namespace

GlCanvas::GlCanvas() = default;

// Needs the GL context still current. Without a linked program, init() got no further than that
// and made no buffers or atlas to free.
GlCanvas::~GlCanvas() {
  if (!program_) return;
  glDeleteProgram(program_);
  for (auto& [k, p] : shader_programs_)
    if (p) glDeleteProgram(p);
  for (auto& [k, t] : images_) glDeleteTextures(1, &t);
  glDeleteTextures(1, &atlas_);
  glDeleteBuffers(1, &vbo_);
  glDeleteBuffers(1, &ebo_);
  glDeleteVertexArrays(1, &vao_);
}

bool GlCanvas::init(std::string* error) {
  program_ = link(std::string(VERSION) + VERTEX, std::string(VERSION) + FRAGMENT, error);
  if (!program_) return false;
  u_viewport_ = glGetUniformLocation(program_, "u_viewport");
  u_mode_ = glGetUniformLocation(program_, "u_mode");
  u_tex_ = glGetUniformLocation(program_, "u_tex");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ebo_);
  // The vertex array records the attribute layout and the index buffer binding, so both are set up
  // while it is bound.
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  glEnableVertexAttribArray(0);
  // The byte offsets 0, 8 and 16 fix the layout of Vertex: two floats of position, two of texture
  // coordinate, four of colour. A change to Vertex has to be matched here.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(8));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
  glBindVertexArray(0);
  glGenTextures(1, &atlas_);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  std::vector<uint8_t> blank(size_t(ATLAS) * ATLAS, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) blank[size_t(y) * ATLAS + size_t(x)] = 255;  // the white texel for flat colour
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, ATLAS, ATLAS, 0, GL_RED, GL_UNSIGNED_BYTE, blank.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}

// Starts from known GL state and drops any clip or geometry left from before. The target is not
// cleared, so the canvas draws over what is already there.
void GlCanvas::begin_frame(int w, int h, const Transform2D& canvas_to_pixels) {
  reset_transform_stack();
  width_ = w;
  height_ = h;
  base_ = canvas_to_pixels;
  set_base_scale(base_.scale_factor());
  draw_calls_ = 0;
  clips_.clear();
  mesh_.clear();
  bound_texture_ = atlas_;
  bound_mode_ = 0;
  glViewport(0, 0, w, h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that the target's coverage builds up properly: alpha 0.5 over 0.5
  // gives 0.5 + 0.5 * 0.5 = 0.75, where the colour factors would give 0.5.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void GlCanvas::end_frame() {
  flush();
  glDisable(GL_SCISSOR_TEST);
}

// Reads the framebuffer bound for reading, at the size given to begin_frame(). It does not flush,
// so shapes still waiting in mesh_ are missing unless end_frame() came first.
std::vector<uint8_t> GlCanvas::read_pixels() const {
  std::vector<uint8_t> rows(size_t(width_) * size_t(height_) * 4u);
  if (rows.empty()) return rows;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  std::vector<uint8_t> out(rows.size());
  const size_t stride = size_t(width_) * 4u;
  // GL returns the bottom row first; the copy turns that round, so with three rows, output row 0
  // comes from row 2.
  for (int y = 0; y < height_; ++y)
    std::memcpy(out.data() + size_t(y) * stride, rows.data() + size_t(height_ - 1 - y) * stride, stride);
  return out;
}

// Sets the program, uniforms, texture and buffers anew for every batch, because texture uploads
// and draw_shader_rect() leave others bound. An empty mesh costs no draw call.
void GlCanvas::flush() {
  if (mesh_.indices.empty()) return;
  glUseProgram(program_);
  glUniform2f(u_viewport_, float(width_), float(height_));
  glUniform1i(u_mode_, bound_mode_);
  glUniform1i(u_tex_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, bound_texture_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh_.vertices.size() * sizeof(Vertex)), mesh_.vertices.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh_.indices.size() * sizeof(uint32_t)), mesh_.indices.data(),
               GL_STREAM_DRAW);
  glDrawElements(GL_TRIANGLES, GLsizei(mesh_.indices.size()), GL_UNSIGNED_INT, nullptr);
  glBindVertexArray(0);
  ++draw_calls_;
  mesh_.clear();
}

// Call this before taking an index base from mesh_.vertices.size(): a change of texture or mode
// flushes, which empties the mesh and would leave an earlier base pointing past its end.
void GlCanvas::use_texture(unsigned texture, int mode) {
  if (texture == bound_texture_ && mode == bound_mode_) return;
  flush();
  bound_texture_ = texture;
  bound_mode_ = mode;
}

void GlCanvas::apply_scissor() {
  if (clips_.empty()) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  const PixelRect& c = clips_.back();
  glEnable(GL_SCISSOR_TEST);
  // Clips are kept with y down, while glScissor counts from the bottom: at height 600, a clip at y
  // 100 with height 50 starts at 450.
  glScissor(c.x, height_ - (c.y + c.h), c.w, c.h);
}

void GlCanvas::push_clip(const Rect& r) {
  // The scissor acts when a batch is drawn, not when it is gathered, so waiting shapes must go out
  // under the old clip.
  flush();
  const Transform2D t = full();
  const Vec2 a = t.apply(r.position()), b = t.apply(r.end());
  // Rounds outward to whole pixels, so a partly covered edge pixel stays visible: 10.4 to 20.2
  // becomes 10 to 21.
  PixelRect p{int(std::floor(std::fmin(a.x, b.x))), int(std::floor(std::fmin(a.y, b.y))), 0, 0};
  p.w = std::max(0, int(std::ceil(std::fmax(a.x, b.x))) - p.x);
  p.h = std::max(0, int(std::ceil(std::fmax(a.y, b.y))) - p.y);
  // A nested clip can only shrink the one around it: 30 to 80 inside 10 to 50 leaves x 30 and
  // width 20. Where they do not meet, the size is clamped to 0 and nothing shows until the
  // matching pop_clip().
  if (!clips_.empty()) {
    const PixelRect& o = clips_.back();
    const int x0 = std::max(p.x, o.x), y0 = std::max(p.y, o.y);
    const int x1 = std::min(p.x + p.w, o.x + o.w), y1 = std::min(p.y + p.h, o.y + o.h);
    p = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }
  clips_.push_back(p);
  apply_scissor();
}

void GlCanvas::pop_clip() {
  flush();
  if (!clips_.empty()) clips_.pop_back();
  apply_scissor();
}

// Transforming here rather than in the shader lets shapes drawn under different transforms share a
// batch.
std::vector<Vec2> GlCanvas::to_pixels(std::span<const Vec2> pts) const {
  const Transform2D t = full();
  std::vector<Vec2> out;
  out.reserve(pts.size());
  for (Vec2 p : pts) out.push_back(t.apply(p));
  return out;
}

void GlCanvas::draw_polygon(std::span<const Vec2> points, Color color, bool antialiased) {
  if (points.size() < 3 || color.a <= 0.0f) return;
  use_texture(atlas_, 0);
  const auto px = to_pixels(points);
  Tessellator::polygon(mesh_, px, color, antialiased ? 1.0 : 0.0, WHITE_UV);
}

void GlCanvas::draw_polyline(std::span<const Vec2> points, Color color, double width, bool antialiased) {
  if (points.size() < 2 || color.a <= 0.0f) return;
  use_texture(atlas_, 0);
  const auto px = to_pixels(points);
  // The points are already in pixels, so the width has to be scaled as well: width 2 at scale 1.5
  // is a 3 pixel line.
  Tessellator::polyline(mesh_, px, color, width * full().scale_factor(), antialiased ? 1.0 : 0.0, WHITE_UV);
}

void GlCanvas::draw_mesh(std::span<const Vec2> points, std::span<const Color> colors,
                         std::span<const uint32_t> indices) {
  if (points.empty() || colors.size() != points.size()) return;
  use_texture(atlas_, 0);
  const Transform2D t = full();
  // The caller's indices count from its own first point; with 8 vertices already waiting, its
  // index 2 becomes 10.
  const uint32_t base = uint32_t(mesh_.vertices.size());
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec2 p = t.apply(points[i]);
    const Color& c = colors[i];
    mesh_.vertices.push_back({float(p.x), float(p.y), float(WHITE_UV.x), float(WHITE_UV.y), c.r, c.g, c.b, c.a});
  }
  for (uint32_t i : indices)
    if (i < points.size()) mesh_.indices.push_back(base + i);
}

// Finds a glyph's place in the atlas, rendering and uploading it on first use. Glyphs are packed
// left to right on shelves as tall as their tallest glyph. The pointer is good only until a later
// call, since a full atlas clears the table. Returns null, and caches nothing, when the font
// cannot render the glyph.
const GlCanvas::Glyph* GlCanvas::glyph(char32_t cp, int pixel_size) {
  // The size fills the upper 32 bits and the code point the lower, so no two pairs share a key.
  const uint64_t key = (uint64_t(pixel_size) << 32) | uint64_t(cp);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return &it->second;
  FreeTypeFont::Bitmap bm;
  if (!font_->render(cp, pixel_size, bm)) return nullptr;
  // The extra pixel keeps a gap between glyphs, so that linear filtering does not pick up a
  // neighbour. A shelf at y 4 with height 20 is followed by one at 25.
  if (shelf_x_ + bm.width + 1 > ATLAS) {
    shelf_x_ = 4;
    shelf_y_ += shelf_h_ + 1;
    shelf_h_ = 0;
  }
  if (shelf_y_ + bm.height + 1 > ATLAS) {
    // Full: start again (the glyphs of this frame drawn so far go out first).
    flush();
    glyphs_.clear();
    // Starting at 4 keeps glyphs off the white block in the corner, which flat shapes still need.
    shelf_x_ = 4;
    shelf_y_ = 4;
    shelf_h_ = 0;
  }
  Glyph g{shelf_x_, shelf_y_, bm.width, bm.height, bm.left, bm.top};
  if (bm.width > 0 && bm.height > 0) {
    glBindTexture(GL_TEXTURE_2D, atlas_);
    // Rows are packed single bytes; with GL's default alignment of 4, a glyph 5 wide would be read
    // in steps of 8 and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, g.x, g.y, bm.width, bm.height, GL_RED, GL_UNSIGNED_BYTE, bm.pixels.data());
  }
  shelf_x_ += bm.width + 1;
  shelf_h_ = std::max(shelf_h_, bm.height);
  return &glyphs_.emplace(key, g).first->second;
}

void GlCanvas::draw_text(Vec2 baseline, std::string_view text, int font_size, Color color) {
  if (!font_ || text.empty() || font_size <= 0 || color.a <= 0.0f) return;
  const Transform2D t = full();
  const double s = t.scale_factor();
  // Glyphs are rendered at the size they appear on screen: font size 16 at scale 1.5 uses 24 pixel
  // bitmaps.
  const int px = std::max(1, int(std::lround(font_size * s)));
  const Vec2 origin = t.apply(baseline);
  double pen = origin.x;
  const double y = std::round(origin.y);
  for_each_code_point(text, [&](char32_t cp, size_t, size_t) {
    // The step comes from the unhinted layout metrics, not from the bitmap, so drawn text keeps
    // the width layout measured at any scale.
    const double adv = font_->advance(cp, font_size) * s;
    if (cp == U' ') {
      pen += adv;
      return;
    }
    if (!font_->has_glyph(cp)) {
      // A visible placeholder box for characters the face lacks.
      const double h = font_->ascent(font_size) * s * 0.8, w = adv * 0.8;
      const Vec2 box[5] = {{pen + adv * 0.1, y},
                           {pen + adv * 0.1 + w, y},
                           {pen + adv * 0.1 + w, y - h},
                           {pen + adv * 0.1, y - h},
                           {pen + adv * 0.1, y}};
      use_texture(atlas_, 0);
      Tessellator::polyline(mesh_, box, color, std::fmax(1.0, px / 14.0), 0.0, WHITE_UV);
      pen += adv;
      return;
    }
    const Glyph* g = glyph(cp, px);
    if (g && g->w > 0 && g->h > 0) {
      use_texture(atlas_, 0);
      // Only the drawn position is rounded; pen keeps its fraction so errors do not add up. Steps
      // of 7.4 land at 0, 7 and 15, where rounded steps would reach 14. The bitmap's top is
      // measured up from the baseline, hence the subtraction.
      const float x0 = float(std::round(pen) + g->left), y0 = float(y - g->top);
      const float x1 = x0 + float(g->w), y1 = y0 + float(g->h);
      const float u0 = float(g->x) / ATLAS, v0 = float(g->y) / ATLAS;
      const float u1 = float(g->x + g->w) / ATLAS, v1 = float(g->y + g->h) / ATLAS;
      const uint32_t b = uint32_t(mesh_.vertices.size());
      mesh_.vertices.push_back({x0, y0, u0, v0, color.r, color.g, color.b, color.a});
      mesh_.vertices.push_back({x1, y0, u1, v0, color.r, color.g, color.b, color.a});
      mesh_.vertices.push_back({x1, y1, u1, v1, color.r, color.g, color.b, color.a});
      mesh_.vertices.push_back({x0, y1, u0, v1, color.r, color.g, color.b, color.a});
      mesh_.indices.insert(mesh_.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    pen += adv;
  });
}

void GlCanvas::draw_image(const ImagePtr& image, const Rect& dst, Color modulate) {
  // Written as a negated comparison so that a NaN size is turned away too.
  if (!image || !image->is_valid() || !(dst.w > 0) || !(dst.h > 0)) return;
  // Textures are kept by serial and uploaded once, so changed pixels under the same serial would
  // not show. They stay until the canvas is destroyed.
  auto it = images_.find(image->serial);
  if (it == images_.end()) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image->rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    it = images_.emplace(image->serial, tex).first;
  }
  use_texture(it->second, 1);
  const Transform2D t = full();
  const Vec2 c[4] = {t.apply(dst.position()), t.apply({dst.x + dst.w, dst.y}), t.apply(dst.end()),
                     t.apply({dst.x, dst.y + dst.h})};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const uint32_t b = uint32_t(mesh_.vertices.size());
  for (int i = 0; i < 4; ++i)
    mesh_.vertices.push_back(
        {float(c[i].x), float(c[i].y), uv[i][0], uv[i][1], modulate.r, modulate.g, modulate.b, modulate.a});
  mesh_.indices.insert(mesh_.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
}

// Keyed by the whole source text, so each distinct source is compiled once, on its first draw.
unsigned GlCanvas::program_for(const std::string& source) {
  auto it = shader_programs_.find(source);
  if (it != shader_programs_.end()) return it->second;
  // A program that does not compile is remembered as 0 and draws nothing.
  const unsigned p =
      link(std::string(VERSION) + VERTEX, std::string(VERSION) + SHADER_RECT_HEAD + source + SHADER_RECT_MAIN, nullptr);
  shader_programs_.emplace(source, p);
  return p;
}

void GlCanvas::draw_shader_rect(const Rect& dst, const ShaderRectParams& params) {
  if (!(dst.w > 0) || !(dst.h > 0)) return;
  const unsigned p = program_for(params.source);
  if (!p) return;
  // This rectangle has its own program and draws at once, so earlier shapes must go out first to
  // stay beneath it. It also leaves mesh_ empty, which the fixed indices 0 to 3 below rely on.
  flush();
  const Transform2D t = full();
  const Vec2 c[4] = {t.apply(dst.position()), t.apply({dst.x + dst.w, dst.y}), t.apply(dst.end()),
                     t.apply({dst.x, dst.y + dst.h})};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) mesh_.vertices.push_back({float(c[i].x), float(c[i].y), uv[i][0], uv[i][1], 1, 1, 1, 1});
  mesh_.indices = {0, 1, 2, 0, 2, 3};
  glUseProgram(p);
  glUniform2f(glGetUniformLocation(p, "u_viewport"), float(width_), float(height_));
  glUniform1f(glGetUniformLocation(p, "TIME"), float(params.time));
  // The size is in canvas units, before the transform: a 100 x 50 rectangle at scale 2 still
  // reports 100 x 50.
  glUniform2f(glGetUniformLocation(p, "RECT_SIZE"), float(dst.w), float(dst.h));
  for (const auto& [name, v] : params.uniforms) {
    const GLint loc = glGetUniformLocation(p, name.c_str());
    // GL gives -1 for a name the program does not use, including a declared uniform the compiler
    // dropped.
    if (loc < 0) continue;
    switch (v.size()) {
      case 1:
        glUniform1f(loc, v[0]);
        break;
      case 2:
        glUniform2f(loc, v[0], v[1]);
        break;
      case 3:
        glUniform3f(loc, v[0], v[1], v[2]);
        break;
      case 4:
        glUniform4f(loc, v[0], v[1], v[2], v[3]);
        break;
      default:
        break;
    }
  }
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh_.vertices.size() * sizeof(Vertex)), mesh_.vertices.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh_.indices.size() * sizeof(uint32_t)), mesh_.indices.data(),
               GL_STREAM_DRAW);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
  glBindVertexArray(0);
  ++draw_calls_;
  // Without this the rectangle's vertices would be drawn again with the next batch.
  mesh_.clear();
}

}  // namespace engine::ui
