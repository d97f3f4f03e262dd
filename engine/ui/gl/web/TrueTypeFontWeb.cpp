// The UI's font face in the browser build, where FreeType is not built: the
// same FreeTypeFont interface (linear metrics in font units for layout,
// bitmaps rasterised at the pixel size drawn) on stb_truetype.
#include <stb_truetype.h>

#include "engine/data/AssetPaths.h"
#include "engine/data/FileSystem.h"
#include "engine/ui/gl/FreeTypeFont.h"

namespace engine::ui {

namespace {
// Font files are a few hundred kilobytes; anything far larger is not one.
constexpr size_t FONT_FILE_LIMIT = 32u * 1024u * 1024u;
}  // namespace

struct FreeTypeFont::Impl {
  std::string data;
  stbtt_fontinfo info{};
  double upem = 1000.0;
  int ascender = 0, descender = 0;
  mutable std::map<char32_t, double> advances;  // font units
};

std::shared_ptr<FreeTypeFont> FreeTypeFont::load(const std::string& path, std::string* error) {
  FsReadResult file = file_system().read_file(path, FONT_FILE_LIMIT);
  if (!file) {
    if (error) *error = "The font " + path + " could not be read.";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->data = std::move(*file);
  const auto* bytes = reinterpret_cast<const unsigned char*>(impl->data.data());
  const int offset = stbtt_GetFontOffsetForIndex(bytes, 0);
  if (offset < 0 || !stbtt_InitFont(&impl->info, bytes, offset)) {
    if (error) *error = "The font " + path + " could not be read.";
    return nullptr;
  }
  const float per_unit = stbtt_ScaleForMappingEmToPixels(&impl->info, 1.0f);
  impl->upem = per_unit > 0 ? 1.0 / per_unit : 1000.0;
  int line_gap = 0;
  stbtt_GetFontVMetrics(&impl->info, &impl->ascender, &impl->descender, &line_gap);
  std::shared_ptr<FreeTypeFont> font(new FreeTypeFont());
  font->impl_ = std::move(impl);
  return font;
}

std::shared_ptr<FreeTypeFont> FreeTypeFont::load_default(std::string* error) {
  return load(engine::asset_path("fonts/DejaVuSans.ttf"), error);
}

FreeTypeFont::~FreeTypeFont() = default;

double FreeTypeFont::ascent(int size) const { return impl_->ascender * size / impl_->upem; }
double FreeTypeFont::descent(int size) const { return -impl_->descender * size / impl_->upem; }

bool FreeTypeFont::has_glyph(char32_t cp) const { return stbtt_FindGlyphIndex(&impl_->info, int(cp)) != 0; }

double FreeTypeFont::advance(char32_t cp, int size) const {
  auto it = impl_->advances.find(cp);
  if (it == impl_->advances.end()) {
    double units = 0.6 * impl_->upem;  // the placeholder box's advance
    const int index = stbtt_FindGlyphIndex(&impl_->info, int(cp));
    if (index != 0) {
      int advance = 0, bearing = 0;
      stbtt_GetGlyphHMetrics(&impl_->info, index, &advance, &bearing);
      units = double(advance);
    }
    it = impl_->advances.emplace(cp, units).first;
  }
  return it->second * size / impl_->upem;
}

bool FreeTypeFont::render(char32_t cp, int pixel_size, Bitmap& out) const {
  const int index = stbtt_FindGlyphIndex(&impl_->info, int(cp));
  if (index == 0 || pixel_size <= 0) return false;
  const float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, float(pixel_size));
  int width = 0, height = 0, xoff = 0, yoff = 0;
  unsigned char* bitmap = stbtt_GetGlyphBitmap(&impl_->info, scale, scale, index, &width, &height, &xoff, &yoff);
  out.width = bitmap ? width : 0;
  out.height = bitmap ? height : 0;
  out.left = xoff;
  out.top = -yoff;  // stb measures down from the baseline, the atlas up
  out.pixels.assign(bitmap ? bitmap : nullptr, bitmap ? bitmap + size_t(width) * size_t(height) : nullptr);
  if (bitmap) stbtt_FreeBitmap(bitmap, nullptr);
  return true;
}

}  // namespace engine::ui
