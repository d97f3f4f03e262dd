#pragma once
// The browser build's main loop: a WebGL2 context on the page's canvas and
// the browser's animation frames (emscripten_set_main_loop) instead of a
// blocking loop. Each frame: the canvas takes the size the page gives it
// (CSS pixels times the device pixel ratio), queued html5 events become
// engine input events and go to the tree, the tree runs its physics steps and
// process, the draw hook draws, and changed user files are written back to
// the browser's storage. The page being left goes through the OS close
// request (engine/os/OS.h), as the desktop window's close button does.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/SceneTree.h"
#include "engine/input/InputEvent.h"

namespace engine {

class WebLoop {
 public:
  struct Options {
    std::string canvas = "#canvas";  // CSS selector of the page's canvas
  };
  // Draws one frame into the canvas's back buffer of the given size in pixels.
  using DrawHook = std::function<void(int width, int height)>;
  // Runs at the start of each frame before anything else; false skips the
  // rest of the frame (the game is not ready yet).
  using FrameHook = std::function<bool()>;
  // Runs once when the loop stops because the game quit.
  using EndHook = std::function<void(int exit_code)>;

  explicit WebLoop(SceneTree& tree);
  WebLoop(SceneTree& tree, Options options);
  ~WebLoop();
  WebLoop(const WebLoop&) = delete;
  WebLoop& operator=(const WebLoop&) = delete;

  // Makes the WebGL2 context current and starts listening to the page; false
  // with a sentence in last_error().
  bool open();
  bool is_open() const;
  const std::string& last_error() const { return last_error_; }

  // Hands the frames to the browser and returns at once; the loop runs until
  // the tree or the OS asks to quit.
  void run();
  // One frame of dt seconds; false once quitting was asked for.
  bool step(double dt);

  void set_draw_hook(DrawHook hook) { draw_ = std::move(hook); }
  void set_frame_hook(FrameHook hook) { before_ = std::move(hook); }
  void set_end_hook(EndHook hook) { end_ = std::move(hook); }
  int64_t frames_run() const { return frames_run_; }
  // Wall time of the last frame's work (input, tree, drawing calls) in ms.
  double last_frame_ms() const { return last_frame_ms_; }
  // Canvas size in CSS pixels (what input positions use) and in pixels.
  void window_size(int& width, int& height) const;
  void drawable_size(int& width, int& height) const;

 private:
  struct Impl;
  void fit_canvas();
  void pump_events();
  bool quitting() const;
  void frame();
  static void frame_trampoline(void* self);

  SceneTree& tree_;
  Options options_;
  DrawHook draw_;
  FrameHook before_;
  EndHook end_;
  std::string last_error_;
  int64_t frames_run_ = 0;
  double last_frame_ms_ = 0.0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
