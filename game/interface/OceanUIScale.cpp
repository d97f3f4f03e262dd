/*
 * Finds the window on entering the tree and applies a base size at once. Each later size change
 * only queues a deferred apply, and the pending flag folds repeats into one until that apply runs.
 */
#include "game/interface/OceanUIScale.h"

#include <cmath>

#include "engine/core/SceneTree.h"

namespace tavrik {

std::pair<int, int> OceanUIScale::reference_size(int width, int height) {
  if (width <= 0 || height <= 0) return REFERENCE_SIZE;
  // Integer division rounds both ratios down and the smaller wins: 1000 x 700 gives min(62, 77) =
  // 62 units, so 992 x 558.
  int units = std::min(width / ASPECT_UNIT.first, height / ASPECT_UNIT.second);
  const int max_units = REFERENCE_SIZE.first / ASPECT_UNIT.first;
  if (units < 1) units = 1;
  if (units > max_units) units = max_units;
  return {ASPECT_UNIT.first * units, ASPECT_UNIT.second * units};
}

void OceanUIScale::_enter_tree() {
  set_process_mode(engine::ProcessMode::Always);
  _window = engine::ui::UiWindow::for_tree(tree());
  if (_window) size_connection_ = _window->size_changed.connect(this, [this] { _schedule_apply(); });
  _apply();
}

void OceanUIScale::_exit_tree() {
  size_connection_.disconnect();
  _window = nullptr;
}

void OceanUIScale::_schedule_apply() {
  if (_pending || !tree()) return;
  _pending = true;
  tree()->call_deferred(this, [this] { _apply(); });
}

void OceanUIScale::_apply() {
  // Cleared ahead of the early returns, so an apply that finds no window or a zero size does not
  // block later scheduling.
  _pending = false;
  if (!_window) return;
  const int w = _window->window_width(), h = _window->window_height();
  if (w <= 0 || h <= 0) return;
  const auto [bw, bh] = reference_size(w, h);
  if (_window->content_scale_aspect() != engine::ui::ContentScaleAspect::Keep)
    _window->set_content_scale_aspect(engine::ui::ContentScaleAspect::Keep);
  if (_window->content_scale_width() != bw || _window->content_scale_height() != bh)
    _window->set_content_scale_size(bw, bh);
}

}  // namespace tavrik
