#pragma once
// The player's profile: everything the account owns and has done (`state`),
// read from the save file (falling back to its backup), checked field by field
// on every load, and written back whole after every change. It also holds the
// run record of the hunt in progress, banks voyage progress against receipts,
// answers the den's commands and statuses and measures the contracts.
//
// Every change works on a copy of `state` and is rolled back when the write
// fails, so memory never keeps a change that is not on disk; `last_error`
// then says why. One plain object, created once by the shell.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/data/FileSystem.h"
#include "engine/data/Json.h"
#include "game/model/ActionResult.h"
#include "game/model/BankResult.h"
#include "game/model/ExpeditionStatus.h"
#include "game/model/FormStatus.h"
#include "game/model/GearStatus.h"
#include "game/model/MissionStatusRow.h"
#include "game/model/ProfileTextWriter.h"
#include "game/model/UpgradeStatus.h"

namespace tavrik {

// The profile's outside dependencies, replaceable in tests. Empty members take
// the real ones.
struct VoyageSaveSeams {
  std::string coast_path;                          // "": the shipped coast data file
  std::function<bool(void*, size_t)> random_fill;  // cryptographic bytes; false = none
  std::function<std::time_t()> wall_clock;         // names of set-aside files
};

class VoyageSave {
 public:
  static constexpr std::string_view FILE = "tavrik_coastal_voyage.json";
  static constexpr std::string_view BACKUP = "tavrik_coastal_voyage.backup.json";
  static constexpr std::string_view TEMP_SUFFIX = ".tmp";
  static constexpr int64_t MAX_VALUE = 2000000000;
  static constexpr size_t MAX_RECEIPTS = 128;
  static constexpr size_t MAX_RETIRED_RECEIPTS = 8192;
  static constexpr size_t READ_LIMIT = 1048576;
  static constexpr size_t LIST_LIMIT = 128;

  static constexpr std::string_view RECOVERED_RUN_MESSAGE =
      "Your voyage was recovered from its backup. Your latest account progress was retained.";
  static constexpr std::string_view OPEN_FAILED_MESSAGE =
      "This device could not save your voyage. Keep this game open to continue.";
  static constexpr std::string_view WRITE_FAILED_MESSAGE =
      "Your voyage could not be saved. The previous save is unchanged.";
  static constexpr std::string_view BACKUP_FAILED_MESSAGE =
      "The save backup could not be written; the previous voyage is unchanged.";
  static constexpr std::string_view REPLACE_FAILED_MESSAGE =
      "The saved voyage could not be replaced. Your previous save is unchanged.";
  static constexpr std::string_view TOO_LARGE_MESSAGE =
      "Your voyage record has grown past the 1 MiB that the game can read back, so it was not saved. "
      "The previous save is unchanged.";
  static constexpr std::string_view SNAPSHOT_INCOMPLETE_MESSAGE =
      "This voyage snapshot was incomplete and could not replace your saved voyage.";
  static constexpr std::string_view VOYAGE_ENDED_MESSAGE =
      "This voyage has ended. Begin a new voyage to continue. You still keep its rewards.";
  static constexpr std::string_view FINAL_INVALID_MESSAGE = "Your final voyage result could not be validated.";
  static constexpr std::string_view CREW_INVALID_MESSAGE = "The earned crew progress could not be validated.";
  static constexpr std::string_view RUN_INVALID_MESSAGE = "The earned voyage progress could not be validated.";
  static constexpr std::string_view RETIRED_MESSAGE = "This older voyage was already banked.";
  static constexpr std::string_view ENDED_MESSAGE = "This voyage's rewards are already banked.";
  static constexpr std::string_view NO_RUN_ID_MESSAGE =
      "This device could not create a new voyage id. Try again in a moment.";

  // Reads the coast data and the story-site ids, then `reload`.
  VoyageSave();
  explicit VoyageSave(VoyageSaveSeams seams);

  // ---- Fields ----
  engine::Json state = engine::Json::object();  // never empty after construction
  std::string last_error;

  // ---- Files ----
  // The three paths in the user's data folder.
  static std::string file_path();
  static std::string backup_path();
  static std::string temp_path();

  // Replaces `state` by what the files hold; sets or clears `last_error`.
  void reload();
  // The cloud-save hook: exactly `reload`.
  void _cloud_save_reload_profile();
  // Writes `state` (temporary file, backup refresh, rename); false with the
  // reason in `last_error`, the files as they were.
  bool write();
  // The text that `write` puts in the file: compact, keys sorted.
  static std::string file_text(const engine::Json& value);

