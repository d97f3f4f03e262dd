/*
 * Opens an SDL window with an OpenGL context and drives a SceneTree in it. open() builds the Impl
 * in stages and, once a window or context step fails, hands the partial state to close(), which
 * releases only what exists. run() opens the window if needed and calls step() with measured time;
 * step() pumps events, advances the tree, draws and swaps. Quitting can come from the tree or from
 * OS, and both are checked after the events and again after the frame.
 */
#include "engine/platform/sdl/DesktopLoop.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/os/OS.h"
#include "engine/os/sdl/SdlOsBackend.h"
#include "engine/platform/sdl/SdlInput.h"

namespace engine {

namespace {

// A variable that is set but empty counts as not set.
bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

struct DesktopLoop::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool sdl_video = false;
  SdlInput input;
  SdlOsBackend os_backend;
  // Input waiting for delivery; open() may already put events here before the first pump.
  std::vector<InputEvent> events;
  int64_t last_frame_us = -1;
};

DesktopLoop::DesktopLoop(SceneTree& tree) : DesktopLoop(tree, Options{}) {}

DesktopLoop::DesktopLoop(SceneTree& tree, Options options) : tree_(tree), options_(std::move(options)) {}

DesktopLoop::~DesktopLoop() { close(); }

bool DesktopLoop::display_available() {
  return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY") || env_set("SDL_VIDEODRIVER");
}

bool DesktopLoop::is_open() const { return impl_ && impl_->window; }

bool DesktopLoop::open() {
  // Opening twice keeps the existing window and context.
  if (is_open()) return true;
  if (!display_available()) {
    last_error_ = "No display is available, so the game window cannot open.";
    return false;
  }
  impl_ = std::make_unique<Impl>();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    last_error_ = std::string("No display is available, so the game window cannot open (") + SDL_GetError() + ").";
    impl_.reset();
    return false;
  }
  impl_->sdl_video = true;
  // A missing joystick subsystem only means no gamepad.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);

  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

  // The first window fits the display's usable area; its frame is known
  // only once it exists, so it may shrink once more then.
  WindowRect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options_.width, options_.height};
  SDL_Rect usable{};
  // Measures display 0. If the query fails, the window opens at the size asked for.
  const bool fit = options_.fit_display && SDL_GetDisplayUsableBounds(0, &usable) == 0;
  if (fit) {
    const WindowRect fitted = fit_window(options_.width, options_.height, {usable.x, usable.y, usable.w, usable.h});
    // When the size already fits, the centred position stays and SDL places the window; the
    // computed place is used only for a shrunken one.
    if (fitted.width != options_.width || fitted.height != options_.height) place = fitted;
  }
  impl_->window = SDL_CreateWindow(options_.title.c_str(), place.x, place.y, place.width, place.height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!impl_->window) {
    last_error_ = std::string("The game window could not open: ") + SDL_GetError() + ".";
    close();
    return false;
  }
  WindowFrame frame;
  // Some window systems report no borders or all zeros, and the first placement then stands.
  if (fit && SDL_GetWindowBordersSize(impl_->window, &frame.top, &frame.left, &frame.bottom, &frame.right) == 0 &&
      frame.top + frame.left + frame.bottom + frame.right > 0) {
    const WindowRect framed =
        fit_window(options_.width, options_.height, {usable.x, usable.y, usable.w, usable.h}, frame);
    // Only shrinks: a window that still fits with its frame is neither resized nor moved.
    if (framed.width < place.width || framed.height < place.height) {
      SDL_SetWindowSize(impl_->window, framed.width, framed.height);
      SDL_SetWindowPosition(impl_->window, framed.x, framed.y);
    }
  }
  impl_->context = SDL_GL_CreateContext(impl_->window);
  if (!impl_->context) {
    last_error_ = std::string("OpenGL 3.3 is not available, so the game window cannot open: ") + SDL_GetError() + ".";
    close();
    return false;
  }
  SDL_GL_MakeCurrent(impl_->window, impl_->context);
  // epoxy reports the version as major * 10 + minor, so 3.3 is 33. It asks the current context, so
  // SDL_GL_MakeCurrent has to come first.
  if (epoxy_gl_version() < 33) {
    last_error_ = "OpenGL 3.3 is not available, so the game window cannot open.";
    close();
    return false;
  }
  SDL_GL_SetSwapInterval(options_.vsync ? 1 : 0);
  // OS now points into impl_, so close() must detach the backend before impl_ is destroyed.
  OS::get().set_backend(&impl_->os_backend);
  impl_->input.open_first_pad(impl_->events);
  return true;
}

void DesktopLoop::close() {
  if (!impl_) return;
  // Detaches only this loop's own backend; one installed later by someone else stays.
  if (OS::get().backend() == &impl_->os_backend) OS::get().set_backend(nullptr);
  impl_->input.close_pad();
  // The context goes before the window it was created for, and both before SDL's video subsystem
  // shuts down.
  if (impl_->context) SDL_GL_DeleteContext(impl_->context);
  if (impl_->window) SDL_DestroyWindow(impl_->window);
  if (impl_->sdl_video) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    SDL_Quit();
  }
  impl_.reset();
}

