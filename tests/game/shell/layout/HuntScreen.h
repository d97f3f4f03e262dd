#pragma once
// What the hunt-screen layout checks share: the window sizes, the controls a
// player sees over a running hunt (the HUD's cards, the lobby panel's toggle
// or card, the cloud-save button, an open dialog's panel) with their global
// rectangles, and the checks that none of them overlaps another and that
// every visible text fits the rectangle it is laid out in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game/shell/Boot.h"
#include "engine/core/SceneTree.h"
#include "engine/ui/Button.h"
#include "engine/ui/Font.h"
#include "engine/ui/Label.h"
#include "engine/ui/PanelContainer.h"
#include "engine/ui/ScrollContainer.h"
#include "engine/ui/UiWindow.h"
#include "game/hunt/BeachGame.h"
#include "game/interface/HudCard.h"
#include "game/interface/HudRoot.h"
#include "game/interface/VoyageHUD.h"
#include "game/online/TavrikLobbyPanel.h"
#include "game/online/TavrikRoomSession.h"
#include "sdk/orvane_managed_lobby_panel.h"

namespace tavrik::layouttest {

using engine::ui::Control;
using engine::ui::Rect;

struct WindowSize {
  int w, h;
  const char* tag;
};
// Desktop sizes from full HD down to the smallest 16:9 layout, a 4:3 window
// and a portrait phone; 999 x 439 sits just under both HUD thresholds.
inline const WindowSize WINDOW_SIZES[] = {{1920, 1080, "1920x1080"}, {1280, 720, "1280x720"}, {960, 540, "960x540"},
                                          {800, 600, "800x600"},     {640, 360, "640x360"},   {720, 1280, "720x1280"},
                                          {999, 439, "999x439"}};

// Which lobby overlay the room session made: the game's ("Online") or the
// online package's own ("Rooms"), which it makes when a game has none.
enum class Panel { Game, Package };
inline const char* panel_tag(Panel p) { return p == Panel::Game ? "online" : "rooms"; }
// Test listings name the cases, not their bytes.
inline void PrintTo(const WindowSize& s, std::ostream* os) { *os << s.w << "x" << s.h; }
inline void PrintTo(Panel p, std::ostream* os) { *os << panel_tag(p); }

struct Placed {
  std::string what;
  Rect rect;
};

inline bool encloses(const Rect& outer, const Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.end().x <= outer.end().x && inner.end().y <= outer.end().y;
}

inline bool shown(const Control* c) { return c && c->is_visible_in_tree(); }

// The controls over a running hunt, each by its global rectangle: the HUD's
// cards (the contract button lies exactly on the contract card, so the card
// stands for both), the lobby overlay's toggle, or its card when open, the
// cloud-save status button and, with a dialog open, its panel.
inline std::vector<Placed> screen_controls(engine::SceneTree& tree, const VoyageHUD& hud) {
  std::vector<Placed> out;
  auto add = [&](const std::string& what, const Control* c) {
    if (shown(c)) out.push_back({what, c->global_rect()});
  };
  // An open lobby card dims or covers the hunt: what lies under it is not
  // looked at, only what stays above it.
  bool lobby_open = false;
  std::function<void(const engine::Node*)> find_open = [&](const engine::Node* n) {
    for (const auto& c : n->children()) {
      if (auto* p = dynamic_cast<const TavrikLobbyPanel*>(c.get())) lobby_open |= p->is_open();
      else if (auto* q = dynamic_cast<const OrvaneManagedLobbyPanel*>(c.get())) lobby_open |= q->is_open();
      else find_open(c.get());
    }
  };
  find_open(tree.root());
  if (lobby_open) {
  } else if (hud.modal) {
    add("dialog panel", hud._dialog_panel);
  } else {
    add("vitals card", hud._top);
    add("score column", hud._place);
    add("feast card", hud._rush_card);
    add("contract card", hud._mission);
    add("controls row", hud.controls);
    add("boost column", hud._actions);
    add("manual bite", hud._manual_bite);
    add("tip card", hud._hint);
    add("toast card", hud._toast_box);
    add("guardian card", hud._boss_card);
    add("crew notice", hud._online_notice);
  }
  std::function<void(const engine::Node*)> panels = [&](const engine::Node* n) {
    for (const auto& c : n->children()) {
      if (auto* p = dynamic_cast<const TavrikLobbyPanel*>(c.get())) {
        add("\"" + p->toggle->text() + "\" toggle", p->toggle);
        add("lobby card", p->_card);
      } else if (auto* q = dynamic_cast<const OrvaneManagedLobbyPanel*>(c.get())) {
        add("\"" + q->toggle->text() + "\" toggle", q->toggle);
        add("rooms card", q->card);
      } else {
        panels(c.get());
      }
    }
  };
  panels(tree.root());
  add("cloud-save button", tree.root()->find_child_as<Control>("CloudStatusButton"));
  return out;
}

inline std::string text_of(const Rect& r) {
  auto n = [](double v) { return std::to_string(int(std::lround(v))); };
  return "(" + n(r.x) + ", " + n(r.y) + ", " + n(r.w) + " x " + n(r.h) + ")";
}

// Pairs of the controls whose rectangles overlap (touching edges do not).
inline std::vector<std::string> overlaps(const std::vector<Placed>& placed) {
  std::vector<std::string> out;
  for (size_t i = 0; i < placed.size(); ++i)
    for (size_t j = i + 1; j < placed.size(); ++j) {
      const Rect a = placed[i].rect.grown(-0.5), b = placed[j].rect.grown(-0.5);
      if (a.intersects(b))
        out.push_back(placed[i].what + " " + text_of(placed[i].rect) + " overlaps " + placed[j].what + " " +
                      text_of(placed[j].rect));
    }
  return out;
}

// Every visible text under n that does not fit: a label whose drawn lines
// leave out part of its text (cut by the line limit, or by an ellipsis the
// label does not ask for) or run past its rectangle, a button whose text
// needs more than its size, and any text rectangle that leaves the canvas or,
// outside a scroll area, its parent's rectangle.
inline void unfit_texts(const engine::Node* n, const Rect& canvas, bool scrolled, std::vector<std::string>& out) {
  for (const auto& ch : n->children()) {
    auto* c = dynamic_cast<const Control*>(ch.get());
    if (c && !c->is_visible()) continue;
    if (auto* l = dynamic_cast<const engine::ui::Label*>(c); l && !l->text().empty()) {
      const Rect r = l->global_rect();
      const std::vector<std::string>& lines = l->visible_lines();
      const engine::ui::Font& font = engine::ui::Font::get();
      // Wrapping drops the spaces at the breaks, so they are not counted.
      auto visible_chars = [](const std::string& t) { return t.size() - size_t(std::count(t.begin(), t.end(), ' ')); };
      size_t kept = 0;
      for (const std::string& line : lines) {
        kept += visible_chars(line);
        if (font.measure(line, l->font_size()) > r.w + 1.0) out.push_back("\"" + line + "\" is wider than its label");
      }
      if (!l->ellipsis() && kept < visible_chars(l->text())) out.push_back("\"" + l->text() + "\" is cut");
      if (double(lines.size()) * std::ceil(font.line_height(l->font_size())) > r.h + 1.0)
        out.push_back("\"" + l->text() + "\" is clipped");
      if (!scrolled && !encloses(canvas.grown(0.5), r)) out.push_back("\"" + l->text() + "\" leaves the window");
      if (auto* parent = dynamic_cast<const Control*>(l->parent()); parent && !scrolled) {
        const Rect p = parent->global_rect().grown(0.5);
        if (!encloses(p, r)) out.push_back("\"" + l->text() + "\" leaves its box");
      }
    }
    if (auto* b = dynamic_cast<const engine::ui::Button*>(c); b && !b->text().empty()) {
      const Rect r = b->global_rect();
      if (b->minimum_size().x > r.w + 1.0 || b->minimum_size().y > r.h + 1.0)
        out.push_back("button \"" + b->text() + "\" is cut");
      if (!scrolled && !encloses(canvas.grown(0.5), r)) out.push_back("button \"" + b->text() + "\" leaves the window");
    }
    const bool inner = scrolled || dynamic_cast<const engine::ui::ScrollContainer*>(ch.get()) != nullptr;
    unfit_texts(ch.get(), canvas, inner, out);
  }
}

inline std::vector<std::string> unfit_texts(engine::SceneTree& tree, const Rect& canvas) {
  std::vector<std::string> out;
  unfit_texts(tree.root(), canvas, false, out);
  return out;
}

// The lobby overlay of a layout run: its toggle and what opens its card.
struct LobbyOverlay {
  Control* toggle = nullptr;
  std::function<void()> open;
};

// Starts a layout run. The game's panel comes as the program starts it
// (Boot::assemble, whose room session makes it); the package's default
// panel, which this game never ships, stands at the root by hand beside the
// shell alone.
inline LobbyOverlay start_up(engine::SceneTree& tree, Panel panel) {
  if (panel == Panel::Game) {
    TavrikRoomSession* room = Boot::assemble(tree).room_session;
    auto* p = room ? dynamic_cast<TavrikLobbyPanel*>(room->panel) : nullptr;
    EXPECT_NE(p, nullptr) << "the room session made no lobby panel";
    if (!p) return {};
    return {p->toggle, [p] { p->show_panel(); }};
  }
  auto* p = tree.root()->add_child(std::make_unique<OrvaneManagedLobbyPanel>());
  tree.change_scene(Boot::scene_factory());
  return {p->toggle, [p] { p->show_panel(); }};
}

// From the shore menu: DIVE IN, then the screens of a hunt in turn, each
// handed to `screen` with its stage's name — "hunt" (the first toast and tip
// and the corner controls showing), "guardian" (a guardian's card with a
// two-line instruction), "pause" (the pause dialog) and "lobby" (the lobby
// card, opened by `open_lobby`). `frames(n)` advances n frames. Stops at the
// first fatal failure.
inline void walk_hunt_screens(engine::SceneTree& tree, Boot& boot, const std::function<void(int)>& frames,
                              const std::function<void()>& open_lobby,
                              const std::function<void(const char* stage, VoyageHUD&)>& screen) {
  auto* dive = tree.root()->find_child_as<engine::ui::Button>("DiveIn");
  ASSERT_NE(dive, nullptr);
  dive->press();
  for (int i = 0; i < 240 && boot.loading; ++i) frames(1);
  BeachGame* g = boot.game.get();
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->initialized);
  frames(20);
  VoyageHUD& hud = *g->hud;
  ASSERT_TRUE(shown(hud._toast_box)) << "the first toast shows";
  ASSERT_TRUE(shown(hud._hint)) << "the first tip shows";
  ASSERT_TRUE(shown(tree.root()->find_child_as<Control>("CloudStatusButton")));
  screen("hunt", hud);

  const engine::Json depths = hud._depths;
  hud.set_depths(engine::Json{{"boss", engine::Json{{"name", "The Tide Baron"},
                                                    {"health", 70},
                                                    {"max_health", 120},
                                                    {"phase", 2},
                                                    {"instruction",
                                                     "Dodge the tail sweep, then bite its flank while it "
                                                     "turns back toward the reef"}}}});
  frames(2);
  ASSERT_TRUE(shown(hud._boss_card));
  screen("guardian", hud);
  hud.set_depths(depths);
  frames(2);

  g->_open_dialog("pause");
  frames(2);
  ASSERT_TRUE(hud.has_dialog());
  screen("pause", hud);
  hud.close_dialog(true);
  frames(2);

  open_lobby();
  frames(2);
  screen("lobby", hud);
}

}  // namespace tavrik::layouttest
