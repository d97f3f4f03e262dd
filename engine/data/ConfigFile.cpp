/*
 * Reads, edits and writes sectioned key=value text whose values are booleans, integers, reals or
 * quoted strings. Loading passes the file's text to the parser, which types each value; saving
 * formats the sections back in stored order, in a spelling the parser reads as the same type.
 * Sections and entries sit in plain vectors, searched linearly, so order survives a round trip but
 * comments do not. Parsing, loading and saving share one last-error text, cleared on success. The
 * unnamed section holds keys that stand before the first header, and both parser and setter keep
 * it at the front.
 */
#include "engine/data/ConfigFile.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/data/FileSystem.h"

namespace engine {

namespace {

constexpr size_t CONFIG_READ_LIMIT = size_t{4} * 1024 * 1024;

// The returned view points into the caller's text. Carriage return counts as blank, so files with
// CRLF line ends parse like LF ones.
std::string_view trim(std::string_view s) {
  size_t a = 0;
  size_t b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// Keys follow stricter rules than section names: never empty, never starting like a comment.
enum class NameKind { Section, Key };

// The parser and set_value share this check, so a name that is stored can also be read back.
bool valid_name(std::string_view name, NameKind kind) {
  const bool is_key = kind == NameKind::Key;
  if (is_key && name.empty()) return false;
  // The parser trims names, so one with outer blanks would come back changed.
  if (trim(name) != name) return false;
  for (char c : name) {
    if (c == '\n' || c == '\r' || c == '[' || c == ']' || c == '"' || c == '=') return false;
  }
  // Reading the first character relies on the empty-key check above. A key starting this way would
  // be skipped as a comment line when read back.
  if (is_key && (name.front() == ';' || name.front() == '#')) return false;
  return true;
}

// Parses one value; nullopt and a reason on failure.
std::optional<ConfigFile::Value> parse_value(std::string_view text, std::string& why) {
  // An empty string has to be written as "", so a bare "key=" is an error.
  if (text.empty()) {
    why = "a value is missing";
    return std::nullopt;
  }
  if (text.front() == '"') {
    std::string out;
    size_t i = 1;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') break;
      if (c == '\\') {
        if (i + 1 >= text.size()) {
          why = "the text ends inside an escape";
          return std::nullopt;
        }
        // Stepping past the escaped character here keeps an escaped quote from ending the text.
        char e = text[++i];
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case 'n':
            out += '\n';
            break;
          case 't':
            out += '\t';
            break;
          default:
            why = std::string("unknown escape \\") + e;
            return std::nullopt;
        }
        continue;
      }
      out += c;
    }
    // The loop reached the end without breaking on a closing quote.
    if (i >= text.size()) {
      why = "a quoted text is not closed";
      return std::nullopt;
    }
    if (i + 1 != text.size()) {
      why = "unexpected characters after a quoted text";
      return std::nullopt;
    }
    return ConfigFile::Value(std::move(out));
  }
  if (text == "true") return ConfigFile::Value(true);
  if (text == "false") return ConfigFile::Value(false);
  // These words are matched before the numeric forms, whose character checks would reject them.
  // They include the spellings format_value writes for non-finite reals.
  if (text == "inf" || text == "+inf") return ConfigFile::Value(std::numeric_limits<double>::infinity());
  if (text == "-inf") return ConfigFile::Value(-std::numeric_limits<double>::infinity());
  if (text == "nan" || text == "-nan") return ConfigFile::Value(std::numeric_limits<double>::quiet_NaN());

  std::string_view digits = text;
  // from_chars does not accept a leading plus, so it is dropped: "+5" is parsed as "5".
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  bool integer_form = !digits.empty();
  for (size_t i = 0; i < digits.size(); ++i) {
    char c = digits[i];
    if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-')) integer_form = false;
  }
  // A lone minus passes the character loop but has no digits. It falls through to the real branch,
  // where has_digit rejects it.
  if (integer_form && digits != "-") {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An oversized integer is refused instead of silently becoming a real: 9223372036854775808,
    // one above the int64_t maximum, ends here.
    if (ec == std::errc::result_out_of_range) {
      why = "the integer " + std::string(text) + " is out of range";
      return std::nullopt;
    }
    if (ec == std::errc() && end == digits.data() + digits.size()) return ConfigFile::Value(value);
  }
  // A real: digits, sign, point and exponent only (from_chars alone would
  // also take words such as "infinity").
  bool has_digit = false;
  bool real_chars = !digits.empty();
  for (char c : digits) {
    if (c >= '0' && c <= '9') has_digit = true;
    else if (c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E') real_chars = false;
  }
  if (has_digit && real_chars) {
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
      why = "the number " + std::string(text) + " is out of range";
      return std::nullopt;
    }
    // The whole text must be consumed. "1-2" has only permitted characters, but from_chars stops
    // after the 1, so it is reported as not a number.
    if (ec == std::errc() && end == digits.data() + digits.size()) return ConfigFile::Value(value);
  }
  why = "the value " + std::string(text) + " is not a quoted text, number or boolean";
  return std::nullopt;
}

}  // namespace

