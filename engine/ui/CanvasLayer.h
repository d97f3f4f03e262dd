#pragma once
// A drawing layer: controls below it draw above every lower layer and get
// pointer input before them. Layers draw in ascending index (tree order for
// equal indices); controls outside any layer are on layer 0.
#include "engine/core/Node.h"

namespace engine::ui {

class CanvasLayer : public Node {
 public:
  explicit CanvasLayer(int layer = 1, std::string name = "CanvasLayer") : Node(std::move(name)), layer_(layer) {}
  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }
  bool is_visible() const { return visible_; }
  void set_visible(bool v) { visible_ = v; }

 private:
  int layer_;
  bool visible_ = true;
};

}  // namespace engine::ui
