#pragma once
// INI-style settings file with typed values:
//
//   [graphics]
//   preset="high"          quoted text; escapes \" \\ \n \t
//   view_distance=1.05     real (also inf, -inf, nan)
//   samples=4              integer
//   vsync=true             boolean
//
// Sections and keys keep their order. Lines starting with ';' or '#' are
// comments. Keys before the first section belong to the section "".
// A syntax error fails the whole load with the line number in last_error().
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/data/Result.h"

namespace engine {

class ConfigFile {
 public:
  using Value = std::variant<bool, int64_t, double, std::string>;

  bool has_section(std::string_view section) const;
  bool has_section_key(std::string_view section, std::string_view key) const;
  std::vector<std::string> sections() const;
  std::vector<std::string> section_keys(std::string_view section) const;

  std::optional<Value> get(std::string_view section, std::string_view key) const;
  // The stored value, or fallback when the key is missing.
  Value get_value(std::string_view section, std::string_view key, Value fallback) const;
  // Typed readers: fallback when missing or of another type. get_number
  // accepts integers and reals (non-finite reals included).
  double get_number(std::string_view section, std::string_view key, double fallback) const;
  int64_t get_int(std::string_view section, std::string_view key, int64_t fallback) const;
  bool get_bool(std::string_view section, std::string_view key, bool fallback) const;
  std::string get_string(std::string_view section, std::string_view key, std::string_view fallback) const;

  // Adds or replaces a value (an existing key keeps its place). False, and
  // nothing stored, when the section or key name could not be written back
  // (empty key, line breaks, '=', brackets or quotes in a name).
  bool set_value(std::string_view section, std::string_view key, Value value);
  void erase_section_key(std::string_view section, std::string_view key);
  void erase_section(std::string_view section);
  void clear();

  // Replaces the contents with the parsed text; on a syntax error the
  // contents are left as they were and false is returned.
  bool parse(std::string_view text);
  // Reads a file through the file seam (file_system()). The error's sentence
  // is also kept in last_error().
  Status load(const std::string& path);
  std::string to_text() const;
  // Writes through write_atomic (temporary file, fsync, rename).
  Status save(const std::string& path) const;

  const std::string& last_error() const { return last_error_; }

  // One value in the file's notation ("\"a\\\"b\"", "1.5", "inf", "true").
  static std::string format_value(const Value& value);

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, Value>> entries;
  };
  const Section* find_section(std::string_view name) const;
  Section* find_section(std::string_view name);

  std::vector<Section> sections_;
  mutable std::string last_error_;
};

}  // namespace engine
