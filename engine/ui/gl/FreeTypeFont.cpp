/*
 * Serves one FreeType face to two users: layout gets metrics scaled linearly from font units, and
 * drawing gets coverage bitmaps at a whole pixel size. load() hands out a font only once library
 * and face are both open, so the other methods use them unchecked. advance() and render() share
 * the face's single glyph slot and fill caches although const, so calls on one font must not
 * overlap across threads.
 */
#include "engine/ui/gl/FreeTypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include "engine/data/AssetPaths.h"

namespace engine::ui {

struct FreeTypeFont::Impl {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  double upem = 1000.0;
  mutable std::map<char32_t, double> advances;  // font units
  mutable int pixel_size = 0;
  // The face belongs to the library, so it goes first; the null checks let a load() that stopped
  // halfway clean up here too.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

std::shared_ptr<FreeTypeFont> FreeTypeFont::load(const std::string& path, std::string* error) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->lib) != 0) {
    if (error) *error = "The font library could not start.";
    return nullptr;
  }
  if (FT_New_Face(impl->lib, path.c_str(), 0, &impl->face) != 0) {
    if (error) *error = "The font " + path + " could not be read.";
    return nullptr;
  }
  impl->upem = impl->face->units_per_EM > 0 ? impl->face->units_per_EM : 1000.0;
  std::shared_ptr<FreeTypeFont> font(new FreeTypeFont());
  font->impl_ = std::move(impl);
  return font;
}

std::shared_ptr<FreeTypeFont> FreeTypeFont::load_default(std::string* error) {
  // The face the build ships, then the system's copy of the same face.
  if (auto f = load(engine::asset_path("fonts/DejaVuSans.ttf"))) return f;
  return load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", error);
}

FreeTypeFont::~FreeTypeFont() = default;

double FreeTypeFont::ascent(int size) const { return impl_->face->ascender * size / impl_->upem; }
// FreeType gives the descender as negative below the baseline; the sign flip makes it a positive
// distance.
double FreeTypeFont::descent(int size) const { return -impl_->face->descender * size / impl_->upem; }

bool FreeTypeFont::has_glyph(char32_t cp) const { return FT_Get_Char_Index(impl_->face, FT_ULong(cp)) != 0; }

// Cached in font units, so one entry serves every size: 1229 units of 2048 at size 20 give about
// 12.
double FreeTypeFont::advance(char32_t cp, int size) const {
  auto it = impl_->advances.find(cp);
  if (it == impl_->advances.end()) {
    double units = 0.6 * impl_->upem;  // the placeholder box's advance
    const FT_UInt index = FT_Get_Char_Index(impl_->face, FT_ULong(cp));
    if (index != 0 && FT_Load_Glyph(impl_->face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
      units = double(impl_->face->glyph->advance.x);
    it = impl_->advances.emplace(cp, units).first;
  }
  return it->second * size / impl_->upem;
}

bool FreeTypeFont::render(char32_t cp, int pixel_size, Bitmap& out) const {
  const FT_UInt index = FT_Get_Char_Index(impl_->face, FT_ULong(cp));
  if (index == 0 || pixel_size <= 0) return false;
  // The size is remembered only after FreeType accepts it, so a refused size is tried again.
  if (impl_->pixel_size != pixel_size) {
    if (FT_Set_Pixel_Sizes(impl_->face, 0, FT_UInt(pixel_size)) != 0) return false;
    impl_->pixel_size = pixel_size;
  }
  if (FT_Load_Glyph(impl_->face, index, FT_LOAD_TARGET_LIGHT) != 0) return false;
  if (FT_Render_Glyph(impl_->face->glyph, FT_RENDER_MODE_LIGHT) != 0) return false;
  const FT_GlyphSlot g = impl_->face->glyph;
  out.width = int(g->bitmap.width);
  out.height = int(g->bitmap.rows);
  out.left = g->bitmap_left;
  out.top = g->bitmap_top;
  out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
  // Source rows step by FreeType's pitch, which can exceed the width; the copy is packed tight.
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = g->bitmap.buffer[y * g->bitmap.pitch + x];
  return true;
}

}  // namespace engine::ui
