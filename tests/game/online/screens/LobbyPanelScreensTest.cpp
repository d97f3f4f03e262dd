// Screenshots of the lobby panel in each main state, at 1280 x 720 and
// 640 x 360, drawn by the GL canvas in a real window (Xvfb in CI) and checked
// by pixel statistics and by the placed rectangles (the card on the canvas,
// every text inside it). The pictures go to the build tree's
// screenshots/lobby_panel.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/ui/Font.h"
#include "engine/ui/ScrollContainer.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/GlCanvas.h"
#include "game/interface/OceanUI.h"
#include "game/online/TavrikLobbyPanel.h"
#include "game/online/TavrikLobbySession.h"
#include "sdk/orvane_account_client.h"
#include "services/LocalWebsiteServices.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/SystemGlLeaks.h"
#include "tests/support/ScopedUserFolder.h"

namespace {

using engine::Json;
using engine::ui::Color;
using engine::ui::Rect;
using tavrik::OceanUI;
using tavrik::TavrikLobbyPanel;
using tavrik::TavrikLobbySession;

constexpr const char* GAME = "tavrikon_tide_hunger";
constexpr const char* PROTOCOL = "tavrikon_tide_hunger-rooms-v3";
const Color BACKGROUND = Color::hex(0x2a6a80);  // a bright scene behind the shade

using tavrik_test::Picture;

void save(const Picture& pic, const std::string& name) {
  pic.save_png(tavrik_test::screenshot_dir("lobby_panel"), name);
}

// Every visible label or button text under n whose shown rect leaves `bounds`.
void texts_outside(const engine::Node* n, const Rect& bounds, const Rect& clip, std::vector<std::string>& out) {
  for (const auto& c : n->children()) {
    // A node that is hidden, or that is no Control, is skipped with its whole subtree, so texts of
    // panel pages not on show cannot fail the check.
    auto* ctl = dynamic_cast<const engine::ui::Control*>(c.get());
    if (!ctl || !ctl->is_visible()) continue;
    Rect inner = clip;
    // Below a scroll container its own rectangle becomes the clip: a row scrolled out of view is
    // ignored, and a half-hidden row is judged by the part that shows.
    if (auto* scroll = dynamic_cast<const engine::ui::ScrollContainer*>(ctl)) inner = scroll->global_rect();
    std::string text;
    if (auto* l = dynamic_cast<const engine::ui::Label*>(ctl)) text = l->text();
    if (auto* b = dynamic_cast<const engine::ui::Button*>(ctl)) text = b->text();
    const Rect r = ctl->global_rect();
    if (!text.empty() && r.intersects(inner)) {
      const Rect shown = r.intersection(inner);
      // Half a unit of slack absorbs layout rounding. With a card from x 100 to 500, a text ending
      // at 500.4 passes and one ending at 500.6 is reported.
      if (shown.x < bounds.x - 0.5 || shown.y < bounds.y - 0.5 || shown.x + shown.w > bounds.x + bounds.w + 0.5 ||
          shown.y + shown.h > bounds.y + bounds.h + 0.5)
        out.push_back(text);
    }
    texts_outside(c.get(), bounds, inner, out);
  }
}

// Visible labels of one row container that overlap each other.
void overlapping_labels(const engine::Node* n, std::vector<std::string>& out) {
  std::vector<const engine::ui::Label*> labels;
  // A std::function rather than a plain lambda, because the walk calls itself by name.
  std::function<void(const engine::Node*)> walk = [&](const engine::Node* at) {
    for (const auto& c : at->children()) {
      auto* ctl = dynamic_cast<const engine::ui::Control*>(c.get());
      if (!ctl || !ctl->is_visible()) continue;
      // Rows scrolled out of view keep rectangles that could cross labels outside the container,
      // so its subtree is left out here. The test passes the panel's _content as a second root.
      if (dynamic_cast<const engine::ui::ScrollContainer*>(ctl)) continue;  // checked on its own
      if (auto* l = dynamic_cast<const engine::ui::Label*>(ctl); l && !l->text().empty()) labels.push_back(l);
      walk(c.get());
    }
  };
  walk(n);
  for (size_t i = 0; i < labels.size(); ++i)
    for (size_t j = i + 1; j < labels.size(); ++j) {
      const Rect a = labels[i]->global_rect(), b = labels[j]->global_rect();
      // Touching or barely crossing labels are allowed: the overlap must exceed one unit both
      // ways. A label ending at y 20 clears one starting at 19, but not one starting at 18.
      if (a.intersects(b) && a.intersection(b).w > 1 && a.intersection(b).h > 1)
        out.push_back(labels[i]->text() + " / " + labels[j]->text());
    }
}

struct Shot {
  int w, h;
  const char* suffix;
};
const Shot SIZES[] = {{1280, 720, "1280"}, {640, 360, "640"}};

// One state's world: local web services, a session talking to them and the panel over that
// session. Members are destroyed in reverse order, so the tree and its nodes go before the clock
// and the services they use.
struct Scene {
  std::string dir;
  // Declared before the tree: the user folder outlasts whatever writes to it.
  std::optional<engine::testing::ScopedUserFolder> user;
  tavrik::services::LocalWebsiteServices web;
  engine::ManualClock clock;
  engine::SceneTree tree{&clock};
  engine::ui::UiWindow window{tree};
  // Borrowed pointers: add_child hands ownership to the tree, so both are valid only while the
  // tree keeps the nodes.
  TavrikLobbySession* session = nullptr;
  TavrikLobbyPanel* panel = nullptr;

