#include "game/model/VoyageSave.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/data/FileSystem.h"
#include "engine/data/Math.h"
#include "engine/data/Text.h"
#include "engine/data/UserData.h"
#include "engine/net/Crypto.h"
#include "game/model/CoastData.h"
#include "game/model/DepthsContent.h"
#include "game/model/ProfileTextParser.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSites.h"

namespace tavrik {

using engine::Json;

namespace {

constexpr int64_t MAXV = VoyageSave::MAX_VALUE;

constexpr std::string_view METRIC_WHOLE_KEYS[] = {"score", "meals", "predators", "combo_peak", "frenzies"};
constexpr std::string_view METRIC_REAL_KEYS[] = {"elapsed", "distance"};
constexpr std::string_view METRIC_LIST_KEYS[] = {"visited", "pearls", "sites", "bosses", "treasures"};
constexpr std::string_view SETTING_KEYS[] = {"sound", "auto_bite", "reduced_effects", "hints"};
constexpr std::string_view MEDIA[] = {"water", "air", "land", "space"};

struct MotionKey {
  std::string_view key;
  double maximum;
};
constexpr MotionKey MOTION_KEYS[] = {
    {"air_time", 100000.0},     {"stranding", 100000.0},     {"vertical_peak", 1000.0},
    {"combat_time", 8.0},       {"launch_cooldown", 8.0},    {"heal_cooldown", 2.0},
    {"land_hop_cooldown", 1.15}, {"launch_time", 0.35},       {"hurt_time", 1.35},
    {"bite_time", 1.0}};

int64_t cap_add(int64_t a, int64_t b) {
  const int64_t sum = a + b;  // both within 0..MAX_VALUE: no overflow
  return sum > MAXV ? MAXV : (sum < 0 ? 0 : sum);
}

double cap_real(double v) { return v > static_cast<double>(MAXV) ? static_cast<double>(MAXV) : v; }

int64_t whole(const Json& obj, std::string_view key, int64_t fallback = 0) {
  return engine::whole_or(obj, key, fallback);
}

double real(const Json& obj, std::string_view key, double fallback = 0.0) {
  return engine::number_or(obj, key, fallback);
}

std::string text(const Json& obj, std::string_view key, std::string_view fallback = "") {
  return engine::text_or(obj, key, fallback);
}

bool list_has(const Json& list, std::string_view id) {
  if (!list.is_array()) return false;
  for (const Json& entry : list) {
    if (entry.is_string() && entry.get_ref<const std::string&>() == id) return true;
  }
  return false;
}

Json& ensure_object(Json& obj, const std::string& key) {
  Json& slot = obj[key];
  if (!slot.is_object()) slot = Json::object();
  return slot;
}

Json& ensure_array(Json& obj, const std::string& key) {
  Json& slot = obj[key];
  if (!slot.is_array()) slot = Json::array();
  return slot;
}

bool non_empty_object(const Json& v) { return v.is_object() && !v.empty(); }

// A key of a record, or null when it is missing (safe on a const record).
const Json& field(const Json& obj, std::string_view key) {
  static const Json none;
  const Json* found = engine::find_key(obj, key);
  return found ? *found : none;
}

std::string fill(std::string_view pattern, std::initializer_list<std::string> parts) {
  // Replaces each %d or %s in turn.
  std::string out;
  auto it = parts.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'd' || pattern[i + 1] == 's') &&
        it != parts.end()) {
      out += *it++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string num_text(int64_t v) { return std::to_string(v); }

std::string need_marks(int64_t cost) {
  return fill("Need %d %s.", {num_text(cost), std::string(VoyageContent::CURRENCY_NAME)});
}

std::string bank_message(int64_t earned) {
  if (earned > 0) return fill("+%d %s banked.", {num_text(earned), std::string(VoyageContent::CURRENCY_NAME)});
  return "Voyage progress saved.";
}

// ---- the file's text -------------------------------------------------------

void emit_string(std::string_view s, std::string& out) {
  static constexpr char HEX[] = "0123456789abcdef";
  // Plain printable ASCII needs no escapes and no UTF-8 check: the usual case.
  bool plain = true;
  bool ascii = true;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) ascii = false;
    else if (c < 0x20 || c == '"' || c == '\\') plain = false;
  }
  out += '"';
  if (plain && ascii) {
    out.append(s);
    out += '"';
    return;
  }
  std::string clean;
  if (!ascii && !engine::text::is_valid(s)) {
    clean = engine::text::sanitize(s);
    s = clean;
  }
  size_t run_start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run_start, i - run_start);
    run_start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += HEX[c >> 4];
        out += HEX[c & 0xF];
    }
  }
  out.append(s.data() + run_start, s.size() - run_start);
  out += '"';
}

