/*
 * Runs the game in a browser page: it creates the WebGL 2 context, connects input and page events,
 * and drives the scene tree once per animation frame. run() opens the canvas if needed and
 * registers frame(), which measures the elapsed time and calls step(). step() fits the canvas,
 * delivers input, advances the tree and draws, in that order. When step() reports a quit, frame()
 * stops the loop, flushes storage and passes on the exit code.
 */
#include "engine/platform/web/WebLoop.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <GLES3/gl3.h>

#include <cmath>
#include <vector>

#include "engine/os/OS.h"
#include "engine/os/web/WebOsBackend.h"
#include "engine/os/web/WebStorage.h"
#include "engine/platform/web/WebInput.h"

namespace engine {

struct WebLoop::Impl {
  // Valid handles are positive; zero or less means there is no context, and is_open() relies on
  // that.
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  WebInput input;
  WebOsBackend os_backend;
  std::vector<InputEvent> events;
  // The css size is what window_size() reports; the pixel size is that of the drawing buffer.
  int css_w = 0, css_h = 0;
  int pixel_w = 0, pixel_h = 0;
  // -1 marks that no frame has run yet, so the first one gets a dt of 0.
  int64_t last_us = -1;
  bool running = false;
  bool ended = false;
};

namespace {

EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void*) {
  OS::get().focus_lost.emit();
  return EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  // Becoming visible again needs no action here.
  if (e->hidden) {
    OS::get().application_paused.emit();
    // A hidden page may be discarded without another frame.
    WebStorage::flush_now();
  }
  return EM_FALSE;
}

const char* on_before_unload(int, const void*, void* user) {
  // The user pointer is the tree, not the loop as for the other two callbacks; open() must
  // register it that way.
  auto* tree = static_cast<SceneTree*>(user);
  // The shell saves on the close request; what it wrote goes to the
  // browser's storage before the page is gone.
  tree->push_input(CloseRequestEvent{});
  OS::get().request_window_close();
  WebStorage::flush_now();
  return nullptr;  // no "leave this page?" question
}

}  // namespace

WebLoop::WebLoop(SceneTree& tree) : WebLoop(tree, Options{}) {}

WebLoop::WebLoop(SceneTree& tree, Options options) : tree_(tree), options_(std::move(options)) {}

WebLoop::~WebLoop() {
  if (!impl_) return;
  // The browser must stop calling frame() before anything it uses is taken down. The context goes
  // last.
  if (impl_->running) emscripten_cancel_main_loop();
  impl_->input.detach();
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
  emscripten_set_beforeunload_callback(nullptr, nullptr);
  // The backend lives inside impl_, so OS must not keep pointing at it. One that someone else has
  // set since is left alone.
  if (OS::get().backend() == &impl_->os_backend) OS::get().set_backend(nullptr);
  if (impl_->context > 0) emscripten_webgl_destroy_context(impl_->context);
}

bool WebLoop::is_open() const { return impl_ && impl_->context > 0; }

bool WebLoop::open() {
  if (is_open()) return true;
  impl_ = std::make_unique<Impl>();
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_FALSE;
  attributes.antialias = EM_FALSE;  // the renderer keeps its own multisampled targets
  attributes.premultipliedAlpha = EM_FALSE;
  attributes.preserveDrawingBuffer = EM_FALSE;
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  attributes.enableExtensionsByDefault = EM_TRUE;
  impl_->context = emscripten_webgl_create_context(options_.canvas.c_str(), &attributes);
  if (impl_->context <= 0) {
    last_error_ = "WebGL 2 is not available in this browser, so the game cannot draw.";
    // Without impl_, is_open() stays false, the destructor has nothing to undo and open() can be
    // tried again.
    impl_.reset();
    return false;
  }
  emscripten_webgl_make_context_current(impl_->context);
  OS::get().set_backend(&impl_->os_backend);
  impl_->input.attach(options_.canvas);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &on_blur);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, &on_visibility);
  emscripten_set_beforeunload_callback(&tree_, &on_before_unload);
  // Sizes the canvas now so that the size queries give real values before the first frame.
  fit_canvas();
  return true;
}

