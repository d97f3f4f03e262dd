#pragma once
// The records a crew hunt keeps per member, keyed by the member's PlayerId
// text (its owner id): the crew sharks, the accepted controls, the results
// (CrewMetrics), the catch chains (CrewCombo) and the catch ring
// (CatchEvent). Readers of received values trust nothing: numbers are
// finite-checked and held to their ranges, id lists are filtered to known
// ids without duplicates.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"

namespace tavrik {

class SharkController;

namespace crew {
class JsonText;
}

// A small table keyed by PlayerId text that keeps insertion order (a crew
// holds at most eight members, so a walk beats hashing).
template <typename T>
class CrewTable {
 public:
  using Row = std::pair<std::string, T>;

  T* find(std::string_view id) {
    for (Row& row : rows_) {
      if (row.first == id) return &row.second;
    }
    return nullptr;
  }
  const T* find(std::string_view id) const {
    for (const Row& row : rows_) {
      if (row.first == id) return &row.second;
    }
    return nullptr;
  }
  bool contains(std::string_view id) const { return find(id) != nullptr; }
  // The entry for id, added at the end (value-initialised) when missing.
  T& at(std::string_view id) {
    if (T* found = find(id)) return *found;
    rows_.emplace_back(std::string(id), T{});
    return rows_.back().second;
  }
  void set(std::string_view id, T value) { at(id) = std::move(value); }
  bool erase(std::string_view id) {
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
      if (it->first == id) {
        rows_.erase(it);
        return true;
      }
    }
    return false;
  }
  template <typename Keep>
  void erase_unless(Keep&& keep) {
    std::erase_if(rows_, [&](const Row& row) { return !keep(row.first); });
  }
  void clear() { rows_.clear(); }
  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  auto begin() { return rows_.begin(); }
  auto end() { return rows_.end(); }
  auto begin() const { return rows_.begin(); }
  auto end() const { return rows_.end(); }

 private:
  std::vector<Row> rows_;
};

// One crew shark: the member's PlayerId and its body (the hunt's own shark
// for the local member).
struct CrewShark {
  std::string id;
  SharkController* shark = nullptr;
};

// A member's latest control packet as the host accepted it.
struct CrewControl {
  double x = 0.0;
  double y = 0.0;
  engine::Vec2 target;
  bool point = false;
  bool idle = false;
  bool boost = false;
  bool bite = false;
  // A host step met the bite request while the shark's bite timer ran.
  bool bite_refused = false;
  bool auto_bite = true;
  int64_t time = 0;  // monotonic milliseconds of arrival
};

// One member's catch chain.
struct CrewCombo {
  int64_t chain = 0;
  int multiplier = 1;  // 1..5
  double time = 0.0;   // seconds left, 0..5

  engine::Json to_json() const;
  // The same object as to_json, written as text.
  void write(crew::JsonText& out) const;
  // Nullopt unless an object; every field held to its range.
  static std::optional<CrewCombo> from_json(const engine::Json& value);
};

// The ids a member's results may name.
struct CrewKnownIds {
  std::vector<std::string> regions, sites, bosses, treasures;
};

// One member's results in a crew hunt.
struct CrewMetrics {
  static constexpr std::string_view DIFFICULTY = "breaker_run";
  int64_t score = 0;
  int64_t meals = 0;
  int64_t predators = 0;
  double elapsed = 0.0;
  double distance = 0.0;
  int64_t frenzies = 0;
  int64_t combo_peak = 1;
  std::vector<std::string> visited, pearls, sites, bosses, treasures;

  engine::Json to_json() const;
  void write(crew::JsonText& out) const;
  // Nullopt unless an object; numbers held to their ranges (missing or
  // non-numeric ones take the defaults), lists filtered to the known ids.
  static std::optional<CrewMetrics> from_json(const engine::Json& value, const CrewKnownIds& known);
};

// One catch shown as a rising score.
struct CatchEvent {
  int64_t id = 0;
  engine::Vec2 at;
  int64_t points = 0;
  bool school = false;
  bool rush = false;

  engine::Json to_json() const;
  void write(crew::JsonText& out) const;
  // Nullopt unless an object with a whole id and `at` of two finite numbers.
  static std::optional<CatchEvent> from_json(const engine::Json& value);
};

