// Reading and checking: every field of a profile file and of a run record,
// with what is unknown, out of range or malformed dropped or defaulted.
#include "game/model/VoyageSave.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/data/FileSystem.h"
#include "engine/data/JsonRecord.h"
#include "engine/data/Math.h"
#include "engine/data/Text.h"
#include "game/model/DepthsContent.h"
#include "game/model/ProfileTextParser.h"
#include "game/model/RetiredTokens.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSaveShared.h"
#include "game/model/ViewerSchoolRow.h"
#include "game/model/VoyageSites.h"

namespace tavrik {

using engine::Json;
using engine::Vec2;
using namespace voyage_save;

namespace {

// Turns untrusted JSON into a profile or run record whose fields hold known ids and values in
// range. _read loads a file and _read_text rebuilds it on top of _defaults, taking over the fields
// that pass their check. Profile fields are forgiving: a bad one falls back and the rest is kept.
// A run is strict: one bad vital value refuses the record, and reload then looks to the backup.
// The _into variants refill existing JSON to spare allocations, so their output must not be the
// value being read, and _read_run_into may leave it half filled on failure.
constexpr std::string_view MEDIA[] = {"water", "air", "land", "space"};

struct MotionKey {
  std::string_view key;
  double maximum;
};
// Upper limits for the optional motion timers of a run; the lower limit is 0 for each. A stored
// value outside its range makes _read_run_into refuse the whole run.
constexpr MotionKey MOTION_KEYS[] = {{"air_time", 100000.0},      {"stranding", 100000.0},  {"vertical_peak", 1000.0},
                                     {"combat_time", 8.0},        {"launch_cooldown", 8.0}, {"heal_cooldown", 2.0},
                                     {"land_hop_cooldown", 1.15}, {"launch_time", 0.35},    {"hurt_time", 1.35},
                                     {"bite_time", 1.0}};

}  // namespace

// ---- shared checks -----------------------------------------------------------------

bool VoyageSave::_number(const Json& value, double minimum, double maximum) {
  auto v = engine::as_number(value);
  // A NaN fails both comparisons and so counts as out of range, with no check of its own.
  return v && *v >= minimum && *v <= maximum;
}

bool VoyageSave::_integer(const Json& value, double minimum, double maximum) {
  auto v = engine::as_number(value);
  // The fraction is what matters, not how the number was written: 3.0 passes as a whole number and
  // 3.5 does not.
  return v && *v >= minimum && *v <= maximum && std::floor(*v) == *v;
}

bool VoyageSave::_valid_id_text(std::string_view id, bool allow_crew) {
  if (id.empty()) return false;
  // The larger limit leaves room for the five characters of "crew:" before an id of 96, which
  // makes 101. Receipt keys may carry that prefix; run ids are held to 96.
  if (engine::text::length(id) > (allow_crew ? 101u : 96u)) return false;
  // Stripping must change nothing, so blanks at either end are refused instead of trimmed: a
  // trimmed id would no longer match the key it is stored under.
  if (engine::text::strip(id).size() != id.size()) return false;
  return id.find('\n') == std::string_view::npos && id.find('\r') == std::string_view::npos;
}

bool VoyageSave::_valid_id(const Json& value, bool allow_crew) {
  return value.is_string() && _valid_id_text(value.get_ref<const std::string&>(), allow_crew);
}

Json VoyageSave::_known_list(const Json& raw, const IdFilter& known) const {
  Json out = Json::array();
  _known_list_into(raw, known, out);
  return out;
}

void VoyageSave::_known_list_into(const Json& raw, const IdFilter& known, Json& into) const {
  if (!into.is_array()) into = Json::array();
  auto& items = into.get_ref<Json::array_t&>();
  size_t count = 0;
  // Slots from count onwards still hold text of an earlier fill, so the search for repeats must
  // stop at count.
  auto taken = [&](const std::string& id) {
    for (size_t i = 0; i < count; ++i) {
      if (items[i].get_ref<const std::string&>() == id) return true;
    }
    return false;
  };
  if (raw.is_array()) {
    size_t walked = 0;
    for (const Json& entry : raw) {
      // The limit is on entries looked at, not on entries kept, so a long list of unknown ids
      // cannot hold up the load.
      if (walked++ >= LIST_LIMIT) break;
      if (!entry.is_string()) continue;
      const std::string& id = entry.get_ref<const std::string&>();
      // The first of several equal ids wins and the order is kept: [a, x, a, b] with x unknown
      // becomes [a, b].
      if (!known.contains(id) || taken(id)) continue;
      if (count == items.size()) items.emplace_back();
      engine::assign_text(items[count++], id);
    }
  }
  // Drops leftovers of a longer earlier fill. When raw is not an array, count is 0 and the list
  // ends up empty.
  items.resize(count);
}

Json VoyageSave::_eligible_treasures(const Json& ids, const Json& bosses) const {
  Json out = Json::array();
  if (!ids.is_array()) return out;
  for (const Json& entry : ids) {
    if (!entry.is_string()) continue;
    const TreasureRow row = DepthsContent::treasure(entry.get_ref<const std::string&>());
    if (row.empty()) continue;
    // A treasure tied to a boss counts once that boss is in the list, so bosses has to be the
    // checked list and must be read before the treasures.
    if (row.requires_boss.empty() || list_has(bosses, row.requires_boss)) out.push_back(row.id);
  }
  return out;
}

Json VoyageSave::_empty_metrics() {
  Json m = Json::object();
  m["score"] = 0;
  m["meals"] = 0;
  m["predators"] = 0;
  // The peak starts at 1, not 0, which agrees with what _live_whole gives for a record without a
  // combo_peak.
  m["combo_peak"] = 1;
  m["frenzies"] = 0;
  m["elapsed"] = 0.0;
  m["distance"] = 0.0;
  for (std::string_view key : METRIC_LIST_KEYS) m[std::string(key)] = Json::array();
  return m;
}

bool VoyageSave::_metrics_readable(const Json& raw) {
  if (!raw.is_object()) return false;
  for (std::string_view key : METRIC_WHOLE_KEYS) {
    const Json* v = engine::find_key(raw, key);
    // A record may carry its predator count under "threats"; "predators" wins when both are
    // present. _live_whole makes the same choice, and the two have to stay alike or a value could
    // be used that was not checked.
    if (!v && key == "predators") v = engine::find_key(raw, "threats");
    // A missing metric is fine and gets its default later, but a present one that is malformed
    // makes the whole record unreadable.
    if (v && !engine::as_whole(*v, 0, MAXV)) return false;
  }
  for (std::string_view key : METRIC_REAL_KEYS) {
    const Json* v = engine::find_key(raw, key);
    if (v && !_number(*v, 0.0, static_cast<double>(MAXV))) return false;
  }
  return true;
}

int64_t VoyageSave::_live_whole(const Json& raw, std::string_view key) {
  const Json* v = engine::find_key(raw, key);
  if (!v && key == "predators") v = engine::find_key(raw, "threats");
  if (!v) return key == "combo_peak" ? 1 : 0;
  // Assumes that _metrics_readable has passed the record, as the callers here make sure; the 0 is
  // merely a fallback for a value that would have failed there.
  return engine::as_whole(*v, 0, MAXV).value_or(0);
}

double VoyageSave::_live_real(const Json& raw, std::string_view key) {
  const Json* v = engine::find_key(raw, key);
  return v ? engine::as_number(*v).value_or(0.0) : 0.0;
}

const VoyageSave::IdFilter& VoyageSave::_list_filter(std::string_view key) const {
  if (key == "sites") return _sites;
  if (key == "bosses") return _bosses;
  if (key == "treasures") return _treasures;
  // The remaining list keys, visited and pearls among them, hold region ids. A new list of another
  // kind needs a branch of its own above, or its ids will be checked against the regions and
  // dropped.
  return _regions;
}

std::optional<Json> VoyageSave::_read_metrics(const Json& raw) const {
  Json out = Json::object();
  if (!_read_metrics_into(raw, out)) return std::nullopt;
  return out;
}

bool VoyageSave::_read_metrics_into(const Json& raw, Json& into) const {
  // Checked before the first write, so a refused record leaves into as it was.
  if (!_metrics_readable(raw)) return false;
  engine::JsonRecord out(into);
  for (std::string_view key : METRIC_WHOLE_KEYS) out.put(key, _live_whole(raw, key));
  for (std::string_view key : METRIC_REAL_KEYS) out.put(key, _live_real(raw, key));
  static const Json none = Json();
  auto list = [&](std::string_view key) -> const Json& {
    const Json* v = engine::find_key(raw, key);
    return v ? *v : none;
  };
  for (std::string_view key : METRIC_LIST_KEYS) _known_list_into(list(key), _list_filter(key), out[key]);
  return true;
}

// ---- reading one file ------------------------------------------------------------

VoyageSave::ReadProfile VoyageSave::_read(const std::string& path) {
  engine::FileSystem& fs = engine::file_system();
  if (!fs.exists(path)) return {};
  engine::FsReadResult read = fs.read_file(path, READ_LIMIT);
  // A file that cannot be read gives the same answer as a missing one: found stays unset, and
  // reload decides what to do next.
  if (!read) return {};
  ReadProfile out = _read_text(*read);
  // The exact bytes are kept beside the parsed profile so that reload can remember them as the
  // verified file, and write can later tell whether the file on disk is still that one.
  if (out.found) out.bytes = std::move(*read);
  return out;
}

Json VoyageSave::_read_records(const Json& raw) const {
  Json out = Json::object();
  if (!raw.is_object()) return out;
  // Walking the known difficulties instead of the stored ones drops unknown entries and gives the
  // result a fixed order.
  for (const std::string& id : _difficulties.ids) {
    const Json* entry = engine::find_key(raw, id);
    if (!entry || !entry->is_object()) continue;
    Json row = _record_defaults();
    // The defaults supply the member names. A missing or bad value keeps its default, so one
    // damaged number does not cost the player the rest of that record.
    for (auto& member : row.items()) {
      const Json* v = engine::find_key(*entry, member.key());
      if (!v) continue;
      if (member.key() == "best_elapsed") {
        if (_number(*v, 0.0, static_cast<double>(MAXV))) member.value() = *engine::as_number(*v);
      } else if (auto w = engine::as_whole(*v, 0, MAXV)) {
        member.value() = *w;
      }
    }
    out[id] = row;
  }
  return out;
}

void VoyageSave::_read_receipts(const Json& raw, const Json& order, Json& profile) const {
  Json& receipts = profile["receipts"];
  Json& receipt_order = profile["receipt_order"];
  if (!raw.is_object() || !order.is_array()) return;
  // The newest entries stand at the end, so the surplus is cut from the front: with a limit of 3
  // and an order of 5, reading starts at index 2.
  const size_t start = order.size() > MAX_RECEIPTS ? order.size() - MAX_RECEIPTS : 0;
  // Room for all at once: a growing object copies its members (const keys).
  auto& members = receipts.get_ref<Json::object_t&>();
  members.reserve(order.size() - start);
  std::unordered_set<std::string_view> taken;  // views into `order`, which outlives this walk
  for (size_t i = start; i < order.size(); ++i) {
    const Json& entry = order[i];
    if (!_valid_id(entry, true)) continue;
    const std::string& id = entry.get_ref<const std::string&>();
    if (!taken.insert(id).second) continue;
    const Json* stored = engine::find_key(raw, id);
    // An order entry without a stored receipt is skipped, and a receipt that the order does not
    // name is not reached at all. The two results therefore list the same ids.
    if (!stored || !stored->is_object()) continue;
    const Json* metrics_raw = engine::find_key(*stored, "metrics");
    // Absent metrics count as a voyage with nothing in it, while unreadable ones drop the receipt.
    std::optional<Json> metrics = metrics_raw ? _read_metrics(*metrics_raw) : std::optional<Json>(_empty_metrics());
    if (!metrics) continue;
    const Json* base_paid = engine::find_key(*stored, "base_paid");
    const Json* earned = engine::find_key(*stored, "earned");
    // Both sums are required. They record what a voyage has been paid, so a receipt without them
    // is dropped instead of being read as zero.
    if (!base_paid || !earned) continue;
    auto base_value = engine::as_whole(*base_paid, 0, MAXV);
    auto earned_value = engine::as_whole(*earned, 0, MAXV);
    if (!base_value || !earned_value) continue;
    std::string difficulty = std::string(VoyageContent::DEFAULT_DIFFICULTY);
    if (const Json* d = engine::find_key(*stored, "difficulty")) {
      if (!d->is_string()) continue;
      difficulty = d->get<std::string>();
    }
    if (!_difficulties.contains(difficulty)) continue;
    Json receipt = Json::object();
    receipt["metrics"] = std::move(*metrics);
    receipt["base_paid"] = *base_value;
    receipt["earned"] = *earned_value;
    const Json* counted = engine::find_key(*stored, "counted");
    const Json* ended = engine::find_key(*stored, "ended");
    receipt["counted"] = counted && counted->is_boolean() && counted->get<bool>();
    receipt["ended"] = ended && ended->is_boolean() && ended->get<bool>();
    receipt["difficulty"] = difficulty;
    receipt_order.push_back(id);
    // Appending straight to the member list skips the object's own check for equal keys; the taken
    // set above is what keeps the keys unique.
    members.emplace_back(id, std::move(receipt));
  }
}

Json VoyageSave::_read_last_bank(const Json& raw) const {
  if (!non_empty_object(raw)) return Json::object();
  Json out = Json::object();
  out["ok"] = true;
  out["earned"] = engine::whole_or(raw, "earned", 0, 0, MAXV);
  out["run_earned"] = engine::whole_or(raw, "run_earned", 0, 0, MAXV);
  out["coins"] = engine::whole_or(raw, "coins", 0, 0, MAXV);
  static const Json none = Json();
  auto list = [&](std::string_view key) -> const Json& {
    const Json* v = engine::find_key(raw, key);
    return v ? *v : none;
  };
  out["missions"] = _known_list(list("missions"), _missions);
  out["unlocks"] = _known_list(list("unlocks"), _gear);
  out["bosses"] = _known_list(list("bosses"), _bosses);
  out["treasures"] = _known_list(list("treasures"), _treasures);
  // The message is composed again from the checked sum, so stored text does not reach the screen.
  out["message"] = bank_message(out["earned"].get<int64_t>());
  return out;
}

Json VoyageSave::_read_last_result(const Json& raw) const {
  if (!raw.is_object()) return Json::object();
  const Json* run_id = engine::find_key(raw, "run_id");
  const Json* score = engine::find_key(raw, "score");
  // A result needs at least its run id and a valid score; without them there is none to show. The
  // other numbers fall back to 0.
  if (!run_id || !run_id->is_string() || !score) return Json::object();
  auto score_value = engine::as_whole(*score, 0, MAXV);
  if (!score_value) return Json::object();
  Json out = Json::object();
  out["run_id"] = engine::text::left(run_id->get_ref<const std::string&>(), 96);
  out["score"] = *score_value;
  out["earned"] = engine::whole_or(raw, "earned", 0, 0, MAXV);
  out["meals"] = engine::whole_or(raw, "meals", 0, 0, MAXV);
  double elapsed = 0.0;
  if (const Json* e = engine::find_key(raw, "elapsed"); e && _number(*e, 0.0, static_cast<double>(MAXV))) {
    elapsed = *engine::as_number(*e);
  }
  out["elapsed"] = elapsed;
  out["difficulty"] = text(raw, "difficulty", VoyageContent::DEFAULT_DIFFICULTY);
  return out;
}

VoyageSave::ReadProfile VoyageSave::_read_text(std::string_view file_text_in) {
  ReadProfile out;
  std::optional<Json> parsed = ProfileTextParser::parse(file_text_in);
  if (!parsed || !parsed->is_object()) return out;
  const Json& file = *parsed;
  const Json* schema_raw = engine::find_key(file, "schema");
  const Json* settings_raw = engine::find_key(file, "settings");
  const Json* run_raw = engine::find_key(file, "run");
  // A file counts as a profile when it is an object with a schema of 1 or 2 and objects for
  // settings and run. Anything less returns with found unset, which sends reload to the backup or
  // to a new profile.
  if (!schema_raw || !settings_raw || !run_raw) return out;
  auto schema = engine::as_whole(*schema_raw, 1, 2);
  if (!schema || !settings_raw->is_object() || !run_raw->is_object()) return out;

  Json p = _defaults();
  for (std::string_view key : SETTING_KEYS) {
    if (const Json* v = engine::find_key(*settings_raw, key); v && v->is_boolean()) {
      p["settings"][std::string(key)] = v->get<bool>();
    }
  }
  p["best_score"] = engine::whole_or(file, "best_score", 0, 0, MAXV);
  // From here on the file is accepted. Later faults cost single fields, or the run, but not the
  // profile.
  out.found = true;

  // Schema 1 gives its settings, best score and run; the rest stays at the defaults. migrated
  // makes reload write the profile at once in the present form.
  if (*schema == 1) {
    p["stats"]["score"] = p["best_score"];
    Json run = _read_run(*run_raw, true);
    if (!run.empty()) {
      p["run"] = std::move(run);
    } else if (!run_raw->empty()) {
      // A run that cannot be taken over is kept word for word under legacy_run, so the conversion
      // does not destroy it.
      p["legacy_run"] = *run_raw;
    }
    out.migrated = true;
    out.profile = std::move(p);
    return out;
  }

  static const Json none = Json();
  auto key_of = [&](std::string_view key) -> const Json& {
    const Json* v = engine::find_key(file, key);
    return v ? *v : none;
  };

  p["coins"] = engine::whole_or(file, "coins", 0, 0, MAXV);

  Json forms = _known_list(key_of("owned_forms"), _forms);
  // The default form is owned by every profile, even when the file's list is empty or damaged, so
  // the selection below has something valid to fall back on.
  if (!list_has(forms, VoyageContent::DEFAULT_FORM))
    forms.insert(forms.begin(), std::string(VoyageContent::DEFAULT_FORM));
  const std::string selected_form = text(file, "selected_form", VoyageContent::DEFAULT_FORM);
  // The selected form must be among the owned ones after checking. An id that was dropped from the
  // list, or was not owned, gives way to the default.
  p["selected_form"] = list_has(forms, selected_form) ? selected_form : std::string(VoyageContent::DEFAULT_FORM);
  p["owned_forms"] = std::move(forms);

  Json gear = _known_list(key_of("owned_gear"), _gear);
  if (!list_has(gear, VoyageContent::NO_GEAR)) gear.insert(gear.begin(), std::string(VoyageContent::NO_GEAR));
  const std::string selected_gear = text(file, "selected_gear", VoyageContent::NO_GEAR);
  // The same rule as for forms, with NO_GEAR as the entry that is certain to be in the list.
  p["selected_gear"] = list_has(gear, selected_gear) ? selected_gear : std::string(VoyageContent::NO_GEAR);

  const std::string difficulty = text(file, "difficulty", VoyageContent::DEFAULT_DIFFICULTY);
  p["difficulty"] = _difficulties.contains(difficulty) ? difficulty : std::string(VoyageContent::DEFAULT_DIFFICULTY);

  if (const Json& upgrades = key_of("upgrades"); upgrades.is_object()) {
    for (const UpgradeRow& track : VoyageContent::upgrades()) {
      if (const Json* v = engine::find_key(upgrades, track.id)) {
        // A level outside the track is ignored, not clamped, so that upgrade keeps the level it
        // has in the defaults.
        if (auto level = engine::as_whole(*v, 0, track.max_level)) p["upgrades"][track.id] = *level;
      }
    }
  }

  Json& stats = p["stats"];
  if (const Json& raw_stats = key_of("stats"); raw_stats.is_object()) {
    for (std::string_view key : {"meals", "predators", "score", "frenzies", "voyages"}) {
      stats[std::string(key)] = engine::whole_or(raw_stats, key, 0, 0, MAXV);
    }
    stats["combo_peak"] = engine::whole_or(raw_stats, "combo_peak", 1, 1, 1000);
    for (std::string_view key : {"survive", "distance"}) {
      const Json* v = engine::find_key(raw_stats, key);
      stats[std::string(key)] = v && _number(*v, 0.0, static_cast<double>(MAXV)) ? *engine::as_number(*v) : 0.0;
    }
    static const Json no_list = Json();
    auto list = [&](std::string_view key) -> const Json& {
      const Json* v = engine::find_key(raw_stats, key);
      return v ? *v : no_list;
    };
    stats["visited"] = _known_list(list("visited"), _regions);
    stats["pearls"] = _known_list(list("pearls"), _regions);
    stats["sites"] = _known_list(list("sites"), _sites);
    stats["bosses"] = _known_list(list("bosses"), _bosses);
    // Uses the boss list assigned one line earlier. In the other order the treasures would be
    // measured against the defaults instead of the bosses in this file.
    stats["treasures"] = _eligible_treasures(_known_list(list("treasures"), _treasures), stats["bosses"]);
  }

  // Gear earned from a defeated boss is added when the owned list lacks it, without duplicates.
  // That is why the owned gear goes into the profile after the stats and not beside the selection.
  for (const Json& boss_id : stats["bosses"]) {
    const BossRow boss = DepthsContent::boss(boss_id.get<std::string>());
    if (!boss.gear.empty() && _gear.contains(boss.gear) && !list_has(gear, boss.gear)) gear.push_back(boss.gear);
  }
  p["owned_gear"] = std::move(gear);

  // The best score is kept in two places, and the mission metric must not lag behind: 700 in the
  // stats and a best of 900 become 900.
  if (stats["score"].get<int64_t>() < p["best_score"].get<int64_t>()) stats["score"] = p["best_score"];

  if (const Json& claims = key_of("mission_claims"); claims.is_array()) {
    for (const std::string& id : _missions.ids) {
      // Claims count as an unbroken run from the first mission. If the file holds the first and
      // the third, just the first is kept, and the second becomes the active mission.
      if (!list_has(claims, id)) break;
      p["mission_claims"].push_back(id);
    }
  }

  p["records"] = _read_records(key_of("records"));
  _read_receipts(key_of("receipts"), key_of("receipt_order"), p);

  // The contains check comes first because operator[] on a non-const object would insert the
  // missing key.
  if (Json* retired = parsed->contains("retired_receipts") ? &(*parsed)["retired_receipts"] : nullptr;
      retired && retired->is_array()) {
    p["retired_receipts"] = RetiredTokens::take(*retired, MAX_RETIRED_RECEIPTS);
  }

  Json run = _read_run(*run_raw, false);
  // An empty run simply means no voyage in progress. Only a non-empty one that was refused sets
  // the flag, and reload then tries to take the run from the backup.
  if (run.empty() && !run_raw->empty()) out.run_invalid = true;
  p["run"] = std::move(run);

  if (const Json& legacy = key_of("legacy_run"); legacy.is_object()) p["legacy_run"] = legacy;
  p["last_bank"] = _read_last_bank(key_of("last_bank"));
  p["last_result"] = _read_last_result(key_of("last_result"));

  out.profile = std::move(p);
  return out;
}

// ---- reading a run ----------------------------------------------------------------

std::string VoyageSave::_read_tracked_target(const Json& raw) const {
  if (!raw.is_string()) return "";
  const std::string& token = raw.get_ref<const std::string&>();
  // The offsets are the prefix lengths, 5 for "boss:" and 9 for "treasure:", so the bare id is
  // looked up while the whole token is returned. A target that is not known becomes empty, which
  // does not refuse the run.
  if (engine::text::starts_with(token, "boss:") && _bosses.contains(std::string_view(token).substr(5))) return token;
  if (engine::text::starts_with(token, "treasure:") && _treasures.contains(std::string_view(token).substr(9))) {
    return token;
  }
  return "";
}

namespace {
Json form_loadout(std::string_view form_id, std::string_view difficulty) {
  // The account made here holds just a form and a difficulty, so the loadout starts without the
  // player's own gear and upgrades; _override_loadout puts the stored values on top.
  Json account = Json::object();
  account["selected_form"] = std::string(form_id);
  account["difficulty"] = std::string(difficulty);
  return VoyageContent::build_loadout(account);
}
}  // namespace

std::optional<Json> VoyageSave::_read_loadout(const Json& raw, std::string_view form_id,
                                              std::string_view difficulty) const {
  Json rebuilt = form_loadout(form_id, difficulty);
  if (!_override_loadout(raw, rebuilt)) return std::nullopt;
  return rebuilt;
}

const Json& VoyageSave::_base_loadout(std::string_view form_id, std::string_view difficulty) {
  // The content tables never change: the loadout of a form and difficulty is
  // built once and copied from here for every run record read.
  if (_loadout_memo.is_null() || _loadout_form != form_id || _loadout_difficulty != difficulty) {
    // There is one slot, so asking for another pair replaces the content behind a reference
    // returned earlier. Callers copy what they need, as _read_run_into does.
    _loadout_memo = form_loadout(form_id, difficulty);
    _loadout_form.assign(form_id);
    _loadout_difficulty.assign(difficulty);
  }
  return _loadout_memo;
}

bool VoyageSave::_override_loadout(const Json& raw, Json& rebuilt) const {
  if (!raw.is_object()) return false;
  // Writes in place when the key exists and builds a key string just for a new one, which keeps
  // repeated reads cheap.
  auto set = [&](std::string_view key, double value) {
    if (auto at = rebuilt.find(key); at != rebuilt.end()) {
      *at = value;
    } else {
      rebuilt[std::string(key)] = value;
    }
  };
  for (std::string_view key : VoyageContent::MULTIPLIER_KEYS) {
    if (const Json* v = engine::find_key(raw, key)) {
      // Refusal can come after some values were already replaced, so rebuilt is of no use once
      // this method returns false.
      if (!_number(*v, 0.1, 3.0)) return false;
      set(key, *engine::as_number(*v));
    }
  }
  if (const Json* v = engine::find_key(raw, VoyageContent::STARTING_GROWTH_KEY)) {
    if (!_number(*v, 0.0, 1000.0)) return false;
    set(VoyageContent::STARTING_GROWTH_KEY, *engine::as_number(*v));
  }
  // Unknown or malformed gear is passed over and the rebuilt value stays, whereas a multiplier out
  // of range refuses the loadout.
  if (const Json* g = engine::find_key(raw, "gear_id");
      g && g->is_string() && _gear.contains(g->get_ref<const std::string&>())) {
    engine::assign_text(rebuilt["gear_id"], g->get_ref<const std::string&>());
  }
  return true;
}

Json VoyageSave::_read_viewers(const Json& raw) const {
  Json out = Json::array();
  engine::JsonSpares rows, points;
  _read_viewers_into(raw, out, rows, points);
  return out;
}

void VoyageSave::_read_viewers_into(const Json& raw, Json& into, engine::JsonSpares& row_spares,
                                    engine::JsonSpares& point_spares) const {
  if (!into.is_array()) into = Json::array();
  auto& rows = into.get_ref<Json::array_t&>();
  size_t count = 0;
  // Compares with the rows accepted in this pass; rows beyond count are leftovers from an earlier
  // one.
  auto taken = [&](const std::string& key) {
    for (size_t i = 0; i < count; ++i) {
      if (rows[i]["key"].get_ref<const std::string&>() == key) return true;
    }
    return false;
  };
  auto point_ok = [&](const Json& p) {
    return p.is_array() && p.size() == 2 && _number(p[0], -100000.0, 100000.0) && _number(p[1], -100000.0, 100000.0);
  };
  int64_t accepted = 0;
  size_t walked = 0;
  if (raw.is_array()) {
    for (const Json& entry : raw) {
      // Counts entries walked, so refused ones use up the 64 as well.
      if (walked++ >= 64) break;
      if (!entry.is_object()) continue;
      const Json* key_raw = engine::find_key(entry, "key");
      const Json* species_raw = engine::find_key(entry, "species");
      if (!key_raw || !key_raw->is_string() || !species_raw || !species_raw->is_string()) continue;
      // The key is cut before it is compared, so two long keys with the same first 64 characters
      // count as one row and the first is kept.
      std::string key = engine::text::left(key_raw->get_ref<const std::string&>(), 64);
      if (key.empty() || taken(key)) continue;
      const std::string& species = species_raw->get_ref<const std::string&>();
      if (!_species.contains(species)) continue;

      // The points kept: the first 80 of the row that are valid, while the
      // whole list holds fewer than 80.
      const Json* list = engine::find_key(entry, "positions");
      if (list && !list->is_array()) list = nullptr;
      auto each_kept = [&](auto&& take) {
        if (!list) return;
        size_t seen = 0;
        for (const Json& p : *list) {
          // Invalid points use up the row's 80, but just valid ones use up the 80 shared by the
          // whole list.
          if (seen++ >= 80 || accepted >= 80) break;
          if (!point_ok(p)) continue;
          take(p);
          ++accepted;
        }
      };
      // The first pass counts and the second stores. accepted is put back between them so that
      // both start from the same budget. With 60 points taken and 30 valid ones here, both passes
      // stop after 20, and later rows are kept with no points.
      const int64_t before = accepted;
      each_kept([](const Json&) {});
      const int64_t alive = accepted - before;
      accepted = before;

      if (count == rows.size()) engine::resize_kept(rows, count + 1, row_spares);
      engine::JsonRecord row(rows[count++], ViewerSchoolRow::JSON_KEYS);
      row.put("key", key);
      const Json* name = engine::find_key(entry, "name");
      row.put("name", engine::text::left(name && name->is_string() ? name->get_ref<const std::string&>() : key, 25));
      row.put("species", species);
      // The number of points actually kept, not a count from the file, so it agrees with the
      // positions stored below.
      row.put("alive", alive);
      row.put("school", engine::whole_or(entry, "school", 0, 0, MAXV));
      row.put("generation", engine::whole_or(entry, "generation", 1, 1, 1000000));
      Json& positions = row["positions"];
      if (!positions.is_array()) positions = Json::array();
      auto& points = positions.get_ref<Json::array_t&>();
      points.reserve(static_cast<size_t>(alive));
      size_t kept = 0;
      each_kept([&](const Json& p) {
        if (kept == points.size()) engine::resize_kept(points, kept + 1, point_spares);
        engine::assign_point(points[kept++], {*engine::as_number(p[0]), *engine::as_number(p[1])});
      });
      // A reused row may hold more points than this one needs; the surplus goes to the spares,
      // from which the next growth can draw.
      engine::resize_kept(points, kept, point_spares);
    }
  }
  engine::resize_kept(rows, count, row_spares);
}

Json VoyageSave::_read_run(const Json& raw, bool legacy) {
  Json out = Json::object();
  // A refused run may have left out half filled, so an empty object is returned instead. Callers
  // take empty to mean that there is no usable run.
  if (!_read_run_into(raw, out, legacy)) return Json::object();
  return out;
}

bool VoyageSave::_read_run_into(const Json& raw, Json& into, bool legacy) {
  // Named so that the refusals below read as "no run"; the value is simply false.
  constexpr bool empty = false;
  if (!non_empty_object(raw)) return empty;
  // A scratch member reused from read to read. Its content lasts until the next call, so it is
  // copied into the record below and not referred to.
  Json& metrics = _run_metrics;
  if (!_read_metrics_into(raw, metrics)) return empty;

  const Json* position = engine::find_key(raw, "position");
  if (!position || !position->is_array() || position->size() != 2 || !_number((*position)[0], -100000.0, 100000.0) ||
      !_number((*position)[1], -100000.0, 100000.0)) {
    return empty;
  }
  const Json* heading = engine::find_key(raw, "heading");
  const Json* health = engine::find_key(raw, "health");
  const Json* energy = engine::find_key(raw, "energy");
  const Json* growth = engine::find_key(raw, "growth");
  // Unlike the optional values further down, these four and the position have no default: a voyage
  // cannot be resumed without them.
  if (!heading || !_number(*heading, -100000.0, 100000.0) || !health || !_number(*health, 0.0, 100.0) || !energy ||
      !_number(*energy, 0.0, 100.0) || !growth || !_number(*growth, 0.0, 1000000.0)) {
    return empty;
  }

  std::string run_id = text(raw, "run_id", "");
  // A legacy run may lack a usable id and is given a new one. In a current file the id ties the
  // run to its receipt, so a bad one refuses the run instead of being replaced.
  if (legacy && !_valid_id_text(run_id)) run_id = _new_id();
  if (!_valid_id_text(run_id)) return empty;

  std::string shark_id(VoyageContent::DEFAULT_FORM);
  if (const Json* v = engine::find_key(raw, "shark_id")) {
    // A missing form means the default, but an unknown one refuses the run: resuming as another
    // shark would alter the voyage. The difficulty is treated the same way.
    if (!v->is_string() || !_forms.contains(v->get_ref<const std::string&>())) return empty;
    shark_id = v->get<std::string>();
  }
  std::string difficulty(VoyageContent::DEFAULT_DIFFICULTY);
  if (const Json* v = engine::find_key(raw, "difficulty")) {
    if (!v->is_string() || !_difficulties.contains(v->get_ref<const std::string&>())) return empty;
    difficulty = v->get<std::string>();
  }

  // Writing starts here. The checks above leave into untouched, while a refusal further down
  // leaves it partly filled.
  engine::JsonRecord out(into);
  for (const auto& item : metrics.items()) out.put(item.key(), item.value());
  out.put("run_id", run_id);
  out.put("shark_id", shark_id);
  out.put("difficulty", difficulty);
  double x = *engine::as_number((*position)[0]);
  double y = *engine::as_number((*position)[1]);
  if (_coast_usable) {
    // Without a width from the coast data the far end is unknown: hold only the near end.
    x = _has_width ? engine::clampd(x, 1.0, _width - 1.0) : (x < 1.0 ? 1.0 : x);
    // Keeps the shark half a unit inside the vertical limits. With a floor of -40 and a ceiling of
    // 10, a stored y of -60 becomes -39.5.
    y = engine::clampd(y, _floor + 0.5, _ceiling - 0.5);
  }
  out.put_point("position", {x, y});

  Vec2 velocity;
  if (const Json* v = engine::find_key(raw, "velocity")) {
    if (!v->is_array() || v->size() != 2 || !_number((*v)[0], -150.0, 150.0) || !_number((*v)[1], -150.0, 150.0)) {
      return empty;
    }
    velocity = {*engine::as_number((*v)[0]), *engine::as_number((*v)[1])};
  }
  out.put_point("velocity", velocity);

  std::string medium = text(raw, "medium", "water");
  // An unknown medium falls back to water instead of refusing the run.
  if (std::find(std::begin(MEDIA), std::end(MEDIA), medium) == std::end(MEDIA)) medium = "water";
  out.put("medium", medium);

  for (const MotionKey& motion : MOTION_KEYS) {
    if (const Json* v = engine::find_key(raw, motion.key)) {
      if (!_number(*v, 0.0, motion.maximum)) return empty;
      out.put(motion.key, *engine::as_number(*v));
    } else if (motion.key == "air_time") {
      out.put(motion.key, 0.0);
    }
  }

  // Accepted over a wide range and then wrapped, so a heading that had turned many times over is
  // still readable.
  out.put("heading", engine::wrap_angle(*engine::as_number(*heading)));
  out.put("health", *engine::as_number(*health));
  out.put("energy", *engine::as_number(*energy));
  out.put("growth", *engine::as_number(*growth));

  struct Meter {
    std::string_view key;
    double maximum;
    // The value for a record without this meter; nullopt means that the key is left out and not
    // filled in.
    std::optional<double> missing;
  };
  // Read back from the record, so the metrics must have been put before this line. It serves as
  // the survival time of a run that does not store one.
  const double elapsed = out["elapsed"].get<double>();
  const Meter meters[] = {{"hunger", 100.0, 100.0},
                          {"frenzy_charge", 100.0, 0.0},
                          {"frenzy_left", 100.0, std::nullopt},
                          {"frenzy_time", 100.0, 0.0},
                          {"combo_time", 100.0, std::nullopt},
                          {"survival_time", static_cast<double>(MAXV), elapsed}};
  for (const Meter& meter : meters) {
    if (const Json* v = engine::find_key(raw, meter.key)) {
      if (!_number(*v, 0.0, meter.maximum)) return empty;
      out.put(meter.key, *engine::as_number(*v));
    } else if (meter.missing) {
      out.put(meter.key, *meter.missing);
    }
  }
  // The combo is a multiplier that rests at 1, while the chain starts at 0. A present but invalid
  // value refuses the run.
  for (auto [key, missing] : {std::pair<std::string_view, int64_t>{"combo", 1}, {"combo_chain", 0}}) {
    int64_t value = missing;
    if (const Json* v = engine::find_key(raw, key)) {
      auto w = engine::as_whole(*v, 0, MAXV);
      if (!w) return empty;
      value = *w;
    }
    out.put(key, value);
  }

  static const Json none = Json();
  auto key_of = [&](std::string_view key) -> const Json& {
    const Json* v = engine::find_key(raw, key);
    return v ? *v : none;
  };
  _known_list_into(key_of("seen"), _species, out["seen"]);
  _known_list_into(key_of("site_sightings"), _sites, out["site_sightings"]);
  _known_list_into(key_of("boss_seen"), _bosses, out["boss_seen"]);
  _known_list_into(key_of("treasure_seen"), _treasures, out["treasure_seen"]);
  out.put("tracked_target", _read_tracked_target(key_of("tracked_target")));
  _read_viewers_into(key_of("viewer_schools"), out["viewer_schools"], _store_row_spares, _store_point_spares);

  const Json* stored_loadout = engine::find_key(raw, "loadout");
  Json& loadout = out["loadout"];
  // Starts from the loadout that the form and difficulty give, then lets the stored one replace
  // single values. A run without a stored loadout is therefore complete, and one with a bad
  // multiplier is refused.
  engine::assign_json(loadout, _base_loadout(shark_id, difficulty));
  if (stored_loadout && !_override_loadout(*stored_loadout, loadout)) return empty;
  return true;
}

}  // namespace tavrik
