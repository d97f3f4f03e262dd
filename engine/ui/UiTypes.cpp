/*
 * Turns colours into hex text and back, one byte per component.
 */
#include "engine/ui/UiTypes.h"

#include <cstdio>

namespace engine::ui {
namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

Color Color::from_text(std::string_view text, bool* ok) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) {
    if (ok) *ok = false;
    return WHITE;
  }
  // Alpha keeps its 1 when only six digits are given. Each pair maps 0..255 to 0..1, so "80"
  // becomes 128 / 255, about 0.502.
  float parts[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < text.size() / 2; ++i) {
    const int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      if (ok) *ok = false;
      return WHITE;
    }
    parts[i] = float(hi * 16 + lo) / 255.0f;
  }
  if (ok) *ok = true;
  return {parts[0], parts[1], parts[2], parts[3]};
}

std::string Color::to_text() const {
  auto byte = [](float v) {
    // Clamping keeps each value to two digits; 0.5 gives 127.5, which rounds to 128 and prints as
    // "80".
    const float c = v < 0 ? 0 : (v > 1 ? 1 : v);
    return unsigned(std::lround(c * 255.0f));
  };
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", byte(r), byte(g), byte(b), byte(a));
  return buf;
}

}  // namespace engine::ui
