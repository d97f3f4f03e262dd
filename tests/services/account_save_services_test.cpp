// Pairing, bearer tokens and cloud saves of the local services, called
// in-process with a manual clock.
#include <gtest/gtest.h>

#include "engine/core/Clock.h"
#include "services/LocalWebsiteServices.h"

using engine::Json;
using namespace tavrik::services;

namespace {

// Each test gets new services and a clock that stands at 1700000000 until the test moves it, so
// expiry never depends on real time. Requests go straight into handle(), with no socket between.
struct AccountFixture : ::testing::Test {
  engine::ManualClock clock{0, 1700000000.0};
  LocalWebsiteServices services;

  void SetUp() override {
    LocalServicesOptions o;
    o.clock = &clock;
    // Pairings last 120 seconds here; the expiry test steps 121, one second past the end.
    o.pairing_seconds = 120;
    ASSERT_TRUE(services.open_store(o)) << services.last_error();
  }

  // An empty token leaves the authorization header out altogether, which is how the tests make a
  // request from nobody. The header name is written in lower case because the request is built by
  // hand and passed directly to handle().
  HttpResponse post(const std::string& path, const Json& body, const std::string& token = {}) {
    HttpRequest r;
    r.method = "POST";
    r.path = path;
    r.body = engine::dump_json(body);
    if (!token.empty()) r.headers["authorization"] = "Bearer " + token;
    return services.handle(r);
  }
  // A body that does not parse becomes a null Json, so a bad answer shows up as a failed
  // expectation on its fields.
  static Json body_of(const HttpResponse& r) { return engine::parse_json(r.body).value_or(Json()); }

