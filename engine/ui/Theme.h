#pragma once
// Theme items by control type: colours, constants, font sizes and style
// boxes, plus a default font size. A control looks an item up in its own
// overrides, then in the theme of itself and each ancestor in turn (for each
// of its type names, most specific first), then in the toolkit's default theme.
//
// A Theme is a plain value: copying one copies every item, so two themes
// never share a style box. Any change to any theme bumps generation(), which
// controls use to refresh the items they cache.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ui/StyleBox.h"
#include "engine/ui/UiTypes.h"

namespace engine::ui {

class Theme {
 public:
  Theme() = default;
  Theme(const Theme&) = default;
  Theme& operator=(const Theme&) = default;

  void set_color(std::string_view type, std::string_view name, Color value);
  void set_constant(std::string_view type, std::string_view name, int value);
  void set_font_size(std::string_view type, std::string_view name, int value);
  void set_stylebox(std::string_view type, std::string_view name, const StyleBox& value);
  void set_default_font_size(int size);

  const Color* color(std::string_view type, std::string_view name) const;
  const int* constant(std::string_view type, std::string_view name) const;
  const int* font_size(std::string_view type, std::string_view name) const;
  const StyleBox* stylebox(std::string_view type, std::string_view name) const;
  // For changing a box in place (bumps the generation); nullptr when unset.
  StyleBox* stylebox_mut(std::string_view type, std::string_view name);
  int default_font_size() const { return default_font_size_; }  // 0: unset

  bool operator==(const Theme&) const = default;

  // The toolkit's defaults for every control type (a shared read-only theme).
  static const Theme& toolkit_default();
  static uint64_t generation();
  static void touch();

 private:
  static std::string key(std::string_view type, std::string_view name);
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, int, std::less<>> constants_;
  std::map<std::string, int, std::less<>> font_sizes_;
  std::map<std::string, StyleBox, std::less<>> boxes_;
  int default_font_size_ = 0;
};

using ThemePtr = std::shared_ptr<Theme>;

}  // namespace engine::ui
