// The hunt's save: banking progress to the profile (solo and crew), the save
// failure toasts, the run record written for the profile and read back when a
// voyage resumes, and the mission metrics taken from it.
#include "game/hunt/BeachGame.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "engine/data/JsonRecord.h"
#include "game/hunt/BeachGameParts.h"
#include "game/model/BankResult.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/DepthsContent.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"

namespace tavrik {

using beach_game::contains;
using beach_game::fin;
using beach_game::sanitize_json;
using engine::Json;
using engine::Vec2;

// The call takes one of three routes: a crew member banks metrics, a dead solo shark retries its
// final bank, and a living one stores a run record. Without a started hunt, a profile or local
// crew metrics there is nothing to write, and the answer is true, so false means that the profile
// reported a failed write.
bool BeachGame::save_progress() {
  if (!initialized || !profile) return true;
  if (online_session) {
    const Json metrics = _local_metrics();
    if (metrics.empty()) return true;
    // Counted before the write, so crew_banks includes banks that failed.
    crew_banks += 1;
    const BankResult result = profile->bank_crew(engine::text_or(run_seed, "run_id", ""), metrics);
    last_bank = result.to_json();
    last_save_ok = result.ok;
    _notify_depths_unlocks();
    return result.ok;
  }
  if (dead) {
    // The death banked already, unless that write failed: then bank it again.
    if (!final_bank_pending) return true;
    // A failed write leaves final_bank_pending set, so the next call tries again. It sends
    // final_snapshot rather than a fresh run record.
    const bool ok = profile->end_voyage(score, final_snapshot);
    if (ok) {
      final_bank_pending = false;
      final_saved = true;
      if (const Json* bank = engine::find_key(profile->state, "last_bank")) last_bank = *bank;
    }
    last_save_ok = ok;
    return ok;
  }
  // autosave_run is a member rewritten in place at each save instead of a record built anew.
  _write_run_snapshot(autosave_run);
  const bool ok = profile->store_run(autosave_run);
  // Copied before the failure check, so last_bank follows the profile's state even when this write
  // failed.
  if (const Json* bank = engine::find_key(profile->state, "last_bank")) engine::assign_json(last_bank, *bank);
  last_save_ok = ok;
  if (!ok) {
    _toast_save_failure();
    return false;
  }
  _notify_depths_unlocks();
  if (const Json* claimed = engine::find_key(last_bank, "missions"); claimed && claimed->is_array()) {
    for (const Json& id : *claimed) {
      if (!id.is_string()) continue;
      const std::string text = id.get<std::string>();
      // An id with no mission row still gets its toast, with the id itself in place of the title.
      const auto row = VoyageContent::mission(text);
      _toast("Contract complete · " + (row ? row->title : text) + " · Shore marks banked", 5.0);
    }
  }
  return true;
}

void BeachGame::report_save_failure(const std::string& sentence) {
  // An empty sentence means there is nothing to report. This toast stays two seconds longer than
  // the one save_progress raises.
  if (!sentence.empty()) _toast(std::string(SAVE_FAILED_TOAST) + sentence, SAVE_FAILED_SECONDS + 2.0);
}

void BeachGame::_toast_save_failure() {
  if (profile) _toast(std::string(SAVE_FAILED_TOAST) + profile->last_error, SAVE_FAILED_SECONDS);
}

// ============================================================ run record

Json BeachGame::_run_snapshot() const {
  Json run = Json::object();
  _write_run_snapshot(run);
  return run;
}

// Needs a live player, which it dereferences unchecked. The seed goes in first and the hunt's own
// values after it, so a key held by both ends with the live value. The inner block ends the
// JsonRecord before sanitize_json edits the same value.
void BeachGame::_write_run_snapshot(Json& into) const {
  {
    engine::JsonRecord run(into);
    // The seed's keys keep their places; the lists written below from the
    // hunt's own state only take their slot here, so a rewrite never turns
    // them back into the seed's lists first (that would rebuild them each time).
    static constexpr std::string_view OWN_LISTS[] = {"visited",       "pearls",        "sites",     "site_sightings",
                                                     "seen",          "bosses",        "treasures", "boss_seen",
                                                     "treasure_seen", "viewer_schools"};
    if (run_seed.is_object()) {
      for (const auto& item : run_seed.items()) {
        if (std::find(std::begin(OWN_LISTS), std::end(OWN_LISTS), item.key()) != std::end(OWN_LISTS)) {
          static_cast<void>(run[item.key()]);
        } else {
          run.put(item.key(), item.value());
        }
      }
    }
    const SharkController& s = *player;
    // A coordinate that is not finite is stored as 0; the other one keeps its value.
    run.put_point("position", {fin(s.position.x), fin(s.position.y)});
    run.put("heading", fin(s.heading));
    run.put("health", fin(s.health));
    run.put("hunger", fin(s.hunger));
    run.put("energy", fin(s.energy));
    run.put("growth", fin(s.growth));
    run.put("distance", fin(s.distance_swum));
    run.put("score", score);
    run.put("meals", meals);
    run.put("elapsed", fin(elapsed));
    run.put("predators", predators);
    run.put("combo_peak", combo_peak);
    run.put("combo", combo);
    run.put("combo_chain", combo_chain);
    run.put("combo_time", fin(combo_time));
    run.put("frenzy_charge", fin(frenzy_charge));
    run.put("frenzies", rushes);
    run.put("frenzy_left", fin(s.frenzy_time));
    run.put("visited", visited);
    run.put("pearls", pearls);
    run.put("sites", sites);
    run.put("site_sightings", site_sightings);
    run.put("seen", seen);
    // Without an ecosystem the key still holds an array, only an empty one: an existing array is
    // cleared in place, and a value of another type is replaced.
    Json& viewers = run["viewer_schools"];
    if (ecosystem) {
      ecosystem->write_viewer_rows(viewers, autosave_rows, autosave_points);
    } else if (viewers.is_array()) {
      viewers.clear();
    } else {
      viewers = Json::array();
    }
    // Adds the shark's motion to the same record; _restore reads it back through restore_motion.
    s.put_motion(run);
    run.put("bosses", defeated_bosses);
    run.put("treasures", treasures);
    run.put("boss_seen", boss_seen);
    run.put("treasure_seen", treasure_seen);
    run.put("tracked_target", tracked_target);
  }
  // The fin calls above cover single fields. This last pass also reaches reals nested in the seed
  // or added by put_motion, since JSON has no notation for NaN or infinity.
  sanitize_json(into);
}

Json BeachGame::_mission_metrics() const {
  if (online_session) return _local_metrics();
  Json m = Json::object();
  _write_mission_metrics(m);
  return m;
}

// In a crew session the whole value is replaced by the local member's metrics. In a solo hunt the
// fields are written into the existing value one by one.
void BeachGame::_write_mission_metrics(Json& into) const {
  if (online_session) {
    engine::assign_json(into, _local_metrics());
    return;
  }
  engine::JsonRecord m(into);
  const Json* run_id = engine::find_key(run_seed, "run_id");
  // A missing or non-string run_id becomes an empty string. Otherwise the view points straight
  // into run_seed, without a temporary string.
  m.put("run_id",
        run_id && run_id->is_string() ? std::string_view(run_id->get_ref<const std::string&>()) : std::string_view());
  m.put("score", score);
  m.put("meals", meals);
  m.put("predators", predators);
  m.put("combo_peak", combo_peak);
  m.put("frenzies", rushes);
  m.put("elapsed", fin(elapsed));
  // Unlike the run record, the metrics can be taken without a player; the distance is then 0.
  m.put("distance", player ? fin(player->distance_swum) : 0.0);
  m.put("visited", visited);
  m.put("pearls", pearls);
  m.put("sites", sites);
  m.put("bosses", defeated_bosses);
  m.put("treasures", treasures);
}

// An empty object is the signal for "no metrics": it comes back in a solo hunt and when
// crew_metrics has no entry for local_crew_id. save_progress tests for it before banking, so a
// real result must not be empty; run_id and crew see to that.
Json BeachGame::_local_metrics() const {
  const CrewMetrics* own = online_session ? crew_metrics.find(local_crew_id) : nullptr;
  if (!own) return Json::object();
  Json m = own->to_json();
  m["run_id"] = engine::text_or(run_seed, "run_id", "");
  m["crew"] = true;
  return m;
}

// Booleans, strings, null and non-finite reals all give the fallback. An integer beyond 2^53 may
// lose its last digits in the conversion to double.
double BeachGame::_number(const Json& value, double fallback) {
  if (value.is_number_integer() || value.is_number_unsigned()) return value.get<double>();
  if (value.is_number_float()) {
    const double v = value.get<double>();
    return std::isfinite(v) ? v : fallback;
  }
  return fallback;
}

// Keeps the first appearance of each known id, in the order of the input. With known ids a and b,
// the list ["b", 7, "x", "b", "a"] becomes ["b", "a"]: 7 is no string, x is unknown and the second
// b is a duplicate. A value that is not an array gives an empty list.
Json BeachGame::_known_list(const Json& value, const std::vector<std::string>& known) {
  Json out = Json::array();
  if (!value.is_array()) return out;
  std::vector<std::string> kept;
  for (const Json& item : value) {
    if (!item.is_string()) continue;
    const std::string& id = item.get_ref<const std::string&>();
    if (!contains(known, id) || contains(kept, id)) continue;
    kept.push_back(id);
    out.push_back(id);
  }
  return out;
}

namespace {

// A missing or non-numeric value takes the fallback first, and the result is then clamped. For
// health (fallback 100, range 1 to 100) a stored 250 gives 100 and a stored 0 gives 1, so a
// resumed shark does not start at the health that _solo_step treats as death.
double held(const Json& run, std::string_view key, double fallback, double lo, double hi) {
  const Json* v = engine::find_key(run, key);
  const double n = v ? BeachGame::_number(*v, fallback) : fallback;
  return engine::clampd(n, lo, hi);
}

// Drops the fraction, so 12.9 becomes 12. The caller's bounds must fit int64_t, because the clamp
// is what keeps the cast defined.
int64_t held_whole(const Json& run, std::string_view key, double fallback, double lo, double hi) {
  return int64_t(std::trunc(held(run, key, fallback, lo, hi)));
}

// A missing key gives an empty list, the same as a key whose ids are all unknown.
std::vector<std::string> id_list(const Json& run, std::string_view key, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  const Json* v = engine::find_key(run, key);
  if (!v) return out;
  for (const Json& id : BeachGame::_known_list(*v, known)) out.push_back(id.get<std::string>());
  return out;
}

}  // namespace

void BeachGame::_restore(const Json& run) {
  SharkController& s = *player;
  // The reset comes before the fields below, so nothing it sets can overwrite a restored value. If
  // position is not an array of two, the shark stays where it is; a bad single coordinate takes
  // its own fallback.
  if (const Json* p = engine::find_key(run, "position"); p && p->is_array() && p->size() == 2) {
    const Vec2 at{_number((*p)[0], 24.0), _number((*p)[1], -9.0)};
    s.reset(world->character_position(at, 1.5));
  }
  // Heading, guidance and forward come from one wrapped angle, so the shark resumes with all three
  // in agreement.
  const double heading = engine::wrap_angle(held(run, "heading", 0.0, -1e9, 1e9));
  s.heading = heading;
  s.guidance = heading;
  s.forward = Vec2::from_angle(heading);
  s.health = held(run, "health", 100.0, 1.0, 100.0);
  s.hunger = held(run, "hunger", 100.0, 0.0, 100.0);
  s.energy = held(run, "energy", 100.0, 0.0, 100.0);
  s.growth = held(run, "growth", 0.0, 0.0, 1000000.0);
  s.distance_swum = held(run, "distance", 0.0, 0.0, 10000000.0);
  score = held_whole(run, "score", 0.0, 0.0, 2000000000.0);
  meals = held_whole(run, "meals", 0.0, 0.0, 10000000.0);
  elapsed = held(run, "elapsed", 0.0, 0.0, 10000000.0);

  // The id lists are filtered against the content of the current world, so an id that no longer
  // has a row is dropped on resume.
  std::vector<std::string> region_ids, species_ids, site_ids;
  for (const RegionRow& r : world->regions) region_ids.push_back(r.id);
  for (const CoastSpeciesRow& r : world->species) species_ids.push_back(r.id);
  for (const SiteRow& r : world->sites) site_ids.push_back(r.id);
  const std::vector<std::string> boss_ids = DepthsContent::boss_ids();
  const std::vector<std::string> treasure_ids = DepthsContent::treasure_ids();
  visited = id_list(run, "visited", region_ids);
  pearls = id_list(run, "pearls", region_ids);
  seen = id_list(run, "seen", species_ids);
  sites = id_list(run, "sites", site_ids);
  // A record without the site_sightings key counts the discovered sites as sighted, so sites must
  // be restored first. A key that is present but empty stays empty.
  if (engine::find_key(run, "site_sightings")) site_sightings = id_list(run, "site_sightings", site_ids);
  else site_sightings = sites;
  defeated_bosses = id_list(run, "bosses", boss_ids);
  boss_seen = id_list(run, "boss_seen", boss_ids);
  treasures = id_list(run, "treasures", treasure_ids);
  treasure_seen = id_list(run, "treasure_seen", treasure_ids);
  const Json* tracked = engine::find_key(run, "tracked_target");
  tracked_target = tracked && tracked->is_string() ? tracked->get<std::string>() : std::string();
  predators = held_whole(run, "predators", 0.0, 0.0, 10000000.0);
  combo_peak = int(held_whole(run, "combo_peak", 1.0, 1.0, 5.0));
  rushes = held_whole(run, "frenzies", 0.0, 0.0, 100000.0);
  frenzy_charge = held(run, "frenzy_charge", 0.0, 0.0, 100.0);
  s.frenzy_time = held(run, "frenzy_left", 0.0, 0.0, FEAST_SECONDS);
  // Follows elapsed, which therefore has to be restored before this line.
  s.survival_time = elapsed;
  s.restore_motion(run);
  combo = int(held_whole(run, "combo", 1.0, 1.0, 5.0));
  combo_chain = held_whole(run, "combo_chain", 0.0, 0.0, 100000.0);
  // The combo lasts only as long as this time: if 0 was stored, the first solo step sets combo
  // back to 1 and combo_chain to 0, whatever was restored above.
  combo_time = held(run, "combo_time", 0.0, 0.0, COMBO_WINDOW);
}

// Accepts exactly the values that _number would return without its fallback.
bool BeachGame::_numeric(const Json& value) {
  if (value.is_number_integer() || value.is_number_unsigned()) return true;
  return value.is_number_float() && std::isfinite(value.get<double>());
}

}  // namespace tavrik
