// Screenshots of the package's default "Rooms" panel at 1280 x 720 and
// 640 x 360, drawn by the GL canvas in a real window (Xvfb in CI), checked by
// pixel statistics and by the placed rectangles: the card on the canvas, no
// text outside it, cut off or over another. The pictures go to the build
// tree's screenshots/rooms_panel.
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
#include "sdk/orvane_account_client.h"
#include "sdk/orvane_lobby_session.h"
#include "sdk/orvane_managed_lobby_panel.h"
#include "services/LocalWebsiteServices.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/SystemGlLeaks.h"
#include "tests/support/ScopedUserFolder.h"

namespace {

using engine::Json;
using engine::ui::Color;
using engine::ui::Rect;

constexpr const char* GAME = "tavrikon_tide_hunger";
constexpr const char* PROTOCOL = "tavrikon_tide_hunger-rooms-v3";
const Color BACKGROUND = Color::hex(0x2a6a80);  // a bright scene behind the overlay

using tavrik_test::Picture;

void save(const Picture& pic, const std::string& name) {
  pic.save_png(tavrik_test::screenshot_dir("rooms_panel"), name);
}

// Each colour channel must differ by strictly less than the tolerance; alpha is not compared.
bool near(Color c, Color want, float tolerance) {
  return std::fabs(c.r - want.r) < tolerance && std::fabs(c.g - want.g) < tolerance &&
         std::fabs(c.b - want.b) < tolerance;
}

// A visible control with text and the part of it that shows (inside every
// scroll area around it).
struct Shown {
  const engine::ui::Control* control;
  std::string text;
  Rect rect;
};

// Walks the tree depth first and collects labels and buttons that have text. A hidden control ends
// the walk for its whole branch, so its children are never looked at even if they count as visible
// themselves.
void shown_texts(const engine::Node* n, const Rect& clip, std::vector<Shown>& out) {
  for (const auto& c : n->children()) {
    auto* ctl = dynamic_cast<const engine::ui::Control*>(c.get());
    if (!ctl || !ctl->is_visible()) continue;
    Rect inner = clip;
    // A scroll area narrows the clip for its descendants only; its own entry is still cut by the
    // outer clip. Where it misses the outer clip altogether, the branch below gets an empty Rect
    // instead of an intersection of two areas that do not meet.
    if (auto* scroll = dynamic_cast<const engine::ui::ScrollContainer*>(ctl))
      inner = scroll->global_rect().intersects(clip) ? scroll->global_rect().intersection(clip) : Rect{};
    std::string text;
    if (auto* l = dynamic_cast<const engine::ui::Label*>(ctl)) text = l->text();
    if (auto* b = dynamic_cast<const engine::ui::Button*>(ctl)) text = b->text();
    const Rect r = ctl->global_rect();
    // The stored rect is the visible part, not the full one, so a row half scrolled out of view is
    // later compared with only the half that shows.
    if (!text.empty() && r.intersects(clip)) out.push_back({ctl, text, r.intersection(clip)});
    shown_texts(c.get(), inner, out);
  }
}

// Half a unit of slack on each side absorbs fractional layout: a left edge at -0.4 still counts as
// inside a canvas starting at 0, while -0.6 does not.
bool inside(const Rect& r, const Rect& bounds) {
  return r.x >= bounds.x - 0.5 && r.y >= bounds.y - 0.5 && r.x + r.w <= bounds.x + bounds.w + 0.5 &&
         r.y + r.h <= bounds.y + bounds.h + 0.5;
}

struct Shot {
  int w, h;
  const char* suffix;
};
const Shot SIZES[] = {{1280, 720, "1280"}, {640, 360, "640"}};
// GoogleTest finds this by argument-dependent lookup and prints "640x360" for a failing parameter
// instead of its raw bytes.
void PrintTo(const Shot& s, std::ostream* os) { *os << s.w << "x" << s.h; }

// Members are destroyed in reverse order, so the window goes before the tree it refers to, and the
// tree before its clock and the web services. The session and panel are plain pointers to nodes
// the tree owns, null until build() has run.
struct Scene {
  std::string dir;
  // Declared before the tree: the user folder outlasts whatever writes to it.
  std::optional<engine::testing::ScopedUserFolder> user;
  tavrik::services::LocalWebsiteServices web;
  engine::ManualClock clock;
  engine::SceneTree tree{&clock};
  engine::ui::UiWindow window{tree};
  OrvaneLobbySession* session = nullptr;
  OrvaneManagedLobbyPanel* panel = nullptr;