// The pointer refers to an element of sections_, so adding or erasing a section can invalidate it.
const ConfigFile::Section* ConfigFile::find_section(std::string_view name) const {
  for (const Section& s : sections_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

ConfigFile::Section* ConfigFile::find_section(std::string_view name) {
  for (Section& s : sections_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

bool ConfigFile::has_section(std::string_view section) const { return find_section(section) != nullptr; }

bool ConfigFile::has_section_key(std::string_view section, std::string_view key) const {
  return get(section, key).has_value();
}

std::vector<std::string> ConfigFile::sections() const {
  std::vector<std::string> out;
  for (const Section& s : sections_) out.push_back(s.name);
  return out;
}

std::vector<std::string> ConfigFile::section_keys(std::string_view section) const {
  std::vector<std::string> out;
  if (const Section* s = find_section(section)) {
    for (const auto& [key, value] : s->entries) out.push_back(key);
  }
  return out;
}

// Returns a copy, so the result stays usable after later edits. An absent section and an absent
// key look the same to the caller.
std::optional<ConfigFile::Value> ConfigFile::get(std::string_view section, std::string_view key) const {
  const Section* s = find_section(section);
  if (!s) return std::nullopt;
  for (const auto& [k, v] : s->entries) {
    if (k == key) return v;
  }
  return std::nullopt;
}

// Returns the stored value whatever its type; the typed getters below fall back when the type does
// not match.
ConfigFile::Value ConfigFile::get_value(std::string_view section, std::string_view key, Value fallback) const {
  auto v = get(section, key);
  return v ? *v : std::move(fallback);
}

double ConfigFile::get_number(std::string_view section, std::string_view key, double fallback) const {
  auto v = get(section, key);
  if (!v) return fallback;
  if (const double* d = std::get_if<double>(&*v)) return *d;
  // Integers widen here, so "speed=3" satisfies a caller that wants a real. Magnitudes above 2^53
  // may be rounded.
  if (const int64_t* i = std::get_if<int64_t>(&*v)) return static_cast<double>(*i);
  return fallback;
}

// Reals are not truncated: a stored 2.0 yields the fallback.
int64_t ConfigFile::get_int(std::string_view section, std::string_view key, int64_t fallback) const {
  auto v = get(section, key);
  if (!v) return fallback;
  if (const int64_t* i = std::get_if<int64_t>(&*v)) return *i;
  return fallback;
}

bool ConfigFile::get_bool(std::string_view section, std::string_view key, bool fallback) const {
  auto v = get(section, key);
  if (!v) return fallback;
  if (const bool* b = std::get_if<bool>(&*v)) return *b;
  return fallback;
}

std::string ConfigFile::get_string(std::string_view section, std::string_view key, std::string_view fallback) const {
  auto v = get(section, key);
  if (v) {
    if (const std::string* s = std::get_if<std::string>(&*v)) return *s;
  }
  return std::string(fallback);
}

// Returns false and changes nothing when a name is invalid. An existing key keeps its position and
// may change type; a new key goes last in its section, which is created if needed.
bool ConfigFile::set_value(std::string_view section, std::string_view key, Value value) {
  if (!valid_name(section, NameKind::Section) || !valid_name(key, NameKind::Key)) return false;
  Section* s = find_section(section);
  if (!s) {
    // Keys without a section are written before the first header.
    if (section.empty()) {
      sections_.insert(sections_.begin(), Section{"", {}});
      s = &sections_.front();
    } else {
      sections_.push_back({std::string(section), {}});
      s = &sections_.back();
    }
  }
  for (auto& [k, v] : s->entries) {
    if (k == key) {
      v = std::move(value);
      return true;
    }
  }
  s->entries.emplace_back(std::string(key), std::move(value));
  return true;
}

// Removing the last key leaves the section in place, so sections() still lists it and a named one
// is still written as a bare header.
void ConfigFile::erase_section_key(std::string_view section, std::string_view key) {
  Section* s = find_section(section);
  if (!s) return;
  for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
    if (it->first == key) {
      s->entries.erase(it);
      return;
    }
  }
}

void ConfigFile::erase_section(std::string_view section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (it->name == section) {
      sections_.erase(it);
      return;
    }
  }
}

void ConfigFile::clear() { sections_.clear(); }

// Works on a local list and replaces sections_ only at the end, so a failure at any line leaves
// the previous contents intact. Empty text is valid and yields no sections.
bool ConfigFile::parse(std::string_view text) {
  std::vector<Section> parsed;
  Section* current = nullptr;
  size_t line_no = 0;
  size_t pos = 0;
  auto fail = [&](const std::string& why) {
    last_error_ = "Line " + std::to_string(line_no) + ": " + why;
    return false;
  };
  // The bound is inclusive so that empty text, or the empty rest after a final newline, still gets
  // one pass; the checks against text.size() then end the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(pos, end - pos));
    ++line_no;
    pos = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') {
      if (end == text.size()) break;
      continue;
    }
    if (line.front() == '[') {
      // Also rejects a lone "[", so the substr below has at least two characters to strip. A
      // comment after the bracket is not accepted.
      if (line.back() != ']') return fail("a section header is not closed with ]");
      std::string_view name = trim(line.substr(1, line.size() - 2));
      if (!valid_name(name, NameKind::Section)) return fail("the section name is not valid");
      current = nullptr;
      // A repeated header reopens the earlier section, so its keys are merged there.
      for (Section& s : parsed) {
        if (s.name == name) current = &s;
      }
      if (!current && name.empty()) {
        // "[]" names the section of the keys before the first header, which
        // is written first and without a header: it must stay first, or its
        // keys would read back as the section above them.
        parsed.insert(parsed.begin(), Section{"", {}});
        current = &parsed.front();
      } else if (!current) {
        parsed.push_back({std::string(name), {}});
        current = &parsed.back();
      }
    } else {
      // The first equals sign splits the line, so a quoted value may contain more of them.
      size_t eq = line.find('=');
      if (eq == std::string_view::npos) return fail("expected key=value");
      std::string_view key = trim(line.substr(0, eq));
      if (!valid_name(key, NameKind::Key)) return fail("the key name is not valid");
      std::string why;
      // The rest of the line is the value: "a=1 ; note" fails, since trailing comments are not
      // stripped.
      auto value = parse_value(trim(line.substr(eq + 1)), why);
      if (!value) return fail(why);
      // Only keys ahead of any header get here with no current section.
      if (!current) {
        for (Section& s : parsed) {
          if (s.name.empty()) current = &s;
        }
        if (!current) {
          parsed.insert(parsed.begin(), Section{"", {}});
          current = &parsed.front();
        }
      }
      bool replaced = false;
      // For a duplicate key the last value wins but the first position is kept: a=1, b=2, a=3
      // gives a=3, b=2.
      for (auto& [k, v] : current->entries) {
        if (k == key) {
          v = std::move(*value);
          replaced = true;
        }
      }
      if (!replaced) current->entries.emplace_back(std::string(key), std::move(*value));
    }
    if (end == text.size()) break;
  }
  sections_ = std::move(parsed);
  last_error_.clear();
  return true;
}

