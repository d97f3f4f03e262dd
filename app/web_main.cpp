// Entry point of the browser game: the same shell `Boot` as the desktop
// program, drawn on the page's canvas with WebGL2, the 3D scene first and the
// interface over it. The browser owns the loop, so main() sets everything up,
// hands the frames to the browser and returns; the tree, the loop and the
// drawing objects live in static storage for the page's whole life.
//
// The user folder is kept in the browser's storage: it is loaded before the
// shell starts (and so before the profile is read), and written back after
// every change.
//
// Each frame the page can read Module.tavrikState: the phase ("storage",
// "menu", "loading", "hunt", "ended", or "failed" with the sentence in
// `error` when the game cannot start), the first menu button's text, the
// player's shark position, the frames drawn, the mean time one frame's work
// takes (ms) and whether sound started. The page's loading line and the browser test read it.
// Module.tavrikRoom is what the lobby overlay shows (its stage, title, room
// line, hunters line and status sentence) and whether the room session is
// live, for the browser test, which has no other way to read the canvas;
// Module.tavrikGraphics the graphics choice in use, the file it is kept in
// and the last error saving it.
#include <emscripten.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <memory>
#include <string>

#include "game/shell/Boot.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/desktop/OpenALDevice.h"
#include "engine/core/SceneTree.h"
#include "engine/data/UserData.h"
#include "engine/os/web/WebStorage.h"
#include "engine/platform/web/WebLoop.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/FreeTypeFont.h"
#include "engine/ui/gl/GlCanvas.h"
#include "game/hunt/BeachGame.h"
#include "game/model/SharkController.h"
#include "game/online/TavrikLobbyPanel.h"
#include "game/online/TavrikRoomSession.h"
#include "game/view/GraphicsSettings.h"

// clang-format off
EM_JS(void, tavrik_publish_state, (const char* phase, const char* first_button, double x, double y, double frames,
                                   double frame_ms, int sound), {
  Module.tavrikState = {
    phase: UTF8ToString(phase), first_button: UTF8ToString(first_button), shark_x: x, shark_y: y,
    frames: frames, frame_ms: frame_ms, sound: !!sound
  };
  if (Module.onTavrikState) Module.onTavrikState(Module.tavrikState);
});
EM_JS(void, tavrik_publish_room, (const char* stage, const char* title, const char* room, const char* hunters,
                                  const char* status, int open, int live, int members), {
  Module.tavrikRoom = {
    stage: UTF8ToString(stage), title: UTF8ToString(title), room: UTF8ToString(room),
    hunters: UTF8ToString(hunters), status: UTF8ToString(status), open: !!open, live: !!live, members: members
  };
});
EM_JS(void, tavrik_publish_graphics, (const char* preset, double view_distance, const char* file, const char* error), {
  Module.tavrikGraphics = {
    preset: UTF8ToString(preset), view_distance: view_distance, file: UTF8ToString(file), error: UTF8ToString(error)
  };
});
// The page shows the sentence when the game cannot start at all.
EM_JS(void, tavrik_publish_failure, (const char* sentence), {
  Module.tavrikState = { phase: "failed", error: UTF8ToString(sentence) };
  if (Module.onTavrikState) Module.onTavrikState(Module.tavrikState);
});
// clang-format on

