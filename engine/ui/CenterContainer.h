#pragma once
// Each child at its minimum size, centred.
#include "engine/ui/Container.h"

namespace engine::ui {

class CenterContainer : public Container {
 public:
  explicit CenterContainer(std::string name = "CenterContainer") : Container(std::move(name)) {}
  std::span<const std::string_view> theme_types() const override;
  void _layout_children() override;

 protected:
  Vec2 _content_minimum_size() const override;
};

}  // namespace engine::ui
