// The GL renderer's text: a Label3D laid out in the glyph atlas and drawn as
// a camera-facing quad strip.
#include "engine/render/gl/GlApi.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/data/AssetPaths.h"
#include "engine/data/Text.h"
#include "engine/render/Label3D.h"
#include "engine/render/gl/GlRendererParts.h"
#include "engine/render/gl/GlyphAtlas.h"

namespace engine {
namespace {

// The labels' face: the copy the build ships (the only one the browser build
// can open, packed with its files), then the system's copy of the same face.
constexpr const char* LABEL_FONT = "fonts/DejaVuSans.ttf";
constexpr const char* SYSTEM_LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

// Builds the label's quads in two passes: first in atlas pixels from a pen at the origin, then
// moved in place to world space along the camera's axes. Only the node's origin and its y scale
// count; its rotation has no effect, as the text faces the camera.
void GlRenderer::Impl::draw_label(const Label3D& label, const Transform3D& world, const RenderList& list) {
  // The font is looked for once. If both paths fail, one error is logged and later labels return
  // early.
  if (!atlas_tried) {
    atlas_tried = true;
    std::string error;
    if (!atlas.init(asset_path(LABEL_FONT), error) && !atlas.init(SYSTEM_LABEL_FONT, error))
      Log::error(error + " Labels in the 3D view are not drawn.");
  }
  if (!atlas.ready()) return;
  const glm::mat3 cam = orthonormalized(list.camera.transform.basis);
  // The camera's own right and up axes; orthonormalizing keeps a scaled camera from stretching the
  // text.
  const glm::vec3 right = cam[0], up = cam[1];
  // World units per atlas pixel. With font_size equal to GLYPH_PIXELS and a node scale of 1 this
  // is just pixel_size.
  const float scale =
      float(label.font_size) / float(GlyphAtlas::GLYPH_PIXELS) * label.pixel_size * std::max(world.scale().y, 1e-6f);
  // Lay the lines out in atlas pixels, then centre them on the node.
  std::vector<std::pair<size_t, float>> lines;  // (first vertex float, width)
  text_vertices.clear();
  float pen_x = 0, pen_y = 0, widest = 0;
  size_t line_start = 0;
  // Closes the current line. Each visible glyph adds 6 vertices of 5 floats, so after a first line
  // of two glyphs the next one starts at float 60.
  auto end_line = [&]() {
    lines.emplace_back(line_start, pen_x);
    widest = std::max(widest, pen_x);
    line_start = text_vertices.size();
  };
  const std::string& t = label.text;
  // The loop has no step of its own; decode moves i past the character it read.
  for (size_t i = 0; i < t.size();) {
    const char32_t cp = text::decode(t, i);
    if (cp == U'\n') {
      end_line();
      pen_x = 0;
      pen_y -= atlas.line_height();
      continue;
    }
    const GlyphAtlas::Glyph& g = atlas.glyph(cp);
    if (!g.valid) continue;
    // A glyph without pixels, such as a space, adds no quad but still moves the pen.
    if (g.width > 0) {
      const float x0 = pen_x + float(g.left), x1 = x0 + float(g.width);
      const float y1 = pen_y + float(g.top), y0 = y1 - float(g.height);
      // Here y grows upwards while v0 belongs to the glyph's top edge, so y1 pairs with v0.
      const float quad[6][4] = {{x0, y0, g.u0, g.v1}, {x1, y0, g.u1, g.v1}, {x1, y1, g.u1, g.v0},
                                {x0, y0, g.u0, g.v1}, {x1, y1, g.u1, g.v0}, {x0, y1, g.u0, g.v0}};
      for (const auto& v : quad) text_vertices.insert(text_vertices.end(), {v[0], v[1], 0.0f, v[2], v[3]});
    }
    pen_x += g.advance;
  }
  // The last line has no newline to close it.
  end_line();
  if (text_vertices.empty()) return;
  const float total_h = float(lines.size()) * atlas.line_height();
  // The first baseline's height above the node. Two lines with line height 40 and ascender 30 give
  // 40 - 30 + 5 = 15, which puts the second baseline at -25.
  const float top = total_h * 0.5f - atlas.ascender() + (atlas.line_height() - atlas.ascender()) * 0.5f;
  for (size_t l = 0; l < lines.size(); ++l) {
    const size_t end = l + 1 < lines.size() ? lines[l + 1].first : text_vertices.size();
    // Each line is centred by its own width: one 100 pixels wide is moved by -50.
    const float shift = -lines[l].second * 0.5f;
    for (size_t k = lines[l].first; k < end; k += 5) {
      // Both values are read before the position is overwritten; the atlas coordinates in the last
      // two floats stay as they are.
      const float px = text_vertices[k] + shift, py = text_vertices[k + 1] + top;
      const glm::vec3 w = world.origin + (right * px + up * py) * scale;
      text_vertices[k] = w.x;
      text_vertices[k + 1] = w.y;
      text_vertices[k + 2] = w.z;
    }
  }
  glUseProgram(text_program);
  glUniformMatrix4fv(tx_view, 1, GL_FALSE, &list.view[0][0]);
  glUniformMatrix4fv(tx_projection, 1, GL_FALSE, &list.projection[0][0]);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, atlas.texture());
  glUniform1i(tx_atlas, 0);
  const glm::vec4 c = srgb_to_linear(label.modulate), oc = srgb_to_linear(label.outline_modulate);
  glUniform4f(tx_color, c.r, c.g, c.b, c.a);
  glUniform4f(tx_outline_color, oc.r, oc.g, oc.b, oc.a);
  // Converts the outline from label pixels to atlas pixels; the minimum of 1 avoids dividing by a
  // zero font size.
  glUniform1f(tx_outline,
              float(label.outline_size) * float(GlyphAtlas::GLYPH_PIXELS) / float(std::max(label.font_size, 1)));
  glUniform2f(tx_texel, 1.0f / GlyphAtlas::ATLAS_SIZE, 1.0f / GlyphAtlas::ATLAS_SIZE);
  glDisable(GL_CULL_FACE);
  // Without this the transparent corners of the quads would enter the depth buffer and hide things
  // drawn later.
  glDepthMask(GL_FALSE);
  if (label.no_depth_test) glDisable(GL_DEPTH_TEST);
  glBindVertexArray(text_vao);
  glBindBuffer(GL_ARRAY_BUFFER, text_vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(text_vertices.size() * sizeof(float)), text_vertices.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(text_vertices.size() / 5));
  ++draw_calls;
  if (label.no_depth_test) glEnable(GL_DEPTH_TEST);
}

}  // namespace engine