void emit(const Json& v, std::string& out) {
  char buffer[64];
  switch (v.type()) {
    case Json::value_t::object: {
      const auto& members = v.get_ref<const Json::object_t&>();
      std::vector<const Json::object_t::value_type*> sorted;
      sorted.reserve(members.size());
      for (const auto& member : members) sorted.push_back(&member);
      std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
      out += '{';
      bool first = true;
      for (const auto* member : sorted) {
        if (!first) out += ',';
        first = false;
        emit_string(member->first, out);
        out += ':';
        emit(member->second, out);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : v) {
        if (!first) out += ',';
        first = false;
        emit(item, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      emit_string(v.get_ref<const std::string&>(), out);
      return;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer: {
      auto r = std::to_chars(buffer, buffer + sizeof buffer, v.get<int64_t>());
      out.append(buffer, r.ptr);
      return;
    }
    case Json::value_t::number_unsigned: {
      auto r = std::to_chars(buffer, buffer + sizeof buffer, v.get<uint64_t>());
      out.append(buffer, r.ptr);
      return;
    }
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      if (!std::isfinite(d)) {
        out += "null";
        return;
      }
      auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
      std::string_view written(buffer, static_cast<size_t>(r.ptr - buffer));
      out += written;
      // Keep a real a real when it is read back.
      if (written.find_first_of(".e") == std::string_view::npos) out += ".0";
      return;
    }
    default:
      out += "null";
      return;
  }
}

// A value's image: its kinds, keys in their order and exact values, packed
// into one buffer. A later value that matches the image is written as the
// same text: 1 and 1.0, or 0.0 and -0.0, are equal to operator== but are
// written differently, and never match each other's image. Matching reads
// the image front to back, so only the value being checked is scattered in
// memory; keys in another order only cost writing the value again.
void put_bytes(std::string& out, const void* data, size_t size) { out.append(static_cast<const char*>(data), size); }

void put_size(std::string& out, size_t size) {
  const uint64_t v = size;
  put_bytes(out, &v, sizeof v);
}

void put_text(std::string& out, const std::string& text) {
  put_size(out, text.size());
  out += text;
}

void put_image(const Json& v, std::string& out) {
  out += static_cast<char>(v.type());
  switch (v.type()) {
    case Json::value_t::object: {
      const auto& members = *v.get_ptr<const Json::object_t*>();
      put_size(out, members.size());
      for (const auto& member : members) {
        put_text(out, member.first);
        put_image(member.second, out);
      }
      return;
    }
    case Json::value_t::array: {
      const auto& items = *v.get_ptr<const Json::array_t*>();
      put_size(out, items.size());
      for (const Json& item : items) put_image(item, out);
      return;
    }
    case Json::value_t::string:
      put_text(out, *v.get_ptr<const std::string*>());
      return;
    case Json::value_t::boolean:
      out += *v.get_ptr<const bool*>() ? '\1' : '\0';
      return;
    case Json::value_t::number_integer:
      put_bytes(out, v.get_ptr<const int64_t*>(), sizeof(int64_t));
      return;
    case Json::value_t::number_unsigned:
      put_bytes(out, v.get_ptr<const uint64_t*>(), sizeof(uint64_t));
      return;
    case Json::value_t::number_float:
      put_bytes(out, v.get_ptr<const double*>(), sizeof(double));  // bit for bit
      return;
    default:
      return;
  }
}

struct ImageReader {
  const char* at;
  const char* end;

  bool bytes(const void* data, size_t size) {
    if (static_cast<size_t>(end - at) < size || std::memcmp(at, data, size) != 0) return false;
    at += size;
    return true;
  }
  bool size_is(size_t size) {
    const uint64_t v = size;
    return bytes(&v, sizeof v);
  }
  bool text(const std::string& t) { return size_is(t.size()) && bytes(t.data(), t.size()); }

  bool matches(const Json& v) {
    if (at == end || *at != static_cast<char>(v.type())) return false;
    ++at;
    switch (v.type()) {
      case Json::value_t::object: {
        const auto& members = *v.get_ptr<const Json::object_t*>();
        if (!size_is(members.size())) return false;
        for (const auto& member : members) {
          if (!text(member.first) || !matches(member.second)) return false;
        }
        return true;
      }
      case Json::value_t::array: {
        const auto& items = *v.get_ptr<const Json::array_t*>();
        if (!size_is(items.size())) return false;
        for (const Json& item : items) {
          if (!matches(item)) return false;
        }
        return true;
      }
      case Json::value_t::string:
        return text(*v.get_ptr<const std::string*>());
      case Json::value_t::boolean: {
        const char b = *v.get_ptr<const bool*>() ? '\1' : '\0';
        return bytes(&b, 1);
      }
      case Json::value_t::number_integer:
        return bytes(v.get_ptr<const int64_t*>(), sizeof(int64_t));
      case Json::value_t::number_unsigned:
        return bytes(v.get_ptr<const uint64_t*>(), sizeof(uint64_t));
      case Json::value_t::number_float:
        return bytes(v.get_ptr<const double*>(), sizeof(double));
      case Json::value_t::null:
        return true;
      default:
        return false;  // never reused
    }
  }
};

bool matches_image(const Json& v, const std::string& image) {
  ImageReader reader{image.data(), image.data() + image.size()};
  return reader.matches(v) && reader.at == reader.end;
}

// ---- dates for set-aside files -----------------------------------------------

std::string date_stamp(std::time_t when) {
  std::tm parts{};
  gmtime_r(&when, &parts);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &parts);
  return buffer;
}

}  // namespace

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
  const CoastOutline coast = read.ok ? CoastOutline::read(read.data) : CoastOutline{};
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

std::string VoyageSave::file_path() { return engine::UserData::path(FILE); }
std::string VoyageSave::backup_path() { return engine::UserData::path(BACKUP); }
std::string VoyageSave::temp_path() { return file_path() + std::string(TEMP_SUFFIX); }

// ---- shared checks -----------------------------------------------------------------

bool VoyageSave::_number(const Json& value, double minimum, double maximum) {
  auto v = engine::as_number(value);
  return v && *v >= minimum && *v <= maximum;
}

bool VoyageSave::_integer(const Json& value, double minimum, double maximum) {
  auto v = engine::as_number(value);
  return v && *v >= minimum && *v <= maximum && std::floor(*v) == *v;
}

bool VoyageSave::_valid_id_text(std::string_view id, bool allow_crew) {
  if (id.empty()) return false;
  if (engine::text::length(id) > (allow_crew ? 101u : 96u)) return false;
  if (engine::text::strip(id).size() != id.size()) return false;
  return id.find('\n') == std::string_view::npos && id.find('\r') == std::string_view::npos;
}

bool VoyageSave::_valid_id(const Json& value, bool allow_crew) {
  return value.is_string() && _valid_id_text(value.get_ref<const std::string&>(), allow_crew);
}

Json VoyageSave::_known_list(const Json& raw, const IdFilter& known) const {
  Json out = Json::array();
  if (!raw.is_array()) return out;
  size_t walked = 0;
  for (const Json& entry : raw) {
    if (walked++ >= LIST_LIMIT) break;
    if (!entry.is_string()) continue;
    const std::string& id = entry.get_ref<const std::string&>();
    if (!known.contains(id) || list_has(out, id)) continue;
    out.push_back(id);
  }
  return out;
}

Json VoyageSave::_eligible_treasures(const Json& ids, const Json& bosses) const {
  Json out = Json::array();
  if (!ids.is_array()) return out;
  for (const Json& entry : ids) {
    if (!entry.is_string()) continue;
    const TreasureRow row = DepthsContent::treasure(entry.get_ref<const std::string&>());
    if (row.empty()) continue;
    if (row.requires_boss.empty() || list_has(bosses, row.requires_boss)) out.push_back(row.id);
  }
  return out;
}

Json VoyageSave::_empty_metrics() {
  Json m = Json::object();
  m["score"] = 0;
  m["meals"] = 0;
  m["predators"] = 0;
  m["combo_peak"] = 1;
  m["frenzies"] = 0;
  m["elapsed"] = 0.0;
  m["distance"] = 0.0;
  for (std::string_view key : METRIC_LIST_KEYS) m[std::string(key)] = Json::array();
  return m;
}

