#pragma once
// A JSON reader for the profile's save file. The file is read at start-up and
// checked before every write, and at its largest (8192 retired tokens, 128
// receipts) the generic parser spends most of its time per character; this one
// scans strings and numbers in runs. It accepts exactly what engine::parse_json
// accepts (RFC 8259 text, valid UTF-8, finite numbers, one value, an optional
// leading byte-order mark, nesting up to max_depth), gives the same values
// (non-negative integers unsigned, later duplicate keys replacing earlier ones
// in place) and never throws.
#include <optional>
#include <string_view>

#include "engine/data/Json.h"

namespace tavrik {

class ProfileTextParser {
 public:
  static std::optional<engine::Json> parse(std::string_view text, int max_depth = engine::JSON_DEFAULT_MAX_DEPTH);

 private:
  ProfileTextParser(std::string_view text, int max_depth) : text_(text), max_depth_(max_depth) {}

  bool value(engine::Json& out, int depth);
  bool object(engine::Json& out, int depth);
  bool array(engine::Json& out, int depth);
  bool string(std::string& out);
  bool number(engine::Json& out);
  bool literal(std::string_view word);
  void skip_space();
  bool at_end() const { return pos_ >= text_.size(); }

  std::string_view text_;
  size_t pos_ = 0;
  int max_depth_;
};

}  // namespace tavrik
