// The crew side of the hunt that every member runs, the host as the others:
// the roster and its crew sharks, the member's own control packet, the crew
// step that sends it and draws the crew, and the crew's presentation (crew
// models, combat events, catches). The host's simulation and snapshot are in
// BeachGameCrewHost.cpp, a member's reading of them in BeachGameCrewMember.cpp.
#include "game/hunt/BeachGame.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/SceneTree.h"
#include "engine/render/Label3D.h"
#include "game/hunt/BeachGameParts.h"
#include "game/hunt/RoomSessionLink.h"
#include "game/interface/VoyageHUD.h"
#include "game/interface/WaterIndicators.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"
#include "game/view/OceanView.h"
#include "game/view/ViewSharkModel.h"

namespace tavrik {

using beach_game::contains;
using beach_game::fin;
using engine::Json;
using engine::Vec2;

namespace {

// JSON has no form for NaN or infinity, so both coordinates pass through `fin` before they go into
// a packet.
Json finite_point(Vec2 p) { return Json::array({fin(p.x), fin(p.y)}); }

// The id of a roster entry as text: a PlayerId arrives as text from the room
// session, but a whole number is turned into its plain digits ("3", never "3.0").
std::string roster_id(const Json& entry) {
  const Json* id = engine::find_key(entry, "id");
  // An empty result means the entry has no usable id; the roster sync and the drawing code skip
  // such entries.
  if (!id) return {};
  if (id->is_string()) return id->get<std::string>();
  // The upper bound lies just under 2^53 (about 9.007e15), below which a double holds every whole
  // number exactly, so two different ids cannot turn into the same digits.
  if (const std::optional<int64_t> whole = engine::as_whole(*id, 0, int64_t(9.0e15))) return std::to_string(*whole);
  return {};
}

}  // namespace

// Outside a scene tree the system clock stands in, so the time can be asked before the hunt is
// attached.
int64_t BeachGame::_now_ms() const { return tree() ? tree()->monotonic_ms() : engine::system_clock().monotonic_ms(); }

// Returns a borrowed pointer, null for an id without a shark. It is valid until `_drop_crew_shark`
// removes that member.
SharkController* BeachGame::_crew_shark(std::string_view id) const {
  for (const CrewShark& s : online_sharks) {
    if (s.id == id) return s.shark;
  }
  return nullptr;
}

bool BeachGame::_in_roster(std::string_view id) const {
  if (!online_roster.is_array()) return false;
  for (const Json& entry : online_roster) {
    if (roster_id(entry) == id) return true;
  }
  return false;
}

// ============================================================ roster

void BeachGame::_cache_online_roster(const Json& values) {
  // Anything but an array is stored as an empty roster, so the loops over it need no type check;
  // the next sync then drops every crew shark.
  online_roster = values.is_array() ? values : Json::array();
  online_roster_dirty = true;
}

SharkController& BeachGame::_add_crew_shark(std::string_view id) {
  // The local member's entry points at `player` itself rather than at a second body, so crew code
  // and solo code act on the same shark.
  if (id == local_crew_id) {
    online_sharks.push_back(CrewShark{std::string(id), player.get()});
    return *player;
  }
  auto body = std::make_unique<SharkController>();
  body->configure_loadout(VoyageContent::crew_loadout());
  // Taken before the move. The body lives on the heap, so the pointer stays good when
  // `crew_bodies_` grows and moves its owners.
  SharkController* raw = body.get();
  crew_bodies_.push_back(std::move(body));
  online_sharks.push_back(CrewShark{std::string(id), raw});
  return *raw;
}

// Removes the list entry first and then the body it pointed to, so `online_sharks` never holds a
// freed shark. An unknown id changes nothing.
void BeachGame::_drop_crew_shark(std::string_view id) {
  SharkController* body = nullptr;
  for (auto it = online_sharks.begin(); it != online_sharks.end(); ++it) {
    if (it->id == id) {
      body = it->shark;
      online_sharks.erase(it);
      break;
    }
  }
  // The player's shark is owned by `player`, not by `crew_bodies_`, and outlives its roster entry.
  if (body && body != player.get()) {
    std::erase_if(crew_bodies_, [body](const std::unique_ptr<SharkController>& b) { return b.get() == body; });
  }
}

// Brings the sharks in line with the cached roster: members already present keep their shark and
// position, new ones are spawned, and those no longer listed are removed. Does nothing until the
// roster changes.
void BeachGame::_online_sync_roster() {
  if (!online_roster_dirty) return;
  online_roster_dirty = false;
  std::vector<std::string> kept;
  for (const Json& entry : online_roster) {
    const std::string id = roster_id(entry);
    // Unreadable and repeated ids are passed over before the limit is tested, so they take no
    // place in the crew.
    if (id.empty() || contains(kept, id)) continue;
    // A crew is at most eight sharks, whatever a roster claims.
    if (kept.size() >= CREW_LIMIT) break;
    kept.push_back(id);
    if (_crew_shark(id)) continue;
    // Counted before the new shark is added, so each arrival gets its own spot. With n = 1 and
    // then 2, the spread spawns are (28, -9) and (32, -9); otherwise they lie at (-3, -1) and (-6,
    // -1) from the player.
    const double n = double(online_sharks.size());
    const bool spread = room_mode == "pvp" || player->health <= 0.0;
    SharkController& shark = _add_crew_shark(id);
    if (&shark != player.get()) {
      const Vec2 spawn = spread ? Vec2{24.0 + 4.0 * n, -9.0} : player->position + Vec2{-3.0 * n, -1.0};
      shark.reset(world->character_position(spawn, 1.0));
    }
    // Metrics are not erased when a member leaves, so someone who returns under the same id gets
    // the distance swum back.
    if (const CrewMetrics* m = crew_metrics.find(id)) {
      shark.distance_swum = m->distance;
    } else {
      crew_metrics.set(id, CrewMetrics{});
    }
  }
  // The ids are gathered first because `_drop_crew_shark` erases from the list being walked here.
  std::vector<std::string> gone;
  for (const CrewShark& s : online_sharks) {
    if (!contains(kept, s.id)) gone.push_back(s.id);
  }
  for (const std::string& id : gone) {
    _drop_crew_shark(id);
    online_controls.erase(id);
    online_render_sharks.erase(id);
    crew_combos.erase(id);
  }
}

// ============================================================ controls

void BeachGame::_sample_online_controls() {
  const bool alive = player && player->health > 0.0;
  const bool open = paused;
  Vec2 direction;
  bool boost = false;
  bool bite = false;
  if (!open && alive) {
    using engine::Key;
    const engine::InputState& in = input_state;
    // Each held key counts as 1, so opposite keys cancel: D alone gives x = 1, A with D gives 0. W
    // with D gives (1, 1), which is not normalised here.
    direction = {
        double(in.key_held(Key::D) || in.key_held(Key::Right)) - double(in.key_held(Key::A) || in.key_held(Key::Left)),
        double(in.key_held(Key::W) || in.key_held(Key::Up)) - double(in.key_held(Key::S) || in.key_held(Key::Down))};
    boost = boost_held || in.key_held(Key::Shift);
    bite = bite_queued || in.key_held(Key::Space);
    if (in.pad_connected()) {
      // The pad's Y axis is negated so that it agrees with W, which gives +1. A stick beyond the
      // dead zone replaces the key direction instead of adding to it.
      const Vec2 stick{in.pad_axis(engine::PadAxis::LeftX), -in.pad_axis(engine::PadAxis::LeftY)};
      if (stick.is_finite() && stick.length() > STICK_DEADZONE) direction = stick;
      if (in.pad_axis(engine::PadAxis::TriggerRight) > 0.25 || in.pad_button(engine::PadButton::RightShoulder))
        boost = true;
      if (in.pad_button(engine::PadButton::A)) bite = true;
    }
  }
  // Steering by keys or stick cancels a pointer target, so the two do not pull the shark in
  // different directions.
  if (direction.length() > STICK_DEADZONE && player->has_point_target()) player->stop_input();
  // Keeps the bite latched until a packet takes it. Sampling runs on each step but a member sends
  // less often, so a tap between two packets would otherwise be lost.
  if (!open && alive) bite_queued = bite;
  Json c = Json::object();
  c["kind"] = "swim";
  c["x"] = fin(direction.x);
  c["y"] = fin(direction.y);
  c["boost"] = boost;
  c["bite"] = bite_queued && !open && alive;
  c["auto"] = _setting("auto_bite", true);
  // Falls back from the target to the position, and then to the origin, so the packet carries a
  // finite point whatever state the shark is in.
  const Vec2 target = player->target.is_finite() ? player->target : player->position;
  c["target"] = finite_point(target.is_finite() ? target : Vec2{});
  c["point"] = player->has_point_target() && !open;
  c["idle"] = open || !alive;
  online_local_control = std::move(c);
}

// Hands over the latest sample together with the latched bite and clears the latch, so one press
// goes out in one packet.
Json BeachGame::_consume_online_control_packet() {
  Json packet = online_local_control;
  const Json* idle = engine::find_key(packet, "idle");
  // A missing or non-boolean flag counts as idle. That covers the empty control left by a respawn,
  // which cannot bite until it is sampled again.
  const bool is_idle = !(idle && idle->is_boolean()) || idle->get<bool>();
  packet["bite"] = bite_queued && !is_idle;
  // Cleared for an idle packet too, so a bite queued behind a dialog does not fire when the dialog
  // closes.
  bite_queued = false;
  return packet;
}

// ============================================================ crew step

void BeachGame::_online_physics(double dt) {
  // Written as a negated comparison, and the clocks below only ever grow by a finite, positive
  // step.
  if (!std::isfinite(dt) || !(dt > 0.0)) return;
  RoomSessionLink* link = room_session();
  const bool host = link && link->is_host();
  online_send_clock += dt;
  online_snapshot_age += dt;
  hud_clock += dt;
  trail_clock += dt;
  autosave_clock += dt;
  // Runs before the sampling, because the packet carries the player's current target.
  _update_pointer_target();
  site_hint_clock = std::max(0.0, site_hint_clock - dt);
  _sample_online_controls();
  const int64_t now = _now_ms();
  const uint64_t frame = tree() ? tree()->frame_count() : 0;
  // The host sends on each step. A member waits for both the period and the gate: with steps of
  // 0.02 s the clock reads 0.02, 0.04, 0.06, and the third step may send. If the gate refuses, the
  // clock keeps growing and the next step tries again.
  if (host || (online_send_clock >= CONTROL_PERIOD && online_send_gate.ready(now, frame))) {
    online_send_clock = 0.0;
    if (!host) online_send_gate.sent(now, frame);
    const Json packet = _consume_online_control_packet();
    if (link) link->send_action(packet);
  }
  if (host) _host_step(dt);

  const CrewCombo* own = crew_combos.find(local_crew_id);
  combo = own ? own->multiplier : 1;
  // The host's combo time is current. A member's dates from the last snapshot, so its age is taken
  // off: 3.0 s left in a snapshot 0.4 s old shows as 2.6 s, never below zero.
  combo_time = own ? (host ? own->time : std::max(0.0, own->time - online_snapshot_age)) : 0.0;

  if (autosave_clock >= AUTOSAVE_PERIOD) {
    autosave_clock = 0.0;
    save_progress();
  }
  _sync_depths_art();
  _sync_wildlife_art();
  if (ocean) {
    ocean->network_visuals = !host;
    ocean->network_snapshot_age = online_snapshot_age;
    ocean->network_snapshot_sequence = last_remote_sequence;
    SharkController& drawn = host ? *player : _visual_actor(local_crew_id, dt);
    ocean->update_view(dt, drawn, *ecosystem, pearls);
    if (ocean->hero) ocean->hero->set_visible(player->health > 0.0);
    _online_draw_crew(dt);
    if (player->boosting && player->health > 0.0 && trail_clock > CREW_TRAIL_PERIOD) {
      trail_clock = 0.0;
      // The splash is placed behind the shark by three times its visual scale, so the trail starts
      // further back as the shark grows.
      _splash(drawn.position - drawn.forward * (drawn.visual_scale() * 3.0), 0xb9edf2, 2);
    }
  }
  if (hud_clock >= CREW_HUD_PERIOD) {
    hud_clock = 0.0;
    _refresh_hud();
  }
}

// ============================================================ presentation

void BeachGame::_online_bite_animation(std::string_view id) {
  if (!ocean) return;
  // The local shark is drawn by `ocean->hero` and has no entry in `online_models`.
  if (id == local_crew_id) {
    if (ocean->hero) ocean->hero->bite();
    return;
  }
  if (ViewSharkModel** model = online_models.find(id); model && *model) (*model)->bite();
}

void BeachGame::_present_online_catch(const CatchEvent& event) {
  // A catch outside the visible water is dropped whole: no marker, splash or sound.
  if (!ocean || !event.at.is_finite() || !ocean->is_water_visible(event.at)) return;
  if (hud && hud->indicators) hud->indicators->add_catch(event.at, int(event.points), event.school, event.rush);
  _splash(event.at, event.rush ? 0xffd67d : 0xb9edf2, 8);
  // Pitch rises with the local member's combo, whoever made the catch: 1.0 at a combo of 1, 1.18
  // at 4.
  _sound(SoundEat, 1.0 + (combo - 1) * 0.06);
}

// Plays each event's effect and, for deaths and respawns, also clears the crew state tied to that
// member. An event without a readable `at` is skipped entirely.
void BeachGame::_present_combat_events(const std::vector<Json>& events) {
  for (const Json& e : events) {
    const Json* at_value = engine::find_key(e, "at");
    const std::optional<Vec2> at = at_value ? engine::as_point(*at_value) : std::nullopt;
    if (!at) continue;
    const std::string kind = engine::text_or(e, "kind", "");
    const std::string owner = engine::text_or(e, "owner", "");
    const std::string other = engine::text_or(e, "other", "");
    if (kind == "blood") {
      const Json* d = engine::find_key(e, "direction");
      const Vec2 direction = (d ? engine::as_point(*d) : std::nullopt).value_or(Vec2{});
      const Json* s = engine::find_key(e, "strength");
      const double strength = (s ? engine::as_number(*s) : std::nullopt).value_or(1.0);
      if (ocean) ocean->blood(*at, direction, strength);
    } else if (kind == "bite") {
      const SharkController* biter = _crew_shark(owner);
      if (ocean) ocean->blood(*at, biter ? biter->forward : Vec2{}, 1.4);
      if (other == local_crew_id) {
        // Recorded at the bite, since the death event handled below sets no cause of its own.
        death_cause = "Another shark";
        _sound(SoundHurt);
      }
    } else if (kind == "death") {
      if (ocean) ocean->blood(*at, Vec2{0.0, -1.0}, 2.0);
      online_controls.erase(owner);
      crew_combos.erase(owner);
      if (owner == local_crew_id) {
        boost_held = false;
        bite_queued = false;
        player->stop_input();
        _toast("Rescue incoming · returning to the shallows", 3.0);
        // While a snapshot is being applied the save is only noted, so a half-applied state is not
        // written.
        if (applying_snapshot_) save_after_apply_ = true;
        else save_progress();
      } else if (other == local_crew_id && !local_crew_id.empty()) {
        _toast("Rival defeated", 2.0);
      }
    } else if (kind == "respawn") {
      // Drops the smoothed copy, so the shark's presentation does not carry over from the place
      // where it died.
      online_render_sharks.erase(owner);
      if (owner == local_crew_id) {
        boost_held = false;
        pointer_held = false;
        touch_id = -1;
        online_local_control = Json::object();
        if (ocean) ocean->snap_camera(*at);
        _toast("Back in the shallows · protected for 4 seconds", 3.0);
      }
    }
  }
}

void BeachGame::_online_draw_crew(double dt) {
  if (!ocean) return;
  RoomSessionLink* link = room_session();
  const bool host = link && link->is_host();
  const engine::Rect2 rect = ocean->visible_water_rect(14.0);
  std::vector<std::string> kept;
  for (const Json& entry : online_roster) {
    const std::string id = roster_id(entry);
    // The `_crew_shark` test also protects the host branch below, which dereferences that pointer
    // without asking again.
    if (id.empty() || id == local_crew_id || !_crew_shark(id) || contains(kept, id)) continue;
    kept.push_back(id);
    ViewSharkModel** found = online_models.find(id);
    if (!found) {
      auto model = std::make_unique<ViewSharkModel>();
      model->set_name("CrewShark_" + id);
      // Set before `add_child`, so the path is in place when the model joins the tree.
      model->model_path = ocean->shark_model_path;
      ViewSharkModel* m = ocean->add_child(std::move(model));
      m->set_tint(room_mode == "pvp" ? glm::vec3(0xee / 255.0f, 0x9c / 255.0f, 0x9f / 255.0f)
                                     : glm::vec3(0.65f, 0.87f, 1.0f));
      auto label = std::make_unique<engine::Label3D>("CrewName");
      // The name is read once, when the model is created; a later roster with another name does
      // not change the label.
      const std::string name = engine::text_or(entry, "name", "");
      label->text = name.empty() ? std::string("Crew member") : name;
      label->font_size = 28;
      label->pixel_size = 0.035f;
      label->set_position(glm::vec3(0.0f, 2.8f, 0.0f));
      m->add_child(std::move(label));
      online_models.set(id, m);
      // Looked up again because `found` was null; the pointer must refer to the slot just stored.
      found = online_models.find(id);
    }
    ViewSharkModel* model = *found;
    const SharkController& drawn = host ? *_crew_shark(id) : _visual_actor(id, dt);
    const bool shown = drawn.health > 0.0 && drawn.position.is_finite() && rect.has_point(drawn.position);
    model->set_visible(shown);
    model->animating = shown;
    // A hidden model keeps its last transform; it is updated again once the shark is back in view.
    if (!shown) continue;
    model->set_position(glm::vec3(float(drawn.position.x), float(drawn.position.y), -0.15f));
    const double scale = drawn.visual_scale();
    model->set_uniform_scale(float(std::isfinite(scale) && scale > 0.0 ? scale : 1.0));
    // Speed is scaled to 0..1, full at 12: a speed of 6 gives 0.5 and 15 gives 1.0. The turn rate
    // is divided by 2.6 without a clamp here.
    model->set_motion(engine::clampd(fin(drawn.velocity.length()) / 12.0, 0.0, 1.0), fin(drawn.turn_rate) / 2.6,
                      fin(drawn.forward.y));
    model->set_navigation_heading(fin(drawn.heading), 0.0, 0.0);
  }
  // Models whose member left the roster or has no crew shark are gathered first, as erasing during
  // the walk would disturb the iteration.
  std::vector<std::string> gone;
  for (const auto& [id, model] : online_models) {
    if (!contains(kept, id)) gone.push_back(id);
  }
  for (const std::string& id : gone) {
    // `ocean` owns the model, so it is released through the node queue, and the table entry goes
    // at once so that nothing reaches it afterwards.
    if (ViewSharkModel** model = online_models.find(id); model && *model) (*model)->queue_free();
    online_models.erase(id);
  }
}

}  // namespace tavrik