DesktopLoop::WindowRect DesktopLoop::fit_window(int width, int height, WindowRect usable, WindowFrame frame) {
  // Sizes below 1 are raised to 1, which also keeps the divisions for the scale away from zero.
  width = std::max(1, width);
  height = std::max(1, height);
  const int room_w = usable.width - std::max(0, frame.left) - std::max(0, frame.right);
  const int room_h = usable.height - std::max(0, frame.top) - std::max(0, frame.bottom);
  if (usable.width <= 0 || usable.height <= 0 || room_w <= 0 || room_h <= 0) {
    return {usable.x, usable.y, width, height};
  }
  // The 1.0 prevents enlarging. For 1280x720 on a usable area of 1024x700 with a 30-pixel title
  // bar, the room is 1024x670, the scale is min(1, 0.8, 0.93) = 0.8 and the result is 1024x576,
  // placed 30 + (670 - 576) / 2 = 77 below the area's top.
  const double scale = std::min({1.0, double(room_w) / width, double(room_h) / height});
  WindowRect out;
  // Rounding down could give 0 for a very thin window, so each side is kept at 1 or more.
  out.width = std::clamp(int(std::floor(width * scale)), 1, room_w);
  out.height = std::clamp(int(std::floor(height * scale)), 1, room_h);
  out.x = usable.x + std::max(0, frame.left) + (room_w - out.width) / 2;
  out.y = usable.y + std::max(0, frame.top) + (room_h - out.height) / 2;
  return out;
}

DesktopLoop::WindowRect DesktopLoop::fit_window(int width, int height, WindowRect usable) {
  return fit_window(width, height, usable, WindowFrame{});
}

void DesktopLoop::window_size(int& width, int& height) const {
  // Both sizes read 0 while no window is open.
  width = height = 0;
  if (is_open()) SDL_GetWindowSize(impl_->window, &width, &height);
}

void DesktopLoop::drawable_size(int& width, int& height) const {
  width = height = 0;
  if (is_open()) SDL_GL_GetDrawableSize(impl_->window, &width, &height);
}

void DesktopLoop::deliver(const InputEvent& event) { tree_.push_input(event); }

void DesktopLoop::pump_events() {
  int w = 0, h = 0;
  // The size goes to translate() with each event and is refreshed on a size change, so events
  // after a resize in the same pump use the new one.
  window_size(w, h);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    const bool close_button =
        e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
    if (close_button) {
      // Nodes see the request as input; the decision is the OS close request's.
      impl_->events.push_back(CloseRequestEvent{});
      // Input queued before the close button is delivered first, so nodes see events in their real
      // order and have seen the request before OS decides on it.
      for (const InputEvent& ev : impl_->events) deliver(ev);
      impl_->events.clear();
      OS::get().request_window_close();
      continue;
    }
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) window_size(w, h);
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) OS::get().focus_lost.emit();
    if (e.type == SDL_APP_WILLENTERBACKGROUND) OS::get().application_paused.emit();
    impl_->input.translate(e, w, h, impl_->events);
  }
  // Events are delivered in order; a handler may quit or free nodes meanwhile.
  std::vector<InputEvent> batch;
  // Delivery runs over a local batch, so the loop does not depend on impl_->events while handlers
  // run.
  batch.swap(impl_->events);
  for (const InputEvent& ev : batch) deliver(ev);
}

bool DesktopLoop::quitting() const { return tree_.quit_requested() || OS::get().quit_requested(); }

bool DesktopLoop::step(double dt) {
  if (!is_open()) return false;
  pump_events();
  // A quit asked for during event handling skips the whole frame, which is then not counted in
  // frames_run_.
  if (quitting()) return false;
  tree_.step_frame(dt);
  int w = 0, h = 0;
  // The viewport needs pixels, which on a high-DPI display can exceed the window size used for
  // input; it is set anew each frame because the window can be resized.
  drawable_size(w, h);
  glViewport(0, 0, w, h);
  if (draw_) {
    draw_(w, h);
  } else {
    glClearColor(0.02f, 0.09f, 0.16f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  SDL_GL_SwapWindow(impl_->window);
  ++frames_run_;
  return !quitting();
}

int DesktopLoop::run() {
  if (!is_open() && !open()) return 1;
  Clock& clock = tree_.clock();
  int64_t last = clock.monotonic_us();
  const double cap = std::isfinite(options_.max_fps) && options_.max_fps > 0 ? options_.max_fps : 0.0;
  // A cap of 240 gives 4166 microseconds per frame; 0 means no cap.
  const int64_t min_frame_us = cap > 0 ? static_cast<int64_t>(1e6 / cap) : 0;
  while (true) {
    const int64_t now = clock.monotonic_us();
    const double dt = static_cast<double>(now - last) / 1e6;
    last = now;
    if (!step(dt)) break;
    // frames_run_ counts over the object's life, so frames from earlier step() or run() calls use
    // up the limit too.
    if (options_.max_frames > 0 && frames_run_ >= options_.max_frames) break;
    // The time spent includes any wait for vsync in the swap, so the sleep adds only what is
    // missing up to the cap.
    const int64_t spent = clock.monotonic_us() - now;
    if (min_frame_us > 0 && spent < min_frame_us) clock.sleep_us(min_frame_us - spent);
  }
  // The tree's exit code wins when both asked to quit. After a stop by max_frames the code comes
  // from OS.
  return tree_.quit_requested() ? tree_.exit_code() : OS::get().exit_code();
}

}  // namespace engine
