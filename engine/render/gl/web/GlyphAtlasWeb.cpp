// The 3D labels' glyph atlas in the browser build: the same atlas, with the
// glyphs rasterised by stb_truetype where FreeType is not built.
#include <stb_truetype.h>

#include <vector>

#include "engine/data/FileSystem.h"
#include "engine/render/gl/GlyphAtlas.h"

namespace engine {

namespace {

struct Face {
  // info points into these bytes, so they must stay unchanged for as long as the face is used.
  std::string data;
  stbtt_fontinfo info{};
  float scale = 1.0f;
};

constexpr size_t FONT_FILE_LIMIT = 32u * 1024u * 1024u;

}  // namespace

bool GlyphAtlas::init(const std::string& font_path, std::string& error) {
  shutdown();
  FsReadResult file = file_system().read_file(font_path, FONT_FILE_LIMIT);
  auto face = std::make_unique<Face>();
  bool ok = bool(file);
  if (ok) {
    // The bytes move to their final place before stbtt_InitFont stores a pointer to them.
    face->data = std::move(*file);
    const auto* bytes = reinterpret_cast<const unsigned char*>(face->data.data());
    const int offset = stbtt_GetFontOffsetForIndex(bytes, 0);
    ok = offset >= 0 && stbtt_InitFont(&face->info, bytes, offset);
  }
  if (!ok) {
    error = "The label font " + font_path + " cannot be opened.";
    return false;
  }
  // Scales the em square to GLYPH_PIXELS, as FT_Set_Pixel_Sizes does in the FreeType build, so
  // labels come out at a matching size.
  face->scale = stbtt_ScaleForMappingEmToPixels(&face->info, float(GLYPH_PIXELS));
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&face->info, &ascent, &descent, &gap);
  // descent is negative below the baseline, hence the subtraction: ascent 1900, descent -500 and
  // gap 0 give 2400 font units before scaling.
  line_height_ = float(ascent - descent + gap) * face->scale;
  ascender_ = float(ascent) * face->scale;
  // Ownership passes to face_, which shutdown deletes.
  face_ = face.release();
  make_texture();
  return true;
}

void GlyphAtlas::shutdown() {
  // The cast back to Face is needed for its destructor to free the font data; deleting null does
  // nothing.
  delete static_cast<Face*>(face_);
  drop_texture();
}

const GlyphAtlas::Glyph& GlyphAtlas::glyph(char32_t cp) {
  if (auto it = glyphs_.find(cp); it != glyphs_.end()) return it->second;
  Glyph& g = glyphs_[cp];
  auto* face = static_cast<Face*>(face_);
  if (!face) return g;
  int index = stbtt_FindGlyphIndex(&face->info, int(cp));
  if (index == 0 && cp != U'\uFFFD') index = stbtt_FindGlyphIndex(&face->info, 0xFFFD);
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&face->info, index, &advance, &bearing);
  int width = 0, height = 0, xoff = 0, yoff = 0;
  unsigned char* bitmap =
      stbtt_GetGlyphBitmap(&face->info, face->scale, face->scale, index, &width, &height, &xoff, &yoff);
  g.advance = float(advance) * face->scale;
  g.left = xoff;
  // stb measures yoff downwards from the baseline to the bitmap's top, while top counts upwards:
  // -35 becomes 35.
  g.top = -yoff;
  g.width = bitmap ? width : 0;
  g.height = bitmap ? height : 0;
  if (g.width == 0 || g.height == 0) {
    if (bitmap) stbtt_FreeBitmap(bitmap, nullptr);
    g.valid = true;  // a space: advance only
    return g;
  }
  pack(g, bitmap, g.width);
  // pack has finished uploading when it returns, so the bitmap can be freed whether or not it
  // found room.
  stbtt_FreeBitmap(bitmap, nullptr);
  return g;
}

}  // namespace engine