namespace {

struct WebGame {
  engine::SceneTree tree;
  engine::ui::UiWindow window{tree};
  engine::WebLoop loop{tree};
  engine::GlRenderer renderer;
  engine::ui::GlCanvas canvas;
  std::shared_ptr<engine::ui::FreeTypeFont> font;
  tavrik::TavrikRoomSession* room = nullptr;
  bool have_3d = false;
  bool have_ui = false;
  bool started = false;
  bool sound = false;
  double frame_ms_mean = 0.0;
};

bool g_sound = false;

void publish_state(const char* phase, const std::string& first_button, double x, double y, long long frames,
                   double frame_ms) {
  tavrik_publish_state(phase, first_button.c_str(), x, y, double(frames), frame_ms, g_sound ? 1 : 0);
}

std::string label_text(const engine::ui::Label* label) { return label ? label->text() : std::string(); }

void publish_room(WebGame& g) {
  if (!g.room) return;
  auto* panel = dynamic_cast<tavrik::TavrikLobbyPanel*>(g.room->panel);
  const bool live = g.room->is_active();
  const engine::Json players = live ? g.room->get_players() : engine::Json::array();
  const int members = players.is_array() ? int(players.size()) : 0;
  if (!panel) {
    tavrik_publish_room("", "", "", "", "", 0, live ? 1 : 0, members);
    return;
  }
  tavrik_publish_room(panel->stage().c_str(), label_text(panel->_title).c_str(), label_text(panel->room_label).c_str(),
                      label_text(panel->_members).c_str(), label_text(panel->status_label).c_str(),
                      panel->is_open() ? 1 : 0, live ? 1 : 0, members);
}

void publish(WebGame& g) {
  auto* boot = dynamic_cast<tavrik::Boot*>(g.tree.current_scene());
  const char* phase = "menu";
  std::string first;
  double x = 0, y = 0;
  if (!boot) {
    phase = "starting";
  } else if (boot->loading) {
    phase = "loading";
  } else if (tavrik::BeachGame* hunt = boot->game.get(); hunt && hunt->initialized) {
    phase = "hunt";
    if (hunt->player) {
      x = hunt->player->position.x;
      y = hunt->player->position.y;
    }
  } else if (boot->menu && boot->menu->is_visible_in_tree() && boot->_menu_first_button) {
    first = boot->_menu_first_button->text();
  } else {
    phase = "starting";
  }
  publish_state(phase, first, x, y, g.loop.frames_run(), g.frame_ms_mean);
  publish_room(g);
  if (boot) {
    const tavrik::GraphicsPreferences graphics = tavrik::GraphicsSettings::load_settings();
    tavrik_publish_graphics(graphics.preset.c_str(), graphics.view_distance,
                            tavrik::GraphicsSettings::file_path().c_str(),
                            tavrik::GraphicsSettings::last_error().c_str());
  }
}

// The shell starts once the browser's storage has loaded the user folder.
bool start_when_stored(WebGame& g) {
  if (g.started) return true;
  if (!engine::WebStorage::ready()) {
    publish_state("storage", "", 0, 0, 0, 0);
    return false;
  }
  const std::string storage_error = engine::WebStorage::last_error();
  if (!storage_error.empty()) std::fprintf(stderr, "%s\n", storage_error.c_str());
  g.started = true;
  // The cloud-save node and the room session live at the root for the whole
  // run; the shell is the main scene.
  g.room = tavrik::Boot::assemble(g.tree).room_session;
  return true;
}

void draw(WebGame& g, int width, int height) {
  int ww = 0, wh = 0;
  g.loop.window_size(ww, wh);
  g.window.set_window_size(ww, wh);
  if (g.have_3d) {
    g.renderer.render(g.tree.root(), width, height);
  } else {
    glClearColor(0.02f, 0.09f, 0.16f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  if (g.have_ui) {
    if (g.window.layout_pending()) g.window.layout_now();
    const double sx = ww > 0 ? double(width) / ww : 1.0;
    g.canvas.begin_frame(width, height, engine::ui::Transform2D::scaling(sx) * g.window.canvas_to_window());
    g.window.draw(g.canvas);
    g.canvas.end_frame();
  }
  // A running mean of the frame work, over about the last 20 frames.
  const double last = g.loop.last_frame_ms();
  g.frame_ms_mean = g.frame_ms_mean <= 0 ? last : g.frame_ms_mean * 0.95 + last * 0.05;
  publish(g);
}

}  // namespace

int main() {
  // The browser calls back into these after main() has returned.
  static WebGame g;

  if (!g.loop.open()) {
    std::fprintf(stderr, "%s\n", g.loop.last_error().c_str());
    tavrik_publish_failure(g.loop.last_error().c_str());
    return 1;
  }
  int win_w = 0, win_h = 0;
  g.loop.window_size(win_w, win_h);
  g.window.set_window_size(win_w, win_h);

  g.have_3d = g.renderer.init();
  if (g.have_3d) {
    engine::set_active_renderer(&g.renderer);
  } else {
    std::fprintf(stderr, "%s\n", g.renderer.last_error().c_str());
  }
  std::string error;
  g.have_ui = g.canvas.init(&error);
  if (!g.have_ui) std::fprintf(stderr, "%s\n", error.c_str());
  g.font = engine::ui::FreeTypeFont::load_default(&error);
  if (g.font) {
    g.canvas.set_font(g.font);
    engine::ui::Font::set_default(g.font);
  } else {
    std::fprintf(stderr, "%s\n", error.c_str());
  }
  // Sound through the browser's OpenAL (Web Audio); silent when it cannot start.
  g.sound = engine::install_openal_device();
  g_sound = g.sound;

  engine::WebStorage::mount(engine::UserData::folder());

  g.loop.set_frame_hook([] { return start_when_stored(g); });
  g.loop.set_draw_hook([](int width, int height) { draw(g, width, height); });
  g.loop.set_end_hook([](int) { publish_state("ended", "", 0, 0, g.loop.frames_run(), g.frame_ms_mean); });
  g.loop.run();
  return 0;
}
