// The guardian, cache and wildlife art drawn by the GL renderer under a
// display (Xvfb in CI) with the hunt's side-on orthographic camera, on a plain
// water-coloured background; checked by pixel statistics (coverage, distinct
// colours, motion between frames), never exact pixels. The pictures are
// written to <build>/screenshots/art/ for a look by eye. Without a display
// the tests skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "engine/data/AssetPaths.h"
#include "game/art/BossArt.h"
#include "game/art/WildLifeArt.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/Camera3D.h"
#include "engine/render/DirectionalLight3D.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/WorldEnvironment.h"
#include "engine/render/gl/GlRenderer.h"
#include "game/model/DepthsContent.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/SuiteGl.h"
#include "tests/support/SystemGlLeaks.h"

namespace tavrik::test {
namespace {

using namespace engine;
// The view is 31 world units high at 360 pixels, so about 11.6 pixels per unit and 55 units wide.
// The positions and boxes in the tests below are laid out to fit this, so a change here moves them
// out of view or alters what they cover.
constexpr int W = 640, H = 360;
constexpr float CAM_SIZE = 31.0f;
// Serves both as the clear colour and as the reference for telling art from background, so the two
// cannot drift apart.
const glm::vec3 WATER{0.09f, 0.33f, 0.42f};

// A captured frame plus the camera centre and scale it was taken with. Both must match the camera
// of that frame, or world positions map to the wrong pixels.
struct Shot {
  Image img;
  tavrik_test::Picture pic;  // img, for the shares
  Vec2 centre;
  float px_per_unit = float(H) / CAM_SIZE;
  // The limit is a distance in RGB, about 9 of 255 levels in one channel. Art coloured that close
  // to the water counts as background and lowers the coverage.
  static bool background(ui::Color p) { return glm::length(glm::vec3(p.r, p.g, p.b) - WATER) < 0.035f; }
  // Share of non-background pixels inside a world rectangle around p.
  double coverage(Vec2 p, double half_w, double half_h) const {
    // World y points up and rows count down, so the upper edge gives the first row. Both end
    // pixels are included: half sizes 0.5 and 0.25 around (-12, -0.7), seen from the origin, give
    // columns 174 to 186 and rows 185 to 191, 91 pixels.
    const int c0 = col(p.x - half_w), c1 = col(p.x + half_w), r0 = row(p.y + half_h), r1 = row(p.y - half_h);
    return pic.share(ui::Rect(c0, r0, c1 - c0 + 1, r1 - r0 + 1), [](ui::Color c) { return !background(c); });
  }
  // Colours (quantised to 5 bits a channel) that cover at least a few pixels.
  size_t distinct_colours() const {
    std::map<int, int> counts;
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) {
        // Dropping the low 3 bits merges shades within the same step of 8, so slight shading does
        // not inflate the count. The background is counted too, as one or more of the colours.
        const glm::u8vec4 p = img.pixel(c, r);
        ++counts[(p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3)];
      }
    size_t n = 0;
    for (auto& [k, v] : counts) n += v >= 4;
    return n;
  }
  int col(double x) const { return int((x - centre.x) * px_per_unit + W * 0.5); }
  int row(double y) const { return int(H * 0.5 - (y - centre.y) * px_per_unit); }
};

// Shots tiled into one picture, three to a row.
struct Sheet {
  std::vector<Image> tiles;
  void save(const std::string& name) const {
    if (tiles.empty()) return;
    // Rows round up: 5 or 6 tiles need 2 rows, 7 need 3. Fewer than three tiles make a narrower
    // picture instead of blank columns.
    const int cols = std::min<int>(3, int(tiles.size())), rows = (int(tiles.size()) + 2) / 3;
    Image out;
    out.width = cols * W + (cols - 1) * 4;
    out.height = rows * H + (rows - 1) * 4;
    // Filling with 255 leaves the 4-pixel gaps and any unused cells opaque white.
    out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 255);
    for (size_t i = 0; i < tiles.size(); ++i) {
      const int ox = int(i % 3) * (W + 4), oy = int(i / 3) * (H + 4);
      // Copied line by line because the sheet is wider than a tile. Each tile must hold a full W
      // by H image of 4 bytes per pixel, or the copy reads past its end.
      for (int y = 0; y < H; ++y)
        std::copy_n(&tiles[i].rgba[size_t(y) * W * 4], size_t(W) * 4,
                    &out.rgba[(size_t(oy + y) * size_t(out.width) + size_t(ox)) * 4]);
    }
    std::string error;
    EXPECT_TRUE(tavrik_test::Picture::of(out).save_png(tavrik_test::screenshot_dir("art"), name, &error)) << error;
  }
};

