#pragma once
// Viewer schools: one chat user's school of fish. `ViewerRecord` is the live
// record the ecosystem keeps per viewer key; `ViewerSchoolRow` is the saved
// form (the run key `viewer_schools`), with the positions of its fish.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"

namespace tavrik {

struct ViewerRecord {
  std::string key;      // the chat name in lower case
  std::string name;     // the clean chat name that started this generation
  std::string species;  // coast species key of the generation
  int64_t alive = 0;    // living fish of the viewer
  int64_t school = 0;   // school id of the generation
  int64_t generation = 1;

  // name, species, alive, school and generation (the key is the map's).
  engine::Json to_json() const;
};

struct ViewerSchoolRow {
  std::string key;
  std::string name;
  std::string species;
  int64_t alive = 0;
  int64_t school = 0;
  int64_t generation = 1;
  std::vector<engine::Vec2> positions;  // one per living fish, in the order of `fish`

  // The keys of a saved row: key, name, species, alive, school, generation, positions.
  static constexpr size_t JSON_KEYS = 7;

  engine::Json to_json() const;
};

}  // namespace tavrik