std::optional<Json> VoyageSave::_read_metrics(const Json& raw) const {
  if (!raw.is_object()) return std::nullopt;
  Json out = Json::object();
  for (std::string_view key : METRIC_WHOLE_KEYS) {
    const Json* v = engine::find_key(raw, key);
    if (!v && key == "predators") v = engine::find_key(raw, "threats");
    if (!v) {
      out[std::string(key)] = key == "combo_peak" ? 1 : 0;
      continue;
    }
    auto w = engine::as_whole(*v, 0, MAXV);
    if (!w) return std::nullopt;
    out[std::string(key)] = *w;
  }
  for (std::string_view key : METRIC_REAL_KEYS) {
    const Json* v = engine::find_key(raw, key);
    if (!v) {
      out[std::string(key)] = 0.0;
      continue;
    }
    if (!_number(*v, 0.0, static_cast<double>(MAXV))) return std::nullopt;
    out[std::string(key)] = *engine::as_number(*v);
  }
  static const Json none = Json();
  auto list = [&](std::string_view key) -> const Json& {
    const Json* v = engine::find_key(raw, key);
    return v ? *v : none;
  };
  out["visited"] = _known_list(list("visited"), _regions);
  out["pearls"] = _known_list(list("pearls"), _regions);
  out["sites"] = _known_list(list("sites"), _sites);
  out["bosses"] = _known_list(list("bosses"), _bosses);
  out["treasures"] = _known_list(list("treasures"), _treasures);
  return out;
}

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

// ---- reading one file ------------------------------------------------------------

VoyageSave::ReadProfile VoyageSave::_read(const std::string& path) {
  engine::FileSystem& fs = engine::file_system();
  if (!fs.exists(path)) return {};
  engine::FsReadResult read = fs.read_file(path, READ_LIMIT);
  if (!read.ok) return {};
  ReadProfile out = _read_text(read.data);
  if (out.found) out.bytes = std::move(read.data);
  return out;
}

