#pragma once
// A rect drawn by a fragment program (see ShaderRectParams): the program's
// uniforms are set by name; TIME follows the tree's process time.
#include "engine/ui/Control.h"

namespace engine::ui {

class ShaderRect : public Control {
 public:
  explicit ShaderRect(std::string name = "ShaderRect") : Control(std::move(name)) {}
  const ShaderRectParams& params() const { return params_; }
  void set_source(std::string source) { params_.source = std::move(source); }
  void set_uniform(const std::string& name, std::vector<float> value) { params_.uniforms[name] = std::move(value); }
  void draw(Canvas& canvas) override;

 private:
  ShaderRectParams params_;
};

}  // namespace engine::ui
