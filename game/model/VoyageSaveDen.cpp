// The den: its commands and statuses, the table that calls them by name,
// and the contracts' progress.
#include "game/model/VoyageSave.h"

#include <algorithm>

#include "engine/data/Math.h"
#include "game/model/DepthsContent.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSaveShared.h"

namespace tavrik {

using engine::Json;
using namespace voyage_save;

namespace {

// Sells and selects forms, training and gear, and works out how far the missions have come. A
// status method reads state and tells whether an item can be had and, if not, why; the matching
// purchase asks it first, so price and conditions are judged in one place. A command copies state
// before its first edit, then hands the copy to _commit, which writes the profile or puts the copy
// back. call_command and call_status reach the same methods by name. Mission progress is computed
// afresh from the saved stats and, when one is given, a live voyage record, without changing
// state.
std::string need_marks(int64_t cost) {
  return fill("Need %d %s.", {num_text(cost), std::string(VoyageContent::CURRENCY_NAME)});
}

}  // namespace

// ---- den commands and statuses --------------------------------------------------

ActionResult VoyageSave::_commit(Json copy, std::string message) {
  // The caller has already edited state, and copy holds it as it was before. A failed write undoes
  // the edit, so a purchase that could not be saved costs nothing. The message comes from
  // last_error, which write has set and _restore leaves alone.
  if (!write()) {
    _restore(std::move(copy));
    return ActionResult::failure(last_error);
  }
  return ActionResult::success(std::move(message));
}

// The reason follows a fixed order: already owned, conditions unmet, too few coins. A form that
// can be bought leaves it empty. purchase_form passes this reason on as its own failure message.
FormStatus VoyageSave::form_status(std::string_view id) const {
  FormStatus status;
  const std::optional<FormRow> row = VoyageContent::form(id);
  if (!row) {
    status.reason = "Unknown shark form.";
    return status;
  }
  const Json& stats = field(state, "stats");
  const int64_t coins = whole(state, "coins", 0);
  status.known = true;
  status.id = row->id;
  status.row = row->to_json();
  status.cost = row->cost;
  status.owned = list_has(field(state, "owned_forms"), row->id);
  status.selected = text(state, "selected_form", "") == row->id;

  // Unmet conditions are gathered instead of stopping at the first, so the player reads everything
  // still missing in one message.
  std::vector<std::string> unmet;
  const auto claimed = static_cast<int64_t>(field(state, "mission_claims").size());
  if (claimed < row->missions_required) {
    unmet.push_back(fill("Complete %d missions (%d/%d).",
                         {num_text(row->missions_required), num_text(claimed), num_text(row->missions_required)}));
  }
  // An absent boss and an empty boss id both mean that no boss is needed. When the content has no
  // row for the id, the message shows the id itself in place of a name.
  if (row->requires_boss && !row->requires_boss->empty() && !list_has(field(stats, "bosses"), *row->requires_boss)) {
    const BossRow boss = DepthsContent::boss(*row->requires_boss);
    unmet.push_back(fill("Defeat %s.", {boss.empty() ? *row->requires_boss : boss.name}));
  }
  const auto regions = static_cast<int64_t>(field(stats, "visited").size());
  if (row->regions_required && regions < *row->regions_required) {
    unmet.push_back(fill("Explore %d regions (%d/%d).",
                         {num_text(*row->regions_required), num_text(regions), num_text(*row->regions_required)}));
  }
  const auto treasures = static_cast<int64_t>(field(stats, "treasures").size());
  if (row->treasures_required && treasures < *row->treasures_required) {
    unmet.push_back(
        fill("Recover %d expedition treasures (%d/%d).",
             {num_text(*row->treasures_required), num_text(treasures), num_text(*row->treasures_required)}));
  }
  // Ownership outweighs the conditions: a form already owned stays unlocked even if the saved
  // missions, bosses or regions no longer meet them.
  status.unlocked = status.owned || unmet.empty();
  status.available = status.unlocked && !status.owned && coins >= row->cost;
  if (status.owned) {
    status.reason = "Already owned.";
  } else if (!status.unlocked) {
    for (size_t i = 0; i < unmet.size(); ++i) status.reason += (i ? " " : "") + unmet[i];
  } else if (coins < row->cost) {
    status.reason = need_marks(row->cost);
  }
  return status;
}

// A maxed track costs 0 and is not available. Otherwise the cost is the price of the next level,
// and a non-empty reason means the purchase will be refused.
UpgradeStatus VoyageSave::upgrade_status(std::string_view id) const {
  UpgradeStatus status;
  const std::optional<UpgradeRow> row = VoyageContent::upgrade(id);
  if (!row) {
    status.reason = "Unknown training upgrade.";
    return status;
  }
  status.known = true;
  status.id = row->id;
  status.row = row->to_json();
  // The clamp keeps a stored level outside the track from becoming an index outside the price list
  // on the way to the cost.
  status.level = engine::clampi(whole(field(state, "upgrades"), row->id, 0), 0, row->max_level);
  status.maxed = status.level >= row->max_level;
  // Prices are indexed by the level already reached. With max_level 3, level 0 pays costs[0] and
  // level 2 pays costs[2]; at level 3 the list is not touched, since there is no further entry to
  // pay for.
  status.cost = status.maxed ? 0 : row->costs[static_cast<size_t>(status.level)];
  status.available = !status.maxed && whole(state, "coins", 0) >= status.cost;
  if (status.maxed) status.reason = "Fully trained.";
  else if (!status.available) status.reason = need_marks(status.cost);
  return status;
}

GearStatus VoyageSave::gear_status(std::string_view id) const {
  GearStatus status;
  const std::optional<GearRow> row = VoyageContent::gear_item(id);
  if (!row) {
    status.reason = "Unknown gear.";
    return status;
  }
  status.known = true;
  status.id = row->id;
  status.row = row->to_json();
  status.cost = row->cost;
  status.owned = list_has(field(state, "owned_gear"), row->id);
  status.selected = text(state, "selected_gear", "") == row->id;
  status.boss_reward = row->boss_reward;
  const bool needs_boss = row->requires_boss && !row->requires_boss->empty();
  status.unlocked =
      status.owned || !needs_boss || list_has(field(field(state, "stats"), "bosses"), *row->requires_boss);
  // Gear marked as a boss reward cannot be bought, whatever the coins; it comes with the defeat of
  // its boss, and the reason below names that boss instead of a price.
  status.available = !status.boss_reward && !status.owned && whole(state, "coins", 0) >= row->cost;
  if (status.owned) {
    status.reason = "Already owned.";
  } else if (status.boss_reward) {
    const std::string boss_id = row->requires_boss.value_or("");
    const BossRow boss = DepthsContent::boss(boss_id);
    status.reason = fill("Defeat %s to earn this gear.", {boss.empty() ? boss_id : boss.name});
  } else if (!status.available) {
    status.reason = need_marks(row->cost);
  }
  return status;
}

ExpeditionStatus VoyageSave::expedition_status() const {
  ExpeditionStatus status;
  const Json& stats = field(state, "stats");
  // The counts come from the ids copied here, not from the stored arrays, so an entry that is not
  // a string is neither listed nor counted.
  for (const Json& id : field(stats, "bosses")) {
    if (id.is_string()) status.bosses.push_back(id.get<std::string>());
  }
  for (const Json& id : field(stats, "treasures")) {
    if (id.is_string()) status.treasures.push_back(id.get<std::string>());
  }
  status.boss_count = static_cast<int64_t>(status.bosses.size());
  status.treasure_count = static_cast<int64_t>(status.treasures.size());
  status.boss_total = static_cast<int64_t>(DepthsContent::BOSSES().size());
  status.treasure_total = static_cast<int64_t>(DepthsContent::TREASURES().size());
  return status;
}

ActionResult VoyageSave::set_setting(std::string_view key, bool value) {
  // The key becomes a member name in the saved file, so one outside SETTING_KEYS is refused before
  // state is touched.
  if (std::find(std::begin(SETTING_KEYS), std::end(SETTING_KEYS), key) == std::end(SETTING_KEYS)) {
    return _failure("Unknown voyage setting.");
  }
  Json copy = state;
  ensure_object(state, "settings")[std::string(key)] = value;
  return _commit(std::move(copy), "Settings saved.");
}

ActionResult VoyageSave::set_difficulty(std::string_view id) {
  const std::optional<DifficultyRow> row = VoyageContent::difficulty(id);
  if (!row) return _failure("Choose a voyage difficulty.");
  Json copy = state;
  state["difficulty"] = row->id;
  return _commit(std::move(copy), fill("%s selected for your next voyage.", {row->name}));
}

ActionResult VoyageSave::purchase_form(std::string_view id) {
  const FormStatus status = form_status(id);
  if (!status.available) return _failure(status.reason);
  Json copy = state;
  // available has already established that the coins cover the cost, so the balance cannot go
  // below zero: 500 coins and a cost of 350 leave 150. The status must therefore be taken before
  // this edit.
  state["coins"] = whole(state, "coins", 0) - status.cost;
  // status.id is the content table's own spelling of the id, and it goes into both the owned list
  // and the selection so that the two agree.
  ensure_array(state, "owned_forms").push_back(status.id);
  state["selected_form"] = status.id;
  return _commit(std::move(copy), fill("%s purchased and selected.", {status.row["name"].get<std::string>()}));
}

ActionResult VoyageSave::select_form(std::string_view id) {
  // Owning the form is the sole condition here. The content row is looked up just for its display
  // name, and the id stands in when there is none.
  if (!list_has(state["owned_forms"], id)) return _failure("Purchase this form before selecting it.");
  const std::optional<FormRow> row = VoyageContent::form(id);
  Json copy = state;
  state["selected_form"] = std::string(id);
  return _commit(std::move(copy), fill("%s selected for your next voyage.", {row ? row->name : std::string(id)}));
}

ActionResult VoyageSave::purchase_upgrade(std::string_view id) {
  const UpgradeStatus status = upgrade_status(id);
  if (!status.available) return _failure(status.reason);
  Json copy = state;
  state["coins"] = whole(state, "coins", 0) - status.cost;
  // The stored value is built on the clamped level from the status, not on the raw saved number,
  // so the level bought is the one whose price was paid.
  ensure_object(state, "upgrades")[status.id] = status.level + 1;
  return _commit(std::move(copy), fill("%s increased to level %d.",
                                       {status.row["name"].get<std::string>(), num_text(status.level + 1)}));
}

ActionResult VoyageSave::purchase_gear(std::string_view id) {
  const GearStatus status = gear_status(id);
  if (!status.available) return _failure(status.reason);
  Json copy = state;
  state["coins"] = whole(state, "coins", 0) - status.cost;
  ensure_array(state, "owned_gear").push_back(status.id);
  state["selected_gear"] = status.id;
  return _commit(std::move(copy), fill("%s purchased and equipped.", {status.row["name"].get<std::string>()}));
}

ActionResult VoyageSave::equip_gear(std::string_view id) {
  if (!list_has(state["owned_gear"], id)) {
    // The gear is not owned, so its status explains what stands in the way: a boss, the price, or
    // an unknown id. Gear that could be bought right now has an empty reason, and the general
    // message covers that case.
    const GearStatus status = gear_status(id);
    return _failure(status.reason.empty() ? "Unlock this gear before equipping it." : status.reason);
  }
  const std::optional<GearRow> row = VoyageContent::gear_item(id);
  Json copy = state;
  state["selected_gear"] = std::string(id);
  return _commit(std::move(copy), fill("%s selected for your next voyage.", {row ? row->name : std::string(id)}));
}

namespace {

using Command = ActionResult (VoyageSave::*)(std::string_view);
struct CommandEntry {
  std::string_view name;
  Command command;
};
// Each name maps to a method taking one id and returning an ActionResult. A command added here
// becomes callable and is listed by command_names with no further change.
constexpr CommandEntry COMMANDS[] = {
    {"select_form", &VoyageSave::select_form},           {"purchase_form", &VoyageSave::purchase_form},
    {"purchase_upgrade", &VoyageSave::purchase_upgrade}, {"equip_gear", &VoyageSave::equip_gear},
    {"purchase_gear", &VoyageSave::purchase_gear},       {"set_difficulty", &VoyageSave::set_difficulty}};

}  // namespace

const std::vector<std::string_view>& VoyageSave::command_names() {
  // Built once, on the first call, from the table that call_command searches, so the list and the
  // calls cannot drift apart. The returned reference stays good for the rest of the program.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const CommandEntry& entry : COMMANDS) out.push_back(entry.name);
    return out;
  }();
  return names;
}