Json VoyageSave::_read_records(const Json& raw) const {
  Json out = Json::object();
  if (!raw.is_object()) return out;
  for (const std::string& id : _difficulties.ids) {
    const Json* entry = engine::find_key(raw, id);
    if (!entry || !entry->is_object()) continue;
    Json row = _record_defaults();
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
    if (!stored || !stored->is_object()) continue;
    const Json* metrics_raw = engine::find_key(*stored, "metrics");
    std::optional<Json> metrics = metrics_raw ? _read_metrics(*metrics_raw) : std::optional<Json>(_empty_metrics());
    if (!metrics) continue;
    const Json* base_paid = engine::find_key(*stored, "base_paid");
    const Json* earned = engine::find_key(*stored, "earned");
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
  out["message"] = bank_message(out["earned"].get<int64_t>());
  return out;
}

Json VoyageSave::_read_last_result(const Json& raw) const {
  if (!raw.is_object()) return Json::object();
  const Json* run_id = engine::find_key(raw, "run_id");
  const Json* score = engine::find_key(raw, "score");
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
  out.found = true;

  if (*schema == 1) {
    p["stats"]["score"] = p["best_score"];
    Json run = _read_run(*run_raw, true);
    if (!run.empty()) {
      p["run"] = std::move(run);
    } else if (!run_raw->empty()) {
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
  if (!list_has(forms, VoyageContent::DEFAULT_FORM)) forms.insert(forms.begin(), std::string(VoyageContent::DEFAULT_FORM));
  const std::string selected_form = text(file, "selected_form", VoyageContent::DEFAULT_FORM);
  p["selected_form"] = list_has(forms, selected_form) ? selected_form : std::string(VoyageContent::DEFAULT_FORM);
  p["owned_forms"] = std::move(forms);

  Json gear = _known_list(key_of("owned_gear"), _gear);
  if (!list_has(gear, VoyageContent::NO_GEAR)) gear.insert(gear.begin(), std::string(VoyageContent::NO_GEAR));
  const std::string selected_gear = text(file, "selected_gear", VoyageContent::NO_GEAR);
  p["selected_gear"] = list_has(gear, selected_gear) ? selected_gear : std::string(VoyageContent::NO_GEAR);

  const std::string difficulty = text(file, "difficulty", VoyageContent::DEFAULT_DIFFICULTY);
  p["difficulty"] = _difficulties.contains(difficulty) ? difficulty : std::string(VoyageContent::DEFAULT_DIFFICULTY);

  if (const Json& upgrades = key_of("upgrades"); upgrades.is_object()) {
    for (const UpgradeRow& track : VoyageContent::upgrades()) {
      if (const Json* v = engine::find_key(upgrades, track.id)) {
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
    stats["treasures"] = _eligible_treasures(_known_list(list("treasures"), _treasures), stats["bosses"]);
  }

  for (const Json& boss_id : stats["bosses"]) {
    const BossRow boss = DepthsContent::boss(boss_id.get<std::string>());
    if (!boss.gear.empty() && _gear.contains(boss.gear) && !list_has(gear, boss.gear)) gear.push_back(boss.gear);
  }
  p["owned_gear"] = std::move(gear);

  if (stats["score"].get<int64_t>() < p["best_score"].get<int64_t>()) stats["score"] = p["best_score"];

  if (const Json& claims = key_of("mission_claims"); claims.is_array()) {
    for (const std::string& id : _missions.ids) {
      if (!list_has(claims, id)) break;
      p["mission_claims"].push_back(id);
    }
  }

  p["records"] = _read_records(key_of("records"));
  _read_receipts(key_of("receipts"), key_of("receipt_order"), p);

  if (Json* retired = parsed->contains("retired_receipts") ? &(*parsed)["retired_receipts"] : nullptr;
      retired && retired->is_array()) {
    // Up to 8192 tokens: keyed by their 96 bits, sorted once to find repeats,
    // and moved (not copied) into the profile.
    struct Token {
      uint64_t high;
      uint32_t low;
      uint32_t index;
    };
    std::vector<Token> tokens;
    tokens.reserve(std::min(retired->size(), MAX_RETIRED_RECEIPTS));
    const size_t start = retired->size() > MAX_RETIRED_RECEIPTS ? retired->size() - MAX_RETIRED_RECEIPTS : 0;
    for (size_t i = start; i < retired->size(); ++i) {
      const Json& entry = (*retired)[i];
      if (!entry.is_string()) continue;
      const std::string& token = entry.get_ref<const std::string&>();
      if (token.size() != 24) continue;
      static const std::array<uint8_t, 256> HEX_VALUE = [] {
        std::array<uint8_t, 256> table{};
        table.fill(0xFF);
        for (int d = 0; d < 10; ++d) table[static_cast<size_t>('0' + d)] = static_cast<uint8_t>(d);
        for (int d = 0; d < 6; ++d) {
          table[static_cast<size_t>('a' + d)] = static_cast<uint8_t>(10 + d);
          table[static_cast<size_t>('A' + d)] = static_cast<uint8_t>(10 + d);
        }
        return table;
      }();
      uint64_t high = 0;
      uint64_t low = 0;
      uint8_t seen_bits = 0;
      for (size_t c = 0; c < 16; ++c) {
        const uint8_t digit = HEX_VALUE[static_cast<unsigned char>(token[c])];
        seen_bits |= digit;
        high = high << 4 | (digit & 0xF);
      }
      for (size_t c = 16; c < 24; ++c) {
        const uint8_t digit = HEX_VALUE[static_cast<unsigned char>(token[c])];
        seen_bits |= digit;
        low = low << 4 | (digit & 0xF);
      }
      if (seen_bits <= 0xF) tokens.push_back({high, static_cast<uint32_t>(low), static_cast<uint32_t>(i)});
    }
    std::vector<Token> sorted = tokens;
    std::sort(sorted.begin(), sorted.end(), [](const Token& a, const Token& b) {
      if (a.high != b.high) return a.high < b.high;
      if (a.low != b.low) return a.low < b.low;
      return a.index < b.index;
    });
    std::vector<char> repeat(retired->size(), 0);
    for (size_t i = 1; i < sorted.size(); ++i) {
      if (sorted[i].high == sorted[i - 1].high && sorted[i].low == sorted[i - 1].low) repeat[sorted[i].index] = 1;
    }
    Json& kept = p["retired_receipts"];
    kept.get_ref<Json::array_t&>().reserve(tokens.size());
    for (const Token& token : tokens) {
      if (repeat[token.index]) continue;
      // Tokens are lower-case digests; an upper-case copy names the same receipt.
      std::string& text_token = (*retired)[token.index].get_ref<std::string&>();
      for (char& ch : text_token) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      kept.push_back(std::move(text_token));
    }
  }

  Json run = _read_run(*run_raw, false);
  if (run.empty() && !run_raw->empty()) out.run_invalid = true;
  p["run"] = std::move(run);

  if (const Json& legacy = key_of("legacy_run"); legacy.is_object()) p["legacy_run"] = legacy;
  p["last_bank"] = _read_last_bank(key_of("last_bank"));
  p["last_result"] = _read_last_result(key_of("last_result"));

  out.profile = std::move(p);
  return out;
}

// ---- loading ---------------------------------------------------------------------

void VoyageSave::reload() {
  state = _defaults();
  ++_retired_generation;
  _pending_run = Json::object();
  last_error.clear();
  _verified_file.clear();
  _written_id = {};

  ReadProfile main = _read(file_path());
  ReadProfile chosen;
  if (!main.found) {
    chosen = _read(backup_path());
  } else {
    chosen = std::move(main);
    if (chosen.run_invalid) {
      ReadProfile backup = _read(backup_path());
      if (backup.found && non_empty_object(backup.profile["run"])) {
        chosen.profile["run"] = std::move(backup.profile["run"]);
        last_error = std::string(RECOVERED_RUN_MESSAGE);
      }
    } else if (!chosen.migrated) {
      _verified_file = std::move(chosen.bytes);
    }
  }

  if (!chosen.found) {
    last_error = _set_aside_unusable();
    return;
  }
  state = std::move(chosen.profile);
  if (non_empty_object(state["run"])) _pending_run = state["run"];
  if (chosen.migrated) write();  // a failed write leaves its reason in last_error
}

void VoyageSave::_cloud_save_reload_profile() { reload(); }

std::string VoyageSave::_set_aside_unusable() {
  engine::FileSystem& fs = engine::file_system();
  const std::time_t now = _seams.wall_clock ? _seams.wall_clock() : std::time(nullptr);
  const std::string stamp = date_stamp(now);
  std::vector<std::string> kept;
  std::vector<std::string> stuck;
  const std::pair<std::string, std::string_view> files[] = {{file_path(), "tavrik_coastal_voyage"},
                                                            {backup_path(), "tavrik_coastal_voyage.backup"}};
  for (const auto& [path, stem] : files) {
    if (!fs.exists(path)) continue;
    std::string target;
    for (int n = 1; n < 100; ++n) {
      std::string name = std::string(stem) + ".unreadable-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".json";
      std::string candidate = engine::UserData::path(name);
      if (!fs.exists(candidate)) {
        target = std::move(candidate);
        break;
      }
    }
    if (!target.empty() && fs.rename(path, target)) {
      kept.push_back(target);
    } else {
      stuck.push_back(path);
    }
  }
  if (kept.empty() && stuck.empty()) return "";
  fs.sync_folder(engine::UserData::folder());
  std::string message = "Your saved voyage could not be read, so a new profile was started.";
  if (!kept.empty()) {
    message += kept.size() == 1 ? " The unreadable file was kept as " : " The unreadable files were kept as ";
    message += kept[0];
    if (kept.size() > 1) message += " and " + kept[1];
    message += ".";
  }
  if (!stuck.empty()) {
    message += " Copy ";
    message += stuck[0];
    if (stuck.size() > 1) message += " and " + stuck[1];
    message += " somewhere safe: it could not be set aside and the next save replaces it.";
  }
  return message;
}

// ---- writing -----------------------------------------------------------------------

std::string VoyageSave::file_text(const Json& value) {
  std::string out;
  out.reserve(1u << 16);
  emit(value, out);
  return out;
}

void VoyageSave::_restore(Json copy) {
  state = std::move(copy);
  ++_retired_generation;
}

VoyageSave::ListStamp VoyageSave::_retired_stamp(const Json& list) const {
  ListStamp stamp;
  const auto* items = list.get_ptr<const Json::array_t*>();
  if (!items || items->empty() || !items->front().is_string() || !items->back().is_string()) return stamp;
  stamp.valid = true;
  stamp.generation = _retired_generation;
  stamp.items = items;
  stamp.size = items->size();
  stamp.first = items->front().get<std::string>();
  stamp.last = items->back().get<std::string>();
  return stamp;
}

std::string VoyageSave::_state_text() {
  // Most of a large profile (the retired tokens, old receipts) is the same at
  // every autosave: its text is kept per top-level key and reused while the
  // value compares equal, which costs far less than writing it out again.
  if (!state.is_object()) return file_text(state);
  const auto& members = state.get_ref<const Json::object_t&>();
  std::vector<const Json::object_t::value_type*> sorted;
  sorted.reserve(members.size());
  for (const auto& member : members) sorted.push_back(&member);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  // Built in the buffer of the text before last, so its pages are reused.
  std::string out = std::move(_text_buffer);
  out.clear();
  out.reserve(_text_memo_size + 256);
  out += '{';
  std::vector<TextMemo> memo;
  memo.reserve(sorted.size());
  for (const auto* member : sorted) {
    if (out.size() > 1) out += ',';
    emit_string(member->first, out);
    out += ':';
    auto found = std::find_if(_text_memo.begin(), _text_memo.end(),
                              [&](const TextMemo& m) { return m.key == member->first; });
    const bool retired = member->first == "retired_receipts";
    const ListStamp stamp = retired ? _retired_stamp(member->second) : ListStamp{};
    if (found != _text_memo.end() &&
        ((retired && stamp.valid && stamp == found->stamp) || matches_image(member->second, found->image))) {
      out += found->text;
      found->stamp = stamp;
      memo.push_back(std::move(*found));
      continue;
    }
    TextMemo fresh{member->first, {}, {}, stamp};
    put_image(member->second, fresh.image);
    emit(member->second, fresh.text);
    out += fresh.text;
    memo.push_back(std::move(fresh));
  }
  out += '}';
  _text_memo = std::move(memo);
  _text_memo_size = out.size();
  return out;
}

bool VoyageSave::write() {
  last_error.clear();
  std::string content = _state_text();
  if (content.size() > READ_LIMIT) {
    // The next start could not read it back: keep the old file.
    last_error = std::string(TOO_LARGE_MESSAGE);
    return false;
  }
  engine::FileSystem& fs = engine::file_system();
  const std::string file = file_path();
  const std::string temp = temp_path();

  engine::FsOpenResult opened = fs.open_write(temp);
  if (!opened && !fs.is_folder(engine::UserData::folder()) && engine::UserData::ensure_folder()) {
    opened = fs.open_write(temp);  // the first save makes the folder
  }
  if (!opened) {
    last_error = std::string(OPEN_FAILED_MESSAGE);
    return false;
  }
  engine::FsResult step = fs.write(opened.handle, content);
  if (step) step = fs.flush(opened.handle);  // on the disk before it can replace the save
  engine::FsResult closed = fs.close(opened.handle);
  if (!step || !closed) {
    last_error = std::string(WRITE_FAILED_MESSAGE);
    return false;
  }

  // The backup is prepared before the save is replaced and put in place just
  // after, so a failure at any step leaves both files as they were and the
  // two names never share one file once the write returns.
  const std::string backup = backup_path();
  const std::string backup_temp = backup + std::string(TEMP_SUFFIX);
  bool backup_ready = false;
  const engine::FsFileId current_id = fs.file_id(file);
  if (current_id.ok || fs.exists(file)) {
    // The file this profile wrote last was checked before it was written: when
    // the name still leads to that same unchanged file, it is not read again.
    const bool ours = !_verified_file.empty() && current_id == _written_id;
    engine::FsReadResult current;
    bool good = ours;
    if (!ours) {
      current = fs.read_file(file, READ_LIMIT);
      if (current.ok) {
        good = !_verified_file.empty() && current.data == _verified_file;
        if (!good) {
          ReadProfile checked = _read_text(current.data);
          good = checked.found && !checked.run_invalid;
        }
      }
    }
    if (good) {
      // The backup becomes a second name of the checked file: nothing is
      // copied, and the file's data is on the disk since it was written.
      backup_ready = fs.link(file, backup_temp).ok;
      if (!backup_ready && fs.exists(backup_temp)) {
        // Left by an interrupted write, it would block the link.
        fs.remove(backup_temp);
        backup_ready = fs.link(file, backup_temp).ok;
      }
      if (!backup_ready) {
        // Where links are not to be had, exactly the checked bytes go through
        // the backup's own temporary file: never half a backup, never an
        // unchecked one.
        const std::string_view bytes = ours ? std::string_view(_verified_file) : std::string_view(current.data);
        engine::FsOpenResult b = fs.open_write(backup_temp);
        bool ok = b.ok;
        if (ok) {
          engine::FsResult wrote = fs.write(b.handle, bytes);
          if (wrote) wrote = fs.flush(b.handle);
          engine::FsResult b_closed = fs.close(b.handle);
          ok = wrote.ok && b_closed.ok;
        }
        if (!ok) {
          if (b.ok) fs.remove(backup_temp);
          last_error = std::string(BACKUP_FAILED_MESSAGE);
          return false;
        }
        backup_ready = true;
      }
    }
  }

  if (!fs.rename(temp, file)) {
    if (backup_ready) fs.remove(backup_temp);
    last_error = std::string(REPLACE_FAILED_MESSAGE);
    return false;
  }
  // The voyage is saved now. A backup that cannot be put in place keeps the
  // older good copy it held, which is no reason to undo the save.
  if (backup_ready && !fs.rename(backup_temp, backup)) fs.remove(backup_temp);
  // Makes the renames durable. The new file is in place either way, so a
  // folder that refuses to sync does not turn the save into a failure.
  fs.sync_folder(engine::parent_folder(file));
  _written_id = fs.file_id(file);
  _text_buffer = std::move(_verified_file);
  _verified_file = std::move(content);
  last_error.clear();
  return true;
}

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
    ok = _seams.random_fill ? _seams.random_fill(bytes, sizeof bytes) : engine::crypto::random_fill(bytes, sizeof bytes);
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
  Json out = raw;
  if (!out.is_object()) return out;
  Json base = non_empty_object(_pending_run) ? _pending_run : state["run"];
  if (!non_empty_object(base) && !out.contains("run_id")) base = begin_run();
  if (!base.is_object()) return out;
  for (std::string_view key : {"run_id", "shark_id", "difficulty", "loadout"}) {
    const std::string k(key);
    if (!out.contains(k) && base.contains(k)) out[k] = base[k];
  }
  return out;
}

std::string VoyageSave::_read_tracked_target(const Json& raw) const {
  if (!raw.is_string()) return "";
  const std::string& token = raw.get_ref<const std::string&>();
  if (engine::text::starts_with(token, "boss:") && _bosses.contains(std::string_view(token).substr(5))) return token;
  if (engine::text::starts_with(token, "treasure:") && _treasures.contains(std::string_view(token).substr(9))) {
    return token;
  }
  return "";
}

std::optional<Json> VoyageSave::_read_loadout(const Json& raw, std::string_view form_id,
                                              std::string_view difficulty) const {
  Json account = Json::object();
  account["selected_form"] = std::string(form_id);
  account["difficulty"] = std::string(difficulty);
  Json rebuilt = VoyageContent::build_loadout(account);
  if (!raw.is_object()) return std::nullopt;
  for (std::string_view key : VoyageContent::MULTIPLIER_KEYS) {
    if (const Json* v = engine::find_key(raw, key)) {
      if (!_number(*v, 0.1, 3.0)) return std::nullopt;
      rebuilt[std::string(key)] = *engine::as_number(*v);
    }
  }
  if (const Json* v = engine::find_key(raw, VoyageContent::STARTING_GROWTH_KEY)) {
    if (!_number(*v, 0.0, 1000.0)) return std::nullopt;
    rebuilt[std::string(VoyageContent::STARTING_GROWTH_KEY)] = *engine::as_number(*v);
  }
  if (const Json* g = engine::find_key(raw, "gear_id"); g && g->is_string() && _gear.contains(g->get_ref<const std::string&>())) {
    rebuilt["gear_id"] = *g;
  }
  return rebuilt;
}

Json VoyageSave::_read_viewers(const Json& raw) const {
  Json out = Json::array();
  if (!raw.is_array()) return out;
  std::unordered_set<std::string> keys;
  int64_t accepted = 0;
  size_t walked = 0;
  for (const Json& entry : raw) {
    if (walked++ >= 64) break;
    if (!entry.is_object()) continue;
    const Json* key_raw = engine::find_key(entry, "key");
    const Json* species_raw = engine::find_key(entry, "species");
    if (!key_raw || !key_raw->is_string() || !species_raw || !species_raw->is_string()) continue;
    std::string key = engine::text::left(key_raw->get_ref<const std::string&>(), 64);
    if (key.empty() || keys.count(key)) continue;
    const std::string& species = species_raw->get_ref<const std::string&>();
    if (!_species.contains(species)) continue;
    keys.insert(key);

    Json positions = Json::array();
    if (const Json* list = engine::find_key(entry, "positions"); list && list->is_array()) {
      size_t seen = 0;
      for (const Json& p : *list) {
        if (seen++ >= 80 || accepted >= 80) break;
        if (!p.is_array() || p.size() != 2 || !_number(p[0], -100000.0, 100000.0) ||
            !_number(p[1], -100000.0, 100000.0)) {
          continue;
        }
        positions.push_back(Json::array({*engine::as_number(p[0]), *engine::as_number(p[1])}));
        ++accepted;
      }
    }
    Json row = Json::object();
    row["key"] = key;
    const Json* name = engine::find_key(entry, "name");
    row["name"] = engine::text::left(name && name->is_string() ? name->get_ref<const std::string&>() : key, 25);
    row["species"] = species;
    row["alive"] = static_cast<int64_t>(positions.size());
    row["school"] = engine::whole_or(entry, "school", 0, 0, MAXV);
    row["generation"] = engine::whole_or(entry, "generation", 1, 1, 1000000);
    row["positions"] = std::move(positions);
    out.push_back(std::move(row));
  }
  return out;
}

Json VoyageSave::_read_run(const Json& raw, bool legacy) {
  const Json empty = Json::object();
  if (!non_empty_object(raw)) return empty;
  std::optional<Json> metrics = _read_metrics(raw);
  if (!metrics) return empty;

  const Json* position = engine::find_key(raw, "position");
  if (!position || !position->is_array() || position->size() != 2 || !_number((*position)[0], -100000.0, 100000.0) ||
      !_number((*position)[1], -100000.0, 100000.0)) {
    return empty;
  }
  const Json* heading = engine::find_key(raw, "heading");
  const Json* health = engine::find_key(raw, "health");
  const Json* energy = engine::find_key(raw, "energy");
  const Json* growth = engine::find_key(raw, "growth");
  if (!heading || !_number(*heading, -100000.0, 100000.0) || !health || !_number(*health, 0.0, 100.0) || !energy ||
      !_number(*energy, 0.0, 100.0) || !growth || !_number(*growth, 0.0, 1000000.0)) {
    return empty;
  }

  std::string run_id = text(raw, "run_id", "");
  if (legacy && !_valid_id_text(run_id)) run_id = _new_id();
  if (!_valid_id_text(run_id)) return empty;

  std::string shark_id(VoyageContent::DEFAULT_FORM);
  if (const Json* v = engine::find_key(raw, "shark_id")) {
    if (!v->is_string() || !_forms.contains(v->get_ref<const std::string&>())) return empty;
    shark_id = v->get<std::string>();
  }
  std::string difficulty(VoyageContent::DEFAULT_DIFFICULTY);
  if (const Json* v = engine::find_key(raw, "difficulty")) {
    if (!v->is_string() || !_difficulties.contains(v->get_ref<const std::string&>())) return empty;
    difficulty = v->get<std::string>();
  }

  Json out = std::move(*metrics);
  out["run_id"] = run_id;
  out["shark_id"] = shark_id;
  out["difficulty"] = difficulty;
  double x = *engine::as_number((*position)[0]);
  double y = *engine::as_number((*position)[1]);
  if (_coast_usable) {
    // Without a width from the coast data the far end is unknown: hold only the near end.
    x = _has_width ? engine::clampd(x, 1.0, _width - 1.0) : (x < 1.0 ? 1.0 : x);
    y = engine::clampd(y, _floor + 0.5, _ceiling - 0.5);
  }
  out["position"] = Json::array({x, y});

  Json velocity = Json::array({0.0, 0.0});
  if (const Json* v = engine::find_key(raw, "velocity")) {
    if (!v->is_array() || v->size() != 2 || !_number((*v)[0], -150.0, 150.0) || !_number((*v)[1], -150.0, 150.0)) {
      return empty;
    }
    velocity = Json::array({*engine::as_number((*v)[0]), *engine::as_number((*v)[1])});
  }
  out["velocity"] = std::move(velocity);

  std::string medium = text(raw, "medium", "water");
  if (std::find(std::begin(MEDIA), std::end(MEDIA), medium) == std::end(MEDIA)) medium = "water";
  out["medium"] = medium;

  for (const MotionKey& motion : MOTION_KEYS) {
    const std::string key(motion.key);
    if (const Json* v = engine::find_key(raw, motion.key)) {
      if (!_number(*v, 0.0, motion.maximum)) return empty;
      out[key] = *engine::as_number(*v);
    } else if (motion.key == "air_time") {
      out[key] = 0.0;
    }
  }

  out["heading"] = engine::wrap_angle(*engine::as_number(*heading));
  out["health"] = *engine::as_number(*health);
  out["energy"] = *engine::as_number(*energy);
  out["growth"] = *engine::as_number(*growth);

  struct Meter {
    std::string_view key;
    double maximum;
    std::optional<double> missing;
  };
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
      out[std::string(meter.key)] = *engine::as_number(*v);
    } else if (meter.missing) {
      out[std::string(meter.key)] = *meter.missing;
    }
  }
  for (auto [key, missing] : {std::pair<std::string_view, int64_t>{"combo", 1}, {"combo_chain", 0}}) {
    int64_t value = missing;
    if (const Json* v = engine::find_key(raw, key)) {
      auto w = engine::as_whole(*v, 0, MAXV);
      if (!w) return empty;
      value = *w;
    }
    out[std::string(key)] = value;
  }

  static const Json none = Json();
  auto key_of = [&](std::string_view key) -> const Json& {
    const Json* v = engine::find_key(raw, key);
    return v ? *v : none;
  };
  out["seen"] = _known_list(key_of("seen"), _species);
  out["site_sightings"] = _known_list(key_of("site_sightings"), _sites);
  out["boss_seen"] = _known_list(key_of("boss_seen"), _bosses);
  out["treasure_seen"] = _known_list(key_of("treasure_seen"), _treasures);
  out["tracked_target"] = _read_tracked_target(key_of("tracked_target"));
  out["viewer_schools"] = _read_viewers(key_of("viewer_schools"));

  std::optional<Json> lo;
  if (const Json* v = engine::find_key(raw, "loadout")) {
    lo = _read_loadout(*v, shark_id, difficulty);
  } else {
    Json account = Json::object();
    account["selected_form"] = shark_id;
    account["difficulty"] = difficulty;
    lo = VoyageContent::build_loadout(account);
  }
  if (!lo) return empty;
  out["loadout"] = std::move(*lo);
  return out;
}

// ---- banking -----------------------------------------------------------------------

std::string VoyageSave::retired_token(std::string_view receipt_id) {
  return engine::crypto::sha256_hex(receipt_id).substr(0, 24);
}

bool VoyageSave::_retired(std::string_view receipt_id) const {
  const Json* tokens = engine::find_key(state, "retired_receipts");
  if (!tokens || !tokens->is_array() || tokens->empty()) return false;
  return list_has(*tokens, retired_token(receipt_id));
}

int64_t VoyageSave::run_rewards(std::string_view run_id) const {
  const Json* receipts = engine::find_key(state, "receipts");
  if (!receipts || !receipts->is_object()) return 0;
  if (const Json* r = engine::find_key(*receipts, run_id)) return whole(*r, "earned", 0);
  if (const Json* r = engine::find_key(*receipts, "crew:" + std::string(run_id))) return whole(*r, "earned", 0);
  return 0;
}

void VoyageSave::_set_last_bank(const BankResult& result) { state["last_bank"] = result.to_json(); }

double VoyageSave::_mission_progress(const Json& totals, std::string_view metric) const {
  const Json* v = engine::find_key(totals, metric);
  if (!v) return 0.0;
  for (std::string_view key : METRIC_LIST_KEYS) {
    if (metric == key) return v->is_array() ? static_cast<double>(v->size()) : 0.0;
  }
  return engine::as_number(*v).value_or(0.0);
}

std::vector<std::string> VoyageSave::_claim_missions(int64_t& reward) {
  std::vector<std::string> claimed_now;
  Json& claims = ensure_array(state, "mission_claims");
  const Json& totals = state["stats"];
  for (const MissionRow& mission : VoyageContent::missions()) {
    if (list_has(claims, mission.id)) continue;
    bool blocked = false;
    for (const std::string& before : mission.requires_ids) {
      if (!list_has(claims, before)) blocked = true;
    }
    if (blocked || _mission_progress(totals, mission.metric) < static_cast<double>(mission.target)) break;
    claims.push_back(mission.id);
    reward = cap_add(reward, mission.reward);
    claimed_now.push_back(mission.id);
  }
  return claimed_now;
}

void VoyageSave::_prune_receipts() {
  Json& order = ensure_array(state, "receipt_order");
  Json& receipts = ensure_object(state, "receipts");
  Json& tokens = ensure_array(state, "retired_receipts");
  const std::string saved_id = text(state["run"], "run_id", "");
  const std::string pending_id = text(_pending_run, "run_id", "");
  while (order.size() > MAX_RECEIPTS) {
    size_t victim = order.size();
    for (size_t i = 0; i < order.size(); ++i) {
      const std::string& id = order[i].get_ref<const std::string&>();
      if ((saved_id.empty() || id != saved_id) && (pending_id.empty() || id != pending_id)) {
        victim = i;
        break;
      }
    }
    if (victim == order.size()) return;
    const std::string id = order[victim].get<std::string>();
    const std::string token = retired_token(id);
    if (!list_has(tokens, token)) {
      tokens.push_back(token);
      if (tokens.size() > MAX_RETIRED_RECEIPTS) tokens.erase(tokens.begin());
      ++_retired_generation;
    }
    receipts.erase(id);
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(victim));
  }
}

BankResult VoyageSave::_apply_bank(const std::string& receipt_id, const Json& metrics, const std::string& difficulty) {
  BankResult result;
  result.ok = true;
  result.coins = whole(state, "coins", 0);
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
    receipt = receipts[receipt_id];
  }
  if (engine::bool_or(receipt, "ended", false)) {
    result.run_earned = whole(receipt, "earned", 0);
    result.message = std::string(ENDED_MESSAGE);
    return result;
  }

  Json& stats = ensure_object(state, "stats");
  const Json previous = receipt["metrics"].is_object() ? receipt["metrics"] : _empty_metrics();

  // Merge: each measure keeps its best, each list gains what it lacked.
  Json merged = previous;
  for (std::string_view key : METRIC_WHOLE_KEYS) {
    const std::string k(key);
    merged[k] = std::max(whole(previous, key, key == "combo_peak" ? 1 : 0), whole(metrics, key, whole(previous, key, 0)));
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
  const bool takes_part = elapsed >= 15.0 && (meals >= 1 || !merged["pearls"].empty() || !merged["sites"].empty() ||
                                               !merged["bosses"].empty() || !merged["treasures"].empty());
  if (takes_part) {
    const int64_t base = whole(merged, "score", 0) / 180 + meals / 8 + (whole(merged, "predators", 0) / 2) * 3 +
                         static_cast<int64_t>(std::floor(elapsed / 90.0)) * 2;
    const DifficultyRow row = VoyageContent::difficulty(difficulty).value_or(DifficultyRow{});
    // The factors are whole percents: work in integers so 35 x 1.25 is 43, not 43.74999.
    const int64_t factor = std::llround(row.reward_multiplier * 10000.0);
    int64_t cumulative = base * factor / 10000;  // base stays below 4e9: no overflow
    if (cumulative > MAXV) cumulative = MAXV;
    const int64_t base_paid = whole(receipt, "base_paid", 0);
    if (cumulative > base_paid) {
      paid = cap_add(paid, cumulative - base_paid);
      receipt["base_paid"] = cumulative;
    }
    if (!engine::bool_or(receipt, "counted", false)) {
      receipt["counted"] = true;
      counted_now = true;
      stats["voyages"] = cap_add(whole(stats, "voyages", 0), 1);
    }
  }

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
      if (list_has(account, id) || account.size() >= LIST_LIMIT) continue;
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
  if (counted_now) record["voyages"] = cap_add(whole(record, "voyages", 0), 1);

  Json kept = merged;
  kept["visited"] = Json::array();
  kept["pearls"] = Json::array();
  kept["sites"] = Json::array();
  receipt["metrics"] = std::move(kept);
  receipt["earned"] = cap_add(whole(receipt, "earned", 0), paid);
  receipt["difficulty"] = difficulty;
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
  _set_last_bank(result);
  return result;
}

bool VoyageSave::store_run(const Json& raw) {
  const Json pending_before = _pending_run;
  Json checked = _read_run(_prepare_run(raw));
  if (checked.empty()) {
    _pending_run = pending_before;
    last_error = std::string(SNAPSHOT_INCOMPLETE_MESSAGE);
    return false;
  }
  const std::string run_id = checked["run_id"].get<std::string>();
  const Json* receipt = engine::find_key(state["receipts"], run_id);
  if ((receipt && engine::bool_or(*receipt, "ended", false)) || _retired(run_id)) {
    _pending_run = pending_before;
    last_error = std::string(VOYAGE_ENDED_MESSAGE);
    return false;
  }
  Json copy = state;
  state["run"] = checked;
  const std::optional<Json> metrics = _read_metrics(checked);
  _apply_bank(run_id, *metrics, checked["difficulty"].get<std::string>());
  if (!write()) {
    _restore(std::move(copy));
    _pending_run = pending_before;
    return false;
  }
  _pending_run = std::move(checked);
  return true;
}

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
  source["score"] = std::max(own_score, given);

  const Json pending_before = _pending_run;
  source = _prepare_run(source);
  std::optional<Json> metrics = _read_metrics(source);
  const Json* id = engine::find_key(source, "run_id");
  std::string difficulty(VoyageContent::DEFAULT_DIFFICULTY);
  bool difficulty_ok = true;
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
  if (!non_empty_object(saved) || text(saved, "run_id", "") == run_id) state["run"] = Json::object();
  if (!write()) {
    _restore(std::move(copy));
    _pending_run = pending_before;
    return false;
  }
  if (text(_pending_run, "run_id", "") == run_id) _pending_run = Json::object();
  return true;
}