  Scene(int w, int h) {
    user.emplace("orvane_rooms_shot");
    dir = user->path();
    EXPECT_TRUE(web.start(tavrik::services::LocalServicesOptions{}));
    window.set_window_size(w, h);
  }
  // Built once the window's font is in place, as the program does.
  void build() {
    auto s = std::make_unique<OrvaneLobbySession>();
    s->website_base_url = web.base_url();
    session = tree.root()->add_child(std::move(s));
    session->account->access_token = *web.issue_account_token(11, "Ana", GAME);
    session->configure(GAME, PROTOCOL, 4);
    panel = tree.root()->add_child(std::make_unique<OrvaneManagedLobbyPanel>());
    panel->configure(session);
    frame();
  }
  // Layout runs after the step, so rectangles read afterwards include whatever that step changed.
  void frame() {
    tree.step_frame(1.0 / 60.0);
    window.layout_now();
  }
  // Alternates the local website with the frame until the session has neither a request nor
  // cleanup outstanding. It gives up quietly after 400 rounds, about 6.7 seconds of stepped time
  // at 1/60 each, and reports nothing to the caller.
  void idle() {
    for (int i = 0; i < 400 && (session->request_in_flight() || session->cleanup_pending() > 0); ++i) {
      web.poll(1);
      frame();
    }
  }
};

struct State {
  const char* name;
  std::function<void(Scene&)> set;
};

// The rows differ on purpose in shape: the first has no host_name and a very long name inside
// players, the second is full at 4 of 4, and the third has a name of its own but no host. Together
// they exercise the panel's row text with different fields absent.
const Json ROOMS = Json::parse(R"([
  {"room_code":"KELP77","player_count":2,"max_players":4,
   "players":[{"name":"Marisol of the Outer Reef and the Long Kelp Forest","role":"host"}]},
  {"room_code":"TIDE12","host_name":"Brannock","player_count":4,"max_players":4},
  {"room_code":"GULL03","name":"Evening swim","player_count":1,"max_players":6},
  {"room_code":"SAND90","host_name":"Ives","player_count":3,"max_players":8}
])");

const State STATES[] = {
    {"list",
     [](Scene& s) {
       // Opening the panel may start a real request, so the scene settles first; emitted earlier,
       // these fixed rooms could be replaced by the local service's own answer.
       s.panel->show_panel();
       s.idle();
       s.session->lobbies_received.emit(ROOMS);
     }},
    {"error",
     [](Scene& s) {
       // The panel is hidden again before the message arrives, yet the test later asserts that it
       // is open. This state therefore relies on the status message itself bringing the panel
       // back.
       s.panel->show_panel();
       s.idle();
       s.panel->hide_panel();
       s.session->status_changed.emit("The room connection ended. Open Rooms to rejoin.");
     }},
    {"room",
     [](Scene& s) {
       const Json lobby = Json::parse(R"({"lobby_id":"L1","room_code":"REEF42","max_players":4,"is_host":true})");
       // The session's field is set before the signal, so a listener that reads current_lobby sees
       // the same room as the one it is handed.
       s.session->current_lobby = lobby;
       s.session->lobby_changed.emit(lobby);
       s.panel->show_panel();
       s.session->status_changed.emit("Connected. Share your room code to invite friends.");
     }},
};

class RoomsPanelScreens : public ::testing::TestWithParam<Shot> {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once, so the libraries are pinned only when a display exists,
    // and the test body does not run without one.
    if (!engine::DesktopLoop::display_available()) GTEST_SKIP() << "no display";
    pin_loaded_libraries();
  }
};