ActionResult VoyageSave::call_command(std::string_view name, std::string_view id) {
  for (const CommandEntry& entry : COMMANDS) {
    if (entry.name == name) return (this->*entry.command)(id);
  }
  return _failure("Unknown voyage command.");
}

const std::vector<std::string_view>& VoyageSave::status_names() {
  // Written by hand, unlike the command names: a status added to call_status has to be added here
  // too, or it will work without being listed.
  static const std::vector<std::string_view> names{"form_status", "upgrade_status", "gear_status"};
  return names;
}

std::optional<Json> VoyageSave::call_status(std::string_view name, std::string_view id) const {
  if (name == "form_status") return form_status(id).to_json();
  if (name == "upgrade_status") return upgrade_status(id).to_json();
  if (name == "gear_status") return gear_status(id).to_json();
  return std::nullopt;
}

// ---- contracts ---------------------------------------------------------------------

std::vector<MissionStatusRow> VoyageSave::mission_status(const Json& raw) const {
  std::vector<MissionStatusRow> rows;
  // Convenience form that pays for a new vector. A caller that asks often can keep its own rows
  // and use mission_status_into, which reuses them.
  mission_status_into(rows, raw);
  return rows;
}

namespace {

// The receipt of a voyage ("crew:" before a crew's), found without building its id.
const Json* find_receipt(const Json& receipts, bool crew, std::string_view run_id) {
  if (!receipts.is_object()) return nullptr;
  constexpr std::string_view CREW = "crew:";
  for (auto it = receipts.begin(); it != receipts.end(); ++it) {
    std::string_view key = it.key();
    // Crew and solo receipts share one object. For a crew, run id "abc" matches the key "crew:abc"
    // and a plain "abc" is skipped; for a solo voyage the whole key is compared.
    if (crew) {
      if (!key.starts_with(CREW)) continue;
      key.remove_prefix(CREW.size());
    }
    if (key == run_id) return &*it;
  }
  return nullptr;
}

std::string_view text_view(const Json& obj, std::string_view key) {
  // The view points into the string held by obj, so it is good while that value is unchanged. A
  // missing or non-string value gives an empty view, which the caller treats as no id.
  const Json* v = engine::find_key(obj, key);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

}  // namespace

double VoyageSave::_status_progress(const Json& stats, const Json* live, const Json& previous,
                                    std::string_view metric) const {
  // Totals, bests and lists each combine with the live voyage in their own way below. With no live
  // record, or a metric not handled there, the saved stats alone decide.
  if (!live) return _mission_progress(stats, metric);
  for (std::string_view key : {"meals", "predators", "frenzies"}) {
    if (metric != key) continue;
    // What this voyage has already banked is part of the stats, so just the difference is added.
    // With 50 meals saved, 12 of them in the receipt and 20 in the live record, the gain is 8 and
    // the progress 58.
    const int64_t gain = _live_whole(*live, key) - whole(previous, key, 0);
    if (gain > 0) return static_cast<double>(cap_add(whole(stats, key, 0), gain));
    return _mission_progress(stats, metric);
  }
  if (metric == "score") {
    // Score is a best, not a sum: a saved 900 and a live 1200 give 1200, while a live 700 leaves
    // the saved value standing. No receipt is needed for that.
    const int64_t score = _live_whole(*live, "score");
    return score > whole(stats, "score", 0) ? static_cast<double>(score) : _mission_progress(stats, metric);
  }
  if (metric == "survive") {
    // The same rule of the better value, but the two sides use different names: the live record's
    // elapsed is measured against the saved survive.
    const double elapsed = _live_real(*live, "elapsed");
    return elapsed > real(stats, "survive", 0.0) ? elapsed : _mission_progress(stats, metric);
  }
  for (std::string_view key : METRIC_LIST_KEYS) {
    if (metric != key) continue;
    // The account's list with the voyage's known ids added once each.
    const Json& have = field(stats, key);
    size_t count = have.is_array() ? have.size() : 0;
    const Json& raw = field(*live, key);
    if (!raw.is_array()) return static_cast<double>(count);
    const IdFilter& known = _list_filter(key);
    size_t walked = 0;
    for (auto entry = raw.begin(); entry != raw.end(); ++entry) {
      // Rejected entries use up the limit as well, just as in _known_list_into, so the progress
      // shown counts the same entries that reading the list would keep.
      if (walked++ >= LIST_LIMIT) break;
      if (!entry->is_string()) continue;
      const std::string& id = entry->get_ref<const std::string&>();
      if (!known.contains(id) || (have.is_array() && list_has(have, id))) continue;
      bool earlier = false;
      // Repeats are found by looking back through the live list, which avoids building a merged
      // copy. Saved [a, b] and live [b, c, c] give 3: b is already held and the second c has an
      // earlier twin.
      for (auto before = raw.begin(); before != entry && !earlier; ++before) {
        earlier = before->is_string() && before->get_ref<const std::string&>() == id && known.contains(id);
      }
      if (!earlier) ++count;
    }
    return static_cast<double>(count);
  }
  return _mission_progress(stats, metric);
}

void VoyageSave::mission_status_into(std::vector<MissionStatusRow>& rows, const Json& raw) const {
  const Json& stats = field(state, "stats");
  const Json* live = nullptr;
  const Json* previous = nullptr;
  // An empty or malformed live record is ignored as a whole, and the rows then show the progress
  // of the saved stats.
  if (non_empty_object(raw) && _metrics_readable(raw)) {
    // The identity a hunt's record lacks comes from the voyage in progress. A
    // status query never begins a voyage: a record without any id has no
    // receipt to compare with, so it counts in full.
    live = &raw;
    std::string_view run_id = text_view(raw, "run_id");
    if (!raw.contains("run_id")) {
      const Json& base = non_empty_object(_pending_run) ? _pending_run : field(state, "run");
      run_id = text_view(base, "run_id");
    }
    if (!run_id.empty()) {
      const bool crew = engine::bool_or(raw, "crew", false);
      if (const Json* receipt = find_receipt(field(state, "receipts"), crew, run_id)) {
        if (const Json* m = engine::find_key(*receipt, "metrics"); m && m->is_object()) previous = m;
      }
    }
  }
  // Stands in when the voyage has no receipt: its counts are zero, so the whole live record counts
  // as gain.
  static const Json no_previous = _empty_metrics();

  const std::vector<MissionRow>& missions = VoyageContent::mission_rows();
  // Rows left from an earlier call are reused, which is why the loop below sets each field it
  // fills, including active back to false.
  rows.resize(missions.size());
  const Json& claims = field(state, "mission_claims");
  bool active_taken = false;
  for (size_t i = 0; i < missions.size(); ++i) {
    const MissionRow& mission = missions[i];
    MissionStatusRow& row = rows[i];
    row.id = mission.id;
    row.title = mission.title;
    row.description = mission.description;
    row.metric = mission.metric;
    row.target = mission.target;
    row.reward = mission.reward;
    row.requires_ids = mission.requires_ids;
    // Progress stops at the target, so 14 of 10 shows as 10 and a progress bar cannot overrun.
    row.progress = std::min(static_cast<double>(mission.target),
                            _status_progress(stats, live, previous ? *previous : no_previous, mission.metric));
    row.claimed = list_has(claims, mission.id);
    // A claimed mission stays complete even if the stats no longer reach its target.
    row.complete = row.claimed || row.progress >= static_cast<double>(mission.target);
    row.active = false;
    // The first unclaimed mission in table order is the active one, even when it is already
    // complete and just waits to be claimed. At most one row is active.
    if (!row.claimed && !active_taken) {
      row.active = true;
      active_taken = true;
    }
  }
}

MissionStatusRow VoyageSave::current_mission(const Json& raw) const {
  for (MissionStatusRow& row : mission_status(raw)) {
    if (row.active) return row;
  }
  // Reached when no mission is left unclaimed. Progress and target are both the mission count, so
  // the row reads as full, and the reward of 0 leaves nothing more to pay.
  MissionStatusRow done;
  const auto count = static_cast<int64_t>(VoyageContent::mission_count());
  done.id = "complete";
  done.title = "Coastal legend";
  done.description = "All account missions are complete. Improve your records or try another form and difficulty.";
  done.target = count;
  done.progress = static_cast<double>(count);
  done.claimed = true;
  done.complete = true;
  done.active = false;
  done.reward = 0;
  return done;
}

}  // namespace tavrik
