// The atlas's texture side, the same whichever font library rasterises the
// glyphs (FreeType on the desktop, stb_truetype in the browser): the texture,
// and the shelf packing that places each new glyph's coverage in it.
#include <vector>

#include "engine/render/gl/GlyphAtlas.h"

namespace engine {

GlyphAtlas::~GlyphAtlas() { shutdown(); }

void GlyphAtlas::make_texture() {
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Zero filled so that the one-pixel gaps pack leaves between glyphs read as no coverage when
  // linear filtering samples across a glyph's edge.
  std::vector<uint8_t> zero(size_t(ATLAS_SIZE) * ATLAS_SIZE, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, ATLAS_SIZE, ATLAS_SIZE, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The font handles are only nulled here, not released, so each shutdown frees them first.
// Resetting the pen together with the cache keeps a later init from starting in a half-used atlas.
void GlyphAtlas::drop_texture() {
  if (texture_) glDeleteTextures(1, &texture_);
  texture_ = 0;
  face_ = nullptr;
  library_ = nullptr;
  glyphs_.clear();
  pen_x_ = pen_y_ = 1;
  row_height_ = 0;
}

void GlyphAtlas::pack(Glyph& g, const uint8_t* coverage, int pitch) {
  // Starts a new shelf when the glyph and its gap would cross the right edge: at pen_x_ 1000 a
  // width of 30 gives 1031 > 1024, so the pen returns to 1 and drops by the tallest glyph of the
  // shelf plus one.
  if (pen_x_ + g.width + 1 > ATLAS_SIZE) {
    pen_x_ = 1;
    pen_y_ += row_height_ + 1;
    row_height_ = 0;
  }
  if (pen_y_ + g.height + 1 > ATLAS_SIZE || g.width + 2 > ATLAS_SIZE) return;  // full: not drawn
  std::vector<uint8_t> rows;
  // The upload expects rows with no padding, so any other pitch is first copied into a tight
  // buffer.
  if (pitch != g.width) {
    rows.resize(size_t(g.width) * size_t(g.height));
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) rows[size_t(y) * size_t(g.width) + size_t(x)] = coverage[y * pitch + x];
    coverage = rows.data();
  }
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, pen_x_, pen_y_, g.width, g.height, GL_RED, GL_UNSIGNED_BYTE, coverage);
  const float inv = 1.0f / float(ATLAS_SIZE);
  g.u0 = float(pen_x_) * inv;
  g.v0 = float(pen_y_) * inv;
  g.u1 = float(pen_x_ + g.width) * inv;
  g.v1 = float(pen_y_ + g.height) * inv;
  g.valid = true;
  pen_x_ += g.width + 1;
  if (g.height > row_height_) row_height_ = g.height;
}

}  // namespace engine
