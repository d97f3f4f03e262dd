#pragma once
// The desktop main loop: an SDL2 window with an OpenGL 3.3 core context
// (libepoxy). Each frame: SDL events become engine input events and go to the
// tree, the tree runs its physics steps and process, the draw hook draws, and
// the picture is swapped in. The window's close button goes through the OS
// close request (engine/os/OS.h), which quits at once or waits for the game.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/SceneTree.h"
#include "engine/input/InputEvent.h"

namespace engine {

class DesktopLoop {
 public:
  struct Options {
    std::string title = "Tavrikon";
    int width = 1280;
    int height = 720;
    bool vsync = true;
    double max_fps = 240.0;  // frame cap on top of vsync; <= 0: none
    int64_t max_frames = 0;  // run() stops after this many frames (0: no limit)
    // The window is made smaller (its shape kept) when the display's usable
    // area cannot hold it; off, it opens at exactly the size asked for.
    bool fit_display = true;
  };
  // A window's place on the desktop, in screen coordinates.
  struct WindowRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
  };
  // The window's frame around its content (title bar and borders).
  struct WindowFrame {
    int top = 0, left = 0, bottom = 0, right = 0;
  };
  // Where a window of width x height opens on a display whose usable area
  // (without task bars and docks) is `usable`: the same size when it fits
  // with its frame, else the largest size of the same shape that does; its
  // content centred in what the frame leaves. A usable area without size
  // keeps the size asked for.
  static WindowRect fit_window(int width, int height, WindowRect usable, WindowFrame frame);
  static WindowRect fit_window(int width, int height, WindowRect usable);
  // Draws one frame into the back buffer of the given drawable size in pixels.
  using DrawHook = std::function<void(int width, int height)>;

  explicit DesktopLoop(SceneTree& tree);
  DesktopLoop(SceneTree& tree, Options options);
  ~DesktopLoop();
  DesktopLoop(const DesktopLoop&) = delete;
  DesktopLoop& operator=(const DesktopLoop&) = delete;

  // Opens the window and its GL context; false with a sentence in last_error().
  bool open();
  bool is_open() const;
  void close();
  const std::string& last_error() const { return last_error_; }

  // Runs frames until the tree or the OS asks to quit (or max_frames);
  // returns the exit code (the tree's when it quit, else the OS's).
  int run();
  // One frame of dt seconds; false once quitting was asked for.
  bool step(double dt);

  // The default hook clears the window.
  void set_draw_hook(DrawHook hook) { draw_ = std::move(hook); }
  int64_t frames_run() const { return frames_run_; }
  // Window size in window coordinates (what input positions use) and in pixels.
  void window_size(int& width, int& height) const;
  void drawable_size(int& width, int& height) const;

  // A display can be reached: DISPLAY or WAYLAND_DISPLAY is set, or an SDL
  // video driver was chosen explicitly.
  static bool display_available();

 private:
  struct Impl;
  void pump_events();
  void deliver(const InputEvent& event);
  bool quitting() const;

  SceneTree& tree_;
  Options options_;
  DrawHook draw_;
  std::string last_error_;
  int64_t frames_run_ = 0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