Status ConfigFile::load(const std::string& path) {
  FsReadResult read = file_system().read_file(path, CONFIG_READ_LIMIT);
  if (!read) {
    last_error_ = read.error().message;
    return read.error();
  }
  if (!parse(*read)) {
    last_error_ = path + ": " + last_error_;
    return fail(ErrorKind::Invalid, last_error_);
  }
  return {};
}

std::string ConfigFile::format_value(const Value& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (const int64_t* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (const double* d = std::get_if<double>(&value)) {
    if (std::isnan(*d)) return "nan";
    if (std::isinf(*d)) return *d > 0 ? "inf" : "-inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
    std::string out(buffer, ec == std::errc() ? end : buffer);
    // Keep a real a real when it is read back.
    if (out.find_first_of(".eE") == std::string::npos) out += ".0";
    return out;
  }
  const std::string& s = std::get<std::string>(value);
  // Escapes exactly the characters that parse_value unescapes. A raw newline would split the entry
  // over two lines.
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

std::string ConfigFile::to_text() const {
  std::string out;
  bool first = true;
  for (const Section& s : sections_) {
    if (s.name.empty()) {
      // Skipping before first is cleared avoids a blank line at the top of the output.
      if (s.entries.empty()) continue;
    } else {
      // A blank line separates a header from what precedes it: an unnamed a=1 followed by section
      // g gives "a=1", an empty line, then "[g]".
      if (!first) out += '\n';
      out += "[" + s.name + "]\n";
    }
    for (const auto& [key, value] : s.entries) out += key + "=" + format_value(value) + "\n";
    first = false;
  }
  return out;
}

// Although const, it updates the last-error text on both outcomes.
Status ConfigFile::save(const std::string& path) const {
  FsResult wrote = file_system().write_atomic(path, to_text());
  if (!wrote) {
    last_error_ = wrote.error().message;
    return wrote;
  }
  last_error_.clear();
  return {};
}

}  // namespace engine
