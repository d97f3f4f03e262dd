// The JSON, UTF-8 and maths helpers that the model stands on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "engine/data/Text.h"

namespace engine {
namespace {

// A parser that recursed once per bracket would run out of stack on a million of them, so depth
// has to be refused as an ordinary error.
TEST(Json, DeepNestingIsRefusedWithoutACrash) {
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  std::string error;
  EXPECT_FALSE(parse_json(deep, &error).has_value());
  EXPECT_FALSE(error.empty());
  // Objects must count towards the depth as arrays do. This text is never closed, so a parser
  // without a limit would go 100000 levels down before it noticed.
  const std::string deep_objects = [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += "{\"a\":";
    return s;
  }();
  EXPECT_FALSE(parse_json(deep_objects).has_value());
  // Brackets inside strings do not count; the limit itself parses.
  EXPECT_TRUE(parse_json("\"[[[[[[[[[[\"", nullptr, 1).has_value());
  // The number sits inside two arrays, so a limit of 2 lets it through and a limit of 1 does not.
  EXPECT_TRUE(parse_json("[[1]]", nullptr, 2).has_value());
  EXPECT_FALSE(parse_json("[[1]]", nullptr, 1).has_value());
}

TEST(Json, SyntaxErrorsAndTrailingTextFail) {
  // In order: no value, an open object, a trailing comma, text after the value, a cut-off literal,
  // an unknown escape and a leading zero.
  for (const char* text : {"", "{", "[1,]", "{\"a\":1} x", "nul", "\"\\x\"", "01"}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(parse_json(text, &error).has_value());
    EXPECT_FALSE(error.empty());
  }
  // A NUL byte has no place in JSON text; what follows one must not be ignored.
  using namespace std::string_literals;
  // The s suffix keeps the whole literal, NULs included. As plain C strings these would end at the
  // first NUL, and the first case would look like valid JSON.
  for (const std::string& text : {"{\"a\":1}\0 junk"s, "\"x\"\0\0:[]}"s, "[1,\0]"s, "\"a\0b\""s, "\0"s}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(parse_json(text, &error).has_value());
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(parse_json("\"\\u0000\"").has_value());  // escaped, it is a character like any other
}

TEST(Json, DumpNeverThrowsAndWritesShortestReals) {
  Json bad = Json::object();
  // 0xff and 0xfe never occur in UTF-8, and 0xc3 needs a second byte that is missing here.
  bad["t"] = std::string("ok \xff\xfe bytes \xc3");
  std::string out;
  EXPECT_NO_THROW(out = dump_json(bad));
  EXPECT_NE(out.find("ok "), std::string::npos);
  // The readable part survives, and the result must be valid UTF-8 whatever went in.
  EXPECT_TRUE(text::is_valid(out));

  EXPECT_EQ(dump_json(Json(0.1)), "0.1");
  // Sixteen digits are enough to read back the same double, so no more are written.
  EXPECT_EQ(dump_json(Json(1.0 / 3.0)), "0.3333333333333333");
  EXPECT_EQ(dump_json(Json(1e300)), "1e+300");
  // The ".0" keeps a whole-valued real from reading back as an integer.
  EXPECT_EQ(dump_json(Json(3.0)), "3.0");
  // Key order is kept.
  Json ordered = Json::object();
  ordered["z"] = 1;
  ordered["a"] = 2;
  EXPECT_EQ(dump_json(ordered), "{\"z\":1,\"a\":2}");
}

TEST(Json, Readers) {
  // A real is accepted when it has no fraction and fits in int64.
  EXPECT_EQ(as_whole(Json(3.0)), 3);
  EXPECT_FALSE(as_whole(Json(3.5)));
  EXPECT_FALSE(as_whole(Json(1e300)));
  EXPECT_FALSE(as_whole(Json(-1e300)));
  // This is 2^63, one more than INT64_MAX. As a double INT64_MAX rounds to this same value, so a
  // check for "not greater than the maximum" would let it in. The negative bound below is exact
  // and is allowed.
  EXPECT_FALSE(as_whole(Json(9223372036854775808.0)));
  EXPECT_EQ(as_whole(Json(-9223372036854775808.0)), INT64_MIN);
  EXPECT_FALSE(as_whole(Json(std::numeric_limits<double>::quiet_NaN())));
  // Too large for int64; a plain cast would turn it into -1.
  EXPECT_FALSE(as_whole(Json(uint64_t{18446744073709551615u})));
  EXPECT_FALSE(as_whole(Json(5), 0, 4));
  EXPECT_FALSE(as_whole(Json("3")));
  EXPECT_FALSE(as_whole(Json(true)));

  EXPECT_EQ(as_number(Json(2)), 2.0);
  // Infinity and NaN are doubles but do not count as numbers for these readers.
  EXPECT_FALSE(as_number(Json(std::numeric_limits<double>::infinity())));
  EXPECT_FALSE(as_number(Json("1")));
  EXPECT_FALSE(is_number(Json(std::numeric_limits<double>::quiet_NaN())));

  // A point is an array of exactly two numbers; a shorter, longer or mixed array gives nothing,
  // and so does an object with x and y.
  EXPECT_EQ(as_point(*parse_json("[1, 2.5]")), (Vec2{1.0, 2.5}));
  EXPECT_FALSE(as_point(*parse_json("[1]")));
  EXPECT_FALSE(as_point(*parse_json("[1, 2, 3]")));
  EXPECT_FALSE(as_point(*parse_json("[1, \"2\"]")));
  EXPECT_FALSE(as_point(*parse_json("{\"x\": 1, \"y\": 2}")));

  const Json obj = *parse_json(R"({"n": 1.5, "w": 4.0, "t": "x", "b": true, "p": [3, 4]})");
  EXPECT_EQ(number_or(obj, "n", 0), 1.5);
  EXPECT_EQ(number_or(obj, "t", 9), 9);
  EXPECT_EQ(whole_or(obj, "w", 0), 4);
  EXPECT_EQ(whole_or(obj, "n", 7), 7);
  // The value 4 is outside 0 to 3, so the fallback 7 is returned. It is not clamped to 3, and the
  // fallback itself is not held to the range.
  EXPECT_EQ(whole_or(obj, "w", 7, 0, 3), 7);
  EXPECT_EQ(text_or(obj, "t", ""), "x");
  EXPECT_EQ(text_or(obj, "b", "d"), "d");
  EXPECT_TRUE(bool_or(obj, "b", false));
  EXPECT_EQ(point_or(obj, "p", {}), (Vec2{3, 4}));
  // Looking in something that is not an object finds nothing, so the readers built around a key
  // can take any JSON value.
  EXPECT_EQ(find_key(Json::array(), "a"), nullptr);
  EXPECT_EQ(number_or(Json(5), "n", 2), 2);
}

TEST(Text, CutsOnCodePointBoundaries) {
  // The characters take 1, 2, 3, 4 and 1 bytes: 11 bytes but 5 code points, so any cut made by
  // bytes shows up.
  const std::string s = "a\xc3\xa9\xe2\x86\x92\xf0\x9f\xa6\x88z";  // a é → 🦈 z
  EXPECT_EQ(text::length(s), 5u);
  EXPECT_EQ(text::left(s, 2), "a\xc3\xa9");
  EXPECT_EQ(text::left(s, 0), "");
  EXPECT_EQ(text::left(s, 99), s);
  // Start and count are in code points: skip "a" and the two-byte letter, then take the next two
  // characters, 3 + 4 bytes.
  EXPECT_EQ(text::substr(s, 2, 2), "\xe2\x86\x92\xf0\x9f\xa6\x88");
  EXPECT_EQ(text::substr(s, 4), "z");
  EXPECT_EQ(text::substr(s, 5), "");
  EXPECT_EQ(text::substr(s, 50, 2), "");

  // Invalid bytes count one each and never throw.
  const std::string bad = "x\xff\xc3";
  EXPECT_EQ(text::length(bad), 3u);
  EXPECT_EQ(text::left(bad, 2), "x\xff");
  EXPECT_FALSE(text::is_valid(bad));
  // Each bad byte becomes one U+FFFD, written as ef bf bd, so the length of 3 stays the same.
  EXPECT_EQ(text::sanitize(bad), "x\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_FALSE(text::is_valid("\xc0\x80"));          // overlong
  EXPECT_FALSE(text::is_valid("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(text::is_valid("\xf4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_TRUE(text::is_valid(s));
  EXPECT_EQ(text::strip(" \t a b \n"), "a b");
  // Only ASCII letters change; the two bytes of the accented capital are passed through.
  EXPECT_EQ(text::to_lower("AbC\xc3\x89"), "abc\xc3\x89");
}

TEST(Math, ClampWithCrossedLimits) {
  EXPECT_EQ(clampd(5, 0, 10), 5);
  EXPECT_EQ(clampd(-1, 0, 10), 0);
  EXPECT_EQ(clampd(11, 0, 10), 10);
  // Crossed limits: below the lower takes the lower, else above the upper
  // takes the upper.
  EXPECT_EQ(clampd(5, 10, 0), 10);
  EXPECT_EQ(clampd(-5, 10, 0), 10);
  // 15 is not below the lower limit 10, so the upper limit 0 applies.
  EXPECT_EQ(clampd(15, 10, 0), 0);
  EXPECT_EQ(clampi(5, 10, 0), 10);
  EXPECT_EQ(clampi(15, 10, 0), 0);
  EXPECT_EQ(clampi(-5, 10, 0), 10);
}

TEST(Math, WrapAngleNormaliseAndRectangles) {
  EXPECT_DOUBLE_EQ(wrap_angle(0.5), 0.5);
  EXPECT_DOUBLE_EQ(wrap_angle(PI), -PI);  // the upper end is open
  EXPECT_DOUBLE_EQ(wrap_angle(-PI), -PI);
  // Taking off two turns (4 * PI) leaves -PI + 0.25. The next line adds two turns: -3.5 * PI + 4 *
  // PI = PI / 2.
  EXPECT_NEAR(wrap_angle(3 * PI + 0.25), -PI + 0.25, 1e-12);
  EXPECT_NEAR(wrap_angle(-7 * PI / 2), PI / 2, 1e-12);
  // Infinity has no remainder to wrap, so it gives 0 and no NaN gets into later maths.
  EXPECT_EQ(wrap_angle(std::numeric_limits<double>::infinity()), 0.0);
  // The sweep covers about three turns each way, and every result must lie in [-PI, PI).
  for (double a = -20; a < 20; a += 0.37) {
    const double w = wrap_angle(a);
    EXPECT_GE(w, -PI);
    EXPECT_LT(w, PI);
  }

  // A zero vector has no direction; dividing by its length would give NaN, so it stays zero. The
  // infinite vector below gives zero too.
  EXPECT_EQ(Vec2{}.normalized(), Vec2{});
  EXPECT_EQ((Vec2{3, 4}.normalized()), (Vec2{0.6, 0.8}));
  EXPECT_EQ((Vec2{std::numeric_limits<double>::infinity(), 0}.normalized()), Vec2{});

  const Rect2 r{0, 0, 10, 5};
  EXPECT_TRUE(r.has_point({0, 0}));
  // The left and top edges belong to the rectangle, the right and bottom ones do not, so
  // rectangles side by side share no point.
  EXPECT_FALSE(r.has_point({10, 1}));
  EXPECT_FALSE(r.has_point({1, 5}));
  // Growing by 1 moves the corner by -1 and adds 2 to each size: 10 becomes 12 and 5 becomes 7.
  EXPECT_EQ(r.grow(1), (Rect2{-1, -1, 12, 7}));
  EXPECT_EQ(r.grow(-1), (Rect2{1, 1, 8, 3}));
  EXPECT_TRUE(Rect2{}.is_zero());
  EXPECT_FALSE(r.is_zero());

  EXPECT_DOUBLE_EQ(lerp(2.0, 4.0, 0.25), 2.5);
  // The weight is 1 - exp(-rate * time), here with 2.0 * 0.5 = 1.
  EXPECT_DOUBLE_EQ(smoothing_weight(2.0, 0.5), 1.0 - std::exp(-1.0));
  EXPECT_DOUBLE_EQ(move_toward(0, 10, 3), 3);
  // A full step would reach 12, so it stops at the target.
  EXPECT_DOUBLE_EQ(move_toward(9, 10, 3), 10);
}

}  // namespace
}  // namespace engine
