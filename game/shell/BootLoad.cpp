// The shell's loading of a hunt behind its loading card, and its return to shore.
#include "game/shell/Boot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/data/Text.h"
#include "engine/ui/CenterContainer.h"
#include "engine/ui/ColorRect.h"
#include "game/hunt/BeachGame.h"
#include "game/interface/DenCatalog.h"
#include "game/interface/OceanOrnament.h"
#include "game/interface/OceanUI.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"
#include "game/shell/BootParts.h"

namespace tavrik {

using boot_parts::add_label;
using boot_parts::full_rect;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::Color;
using engine::ui::Control;
using engine::ui::HBoxContainer;
using engine::ui::VBoxContainer;

// ---------------------------------------------------------------------------------
// loading a hunt

void Boot::_start(bool resume_voyage) {
  if (loading) return;
  _close_help();
  last_resume = resume_voyage;
  loading = true;
  loading_time = 0.0;
  last_stage = std::string(FIRST_STAGE);
  if (menu) menu->hide();
  _loading_card();
  const uint64_t generation = ++load_generation_;
  start_task(_load(generation, resume_voyage));
}

engine::Task<void> Boot::_load(uint64_t generation, bool resume) {
  engine::SceneTree* t = tree();
  if (!t) co_return;
  // Two rendered frames, so the card is on screen before the synchronous load.
  for (int i = 0; i < 2; ++i) {
    co_await t->next_frame();
    if (generation != load_generation_) co_return;
  }
  std::unique_ptr<engine::Node> scene = hunt_factory ? hunt_factory() : nullptr;
  if (!scene) {
    _load_failure(std::string(SCENE_MISSING_MESSAGE));
    co_return;
  }
  auto* hunt = dynamic_cast<BeachGame*>(scene.get());
  if (!hunt) {
    // Not a hunt: discarded without ever being asked to save.
    scene.reset();
    _load_failure(std::string(NOT_A_HUNT_MESSAGE));
    co_return;
  }
  // The hunt is the scene itself: its ownership passes to the tree.
  add_child(std::unique_ptr<BeachGame>(static_cast<BeachGame*>(scene.release())));
  game = hunt;
  hunt->load_progress.connect(this, [this](double f, const std::string& m) { _progress(f, m); });
  hunt->return_to_shore.connect(this, [this] { _show_menu(); });
  hunt->new_voyage_requested.connect(this, [this] { _restart(); });
  // The build belongs to the hunt: freeing the hunt cancels it.
  hunt->start_task(_await_begin(engine::Handle<Boot>(this), engine::Handle<BeachGame>(hunt), generation, resume));
}

engine::Task<void> Boot::_await_begin(engine::Handle<Boot> boot, engine::Handle<BeachGame> hunt, uint64_t generation,
                                      bool resume) {
  Boot* shell = boot.get();
  BeachGame* g = hunt.get();
  if (!shell || !g || !shell->profile) co_return;
  engine::Task<bool> build =
      shell->begin_seam ? shell->begin_seam(*g, *shell->profile, resume) : g->begin(*shell->profile, resume);
  const bool ok = co_await build;
  // The hunt lives (this task is its own); the shell may have gone.
  if (g = hunt.get(); !g) co_return;
  if (Boot* after = boot.get()) {
    after->_finish_load(generation, g, ok);
  } else {
    g->initialized = false;
  }
}

void Boot::_finish_load(uint64_t generation, BeachGame* hunt, bool ok) {
  if (generation != load_generation_ || game.get() != hunt) {
    // A load that is no longer current changes nothing; its hunt stays inert.
    hunt->initialized = false;
    return;
  }
  if (!ok) {
    _load_failure(hunt->load_error);
    return;
  }
  if (pending_expedition_requested) {
    const std::string target = pending_expedition_target;
    pending_expedition_target.clear();
    pending_expedition_requested = false;
    hunt->track_expedition(target);
  }
  if (!unseen_save_issue_.empty()) {
    hunt->report_save_failure(unseen_save_issue_);
    unseen_save_issue_.clear();
  }
  loading = false;
  _clear_overlay();
}

void Boot::_progress(double fraction, const std::string& message) {
  if (!loading) return;
  loading_time = 0.0;
  last_stage = message;
  if (load_label) load_label->set_text(message);
  double f = std::isfinite(fraction) ? fraction : 0.0;
  if (f < 0.0) f = 0.0;
  else if (f > 1.0) f = 1.0;
  if (load_bar) load_bar->set_value(f * 100.0);
}

void Boot::process(double dt) {
  if (!loading) return;
  // The shell is paused with the tree, so the watchdog does not count then.
  if (tree() && tree()->paused()) return;
  if (std::isfinite(dt) && dt > 0.0) loading_time += dt;
  if (loading_time > WATCHDOG_SECONDS) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "The coast stopped responding while %s. Return to shore and retry; this is not a completed load.",
                  engine::text::to_lower(last_stage).c_str());
    _load_failure(buf);
  }
}