TEST_P(RoomsPanelScreens, EveryState) {
  const Shot size = GetParam();
  for (const State& st : STATES) {
    SCOPED_TRACE(st.name);
    // Each state gets a fresh scene, so nothing carries over from the one before. The scene is
    // declared ahead of the screen, which is built on its tree and so must be destroyed first.
    Scene scene(size.w, size.h);
    tavrik_test::UiScreen screen(scene.tree, size.w, size.h);
    if (!screen.open()) {
      ADD_FAILURE() << screen.loop().last_error();
      // Leaves the whole test, not just this state: a window that fails to open here ends the
      // remaining states too, as the ASSERT lines below do.
      return;
    }
    std::string error;
    ASSERT_TRUE(screen.init_canvas(&error)) << error;
    ASSERT_TRUE(screen.load_font(&error)) << error;
    scene.build();
    st.set(scene);
    // Each state ends with a call that can change the panel after the last frame it ran, so
    // another frame is needed before the picture and the rectangles are taken.
    scene.frame();
    scene.window.layout_now();
    const Picture pic = screen.draw(scene.window, BACKGROUND);
    ASSERT_FALSE(pic.px.empty());
    save(pic, std::string("rooms_") + st.name + "_" + size.suffix + ".png");

    OrvaneManagedLobbyPanel* panel = scene.panel;
    ASSERT_TRUE(panel->is_open());
    const Rect canvas_rect(0, 0, size.w, size.h);
    const Rect card = panel->card->global_rect();
    EXPECT_TRUE(inside(card, canvas_rect)) << "card off the canvas";
    EXPECT_TRUE(inside(panel->toggle->global_rect(), canvas_rect));
    EXPECT_FALSE(panel->toggle->global_rect().intersects(card)) << "toggle under the card";
    // The latest sentence is in view, even where the card has to scroll.
    EXPECT_TRUE(inside(panel->status_label->global_rect(), panel->_card_scroll->global_rect()));

    // Every text that shows lies inside the card, whole in its own rect
    // (buttons cut theirs with an ellipsis), and over no other text.
    std::vector<Shown> shown;
    shown_texts(panel->card, card, shown);
    // Without this the loops below would pass with nothing to look at.
    ASSERT_FALSE(shown.empty());
    const engine::ui::Font& f = engine::ui::Font::get();
    for (const Shown& s : shown) {
      EXPECT_TRUE(inside(s.rect, card)) << "outside the card: " << s.text;
      if (auto* l = dynamic_cast<const engine::ui::Label*>(s.control)) {
        const auto& lines = l->visible_lines();
        // The wrapped lines must fit the label's height with 2 units to spare: three lines of 20
        // need 60, so a label 58 high passes and one 57 high fails.
        EXPECT_LE(double(lines.size()) * l->line_height(), l->size().y + 2.0) << "cut off: " << s.text;
        for (const std::string& line : lines)
          EXPECT_LE(f.measure(line, l->font_size()), l->size().x + 1.0) << "too wide: " << line;
      }
    }
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j) {
        const Rect a = shown[i].rect, b = shown[j].rect;
        // Controls nested in one another overlap by design, such as a label placed within a
        // button, so only unrelated pairs are compared.
        if (shown[i].control->is_ancestor_of(shown[j].control) || shown[j].control->is_ancestor_of(shown[i].control))
          continue;
        // Neighbours may share an edge or a sliver from rounding; only an overlap of more than 1
        // unit both across and down is a failure.
        if (a.intersects(b) && a.intersection(b).w > 1 && a.intersection(b).h > 1)
          ADD_FAILURE() << "overlapping: " << shown[i].text << " / " << shown[j].text;
      }

    // Pixels: the card's own fill, its border on the left edge, bright text
    // in it, the toggle's plate, and the scene left alone beside the card.
    const double k = double(pic.w) / size.w;
    const Rect band{card.x * k, card.y * k, card.w * k, card.h * k};
    const Color fill{0.035f, 0.055f, 0.1f, 1.0f};
    EXPECT_GT(pic.share(band, [&](Color c) { return near(c, fill, 0.04f); }), 0.35);
    // Samples a strip 2 units wide along the left edge and leaves out 30 units at the top and
    // bottom, so the corners do not count against the border's share.
    EXPECT_GT(pic.share({band.x, band.y + 30 * k, 2 * k, band.h - 60 * k},
                        [](Color c) {
                          return near(c, {0.28f, 0.6f, 0.7f, 1.0f}, 0.08f);
                        }),
              0.8);
    // A sum above 2.4 means the channels average more than 0.8, which neither the fill nor the
    // border colour reaches.
    EXPECT_GT(pic.share(band, [](Color c) { return c.r + c.g + c.b > 2.4f; }), 0.01);
    // The plate is sampled 6 units in from every side, which keeps its edge out of the share.
    const Rect t = panel->toggle->global_rect();
    EXPECT_GT(pic.share({(t.x + 6) * k, (t.y + 6) * k, (t.w - 12) * k, (t.h - 12) * k},
                        [](Color c) {
                          return near(c, {0.08f, 0.16f, 0.24f, 1.0f}, 0.05f);
                        }),
              0.5);
    // The strip runs from 10 units right of the card to 10 units short of the canvas edge. A card
    // at x 340 and 600 wide on a 1280 canvas gives a start of 950 and a width of 320, ending at
    // 1270.
    const Rect beside{(card.x + card.w + 10) * k, band.y, (size.w - card.x - card.w - 20) * k, band.h};
    EXPECT_GT(pic.share(beside, [](Color c) { return near(c, BACKGROUND, 0.02f); }), 0.99);
  }
}

// The suffix becomes the last part of the test name, as in Sizes/RoomsPanelScreens.EveryState/640.
// GoogleTest accepts only letters, digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Sizes, RoomsPanelScreens, ::testing::ValuesIn(SIZES),
                         [](const auto& info) { return std::string(info.param.suffix); });

}  // namespace
