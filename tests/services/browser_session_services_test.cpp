// The services as the browser build reaches them: the sign-in page and its
// cookie, the session answer, session access to the cloud save and the rooms,
// and the browser build's files served from one folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Clock.h"
#include "services/LocalWebsiteServices.h"
#include "services/StaticFiles.h"
#include "tests/support/TempFolder.h"

using engine::Json;
using namespace tavrik::services;

namespace {

// Requests are handed to handle() in process, with the cookie and marker headers set by hand as a
// browser page would send them. The manual clock lets a test age a session by days at once.
struct BrowserServices : ::testing::Test {
  engine::ManualClock clock{0, 1700000000.0};
  LocalWebsiteServices services;

  void SetUp() override {
    LocalServicesOptions o;
    o.clock = &clock;
    ASSERT_TRUE(services.open_store(o)) << services.last_error();
  }
  static HttpRequest request(const std::string& method, const std::string& path, const std::string& body = "") {
    HttpRequest r;
    r.method = method;
    r.path = path;
    r.body = body;
    return r;
  }
  // Names are compared exactly, case included, and the first match wins. A header that is absent
  // gives an empty string, which tests use to check that no cookie was set.
  static std::string header(const HttpResponse& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
      if (k == name) return v;
    return {};
  }
  static Json body_of(const HttpResponse& r) { return engine::parse_json(r.body).value_or(Json()); }
  // Signs in through the page's form; the cookie's name=value.
  std::string sign_in(const std::string& form) {
    HttpRequest r = request("POST", "/login", form);
    r.headers["content-type"] = "application/x-www-form-urlencoded";
    const HttpResponse a = services.handle(r);
    EXPECT_EQ(a.status, 200) << a.body;
    const std::string cookie = header(a, "Set-Cookie");
    // Keeps only what a browser sends back, the text before the first semicolon; the attributes
    // after it are instructions to the browser.
    return cookie.substr(0, cookie.find(';'));
  }
  // An empty cookie sends no cookie header and marker = false leaves out the web marker, so each
  // requirement can be tested alone.
  HttpResponse session(const std::string& cookie, const std::string& path = "/api/games/account/session",
                       bool marker = true) {
    HttpRequest r = request("POST", path, R"({"client_version":"0.1.0","device_id":"device_x","game_key":"k"})");
    // Another cookie comes first, so the services have to find theirs in a list instead of reading
    // the header as one value.
    if (!cookie.empty()) r.headers["cookie"] = "theme=dark; " + cookie;
    if (marker) r.headers["x-orvane-engine-web"] = "1";
    return services.handle(r);
  }
};

TEST_F(BrowserServices, SigningInSetsASafeCookieThatTheSessionAnswerRecognises) {
  const HttpResponse page = services.handle(request("GET", "/login"));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<form method=\"post\" action=\"/login\""), std::string::npos);

  // The plus sign is form encoding for a space, so the session answer below must report "Reef
  // Runner".
  HttpRequest form = request("POST", "/login", "account_id=42&display_name=Reef+Runner");
  const HttpResponse signed_in = services.handle(form);
  ASSERT_EQ(signed_in.status, 200);
  const std::string cookie = header(signed_in, "Set-Cookie");
  // rfind with position 0 only matches at the start, so this asks whether the header begins with
  // the session cookie's name.
  EXPECT_EQ(cookie.rfind("orvane_session=", 0), 0u);
  for (const char* attribute : {"; HttpOnly", "; SameSite=Lax", "; Secure", "; Path=/"})
    EXPECT_NE(cookie.find(attribute), std::string::npos) << attribute;

  const std::string pair = cookie.substr(0, cookie.find(';'));
  // The same session is recognised under the "/SandBox" prefix as well as at the root.
  for (const char* path : {"/api/games/account/session", "/SandBox/api/games/account/session"}) {
    const HttpResponse a = session(pair, path);
    ASSERT_EQ(a.status, 200) << path;
    const Json answer = body_of(a);
    EXPECT_EQ(answer.value("ok", false), true);
    EXPECT_EQ(answer["account"].value("id", 0), 42);
    EXPECT_EQ(answer["account"].value("display_name", ""), "Reef Runner");
  }
  // The page shows who is signed in.
  HttpRequest again = request("GET", "/login");
  again.headers["cookie"] = pair;
  EXPECT_NE(services.handle(again).body.find("Signed in as account 42"), std::string::npos);
}

