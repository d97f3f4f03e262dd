// A page of 300 controls with wrapped text: a full relayout and a steady
// frame on the recording canvas, and the same frame on the GL canvas (needs a
// display; Xvfb will do).
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <memory>
#include <string>

#include "engine/core/SceneTree.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/PanelContainer.h"
#include "engine/ui/RecordingCanvas.h"
#include "engine/ui/ScrollContainer.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/GlCanvas.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanUI.h"

namespace {

using tavrik::OceanUI;

// Members initialise in this order and are destroyed in reverse: `window` is built from `tree`, so
// `tree` has to stay declared first.
struct Page {
  engine::SceneTree tree;
  engine::ui::UiWindow window{tree};
  engine::ui::Control* root = nullptr;
  int controls = 0;

  Page() {
    window.set_window_size(1280, 720);
    auto r = std::make_unique<engine::ui::Control>("Page");
    r->set_theme(OceanUI::ocean_theme());
    r->set_anchors_and_offsets_full_rect();
    auto* scroll = r->add_child(std::make_unique<engine::ui::ScrollContainer>());
    scroll->set_anchors_and_offsets_full_rect(20);
    auto* col = scroll->add_child(std::make_unique<engine::ui::VBoxContainer>());
    // Counts the page, the scroll container and the column. Each card then adds five (panel, inner
    // box, label, row, button), so 60 cards give 3 + 60 * 5 = 303.
    controls = 3;
    for (int i = 0; i < 60; ++i) {
      auto* card = col->add_child(std::make_unique<engine::ui::PanelContainer>());
      auto* inner = card->add_child(std::make_unique<engine::ui::VBoxContainer>());
      inner->add_child(OceanUI::label("Contract " + std::to_string(i) +
                                          " \xC2\xB7 Hunt along the reef shelf and return before the tide turns; "
                                          "each meal raises the combo and the feast charge.",
                                      15, OceanUI::MUTED, true));
      auto* row = inner->add_child(std::make_unique<engine::ui::HBoxContainer>());
      OceanUI::button("TRACK", nullptr, row);
      controls += 5;
    }
    // Ownership moves into the tree here; `root` is a plain pointer that must not outlive `tree`.
    root = tree.root()->add_child(std::move(r));
    window.layout_now();
    controls += 0;
  }
};

void BM_RelayoutRecording(benchmark::State& state) {
  Page page;
  bool narrow = false;
  // The width has to differ from one pass to the next, or the labels would have nothing to rewrap.
  // With full-rect anchors in a 1280 wide window, offset 0 gives a 1280 wide page and -40 gives
  // 1240.
  for (auto _ : state) {
    // Every wrapped label rewraps at the new width.
    page.root->set_offset(engine::ui::Side::Right, narrow ? -40.0 : 0.0);
    narrow = !narrow;
    page.root->update_minimum_size();
    page.window.layout_now();
  }
  state.counters["controls"] = page.controls;
}
BENCHMARK(BM_RelayoutRecording)->Unit(benchmark::kMicrosecond);

void BM_SteadyFrameRecording(benchmark::State& state) {
  Page page;
  engine::ui::RecordingCanvas canvas;
  for (auto _ : state) {
    // Without this the list would grow with each iteration, and the `commands` counter read after
    // the loop would no longer describe one frame.
    canvas.clear();
    page.window.draw(canvas);
    benchmark::DoNotOptimize(canvas.commands().data());
  }
  state.counters["commands"] = double(canvas.commands().size());
  state.counters["relayouts"] = double(page.window.layout_passes());
}
BENCHMARK(BM_SteadyFrameRecording)->Unit(benchmark::kMicrosecond);

void BM_SteadyFrameGl(benchmark::State& state) {
  if (!engine::DesktopLoop::display_available()) {
    state.SkipWithError("no display");
    return;
  }
  Page page;
  engine::DesktopLoop::Options o;
  o.vsync = false;
  engine::DesktopLoop loop(page.tree, o);
  if (!loop.open()) {
    state.SkipWithError(loop.last_error().c_str());
    return;
  }
  // Declared after `loop` so that it is destroyed first, while the window is still open. `init`
  // needs the GL context, hence the order of the two checks.
  engine::ui::GlCanvas canvas;
  if (!canvas.init()) {
    state.SkipWithError("canvas");
    return;
  }
  auto font = engine::ui::FreeTypeFont::load_default();
  canvas.set_font(font);
  engine::ui::Font::set_default(font);
  // The page was laid out in its constructor, before this default font was set, so it is measured
  // and laid out again ahead of the timed loop.
  page.root->update_minimum_size();
  page.window.layout_now();
  int w = 0, h = 0;
  loop.drawable_size(w, h);
  for (auto _ : state) {
    canvas.begin_frame(w, h, page.window.canvas_to_window());
    page.window.draw(canvas);
    canvas.end_frame();
  }
  // Waits once, after timing has ended, so the measured time covers issuing the frames and not
  // necessarily the GPU finishing them.
  glFinish();
  state.counters["draw_calls"] = canvas.draw_calls();
  state.counters["atlas_glyphs"] = double(canvas.atlas_glyphs());
  // The default font is global and would otherwise carry over into benchmarks run later in the
  // process. The early returns above happen before it is set.
  engine::ui::Font::set_default(nullptr);
}
BENCHMARK(BM_SteadyFrameGl)->Unit(benchmark::kMicrosecond);

}  // namespace
