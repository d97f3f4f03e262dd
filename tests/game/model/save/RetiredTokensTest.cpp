// The retired receipts' tokens: their shape, and reading a stored list of
// them back (the packed comparison must find exactly the repeats).
#include <gtest/gtest.h>

#include <string>

#include "engine/data/Json.h"
#include "game/model/RetiredTokens.h"

namespace tavrik::test {
namespace {

using engine::Json;

TEST(RetiredTokens, TokenIsTheFirst24HexDigitsOfTheSha256) {
  EXPECT_EQ(RetiredTokens::token("abc"), "ba7816bf8f01cfea414140de");
  EXPECT_EQ(RetiredTokens::token(""), "e3b0c44298fc1c149afbf4c8");
  EXPECT_NE(RetiredTokens::token("tavrik-1"), RetiredTokens::token("tavrik-2"));
}

TEST(RetiredTokens, TakeKeepsEachWellFormedTokenOnceInItsOrder) {
  const std::string a = "0123456789abcdef01234567";
  Json stored = Json::array({
      a,
      "0123456789ABCDEF01234567",   // the same token in upper case
      "FEDCBA9876543210FEDCBA98",   // lower-cased
      "0123456789abcdef01234568",   // differs in the last digit
      "1123456789abcdef01234567",   // in the first
      "0123456789abcdef11234567",   // in the first of the low 32 bits
      "0123456789abcdee01234567",   // in the last of the high 64 bits
      "0123456789abcdef0123456",    // too short
      "0123456789abcdef012345678",  // too long
      "0123456789abcdeg01234567",   // not hex
      "0123456789abcdef0123456 ",
      12345,
      nullptr,
      Json::object(),
      Json::array({a}),
      a,  // a later repeat
      "fedcba9876543210fedcba98",
  });
  const Json expected =
      Json::array({a, "fedcba9876543210fedcba98", "0123456789abcdef01234568", "1123456789abcdef01234567",
                   "0123456789abcdef11234567", "0123456789abcdee01234567"});
  EXPECT_EQ(RetiredTokens::take(stored, 8192), expected);
}

TEST(RetiredTokens, TakeReadsOnlyTheLastEntriesWithinTheLimit) {
  const std::string a = std::string(24, 'a');
  const std::string b = std::string(24, 'b');
  const std::string c = std::string(24, 'c');
  Json stored = Json::array({c, a, "not a token", b, c, a});
  // The first c falls outside the last four: the later c is its first copy.
  EXPECT_EQ(RetiredTokens::take(stored, 4), Json::array({b, c, a}));
  Json none = Json::array({a});
  EXPECT_EQ(RetiredTokens::take(none, 0), Json::array());
  Json not_a_list = Json::object({{"a", a}});
  EXPECT_EQ(RetiredTokens::take(not_a_list, 8192), Json::array());
}

}  // namespace
}  // namespace tavrik::test
