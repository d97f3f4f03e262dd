// In-place rewrites of JSON values: whatever the record held before, the
// result equals a value written fresh (keys, their order, every value).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/JsonRecord.h"

namespace engine {
namespace {

// A record whose middle key comes and goes and whose list changes length,
// written the way the HUD's readouts are.
void write_card(Json& into, bool with_metric, const std::vector<std::string>& list, double value) {
  JsonRecord r(into);
  r.put("id", "first_feast");
  if (with_metric) r.put("metric", "meals");
  r.put("list", list);
  r.put("value", value);
  r.put_point("at", {value, -value});
  r.put("done", value > 1.0);
}

Json fresh_card(bool with_metric, const std::vector<std::string>& list, double value) {
  Json j = Json::object();
  write_card(j, with_metric, list, value);
  return j;
}

TEST(JsonRecord, ARewriteEqualsAFreshRecordWhateverItHeldBefore) {
  struct Case {
    bool metric;
    std::vector<std::string> list;
    double value;
  };
  const Case cases[] = {
      {true, {"a", "b", "a much longer id than fits inline"}, 0.5},
      {false, {"a"}, 2.0},  // a key dropped, the list shorter
      {true, {}, 3.0},      // the key back, in its own place
      {true, {"x", "y", "z", "w"}, -1.0},
  };
  Json kept = Json::object();
  for (const Case& c : cases) {
    write_card(kept, c.metric, c.list, c.value);
    const Json fresh = fresh_card(c.metric, c.list, c.value);
    EXPECT_EQ(kept, fresh) << kept.dump() << " vs " << fresh.dump();
    EXPECT_EQ(kept.dump(), fresh.dump());  // the same order of keys
  }
  Json not_an_object = Json::array({1, 2});
  write_card(not_an_object, false, {}, 1.5);
  EXPECT_EQ(not_an_object, fresh_card(false, {}, 1.5));
}

TEST(JsonRecord, AKeyWrittenAgainKeepsItsFirstPlace) {
  Json j = Json::object();
  for (int round = 0; round < 2; ++round) {
    JsonRecord r(j);
    r.put("id", "crab");
    r.put("kind", "crab");
    r.put("radius", 2.0);
    r.put("kind", "boss");
  }
  EXPECT_EQ(j.dump(), R"({"id":"crab","kind":"boss","radius":2.0})");
  {
    JsonRecord r(j);  // nothing written: the record ends empty
  }
  EXPECT_EQ(j, Json::object());
}

TEST(JsonRecord, AssignJsonCopiesEveryShape) {
  const Json values[] = {
      Json::parse(R"({"a":1,"b":[1,2,3],"c":{"d":"text"}})"),
      Json::parse(R"({"a":2,"b":[1],"c":{"d":"a longer text than the first one"}})"),
      Json::parse(R"({"b":[1],"a":2})"),  // the same keys in another order
      Json::parse(R"([{"x":1},"two",3.5,null,true])"),
      Json::parse(R"("just text")"),
      Json::parse(R"({"a":{"b":{"c":[[],{}]}}})"),
      Json(),
  };
  Json into = Json::object();
  for (const Json& from : values) {
    assign_json(into, from);
    EXPECT_EQ(into.dump(), from.dump());
  }
  Json text = "old";
  assign_text(text, {"boss:", "barnacle_baron"});
  EXPECT_EQ(text, "boss:barnacle_baron");
}

// One list of spares serves every depth: rows set aside while another row's
// points grow must come back as rows, and whatever a spare held before, the
// copy equals its source (no key or element of a spare's last life kept).
TEST(JsonRecord, AssignJsonThroughSparesEqualsTheSourceWhateverTheSparesHeld) {
  auto row = [](const char* key, int points, bool named) {
    Json r = {{"key", key}, {"alive", points}};
    if (named) r["name"] = std::string(key) + " with a name too long to be inline";
    Json positions = Json::array();
    for (int i = 0; i < points; ++i) positions.push_back({1.0 * i, -2.0 * i});
    r["positions"] = positions;
    return r;
  };
  auto list = [](std::initializer_list<Json> rows) { return Json(Json::array_t(rows)); };
  const Json sources[] = {
      list({row("a", 2, true), row("b", 1, true)}),
      list({row("a", 6, true)}),  // b set aside while a's points grow
      list({row("a", 1, false), row("c", 3, true), row("d", 0, true)}),
      list({row("e", 2, false)}),
      list({row("a", 2, true), row("b", 1, true), Json::array({1, 2}), "text"}),
      Json::array(),
  };
  Json into = Json::array();
  JsonSpares spares;
  for (const Json& from : sources) {
    assign_json(into, from, spares);
    EXPECT_EQ(into, from);
    EXPECT_EQ(into.dump(), from.dump());
  }

  // The row set aside is the one that comes back, its name's text with it.
  Json kept = sources[0];
  const char* name = kept[1]["name"].get_ref<const std::string&>().data();
  assign_json(kept, sources[1], spares);
  assign_json(kept, sources[0], spares);
  EXPECT_EQ(kept, sources[0]);
  EXPECT_EQ(kept[1]["name"].get_ref<const std::string&>().data(), name);
}

}  // namespace
}  // namespace engine
