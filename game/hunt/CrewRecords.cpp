/*
 * Turns crew records into JSON and back, and holds the checks used on received values. Writing has
 * two routes with the same keys: to_json builds a value tree, while write sends text through
 * JsonText, which collects small pieces in a fixed stage and places commas itself. Reading goes
 * through from_json, which refuses a value only when its basic shape is wrong and otherwise pulls
 * each field into its range with the helpers in crew. A key changed in one of the three must be
 * changed in the others.
 */
#include "game/hunt/CrewRecords.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "game/hunt/CrewSnapshot.h"

namespace tavrik {

using engine::Json;

namespace crew {

// A missing or unreadable value takes the fallback, which is clamped too. With the range 0 to 5, a
// received 7.5 becomes 5.
double held_number(const Json& object, std::string_view key, double fallback, double lo, double hi) {
  const Json* v = engine::find_key(object, key);
  const std::optional<double> n = v ? engine::as_number(*v) : std::nullopt;
  return engine::clampd(n ? *n : fallback, lo, hi);
}

// Fractions are cut toward zero, so 4.9 gives 4. The bounds pass through double and are exact only
// up to 2^53, so keep them within that.
int64_t held_whole(const Json& object, std::string_view key, int64_t fallback, int64_t lo, int64_t hi) {
  const Json* v = engine::find_key(object, key);
  const std::optional<double> n = v ? engine::as_number(*v) : std::nullopt;
  if (!n) return engine::clampi(fallback, lo, hi);
  // Held as a real first, so the conversion never leaves the integer range.
  return int64_t(std::trunc(engine::clampd(*n, double(lo), double(hi))));
}

bool flag(const Json& object, std::string_view key, bool fallback) {
  const Json* v = engine::find_key(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// Keeps the received order, drops unknown ids and repeats, and stops once as many ids are kept as
// are known. With a and b known, the list b, x, b, a gives b, a. An empty known list gives an
// empty result.
std::vector<std::string> known_ids(const Json* value, const std::vector<std::string>& known, size_t limit) {
  std::vector<std::string> out;
  if (!value || !value->is_array()) return out;
  for (const Json& item : *value) {
    if (out.size() >= limit || out.size() >= known.size()) break;
    if (!item.is_string()) continue;
    const std::string& id = item.get_ref<const std::string&>();
    bool is_known = false;
    for (const std::string& k : known) {
      if (k == id) {
        is_known = true;
        break;
      }
    }
    if (!is_known) continue;
    bool twice = false;
    for (const std::string& kept : out) {
      if (kept == id) {
        twice = true;
        break;
      }
    }
    if (!twice) out.push_back(id);
  }
  return out;
}

// Accepts 1 to 20 ASCII digits. Leading zeros pass and the numeric value is not checked, so two
// different texts can name the same number.
bool player_id_text(std::string_view text) {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Works in place through nested arrays and objects; integers, texts and flags stay as they are.
void replace_non_finite(Json& value) {
  if (value.is_number_float()) {
    if (!std::isfinite(value.get<double>())) value = 0.0;
  } else if (value.is_array() || value.is_object()) {
    for (Json& item : value) replace_non_finite(item);
  }
}

namespace {

// A character a JSON text carries as it is (printable ASCII but the quote and
// the backslash); anything else takes the engine's encoder.
bool plain_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x20 && u <= 0x7e && c != '"' && c != '\\';
}

}  // namespace

// Staged bytes reach the caller's string here at the latest, so that string must outlive the
// writer.
JsonText::~JsonText() { flush(); }

// Flushes first, so that whatever the caller appends comes after the text written so far.
std::string& JsonText::out() {
  flush();
  return out_;
}

void JsonText::flush() {
  out_.append(stage_, used_);
  used_ = 0;
}

// Makes room for most bytes plus a comma and returns where to write. Nothing counts until
// end_piece moves used_, so an abandoned piece leaves no trace. After a flush the stage is empty,
// which means most + 1 must not exceed its size.
inline char* JsonText::begin_piece(size_t most) {
  if (sizeof stage_ - used_ < most + 1) flush();
  char* p = stage_ + used_;
  if (need_comma_) *p++ = ',';
  return p;
}

inline void JsonText::end_piece(char* end) {
  used_ = size_t(end - stage_);
  need_comma_ = true;
  // A whole value is in the caller's text as soon as it is complete.
  if (depth_ == 0) flush();
}

JsonText& JsonText::opening(char bracket) {
  char* p = begin_piece(1);
  *p++ = bracket;
  // Does the work of end_piece by hand, because the first item after a bracket must not get a
  // comma and an opened value is not yet complete.
  used_ = size_t(p - stage_);
  need_comma_ = false;
  ++depth_;
  return *this;
}

JsonText& JsonText::closing(char bracket) {
  // Depth drops before end_piece looks at it, so the outermost bracket triggers the flush. The
  // comma flag is cleared first to avoid "[1,2,]", and end_piece sets it again for the next
  // sibling.
  if (depth_ > 0) --depth_;
  need_comma_ = false;
  char* p = begin_piece(1);
  *p++ = bracket;
  end_piece(p);
  return *this;
}

void JsonText::quoted(std::string_view value, std::string_view tail) {
  // Keys and ids are short: the comma, the quoted text and the tail are
  // staged while the characters are checked. The staged bytes count only
  // once the whole text was plain.
  if (value.size() + tail.size() + 2 <= SHORT_TEXT) {
    char* p = begin_piece(value.size() + tail.size() + 2);
    *p++ = '"';
    bool plain = true;
    for (const char c : value) {
      if (!plain_char(c)) {
        // Leaving here moves neither used_ nor the comma flag, so the path below starts as if
        // nothing had been staged.
        plain = false;
        break;
      }
      *p++ = c;
    }
    if (plain) {
      *p++ = '"';
      for (const char c : tail) *p++ = c;
      end_piece(p);
      return;
    }
  }
  // From here on the text goes straight into out_, so earlier staged bytes must be moved there
  // first to keep the order.
  flush();
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
  bool plain = true;
  for (const char c : value) {
    if (!plain_char(c)) {
      plain = false;
      break;
    }
  }
  if (!plain) {
    // Escapes, multi-byte characters and broken UTF-8 go through the engine's
    // encoder, so every text reads exactly as it would from a value tree.
    out_.append(engine::dump_json(Json(std::string(value))));
  } else {
    out_.push_back('"');
    out_.append(value);
    out_.push_back('"');
  }
  out_.append(tail);
}

JsonText& JsonText::begin_object() { return opening('{'); }

JsonText& JsonText::end_object() { return closing('}'); }

JsonText& JsonText::begin_array() { return opening('['); }

JsonText& JsonText::end_array() { return closing(']'); }

JsonText& JsonText::key(std::string_view name) {
  quoted(name, ":");
  // The value follows its colon directly; quoted had asked for a comma, which would give "key":,1.
  need_comma_ = false;
  return *this;
}

JsonText& JsonText::real(double value) {
  if (!std::isfinite(value)) value = 0.0;
  // Shortest text that reads back to the same double; plain or with an
  // exponent, whichever is shorter (both are JSON numbers).
  char* p = begin_piece(NUMBER_TEXT);
  // NUMBER_TEXT must hold the longest shortest-form double, 24 characters, as in
  // -2.2250738585072014e-308.
  end_piece(std::to_chars(p, p + NUMBER_TEXT, value).ptr);
  return *this;
}

JsonText& JsonText::rounded(double value) {
  // The rounding of CrewSnapshot::_q, written as fixed point: the decimal
  // with at most four places that names the rounded double, which for
  // magnitudes below 10^9 is its shortest round-trip text, without the
  // general shortest-text search.
  const double scaled = std::floor(value * 10000.0 + 0.5);
  // The negated test also catches NaN and infinity, which end up in real. Below the limit, n
  // converts to int64_t and can be negated without overflow.
  if (!(std::fabs(scaled) < 1.0e13)) return real(CrewSnapshot::_q(value));
  const auto n = static_cast<int64_t>(scaled);
  uint64_t u = n < 0 ? uint64_t(-n) : uint64_t(n);
  char* p = begin_piece(NUMBER_TEXT);
  // The sign is written on its own because the whole part can be zero: -0.5 has n = -5000, whose
  // whole part prints as 0.
  if (n < 0) *p++ = '-';
  p = std::to_chars(p, p + NUMBER_TEXT - 1, u / 10000).ptr;
  const auto fraction = static_cast<size_t>(u % 10000);
  if (fraction != 0) {
    static constexpr char PAIRS[] =
        "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
        "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
    // The four places by pairs, written whole; the count leaves out their
    // trailing zeros (a zero below 1000 implies zeros below 100 and 10).
    *p = '.';
    std::memcpy(p + 1, PAIRS + 2 * (fraction / 100), 2);
    std::memcpy(p + 3, PAIRS + 2 * (fraction % 100), 2);
    // For 0.05 the fraction is 500, written as 0500. It divides by 10 and by 100 but not by 1000,
    // so two places remain and the text is 0.05.
    const size_t count = 4 - size_t(fraction % 10 == 0) - size_t(fraction % 100 == 0) - size_t(fraction % 1000 == 0);
    p += 1 + count;
  }
  end_piece(p);
  return *this;
}

JsonText& JsonText::whole(int64_t value) {
  char* p = begin_piece(NUMBER_TEXT);
  end_piece(std::to_chars(p, p + NUMBER_TEXT, value).ptr);
  return *this;
}

// Copies the word without quotes or escapes, so it is meant for JSON literals, and the word must
// fit the stage.
JsonText& JsonText::bare(std::string_view word) {
  char* p = begin_piece(word.size());
  std::memcpy(p, word.data(), word.size());
  end_piece(p + word.size());
  return *this;
}

JsonText& JsonText::flag(bool value) { return bare(value ? "true" : "false"); }

JsonText& JsonText::text(std::string_view value) {
  quoted(value, {});
  return *this;
}

// Coordinates need no finite check here, since both number paths end up writing 0 instead of NaN
// or infinity.
JsonText& JsonText::point(engine::Vec2 p, bool round) {
  begin_array();
  if (round) {
    rounded(p.x).rounded(p.y);
  } else {
    real(p.x).real(p.y);
  }
  return end_array();
}

JsonText& JsonText::texts(const std::vector<std::string>& values) {
  begin_array();
  for (const std::string& v : values) text(v);
  return end_array();
}

// Writes a whole tree by calling itself for nested values. The round flag is passed down but
// changes only floating-point numbers; integers are written exactly.
JsonText& JsonText::value(const Json& value, bool round) {
  switch (value.type()) {
    case Json::value_t::object:
      begin_object();
      for (auto it = value.begin(); it != value.end(); ++it) {
        key(it.key());
        this->value(it.value(), round);
      }
      return end_object();
    case Json::value_t::array:
      begin_array();
      for (const Json& item : value) this->value(item, round);
      return end_array();
    case Json::value_t::string:
      return text(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
      return flag(value.get<bool>());
    case Json::value_t::number_integer:
      return whole(value.get<int64_t>());
    // Kept apart from signed integers, because a value above the int64_t maximum would turn
    // negative in whole.
    case Json::value_t::number_unsigned: {
      char* p = begin_piece(NUMBER_TEXT);
      end_piece(std::to_chars(p, p + NUMBER_TEXT, value.get<uint64_t>()).ptr);
      return *this;
    }
    case Json::value_t::number_float:
      return round ? rounded(value.get<double>()) : real(value.get<double>());
    default:
      // Null lands here, and so does any type without a case above, such as binary.
      return bare("null");
  }
}

}  // namespace crew

namespace {

constexpr int64_t MAX_VALUE = 2000000000;
constexpr double MAX_REAL = 10000000.0;

Json list_json(const std::vector<std::string>& ids) {
  Json out = Json::array();
  for (const std::string& id : ids) out.push_back(id);
  return out;
}

}  // namespace

Json CrewCombo::to_json() const {
  Json out = Json::object();
  out["chain"] = chain;
  out["multiplier"] = multiplier;
  out["time"] = std::isfinite(time) ? time : 0.0;
  return out;
}

// Only a non-object is refused. Bad fields fall back one by one: a missing multiplier becomes 1
// and a received 9 becomes 5.
std::optional<CrewCombo> CrewCombo::from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  CrewCombo c;
  c.chain = crew::held_whole(value, "chain", 0, 0, MAX_VALUE);
  c.multiplier = int(crew::held_whole(value, "multiplier", 1, 1, 5));
  c.time = crew::held_number(value, "time", 0.0, 0.0, 5.0);
  return c;
}

void CrewCombo::write(crew::JsonText& out) const {
  out.begin_object();
  out.key("chain").whole(chain);
  out.key("multiplier").whole(multiplier);
  out.key("time").real(time);
  out.end_object();
}

void CrewMetrics::write(crew::JsonText& out) const {
  out.begin_object();
  out.key("score").whole(score);
  out.key("meals").whole(meals);
  out.key("predators").whole(predators);
  out.key("elapsed").real(elapsed);
  out.key("distance").real(distance);
  out.key("frenzies").whole(frenzies);
  out.key("combo_peak").whole(combo_peak);
  out.key("visited").texts(visited);
  out.key("pearls").texts(pearls);
  out.key("sites").texts(sites);
  out.key("bosses").texts(bosses);
  out.key("treasures").texts(treasures);
  // The difficulty is a constant, not a field of the run, and from_json does not read it back.
  out.key("difficulty").text(DIFFICULTY);
  out.end_object();
}

Json CrewMetrics::to_json() const {
  Json out = Json::object();
  out["score"] = score;
  out["meals"] = meals;
  out["predators"] = predators;
  // Matches JsonText::real, so both routes send 0 for a non-finite time or distance.
  out["elapsed"] = std::isfinite(elapsed) ? elapsed : 0.0;
  out["distance"] = std::isfinite(distance) ? distance : 0.0;
  out["frenzies"] = frenzies;
  out["combo_peak"] = combo_peak;
  out["visited"] = list_json(visited);
  out["pearls"] = list_json(pearls);
  out["sites"] = list_json(sites);
  out["bosses"] = list_json(bosses);
  out["treasures"] = list_json(treasures);
  out["difficulty"] = std::string(DIFFICULTY);
  return out;
}

// The id lists keep only ids found in known, so a list that is empty there empties the result as
// well. Counters are clamped, not refused, so one bad field does not lose the record.
std::optional<CrewMetrics> CrewMetrics::from_json(const Json& value, const CrewKnownIds& known) {
  if (!value.is_object()) return std::nullopt;
  CrewMetrics m;
  m.score = crew::held_whole(value, "score", 0, 0, MAX_VALUE);
  m.meals = crew::held_whole(value, "meals", 0, 0, int64_t(MAX_REAL));
  m.predators = crew::held_whole(value, "predators", 0, 0, int64_t(MAX_REAL));
  m.elapsed = crew::held_number(value, "elapsed", 0.0, 0.0, MAX_REAL);
  m.distance = crew::held_number(value, "distance", 0.0, 0.0, MAX_REAL);
  m.frenzies = crew::held_whole(value, "frenzies", 0, 0, 100000);
  m.combo_peak = crew::held_whole(value, "combo_peak", 1, 1, 5);
  m.visited = crew::known_ids(engine::find_key(value, "visited"), known.regions);
  // Pearls are checked against the region ids, just like visited.
  m.pearls = crew::known_ids(engine::find_key(value, "pearls"), known.regions);
  m.sites = crew::known_ids(engine::find_key(value, "sites"), known.sites);
  m.bosses = crew::known_ids(engine::find_key(value, "bosses"), known.bosses);
  m.treasures = crew::known_ids(engine::find_key(value, "treasures"), known.treasures);
  return m;
}

Json CatchEvent::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["at"] = Json::array({std::isfinite(at.x) ? at.x : 0.0, std::isfinite(at.y) ? at.y : 0.0});
  out["points"] = points;
  out["school"] = school;
  out["rush"] = rush;
  return out;
}

void CatchEvent::write(crew::JsonText& out) const {
  out.begin_object();
  out.key("id").whole(id);
  out.key("at").point(at);
  out.key("points").whole(points);
  out.key("school").flag(school);
  out.key("rush").flag(rush);
  out.end_object();
}

// Unlike the other readers here, this one needs two good fields: without a usable id and point
// there is no event. The remaining fields fall back to 0 or false.
std::optional<CatchEvent> CatchEvent::from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* id = engine::find_key(value, "id");
  const std::optional<double> n = id ? engine::as_number(*id) : std::nullopt;
  // Checked before truncation, so 0.5 is refused and 7.9 becomes 7. The upper limit lies below
  // 2^53, where a double still holds whole numbers exactly.
  if (!n || *n < 1.0 || *n > 9.0e15) return std::nullopt;
  const Json* at = engine::find_key(value, "at");
  const std::optional<engine::Vec2> point = at ? engine::as_point(*at) : std::nullopt;
  if (!point) return std::nullopt;
  CatchEvent c;
  c.id = int64_t(std::trunc(*n));
  c.at = *point;
  c.points = crew::held_whole(value, "points", 0, 0, 1000000);
  c.school = crew::flag(value, "school", false);
  c.rush = crew::flag(value, "rush", false);
  return c;
}

}  // namespace tavrik
