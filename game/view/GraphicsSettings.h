#pragma once
// The device's graphics choice: one of four presets plus a view distance, the
// tuning row derived from them, and the small settings file that keeps the
// choice on this device (the cloud save never carries it).
//
// Module-wide state that lives for the whole run: every operation but
// profile() with a record loads the file once, on first use, and every later
// change works on the same state whether it comes from the shore menu or a
// hunt's pause dialog. Main thread only.
#include <array>
#include <string>
#include <string_view>

#include "engine/data/FileSystem.h"
#include "engine/data/Json.h"

namespace tavrik {

// The choice. view_distance is 0.80 .. 1.40 in steps of 0.01.
struct GraphicsPreferences {
  std::string preset = "high";
  double view_distance = 1.0;

  bool operator==(const GraphicsPreferences&) const = default;
  engine::Json to_json() const;
};

// One preset's tuning row, with the choice's own view distance.
struct GraphicsProfile {
  std::string preset;
  double view_distance = 1.0;
  int water_detail = 0;          // 0..3: water backdrop detail and blood-cloud quality
  int particle_budget = 0;       // splash slots in use
  int blood_budget = 0;          // blood clouds allowed at once
  double scenery_padding = 0.0;  // world units streamed beyond the screen edges
  int msaa = 0;                  // 0 off, 1 two samples

  bool operator==(const GraphicsProfile&) const = default;
  engine::Json to_json() const;
};

class GraphicsSettings {
 public:
  GraphicsSettings() = delete;

  static constexpr std::string_view FILE = "tavrik_graphics.cfg";
  static constexpr std::string_view SECTION = "graphics";
  static constexpr std::string_view SAVE_FAILED_MESSAGE = "Graphics apply now, but could not be saved on this device.";
  static constexpr double MIN_VIEW_DISTANCE = 0.8;
  static constexpr double MAX_VIEW_DISTANCE = 1.4;

  // The order of the panel's buttons.
  static constexpr std::array<std::string_view, 4> PRESET_IDS = {"low", "medium", "high", "ultra"};
  // Captions, in PRESET_IDS order.
  static constexpr std::array<std::string_view, 4> PRESET_NAMES = {"Low", "Medium", "High", "Ultra"};

  static bool is_preset_id(std::string_view id);
  // The caption of a preset id ("" for an unknown id).
  static std::string_view preset_name(std::string_view id);
  // A copy of the preset's row (the "high" row for an unknown id); its
  // view_distance is the preset's default.
  static GraphicsProfile preset_row(std::string_view id);

  // The stored choice: the file is read on the first call of the run only.
  static GraphicsPreferences load_settings();
  // A preset button (or reset with the current preset): the preset with its
  // default distance, saved. An unknown id changes and writes nothing.
  static GraphicsPreferences set_preset(std::string_view id);
  // The slider: clamped to 0.8..1.4 and rounded to 0.01 (half up). A value
  // that is not finite changes nothing.
  static GraphicsPreferences set_view_distance(double value, bool persist = true);
  // Writes the choice when it differs from the one last loaded or saved.
  static engine::FsResult save_settings();
  // The tuning row of the stored choice.
  static GraphicsProfile profile();
  // The tuning row of a record (validated; the file is not read), or of the
  // stored choice when the record is empty (null, {} or []).
  static GraphicsProfile profile(const engine::Json& settings);
  static GraphicsProfile profile(const GraphicsPreferences& settings);

  static const std::string& last_error();
  static std::string file_path();

  // A record checked as the file and the panel's records are: an unknown
  // preset becomes "high"; a finite number is clamped and rounded, anything
  // else gives the preset's default distance.
  static GraphicsPreferences _validated(const engine::Json& record);
  // Clamped to 0.8..1.4 and rounded to the nearest 0.01, a half step upward
  // even where the decimal value has no exact binary form (1.005 -> 1.01).
  static double _rounded_distance(double value);

  // Back to the state at program start (tests only).
  static void _reset_for_tests();
};

}  // namespace tavrik
