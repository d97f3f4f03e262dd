#pragma once
// The coast data file's keys and the fallbacks of its scalar keys, in one
// place. Two readers take the file: the coast world reads all of it and
// refuses a present key of the wrong type; the voyage profile reads a few
// keys leniently, only to keep stored positions inside the coast and stored
// ids among the coast's own. Both must agree on what a key is called and on
// what its absence means, so neither spells a key or a fallback of its own.
#include <string>
#include <string_view>
#include <vector>

namespace tavrik {

struct CoastFile {
  static constexpr std::string_view NAME = "coast.json";

  // Keys of the file's top level.
  static constexpr std::string_view WIDTH = "width";
  static constexpr std::string_view SURFACE = "surface";
  static constexpr std::string_view SKY_CEILING = "sky_ceiling";
  static constexpr std::string_view SPACE_ALTITUDE = "space_altitude";
  static constexpr std::string_view SHARK_MODEL_LENGTH = "shark_model_length";
  static constexpr std::string_view FLOOR = "floor";
  static constexpr std::string_view SPECIES = "species";
  static constexpr std::string_view REGIONS = "regions";
  static constexpr std::string_view LANDFORMS = "landforms";
  static constexpr std::string_view LAUNCH_CURRENTS = "launch_currents";
  static constexpr std::string_view OBSTACLES = "obstacles";
  // A region row's id.
  static constexpr std::string_view REGION_ID = "id";

  // Fallbacks of the scalar keys.
  static constexpr double SURFACE_FALLBACK = -0.6;
  static constexpr double SKY_CEILING_FALLBACK = 260.0;
  static constexpr double SPACE_ALTITUDE_FALLBACK = 130.0;
  // A file without `width`: placement (and the profile's bounds) hold to
  // this width, line tests and characters to the wider one.
  static constexpr double PLACEMENT_WIDTH_FALLBACK = 840.0;
  static constexpr double WORLD_WIDTH_FALLBACK = 6000.0;
};

// What the voyage profile takes from the coast file: read leniently, since a
// profile must load whatever the coast file holds. A key of the wrong type
// counts as absent; a file that is not a JSON object leaves the outline
// unusable, and then nothing stored may be filtered or bounded by it.
struct CoastOutline {
  // Bounds below which the profile never lets the coast shrink.
  static constexpr double MIN_WIDTH = 100.0;
  static constexpr double MIN_CEILING = 1.0;
  // The profile's floor is never above this, however shallow the seabed.
  static constexpr double SHALLOWEST_FLOOR = -112.0;

  bool usable = false;     // the text was a JSON object
  bool has_width = false;  // `width` was a number
  double width = CoastFile::PLACEMENT_WIDTH_FALLBACK;
  double ceiling = CoastFile::SKY_CEILING_FALLBACK;
  double floor = SHALLOWEST_FLOOR;  // the lowest seabed point
  // Region ids (text, or the number as written) and species keys, in file
  // order, repeats kept.
  std::vector<std::string> region_ids;
  std::vector<std::string> species_ids;

  static CoastOutline read(std::string_view text);
};

}  // namespace tavrik
