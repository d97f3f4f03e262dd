// The save file's text: its form for every kind of value, and the reuse of
// unchanged parts between profiles, which must never change what is written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/data/Json.h"
#include "game/model/ProfileTextWriter.h"

namespace tavrik::test {
namespace {

using engine::Json;

TEST(ProfileTextWriter, KeysAreInByteOrderAtEveryDepthAndListsKeepTheirs) {
  Json inner = Json::object();
  inner["b"] = 1;
  inner["B"] = 2;
  inner["\xC3\xA9"] = 3;  // above every ASCII byte
  inner["_"] = 4;
  Json v = Json::object();
  v["z"] = Json::array({3, inner, 1});
  v["a"] = inner;
  EXPECT_EQ(ProfileTextWriter::text(v),
            "{\"a\":{\"B\":2,\"_\":4,\"b\":1,\"\xC3\xA9\":3},\"z\":[3,{\"B\":2,\"_\":4,\"b\":1,\"\xC3\xA9\":3},1]}");
  // Objects of every size, small and past any room set aside for sorting:
  // the same text as a map sorted by bytes writes.
  for (int keys : {0, 1, 15, 16, 17, 47, 200}) {
    Json many = Json::object();
    nlohmann::json sorted = nlohmann::json::object();
    for (int i = keys; i-- > 0;) {
      const std::string key = "k" + std::to_string(i * 7919 % 1000);
      many[key] = Json::array({i, Json::object({{key, i}})});
      sorted[key] = nlohmann::json::array({i, nlohmann::json::object({{key, i}})});
    }
    EXPECT_EQ(ProfileTextWriter::text(many), sorted.dump()) << keys;
  }
}

TEST(ProfileTextWriter, EachKindHasOneFormAndRealsReadBackAsReals) {
  struct Case {
    Json value;
    std::string text;
  };
  const Case cases[] = {
      {Json(7), "7"},
      {Json(-9223372036854775807LL - 1), "-9223372036854775808"},
      {Json(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {Json(5.0), "5.0"},
      {Json(100000.0), "1e+05"},  // the shortest form, as the saved files hold it
      {Json(0.0001), "1e-04"},
      {Json(123456789.0), "123456789.0"},
      {Json(1999999999.123456), "1999999999.123456"},
      {Json(18446744073709551616.0), "18446744073709551616.0"},
      {Json(std::nan("")), "null"},
      {Json(std::numeric_limits<double>::infinity()), "null"},
      {Json(true), "true"},
      {Json(nullptr), "null"},
      {Json(Json::value_t::discarded), "null"},
      {Json("tab\there/\x7F"), "\"tab\\there/\x7F\""},
      {Json("bad\xC3(\xFF"), "\"bad\xEF\xBF\xBD(\xEF\xBF\xBD\""},  // each bad byte replaced
  };
  for (const Case& c : cases) {
    const std::string text = ProfileTextWriter::text(c.value);
    EXPECT_EQ(text, c.text) << c.value.dump();
    const auto back = engine::parse_json(text);
    ASSERT_TRUE(back.has_value()) << text;
    if (c.value.is_number_float() && std::isfinite(c.value.get<double>())) {
      EXPECT_TRUE(back->is_number_float()) << text;
      EXPECT_EQ(back->get<double>(), c.value.get<double>()) << text;
    }
  }
}

// A writer handed back each text it made, as the profile's writes do.
std::string profile_text(ProfileTextWriter& writer, const Json& profile) {
  std::string text = writer.profile_text(profile);
  std::string copy = text;
  writer.recycle(std::move(text));
  return copy;
}

TEST(ProfileTextWriter, ReusedTextAlwaysEqualsTheFreshText) {
  ProfileTextWriter writer;
  Json p = Json::object();
  p["stats"] = {{"survive", 0.0}, {"meals", 3}, {"lists", Json::array({"a", "b"})}};
  p["coins"] = 5;
  p["settings"] = {{"sound", true}};
  p["retired_receipts"] = Json::array();
  // Each step changes what is written, or changes nothing but the text must
  // still come out the same: equal to operator== is not the same text.
  const auto steps = {
      +[](Json&) {},
      +[](Json& q) { q["coins"] = 5.0; },
      +[](Json& q) { q["coins"] = 5; },
      +[](Json& q) { q["stats"]["survive"] = -0.0; },
      +[](Json& q) { q["stats"]["lists"].push_back("c"); },
      +[](Json& q) { q["stats"]["lists"][0] = "A"; },
      +[](Json& q) { q["settings"]["sound"] = false; },
      +[](Json& q) { q["new_key"] = Json::object(); },
      +[](Json& q) { q.erase("coins"); },
      +[](Json& q) {
        q["stats"] = {{"lists", q["stats"]["lists"]}, {"meals", 3}, {"survive", -0.0}};
      },  // reordered
      +[](Json& q) { q["stats"]["meals"] = nullptr; },
      +[](Json& q) {
        q["retired_receipts"] = Json::array({"aa", "bb"});
      },
      +[](Json& q) { q["retired_receipts"].push_back("cc"); },
  };
  for (auto step : steps) {
    step(p);
    EXPECT_EQ(profile_text(writer, p), ProfileTextWriter::text(p)) << p.dump();
  }
  EXPECT_EQ(writer.profile_text(Json::array({1, 2.0})), "[1,2.0]");
}

TEST(ProfileTextWriter, RetiredTextIsReusedUntilItsStampChanges) {
  ProfileTextWriter writer;
  Json p = Json::object();
  p["retired_receipts"] = Json::array({"aa", "bb", "cc"});
  const std::string before = profile_text(writer, p);
  // The middle of the list is not compared: the owner says when it changed.
  p["retired_receipts"][1] = "xx";
  EXPECT_EQ(profile_text(writer, p), before);
  writer.retired_changed();
  EXPECT_EQ(profile_text(writer, p), ProfileTextWriter::text(p));
  // Its size, its ends and its storage are compared.
  p["retired_receipts"].push_back("dd");
  EXPECT_EQ(profile_text(writer, p), ProfileTextWriter::text(p));
  p["retired_receipts"][0] = "ab";
  EXPECT_EQ(profile_text(writer, p), ProfileTextWriter::text(p));
  p["retired_receipts"][3] = "dc";
  EXPECT_EQ(profile_text(writer, p), ProfileTextWriter::text(p));
  Json other = Json::object();
  other["retired_receipts"] = Json::array({"ab", "zz", "cc", "dc"});
  EXPECT_EQ(profile_text(writer, other), ProfileTextWriter::text(other));
}

}  // namespace
}  // namespace tavrik::test
