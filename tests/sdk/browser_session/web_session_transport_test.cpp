// The page request transport against a stand-in page: what it refuses before
// the page sees anything, how it counts ids, and how it reads what the page
// hands back (nothing of which is trusted).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "sdk/orvane_error.h"
#include "sdk/orvane_web_session_transport.h"
#include "tests/sdk/browser_session/StandInPage.h"

namespace {

using browser_test::StandInPage;
using engine::Json;

// One emission of response_received. The signal hands payload and error over as references, so
// they are copied here to stay readable after the call returns.
struct Answer {
  int64_t id;
  int status;
  Json payload;
  std::string error;
};

// The clock is declared before the tree because the tree takes its address. A StandInPage is a
// local of the test body, so it is gone before this tree and its transports are destroyed.
struct TransportTest : ::testing::Test {
  engine::ManualClock clock;
  engine::SceneTree tree{&clock};
  std::vector<Answer> answers;

  // The tree owns the transport, and the returned pointer is only borrowed. Every transport made
  // here reports into the same answers list, so a test with two of them has to tell the answers
  // apart by payload.
  OrvaneWebSessionTransport* make(const std::string& name = "Web") {
    auto* t = tree.root()->add_child(std::make_unique<OrvaneWebSessionTransport>(name));
    t->response_received.connect([this](int64_t id, int status, const Json& p, const std::string& e) {
      answers.push_back({id, status, p, e});
    });
    return t;
  }
};

// No StandInPage is created here, and that alone is what puts the transport outside a browser.
TEST_F(TransportTest, OutsideTheBrowserEveryRequestIsRefusedAsUnavailable) {
  auto* t = make();
  t->configure("X-ORVANE-Engine-Web");
  EXPECT_FALSE(t->is_available());
  // One return value carries both outcomes: a positive number is the request id, a negative one is
  // the negated error number.
  EXPECT_EQ(t->request_json("POST", "/api/games/account/session"), -orvane_error_number(OrvaneError::Unavailable));
}

TEST_F(TransportTest, RefusedMethodsAndPathsUseNoIdAndNeverReachThePage) {
  StandInPage page;
  auto* t = make();
  t->configure("X-ORVANE-Engine-Web");
  const int64_t invalid = -orvane_error_number(OrvaneError::InvalidParameter);
  // Browsers read a path starting with two slashes, or a slash and a backslash, as another host.
  // The other entries lack the leading slash, are empty, or hold a space or a line break.
  for (const char* path : {"//evil.example/api", "api/games/x", "", "/\\evil.example", "/api/x y", "/api/\n"}) {
    EXPECT_EQ(t->request_json("POST", path), invalid) << path;
  }
  for (const char* method : {"TRACE", "", "HEAD", "CONNECT"}) {
    EXPECT_EQ(t->request_json(method, "/api/x"), invalid) << method;
  }
  // Checked before the first accepted request, since that one adds to the same list.
  EXPECT_TRUE(page.sent.empty());
  // The first request handed over still gets id 1; the method is sent
  // upper-cased and trimmed, with the marker header and the body's JSON text.
  EXPECT_EQ(t->request_json("  post ", "/api/games/save/download", Json{{"b", 1}, {"a", "x"}}), 1);
  EXPECT_EQ(t->request_json("get", "/api/games/rooms/list?game_key=k"), 2);
  // Fatal on purpose: the lines below index both entries.
  ASSERT_EQ(page.sent.size(), 2u);
  EXPECT_EQ(page.sent[0].request.method, "POST");
  // The body was built with b first, yet a comes first in the text, because object keys are
  // written in sorted order.
  EXPECT_EQ(page.sent[0].request.body_text, R"({"a":"x","b":1})");
  EXPECT_EQ(page.sent[0].request.header_name, "X-ORVANE-Engine-Web");
  // configure was given a name only, so the value is its default.
  EXPECT_EQ(page.sent[0].request.header_value, "1");
  EXPECT_EQ(page.sent[1].request.method, "GET");
}

TEST_F(TransportTest, APageWithoutItsObjectOrThatThrowsRefusesAsUnconfigured) {
  StandInPage page;
  // Cleared before configure runs, so no step of the set-up can find the object.
  page.has_object = false;
  auto* t = make();
  t->configure("X-ORVANE-Engine-Web");
  EXPECT_FALSE(t->is_available());
  // A page that lacks its object gives a different error from having no page at all, which is
  // Unavailable.
  const int64_t unconfigured = -orvane_error_number(OrvaneError::Unconfigured);
  EXPECT_EQ(t->request_json("POST", "/api/x"), unconfigured);
  // Installation is retried on the next call.
  page.has_object = true;
  EXPECT_EQ(t->request_json("POST", "/api/x"), 1);
  page.throws = true;
  EXPECT_EQ(t->request_json("POST", "/api/x"), unconfigured);
  page.throws = false;
  EXPECT_EQ(t->request_json("POST", "/api/x"), 2);  // the refused call used no id
}

// The filter works without a page, so none is set up.
TEST_F(TransportTest, HeaderNameAndValueFollowTheFilterRules) {
  auto* t = make();
  // The name loses its inner spaces and slash, while the value is only trimmed at its ends.
  t->configure(" X ORVANE/Game Web ", "  tavrikon_tide_hunger  ");
  EXPECT_EQ(t->custom_header_name, "XORVANEGameWeb");
  EXPECT_EQ(t->custom_header_value, "tavrikon_tide_hunger");
  // Nothing of this name survives the filter and the value is blank, so both fall back to
  // defaults.
  t->configure("!!//::", "   ");
  EXPECT_EQ(t->custom_header_name, "X-ORVANE-Game-Web");
  EXPECT_EQ(t->custom_header_value, "1");
  // The name is cut from 100 to 80 characters. The value's limit of 160 falls inside the 200 v's,
  // so the line break and the text after it lie beyond the cut.
  t->configure(std::string(100, 'h'), std::string(200, 'v') + "\r\nSet-Cookie: x");
  EXPECT_EQ(t->custom_header_name.size(), 80u);
  EXPECT_EQ(t->custom_header_value, std::string(160, 'v'));
}

TEST_F(TransportTest, AnswersAreReadAsUntrustedValues) {
  StandInPage page;
  auto* t = make();
  t->configure("X-ORVANE-Engine-Web");
  struct Case {
    // A double, because page numbers are doubles: NaN, 1e300 and 200.5 can all arrive as a status.
    double status;
    std::string body, error;
    int want_status;
    std::string want_payload, want_error;
  };
  // An array is valid JSON but not an object, so it counts as NOT_JSON, while an empty body with
  // 204 is no error. A status that is no usable whole number becomes 0 (200.5 is not cut to 200).
  // Status 0 needs an error text: the page's own, trimmed, or else BROWSER_FAILED. The NaN row
  // shows that a readable payload is kept even then.
  const std::vector<Case> cases = {
      {200, R"({"ok":true,"n":3})", "", 200, R"({"ok":true,"n":3})", ""},
      {200, "[1,2]", "", 200, "{}", OrvaneWebSessionTransport::NOT_JSON},
      {200, "{\"ok\":tr", "", 200, "{}", OrvaneWebSessionTransport::NOT_JSON},
      {204, "", "", 204, "{}", ""},
      {0, "{}", "  Failed to fetch  ", 0, "{}", "Failed to fetch"},
      {0, "", "", 0, "{}", OrvaneWebSessionTransport::BROWSER_FAILED},
      {std::nan(""), R"({"ok":true})", "", 0, R"({"ok":true})", OrvaneWebSessionTransport::BROWSER_FAILED},
      {1e300, "", "", 0, "{}", OrvaneWebSessionTransport::BROWSER_FAILED},
      {200.5, "", "", 0, "{}", OrvaneWebSessionTransport::BROWSER_FAILED},
      {401, R"({"ok":false,"error":"Sign in"})", "", 401, R"({"ok":false,"error":"Sign in"})", ""},
  };
  for (const Case& c : cases) {
    // Emptied each round so that the size check below means exactly one answer per case.
    answers.clear();
    ASSERT_GT(t->request_json("POST", "/api/x"), 0);
    page.answer(page.take(), c.status, c.body, c.error);
    ASSERT_EQ(answers.size(), 1u) << c.body;
    EXPECT_EQ(answers[0].status, c.want_status) << c.body;
    EXPECT_EQ(engine::dump_json(answers[0].payload), c.want_payload) << c.body;
    EXPECT_EQ(answers[0].error, c.want_error) << c.body;
  }
}

TEST_F(TransportTest, AnAnswerCountsOnceAndOnlyForAnOutstandingRequestOfItsOwnTransport) {
  StandInPage page;
  auto* a = make("A");
  auto* b = make("B");
  a->configure("X-ORVANE-Engine-Web");
  b->configure("X-ORVANE-Game-Web", "k");
  ASSERT_EQ(a->request_json("POST", "/api/a"), 1);
  // Both transports now wait on an id 1, so an answer has to be matched by transport as well as by
  // id.
  ASSERT_EQ(b->request_json("POST", "/api/b"), 1);  // ids are counted per transport
  auto sent_a = page.take();
  auto sent_b = page.take();
  // B is answered first although A asked first: answers may come in any order.
  page.answer(sent_b, 200, R"({"ok":true,"from":"b"})");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].payload.value("from", ""), "b");
  // B's id 1 is settled by now but A's is still open, so this repeat must not be credited to A
  // either.
  page.answer(sent_b, 200, R"({"ok":true,"from":"b again"})");  // delivered twice by a faulty page
  EXPECT_EQ(answers.size(), 1u);

  // A request its owner forgot (given up or superseded) is dropped.
  a->forget(1);
  page.answer(sent_a, 200, R"({"ok":true})");
  EXPECT_EQ(answers.size(), 1u);

  // Reports with too few values, or ids that are not whole numbers in range, are ignored.
  ASSERT_EQ(a->request_json("POST", "/api/a"), 2);
  auto again = page.take();
  engine::PageReport short_report;
  // The id and status are good, so the count of 3 is the only reason to drop this report.
  short_report.count = 3;
  short_report.id = 2;
  short_report.status = 200;
  page.report(again, short_report);
  // Cutting 2.5 down to a whole number would give 2, the id that is outstanding, so fractions have
  // to be refused and not rounded.
  for (double id : {std::numeric_limits<double>::infinity(), std::nan(""), 2.5, -2.0, 3e9}) {
    engine::PageReport r;
    r.count = 4;
    r.id = id;
    r.status = 200;
    page.report(again, r);
  }
  EXPECT_EQ(answers.size(), 1u);
  // None of the ignored reports used up request 2, so a proper answer still gets through.
  page.answer(again, 200, "{}");
  EXPECT_EQ(answers.size(), 2u);
}

TEST_F(TransportTest, AnOversizedBodyFailsWithoutBeingRead) {
  StandInPage page;
  auto* t = make();
  // The body below is 18 + 100 + 2 = 120 bytes, well over this limit.
  t->max_answer_bytes = 64;
  t->configure("X-ORVANE-Engine-Web");
  ASSERT_GT(t->request_json("POST", "/api/x"), 0);
  page.answer(page.take(), 200, "{\"ok\":true,\"pad\":\"" + std::string(100, 'x') + "\"}");
  ASSERT_EQ(answers.size(), 1u);
  // The body is well-formed JSON, so the empty payload comes from its size and not from a parse
  // failure.
  EXPECT_TRUE(answers[0].payload.empty());
  EXPECT_EQ(answers[0].error, OrvaneWebSessionTransport::TOO_LARGE);
}

}  // namespace