  // The loadout a new solo hunt would get now.
  engine::Json loadout() const;

  // ---- Run record ----
  bool has_voyage() const;
  engine::Json begin_run();
  engine::Json start_run();
  std::string _new_id();
  const engine::Json& pending_run() const { return _pending_run; }
  engine::Json _prepare_run(const engine::Json& raw);
  // The same record, written in place into `out`.
  void _prepare_run_into(const engine::Json& raw, engine::Json& out);
  // The keys a prepared record takes from the run in progress when it lacks them.
  static constexpr std::string_view PREPARED_KEYS[] = {"run_id", "shark_id", "difficulty", "loadout"};
  // Whether preparing `raw` would leave it as it is (it has every prepared key).
  bool _run_complete(const engine::Json& raw) const;
  // Adds the prepared keys `out` lacks.
  void _complete_run(engine::Json& out);
  engine::Json _read_run(const engine::Json& raw, bool legacy = false);
  // The same check, the run written in place into `into`; false where
  // _read_run gives an empty object (`into` then holds no usable run).
  bool _read_run_into(const engine::Json& raw, engine::Json& into, bool legacy = false);
  std::string _read_tracked_target(const engine::Json& raw) const;
  std::optional<engine::Json> _read_loadout(const engine::Json& raw, std::string_view form_id,
                                            std::string_view difficulty) const;
  // The loadout a run of this form and difficulty starts with, built once.
  const engine::Json& _base_loadout(std::string_view form_id, std::string_view difficulty);
  // A stored loadout's own values over `rebuilt`; false when one is out of range.
  bool _override_loadout(const engine::Json& raw, engine::Json& rebuilt) const;
  engine::Json _read_viewers(const engine::Json& raw) const;
  void _read_viewers_into(const engine::Json& raw, engine::Json& into, engine::JsonSpares& row_spares,
                          engine::JsonSpares& point_spares) const;

  // ---- Banking ----
  bool store_run(const engine::Json& raw);
  bool end_voyage(int64_t score, const engine::Json& raw = engine::Json::object());
  BankResult bank_crew(std::string_view run_id, const engine::Json& raw_metrics);
  BankResult bank_run(const engine::Json& raw);
  int64_t run_rewards(std::string_view run_id) const;
  // The first 24 hex digits of the SHA-256 of a receipt id.
  static std::string retired_token(std::string_view receipt_id);
  bool _retired(std::string_view receipt_id) const;

  // ---- Den commands and statuses ----
  ActionResult set_setting(std::string_view key, bool value);
  ActionResult set_difficulty(std::string_view id);
  ActionResult select_form(std::string_view id);
  ActionResult purchase_form(std::string_view id);
  ActionResult purchase_upgrade(std::string_view id);
  ActionResult purchase_gear(std::string_view id);
  ActionResult equip_gear(std::string_view id);
  FormStatus form_status(std::string_view id) const;
  UpgradeStatus upgrade_status(std::string_view id) const;
  GearStatus gear_status(std::string_view id) const;
  ExpeditionStatus expedition_status() const;

  // The den's calls by name, through a fixed table: the commands that take one
  // item id, and the three statuses. Unknown names are refused.
  static const std::vector<std::string_view>& command_names();
  ActionResult call_command(std::string_view name, std::string_view id);
  static const std::vector<std::string_view>& status_names();
  std::optional<engine::Json> call_status(std::string_view name, std::string_view id) const;

  // ---- Contracts ----
  std::vector<MissionStatusRow> mission_status(const engine::Json& raw = engine::Json::object()) const;
  // The same rows written over `rows`, reusing their texts: a status asked
  // for every HUD refresh allocates nothing once the rows exist.
  void mission_status_into(std::vector<MissionStatusRow>& rows, const engine::Json& raw) const;
  MissionStatusRow current_mission(const engine::Json& raw = engine::Json::object()) const;

  // ---- Shared checks ----
  static bool _number(const engine::Json& value, double minimum, double maximum);
  static bool _integer(const engine::Json& value, double minimum, double maximum);
  static bool _valid_id(const engine::Json& value, bool allow_crew = false);
  static bool _valid_id_text(std::string_view text, bool allow_crew = false);
  std::optional<engine::Json> _read_metrics(const engine::Json& raw) const;
  // The same record, written in place into `into`; false where _read_metrics
  // gives nullopt (`into` then as it was).
  bool _read_metrics_into(const engine::Json& raw, engine::Json& into) const;
  // Whether _read_metrics accepts the record; its whole and real values as it reads them.
  static bool _metrics_readable(const engine::Json& raw);
  static int64_t _live_whole(const engine::Json& raw, std::string_view key);
  static double _live_real(const engine::Json& raw, std::string_view key);
  static engine::Json _empty_metrics();
  static engine::Json _defaults();
  static engine::Json _record_defaults();

