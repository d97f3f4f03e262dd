// The generated build record: the fixed release values, and endpoints that
// keep their schemes and paths whatever website base the build was given.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "BuildEnvironment.h"

namespace {

// substr clamps its count to the text's length, so an s shorter than p compares unequal instead of
// throwing.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// The size check must come first: with s shorter than p the unsigned subtraction would wrap, and
// substr would throw std::out_of_range.
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
// "https://host:port/prefix" -> "host:port"
std::string_view host_of(std::string_view url) {
  const size_t start = url.find("://") + 3;
  const size_t end = url.find('/', start);
  // With no slash after the host, the npos count takes the rest of the url.
  return url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

TEST(BuildEnvironment, EndpointsKeepTheirSchemesAndPaths) {
  using B = BuildEnvironment;
  EXPECT_TRUE(B::ENVIRONMENT == "live" || B::ENVIRONMENT == "sandbox") << B::ENVIRONMENT;
  const std::string_view base = B::WEBSITE_BASE_URL;
  EXPECT_TRUE(starts_with(base, "https://")) << base;
  EXPECT_FALSE(host_of(base).empty());
  // The paths below are appended with their own leading slash, so a trailing one here would double
  // it.
  EXPECT_FALSE(ends_with(base, "/")) << base;
  EXPECT_FALSE(ends_with(base, "/api")) << base;
  EXPECT_EQ(std::string(B::API_BASE_URL), std::string(base) + "/api");
  // Built from host and port alone, so a path prefix in the website base does not carry over to
  // the socket address.
  EXPECT_EQ(std::string(B::MULTIPLAYER_WS_URL), "wss://" + std::string(host_of(base)) + "/tavrik/ws");
  EXPECT_EQ(std::string(B::MULTIPLAYER_HEALTH_URL),
            std::string(base) + "/api/games/realtime/servers?game_key=tavrikon_tide_hunger");
  // The browser-side "/SandBox" prefix only for a sandbox website that has it.
  EXPECT_EQ(B::IS_SANDBOX, B::ENVIRONMENT == "sandbox" && ends_with(base, "/SandBox"));
}

TEST(BuildEnvironment, ReleaseRecord) {
  using B = BuildEnvironment;
  EXPECT_EQ(B::DATABASE_SCOPE, "webdata");
  EXPECT_EQ(B::RELEASE_VERSION, "0.12.3");
  EXPECT_EQ(B::RESOURCE_PACK_VERSION, "0.12.0");
  EXPECT_EQ(B::RELEASE_MANIFEST_SCHEMA, 4);
  EXPECT_EQ(B::DISTRIBUTION_CHANNEL, "direct");
  EXPECT_EQ(B::STORE_PROVIDER, "");
  EXPECT_EQ(B::STORE_PRODUCT_ID, "");
  EXPECT_EQ(B::STORE_PROTOCOL_URL, "");
  EXPECT_FALSE(B::STORE_MANAGED_UPDATES);
  EXPECT_TRUE(B::GENERATED_BY_WEB_ADMIN);
  // A wrong length ends the test here, before the character loop; uppercase hex digits fail that
  // loop.
  ASSERT_EQ(B::RELEASE_SOURCE_FINGERPRINT.size(), 64u);
  for (char c : B::RELEASE_SOURCE_FINGERPRINT) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
}
