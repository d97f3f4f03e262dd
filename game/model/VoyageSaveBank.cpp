// Banking: voyage progress measured against its receipt, paid once, with
// the account's stats, records and contracts raised to match.
#include "game/model/VoyageSave.h"

#include <algorithm>
#include <cmath>

#include "engine/data/Math.h"
#include "game/model/DepthsContent.h"
#include "game/model/RetiredTokens.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSaveShared.h"
#include "game/model/VoyageSites.h"

namespace tavrik {

using engine::Json;
using namespace voyage_save;

// ---- banking -----------------------------------------------------------------------

std::string VoyageSave::retired_token(std::string_view receipt_id) { return RetiredTokens::token(receipt_id); }

// Pruning deletes a receipt but leaves its hashed token here, so a long-gone voyage can still be
// recognised and refused. The empty list is tested first, which spares the hashing when nothing
// has been retired yet.
bool VoyageSave::_retired(std::string_view receipt_id) const {
  const Json* tokens = engine::find_key(state, "retired_receipts");
  if (!tokens || !tokens->is_array() || tokens->empty()) return false;
  return list_has(*tokens, retired_token(receipt_id));
}

// A solo receipt is stored under the bare id and a crew receipt under the same id with the "crew:"
// prefix. The solo one wins when both exist. An unknown id gives 0, and so does one whose receipt
// has been pruned, because the token list keeps no amounts.
int64_t VoyageSave::run_rewards(std::string_view run_id) const {
  const Json* receipts = engine::find_key(state, "receipts");
  if (!receipts || !receipts->is_object()) return 0;
  if (const Json* r = engine::find_key(*receipts, run_id)) return whole(*r, "earned", 0);
  if (const Json* r = engine::find_key(*receipts, "crew:" + std::string(run_id))) return whole(*r, "earned", 0);
  return 0;
}

void VoyageSave::_set_last_bank(const BankResult& result) { result.write_json(state["last_bank"]); }

// List metrics such as pearls or bosses are measured by how many ids they hold, the others by
// their number. A metric that is missing or of the wrong type counts as 0.
double VoyageSave::_mission_progress(const Json& totals, std::string_view metric) const {
  const Json* v = engine::find_key(totals, metric);
  if (!v) return 0.0;
  for (std::string_view key : METRIC_LIST_KEYS) {
    if (metric == key) return v->is_array() ? static_cast<double>(v->size()) : 0.0;
  }
  return engine::as_number(*v).value_or(0.0);
}

// Reads the account's stats, so _apply_bank must raise them before calling this. It adds to
// `reward` and returns the ids claimed in this pass. `claims` is the live list, so a contract
// claimed here already satisfies the prerequisites of a later row in the same pass.
std::vector<std::string> VoyageSave::_claim_missions(int64_t& reward) {
  std::vector<std::string> claimed_now;
  Json& claims = ensure_array(state, "mission_claims");
  const Json& totals = state["stats"];
  for (const MissionRow& mission : VoyageContent::mission_rows()) {
    if (list_has(claims, mission.id)) continue;
    bool blocked = false;
    for (const std::string& before : mission.requires_ids) {
      if (!list_has(claims, before)) blocked = true;
    }
    // Contracts are claimed strictly in table order: the first one that is blocked or short of its
    // target ends the pass. If the second row is unmet and the third is met, the third stays
    // unclaimed until a later bank completes the second.
    if (blocked || _mission_progress(totals, mission.metric) < static_cast<double>(mission.target)) break;
    claims.push_back(mission.id);
    reward = cap_add(reward, mission.reward);
    claimed_now.push_back(mission.id);
  }
  return claimed_now;
}

// Brings the receipts down to MAX_RECEIPTS, oldest first, passing over those of the saved run and
// the pending run. Losing one of these would lose the amounts already paid, against which the next
// autosave of that voyage is measured.
void VoyageSave::_prune_receipts() {
  Json& order = ensure_array(state, "receipt_order");
  Json& receipts = ensure_object(state, "receipts");
  Json& tokens = ensure_array(state, "retired_receipts");
  const std::string saved_id = text(state["run"], "run_id", "");
  const std::string pending_id = text(_pending_run, "run_id", "");
  while (order.size() > MAX_RECEIPTS) {
    // The list size stands for "no victim found". If it is still set after the search, all the
    // remaining receipts are protected, and the return below keeps the loop from running forever.
    size_t victim = order.size();
    for (size_t i = 0; i < order.size(); ++i) {
      const std::string& id = order[i].get_ref<const std::string&>();
      if ((saved_id.empty() || id != saved_id) && (pending_id.empty() || id != pending_id)) {
        victim = i;
        break;
      }
    }
    if (victim == order.size()) return;
    // Copied, not referenced, because the id is still needed to erase the receipt, and its entry
    // in `order` is destroyed after that.
    const std::string id = order[victim].get<std::string>();
    const std::string token = retired_token(id);
    // The token goes in before the receipt is erased, so _retired knows the id from then on. The
    // list is bounded too: the 8193rd token pushes out the oldest. The writer reuses the text of
    // unchanged parts, so it has to be told that this list changed.
    if (!list_has(tokens, token)) {
      tokens.push_back(token);
      if (tokens.size() > MAX_RETIRED_RECEIPTS) tokens.erase(tokens.begin());
      _writer.retired_changed();
    }
    receipts.erase(id);
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(victim));
  }
}

