/*
 * Checks hashing, keyed hashing, base64, random bytes and comparison against published vectors and
 * edge cases. Digests come back as raw bytes, so the tests hex-encode them where they compare with
 * printed values.
 */
#include "engine/net/Crypto.h"

#include <gtest/gtest.h>

#include <set>

namespace engine::crypto {
namespace {

TEST(Crypto, Sha256KnownVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256(std::string("a\0b", 3)).size(), 32u);
  // The explicit length 3 keeps the bytes after the zero. A hash that stopped at the zero would
  // see just "a" and give the same digest.
  EXPECT_NE(sha256(std::string("a\0b", 3)), sha256("a"));  // embedded zero bytes count
}

TEST(Crypto, HmacSha256KnownVectors) {
  // RFC 4231 cases 1, 2 and 6 (a key longer than the block).
  EXPECT_EQ(hex_encode(hmac_sha256(std::string(20, '\x0b'), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(hex_encode(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hex_encode(hmac_sha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  EXPECT_EQ(hmac_sha256("", "").size(), 32u);
}

TEST(Crypto, Base64KnownVectorsAndStrictDecoding) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, coded] : vectors) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(base64_encode(plain), coded);
    EXPECT_EQ(base64_decode(coded), plain);
    // The URL form is the same text without its padding, as long as neither + nor / occurs: "Zg=="
    // becomes "Zg".
    std::string url(coded);
    while (!url.empty() && url.back() == '=') url.pop_back();
    EXPECT_EQ(base64url_encode(plain), url);
    EXPECT_EQ(base64url_decode(url), plain);
  }
  // The first three bytes split into the 6-bit values 62, 63, 63, 62, the two symbols on which the
  // alphabets differ: "+//+" against "-__-". The zero byte needs the explicit length.
  const std::string bytes("\xfb\xff\xfe\x00\x3e", 5);
  EXPECT_EQ(base64_encode(bytes), "+//+AD4=");
  EXPECT_EQ(base64url_encode(bytes), "-__-AD4");
  EXPECT_EQ(base64url_decode("-__-AD4"), bytes);

  // Covers missing or surplus padding, foreign characters, the URL alphabet and data after the
  // padding. "Zh==" is refused because h leaves a 1 in the four unused bits, where "Zg==" leaves
  // zeros.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v!", "Zm 9v", "Zh==", "-__-AD4=", "====", "Zm9vYg==Zg=="}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(base64_decode(bad));
  }
  // Here padding and the standard alphabet are the errors. A lone "Z" holds 6 bits, too few for a
  // byte.
  for (const char* bad : {"Zg==", "+//+", "Z", "Zh", "Zm9v!"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(base64url_decode(bad));
  }
}

TEST(Crypto, RandomBytesAndConstantTimeCompare) {
  auto a = random_bytes(32);
  auto b = random_bytes(32);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_NE(*a, *b);
  // Asking for nothing is a success with an empty string; an empty optional would not compare
  // equal.
  EXPECT_EQ(random_bytes(0), std::string());
  std::set<std::string> seen;
  // With 64 random bits each, a repeat among 100 draws is practically impossible, so one points to
  // a broken source.
  for (int i = 0; i < 100; ++i) seen.insert(*random_bytes(8));
  EXPECT_EQ(seen.size(), 100u);

  EXPECT_TRUE(constant_time_equal("", ""));
  EXPECT_TRUE(constant_time_equal("secret", "secret"));
  // The difference sits in the last byte, and the next line adds a byte to an equal prefix, so a
  // comparison that ends early would fail here.
  EXPECT_FALSE(constant_time_equal("secret", "secreT"));
  EXPECT_FALSE(constant_time_equal("secret", "secret!"));
  EXPECT_FALSE(constant_time_equal("", "x"));
}

}  // namespace
}  // namespace engine::crypto