  Scene(int w, int h, bool linked) {
    user.emplace("tavrik_panel_shot");
    dir = user->path();
    EXPECT_TRUE(web.start(tavrik::services::LocalServicesOptions{}));
    window.set_window_size(w, h);
    auto s = std::make_unique<TavrikLobbySession>();
    // The address is read after web.start and set before configure, so the session has it from its
    // first request on.
    s->website_base_url = web.base_url();
    session = tree.root()->add_child(std::move(s));
    if (linked) session->account->access_token = *web.issue_account_token(11, "Ana", GAME);
    session->configure(GAME, PROTOCOL, 4);
    panel = tree.root()->add_child(std::make_unique<TavrikLobbyPanel>());
    panel->configure(session);
    frame();
  }
  void frame() {
    tree.step_frame(1.0 / 60.0);
    window.layout_now();
  }
  // Gives the services and the tree alternate turns until done() holds, at most 400 rounds, about
  // 6.7 seconds of tree time. Running out is not reported here; the caller's later checks see
  // whatever state was reached.
  void pump(const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      web.poll(1);
      frame();
    }
  }
  void idle() {
    pump([&] { return !session->request_in_flight() && session->cleanup_pending() == 0; });
  }
};

struct State {
  const char* name;
  bool linked;
  std::function<void(Scene&)> set;
};

// The rows differ on purpose: a host named only in the players list, a full room (4 of 4) with
// host_name, and a nearly empty one with another maximum.
const Json ROOMS = Json::parse(R"([
  {"room_code":"KELP77","settings":{"mode":"pve"},"player_count":2,"max_players":4,
   "players":[{"name":"Marisol of the Outer Reef","role":"host"}]},
  {"room_code":"TIDE12","settings":{"mode":"pve"},"host_name":"Brannock","player_count":4,"max_players":4},
  {"room_code":"GULL03","settings":{"mode":"pve"},"host_name":"Ives","player_count":1,"max_players":6}
])");

const State STATES[] = {
    {"choose", true, [](Scene& s) { s.panel->show_panel(); }},
    {"browse", true,
     [](Scene& s) {
       s.panel->show_panel();
       s.panel->select_mode("pve");
       // Requests under way finish first, so a late answer from the services cannot replace the
       // fixed rows emitted next.
       s.idle();
       s.session->lobbies_received.emit(ROOMS);
     }},
    {"linking", false,
     [](Scene& s) {
       s.panel->show_panel();
       s.session->link_account();
       // The pair code comes from the services over several frames; reopening the panel afterwards
       // pictures it as opened with a code already present.
       s.pump([&] { return !s.session->account->pair_code.empty(); });
       s.panel->hide_panel();
       s.panel->show_panel();
     }},
    {"room", true,
     [](Scene& s) {
       const Json lobby = Json::parse(R"({"lobby_id":"L1","room_code":"REEF42","settings":{"mode":"pvp"},
         "is_host":true,"max_players":4,"players":[{"name":"Ana","role":"host","id":"u11"},
         {"name":"Bartholomew the Unhurried Drifter","role":"member","id":"u12"}]})");
       // The session's own copy is set before the signal, so a listener reading either one sees
       // the same lobby.
       s.session->current_lobby = lobby;
       s.session->lobby_changed.emit(lobby);
       s.panel->show_panel();
       s.session->status_changed.emit("Connecting to your room\xE2\x80\xA6");
     }},
    {"error", true,
     [](Scene& s) {
       s.panel->select_mode("pvp");
       s.idle();
       // The panel is hidden before the failure is reported, so the is_open check in the test also
       // proves that a failure brings the panel up by itself.
       s.panel->hide_panel();
       s.session->report_failure("The room could not be reached. Please try again.");
     }},
};