// The GL context is opened once and shared by the suite, while each test gets its own scene. The
// fixture, and with it the scene, is destroyed after each test, so the nodes are gone before the
// suite closes the context.
class ArtScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gl_.open(W, H, pin_loaded_libraries);
    renderer_ = gl_.renderer();
  }
  static void TearDownTestSuite() {
    gl_.close();
    renderer_ = nullptr;
  }
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can use the renderer
    // and camera without checking them.
    if (!gl_.ready()) GTEST_SKIP() << "no display or no OpenGL 3.3 here";
    if (!std::filesystem::exists(engine::asset_path("art/assets/bosses/charge_cue.glb"))) GTEST_SKIP() << "no models";
    root_ = std::make_unique<Node3D>("Root");
    camera_ = root_->emplace_child<Camera3D>();
    camera_->set_orthographic(CAM_SIZE, 0.1f, 120);
    camera_->make_current();
    auto* env = root_->emplace_child<WorldEnvironment>();
    env->settings.clear_color = WATER;
    env->settings.ambient_color = {0.55f, 0.62f, 0.68f};
    env->settings.ambient_energy = 0.6f;
    auto* sun = root_->emplace_child<DirectionalLight3D>();
    sun->set_basis(rotation_y(0.35f) * rotation_x(-0.6f));
  }
  Shot shoot(Vec2 centre, float size = CAM_SIZE) {
    // The size is set for each shot because a previous close-up may have left a smaller one. The
    // same size then gives the shot its pixels per unit: 10 units give 36.
    camera_->set_orthographic(size, 0.1f, 120);
    camera_->set_position({float(centre.x), float(centre.y), 36});
    renderer_->render(root_.get(), W, H);
    Shot s;
    s.centre = centre;
    s.px_per_unit = float(H) / size;
    EXPECT_TRUE(renderer_->capture(s.img)) << renderer_->last_error();
    s.pic = tavrik_test::Picture::of(s.img);
    return s;
  }
  // A flat reference bar (sea floor, shore, water surface) with its top at y.
  MeshInstance3D* bar(Vec2 centre, double top, glm::vec4 colour, float thickness = 0.35f) {
    auto* m = root_->emplace_child<MeshInstance3D>("Bar");
    m->set_mesh(primitives::box({float(CAM_SIZE * 2), thickness, 0.2f}, colour));
    // A box is placed by its middle, hence the shift down by half the thickness. At z -1 the bar
    // lies behind the z = 0 plane as seen from the camera at z 36.
    m->set_position({float(centre.x), float(top) - thickness * 0.5f, -1.0f});
    return m;
  }

  static inline SuiteGl gl_;
  static inline GlRenderer* renderer_ = nullptr;
  std::unique_ptr<Node3D> root_;
  Camera3D* camera_ = nullptr;
};

BossStatus guardian(const BossRow& row, BossState state) {
  BossStatus s;
  s.id = row.id;
  s.kind = row.kind;
  s.pos = row.position;
  s.radius = row.radius;
  s.heading = engine::PI;
  s.state = state;
  s.phase = 2;
  s.attack_from = row.position;
  s.attack_end = row.position + Vec2{-20, -3};
  // Slam states get the wide radius, all others the narrow one.
  s.attack_radius = state == BossState::SlamWindup || state == BossState::Slam ? 4.6 : 1.8;
  s.telegraph = 0.6;
  s.vulnerable = state == BossState::Recover;
  s.weakpoint = row.position + Vec2{-row.radius * 0.6, row.radius * 0.5};
  return s;
}