namespace crew {

// A received number: finite, then held within lo..hi; fallback when absent
// or not a number.
double held_number(const engine::Json& object, std::string_view key, double fallback, double lo, double hi);
int64_t held_whole(const engine::Json& object, std::string_view key, int64_t fallback, int64_t lo, int64_t hi);
// A received flag: only a JSON boolean counts; fallback otherwise.
bool flag(const engine::Json& object, std::string_view key, bool fallback);
// The known ids of a received list, in order, without duplicates, at most `limit`.
std::vector<std::string> known_ids(const engine::Json* value, const std::vector<std::string>& known,
                                   size_t limit = 128);
// Whether a text is a PlayerId: 1 to 20 decimal digits.
bool player_id_text(std::string_view text);
// Every non-finite real in the value (at any depth) becomes 0.
void replace_non_finite(engine::Json& value);

// A small JSON text writer into a caller's reused buffer, for the crew state
// that the host sends ten times a second: no value tree, no spaces, reals
// in their shortest round-trip form (1.25, 100, never 1.2500 or 100.0),
// every non-finite real written as 0, texts escaped exactly as the engine's
// own encoder does. Keys and values are written in call order; the writer
// puts the commas in.
class JsonText {
 public:
  explicit JsonText(std::string& out) : out_(out) {}
  // Hands over what is still staged.
  ~JsonText();
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;

  JsonText& begin_object();
  JsonText& end_object();
  JsonText& begin_array();
  JsonText& end_array();
  // An object member's key; the next call writes its value.
  JsonText& key(std::string_view name);

  JsonText& real(double value);
  // A real rounded to four decimal places first (as the packed rows are).
  JsonText& rounded(double value);
  JsonText& whole(int64_t value);
  JsonText& flag(bool value);
  JsonText& text(std::string_view value);
  // A point as [x, y], each real as is or rounded.
  JsonText& point(engine::Vec2 p, bool round = false);
  // A list of texts.
  JsonText& texts(const std::vector<std::string>& values);
  // A whole value tree; with `round`, its reals are rounded to four places.
  JsonText& value(const engine::Json& value, bool round = false);

  // The caller's text with everything written so far.
  std::string& out();

 private:
  // The longest number text (a real's shortest form is at most 24 bytes).
  static constexpr size_t NUMBER_TEXT = 32;
  // Quoted texts up to this size are staged; longer ones go straight out.
  static constexpr size_t SHORT_TEXT = 256;

  // Values are staged in place here (no fill, no copy per value) and handed
  // to the caller's text in one append when the stage runs short or the
  // outermost value is complete, so the caller's text always holds every
  // complete value written.
  void flush();
  // Where the next piece of at most `most` bytes goes, after the separating
  // comma when one is due (not yet counted).
  char* begin_piece(size_t most);
  // Counts the staged piece up to `end`.
  void end_piece(char* end);
  // A word written as it is (true, false, null).
  JsonText& bare(std::string_view word);
  JsonText& opening(char bracket);
  JsonText& closing(char bracket);
  // A text in quotes (and `tail` after it, for a key's colon), escaped as needed.
  void quoted(std::string_view value, std::string_view tail);

  std::string& out_;
  bool need_comma_ = false;
  int depth_ = 0;
  size_t used_ = 0;
  char stage_[1024];
};

// A field list made for engine::JsonRecord (its put and put_point calls, as
// in SharkController::put_motion or put_status) written straight into a
// JsonText as the members of the object being written: each value comes out
// exactly as JsonText::value writes it from the tree the same calls build,
// with no tree between. With `round`, reals (points too) are rounded to four
// places, as JsonText::value(tree, true). A list must not put a key twice
// (a record keeps the first place, a text would write both).
class JsonTextRecord {
 public:
  explicit JsonTextRecord(JsonText& out, bool round = false) : out_(out), round_(round) {}

  void put(std::string_view key, std::string_view text) { out_.key(key).text(text); }
  void put(std::string_view key, const char* text) { out_.key(key).text(text); }
  void put(std::string_view key, const std::string& text) { out_.key(key).text(text); }
  void put(std::string_view key, const std::vector<std::string>& texts) { out_.key(key).texts(texts); }
  void put(std::string_view key, const engine::Json& value) { out_.key(key).value(value, round_); }
  void put_point(std::string_view key, engine::Vec2 p) { out_.key(key).point(p, round_); }
  template <typename T>
  requires std::is_arithmetic_v<T>
  void put(std::string_view key, T value) {
    out_.key(key);
    if constexpr (std::is_same_v<T, bool>) {
      out_.flag(value);
    } else if constexpr (std::is_integral_v<T>) {
      // A tree keeps a 64-bit unsigned value apart; none of the lists puts one.
      static_assert(std::is_signed_v<T> || sizeof(T) < sizeof(int64_t));
      out_.whole(int64_t(value));
    } else if (round_) {
      out_.rounded(double(value));
    } else {
      out_.real(double(value));
    }
  }

 private:
  JsonText& out_;
  bool round_;
};

// An object of the keys `put` writes into the JsonTextRecord it is handed.
template <typename Put>
void write_record(JsonText& out, Put&& put, bool round = false) {
  out.begin_object();
  JsonTextRecord fields(out, round);
  put(fields);
  out.end_object();
}

}  // namespace crew

}  // namespace tavrik