void Boot::_load_failure(const std::string& message) {
  _show_menu();
  _set_save_issue(message);
  engine::ui::VBoxContainer* body = _message("The coast could not open", message);
  auto* row = body->add_child(std::make_unique<HBoxContainer>("FailureActions"));
  Button* retry = OceanUI::accent_button(
      "Try again", [this] { _start(last_resume); }, row);
  retry->set_name("TryAgain");
  retry->set_h_size_flags(engine::ui::SizeExpandFill);
  Button* back = OceanUI::button(
      "Return to shore", [this] { _close_help(); }, row);
  back->set_name("ReturnToShore");
  back->set_h_size_flags(engine::ui::SizeExpandFill);
  _layout_ui();
  back->grab_focus();
}

void Boot::_loading_card() {
  _clear_overlay();
  const Vec2 view = _viewport();
  auto layer = std::make_unique<engine::ui::CanvasLayer>(30, "LoadingLayer");
  load_layer = add_child(std::move(layer));
  auto screen = std::make_unique<Control>("LoadScreen");
  full_rect(screen.get());
  screen->set_mouse_filter(engine::ui::MouseFilter::Stop);
  load_screen = load_layer->add_child(std::move(screen));
  auto* back = load_screen->add_child(std::make_unique<engine::ui::ColorRect>(Color::hex(0x061a29), "LoadBackground"));
  full_rect(back);
  back->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  // The ornament sits directly above the opaque background, where it shows.
  OceanOrnament* ornament = OceanUI::ornament(load_screen, "hero", OceanUI::TEAL);
  load_screen->move_child(ornament, 1);
  auto* centre = load_screen->add_child(std::make_unique<engine::ui::CenterContainer>("LoadCentre"));
  full_rect(centre);
  auto* column = centre->add_child(std::make_unique<VBoxContainer>("LoadColumn"));
  column->set_custom_minimum_size({std::min(640.0, std::max(0.0, view.x - 64.0)), 0});
  column->add_theme_constant_override("separation", 12);
  const std::string form = engine::text_or(profile->state, "selected_form", VoyageContent::DEFAULT_FORM);
  DenCatalog::portrait(column, form, std::min(220.0, 0.3 * view.y));
  add_label(column, "INTO THE CURRENT", 29, OceanUI::GOLD);
  load_label = add_label(column, last_stage, 17, OceanUI::PAPER, LabelWrap::Words);
  load_label->set_name("LoadStatus");
  auto bar = OceanUI::meter(OceanUI::TEAL);
  bar->set_name("LoadBar");
  bar->set_min(0);
  bar->set_max(100);
  bar->set_value(0);
  bar->set_custom_minimum_size({110, 10});
  load_bar = column->add_child(std::move(bar));
  add_label(column, "Feed. Grow. Explore beyond the horizon.", 13, OceanUI::MUTED, LabelWrap::Words);
}

void Boot::_clear_overlay() {
  if (load_layer) {
    load_layer->queue_free();
    load_layer = nullptr;
  }
  load_screen = nullptr;
  load_label = nullptr;
  load_bar = nullptr;
}

// ---------------------------------------------------------------------------------
// ending a hunt

bool Boot::_leave_hunt(bool save) {
  BeachGame* g = game.get();
  game.reset();
  if (!g) return true;
  const bool saved = !save || _save_game(*g);
  g->initialized = false;
  g->queue_free();
  return saved;
}

bool Boot::_save_game(BeachGame& hunt) { return save_seam ? save_seam(hunt) : hunt.save_progress(); }

void Boot::_show_menu() {
  ++load_generation_;  // any current load ends here
  loading = false;
  _clear_overlay();
  _close_help();
  _leave_hunt(true);
  _build_menu();
  // A failure that no hunt got to show: the menu shows it when the profile
  // has no newer sentence of its own.
  if (!unseen_save_issue_.empty()) {
    if (profile->last_error.empty()) _set_save_issue(unseen_save_issue_);
    unseen_save_issue_.clear();
  }
}

void Boot::_restart() {
  BeachGame* g = game.get();
  game.reset();
  if (g) {
    g->initialized = false;
    g->queue_free();
  }
  const uint64_t generation = ++load_generation_;
  start_task(_restart_after_frame(generation));
}

engine::Task<void> Boot::_restart_after_frame(uint64_t generation) {
  engine::SceneTree* t = tree();
  if (!t) co_return;
  co_await t->next_frame();
  if (generation != load_generation_) co_return;
  _start(false);
}

void Boot::_online_start(bool host) {
  (void)host;  // the new hunt reads its role from the room session itself
  // The crew hunt's first good write would clear the profile's sentence
  // before anyone read it: keep it until the player is shown it.
  if (!_leave_hunt(true) && profile) unseen_save_issue_ = profile->last_error;
  loading = false;
  ++load_generation_;
  _start(false);
}

}  // namespace tavrik