  Json start_pairing() {
    auto r = post(
        "/api/games/account/pair/start",
        {{"client_version", "1.0"}, {"device_id", "device_abcdefghijklmnop"}, {"game_key", "tavrikon_tide_hunger"}});
    EXPECT_EQ(r.status, 200);
    return body_of(r);
  }
  // Polls as the device that started the pairing: without a secret argument it sends the one that
  // came with the pairing.
  Json status(const Json& pairing, const std::string& secret = {}) {
    return body_of(post("/api/games/account/pair/status",
                        {{"pair_code", pairing["pair_code"]},
                         {"pair_secret", secret.empty() ? pairing["pair_secret"].get<std::string>() : secret}}));
  }
  // Runs the whole pairing to get a bearer token: start, approve, then one poll. That poll must be
  // the only one after approval, because the token is in the first linked answer and a second poll
  // reports "expired".
  std::string link(int64_t account) {
    Json p = start_pairing();
    EXPECT_TRUE(services.approve_pairing(p["pair_code"], account, "Reef"));
    Json s = status(p);
    EXPECT_EQ(s["state"], "linked");
    EXPECT_EQ(s["account"]["id"], account);
    return s.value("access_token", "");
  }
  // Wraps one file's text in the bundle shape the upload expects. Tests change single fields of
  // the result to get a bundle wrong in just one way.
  static Json bundle(const std::string& text) {
    return {{"files", {{"user://tavrik_coastal_voyage.json", text}}},
            {"format", "orvane-file-bundle-v1"},
            {"game_key", "tavrikon_tide_hunger"},
            {"schema_version", 1}};
  }
  // The account goes into expected_account_id and is independent of the token, so a test can make
  // the two disagree. known is the revision the caller believes the cloud holds, 0 when there is
  // no save yet.
  HttpResponse upload(const std::string& token, int64_t account, int64_t known, const Json& save) {
    return post("/api/games/save/upload",
                {{"client_saved_unix", 1},
                 {"client_version", "1"},
                 {"device_id", "device_abcdefghijklmnop"},
                 {"expected_account_id", account},
                 {"game_key", "tavrikon_tide_hunger"},
                 {"known_revision", known},
                 {"save", save}},
                token);
  }
  HttpResponse download(const std::string& token, int64_t account) {
    return post("/api/games/save/download",
                {{"client_version", "1"},
                 {"device_id", "device_abcdefghijklmnop"},
                 {"expected_account_id", account},
                 {"game_key", "tavrikon_tide_hunger"}},
                token);
  }
};

TEST_F(AccountFixture, PairingHandsOverOneTokenAfterApproval) {
  Json p = start_pairing();
  ASSERT_TRUE(p["ok"].get<bool>());
  EXPECT_EQ(p["pair_code"].get<std::string>().size(), 9u);
  // The path has to begin exactly where the base URL ends, so nothing may stand between them.
  EXPECT_EQ(p["approval_url"].get<std::string>().find("/account/pair?code="), services.base_url().size());
  EXPECT_EQ(status(p)["state"], "pending");
  // A wrong secret learns nothing about the pairing.
  EXPECT_EQ(post("/api/games/account/pair/status", {{"pair_code", p["pair_code"]}, {"pair_secret", "guess"}}).status,
            404);
  ASSERT_TRUE(services.approve_pairing(p["pair_code"], 42, "Reef"));
  Json linked = status(p);
  EXPECT_EQ(linked["state"], "linked");
  EXPECT_FALSE(linked.value("access_token", "").empty());
  // The token goes out once only.
  Json again = status(p);
  // The pairing is used up by the poll that delivered the token, so the same code and secret now
  // look like an expired pairing.
  EXPECT_EQ(again["state"], "expired");
  EXPECT_FALSE(again.contains("access_token"));
}

TEST_F(AccountFixture, PairingsExpireAndRejectionsStick) {
  Json p = start_pairing();
  clock.advance_seconds(121);
  EXPECT_EQ(status(p)["state"], "expired");
  // Approval checks the time as well: a code that ran out cannot be linked afterwards.
  EXPECT_FALSE(services.approve_pairing(p["pair_code"], 42, ""));
  // Started after the clock moved, so this pairing has its full 120 seconds and stays valid for
  // the rest of the test.
  Json q = start_pairing();
  // The page's form decides the same way as the command.
  HttpRequest page;
  page.method = "GET";
  page.path = "/account/pair";
  page.query = "code=" + q["pair_code"].get<std::string>();
  auto shown = services.handle(page);
  EXPECT_EQ(shown.status, 200);
  EXPECT_NE(shown.body.find(q["pair_code"].get<std::string>()), std::string::npos);
  HttpRequest decide;
  decide.method = "POST";
  decide.path = "/account/pair/decide";
  decide.body = "code=" + q["pair_code"].get<std::string>() + "&decision=reject";
  // Another site's form decides nothing, for any account.
  decide.headers["host"] = "127.0.0.1:8787";
  decide.headers["origin"] = "https://evil.example";
  // One form rejects and the other approves for account 66. Both must get 403, and the "pending"
  // check after the loop shows that neither changed the pairing.
  for (const std::string& form :
       {decide.body, "code=" + q["pair_code"].get<std::string>() + "&decision=approve&account_id=66"}) {
    HttpRequest foreign = decide;
    foreign.body = form;
    EXPECT_EQ(services.handle(foreign).status, 403) << form;
  }
  EXPECT_EQ(status(q)["state"], "pending");
  // Origin now names the same host and port as the Host header, so the otherwise unchanged request
  // is accepted.
  decide.headers["origin"] = "http://127.0.0.1:8787";  // the services speak plain HTTP here
  EXPECT_EQ(services.handle(decide).status, 200);
  EXPECT_EQ(status(q)["state"], "rejected");
  // A rejection is final: a later approval returns false even though the pairing has not run out.
  EXPECT_FALSE(services.approve_pairing(q["pair_code"], 42, ""));
}

TEST_F(AccountFixture, PageRefusesMarkupInTheCode) {
  HttpRequest page;
  page.method = "GET";
  page.path = "/account/pair";
  // This decodes to a script tag. The answer must be 404 and must not repeat the decoded text.
  page.query = "code=%3Cscript%3E";
  auto r = services.handle(page);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body.find("<script>"), std::string::npos);
}

