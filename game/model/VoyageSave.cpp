// Construction, the coast data the checks rely on, the defaults of a new
// profile and the start of a voyage. Reading and checking files is in
// VoyageSaveRead.cpp, the files themselves in VoyageSaveFile.cpp, banking in
// VoyageSaveBank.cpp, the den and its contracts in VoyageSaveDen.cpp.
#include "game/model/VoyageSave.h"

#include "engine/data/FileSystem.h"
#include "engine/data/UserData.h"
#include "engine/data/Digest.h"
#include "game/model/CoastData.h"
#include "game/model/DepthsContent.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSaveShared.h"
#include "game/model/VoyageSites.h"

namespace tavrik {

using engine::Json;
using namespace voyage_save;

// ---- id filters ----------------------------------------------------------------

void VoyageSave::IdFilter::add(const std::string& id) {
  if (set.insert(id).second) ids.push_back(id);
}

bool VoyageSave::IdFilter::contains(std::string_view id) const {
  if (any) return !id.empty();
  // The tables hold a few dozen ids at most: a scan beats hashing a copy.
  for (const std::string& known : ids) {
    if (known == id) return true;
  }
  return false;
}

// ---- construction and coast data ---------------------------------------------

VoyageSave::VoyageSave() : VoyageSave(VoyageSaveSeams{}) {}

VoyageSave::VoyageSave(VoyageSaveSeams seams) : _seams(std::move(seams)) {
  for (const auto& id : VoyageContent::form_ids()) _forms.add(id);
  for (const auto& id : VoyageContent::gear_ids()) _gear.add(id);
  for (const auto& id : VoyageContent::difficulty_ids()) _difficulties.add(id);
  for (const auto& id : VoyageContent::mission_ids()) _missions.add(id);
  for (const auto& id : DepthsContent::boss_ids()) _bosses.add(id);
  for (const auto& id : DepthsContent::treasure_ids()) _treasures.add(id);
  for (const SiteRow& site : VoyageSites::SITES()) _sites.add(site.id);
  _read_coast(_seams.coast_path.empty() ? CoastData::default_path() : _seams.coast_path);
  reload();
}

void VoyageSave::_read_coast(const std::string& path) {
  engine::FsReadResult read = engine::file_system().read_file(path);
  const CoastOutline coast = read ? CoastOutline::read(*read) : CoastOutline{};
  _coast_usable = coast.usable;
  _has_width = coast.has_width;
  _width = coast.width;
  _ceiling = coast.ceiling;
  _floor = coast.floor;
  _regions = IdFilter{};
  _species = IdFilter{};
  for (const std::string& id : coast.region_ids) _regions.add(id);
  for (const std::string& id : coast.species_ids) _species.add(id);
  // Without the coast data nothing stored may be filtered away or pushed
  // inside a guessed coast: the coast lists accept any id and positions keep
  // their place. A coast file without these lists cannot say which stored
  // ids are stale either.
  _regions.any = _regions.ids.empty();
  _species.any = _species.ids.empty();
}

// ---- paths -----------------------------------------------------------------------

// The names are constants of these functions rather than reads of the class's
// static members: in the browser build (Emscripten 3.1.6) reading the member
// FILE at run time gave the user folder's own path, so every save was renamed
// to a wrong place and failed. The asserts keep the two spellings one.
std::string VoyageSave::file_path() {
  static constexpr char NAME[] = "tavrik_coastal_voyage.json";
  static_assert(std::string_view(NAME) == FILE);
  return engine::UserData::path(NAME);
}
std::string VoyageSave::backup_path() {
  static constexpr char NAME[] = "tavrik_coastal_voyage.backup.json";
  static_assert(std::string_view(NAME) == BACKUP);
  return engine::UserData::path(NAME);
}
std::string VoyageSave::temp_path() { return file_path() + std::string(TEMP_SUFFIX); }

// ---- defaults ----------------------------------------------------------------------

Json VoyageSave::_record_defaults() {
  Json row = Json::object();
  row["voyages"] = 0;
  row["completed"] = 0;
  row["best_score"] = 0;
  row["best_elapsed"] = 0.0;
  row["most_meals"] = 0;
  row["most_predators"] = 0;
  row["combo_peak"] = 1;
  return row;
}

Json VoyageSave::_defaults() {
  Json s = Json::object();
  s["schema"] = VoyageContent::SCHEMA;
  s["version"] = std::string(VoyageContent::VERSION);
  s["coins"] = 0;
  s["best_score"] = 0;
  s["settings"] = VoyageContent::default_settings();
  s["owned_forms"] = Json::array({std::string(VoyageContent::DEFAULT_FORM)});
  s["selected_form"] = std::string(VoyageContent::DEFAULT_FORM);
  Json upgrades = Json::object();
  for (std::string_view id : VoyageContent::UPGRADE_IDS) upgrades[std::string(id)] = 0;
  s["upgrades"] = upgrades;
  s["owned_gear"] = Json::array({std::string(VoyageContent::NO_GEAR)});
  s["selected_gear"] = std::string(VoyageContent::NO_GEAR);
  s["difficulty"] = std::string(VoyageContent::DEFAULT_DIFFICULTY);
  s["mission_claims"] = Json::array();
  Json stats = Json::object();
  stats["meals"] = 0;
  stats["predators"] = 0;
  stats["score"] = 0;
  stats["survive"] = 0.0;
  stats["distance"] = 0.0;
  stats["combo_peak"] = 1;
  stats["frenzies"] = 0;
  stats["voyages"] = 0;
  for (std::string_view key : METRIC_LIST_KEYS) stats[std::string(key)] = Json::array();
  s["stats"] = stats;
  s["records"] = Json::object();
  s["receipts"] = Json::object();
  s["receipt_order"] = Json::array();
  s["retired_receipts"] = Json::array();
  s["run"] = Json::object();
  s["legacy_run"] = Json::object();
  s["last_bank"] = Json::object();
  s["last_result"] = Json::object();
  return s;
}

Json VoyageSave::loadout() const { return VoyageContent::build_loadout(state); }

// ---- run record --------------------------------------------------------------------

bool VoyageSave::has_voyage() const {
  const Json* run = engine::find_key(state, "run");
  if (!run || !non_empty_object(*run)) return false;
  return real(*run, "health", 0.0) > 0.0;
}

std::string VoyageSave::_new_id() {
  unsigned char bytes[16];
  bool ok = false;
  for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
    ok =
        _seams.random_fill ? _seams.random_fill(bytes, sizeof bytes) : engine::crypto::random_fill(bytes, sizeof bytes);
  }
  if (!ok) {
    // No id without real randomness: two voyages must never share a receipt.
    last_error = std::string(NO_RUN_ID_MESSAGE);
    return "";
  }
  return "tavrik-" + engine::crypto::hex_encode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

Json VoyageSave::begin_run() {
  const Json lo = loadout();
  Json run = Json::object();
  run["run_id"] = _new_id();
  run["shark_id"] = text(state, "selected_form", VoyageContent::DEFAULT_FORM);
  run["difficulty"] = text(state, "difficulty", VoyageContent::DEFAULT_DIFFICULTY);
  run["loadout"] = lo;
  run["position"] = Json::array({24.0, -9.0});
  run["heading"] = 0.0;
  run["health"] = 100.0;
  run["energy"] = 100.0;
  run["growth"] = real(lo, VoyageContent::STARTING_GROWTH_KEY, 0.0);
  run["hunger"] = 100.0;
  run["frenzy_charge"] = 0.0;
  run["frenzy_left"] = 0.0;
  run["combo"] = 1;
  run["combo_chain"] = 0;
  run["combo_time"] = 0.0;
  run["survival_time"] = 0.0;
  run["frenzy_time"] = 0.0;
  const Json metrics = _empty_metrics();
  for (const auto& member : metrics.items()) run[member.key()] = member.value();
  run["seen"] = Json::array();
  run["site_sightings"] = Json::array();
  run["boss_seen"] = Json::array();
  run["treasure_seen"] = Json::array();
  run["tracked_target"] = "";
  run["viewer_schools"] = Json::array();
  _pending_run = run;
  return run;
}

Json VoyageSave::start_run() { return begin_run(); }

Json VoyageSave::_prepare_run(const Json& raw) {
  Json out;
  _prepare_run_into(raw, out);
  return out;
}

void VoyageSave::_prepare_run_into(const Json& raw, Json& out) {
  engine::assign_json(out, raw);
  _complete_run(out);
}

bool VoyageSave::_run_complete(const Json& raw) const {
  if (!raw.is_object()) return true;
  for (std::string_view key : PREPARED_KEYS) {
    if (!engine::find_key(raw, key)) return false;
  }
  return true;
}

void VoyageSave::_complete_run(Json& out) {
  if (!out.is_object()) return;
  Json fresh;
  const Json* base = non_empty_object(_pending_run) ? &_pending_run : &state["run"];
  if (!non_empty_object(*base) && !out.contains("run_id")) {
    fresh = begin_run();
    base = &fresh;
  }
  if (!base->is_object()) return;
  for (std::string_view key : PREPARED_KEYS) {
    if (engine::find_key(out, key)) continue;
    if (const Json* value = engine::find_key(*base, key)) out[std::string(key)] = *value;
  }
}

}  // namespace tavrik
