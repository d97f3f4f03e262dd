// Fish records through JSON: every key back, the crew client's subset, and
// refusal of malformed values.
#include "EcoFixture.h"

using engine::Json;
using tavrik::FishRecord;
using tavrik::FishState;

// Writes one hunter record to JSON, reads it back and compares the second JSON with the first, so
// a key that reading drops or alters shows up. The same good record is then spoiled one key at a
// time, so that a refusal can be put down to that key.
TEST(FishRecordJson, RoundTripsAndRefusesMalformedRecords) {
  FishRecord f;
  f.id = 12;
  f.species = "reef_shark";
  f.pos = {3.5, -9.25};
  f.velocity = {1.0, 0.5};
  f.direction = {0.0, 1.0};
  f.owner = "reef_fan";
  f.phase = 1.25;
  f.state = FishState::Rush;
  f.timer = 0.5;
  f.age = 4.0;
  f.slot = 12;
  f.windup_seen = true;
  f.attack_cooldown = 0.0;
  f.rush_direction = engine::Vec2(-1.0, 0.0);
  const Json full = f.to_json();
  EXPECT_EQ(full["state"], "rush");
  EXPECT_FALSE(full.contains("school_completed"));
  const auto back = FishRecord::from_json(full);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->to_json(), full);

  // The crew client's JSON has no rush_direction, yet it must still be read: a missing optional
  // key leaves the field empty.
  const auto replica = FishRecord::from_json(f.replicated_json());
  ASSERT_TRUE(replica.has_value());
  EXPECT_EQ(replica->state, FishState::Rush);
  EXPECT_EQ(replica->owner, "reef_fan");
  EXPECT_FALSE(replica->rush_direction.has_value());

  // After a trip through the room every number is a real: 12.0 reads as 12.
  Json reals = full;
  reals["id"] = 12.0;
  reals["slot"] = 12.0;
  ASSERT_TRUE(FishRecord::from_json(reals).has_value());
  EXPECT_EQ(FishRecord::from_json(reals)->id, 12);

  for (const char* key : {"id", "species", "pos"}) {
    Json missing = full;
    missing.erase(key);
    EXPECT_FALSE(FishRecord::from_json(missing).has_value()) << key;
  }
  // Unlike 12.0, 1.5 is no whole number. 1 is not taken for a boolean, and 1e300 does not fit a
  // 64-bit integer.
  const std::pair<const char*, Json> bad[] = {{"id", 1.5},           {"id", -3},         {"pos", Json::array({1.0})},
                                              {"state", "sleeping"}, {"windup_seen", 1}, {"owner", 7},
                                              {"velocity", "fast"},  {"school", 1e300}};
  for (const auto& [key, value] : bad) {
    Json broken = full;
    broken[key] = value;
    EXPECT_FALSE(FishRecord::from_json(broken).has_value()) << key;
  }
  EXPECT_FALSE(FishRecord::from_json(Json::array()).has_value());
}