TEST_F(BrowserServices, TheSessionAnswerRefusesWithoutASignInOrTheMarker) {
  // The helper sends the marker in both calls, so these 401s come from the missing or unknown
  // cookie alone.
  EXPECT_EQ(session("").status, 401);
  EXPECT_EQ(session("orvane_session=forged").status, 401);
  const std::string pair = sign_in("account_id=7");
  // The cookie is good and only the marker is missing. This route answers 403 for that, whereas
  // the cloud save and rooms routes tested below answer 401.
  EXPECT_EQ(session(pair, "/api/games/account/session", false).status, 403);
  // Sessions end: after a week, and at once when signed out.
  clock.set_wall_clock(1700000000.0 + 8 * 24 * 3600);
  EXPECT_EQ(session(pair).status, 401);
  // The clock goes back before the second sign-in, so its session is new and the refusal after
  // signing out cannot be due to age.
  clock.set_wall_clock(1700000000.0);
  const std::string other = sign_in("account_id=8");
  HttpRequest out = request("POST", "/logout");
  out.headers["cookie"] = other;
  // Max-Age=0 makes the browser drop its cookie. The next check sends the old value anyway and
  // must get 401, so the session has to end in the services too.
  EXPECT_NE(header(services.handle(out), "Set-Cookie").find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(session(other).status, 401);
}

TEST_F(BrowserServices, SignInRefusesBadAccountsAndOtherSitesForms) {
  // An account id has to be a positive whole number written in digits. "1e5" is there because a
  // parser that stops at the first bad character would take it as account 1.
  for (const char* form : {"account_id=0", "account_id=-3", "account_id=abc", "display_name=x", "account_id=1e5"}) {
    EXPECT_EQ(services.handle(request("POST", "/login", form)).status, 400) << form;
  }
  HttpRequest foreign = request("POST", "/login", "account_id=5");
  foreign.headers["origin"] = "https://evil.example";
  foreign.headers["host"] = "127.0.0.1:8787";
  const HttpResponse refused = services.handle(foreign);
  EXPECT_EQ(refused.status, 403);
  // A refused form must not hand out a cookie, or the other site would have signed the visitor in
  // despite the 403.
  EXPECT_TRUE(header(refused, "Set-Cookie").empty());
  foreign.headers["origin"] = "http://127.0.0.1:8787";  // the services speak plain HTTP here
  EXPECT_EQ(services.handle(foreign).status, 200);
}

TEST_F(BrowserServices, TheCloudSaveAndTheRoomsAcceptTheSessionWithTheirMarkers) {
  const std::string pair = sign_in("account_id=42&display_name=Reef");
  HttpRequest download = request("POST", "/api/games/save/download",
                                 R"({"client_version":"0.1.0","device_id":"device_abcdefgh","expected_account_id":42,)"
                                 R"("game_key":"tavrikon_tide_hunger"})");
  download.headers["cookie"] = pair;
  EXPECT_EQ(services.handle(download).status, 401);  // no marker: not the game's page
  download.headers["x-orvane-engine-web"] = "1";
  const HttpResponse ok = services.handle(download);
  EXPECT_EQ(ok.status, 200) << ok.body;
  // The default is true, so an answer without the field fails here just as a wrong value would.
  EXPECT_EQ(body_of(ok).value("has_save", true), false);
  download.path = "/SandBox/api/games/save/download";
  EXPECT_EQ(services.handle(download).status, 200);
  // The session belongs to account 42, so expecting 41 is refused although cookie and marker are
  // both good.
  download.body = R"({"expected_account_id":41,"game_key":"tavrikon_tide_hunger"})";
  EXPECT_EQ(services.handle(download).status, 403);

  HttpRequest create = request("POST", "/api/games/rooms/create",
                               R"({"game_key":"tavrikon_tide_hunger","max_players":4,"mode":"pve",)"
                               R"("protocol_version":"tavrikon_tide_hunger-rooms-v3","visibility":"public"})");
  create.headers["cookie"] = pair;
  EXPECT_EQ(services.handle(create).status, 401);
  // The rooms take a different marker from the cloud save: this header, with the game's key as its
  // value. The cookie alone got 401 just above.
  create.headers["x-orvane-game-web"] = "tavrikon_tide_hunger";
  const HttpResponse made = services.handle(create);
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_FALSE(body_of(made)["lobby"].value("lobby_id", "").empty());
}

TEST(StaticFilesRules, RequestPathsAreNormalisedOrRefused) {
  struct Case {
    const char* path;
    const char* want;  // nullptr: refused
  };
  // Escapes are decoded before the rules apply, so "%2e%2e" is refused like ".." and "%5c" like a
  // backslash. A path ending in a slash gets index.html added. Dot segments, empty segments, NUL
  // bytes, broken escapes and paths without a leading slash are refused rather than repaired.
  const Case cases[] = {
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/app/tavrikon.wasm", "app/tavrikon.wasm"},
      {"/assets/", "assets/index.html"},
      {"/a%20b.txt", "a b.txt"},
      {"/../secret", nullptr},
      {"/assets/../../secret", nullptr},
      {"/%2e%2e/secret", nullptr},
      {"/a/%2E%2E/b", nullptr},
      {"/./index.html", nullptr},
      {"/a//b", nullptr},
      {"/a\\..\\b", nullptr},
      {"/a%5c..%5cb", nullptr},
      {"/a%00.html", nullptr},
      {"/bad%zz", nullptr},
      {"/cut%2", nullptr},
      {"relative", nullptr},
  };
  for (const Case& c : cases) {
    const auto got = StaticFiles::relative_path(c.path);
    if (c.want) {
      ASSERT_TRUE(got) << c.path;
      EXPECT_EQ(*got, c.want) << c.path;
    } else {
      // On a failure the message shows what the path was turned into, which a plain true or false
      // would hide.
      EXPECT_FALSE(got) << c.path << " -> " << got.value_or("");
    }
  }
  EXPECT_EQ(StaticFiles::content_type("tavrikon.wasm"), "application/wasm");
  // The extension is matched without regard to case. An unknown extension, or none, falls back to
  // application/octet-stream.
  EXPECT_EQ(StaticFiles::content_type("INDEX.HTML"), "text/html; charset=utf-8");
  EXPECT_EQ(StaticFiles::content_type("tavrikon.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(StaticFiles::content_type("tavrikon.data"), "application/octet-stream");
  EXPECT_EQ(StaticFiles::content_type("noext"), "application/octet-stream");
}

TEST(StaticFilesServing, ServesTheFolderOnTheApiOriginAndNothingOutsideIt) {
  engine::testing::TempFolder dir;
  // The served folder is one level down, so that secret.txt can lie beside it, outside the web
  // root but within reach of ".." and links.
  const std::string app = dir.file("app");
  std::filesystem::create_directories(app + "/sub");
  std::ofstream(app + "/index.html") << "<!doctype html><title>game</title>";
  // The length is given because the text starts with a NUL byte; built from the bare literal, the
  // string would be empty.
  std::ofstream(app + "/tavrikon.wasm", std::ios::binary) << std::string("\0asm\1\0\0\0", 8);
  std::ofstream(dir.file("secret.txt")) << "secret";
  // Two ways out of the folder: a link to a single file, and a link to the whole parent folder
  // through which "/up/secret.txt" would be reached.
  ASSERT_EQ(::symlink(dir.file("secret.txt").c_str(), (app + "/escape.txt").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path().c_str(), (app + "/up").c_str()), 0);
  std::ofstream(app + "/sub/inner.txt") << "inner";
  ASSERT_EQ(::symlink((app + "/sub/inner.txt").c_str(), (app + "/inside.txt").c_str()), 0);
  // Hidden files and folders are never part of the page.
  std::filesystem::create_directories(app + "/.git");
  std::ofstream(app + "/.git/config") << "secret";
  std::ofstream(app + "/.env") << "secret";
  std::ofstream(app + "/sub/.hidden") << "secret";
  // The link has an ordinary name and stays inside the folder, but its target is hidden. It must
  // be refused too, so checking the requested name alone is not enough.
  ASSERT_EQ(::symlink((app + "/.env").c_str(), (app + "/env.txt").c_str()), 0);

  LocalWebsiteServices services;
  LocalServicesOptions o;
  o.web_root = app;
  ASSERT_TRUE(services.start(o)) << services.last_error();
  auto get = [&](const std::string& path) {
    HttpRequest r;
    r.method = "GET";
    r.path = path;
    return services.handle(r);
  };
  const HttpResponse index = get("/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.content_type, "text/html; charset=utf-8");
  const HttpResponse wasm = get("/tavrikon.wasm");
  EXPECT_EQ(wasm.status, 200);
  EXPECT_EQ(wasm.content_type, "application/wasm");
  // All 8 bytes arrive, so the file is not cut at its NUL bytes.
  EXPECT_EQ(wasm.body.size(), 8u);
  EXPECT_EQ(get("/inside.txt").body, "inner");  // a link that stays inside is fine
  // Everything here gets the same 404, whether the file is missing, hidden, outside the folder or
  // a folder itself. "/up/secret.txt" has the searched word in its path, so the answer may not
  // echo the path either.
  for (const char* path : {"/escape.txt", "/up/secret.txt", "/missing.js", "/sub", "/.env", "/.git/config",
                           "/%2Egit/config", "/sub/.hidden", "/.git/", "/env.txt"}) {
    const HttpResponse r = get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << path;
  }
  // A path that breaks the path rules is a bad request, 400, unlike the well-formed paths above
  // that merely find nothing to serve.
  EXPECT_EQ(get("/../secret.txt").status, 400);
  EXPECT_EQ(get("/%2e%2e/secret.txt").status, 400);
  // The API keeps its own answers: no file is served under "/api/".
  const HttpResponse api = get("/api/games/nothing");
  // With a web root set, an unknown API path still gets the JSON 404, not a page or a file lookup.
  EXPECT_EQ(api.status, 404);
  EXPECT_EQ(api.content_type, "application/json");

  LocalWebsiteServices missing;
  o.web_root = dir.file("nowhere");
  // A web root that does not exist makes start() fail with a clear message, instead of services
  // that run and answer 404 to everything.
  EXPECT_FALSE(missing.start(o));
  EXPECT_NE(missing.last_error().find("does not exist"), std::string::npos);
}

}  // namespace
