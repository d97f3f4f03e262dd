#pragma once
// A small glyph atlas for the 3D text labels: DejaVu Sans rendered by
// FreeType at one pixel size into a single-channel texture, glyphs added on
// first use. (The 2D interface has its own text stack.)
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/render/gl/GlApi.h"

namespace engine {

class GlyphAtlas {
 public:
  static constexpr int ATLAS_SIZE = 1024;
  static constexpr int GLYPH_PIXELS = 48;

  struct Glyph {
    float advance = 0;          // pixels
    int left = 0, top = 0;      // bearing from the pen position (top: up)
    int width = 0, height = 0;  // bitmap pixels
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    bool valid = false;
  };

  GlyphAtlas() = default;
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // Opens the font and makes the texture; false with error when the font is missing.
  bool init(const std::string& font_path, std::string& error);
  void shutdown();
  bool ready() const { return texture_ != 0; }

  // The glyph of a code point (rendered now when new); an invalid glyph when
  // the atlas is full or the font lacks it (then the replacement glyph).
  const Glyph& glyph(char32_t cp);
  float line_height() const { return line_height_; }
  float ascender() const { return ascender_; }
  GLuint texture() const { return texture_; }

 private:
  // The texture side, shared by both font back ends (GlyphAtlasTexture.cpp).
  void make_texture();
  void drop_texture();  // and forgets the glyphs and the font handles
  // Places a rendered glyph's coverage (rows pitch bytes apart) in the next
  // free spot; g stays invalid when the atlas is full.
  void pack(Glyph& g, const uint8_t* coverage, int pitch);

  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
  GLuint texture_ = 0;
  int pen_x_ = 1, pen_y_ = 1, row_height_ = 0;
  float line_height_ = GLYPH_PIXELS * 1.2f;
  float ascender_ = GLYPH_PIXELS * 0.9f;
  std::unordered_map<char32_t, Glyph> glyphs_;
};

}  // namespace engine
