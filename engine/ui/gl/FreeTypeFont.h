#pragma once
// A font face read with FreeType: unhinted linear metrics for layout (the
// same at every scale) and glyph bitmaps rasterised at the pixel size drawn,
// so text stays sharp under window scaling.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Font.h"

namespace engine::ui {

class FreeTypeFont : public Font {
 public:
  struct Bitmap {
    int width = 0, height = 0;
    int left = 0, top = 0;  // from the pen position on the baseline
    std::vector<uint8_t> pixels;
  };

  // nullptr with a sentence in error when the file cannot be read as a font.
  static std::shared_ptr<FreeTypeFont> load(const std::string& path, std::string* error = nullptr);
  // The UI's face (DejaVu Sans) from the build's resources, else from the system's fonts.
  static std::shared_ptr<FreeTypeFont> load_default(std::string* error = nullptr);
  ~FreeTypeFont() override;

  double ascent(int size) const override;
  double descent(int size) const override;
  double advance(char32_t code_point, int size) const override;
  bool has_glyph(char32_t code_point) const override;
  // Renders a glyph at a pixel size; false when the face lacks it.
  bool render(char32_t code_point, int pixel_size, Bitmap& out) const;

 private:
  FreeTypeFont() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::ui
