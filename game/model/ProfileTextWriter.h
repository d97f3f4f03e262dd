#pragma once
// The save file's text: compact JSON, every object's keys in byte order,
// integers as integers and reals always with a '.' or an exponent so they read
// back as reals, shortest round-trip digits, non-finite reals and anything
// that is not data as null, invalid UTF-8 replaced. Never throws.
//
// The engine's writer (engine::dump_json) cannot stand in for `text`: an
// ordered_json writes keys in the order they were added, not sorted (sorting
// would take a deep copy of a profile of up to 1 MiB at every write), and it
// writes reals in another form where the shortest text is not the plain one:
// the reals 100000 and 0.0001 are 1e+05 and 1e-04 here, 100000.0 and 0.0001
// there, and 2^64 is 18446744073709551616.0 here, 1.8446744073709552e+19
// there. Saved files hold this form.
//
// A writer object also writes whole profiles, reusing the text of each
// top-level key whose value is unchanged since its last profile: most of a
// large profile (the retired tokens, old receipts) is the same at every
// autosave, and comparing costs far less than writing it out again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Json.h"

namespace tavrik {

class ProfileTextWriter {
 public:
  // The profile key whose list is compared by its stamp (below), not by value.
  static constexpr std::string_view RETIRED_KEY = "retired_receipts";

  // The text of any value.
  static std::string text(const engine::Json& value);
  // Appends the text of `value` to `out`.
  static void append(const engine::Json& value, std::string& out);
  // Appends `s` as a JSON string.
  static void append_string(std::string_view s, std::string& out);

  // The text of `profile`, equal to `text(profile)`, reusing what the last
  // call wrote for each top-level key whose value still matches.
  //
  // Unchanged is decided by matching the value against a packed image of it
  // (its kinds and exact values, read front to back), except for the retired
  // tokens: 8192 short texts on the heap cost more to compare than the rest of
  // a write. Their text is reused while the list's storage, its size, its
  // first and last tokens and the count of `retired_changed` calls are all as
  // they were when the text was made: the owner calls `retired_changed`
  // whenever it changes that list in any other way (pruning, loading, putting
  // a copy back).
  std::string profile_text(const engine::Json& profile);
  void retired_changed() { ++_retired_generation; }
  // Hands back the buffer of a text no longer needed: the next profile text
  // is built in it, so its pages are reused.
  void recycle(std::string buffer) { _buffer = std::move(buffer); }

 private:
  struct ListStamp {
    bool valid = false;
    uint64_t generation = 0;
    const void* items = nullptr;
    size_t size = 0;
    std::string first, last;
  };
  struct TextMemo {
    std::string key;
    std::string image;
    std::string text;
    ListStamp stamp;
  };
  ListStamp _retired_stamp(const engine::Json& list) const;
  // Whether `list` still carries `stamp` (compared without copying a token).
  bool _retired_unchanged(const engine::Json& list, const ListStamp& stamp) const;

  uint64_t _retired_generation = 0;
  std::vector<TextMemo> _memo, _memo_next;
  std::vector<const engine::Json::object_t::value_type*> _sorted;
  size_t _memo_size = 0;
  std::string _buffer;
};

}  // namespace tavrik