TEST_F(ArtScreens, EveryGuardianInItsMainStatesWithItsCues) {
  auto* art = root_->emplace_child<BossArt>();
  const BossState states[] = {BossState::Dormant,   BossState::Windup,  BossState::SlamWindup,
                              BossState::OrbWindup, BossState::Recover, BossState::Charge};
  for (const BossRow& row : DepthsContent::BOSSES()) {
    Sheet sheet;
    for (BossState state : states) {
      BossStatus s = guardian(row, state);
      // Four steps let 0.28 s of animation pass before the picture is taken.
      for (int i = 0; i < 4; ++i) art->sync({s}, {}, 0.07, Rect2(), false);
      // Looking 6 units to the left keeps the attack path, which ends 20 units left of the
      // guardian, inside the view.
      const Shot shot = shoot(row.position + Vec2{-6, 0});
      sheet.tiles.push_back(shot.img);
      const std::string what = row.id + " " + std::string(boss_state_name(state));
      // The body covers a good part of a box of its radius, and not the whole view.
      const double body = shot.coverage(row.position, row.radius, row.radius * 0.6);
      EXPECT_GT(body, 0.3) << what;
      EXPECT_LT(shot.coverage(row.position + Vec2{-6, 0}, 27, 15), 0.6) << what;
      EXPECT_GT(shot.distinct_colours(), 20u) << what;
      // The cues show where they should.
      const Vec2 cue = state == BossState::Windup || state == BossState::Charge ? row.position + Vec2{-16, -2.4}
                       : state == BossState::SlamWindup                         ? row.position + Vec2{0, -4.4}
                       : state == BossState::OrbWindup ? row.position + Vec2{-0.7 * row.radius - 18, 0}
                       : state == BossState::Recover   ? s.weakpoint
                                                       : Vec2{1e9, 0};
      if (cue.x < 1e8) {
        EXPECT_GT(shot.coverage(cue, 0.8, 0.4), 0.15) << what << ": its cue";
      }
    }
    sheet.save(row.id + ".png");
    art->sync({}, {}, 0.0, Rect2(), false);
  }
  // Joints animate: two moments of the same idle crab differ.
  const BossRow& crab = DepthsContent::BOSSES()[0];
  art->sync({guardian(crab, BossState::Dormant)}, {}, 0.1, Rect2(), false);
  const Shot a = shoot(crab.position);
  // Status and camera stay the same, so the 0.5 s of animation is what can change the picture.
  for (int i = 0; i < 5; ++i) art->sync({guardian(crab, BossState::Dormant)}, {}, 0.1, Rect2(), false);
  const Shot b = shoot(crab.position);
  int changed = 0;
  // Steps by whole pixels and compares just the red channel.
  for (size_t i = 0; i < a.img.rgba.size(); i += 4) changed += a.img.rgba[i] != b.img.rgba[i];
  EXPECT_GT(changed, 30) << "the idle crab moves its legs, claws and jaw";
}