// Raises the receipt to the new metrics and pays the difference from what it had already paid, so
// banking the same metrics twice pays nothing the second time. It changes `state` in memory and
// writes nothing: callers keep a copy beforehand, call write() afterwards and restore on failure.
// `metrics` must already have passed _read_metrics.
BankResult VoyageSave::_apply_bank(const std::string& receipt_id, const Json& metrics, const std::string& difficulty) {
  BankResult result;
  result.ok = true;
  result.coins = whole(state, "coins", 0);
  // A retired or ended receipt still returns ok, with a message and no payment, and `state` stays
  // as it was. Callers that must refuse such a voyage have to test for it themselves.
  if (_retired(receipt_id)) {
    result.message = std::string(RETIRED_MESSAGE);
    return result;
  }
  Json& receipts = ensure_object(state, "receipts");
  const bool is_new = !receipts.contains(receipt_id);
  Json receipt;
  if (is_new) {
    receipt = Json::object();
    receipt["metrics"] = _empty_metrics();
    receipt["base_paid"] = 0;
    receipt["earned"] = 0;
    receipt["counted"] = false;
    receipt["ended"] = false;
    receipt["difficulty"] = difficulty;
  } else {
    const Json& stored = receipts[receipt_id];
    if (engine::bool_or(stored, "ended", false)) {
      result.run_earned = whole(stored, "earned", 0);
      result.message = std::string(ENDED_MESSAGE);
      return result;
    }
    // Taken out whole and put back at the end: nothing below reads it there.
    receipt = std::move(receipts[receipt_id]);
  }

  Json& stats = ensure_object(state, "stats");
  // The receipt's metrics are replaced below, and read nowhere else meanwhile.
  Json& stored_metrics = receipt["metrics"];
  const Json previous = stored_metrics.is_object() ? std::move(stored_metrics) : _empty_metrics();

  // Merge: each measure keeps its best, each list gains what it lacked.
  Json merged = previous;
  // A value missing from `metrics` falls back to the stored one, and a lower value never reduces
  // it: with 10 meals stored, a record of 7 leaves 10. combo_peak starts from 1 where nothing is
  // stored.
  for (std::string_view key : METRIC_WHOLE_KEYS) {
    const std::string k(key);
    merged[k] =
        std::max(whole(previous, key, key == "combo_peak" ? 1 : 0), whole(metrics, key, whole(previous, key, 0)));
  }
  for (std::string_view key : METRIC_REAL_KEYS) {
    const std::string k(key);
    merged[k] = std::max(real(previous, key, 0.0), real(metrics, key, real(previous, key, 0.0)));
  }
  for (std::string_view key : METRIC_LIST_KEYS) {
    Json& list = ensure_array(merged, std::string(key));
    if (const Json* fresh = engine::find_key(metrics, key); fresh && fresh->is_array()) {
      for (const Json& id : *fresh) {
        if (id.is_string() && !list_has(list, id.get_ref<const std::string&>())) list.push_back(id);
      }
    }
  }
  {
    // Treasures are judged against the guardians of the whole account plus those of this voyage.
    // The union is built in a copy because adding to stats["bosses"] here would make the payment
    // loop below take the new guardians as already owned and skip their reward.
    Json all_bosses = stats.contains("bosses") && stats["bosses"].is_array() ? stats["bosses"] : Json::array();
    for (const Json& id : merged["bosses"]) {
      if (!list_has(all_bosses, id.get_ref<const std::string&>())) all_bosses.push_back(id);
    }
    merged["treasures"] = _eligible_treasures(merged["treasures"], all_bosses);
  }

  int64_t paid = 0;
  bool counted_now = false;
  const int64_t meals = whole(merged, "meals", 0);
  const double elapsed = real(merged, "elapsed", 0.0);
  // A voyage needs 15 seconds and at least one meal, pearl, site, guardian or treasure to earn
  // base pay and count as a voyage; visiting regions is not enough. The stats and finds further
  // down are credited either way.
  const bool takes_part = elapsed >= 15.0 && (meals >= 1 || !merged["pearls"].empty() || !merged["sites"].empty() ||
                                              !merged["bosses"].empty() || !merged["treasures"].empty());
  if (takes_part) {
    // Each term is rounded down by itself. Score 3600, 20 meals, 5 predators and 200 seconds give
    // 20 + 2 + 6 + 4 = 32.
    const int64_t base = whole(merged, "score", 0) / 180 + meals / 8 + (whole(merged, "predators", 0) / 2) * 3 +
                         static_cast<int64_t>(std::floor(elapsed / 90.0)) * 2;
    static const DifficultyRow none{};
    const DifficultyRow* found = VoyageContent::difficulty_row(difficulty);
    const DifficultyRow& row = found ? *found : none;
    // The factors are whole percents: work in integers so 35 x 1.25 is 43, not 43.74999.
    const int64_t factor = std::llround(row.reward_multiplier * 10000.0);
    int64_t cumulative = base * factor / 10000;  // base stays below 4e9: no overflow
    if (cumulative > MAXV) cumulative = MAXV;
    // `cumulative` is the base pay of the whole voyage so far, and only its growth is paid: with
    // 43 paid before and 60 now, 17 is added. If it comes out lower, nothing is taken back and
    // base_paid keeps its value.
    const int64_t base_paid = whole(receipt, "base_paid", 0);
    if (cumulative > base_paid) {
      paid = cap_add(paid, cumulative - base_paid);
      receipt["base_paid"] = cumulative;
    }
    // The flag lives in the receipt, so a voyage autosaved many times adds one to the voyage
    // count, at the first bank in which it takes part.
    if (!engine::bool_or(receipt, "counted", false)) {
      receipt["counted"] = true;
      counted_now = true;
      stats["voyages"] = cap_add(whole(stats, "voyages", 0), 1);
    }
  }

  // Sums grow by the difference from the receipt, not by the full value: a receipt at 12 meals
  // raised to 20 adds 8 to the account. The bests further down are compared instead of added.
  for (std::string_view key : {"meals", "predators", "frenzies"}) {
    const int64_t growth = whole(merged, key, 0) - whole(previous, key, 0);
    if (growth > 0) stats[std::string(key)] = cap_add(whole(stats, key, 0), growth);
  }
  if (const double growth = real(merged, "distance", 0.0) - real(previous, "distance", 0.0); growth > 0.0) {
    stats["distance"] = cap_real(real(stats, "distance", 0.0) + growth);
  }
  if (whole(merged, "score", 0) > whole(stats, "score", 0)) stats["score"] = whole(merged, "score", 0);
  if (elapsed > real(stats, "survive", 0.0)) stats["survive"] = elapsed;
  // The account's peak is read back only up to 1000; keep it readable.
  const int64_t peak = std::min<int64_t>(whole(merged, "combo_peak", 1), 1000);
  if (peak > whole(stats, "combo_peak", 1)) stats["combo_peak"] = peak;

  Json& owned_gear = ensure_array(state, "owned_gear");
  for (std::string_view key : METRIC_LIST_KEYS) {
    Json& account = ensure_array(stats, std::string(key));
    for (const Json& entry : merged[std::string(key)]) {
      const std::string& id = entry.get_ref<const std::string&>();
      // A find pays once per account, not once per voyage. When the account's list already holds
      // LIST_LIMIT ids, a new one is passed over entirely, with no entry and no reward.
      if (list_has(account, id) || account.size() >= LIST_LIMIT) continue;
      // Has to be read before the push, which makes the list non-empty. The account's first region
      // pays nothing and each later one pays 4, so a new account that visits three regions gets 8.
      const bool first_region = account.empty();
      account.push_back(id);
      if (key == "visited") {
        if (!first_region) paid = cap_add(paid, 4);
      } else if (key == "pearls") {
        paid = cap_add(paid, 10);
      } else if (key == "sites") {
        paid = cap_add(paid, engine::clampi(VoyageSites::get_site(id).reward_shells, 0, 1000));
      } else if (key == "bosses") {
        const BossRow boss = DepthsContent::boss(id);
        paid = cap_add(paid, engine::clampi(boss.reward_marks, 0, 1000));
        result.bosses.push_back(id);
        // Gear is granted only when its id is known and not yet owned, so `unlocks` names just
        // what this bank added.
        if (!boss.gear.empty() && _gear.contains(boss.gear) && !list_has(owned_gear, boss.gear)) {
          owned_gear.push_back(boss.gear);
          result.unlocks.push_back(boss.gear);
        }
      } else {
        paid = cap_add(paid, engine::clampi(DepthsContent::treasure(id).reward_marks, 0, 1000));
        result.treasures.push_back(id);
      }
    }
  }

  int64_t contract_reward = 0;
  // Runs after all the stats have been raised, so progress from this bank can complete a contract
  // and be paid along with it.
  result.missions = _claim_missions(contract_reward);
  paid = cap_add(paid, contract_reward);

  state["coins"] = cap_add(whole(state, "coins", 0), paid);
  if (whole(merged, "score", 0) > whole(state, "best_score", 0)) state["best_score"] = whole(merged, "score", 0);

  Json& records = ensure_object(state, "records");
  if (!records.contains(difficulty) || !records[difficulty].is_object()) records[difficulty] = _record_defaults();
  Json& record = records[difficulty];
  auto raise_whole = [&](std::string_view field, int64_t value) {
    if (value > whole(record, field, 0)) record[std::string(field)] = value;
  };
  raise_whole("best_score", whole(merged, "score", 0));
  if (elapsed > real(record, "best_elapsed", 0.0)) record["best_elapsed"] = elapsed;
  raise_whole("most_meals", meals);
  raise_whole("most_predators", whole(merged, "predators", 0));
  raise_whole("combo_peak", whole(merged, "combo_peak", 1));
  // Follows the same once-per-receipt flag as the account's count, so the voyage goes to the
  // difficulty under which it first took part.
  if (counted_now) record["voyages"] = cap_add(whole(record, "voyages", 0), 1);

  // The receipt keeps the guardians and treasures; the coast lists are counted
  // in the account already.
  Json kept = std::move(merged);
  for (std::string_view key : {"visited", "pearls", "sites"}) kept[std::string(key)] = Json::array();
  receipt["metrics"] = std::move(kept);
  receipt["earned"] = cap_add(whole(receipt, "earned", 0), paid);
  receipt["difficulty"] = difficulty;
  // The id enters the order only with its first bank, so the list runs from oldest to newest by
  // first banking, which is the order _prune_receipts relies on.
  if (is_new) {
    ensure_array(state, "receipt_order").push_back(receipt_id);
    auto& members = receipts.get_ref<Json::object_t&>();
    if (members.capacity() < MAX_RECEIPTS + 1) members.reserve(MAX_RECEIPTS + 1);  // growth would copy them all
  }
  const int64_t run_earned = whole(receipt, "earned", 0);
  receipts[receipt_id] = std::move(receipt);

  _prune_receipts();

  result.earned = paid;
  result.run_earned = run_earned;
  result.coins = whole(state, "coins", 0);
  result.message = bank_message(paid);
  // Stored in `state`, so the caller's write() saves it together with the coins it describes.
  _set_last_bank(result);
  return result;
}

