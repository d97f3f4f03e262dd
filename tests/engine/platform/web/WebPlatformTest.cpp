// The plain-C++ pieces of the browser build's platform layer, held against
// the desktop's references: the number text conversions against libstdc++,
// SHA-256 / HMAC against OpenSSL, and the key codes against the keys the SDL
// back end gives.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "engine/net/Crypto.h"
#include "engine/net/web/Sha256.h"
#include "engine/platform/web/WebKeys.h"
#include "engine/platform/web/compat/RealText.h"

namespace engine {
namespace {

// The reference text. Without a format or precision, std::to_chars writes the shortest text that
// reads back as the same value. It adds no terminating zero, so the string is cut at r.ptr.
std::string standard_text(double v) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

std::string web_text(double v) {
  char buffer[64];
  const auto r = web_compat::write_real(buffer, buffer + sizeof buffer, v);
  // A fatal ASSERT cannot be used in a function that returns a value, so a failure here is only
  // recorded and the caller goes on.
  EXPECT_EQ(r.ec, std::errc());
  return std::string(buffer, r.ptr);
}

TEST(WebRealText, WritesTheStandardShortestTextAndReadsItBack) {
  const double specials[] = {0.0,
                             -0.0,
                             0.1,
                             0.3,
                             1.0,
                             100.0,
                             1e15,
                             1e16,
                             1e20,
                             1e21,
                             1e22,
                             1e-5,
                             1e-7,
                             5e-324,
                             2.2250738585072014e-308,
                             1.7976931348623157e308,
                             1234.5678,
                             9007199254740993.0,
                             123456789012345678.0,
                             12345678.9,
                             -2.5,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
  // Comparing text and not numbers tells -0.0 from 0.0, which are equal as doubles.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so both sides write the rounded
  // neighbour.
  for (double v : specials) EXPECT_EQ(web_text(v), standard_text(v)) << v;
  // Random bit patterns cover every exponent; scaled integers the fixed/scientific choice.
  std::mt19937_64 rng(20261231);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Random bits can also form infinities and NaN. A NaN would fail the comparison with itself
    // below, so these patterns are passed over.
    if (!std::isfinite(v)) continue;
    const std::string text = standard_text(v);
    ASSERT_EQ(web_text(v), text) << "bits " << bits;
    double back = 0;
    const auto r = web_compat::read_real(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ec, std::errc()) << text;
    // The reader must use up the whole text; stopping early could still give a nearly right
    // number.
    ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(back, v) << text;
  }
  for (int i = 0; i < 10000; ++i) {
    // A whole number below one million times a power of two from -40 to 39, which gives many
    // values near the point where the notation changes.
    const double v = std::ldexp(double(rng() % 1000000), int(rng() % 80) - 40);
    ASSERT_EQ(web_text(v), standard_text(v)) << v;
  }
  // The float overload must find the shortest text for a float: 0.1f is written as 0.1, not with
  // the extra digits it has as a double.
  for (float f : {0.1f, 3.14159f, 1e10f, 1e-10f, 16777217.0f, 123.456f, -0.5f}) {
    char a[64], b[64];
    const auto r1 = std::to_chars(a, a + sizeof a, f);
    const auto r2 = web_compat::write_real(b, b + sizeof b, f);
    EXPECT_EQ(std::string(b, r2.ptr), std::string(a, r1.ptr)) << f;
  }
  // The text 123456.5 needs eight characters and only four are there, so the writer must report
  // the shortage and not write past the end.
  char tiny[4];
  EXPECT_EQ(web_compat::write_real(tiny, tiny + sizeof tiny, 123456.5).ec, std::errc::value_too_large);
}

TEST(WebRealText, ReadsWhatTheStandardReadsAndStopsWhereItStops) {
  const char* inputs[] = {"1e400",    "-1e400", "1e-400", "+1",   "  1", "inf",    "-Infinity", "INFx",  "nan",
                          "nan(abc)", "nan(",   "1.5e",   "1.e5", ".5",  "-.5e-3", "abc",       "-",     "1e+",
                          "0x1p3",    "00012",  "1.2.3",  "",     ".",   "-0",     "4.9e-324",  "2e-324"};
  for (const char* in : inputs) {
    const char* end = in + std::strlen(in);
    // On failure std::from_chars leaves its output untouched. Starting both at -7 therefore also
    // checks that the web reader writes nothing when it fails.
    double expected = -7, got = -7;
    const auto a = std::from_chars(in, end, expected);
    const auto b = web_compat::read_real(in, end, got);
    EXPECT_EQ(b.ec, a.ec) << '"' << in << '"';
    // Compares how far each reader got. From 1.2.3 both take 1.2 and stop after three characters;
    // from 0x1p3 they take the 0 and stop after one.
    EXPECT_EQ(b.ptr - in, a.ptr - in) << '"' << in << '"';
    // NaN is not equal to itself, so it needs a check of its own.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << in;
    } else {
      EXPECT_EQ(got, expected) << '"' << in << '"';
    }
    // Read again as float because the range differs: 4.9e-324 is the smallest double above zero
    // but far too small for a float.
    float fe = -7, fg = -7;
    const auto fa = std::from_chars(in, end, fe);
    const auto fb = web_compat::read_real(in, end, fg);
    EXPECT_EQ(fb.ec, fa.ec) << "float \"" << in << '"';
    if (!std::isnan(fe)) {
      EXPECT_EQ(fg, fe) << "float \"" << in << '"';
    }
  }
}

TEST(WebSha256, MatchesOpenSslAtEveryBlockBoundary) {
  std::mt19937 rng(7);
  // SHA-256 works in 64-byte blocks, and its padding needs at least nine bytes. 55 bytes thus
  // still fit one block and 56 need a second; running to 300 crosses such edges several times.
  for (size_t length = 0; length <= 300; ++length) {
    std::string data(length, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    ASSERT_EQ(crypto::hex_encode(web_crypto::sha256(data)), crypto::sha256_hex(data)) << length << " bytes";
  }
  // A fixed digest also guards against both implementations and the hex encoder agreeing on a
  // wrong result.
  EXPECT_EQ(crypto::hex_encode(web_crypto::sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(WebSha256, HmacMatchesOpenSslForShortLongAndBlockSizedKeys) {
  std::mt19937 rng(11);
  // HMAC pads a key of up to 64 bytes with zeros and hashes a longer one first, so 63, 64 and 65
  // lie around that switch. The data runs from empty to 200 bytes, which is several blocks.
  for (size_t key_length : {0u, 1u, 20u, 63u, 64u, 65u, 131u}) {
    std::string key(key_length, '\0');
    for (char& c : key) c = static_cast<char>(rng());
    for (const std::string& data : {std::string(), std::string("Hi There"), std::string(200, '\xdd')}) {
      EXPECT_EQ(web_crypto::hmac_sha256(key, data), crypto::hmac_sha256(key, data)) << key_length;
    }
  }
  // RFC 4231, test case 2.
  EXPECT_EQ(crypto::hex_encode(web_crypto::hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(WebKeys, PageKeyCodesGiveTheKeysOfTheDesktopBackEnd) {
  const std::pair<const char*, Key> table[] = {
      {"KeyA", Key::A},
      {"KeyZ", Key::Z},
      {"Digit0", Key::Num0},
      {"Digit9", Key::Num9},
      {"F1", Key::F1},
      {"F12", Key::F12},
      {"Space", Key::Space},
      {"Enter", Key::Enter},
      {"NumpadEnter", Key::KpEnter},
      {"Escape", Key::Escape},
      {"ArrowLeft", Key::Left},
      {"ArrowDown", Key::Down},
      {"ShiftLeft", Key::Shift},
      {"ShiftRight", Key::Shift},
      {"ControlRight", Key::Ctrl},
      {"AltLeft", Key::Alt},
      {"MetaLeft", Key::Meta},
      {"OSRight", Key::Meta},
      {"Quote", Key::Apostrophe},
      {"Backquote", Key::Grave},
      {"BracketLeft", Key::LeftBracket},
      {"Backslash", Key::Backslash},
      {"PageDown", Key::PageDown},
      // Codes the engine has no key for.
      {"F13", Key::Unknown},
      {"F0", Key::Unknown},
      {"F1x", Key::Unknown},
      {"Keya", Key::Unknown},
      {"KeyAB", Key::Unknown},
      {"Digit", Key::Unknown},
      {"Numpad1", Key::Unknown},
      {"", Key::Unknown},
      {"space", Key::Unknown},
  };
  // Codes match whole and with their case, so F1x, KeyAB and space give Unknown. Left and right
  // variants share one key, as both Shift codes show.
  for (const auto& [code, key] : table) EXPECT_EQ(key_from_web_code(code), key) << '"' << code << '"';
}

}  // namespace
}  // namespace engine