TEST_F(ArtScreens, CachesLockedOpenAndCollectedWithOrbs) {
  auto* art = root_->emplace_child<BossArt>();
  const auto& rows = DepthsContent::TREASURES();
  const Vec2 centre{0, 0};
  bar(centre, -1.0, {0.55f, 0.5f, 0.38f, 1.0f});
  std::vector<TreasureArtRow> caches;
  for (int i = 0; i < 3; ++i) {
    TreasureArtRow t;
    t.id = rows[size_t(i)].id;
    // The caches stand at x -12, 0 and 12: locked, open and collected, in that order.
    t.pos = {-12.0 + 12.0 * i, -1.0};
    t.locked = i == 0;
    t.collected = i == 2;
    caches.push_back(t);
  }
  std::vector<BossOrb> orbs(5);
  for (size_t i = 0; i < orbs.size(); ++i) orbs[i].pos = {-16.0 + 8.0 * double(i), 8.0};
  for (int i = 0; i < 3; ++i) art->sync({}, orbs, 0.1, Rect2(), false, caches);
  const Shot shot = shoot(centre);
  Sheet{{shot.img}}.save("caches.png");
  // A cache is about 1.2 wide and sits on the floor.
  EXPECT_GT(shot.coverage({-12, -0.7}, 0.5, 0.25), 0.6);
  EXPECT_GT(shot.coverage({0, -0.7}, 0.5, 0.25), 0.6);
  // The box ends at y -0.8, above the floor's top at -1, so the floor bar does not count as a
  // leftover cache.
  EXPECT_LT(shot.coverage({12, -0.2}, 0.8, 0.6), 0.05) << "the collected cache is gone";
  // The open cache shows its crystal above the chest; the locked one does not.
  EXPECT_GT(shot.coverage({0, 0.3}, 0.15, 0.15), shot.coverage({-12, 0.3}, 0.15, 0.15));
  for (const BossOrb& o : orbs) EXPECT_GT(shot.coverage(o.pos, 0.3, 0.3), 0.6);
}

WildlifeActor wild(const SpeciesRow& row, std::string id, Vec2 pos, double heading) {
  WildlifeActor a;
  a.kind = row.id;
  // The index comes from the row's address, so the row must be a reference into SPECIES itself; a
  // copy would give a meaningless number.
  a.species = int64_t(&row - WildLifeContent::SPECIES.data());
  a.id = std::move(id);
  a.pos = pos;
  a.heading = heading;
  a.radius = row.radius;
  a.hostile = row.hostile();
  a.phase = double(a.species) * 0.7;
  a.velocity = Vec2::from_angle(heading) * row.speed;
  return a;
}