// Autosaves the run in progress and banks its progress in the same write, so the saved run and its
// receipt reach the disk together. On false, `state` and the pending run are as before and
// last_error says why.
bool VoyageSave::store_run(const Json& raw) {
  // Preparing replaces the pending run only where there is none to take the
  // keys from; only then is there anything to put back.
  const bool pending_kept = non_empty_object(_pending_run);
  Json pending_before;
  if (!pending_kept) pending_before = _pending_run;
  auto keep_pending = [&] {
    if (!pending_kept) _pending_run = std::move(pending_before);
  };
  const bool complete = _run_complete(raw);
  if (!complete) _prepare_run_into(raw, _store_prepared);
  if (!_read_run_into(complete ? raw : _store_prepared, _store_checked)) {
    keep_pending();
    last_error = std::string(SNAPSHOT_INCOMPLETE_MESSAGE);
    return false;
  }
  const Json& checked = _store_checked;
  const std::string& run_id = checked["run_id"].get_ref<const std::string&>();
  // This test cannot be left to _apply_bank, which answers ok for an ended or retired voyage: the
  // run would then be saved as one that can be continued.
  const Json* receipt = engine::find_key(state["receipts"], run_id);
  if ((receipt && engine::bool_or(*receipt, "ended", false)) || _retired(run_id)) {
    keep_pending();
    last_error = std::string(VOYAGE_ENDED_MESSAGE);
    return false;
  }
  // The profile as it was, for a failed write: its run is set aside whole
  // (the buffer of the run set aside last time takes its place), the rest
  // is copied in place.
  const bool had_run = state.contains("run");
  // Subscripting creates the key when it is missing, which is why its presence was noted first;
  // the rollback below removes it again in that case.
  Json& run = state["run"];
  Json spare = std::move(_store_old_run);
  _store_old_run = std::move(run);
  run = nullptr;
  engine::assign_json(_store_undo, state);
  run = std::move(spare);
  // The new run is put into `state` before banking because _prune_receipts reads its id from there
  // to protect its receipt.
  engine::assign_json(run, checked, _store_spares);
  _read_metrics_into(checked, _store_metrics);  // readable: the check read it already
  _apply_bank(run_id, _store_metrics, checked["difficulty"].get_ref<const std::string&>());
  if (!write()) {
    if (had_run) {
      _store_undo["run"] = std::move(_store_old_run);
    } else {
      _store_undo.erase("run");
    }
    _restore(std::move(_store_undo));
    keep_pending();
    return false;
  }
  // The checked record becomes the pending run, copied over the old one in
  // place: the check's own buffer stays the one the next store reads into,
  // so only three buffers ever hold a run's viewer rows.
  engine::assign_json(_pending_run, checked, _store_spares);
  return true;
}

