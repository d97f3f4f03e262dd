/*
 * Loads a font with FreeType and renders glyphs into the atlas on demand. init opens the library
 * and the face, then creates the texture; glyph answers from the cache, or renders one code point
 * and hands its bitmap to pack. The handles are held as void pointers and cast back before use.
 */
#include "engine/render/gl/GlyphAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace engine {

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
    // FreeType reports these in 26.6 fixed point: 3584 becomes 56 pixels.
    line_height_ = float(face->size->metrics.height) / 64.0f;
    ascender_ = float(face->size->metrics.ascender) / 64.0f;
  }
  make_texture();
  return true;
}

void GlyphAtlas::shutdown() {
  // The face is released before the library that owns it; drop_texture runs last because it nulls
  // both handles.
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
  drop_texture();
}

const GlyphAtlas::Glyph& GlyphAtlas::glyph(char32_t cp) {
  if (auto it = glyphs_.find(cp); it != glyphs_.end()) return it->second;
  // Inserted before rendering, so a glyph that fails to load stays cached as invalid and is not
  // retried.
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
  pack(g, bm.buffer, bm.pitch);
  return g;
}

}  // namespace engine