  // ---- What the profile read of the coast data ----
  bool coast_usable() const { return _coast_usable; }
  bool bounds_have_width() const { return _has_width; }
  double coast_width() const { return _width; }
  double lowest_floor() const { return _floor; }
  double sky_ceiling() const { return _ceiling; }
  const std::vector<std::string>& region_ids() const { return _regions.ids; }
  const std::vector<std::string>& species_ids() const { return _species.ids; }

 private:
  // A set of known ids; `any` accepts every non-empty text (used for the coast
  // lists when the coast data could not be read, so nothing stored is lost).
  struct IdFilter {
    bool any = false;
    std::vector<std::string> ids;
    std::unordered_set<std::string> set;
    void add(const std::string& id);
    bool contains(std::string_view id) const;
  };

  struct ReadProfile {  // NOLINT(bugprone-exception-escape): only the JSON member's own noexcept destructor allocates
    bool found = false;
    engine::Json profile;
    bool run_invalid = false;
    bool migrated = false;
    std::string bytes;  // the file's text, when it was read
  };

  void _read_coast(const std::string& path);
  ReadProfile _read(const std::string& path);
  ReadProfile _read_text(std::string_view text);
  engine::Json _known_list(const engine::Json& raw, const IdFilter& known) const;
  void _known_list_into(const engine::Json& raw, const IdFilter& known, engine::Json& into) const;
  // The ids a metric list may hold.
  const IdFilter& _list_filter(std::string_view key) const;
  // A contract's measure: the account's statistics with a live record
  // (already checked readable) counted in, as mission_status counts it.
  double _status_progress(const engine::Json& stats, const engine::Json* live, const engine::Json& previous,
                          std::string_view metric) const;
  engine::Json _eligible_treasures(const engine::Json& ids, const engine::Json& bosses) const;
  engine::Json _read_records(const engine::Json& raw) const;
  void _read_receipts(const engine::Json& raw, const engine::Json& order, engine::Json& out) const;
  engine::Json _read_last_bank(const engine::Json& raw) const;
  engine::Json _read_last_result(const engine::Json& raw) const;
  // Moves unusable save files aside under dated names; the sentence for the player.
  std::string _set_aside_unusable();

  BankResult _apply_bank(const std::string& receipt_id, const engine::Json& metrics, const std::string& difficulty);
  void _prune_receipts();
  std::vector<std::string> _claim_missions(int64_t& reward);
  double _mission_progress(const engine::Json& mission_metric_totals, std::string_view metric) const;
  ActionResult _failure(std::string message) const { return ActionResult::failure(std::move(message)); }
  ActionResult _commit(engine::Json copy, std::string message);
  void _set_last_bank(const BankResult& result);

  VoyageSaveSeams _seams;
  engine::Json _pending_run = engine::Json::object();
  // store_run's working copies, kept from one autosave to the next and
  // rewritten in place: the record as prepared and as checked, and the
  // profile as it was (its run apart; both put back when the write fails).
  engine::Json _store_prepared;
  engine::Json _store_checked;
  engine::Json _store_old_run;
  engine::Json _store_undo;
  engine::JsonSpares _store_spares, _store_row_spares, _store_point_spares;
  // store_run's metrics of the checked record, and _read_run_into's of its input.
  engine::Json _store_metrics, _run_metrics;
  engine::Json _loadout_memo;
  std::string _loadout_form, _loadout_difficulty;

  bool _coast_usable = false;
  bool _has_width = false;
  double _width = 840.0;
  double _floor = -112.0;
  double _ceiling = 260.0;
  IdFilter _regions, _species, _sites, _forms, _gear, _difficulties, _missions, _bosses, _treasures;

  // The bytes last written or read as FILE, known to read as a profile whose
  // run passes its check; a write whose FILE still holds them skips the re-check.
  std::string _verified_file;
  // The file that the last successful write put in place, as it was then.
  engine::FsFileId _written_id;

  // Puts a copy of `state` back after a failed write.
  void _restore(engine::Json copy);
  // Writes the file's text, reusing the text of what did not change.
  ProfileTextWriter _writer;
};

}  // namespace tavrik