BankResult VoyageSave::bank_crew(std::string_view run_id, const Json& raw_metrics) {
  std::optional<Json> metrics = _read_metrics(raw_metrics);
  if (!_valid_id_text(run_id) || !metrics) return BankResult::refused(std::string(CREW_INVALID_MESSAGE));
  Json copy = state;
  BankResult result = _apply_bank("crew:" + std::string(run_id), *metrics, std::string(VoyageContent::DEFAULT_DIFFICULTY));
  if (!write()) {
    _restore(std::move(copy));
    return BankResult::refused(last_error);
  }
  return result;
}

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

// ---- den commands and statuses --------------------------------------------------

ActionResult VoyageSave::_commit(Json copy, std::string message) {
  if (!write()) {
    _restore(std::move(copy));
    return ActionResult::failure(last_error);
  }
  return ActionResult::success(std::move(message));
}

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

  std::vector<std::string> unmet;
  const auto claimed = static_cast<int64_t>(field(state, "mission_claims").size());
  if (claimed < row->missions_required) {
    unmet.push_back(fill("Complete %d missions (%d/%d).",
                         {num_text(row->missions_required), num_text(claimed), num_text(row->missions_required)}));
  }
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
    unmet.push_back(fill("Recover %d expedition treasures (%d/%d).",
                         {num_text(*row->treasures_required), num_text(treasures), num_text(*row->treasures_required)}));
  }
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
  status.level = engine::clampi(whole(field(state, "upgrades"), row->id, 0), 0, row->max_level);
  status.maxed = status.level >= row->max_level;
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
  status.unlocked = status.owned || !needs_boss || list_has(field(field(state, "stats"), "bosses"), *row->requires_boss);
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
  state["coins"] = whole(state, "coins", 0) - status.cost;
  ensure_array(state, "owned_forms").push_back(status.id);
  state["selected_form"] = status.id;
  return _commit(std::move(copy), fill("%s purchased and selected.", {status.row["name"].get<std::string>()}));
}

