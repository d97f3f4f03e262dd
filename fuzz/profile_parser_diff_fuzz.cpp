// The save file's fast reader against the generic JSON parser it stands in
// for: on every input both must accept or refuse alike and give the same
// value (same text, same kinds), at the default nesting bound and at a small
// one taken from the input's first byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/data/Json.h"
#include "game/model/ProfileTextParser.h"

namespace {

bool same_kinds(const engine::Json& a, const engine::Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    for (size_t i = 0; i < a.size(); ++i)
      if (!same_kinds(a[i], b[i])) return false;
  } else if (a.is_object()) {
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end(); ++ia, ++ib)
      if (ia.key() != ib.key() || !same_kinds(*ia, *ib)) return false;
  }
  return true;
}

void compare(std::string_view text, int depth) {
  const auto generic = engine::parse_json(text, nullptr, depth);
  const auto fast = tavrik::ProfileTextParser::parse(text, depth);
  if (generic.has_value() != fast.has_value()) {
    std::fprintf(stderr, "readers disagree at depth %d: generic %s, fast %s\n", depth, generic ? "accepts" : "refuses",
                 fast ? "accepts" : "refuses");
    std::abort();
  }
  if (!generic) return;
  if (generic->dump() != fast->dump() || !same_kinds(*generic, *fast)) {
    std::fprintf(stderr, "readers give different values at depth %d:\n%s\n%s\n", depth, generic->dump().c_str(),
                 fast->dump().c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  compare(text, engine::JSON_DEFAULT_MAX_DEPTH);
  if (size > 0) compare(text.substr(1), 1 + data[0] % 8);
  return 0;
}
