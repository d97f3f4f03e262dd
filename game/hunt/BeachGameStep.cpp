// The solo hunt's fixed step and its input: the physics step that picks the
// solo or the crew step, the solo step itself (steering, bites, threats,
// death), and the keys, the pointer and the pad that drive it.
#include "game/hunt/BeachGame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "engine/core/SceneTree.h"
#include "engine/input/InputEvent.h"
#include "game/art/ProductionShark3D.h"
#include "game/hunt/BeachGameParts.h"
#include "game/hunt/BossEncounters.h"
#include "game/interface/VoyageHUD.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "game/view/OceanView.h"

namespace tavrik {

using beach_game::fin;
using beach_game::rgb;
using beach_game::SOLO;
using engine::Json;
using engine::Vec2;

// ============================================================ step and input

void BeachGame::physics_process(double dt) {
  // The pad's Start button is read before the pause check; otherwise it could open the pause
  // dialog but not close it. The crew step comes before that check too, so a crew session keeps
  // stepping while this player is paused or dead.
  if (!initialized) return;
  _pad_pause_toggle();
  if (online_session) {
    _crew_step(dt);
    return;
  }
  if (paused || dead) return;
  _solo_step(dt);
}

void BeachGame::_pad_pause_toggle() {
  const bool down = input_state.pad_button(engine::PadButton::Start);
  const bool pressed = down && !controller_pause_down;
  // Stored before the early return, so a button held over several steps counts as one press, and
  // one held through death is not taken for a new press later.
  controller_pause_down = down;
  if (!pressed || dead) return;
  if (paused) {
    if (hud) hud->close_dialog(true);
  } else {
    _open_dialog("pause");
  }
}

// Repairs non-finite shark state after each stage that may have changed it, using the values from
// before the move. Heading is repaired before forward, which may be rebuilt from it. Health that
// is not finite becomes 0, which counts as death; a NaN would fail the "<= 0" test and the shark
// could not die.
void BeachGame::_sanitize_player(const Vec2& position, const Vec2& velocity, double heading) {
  SharkController& s = *player;
  if (!s.position.is_finite()) s.position = position;
  if (!s.velocity.is_finite()) s.velocity = velocity.is_finite() ? velocity : Vec2{};
  if (!std::isfinite(s.heading)) s.heading = std::isfinite(heading) ? heading : 0.0;
  if (!s.forward.is_finite() || s.forward.length_squared() < 1e-12) s.forward = Vec2::from_angle(s.heading);
  if (!s.target.is_finite()) {
    s.target = s.position;
    s.has_target = false;
  }
  s.health = fin(s.health, 0.0);
  s.hunger = fin(s.hunger, 0.0);
  s.energy = fin(s.energy, 0.0);
  s.growth = fin(s.growth, 0.0);
  s.frenzy_time = fin(s.frenzy_time, 0.0);
}

// Falls back to the player's own position when there is no ocean view or the conversion is not
// finite, so a bad point does not steer the shark away.
engine::Vec2 BeachGame::_water_point(Vec2 screen) const {
  Vec2 water = ocean ? ocean->screen_to_water(screen) : player->position;
  if (!water.is_finite()) water = player->position;
  return world->character_position(water, 1.0);
}

// Runs on each solo step, not just on pointer events: a still finger sends no events, yet its
// screen point has to be converted again with the ocean's current view.
void BeachGame::_update_pointer_target() {
  if (paused || !(pointer_held || touch_id >= 0)) return;
  player->point_at(_water_point(pointer_screen));
}

void BeachGame::_solo_step(double dt) {
  // Rejects NaN, infinity, zero and negative steps before a clock moves. Past this point ocean,
  // ecosystem, wildlife and boss_encounters must exist.
  if (!std::isfinite(dt) || !(dt > 0.0)) return;
  SharkController& shark = *player;

  // Clocks.
  elapsed += dt;
  site_hint_clock = std::max(0.0, site_hint_clock - dt);
  autosave_clock += dt;
  hud_clock += dt;
  trail_clock += dt;
  combo_time = std::max(0.0, combo_time - dt);
  // With 0.01 s left and a step of 0.02 s, combo_time is held at 0 and the combo drops to 1 in
  // this same step, before a bite can extend it.
  if (combo_time <= 0.0) {
    combo = 1;
    combo_chain = 0;
  }

  // Input.
  using engine::Key;
  const engine::InputState& in = input_state;
  // Opposite keys cancel out, and up is positive y.
  Vec2 direction{
      double(in.key_held(Key::D) || in.key_held(Key::Right)) - double(in.key_held(Key::A) || in.key_held(Key::Left)),
      double(in.key_held(Key::W) || in.key_held(Key::Up)) - double(in.key_held(Key::S) || in.key_held(Key::Down))};
  bool boost = boost_held || in.key_held(Key::Shift);
  // A queued press stays armed until a bite starts: one pressed during the
  // bite cooldown bites as soon as the cooldown allows, and only once.
  bool manual_bite = bite_queued || in.key_held(Key::Space);
  if (in.pad_connected()) {
    const Vec2 stick{in.pad_axis(engine::PadAxis::LeftX), -in.pad_axis(engine::PadAxis::LeftY)};
    // A stick past the dead zone replaces the keys instead of adding to them. A partial tilt keeps
    // its length, so it can steer more gently than a key.
    if (stick.is_finite() && stick.length() > STICK_DEADZONE) direction = stick.limit_length(1.0);
    if (in.pad_axis(engine::PadAxis::TriggerRight) > 0.25 || in.pad_button(engine::PadButton::RightShoulder))
      boost = true;
    if (in.pad_button(engine::PadButton::A)) manual_bite = true;
  }
  // Two keys give (1, 1), which becomes about (0.71, 0.71), so a diagonal is no stronger than a
  // single direction.
  if (direction.length_squared() > 1.0) direction = direction.normalized();

  _update_pointer_target();

  // Movement.
  const Vec2 before_position = shark.position;
  const Vec2 before_velocity = shark.velocity;
  const double before_heading = shark.heading;
  // The mouth before the move goes to the fish and wildlife bite tests together with the new one.
  // Read after update, it would be the same point twice.
  Vec2 previous_mouth = shark.mouth_position();
  if (!previous_mouth.is_finite()) previous_mouth = CoastalEcosystem::NO_POINT;
  const bool was_boosting = shark.boosting;
  shark.update(dt, direction, boost, *world);
  _sanitize_player(before_position, before_velocity, before_heading);
  if (shark.boosting && !was_boosting) _sound(SoundBoost, 0.85);

  // The fish, the guardians, the wildlife and the caches.
  const engine::Rect2 rect = ocean->simulation_water_rect();
  ecosystem->set_visible_water(rect);
  ecosystem->update(dt, shark);
  solo_hunters_[0] = WildlifeHunter{SOLO, &shark};
  const std::span<const WildlifeHunter> hunters(solo_hunters_.data(), 1);
  _update_guardians(dt, hunters, rect);
  _sanitize_player(before_position, before_velocity, before_heading);
  _update_wildlife(dt, hunters, rect);
  _sanitize_player(before_position, before_velocity, before_heading);
  _scan_treasures(shark);
  _sync_depths_art();
  _sync_wildlife_art();
  // The view is updated after the shark and the creatures have moved, so it gets their positions
  // from this step.
  ocean->update_view(dt, shark, *ecosystem, pearls);

  // Bite.
  const Vec2 mouth = shark.mouth_position();
  const double radius = shark.bite_radius();
  bool want_bite = manual_bite;
  // Automatic bites look for a target first, while a manual bite may snap at empty water.
  if (!want_bite && auto_bite_on_) {
    want_bite = ecosystem->meal_in_reach(mouth, radius, shark.effective_growth(), previous_mouth) ||
                boss_encounters->can_bite(mouth, radius) ||
                wildlife->can_bite(mouth, radius, shark.effective_growth(), previous_mouth);
  }
  // start_bite comes last because it begins the bite: it must not run without a wish to bite or
  // with a mouth that is not finite. If it refuses, bite_queued stays set for a later step.
  if (want_bite && mouth.is_finite() && shark.start_bite()) {
    bite_queued = false;
    if (ocean->hero) ocean->hero->bite();
    // One bite is offered to guardians, wildlife and fish in turn, so it can land on several of
    // them. The plain bite sound plays only if all three come up empty.
    const bool guardian_hit = _guardian_bite(mouth, radius, shark, SOLO);
    const std::vector<WildlifeReward> caught = wildlife->bite(mouth, radius, &shark, SOLO, previous_mouth);
    _eat_wildlife(caught, shark, mouth);
    const std::vector<FishRecord> eaten = ecosystem->bite_near(mouth, radius, shark.effective_growth(), previous_mouth);
    if (!eaten.empty()) _eat(eaten, mouth);
    else if (!guardian_hit && caught.empty()) _sound(SoundBite, 0.75);
    _sanitize_player(before_position, before_velocity, before_heading);
  }

  // Fish rush.
  if (const FishRecord* hunter =
          ecosystem->threat_at(shark.position, shark.visual_scale() * 1.15, shark.effective_growth())) {
    const CoastSpeciesRow* row = world->find_species(hunter->species);
    // The hunter must be at least one unit inside the rectangle, so a fish at its very edge does
    // no harm yet. damage runs last, and its result decides whether the effects, the cause of
    // death and the toast follow.
    if (row && rect.grow(-1.0).has_point(hunter->pos) && shark.damage(row->damage.value_or(0.0))) {
      _blood_effect(shark.position, -shark.forward, 1.3);
      // Written into the cause's own storage and a buffer on the stack: a
      // rush in a steady hunt allocates nothing.
      death_cause.assign(row->name).append(" rush");
      _splash(shark.position, rgb(0.76, 0.15, 0.11), 18);
      char text[160];
      std::snprintf(text, sizeof text, "%.*s rush! Turn away or boost past it.", int(row->name.size()),
                    row->name.data());
      _toast(text, 3.0);
      _sound(SoundHurt);
    }
  }

  // Death.
  if (shark.health <= 0.0) {
    // Hunger outranks stranding; if neither applies, the cause set earlier, such as a rush,
    // stands. The return skips discovery, the HUD refresh and the autosave for the step in which
    // the shark dies.
    if (shark.hunger <= 0.0) death_cause = "Hunger exhausted";
    else if (shark.last_damage == "Stranded ashore") death_cause = "Stranded ashore";
    _die();
    return;
  }

  // Boost trail.
  if (shark.boosting && trail_clock > TRAIL_PERIOD) {
    trail_clock = 0.0;
    _splash(shark.position - shark.forward * (shark.visual_scale() * 3.0), rgb(0.69, 0.92, 0.97), 2);
  }

  _discover();
  _discover_sites(shark, sites);

  if (hud_clock >= HUD_PERIOD) {
    hud_clock = 0.0;
    _refresh_hud();
  }
  if (autosave_clock >= AUTOSAVE_PERIOD) {
    // Reset before saving, so a failed save waits a full period before the next try. Saving last
    // puts this step's meals and discoveries into the record.
    autosave_clock = 0.0;
    save_progress();
  }
}

void BeachGame::_enter_tree() {
  // The hold must end on every release, also one that a HUD control takes
  // (the pointer let go over the BOOST button), so the hunt listens ahead of
  // the UI.
  if (engine::SceneTree* t = tree())
    raw_input_ = t->input_arrived.connect(this, [this](const engine::InputEvent& e) { _raw_input(e); });
}

// Drops the connection made in _enter_tree, whose lambda holds this object.
void BeachGame::_exit_tree() { raw_input_ = {}; }

void BeachGame::_raw_input(const engine::InputEvent& event) {
  // Ending a hold runs whatever the hunt's state.
  if (const auto* b = event.as<engine::MouseButtonEvent>();
      b && b->button == engine::MouseButton::Left && !b->pressed) {
    pointer_held = false;
  }
  // Bit 0 of the mask is the left button. A motion with mask 2 (right button only) ends the hold
  // even if the release itself did not arrive; mask 3 keeps it.
  if (const auto* m = event.as<engine::MouseMotionEvent>(); m && (m->button_mask & 1u) == 0) pointer_held = false;
  // Only the finger that started the hold can end it; -1 means that no finger is steering.
  if (const auto* t = event.as<engine::TouchEvent>(); t && !t->pressed && t->index == touch_id) touch_id = -1;
}

void BeachGame::input(const engine::InputEvent& event) {
  // Fed before the initialized check, so keys and buttons already held are known when the hunt
  // starts.
  input_state.feed(event);
  if (!initialized) return;
  _handle_key_press(event);
}

void BeachGame::_handle_key_press(const engine::InputEvent& event) {
  const auto* key = event.as<engine::KeyEvent>();
  // Key repeats are ignored; otherwise holding Escape would open and close the pause dialog over
  // and over.
  if (key && key->pressed && !key->echo) {
    if (key->key == engine::Key::Escape) {
      if (!dead) {
        if (paused) {
          if (hud) hud->close_dialog(true);
        } else {
          _open_dialog("pause");
        }
      }
      if (tree()) tree()->set_input_as_handled();
      return;
    }
    if ((key->key == engine::Key::M || key->key == engine::Key::G) && !paused && !dead) {
      _open_dialog(key->key == engine::Key::M ? "map" : "guide");
      if (tree()) tree()->set_input_as_handled();
      return;
    }
  }
  if (paused || dead) return;
  // In a crew session a press is queued as an event. The solo step reads Space and the pad's A as
  // held buttons instead, so they need no queue here.
  if (online_session && player && !player->is_dead()) {
    if (key && key->pressed && !key->echo && key->key == engine::Key::Space) bite_queued = true;
    if (const auto* pad = event.as<engine::PadButtonEvent>();
        pad && pad->pressed && pad->button == engine::PadButton::A) {
      bite_queued = true;
    }
  }
  _pointer_event(event);
}

// Starts or moves the steering hold and returns true if it used the event. It aims at once instead
// of waiting for the next step. A second finger is ignored while touch_id is taken, and mouse
// motion counts only during a hold.
bool BeachGame::_pointer_event(const engine::InputEvent& event) {
  if (const auto* b = event.as<engine::MouseButtonEvent>(); b && b->button == engine::MouseButton::Left && b->pressed) {
    pointer_held = true;
    pointer_screen = b->position;
    player->point_at(_water_point(pointer_screen));
    return true;
  }
  if (const auto* m = event.as<engine::MouseMotionEvent>(); m && pointer_held) {
    pointer_screen = m->position;
    player->point_at(_water_point(pointer_screen));
    return true;
  }
  if (const auto* t = event.as<engine::TouchEvent>(); t && t->pressed && touch_id < 0) {
    touch_id = t->index;
    pointer_screen = t->position;
    player->point_at(_water_point(pointer_screen));
    return true;
  }
  if (const auto* d = event.as<engine::TouchDragEvent>(); d && d->index == touch_id) {
    pointer_screen = d->position;
    player->point_at(_water_point(pointer_screen));
    return true;
  }
  return false;
}

}  // namespace tavrik