ActionResult VoyageSave::select_form(std::string_view id) {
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
constexpr CommandEntry COMMANDS[] = {
    {"select_form", &VoyageSave::select_form},       {"purchase_form", &VoyageSave::purchase_form},
    {"purchase_upgrade", &VoyageSave::purchase_upgrade}, {"equip_gear", &VoyageSave::equip_gear},
    {"purchase_gear", &VoyageSave::purchase_gear},   {"set_difficulty", &VoyageSave::set_difficulty}};

}  // namespace

const std::vector<std::string_view>& VoyageSave::command_names() {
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
  Json totals = field(state, "stats");
  if (non_empty_object(raw)) {
    // The identity a hunt's record lacks comes from the voyage in progress. A
    // status query never begins a voyage: a record without any id has no
    // receipt to compare with, so it counts in full.
    std::string run_id = text(raw, "run_id", "");
    if (!raw.contains("run_id")) {
      const Json& base = non_empty_object(_pending_run) ? _pending_run : field(state, "run");
      run_id = text(base, "run_id", "");
    }
    if (std::optional<Json> live = _read_metrics(raw)) {
      const bool crew = engine::bool_or(raw, "crew", false);
      const std::string receipt_id = crew ? "crew:" + run_id : run_id;
      Json previous = _empty_metrics();
      if (!run_id.empty()) {
        if (const Json* receipt = engine::find_key(field(state, "receipts"), receipt_id)) {
          if (const Json* m = engine::find_key(*receipt, "metrics"); m && m->is_object()) previous = *m;
        }
      }
      for (std::string_view key : {"meals", "predators", "frenzies"}) {
        const int64_t gain = whole(*live, key, 0) - whole(previous, key, 0);
        if (gain > 0) totals[std::string(key)] = cap_add(whole(totals, key, 0), gain);
      }
      if (whole(*live, "score", 0) > whole(totals, "score", 0)) totals["score"] = whole(*live, "score", 0);
      if (real(*live, "elapsed", 0.0) > real(totals, "survive", 0.0)) totals["survive"] = real(*live, "elapsed", 0.0);
      for (std::string_view key : METRIC_LIST_KEYS) {
        Json& list = ensure_array(totals, std::string(key));
        for (const Json& id : (*live)[std::string(key)]) {
          if (!list_has(list, id.get_ref<const std::string&>())) list.push_back(id);
        }
      }
    }
  }

  std::vector<MissionStatusRow> rows;
  const Json& claims = field(state, "mission_claims");
  bool active_taken = false;
  for (const MissionRow& mission : VoyageContent::missions()) {
    MissionStatusRow row;
    row.id = mission.id;
    row.title = mission.title;
    row.description = mission.description;
    row.metric = mission.metric;
    row.target = mission.target;
    row.reward = mission.reward;
    row.requires_ids = mission.requires_ids;
    row.progress = std::min(static_cast<double>(mission.target), _mission_progress(totals, mission.metric));
    row.claimed = list_has(claims, mission.id);
    row.complete = row.claimed || row.progress >= static_cast<double>(mission.target);
    if (!row.claimed && !active_taken) {
      row.active = true;
      active_taken = true;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

MissionStatusRow VoyageSave::current_mission(const Json& raw) const {
  for (MissionStatusRow& row : mission_status(raw)) {
    if (row.active) return row;
  }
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
