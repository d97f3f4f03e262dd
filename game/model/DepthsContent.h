#pragma once
// The expedition content of the coast: the three guardian bosses and the six
// hidden caches, all in the first six regions (below x = 840). Static tables;
// the lookups hand out copies.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/JsonRecord.h"
#include "engine/data/Math.h"

namespace tavrik {

struct BossRow {
  std::string id;  // empty in the empty record
  std::string name;
  std::string kind;  // "crab", "eel" or "angler"
  int64_t region = 0;
  engine::Vec2 position;  // home point of the guardian
  double radius = 0.0;
  double arena = 0.0;
  double health = 0.0;
  double damage = 0.0;
  double speed = 0.0;
  std::string color;  // six hex digits
  int64_t reward_marks = 0;
  int64_t reward_score = 0;
  std::string gear;  // trophy gear id
  std::string hint;

  bool empty() const { return id.empty(); }
  engine::Json to_json() const;                    // empty object for the empty record
  void write_json(engine::Json& into) const;       // the same, written over `into` in place
  void write_json(engine::JsonRecord& out) const;  // its keys, into a record being written
};

struct TreasureRow {
  std::string id;  // empty in the empty record
  std::string name;
  int64_t region = 0;
  engine::Vec2 position;
  std::string requires_boss;  // "" for a free cache
  int64_t reward_marks = 0;
  int64_t reward_score = 0;
  std::string color;
  std::string hint;

  bool empty() const { return id.empty(); }
  engine::Json to_json() const;                    // empty object for the empty record
  void write_json(engine::Json& into) const;       // the same, written over `into` in place
  void write_json(engine::JsonRecord& out) const;  // its keys, into a record being written
};

class DepthsContent {
 public:
  DepthsContent() = delete;

  // The tables, for readers that only walk them (table order).
  static const std::vector<BossRow>& BOSSES();
  static const std::vector<TreasureRow>& TREASURES();

  // A copy of the row with that id, or the empty record.
  static BossRow boss(std::string_view id);
  static TreasureRow treasure(std::string_view id);
  // New arrays of the id column, in table order.
  static std::vector<std::string> boss_ids();
  static std::vector<std::string> treasure_ids();
};

}  // namespace tavrik