TEST_F(AccountFixture, SavesMoveByRevisionAndConflictWhenTheRevisionMoved) {
  const std::string token = link(42);
  Json d = body_of(download(token, 42));
  EXPECT_FALSE(d["has_save"].get<bool>());
  // Revision 0 stands for "no save yet" and is the value the first upload has to send as its known
  // revision.
  EXPECT_EQ(d["revision"], 0);
  auto first = upload(token, 42, 0, bundle("{\"v\":1}"));
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(body_of(first)["revision"], 1);
  // An upload built on the old revision is a conflict with the cloud's copy.
  auto stale = upload(token, 42, 0, bundle("{\"v\":2}"));
  // The cloud is at revision 1 while the upload claims 0, so it gets 409 along with the cloud's
  // revision and save, enough for a client to settle the conflict without another download.
  EXPECT_EQ(stale.status, 409);
  Json c = body_of(stale);
  EXPECT_TRUE(c["conflict"].get<bool>());
  EXPECT_EQ(c["revision"], 1);
  EXPECT_EQ(c["save"], bundle("{\"v\":1}"));
  // Known revision 1 still matches, which also shows that the refused upload did not move the
  // counter; the accepted one raises it to 2.
  EXPECT_EQ(body_of(upload(token, 42, 1, bundle("{\"v\":2}")))["revision"], 2);
  Json after = body_of(download(token, 42));
  EXPECT_EQ(after["save"], bundle("{\"v\":2}"));
  EXPECT_EQ(after["revision"], 2);
}

TEST_F(AccountFixture, TokensAndExpectedAccountsAreChecked) {
  const std::string token = link(42);
  EXPECT_EQ(download("", 42).status, 401);
  // A missing or unknown token is 401, while a good token used with another account's id is 403.
  EXPECT_EQ(download("not-a-token", 42).status, 401);
  EXPECT_EQ(download(token, 7).status, 403);
  EXPECT_EQ(upload(token, 7, 0, bundle("{}")).status, 403);
  // The result is the number of tokens revoked, one here because link() obtained one. The same
  // token that was just recognised is then 401.
  EXPECT_EQ(services.revoke_account_tokens(42), 1);
  EXPECT_EQ(download(token, 42).status, 401);
}

TEST_F(AccountFixture, BundleLimits) {
  const std::string token = link(42);
  // The file text itself counts; the JSON text of the bundle must fit too.
  const std::string at_limit(LocalWebsiteServices::MAX_BUNDLE_BYTES, 'x');
  EXPECT_EQ(upload(token, 42, 0, bundle(at_limit)).status, 413);
  // The 200 bytes leave room for the keys and names around the text, about 136 bytes in compact
  // JSON, so the whole bundle stays under the limit.
  EXPECT_EQ(upload(token, 42, 0, bundle(std::string(LocalWebsiteServices::MAX_BUNDLE_BYTES - 200, 'x'))).status, 200);
  Json other = bundle("{}");
  // The request itself still names the right game; only the key inside the bundle differs. Known
  // revision 1 is current, so the 400 comes from the content and not from a conflict.
  other["game_key"] = "another_game";
  EXPECT_EQ(upload(token, 42, 1, other).status, 400);
  Json dots = bundle("{}");
  dots["files"] = {{"user://../x.json", "{}"}};
  EXPECT_EQ(upload(token, 42, 1, dots).status, 400);
  Json number = bundle("{}");
  number["files"] = {{"user://a.json", 5}};
  EXPECT_EQ(upload(token, 42, 1, number).status, 400);
  // None of the refused bundles was stored: the revision is still the 1 from the upload that
  // fitted.
  EXPECT_EQ(services.stored_save(42, "tavrikon_tide_hunger")->first, 1);
}

}  // namespace