TEST_F(ArtScreens, WildlifeByHabitat) {
  auto* art = root_->emplace_child<WildLifeArt>();
  struct Group {
    const char* name;
    Habitat habitat;
  };
  const Group groups[] = {{"water", Habitat::Water},
                          {"land", Habitat::Land},
                          {"surface", Habitat::Surface},
                          {"air", Habitat::Air},
                          {"space", Habitat::Space}};
  Sheet sheet, close;
  for (const Group& g : groups) {
    // Walks backwards because removing a child shifts the later ones down. Bars of the previous
    // habitat would otherwise count as coverage in this one.
    for (size_t i = root_->child_count(); i-- > 0;)
      if (root_->child(i)->name() == "Bar") root_->remove_child(root_->child(i));
    std::vector<WildlifeActor> actors;
    std::vector<WildlifeShot> shots;
    std::vector<const SpeciesRow*> rows;
    for (const SpeciesRow& row : WildLifeContent::SPECIES)
      if (row.habitat == g.habitat) rows.push_back(&row);
    const int cols = g.habitat == Habitat::Surface ? 4 : 5;
    const int nrows = (int(rows.size()) + cols - 1) / cols;
    // Five columns are 10 units apart, four are 12.5. Up to three rows keep the full 8 units; four
    // rows close up to 7 so that they still fit.
    const double dx = 50.0 / cols, dy = std::min(8.0, 28.0 / nrows);
    for (size_t i = 0; i < rows.size(); ++i) {
      const int c = int(i) % cols, r = int(i) / cols;
      const Vec2 cell{-25.0 + dx * (c + 0.5), 12.0 - dy * (r + 0.5) - (g.habitat == Habitat::Land ? 1.0 : 0.0)};
      // Alternating headings show models facing both ways.
      const double heading = (i % 2 == 0) ? 0.0 : engine::PI;
      const SpeciesRow& row = *rows[i];
      Vec2 pos = cell;
      // Where the simulation keeps them: people stand radius + 0.1 above
      // the ground; surface kinds float at their height over a sea at -0.6.
      if (g.habitat == Habitat::Land) {
        bar(cell, cell.y, {0.78f, 0.68f, 0.45f, 1.0f});
        pos.y = cell.y + row.radius + 0.1;
      } else if (g.habitat == Habitat::Surface) {
        bar(cell, cell.y - 0.6, {0.6f, 0.85f, 0.95f, 1.0f}, 0.12f);
        pos.y = cell.y + row.float_height();
      }
      WildlifeActor a = wild(row, std::string(row.id), pos, heading);
      if (row.hostile() && row.attack == AttackKind::Lunge && i % 3 == 0) {
        a.state = ActorState::Windup;
        a.attack_from = pos;
        a.attack_end = pos + Vec2{heading == 0.0 ? 6.0 : -6.0, -1.5};
      }
      if (row.id == "skier") a.tow_from = pos + Vec2{7.5, 0.1};
      actors.push_back(a);
    }
    if (g.habitat == Habitat::Water) {
      for (AttackKind k : {AttackKind::Ink, AttackKind::Harpoon, AttackKind::Orb}) {
        WildlifeShot s;
        s.kind = k;
        // The x position follows the number already added: -20, -16, -12.
        s.pos = {-20.0 + 4.0 * double(shots.size()), -14.0};
        s.radius = k == AttackKind::Harpoon ? 0.32 : 0.65;
        shots.push_back(s);
      }
    }
    for (int i = 0; i < 3; ++i) art->sync(actors, shots, 0.07, Rect2(), false);
    const Shot shot = shoot({0, 0});
    sheet.tiles.push_back(shot.img);
    EXPECT_EQ(art->actors_drawn(), actors.size()) << g.name;
    for (const WildlifeActor& a : actors) {
      // Each model covers part of a box around its place, sized by its body.
      const double r = std::max(0.5, a.radius);
      EXPECT_GT(shot.coverage(a.pos, r, r), 0.04) << g.name << ": " << a.kind;
    }
    EXPECT_GT(shot.distinct_colours(), 20u) << g.name;
    EXPECT_LT(shot.coverage({0, 0}, 27, 15), 0.5) << g.name;
    for (const WildlifeShot& s : shots) {  // the harpoon is a thin shaft
      EXPECT_GT(shot.coverage(s.pos, 0.25, s.kind == AttackKind::Harpoon ? 0.05 : 0.25), 0.35) << int(s.kind);
    }

    // A close look at the first row: people stand on the shore, boats and
    // boards sit in the sea line, neither floating above nor sunk below it.
    close.tiles.push_back(shoot({-5.0, actors[0].pos.y}, 10.0f).img);
    if (!shots.empty()) close.tiles.push_back(shoot(shots[1].pos, 10.0f).img);
    for (const WildlifeActor& a : actors) {
      const SpeciesRow& row = *WildLifeContent::find_species(a.kind);
      if (g.habitat == Habitat::Land) {
        // Undoes the placement above to get the bar's top back. Both boxes start above it, so the
        // shore does not count: a floating figure leaves the lower box empty, a sunken one the
        // upper.
        const double ground = a.pos.y - row.radius - 0.1;
        EXPECT_GT(shot.coverage({a.pos.x, ground + 0.12}, 0.15, 0.08), 0.3) << a.kind << " stands on the ground";
        EXPECT_GT(shot.coverage({a.pos.x, ground + 1.68}, 0.1, 0.1), 0.3) << a.kind << " is not sunk";
      } else if (g.habitat == Habitat::Surface && a.kind != "swimmer" && a.kind != "swimmer_woman") {
        // Gives the top of the sea bar again. The box spans 0.05 to 0.25 above it, so the hull or
        // board must fill it, not the water.
        const double sea = a.pos.y - row.float_height() - 0.6;
        EXPECT_GT(shot.coverage({a.pos.x, sea + 0.15}, 0.2, 0.1), 0.3) << a.kind << " sits in the water line";
      }
    }
  }
  sheet.save("wildlife.png");
  close.save("wildlife_close.png");
}

}  // namespace
}  // namespace tavrik::test
