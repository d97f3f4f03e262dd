#include "engine/render/gl/GlyphAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace engine {

GlyphAtlas::~GlyphAtlas() { shutdown(); }

bool GlyphAtlas::init(const std::string& font_path, std::string& error) {
  shutdown();
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    error = "The font library could not start.";
    return false;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(lib, font_path.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(lib);
    error = "The label font " + font_path + " cannot be opened.";
    return false;
  }
  FT_Set_Pixel_Sizes(face, 0, GLYPH_PIXELS);
  library_ = lib;
  face_ = face;
  if (face->size) {
    line_height_ = float(face->size->metrics.height) / 64.0f;
    ascender_ = float(face->size->metrics.ascender) / 64.0f;
  }
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  std::vector<uint8_t> zero(size_t(ATLAS_SIZE) * ATLAS_SIZE, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, ATLAS_SIZE, ATLAS_SIZE, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}

void GlyphAtlas::shutdown() {
  if (texture_) glDeleteTextures(1, &texture_);
  texture_ = 0;
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
  face_ = nullptr;
  library_ = nullptr;
  glyphs_.clear();
  pen_x_ = pen_y_ = 1;
  row_height_ = 0;
}

const GlyphAtlas::Glyph& GlyphAtlas::glyph(char32_t cp) {
  if (auto it = glyphs_.find(cp); it != glyphs_.end()) return it->second;
  Glyph& g = glyphs_[cp];
  auto* face = static_cast<FT_Face>(face_);
  if (!face) return g;
  FT_UInt index = FT_Get_Char_Index(face, FT_ULong(cp));
  if (index == 0 && cp != U'\uFFFD') index = FT_Get_Char_Index(face, 0xFFFD);
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return g;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  g.advance = float(slot->advance.x) / 64.0f;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = int(bm.width);
  g.height = int(bm.rows);
  if (g.width == 0 || g.height == 0) {
    g.valid = true;  // a space: advance only
    return g;
  }
  if (pen_x_ + g.width + 1 > ATLAS_SIZE) {
    pen_x_ = 1;
    pen_y_ += row_height_ + 1;
    row_height_ = 0;
  }
  if (pen_y_ + g.height + 1 > ATLAS_SIZE || g.width + 2 > ATLAS_SIZE) return g;  // full: not drawn
  std::vector<uint8_t> pixels(size_t(g.width) * size_t(g.height));
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) pixels[size_t(y) * size_t(g.width) + size_t(x)] = bm.buffer[y * bm.pitch + x];
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, pen_x_, pen_y_, g.width, g.height, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
  const float inv = 1.0f / float(ATLAS_SIZE);
  g.u0 = float(pen_x_) * inv;
  g.v0 = float(pen_y_) * inv;
  g.u1 = float(pen_x_ + g.width) * inv;
  g.v1 = float(pen_y_ + g.height) * inv;
  g.valid = true;
  pen_x_ += g.width + 1;
  if (g.height > row_height_) row_height_ = g.height;
  return g;
}

}  // namespace engine
