#pragma once
// Chooses the base size the window's content is laid out at: the largest
// whole multiple of 16 x 9 that fits the window, between 16 x 9 and
// 1280 x 720, with the aspect kept (letterboxed). Keeps running while the
// game is paused; many size changes in one frame apply once, at its end, and
// the window's settings are written only when they change.
#include <utility>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/ui/UiWindow.h"

namespace tavrik {

class OceanUIScale : public engine::Node {
 public:
  static constexpr std::pair<int, int> REFERENCE_SIZE{1280, 720};
  static constexpr std::pair<int, int> ASPECT_UNIT{16, 9};

  OceanUIScale() : Node("OceanUIScale") {}
  // The base size for a window (pure).
  static std::pair<int, int> reference_size(int width, int height);

  engine::ui::UiWindow* _window = nullptr;
  bool _pending = false;
  void _schedule_apply();
  void _apply();

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  engine::ScopedConnection size_connection_;
};

}  // namespace tavrik
