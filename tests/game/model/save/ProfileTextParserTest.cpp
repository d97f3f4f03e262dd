// The save file's reader must accept and produce exactly what the generic
// parser does.
#include <gtest/gtest.h>

#include "engine/data/Json.h"
#include "game/model/ProfileTextParser.h"

namespace tavrik::test {
namespace {

TEST(ProfileTextParser, AgreesWithTheGenericParser) {
  // The verdict for each text comes from the generic parser at run time, so the "refused" mark in
  // the list only groups the inputs and is not checked itself.
  const char* inputs[] = {
      "{}",
      "[]",
      " { \"a\" : [1, -2, 3.5, 1e3, -0, 0.0, 18446744073709551615, 18446744073709551616, -9223372036854775809] } ",
      "\"text\"",
      "true",
      "false",
      "null",
      "0",
      "-0.0",
      "1E+2",
      "2.5e-8",
      "1e-400",
      "123456789012345678901234567890",
      "{\"k\":1,\"j\":2,\"k\":3}",
      "\"\\u00e9\\ud83d\\ude00\\n\\t\\\"\\\\\\/\"",
      "\"caf\xC3\xA9\"",
      "\xEF\xBB\xBF{\"bom\":1}",
      // refused
      "",
      " ",
      "{",
      "[1,]",
      "{\"a\":1,}",
      "[01]",
      "[1.]",
      "[.5]",
      "[1e]",
      "[+1]",
      "-",
      "1e400",
      "-1e400",
      "[NaN]",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud800\\u0041\"",
      "\"\\x\"",
      "\"tab\there\"",
      "\"bad\xC3\"",
      "\"\xED\xA0\x80\"",
      "{} {}",
      "[1] x",
      "tru",
      "nul",
      "{1:2}",
      "{\"a\" 1}",
      "[\"a\" \"b\"]",
      "\"unterminated",
  };
  for (const char* input : inputs) {
    const auto expected = engine::parse_json(input);
    const auto got = ProfileTextParser::parse(input);
    // This has to be an ASSERT: the lines below dereference both results and need them to agree on
    // having a value.
    ASSERT_EQ(got.has_value(), expected.has_value()) << input;
    if (!expected) continue;
    // The dump also shows nested differences, such as 1 against 1.0 or another key order, while
    // the type check covers just the outermost value.
    EXPECT_EQ(got->dump(), expected->dump()) << input;
    EXPECT_EQ(got->type(), expected->type()) << input;
  }
}

TEST(ProfileTextParser, RefusesDeepNesting) {
  // Nesting of 256 is the deepest accepted by default, and one more level is refused.
  const std::string ok = std::string(256, '[') + std::string(256, ']');
  const std::string deep = std::string(257, '[') + std::string(257, ']');
  EXPECT_TRUE(ProfileTextParser::parse(ok).has_value());
  EXPECT_FALSE(ProfileTextParser::parse(deep).has_value());
  EXPECT_FALSE(engine::parse_json(deep).has_value());
  // This text nests three deep: the object, the list and the inner object. A limit of 2 refuses it
  // and 3 accepts it, so the limit itself is still allowed.
  EXPECT_FALSE(ProfileTextParser::parse("{\"a\":[{}]}", 2).has_value());
  EXPECT_TRUE(ProfileTextParser::parse("{\"a\":[{}]}", 3).has_value());
}

}  // namespace
}  // namespace tavrik::test