// Closes a voyage: banks it a last time, marks its receipt ended, records the result and clears
// the saved run. With an empty `raw` it ends the saved run, and with no saved run either it only
// raises best_score.
bool VoyageSave::end_voyage(int64_t score, const Json& raw) {
  const int64_t given = engine::clampi(score, 0, MAXV);
  Json source = non_empty_object(raw) ? raw : state["run"];
  if (!non_empty_object(source)) {
    Json copy = state;
    if (given > whole(state, "best_score", 0)) state["best_score"] = given;
    if (!write()) {
      _restore(std::move(copy));
      return false;
    }
    return true;
  }
  const Json* own = engine::find_key(source, "score");
  const int64_t own_score = own ? engine::as_whole(*own, 0, MAXV).value_or(0) : 0;
  // The higher of the two scores counts: 1200 in the record and 1500 given make 1500. A score in
  // the record that cannot be read counts as 0.
  source["score"] = std::max(own_score, given);

  const Json pending_before = _pending_run;
  source = _prepare_run(source);
  std::optional<Json> metrics = _read_metrics(source);
  const Json* id = engine::find_key(source, "run_id");
  std::string difficulty(VoyageContent::DEFAULT_DIFFICULTY);
  bool difficulty_ok = true;
  // A missing difficulty takes the default, but one that is present and unknown refuses the whole
  // result.
  if (const Json* d = engine::find_key(source, "difficulty")) {
    difficulty_ok = d->is_string() && _difficulties.contains(d->get_ref<const std::string&>());
    if (difficulty_ok) difficulty = d->get<std::string>();
  }
  if (!metrics || !id || !_valid_id(*id) || !difficulty_ok) {
    _pending_run = pending_before;
    last_error = std::string(FINAL_INVALID_MESSAGE);
    return false;
  }
  const std::string run_id = id->get<std::string>();

  if (_retired(run_id)) {
    // Its rewards are long banked; only a saved copy of it may still be offered
    // as a voyage to continue, and that voyage is over now.
    const bool saved_here = text(state["run"], "run_id", "") == run_id;
    // Banking is skipped here, so the file is written only if the saved run has to be cleared.
    if (saved_here) {
      Json copy = state;
      state["run"] = Json::object();
      if (!write()) {
        _restore(std::move(copy));
        _pending_run = pending_before;
        return false;
      }
    }
    if (text(_pending_run, "run_id", "") == run_id) _pending_run = Json::object();
    return true;
  }

  Json copy = state;
  const BankResult bank = _apply_bank(run_id, *metrics, difficulty);
  Json& receipts = ensure_object(state, "receipts");
  // Marked after _apply_bank, since an ended receipt would be turned away there without its last
  // payment. The flag also keeps `completed` from rising again when the same voyage is ended
  // twice.
  if (receipts.contains(run_id) && !engine::bool_or(receipts[run_id], "ended", false)) {
    receipts[run_id]["ended"] = true;
    Json& records = ensure_object(state, "records");
    if (!records.contains(difficulty) || !records[difficulty].is_object()) records[difficulty] = _record_defaults();
    records[difficulty]["completed"] = cap_add(whole(records[difficulty], "completed", 0), 1);
  }
  Json last = Json::object();
  last["run_id"] = run_id;
  last["score"] = whole(source, "score", 0);
  last["earned"] = bank.run_earned;
  last["meals"] = whole(*metrics, "meals", 0);
  last["elapsed"] = real(*metrics, "elapsed", 0.0);
  last["difficulty"] = difficulty;
  state["last_result"] = std::move(last);
  const Json& saved = state["run"];
  // A saved run with another id belongs to a different voyage and is left in place.
  if (!non_empty_object(saved) || text(saved, "run_id", "") == run_id) state["run"] = Json::object();
  if (!write()) {
    _restore(std::move(copy));
    _pending_run = pending_before;
    return false;
  }
  // The pending run is dropped only after the write has succeeded, so a failed ending can be tried
  // again.
  if (text(_pending_run, "run_id", "") == run_id) _pending_run = Json::object();
  return true;
}

