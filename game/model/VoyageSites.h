#pragma once
// The story route of the coast: 26 discovery sites along the twelve regions
// (landmarks to reach, challenge buoys to boost through, hidden spots to find),
// each with its requirement and reward. A static table; every lookup hands out
// a copy, so callers may change what they get.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"

namespace tavrik {

struct SiteRequires {
  double growth = 0.0;
  int64_t rank = 0;
  bool boost = false;

  engine::Json to_json() const;
};

struct SiteRow {
  std::string id;  // empty in the empty record
  std::string name;
  int64_t region = 0;
  std::string region_id;
  engine::Vec2 position;
  double radius = 0.0;
  std::string kind;  // "landmark", "challenge" or "hidden"
  bool hidden = false;
  std::string hint;
  std::string description;
  std::string objective;
  SiteRequires requirement;  // `requires` in the dictionary form (a C++ keyword)
  int64_t reward_shells = 0;
  int64_t reward_score = 0;

  bool empty() const { return id.empty(); }
  // The row as a dictionary; the empty record gives an empty object.
  engine::Json to_json() const;
};

class VoyageSites {
 public:
  VoyageSites() = delete;

  static constexpr std::string_view STORY_TITLE = "The Lost Current";
  static constexpr std::string_view STORY =
      "The survey ship Maribel vanished off this coast, leaving a trail of tideglass shards from "
      "the shallows to the deep. Follow it, and it leads to the archive where her last chart "
      "still waits.";

  // The table itself, for readers that only walk it.
  static const std::vector<SiteRow>& SITES();

  // A copy of the whole table, in table order.
  static std::vector<SiteRow> list();
  // A copy of the row with that id, or the empty record.
  static SiteRow get_site(std::string_view id);
  // Copies of the rows of one region, in table order.
  static std::vector<SiteRow> for_region(int64_t index);
  // True when growth, rank and boosting meet the site's requirement; false
  // for the empty record and for a non-finite growth.
  static bool ready(const SiteRow& site, double growth, int64_t rank, bool boosting);
  // What the site still needs, parts joined with " · ".
  static std::string requirement_text(const SiteRow& site, double growth = 0.0, int64_t rank = 0);
};

}  // namespace tavrik
