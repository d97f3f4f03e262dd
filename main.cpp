// Entry point of the desktop game. Until the shell exists it opens the game
// window on an empty scene.
//
//   tavrikon              play
//   tavrikon --frames N   quit after N frames (automated checks)
#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/core/SceneTree.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/gl/GlRenderer.h"

int main(int argc, char** argv) {
  engine::DesktopLoop::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      long long frames = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), frames);
      if (ec != std::errc() || end != value.data() + value.size() || frames < 1) {
        std::fprintf(stderr, "--frames needs a whole number of at least 1.\n");
        return 2;
      }
      options.max_frames = frames;
    } else {
      std::fprintf(stderr, "Unknown option %s (use --frames N to quit after N frames).\n", argv[i]);
      return 2;
    }
  }

  engine::SceneTree tree;
  tree.set_current_scene(std::make_unique<engine::Node>("Main"));
  engine::DesktopLoop loop(tree, options);
  if (!loop.open()) {
    std::fprintf(stderr, "%s\n", loop.last_error().c_str());
    return 1;
  }
  // The 3D renderer draws the whole tree each frame through its current camera.
  engine::GlRenderer renderer;
  if (renderer.init()) {
    engine::set_active_renderer(&renderer);
    loop.set_draw_hook([&](int width, int height) { renderer.render(tree.root(), width, height); });
  } else {
    std::fprintf(stderr, "%s\n", renderer.last_error().c_str());
  }
  const int code = loop.run();
  engine::set_active_renderer(nullptr);
  renderer.shutdown();
  return code;
}