void WebLoop::fit_canvas() {
  double css_w = 0, css_h = 0;
  emscripten_get_element_css_size(options_.canvas.c_str(), &css_w, &css_h);
  double ratio = emscripten_get_device_pixel_ratio();
  if (!std::isfinite(ratio) || ratio <= 0) ratio = 1.0;
  // A canvas that is not laid out can measure 0; at least one pixel is kept.
  if (!std::isfinite(css_w) || css_w < 1) css_w = 1;
  if (!std::isfinite(css_h) || css_h < 1) css_h = 1;
  impl_->css_w = static_cast<int>(std::lround(css_w));
  impl_->css_h = static_cast<int>(std::lround(css_h));
  // The ratio is applied before rounding: 800 CSS pixels at 1.5 give 1200 drawn ones.
  const int w = static_cast<int>(std::lround(css_w * ratio));
  const int h = static_cast<int>(std::lround(css_h * ratio));
  // Setting a canvas's size clears it even if the numbers are the same, so it is done only on a
  // change.
  if (w != impl_->pixel_w || h != impl_->pixel_h) {
    emscripten_set_canvas_element_size(options_.canvas.c_str(), w, h);
    impl_->pixel_w = w;
    impl_->pixel_h = h;
  }
}

void WebLoop::window_size(int& width, int& height) const {
  width = is_open() ? impl_->css_w : 0;
  height = is_open() ? impl_->css_h : 0;
}

void WebLoop::drawable_size(int& width, int& height) const {
  width = is_open() ? impl_->pixel_w : 0;
  height = is_open() ? impl_->pixel_h : 0;
}

void WebLoop::pump_events() {
  impl_->input.take(impl_->events);
  // Events are delivered in order; a handler may quit or free nodes meanwhile.
  std::vector<InputEvent> batch;
  // The swap empties the shared list before any handler runs, so the loop walks a batch that
  // handlers cannot reach.
  batch.swap(impl_->events);
  for (const InputEvent& ev : batch) tree_.push_input(ev);
}

bool WebLoop::quitting() const { return tree_.quit_requested() || OS::get().quit_requested(); }

bool WebLoop::step(double dt) {
  if (!is_open()) return false;
  // The size is updated before input is delivered, so handlers that ask for it get this frame's
  // value.
  fit_canvas();
  pump_events();
  // A quit asked for by an input handler ends here, before the tree steps or anything is drawn.
  if (quitting()) return false;
  tree_.step_frame(dt);
  glViewport(0, 0, impl_->pixel_w, impl_->pixel_h);
  if (draw_) {
    draw_(impl_->pixel_w, impl_->pixel_h);
  } else {
    glClearColor(0.02f, 0.09f, 0.16f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  ++frames_run_;
  WebStorage::flush_if_changed();
  // Asked again because the step or the drawing may have requested a quit.
  return !quitting();
}

void WebLoop::frame() {
  if (!impl_ || impl_->ended) return;
  const int64_t now = tree_.clock().monotonic_us();
  // A frame after a long pause (a hidden tab) counts as a short one; the
  // tree caps its physics catch-up as well.
  double dt = impl_->last_us < 0 ? 0.0 : static_cast<double>(now - impl_->last_us) / 1e6;
  // Stored before before_ can skip the frame, so skipped time is not added to the next dt.
  impl_->last_us = now;
  // Ten seconds in a hidden tab count as a quarter of a second.
  if (dt > 0.25) dt = 0.25;
  // Returning false skips only this frame; the loop keeps running.
  if (before_ && !before_()) return;
  const bool go_on = step(dt);
  last_frame_ms_ = static_cast<double>(tree_.clock().monotonic_us() - now) / 1e3;
  if (go_on) return;
  // Both flags are set before end_ runs: ended makes any further frame() return at once, and
  // running tells the destructor that the loop is already cancelled.
  impl_->ended = true;
  impl_->running = false;
  emscripten_cancel_main_loop();
  WebStorage::flush_now();
  // The tree's exit code wins if the tree asked to quit; otherwise the one held by OS is used.
  if (end_) end_(tree_.quit_requested() ? tree_.exit_code() : OS::get().exit_code());
}

void WebLoop::frame_trampoline(void* self) { static_cast<WebLoop*>(self)->frame(); }

void WebLoop::run() {
  // If opening fails, no loop starts and last_error_ holds the reason.
  if (!is_open() && !open()) return;
  impl_->running = true;
  // 0 frames a second: the browser's animation frames. The call returns at
  // once; main() must keep this loop and the tree alive (static storage).
  emscripten_set_main_loop_arg(&WebLoop::frame_trampoline, this, 0, EM_FALSE);
}

}  // namespace engine
