#pragma once
// Toggle buttons of which at most one is pressed at a time.
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Signal.h"

namespace engine::ui {

class Button;

class ButtonGroup {
 public:
  // Pressing the pressed button again leaves it pressed unless this is on.
  bool allow_unpress = false;
  std::vector<Button*> buttons() const;
  Button* pressed_button() const;
  Signal<Button*> pressed;

 private:
  friend class Button;
  std::vector<Handle<Button>> members_;
};

using ButtonGroupPtr = std::shared_ptr<ButtonGroup>;

}  // namespace engine::ui