class LobbyPanelScreens : public ::testing::TestWithParam<Shot> {
 protected:
  void SetUp() override {
    if (!engine::DesktopLoop::display_available()) GTEST_SKIP() << "no display";
    pin_loaded_libraries();
  }
};

TEST_P(LobbyPanelScreens, EveryMainState) {
  const Shot size = GetParam();
  for (const State& st : STATES) {
    SCOPED_TRACE(st.name);
    // A fresh scene for each state keeps one state's session and panel out of the next. The screen
    // is declared after it and so is destroyed before the tree it refers to.
    Scene scene(size.w, size.h, st.linked);
    tavrik_test::UiScreen screen(scene.tree, size.w, size.h);
    if (!screen.open()) {
      ADD_FAILURE() << screen.loop().last_error();
      return;
    }
    std::string error;
    ASSERT_TRUE(screen.init_canvas(&error)) << error;
    ASSERT_TRUE(screen.load_font(&error)) << error;
    // Text sizes depend on the font, so the layout is redone once the font is loaded.
    scene.window.layout_now();
    st.set(scene);
    scene.frame();
    scene.window.layout_now();
    const Picture pic = screen.draw(scene.window, BACKGROUND);
    // The default font is a static setting that would outlast this pass of the loop; it is cleared
    // before the first assertion that could return early.
    engine::ui::Font::set_default(nullptr);
    ASSERT_FALSE(pic.px.empty());
    // Saved ahead of the checks, so a failing state still leaves its picture to look at.
    save(pic, std::string("lobby_") + st.name + "_" + size.suffix + ".png");

    TavrikLobbyPanel* panel = scene.panel;
    ASSERT_TRUE(panel->is_open());
    const Rect card = panel->_card->global_rect();
    EXPECT_TRUE(card.x >= 0 && card.y >= 0 && card.x + card.w <= size.w && card.y + card.h <= size.h)
        << "card off the canvas";
    std::vector<std::string> bad;
    texts_outside(panel->_card, card, Rect(0, 0, size.w, size.h), bad);
    EXPECT_TRUE(bad.empty()) << "text outside the card: " << (bad.empty() ? "" : bad[0]);
    bad.clear();
    overlapping_labels(panel->_card, bad);
    overlapping_labels(panel->_content, bad);
    EXPECT_TRUE(bad.empty()) << "overlapping texts: " << (bad.empty() ? "" : bad[0]);

    // Converts canvas units to picture pixels: a picture 2560 wide for a 1280 canvas gives k = 2,
    // and a card at x 100 is sampled from pixel 200.
    const double k = double(pic.w) / size.w;
    const Rect band{card.x * k, card.y * k, card.w * k, card.h * k};
    // The shade darkens the bright scene around the card.
    const auto dark = [](Color c) { return c.r + c.g + c.b < 0.5f; };
    // Samples a small patch in the bottom left corner. The bare background sums to about 1.08 (42
    // + 106 + 128 over 255), well above the 0.5 limit, so the patch passes only if the shade
    // covers it.
    EXPECT_GT(pic.share({2 * k, (size.h - 8) * k, 8 * k, 6 * k}, dark), 0.95);
    // The card carries gold title text and bright body text.
    EXPECT_GT(pic.share({band.x, band.y, band.w, 80 * k},
                        [](Color c) {
                          return std::fabs(c.r - OceanUI::GOLD.r) < 0.2f && std::fabs(c.g - OceanUI::GOLD.g) < 0.2f &&
                                 std::fabs(c.b - OceanUI::GOLD.b) < 0.25f;
                        }),
              0.003);
    // The limit of 1.6 lies above the background's 1.08, so scene colour showing through cannot
    // count as bright text.
    EXPECT_GT(pic.share(band, [](Color c) { return c.r + c.g + c.b > 1.6f; }), 0.01);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LobbyPanelScreens, ::testing::ValuesIn(SIZES),
                         [](const auto& info) { return std::string(info.param.suffix); });

}  // namespace