// The prefix gives the crew its own receipt, so solo and crew pay for the same id are measured
// separately. Crew progress counts under the default difficulty, for both the reward factor and
// the records. The saved and pending runs are not changed.
BankResult VoyageSave::bank_crew(std::string_view run_id, const Json& raw_metrics) {
  std::optional<Json> metrics = _read_metrics(raw_metrics);
  if (!_valid_id_text(run_id) || !metrics) return BankResult::refused(std::string(CREW_INVALID_MESSAGE));
  Json copy = state;
  BankResult result =
      _apply_bank("crew:" + std::string(run_id), *metrics, std::string(VoyageContent::DEFAULT_DIFFICULTY));
  if (!write()) {
    _restore(std::move(copy));
    return BankResult::refused(last_error);
  }
  return result;
}

// Banks progress without saving the run or marking the receipt ended, so the same voyage can be
// banked again as it grows. An invalid record is reported in the returned result alone; last_error
// is not set for it.
BankResult VoyageSave::bank_run(const Json& raw) {
  const Json pending_before = _pending_run;
  const Json source = _prepare_run(raw);
  std::optional<Json> metrics = _read_metrics(source);
  const Json* id = source.is_object() ? engine::find_key(source, "run_id") : nullptr;
  std::string difficulty(VoyageContent::DEFAULT_DIFFICULTY);
  bool difficulty_ok = true;
  if (const Json* d = source.is_object() ? engine::find_key(source, "difficulty") : nullptr) {
    difficulty_ok = d->is_string() && _difficulties.contains(d->get_ref<const std::string&>());
    if (difficulty_ok) difficulty = d->get<std::string>();
  }
  if (!metrics || !id || !_valid_id(*id) || !difficulty_ok) {
    _pending_run = pending_before;
    return BankResult::refused(std::string(RUN_INVALID_MESSAGE));
  }
  Json copy = state;
  BankResult result = _apply_bank(id->get<std::string>(), *metrics, difficulty);
  if (!write()) {
    _restore(std::move(copy));
    _pending_run = pending_before;
    return BankResult::refused(last_error);
  }
  return result;
}

}  // namespace tavrik
