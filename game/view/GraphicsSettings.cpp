#include "game/view/GraphicsSettings.h"

#include <cmath>
#include <optional>
#include <variant>

#include "engine/data/ConfigFile.h"
#include "engine/data/Math.h"
#include "engine/data/UserData.h"

namespace tavrik {

namespace {

struct PresetRow {
  std::string_view id;
  double view_distance;
  int water_detail;
  int particle_budget;
  int blood_budget;
  double scenery_padding;
  int msaa;
};

constexpr std::array<PresetRow, 4> PROFILES = {{
    {"low", 0.85, 0, 24, 8, 48.0, 0},
    {"medium", 0.95, 1, 48, 14, 72.0, 0},
    {"high", 1.0, 2, 80, 20, 100.0, 0},
    {"ultra", 1.15, 3, 80, 20, 128.0, 1},
}};

const PresetRow& row_of(std::string_view id) {
  for (const PresetRow& row : PROFILES) {
    if (row.id == id) return row;
  }
  return PROFILES[2];
}

struct State {
  bool loaded = false;
  GraphicsPreferences current;                // {"high", 1.0}
  std::optional<GraphicsPreferences> stored;  // last loaded or saved
  std::string last_error;
};

State& state() {
  static State s;
  return s;
}

engine::Json config_value_json(const engine::ConfigFile::Value& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b;
  if (const int64_t* i = std::get_if<int64_t>(&value)) return *i;
  if (const double* d = std::get_if<double>(&value)) return *d;
  return std::get<std::string>(value);
}

}  // namespace

engine::Json GraphicsPreferences::to_json() const {
  return engine::Json{{"preset", preset}, {"view_distance", view_distance}};
}

engine::Json GraphicsProfile::to_json() const {
  return engine::Json{{"view_distance", view_distance},
                      {"water_detail", water_detail},
                      {"particle_budget", particle_budget},
                      {"blood_budget", blood_budget},
                      {"scenery_padding", scenery_padding},
                      {"msaa", msaa},
                      {"preset", preset}};
}

bool GraphicsSettings::is_preset_id(std::string_view id) {
  for (std::string_view known : PRESET_IDS) {
    if (known == id) return true;
  }
  return false;
}

std::string_view GraphicsSettings::preset_name(std::string_view id) {
  for (size_t i = 0; i < PRESET_IDS.size(); ++i) {
    if (PRESET_IDS[i] == id) return PRESET_NAMES[i];
  }
  return {};
}

GraphicsProfile GraphicsSettings::preset_row(std::string_view id) {
  const PresetRow& row = row_of(id);
  GraphicsProfile out;
  out.preset = std::string(row.id);
  out.view_distance = row.view_distance;
  out.water_detail = row.water_detail;
  out.particle_budget = row.particle_budget;
  out.blood_budget = row.blood_budget;
  out.scenery_padding = row.scenery_padding;
  out.msaa = row.msaa;
  return out;
}

double GraphicsSettings::_rounded_distance(double value) {
  const double clamped = engine::clampd(value, MIN_VIEW_DISTANCE, MAX_VIEW_DISTANCE);
  // A decimal half step such as 1.005 is stored a hair below its value, so a
  // plain floor(x * 100 + 0.5) would round it down; a tolerance far below one
  // step but far above the product's rounding error keeps it a half step.
  const double steps = std::floor(clamped * 100.0 + 0.5 + 1e-7);
  return steps / 100.0;
}

GraphicsPreferences GraphicsSettings::_validated(const engine::Json& record) {
  GraphicsPreferences out;
  std::string id = "high";
  if (record.is_object()) {
    auto it = record.find("preset");
    if (it != record.end() && it->is_string()) id = it->get<std::string>();
  }
  if (!is_preset_id(id)) id = "high";
  out.preset = id;
  out.view_distance = row_of(id).view_distance;
  if (record.is_object()) {
    auto it = record.find("view_distance");
    if (it != record.end() && it->is_number()) {
      const double value = it->get<double>();
      if (std::isfinite(value)) out.view_distance = _rounded_distance(value);
    }
  }
  return out;
}

// The name is a constant of this function rather than a read of the class's
// static member: in the browser build (Emscripten 3.1.6) reading FILE at run
// time gave the user folder's own path, so the choice went to a wrong file
// and was lost on the next load. The assert keeps the two spellings one.
std::string GraphicsSettings::file_path() {
  static constexpr char NAME[] = "tavrik_graphics.cfg";
  static_assert(std::string_view(NAME) == FILE);
  return engine::UserData::path(NAME);
}

GraphicsPreferences GraphicsSettings::load_settings() {
  State& s = state();
  if (!s.loaded) {
    engine::ConfigFile file;
    if (file.load(file_path())) {
      engine::Json record = engine::Json::object();
      record["preset"] = config_value_json(file.get_value(SECTION, "preset", std::string("high")));
      record["view_distance"] = config_value_json(file.get_value(SECTION, "view_distance", 1.0));
      s.current = _validated(record);
    }
    s.stored = s.current;
    s.loaded = true;
  }
  return s.current;
}

GraphicsPreferences GraphicsSettings::set_preset(std::string_view id) {
  load_settings();
  State& s = state();
  if (!is_preset_id(id)) return s.current;
  s.current.preset = std::string(id);
  s.current.view_distance = row_of(id).view_distance;
  static_cast<void>(save_settings());
  return s.current;
}

GraphicsPreferences GraphicsSettings::set_view_distance(double value, bool persist) {
  load_settings();
  State& s = state();
  if (!std::isfinite(value)) return s.current;
  s.current.view_distance = _rounded_distance(value);
  if (persist) static_cast<void>(save_settings());
  return s.current;
}

engine::FsResult GraphicsSettings::save_settings() {
  load_settings();
  State& s = state();
  if (s.stored && *s.stored == s.current) return {};

  engine::ConfigFile file;
  file.set_value(SECTION, "preset", s.current.preset);
  file.set_value(SECTION, "view_distance", s.current.view_distance);
  engine::FsResult result = engine::UserData::ensure_folder();
  if (result) result = engine::file_system().write_atomic(file_path(), file.to_text());
  if (result) {
    s.last_error.clear();
    s.stored = s.current;
  } else {
    s.last_error = std::string(SAVE_FAILED_MESSAGE);
  }
  return result;
}

GraphicsProfile GraphicsSettings::profile() { return profile(load_settings()); }

GraphicsProfile GraphicsSettings::profile(const engine::Json& settings) {
  // Only an empty record means "the stored choice"; anything else is
  // validated (a record that is not an object gives "high" at 1.0) and the
  // file stays unread.
  if (settings.empty()) return profile();
  return profile(_validated(settings));
}

GraphicsProfile GraphicsSettings::profile(const GraphicsPreferences& settings) {
  // A record built in code is validated like one from the panel.
  const GraphicsPreferences checked = _validated(settings.to_json());
  GraphicsProfile out = preset_row(checked.preset);
  out.view_distance = checked.view_distance;
  return out;
}

const std::string& GraphicsSettings::last_error() { return state().last_error; }

void GraphicsSettings::_reset_for_tests() { state() = State{}; }

}  // namespace tavrik
