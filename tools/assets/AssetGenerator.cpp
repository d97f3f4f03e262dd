// The asset generator: writes every model (.glb) and sound (.wav) the game
// looks up by name into the build's resource tree. Output is deterministic:
// the same source gives byte-identical files.
//
//   tavrik_assets <resource folder> [coast.json]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/model/CoastData.h"
#include "game/model/WildLifeContent.h"
#include "tools/assets/Glb.h"

using namespace tavrik::assets;
using glm::vec3;
using glm::vec4;

namespace {

// Builds each shape and sound from numbers in the code and writes it below one folder. main()
// loads the coast data first and then runs the builders one after another. A model builder fills a
// fresh Glb with named nodes and meshes under one root and hands it to save(); sounds() computes
// sample arrays and hands them to wav(). Both writers need g_root to be set before they run and
// count failed writes in g_failures, which decides the exit code. Random-looking variation comes
// from generators with fixed seeds, so the order of the draws is part of the output.
constexpr float PI_F = 3.14159265358979f;
std::string g_root;
int g_failures = 0;

// A failed write is printed and counted, and the run goes on, so one run reports all the files
// that could not be written. A parent folder that cannot be made throws instead and ends the run.
void save(const Glb& g, const std::string& relative) {
  const std::string path = g_root + "/" + relative;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string error;
  if (!g.write(path, &error)) {
    std::fprintf(stderr, "asset generator: %s\n", error.c_str());
    ++g_failures;
  }
}

// ---------------------------------------------------------------- the shark
void shark() {
  // The order counts twice: each bone becomes the child of the one before it, and its index is the
  // joint number stored in the vertices. bx runs in the same order and must keep falling, because
  // weigh_spine walks it from head to tail.
  static const char* SPINE[15] = {"skull",     "neck",     "shoulder", "spine_01", "spine_02",
                                  "spine_03",  "spine_04", "spine_05", "spine_06", "rear_body",
                                  "tail_base", "tail_01",  "tail_02",  "tail_03",  "tail_tip"};
  // Bone positions along x, head to tail; the body runs from x 3.65 to -4.75 (8.4 long, fins included).
  const float bx[15] = {2.4f,  1.9f,  1.4f,  0.9f,  0.4f,  -0.1f,  -0.6f, -1.1f,
                        -1.6f, -2.1f, -2.6f, -3.1f, -3.6f, -4.05f, -4.45f};
  Glb g;
  const int root = g.node("TavrikShark");
  const int armature = g.node("Armature", vec3(0), root);
  int parent = armature;
  float prev = 0.0f;
  int bones[15];
  for (int i = 0; i < 15; ++i) {
    // Node positions are relative to the parent, so each bone stores the difference from the one
    // before. The neck at 1.9 under the skull at 2.4 gets -0.5; the skull gets its full 2.4
    // because prev starts at 0.
    bones[i] = g.node(SPINE[i], vec3(bx[i] - prev, 0, 0), parent);
    prev = bx[i];
    parent = bones[i];
    g.joints.push_back(bones[i]);
  }
  // These three are given by their place in the model minus the parent bone's x: the jaw hinge at
  // 2.12 under the skull at 2.4 is stored as -0.28. They hang off the spine but are not part of
  // its chain.
  const int jaw = g.node("jaw", vec3(2.12f - bx[0], -0.29f, 0), bones[0]);
  const int fin_near = g.node("pectoral_near", vec3(1.2f - bx[2], -0.45f, 0.42f), bones[2]);
  const int fin_far = g.node("pectoral_far", vec3(1.2f - bx[2], -0.45f, -0.42f), bones[2]);
  g.joints.insert(g.joints.end(), {jaw, fin_near, fin_far});
  // Places in g.joints, not node numbers: the 15 spine bones fill 0 to 14, then the jaw and the
  // two fins follow in the order of the insert above. Adding a spine bone or reordering that
  // insert means changing these too.
  const int JAW = 15, FIN_NEAR = 16, FIN_FAR = 17;

  // Finds the nearest spine bone by passing each midpoint, then shares the vertex with the
  // neighbour on the side it leans to. At x 1.0 the walk stops at bone 3 (0.9); the vertex lies
  // ahead of it, so bone 2 (1.4) gets 0.1 / 0.5 = 0.2 and bone 3 keeps 0.8.
  auto weigh_spine = [&](Vtx& v) {
    const float x = v.p.x;
    int a = 0;
    while (a < 14 && x < (bx[a] + bx[a + 1]) * 0.5f) ++a;
    // Stays like this for a vertex ahead of the skull or behind the tail tip, where there is no
    // further bone to share with: the end bone then takes the whole weight.
    int b = a;
    float t = 0.0f;
    if (x < bx[a] && a < 14) {
      b = a + 1;
      t = (bx[a] - x) / (bx[a] - bx[b]);
    } else if (x > bx[a] && a > 0) {
      b = a - 1;
      t = (x - bx[a]) / (bx[b] - bx[a]);
    }
    // Since a is the nearest bone, its neighbour's share cannot pass one half except by rounding.
    // At a midpoint both bones get 0.5, whichever side is chosen, so the weights do not jump
    // there.
    t = glm::clamp(t, 0.0f, 0.5f);
    v.j = glm::u16vec4(a, b, 0, 0);
    v.w = vec4(1.0f - t, t, 0, 0);
  };
  // Gives joints to the vertices added since index from. A negative bone spreads them along the
  // spine, any other value ties them rigidly to that one joint. Each part must therefore be fixed
  // before the next is added, or the later call has to start after it.
  auto fix = [&](MeshData& md, size_t from, int bone) {
    for (size_t i = from; i < md.v.size(); ++i) {
      if (bone < 0) weigh_spine(md.v[i]);
      else {
        md.v[i].j = glm::u16vec4(bone, 0, 0, 0);
        md.v[i].w = vec4(1, 0, 0, 0);
      }
    }
  };

  const vec4 back = hex("4f6b7d"), belly = hex("e8ecea");
  // Dark back above, pale belly below. The body strips are coloured at their middle angles, the
  // lowest on the upper half at 15 degrees and the first on the lower half at 195 (sine -0.26), so
  // the limit of -0.1 splits the twelve strips six to six.
  auto counter = [&](vec3 u) { return u.y > -0.1f ? shade(back, 0.9f + 0.3f * u.y) : belly; };
  MeshData& skin = g.mesh_node("Skin", "Skin", root);
  skin.skinned = true;
  // Body: a loft of ellipses along x.
  const int stations = 18, around = 12;
  // Half height in y and half width in z at a point along the body. The power moves the thickest
  // place forward: the sine peaks where s to the 0.55 is 0.5, at about s 0.28, where the half
  // height is 1.0. The small added terms keep the end rings from shrinking to a point.
  auto radius_at = [](float s) {  // s 0 at nose, 1 at tail
    const float body = std::sin(std::pow(s, 0.55f) * PI_F);
    return vec3(0.0f, 0.95f * body + 0.05f, 0.72f * body + 0.04f);
  };
  // Point k on ring st. Ring 0 lies at x 3.65 and ring 18 at -4.75; k equal to around is a full
  // turn and meets k 0 again, so the last strip closes the body. The droop lowers the middle by up
  // to 0.12 and leaves both ends in place.
  auto ring_point = [&](int st, int k) {
    const float s = float(st) / float(stations);
    const float x = 3.65f - 8.4f * s;
    const vec3 r = radius_at(s);
    const float ph = 2.0f * PI_F * float(k) / float(around);
    const float droop = -0.12f * std::sin(s * PI_F);
    return vec3(x, droop + r.y * std::sin(ph), r.z * std::cos(ph));
  };
  size_t start = skin.v.size();
  for (int st = 0; st < stations; ++st) {
    for (int k = 0; k < around; ++k) {
      const vec3 a = ring_point(st, k), b = ring_point(st + 1, k), c = ring_point(st + 1, k + 1),
                 d = ring_point(st, k + 1);
      const float ph = 2.0f * PI_F * (float(k) + 0.5f) / float(around);
      // The corners go a, d, c, b so that they run counter-clockwise seen from outside, as the
      // front faces of the coast do. Going a, b, c, d would turn the body inside out. The colour
      // is taken at the strip's middle angle, so each strip has one flat shade.
      skin.quad(a, d, c, b, counter(vec3(0, std::sin(ph), 0)));
    }
  }
  // Dorsal fin, tail fins. The caudal lobes sweep back no further than the
  // body's end, so the whole model is 8.4 long, nose to tail tip.
  skin.fin({0.9f, 0.85f, 0}, {-0.5f, 0.8f, 0}, {-0.6f, 2.1f, 0}, 0.08f, shade(back, 0.85f));
  skin.fin({-3.75f, 0.1f, 0}, {-4.5f, 0.05f, 0}, {-4.75f, 1.9f, 0}, 0.07f, shade(back, 0.9f));
  skin.fin({-3.75f, -0.05f, 0}, {-4.5f, 0.0f, 0}, {-4.65f, -1.2f, 0}, 0.07f, shade(back, 0.9f));
  skin.fin({-2.6f, -0.35f, 0}, {-3.0f, -0.3f, 0}, {-3.2f, -0.75f, 0}, 0.05f, shade(back, 0.9f));
  fix(skin, start, -1);
  // From here on each part hangs on a single bone. Remembering the vertex count before adding it
  // keeps the weights already given to the body and the other fins.
  start = skin.v.size();
  skin.fin({1.5f, -0.5f, 0.5f}, {0.7f, -0.5f, 0.55f}, {0.2f, -1.1f, 1.6f}, 0.06f, shade(back, 0.95f));
  fix(skin, start, FIN_NEAR);
  start = skin.v.size();
  skin.fin({1.5f, -0.5f, -0.5f}, {0.7f, -0.5f, -0.55f}, {0.2f, -1.1f, -1.6f}, 0.06f, shade(back, 0.95f));
  fix(skin, start, FIN_FAR);
  start = skin.v.size();
  // Lower jaw: a wedge from the hinge to the lip, under the snout.
  skin.fin({2.12f, -0.36f, 0}, {3.5f, -0.36f, 0}, {2.3f, -0.62f, 0}, 0.52f, belly);
  fix(skin, start, JAW);

  MeshData& eyes = g.mesh_node("Eyes", "Eyes", root);
  eyes.skinned = true;
  for (float z : {0.42f, -0.42f}) eyes.ellipsoid({2.55f, 0.18f, z}, vec3(0.1f), 6, 4, hex("101418"));
  // Joint 0 is the skull, so the eyes stay with the head and never bend with the spine.
  fix(eyes, 0, 0);
  MeshData& teeth = g.mesh_node("TeethMouth", "TeethMouth", root);
  teeth.skinned = true;
  for (int i = 0; i < 6; ++i) {
    const float x = 2.3f + 0.2f * float(i);
    for (float z : {0.16f, -0.16f})
      teeth.tri({x, -0.3f, z}, {x + 0.1f, -0.3f, z}, {x + 0.05f, -0.42f, z}, hex("f4f1e6"));
  }
  fix(teeth, 0, 0);
  // The teeth were just tied to the skull; only the box added after this count follows the jaw, so
  // the two part when the jaw opens.
  const size_t upper = teeth.v.size();
  teeth.box({2.9f, -0.32f, 0}, {1.2f, 0.06f, 0.3f}, hex("8a2f3a"));
  fix(teeth, upper, JAW);
  save(g, "g1/assets/tavrik_shark_arcade.glb");
}

// ------------------------------------------------------------------ the fish
void fish(const tavrik::CoastSpeciesRow& row) {
  // Colours are hex strings for hex(); height and width are full sizes for a body one unit long,
  // halved where the ellipsoid needs radii. A null stripe means a plain fish.
  struct Look {
    const char* id;
    const char* top;
    const char* bottom;
    float height;
    float width;
    const char* stripe;
  };
  static const Look looks[] = {
      {"sardine", "5f7f99", "d9e2e8", 0.22f, 0.12f, nullptr},
      {"anchovy", "6f8c8c", "cfd8d4", 0.18f, 0.1f, nullptr},
      {"clownfish", "f07a2a", "f29a4a", 0.42f, 0.18f, "ffffff"},
      {"tang", "2d5fd0", "3f7ae0", 0.55f, 0.14f, "f2d43a"},
      {"mackerel", "2f6f6a", "d8e0dc", 0.24f, 0.14f, "1e3c3f"},
      {"parrotfish", "3fb59a", "8fd5c0", 0.4f, 0.2f, "e86fa0"},
      {"grouper", "7a5a3a", "b49772", 0.42f, 0.26f, "4e3826"},
      {"tuna", "1f3f66", "c7d0d8", 0.3f, 0.2f, "f2c94a"},
  };
  // A species without a row in the table still gets a model, grey and of middling size, so adding
  // one to the coast data needs no change here.
  Look look{row.id.c_str(), "7f8f9f", "d0d8e0", 0.3f, 0.15f, nullptr};
  for (const Look& l : looks)
    if (row.id == l.id) look = l;
  const vec4 top = hex(look.top), bottom = hex(look.bottom);
  Glb g;
  const int root = g.node(row.id);
  MeshData& m = g.mesh_node("Fish", "Fish", root);
  // Body from x -0.3 to 0.5, tail fin to -0.5: one unit long, facing +x. Twelve
  // rings along the body, so the stripe test picks two narrow bands instead of
  // most of the body (with six, four of the ring middles fell inside a band).
  m.ellipsoid({0.1f, 0, 0}, {0.4f, look.height * 0.5f, look.width * 0.5f}, 10, 12, top, [&](vec3 u) {
    vec4 c = u.y > 0.0f ? top : bottom;
    // Stripes are centred where u.x is -0.75, -0.25, 0.25 and 0.75 and reach 0.07 to each side.
    // Adding 2 keeps the first argument of fmod positive; for negative input it returns a negative
    // remainder and the rear stripes would be lost.
    if (look.stripe && std::abs(std::fmod(u.x + 2.0f, 0.5f) - 0.25f) < 0.07f) c = hex(look.stripe);
    return c;
  });
  // The tail fin's rear edge at x -0.5 completes the unit length: the ellipsoid alone ends at 0.1
  // - 0.4 = -0.3. Moving it changes the length that the species' mesh_length is tested against.
  m.fin({-0.26f, 0, 0}, {-0.5f, look.height * 0.55f, 0}, {-0.5f, -look.height * 0.55f, 0}, 0.02f, shade(top, 0.9f));
  m.fin({0.15f, look.height * 0.45f, 0}, {-0.12f, look.height * 0.42f, 0}, {-0.05f, look.height * 0.8f, 0}, 0.015f,
        shade(top, 0.85f));
  for (float z : {look.width * 0.45f, -look.width * 0.45f})
    m.ellipsoid({0.36f, look.height * 0.12f, z}, vec3(0.03f), 5, 3, hex("101010"));
  save(g, "art/assets/arcade/" + row.id + ".glb");
}

// ------------------------------------------------------------- coast scenes
void coast_scene(const tavrik::CoastData& coast, int index) {
  // index has to be a valid region and below 6, because it also picks the rock colour; the loop in
  // main() checks both limits.
  const tavrik::RegionRow& region = coast.regions[size_t(index)];
  static const char* rock[6] = {"c9b38a", "8d8f7a", "b0806a", "5f6f80", "6f6a5f", "4f4a66"};
  const vec4 top = hex(rock[index]), deep = shade(top, 0.55f), sand = hex("e0cf9e"), grass = hex("6f9a4e");
  Glb g;
  const int root = g.node("Coast_" + std::to_string(index));
  MeshData& m = g.mesh_node("Ground", "Ground", root);
  const double x0 = region.start, x1 = region.end;
  // Columns are about 2 units wide, and a short region still gets eight: 100 units give 50
  // columns, 10 units give 8 columns of 1.25.
  const int steps = std::max(8, int((x1 - x0) / 2.0));
  const float surface = float(coast.surface());
  // Starting at 0 means that a coast lying wholly above 0 still reaches down to -30. Elsewhere the
  // bottom is 30 below the deepest sampled floor, so one flat lower edge serves all columns.
  double lowest = 0.0;
  for (int i = 0; i <= steps; ++i) lowest = std::min(lowest, coast.character_floor_at(x0 + (x1 - x0) * i / steps));
  const float bottom = float(lowest) - 30.0f;
  for (int i = 0; i < steps; ++i) {
    // The right edge of a column is computed with the same expression as the left edge of the
    // next, so neighbours share their x exactly and leave no crack.
    const float xa = float(x0 + (x1 - x0) * i / steps), xb = float(x0 + (x1 - x0) * (i + 1) / steps);
    // The floor is asked for at the x already rounded to float, the value the vertex stores, so
    // looking the floor up again at a vertex gives the same height.
    const float ya = float(coast.character_floor_at(xa)), yb = float(coast.character_floor_at(xb));
    // One edge more than 0.2 above the water is enough to make the whole column sand; grass on top
    // also needs the left edge to be over 3 above it.
    const bool dry = std::max(ya, yb) > surface + 0.2f;
    const vec4 face = dry ? sand : top;
    // The front face follows the collision ground exactly; a lip and a top run back.
    m.quad({xa, bottom, 0}, {xb, bottom, 0}, {xb, yb - 1.2f, 0}, {xa, ya - 1.2f, 0}, deep);
    m.quad({xa, ya - 1.2f, 0}, {xb, yb - 1.2f, 0}, {xb, yb, 0}, {xa, ya, 0}, face);
    m.quad({xa, ya, 0}, {xb, yb, 0}, {xb, yb, -10}, {xa, ya, -10},
           dry && ya > surface + 3.0f ? grass : shade(face, 1.1f));
  }
  MeshData& props = g.mesh_node("Props", "Props", root);
  // Mixing in the index gives each coast its own sequence, and the fixed start makes it the same
  // on every run.
  uint32_t state = 0x9e3779b9u ^ uint32_t(index * 7919);
  auto rnd = [&] {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly, so the result runs from 0 up to but not including 1.
    return float(state >> 8) / float(1u << 24);
  };
  // Props stand 9 to 17 units apart and keep 6 away from both ends, so a region 12 wide or less
  // gets none. Inside the loop the draws of one call sit in a single braced list, which C++
  // evaluates from left to right; draws spread over two arguments of a call could come in either
  // order and change the file.
  for (double x = x0 + 6.0; x < x1 - 6.0; x += 9.0 + 8.0 * rnd()) {
    const float y = float(coast.character_floor_at(x));
    const float z = -2.0f - 6.0f * rnd();
    // Floors more than 1 below the water get a boulder and three strands of weed; everything
    // higher, including shallows less than 1 deep, gets a trunk with four leaves.
    if (y < surface - 1.0f) {
      props.ellipsoid({float(x), y + 0.3f, z}, {1.0f + rnd(), 0.6f + 0.5f * rnd(), 1.0f}, 6, 3, shade(top, 0.8f));
      for (int k = 0; k < 3; ++k)
        props.fin({float(x) + 0.6f * float(k), y, z + 0.6f}, {float(x) + 0.6f * float(k) + 0.2f, y, z + 0.6f},
                  {float(x) + 0.6f * float(k) + 0.1f - 0.3f * rnd(), y + 2.5f + rnd(), z + 0.6f}, 0.08f, hex("4f8f5a"));
    } else {
      props.tube({float(x), y, z}, {float(x) + 0.4f, y + 5.0f, z}, 0.25f, 0.18f, 6, hex("8a6a44"));
      for (int k = 0; k < 4; ++k) {
        // The leaves point a quarter turn apart, all turned by 0.4 radians so that none lies
        // straight along x or z.
        const float a = float(k) * PI_F / 2.0f + 0.4f;
        props.fin({float(x) + 0.4f, y + 5.0f, z},
                  {float(x) + 0.4f + 2.2f * std::cos(a), y + 4.2f, z + 2.2f * std::sin(a)},
                  {float(x) + 0.4f + 1.8f * std::cos(a + 0.4f), y + 4.6f, z + 1.8f * std::sin(a + 0.4f)}, 0.05f,
                  hex("4f9a3e"));
      }
    }
  }
  save(g, "art/assets/coast_" + std::to_string(index) + ".glb");
}

// ------------------------------------------------------- shared body parts
// A limb node at a pivot with a box hanging down from it.
void limb(Glb& g, int parent, const char* name, vec3 pivot, vec3 size, vec4 col) {
  // The node sits at the joint and the box reaches from it down by its full height, so turning the
  // node swings the limb from its upper end. A leg with its pivot at 0.76 and a height of 0.76
  // puts the foot at y 0.
  const int n = g.node(name, pivot, parent);
  MeshData& m = g.mesh_node(std::string(name) + "Mesh", std::string(name) + "Mesh", n);
  m.box({0, -size.y * 0.5f, 0}, size, col);
}

void person(Glb& g, int root, vec4 shirt, vec4 skin_col, bool woman) {
  // The body has to be the first mesh made, because wildlife() adds a person's gear to the front
  // of g.meshes. The figure stands on y 0 and reaches about 1.86 with its hair.
  MeshData& body = g.mesh_node("Body", "Body", root);
  body.box({0, 1.1f, 0}, {0.42f, 0.7f, 0.28f}, shirt);
  body.ellipsoid({0, 1.68f, 0}, vec3(0.17f), 8, 5, skin_col);
  body.box({0, 1.82f, 0}, {0.3f, 0.08f, 0.3f}, woman ? hex("6a3b22") : hex("3a2a1a"));
  limb(g, root, "ArmLeft", {0, 1.4f, 0.26f}, {0.12f, 0.62f, 0.12f}, skin_col);
  limb(g, root, "ArmRight", {0, 1.4f, -0.26f}, {0.12f, 0.62f, 0.12f}, skin_col);
  limb(g, root, "LegLeft", {0, 0.76f, 0.11f}, {0.16f, 0.76f, 0.16f}, hex("2f3f5a"));
  limb(g, root, "LegRight", {0, 0.76f, -0.11f}, {0.16f, 0.76f, 0.16f}, hex("2f3f5a"));
}

void fish_body(Glb& g, int root, float length, float height, vec4 col, bool jaw) {
  // Made first, so that it is g.meshes[0], where wildlife() adds the hammer, the bill and the
  // white patches. The body is centred on the root and spans length; the tail fin goes on behind
  // it.
  MeshData& b = g.mesh_node("Body", "Body", root);
  b.ellipsoid({0, 0, 0}, {length * 0.5f, height * 0.5f, height * 0.35f}, 10, 6, col,
              [&](vec3 u) { return u.y > -0.2f ? col : shade(col, 1.5f); });
  b.ellipsoid({length * 0.38f, height * 0.15f, height * 0.3f}, vec3(height * 0.07f), 5, 3, hex("101010"));
  b.ellipsoid({length * 0.38f, height * 0.15f, -height * 0.3f}, vec3(height * 0.07f), 5, 3, hex("101010"));
  b.fin({0.1f * length, height * 0.45f, 0}, {-0.15f * length, height * 0.45f, 0}, {-0.2f * length, height * 0.95f, 0},
        0.03f, shade(col, 0.8f));
  // The tail's node lies just inside the rear end, at -0.45 of the length, so that a swinging tail
  // stays attached to the body. Its fin reaches on to -0.75.
  const int tail = g.node("Tail", {-length * 0.45f, 0, 0}, root);
  g.mesh_node("TailMesh", "TailMesh", tail)
      .fin({0, 0, 0}, {-length * 0.3f, height * 0.6f, 0}, {-length * 0.3f, -height * 0.6f, 0}, 0.04f,
           shade(col, 0.85f));
  for (int side = 0; side < 2; ++side) {
    const int f = g.node(side == 0 ? "FinNear" : "FinFar",
                         {length * 0.15f, -height * 0.2f, side == 0 ? height * 0.3f : -height * 0.3f}, root);
    const float s = side == 0 ? 1.0f : -1.0f;
    g.mesh_node(side == 0 ? "FinNearMesh" : "FinFarMesh", "Fin", f)
        .fin({0, 0, 0}, {-length * 0.15f, 0, 0}, {-length * 0.2f, -height * 0.3f, s * height * 0.5f}, 0.02f,
             shade(col, 0.9f));
  }
  if (jaw) {
    // The jaw is a node of its own only for kinds that ask for one; the others have no Jaw to look
    // up. Its box starts close to the pivot and reaches forward, so turning the node opens the
    // mouth.
    const int j = g.node("Jaw", {length * 0.3f, -height * 0.15f, 0}, root);
    g.mesh_node("JawMesh", "Jaw", j)
        .box({length * 0.1f, -height * 0.05f, 0}, {length * 0.22f, height * 0.12f, height * 0.4f}, shade(col, 1.3f));
  }
}

void wings(Glb& g, int root, float span, float chord, vec4 col, float y = 0.1f) {
  for (int side = 0; side < 2; ++side) {
    const float s = side == 0 ? 1.0f : -1.0f;
    // The side shows only in the node's name and place; the shape below it is the same for both.
    const int w = g.node(side == 0 ? "WingNear" : "WingFar", {0, y, s * 0.15f}, root);
    // The far wing is turned half a turn about x at rest; model it along +z like the near one.
    g.mesh_node(side == 0 ? "WingNearMesh" : "WingFarMesh", "Wing", w)
        .fin({chord * 0.5f, 0, 0}, {-chord * 0.5f, 0, 0}, {-chord * 0.2f, 0, span}, 0.03f, col);
  }
}

void tentacles(Glb& g, int root, float y, float radius, float length, vec4 col) {
  for (int i = 0; i < 8; ++i) {
    // Eight roots on a circle, 45 degrees apart: number 2 sits at 90 degrees, straight out along
    // +z. Each tentacle has its own node at its upper end, so each can swing separately.
    const float a = 2.0f * PI_F * float(i) / 8.0f;
    const int t = g.node("Tentacle" + std::to_string(i), {radius * std::cos(a), y, radius * std::sin(a)}, root);
    g.mesh_node("Tentacle" + std::to_string(i) + "Mesh", "Tentacle", t)
        .tube({0, 0, 0}, {0, -length, 0}, 0.08f, 0.02f, 5, col);
  }
}

void claws(Glb& g, int root, const char* near_name, const char* far_name, float reach, vec4 col) {
  // The names are passed in because the crab and the boss spell them differently. All sizes follow
  // reach: at 3.0 the arm starts at x 1.2 and the upper pincer ends 2.7 further on, at 3.9.
  for (int side = 0; side < 2; ++side) {
    const float s = side == 0 ? 1.0f : -1.0f;
    const int c = g.node(side == 0 ? near_name : far_name, {reach * 0.4f, 0.1f, s * reach * 0.35f}, root);
    MeshData& m = g.mesh_node(std::string(side == 0 ? near_name : far_name) + "Mesh", "Claw", c);
    m.tube({0, 0, 0}, {reach * 0.5f, 0.1f, 0}, reach * 0.08f, reach * 0.06f, 6, col);
    m.fin({reach * 0.5f, 0.1f, 0}, {reach * 0.9f, 0.25f, 0}, {reach * 0.85f, 0.05f, 0}, reach * 0.1f, shade(col, 1.1f));
    m.fin({reach * 0.5f, 0.05f, 0}, {reach * 0.85f, -0.1f, 0}, {reach * 0.8f, 0.02f, 0}, reach * 0.1f,
          shade(col, 0.9f));
  }
}

// -------------------------------------------------------------- wildlife
void wildlife(const tavrik::SpeciesRow& row) {
  const std::string kind(row.id);
  // A row without a colour becomes grey. The temporary string gives hex() a terminated text and
  // lives until that call is over.
  const vec4 col = row.color.empty() ? hex("9aa0a6") : hex(std::string(row.color).c_str());
  Glb g;
  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (kind == n) return true;
    return false;
  };
  // The model's origin is the point the simulation keeps for the kind, so
  // nothing floats or sinks: people on the shore stand radius + 0.1 below it,
  // bottom crawlers radius + 0.2; surface kinds ride the sea surface (y -0.6)
  // from their float height; people laid along their heading (swimmers,
  // divers) and the orbit people are centred on it.
  const float r = float(row.radius);
  const float sea = -0.6f - float(row.float_height());
  // The first match wins, so a land kind is placed by its radius whatever its name: a radius of
  // 0.5 puts its feet 0.6 below the kept point. A float height of 0.4 makes sea -1.0, which brings
  // the model's zero from 0.4 down to the water at -0.6. Boats go 0.25 lower, so that part of the
  // 0.6 high hull is under water.
  vec3 origin(0.0f);
  if (row.habitat == tavrik::Habitat::Land) origin.y = -(r + 0.1f);
  else if (is({"crab", "lobster"})) origin.y = -(r + 0.2f);
  else if (is({"swimmer", "swimmer_woman"})) origin = {-0.55f, -0.95f, 0.0f};
  else if (is({"scuba_diver", "scuba_woman", "alien", "astronaut"})) origin.y = -0.95f;
  else if (is({"surfer_man", "surfer_woman", "skier"})) origin.y = sea;
  else if (is({"sailboat", "fishing_boat", "jetski"})) origin.y = sea - 0.25f;
  else if (kind == "paraglider") origin.y = -2.2f;
  const int root = g.node(kind, origin);
  // A row with a role is built as a person even if its id is not listed, so a new role needs no
  // change here; it then wears the plain hat that the last gear case adds.
  const bool human = row.id == "swimmer" || row.id == "beachgoer" || row.id == "scuba_diver" || row.id == "skier" ||
                     row.id == "paraglider" || row.id == "alien" || row.id == "astronaut" || !row.role.empty();
  if (human) {
    const bool woman = kind.find("woman") != std::string::npos;
    const vec4 skin_col = kind == "alien" ? hex("7fd06a") : kind == "astronaut" ? hex("eeeeee") : hex("d9a27a");
    // This must come before the front mesh is taken below: person() creates the body first, and
    // the gear is added to that one.
    person(g, root, col, skin_col, woman);
    // Gear is part of the body mesh: one draw fewer for every person.
    MeshData& extra = g.meshes.front();
    if (is({"surfer_man", "surfer_woman"})) extra.box({0, 0.02f, 0}, {2.0f, 0.08f, 0.5f}, hex("f2c14e"));
    else if (kind == "skier") {
      extra.box({0.2f, 0.02f, 0.12f}, {1.6f, 0.05f, 0.1f}, hex("e04040"));
      extra.box({0.2f, 0.02f, -0.12f}, {1.6f, 0.05f, 0.1f}, hex("e04040"));
    } else if (kind == "paraglider")
      extra.fin({1.5f, 4.0f, -1.8f}, {-1.5f, 4.0f, -1.8f}, {0, 4.6f, 1.8f}, 0.1f, hex("f06a2a"));
    else if (is({"scuba_diver", "scuba_woman"}))
      extra.tube({-0.22f, 0.9f, 0}, {-0.22f, 1.4f, 0}, 0.12f, 0.12f, 6, hex("e0d040"));
    else if (kind == "astronaut") extra.ellipsoid({0, 1.68f, 0}, vec3(0.26f), 8, 5, hex("a0c8e8", 1.0f));
    else if (is({"fisher_man", "fisher_woman"}))
      extra.tube({0.1f, 1.2f, -0.3f}, {1.5f, 2.6f, -0.3f}, 0.03f, 0.015f, 4, hex("6a4a2a"));
    else extra.box({0, 1.86f, 0}, {0.32f, 0.04f, 0.32f}, shade(col, 0.7f));
  } else if (is({"sailboat", "fishing_boat", "jetski"})) {
    // Length sets the hull's other sizes too: a sailboat of 6.0 has a box 4.8 long and 1.8 wide,
    // and its bow ends at 0.6 of the length, x 3.6.
    const float len = kind == "jetski" ? 2.2f : kind == "sailboat" ? 6.0f : 5.5f;
    MeshData& hull = g.mesh_node("Hull", "Hull", root);
    hull.box({0, 0.3f, 0}, {len * 0.8f, 0.6f, len * 0.3f}, col);
    hull.fin({len * 0.4f, 0.0f, 0}, {len * 0.4f, 0.6f, 0}, {len * 0.6f, 0.6f, 0}, len * 0.3f, col);
    if (kind == "sailboat") {
      hull.tube({0, 0.6f, 0}, {0, 6.0f, 0}, 0.08f, 0.06f, 5, hex("6a4a2a"));
      hull.fin({0.1f, 1.0f, 0}, {0.1f, 5.8f, 0}, {-2.4f, 1.0f, 0}, 0.04f, hex("f4f1e6"));
    } else if (kind == "fishing_boat") {
      hull.box({-0.6f, 1.2f, 0}, {1.6f, 1.2f, 1.4f}, hex("e8e8e0"));
      // The weapon's node is at the rear end of the barrel, which points along +x, so turning the
      // node aims it.
      const int w = g.node("Weapon", {1.6f, 1.0f, 0}, root);
      g.mesh_node("WeaponMesh", "Weapon", w).tube({0, 0, 0}, {1.4f, 0.3f, 0}, 0.08f, 0.05f, 5, hex("50545a"));
    } else {
      hull.box({-0.2f, 0.8f, 0}, {0.5f, 0.4f, 0.3f}, hex("303030"));
    }
  } else if (kind == "ufo") {
    MeshData& m = g.mesh_node("Saucer", "Saucer", root);
    m.ellipsoid({0, 0, 0}, {1.8f, 0.35f, 1.8f}, 12, 4, col);
    m.ellipsoid({0, 0.35f, 0}, {0.7f, 0.5f, 0.7f}, 10, 4, hex("9fe8ff"));
  } else if (is({"gull", "pelican", "cormorant"})) {
    MeshData& b = g.mesh_node("Body", "Body", root);
    b.ellipsoid({0, 0, 0}, {0.55f, 0.22f, 0.2f}, 8, 5, col);
    b.ellipsoid({0.55f, 0.12f, 0}, vec3(0.14f), 6, 4, col);
    b.fin({0.65f, 0.1f, 0}, {0.65f, 0.02f, 0}, {kind == "pelican" ? 1.25f : 0.95f, 0.04f, 0}, 0.06f, hex("f0b030"));
    wings(g, root, 1.3f, 0.45f, shade(col, 0.9f));
    const int t = g.node("Tail", {-0.5f, 0.02f, 0}, root);
    g.mesh_node("TailMesh", "Tail", t)
        .fin({0, 0, 0}, {-0.35f, 0.05f, 0.15f}, {-0.35f, 0.05f, -0.15f}, 0.02f, shade(col, 0.8f));
  } else if (is({"stingray", "manta"})) {
    // One shape serves both rays; the manta is the stingray scaled by 1.6, joints included.
    const float s = kind == "manta" ? 1.6f : 1.0f;
    MeshData& b = g.mesh_node("Body", "Body", root);
    b.ellipsoid({0, 0, 0}, {0.7f * s, 0.15f * s, 0.4f * s}, 8, 4, col);
    wings(g, root, 1.1f * s, 0.9f * s, shade(col, 0.95f), 0.0f);
    const int t = g.node("Tail", {-0.65f * s, 0, 0}, root);
    g.mesh_node("TailMesh", "Tail", t).tube({0, 0, 0}, {-1.4f * s, 0, 0}, 0.05f * s, 0.01f, 4, shade(col, 0.8f));
  } else if (is({"squid", "octopus", "jellyfish"})) {
    MeshData& b = g.mesh_node("Body", "Body", root);
    if (kind == "jellyfish")
      b.ellipsoid({0, 0.3f, 0}, {0.7f, 0.45f, 0.7f}, 10, 4, hex(std::string(row.color).c_str(), 0.9f));
    else if (kind == "squid") b.ellipsoid({0.5f, 0, 0}, {1.0f, 0.35f, 0.35f}, 10, 5, col);
    else b.ellipsoid({0, 0.5f, 0}, {0.6f, 0.65f, 0.6f}, 10, 5, col);
    // The tentacles are separate nodes hanging straight down at rest, and the jellyfish has the
    // shorter ones.
    tentacles(g, root, kind == "squid" ? 0.0f : 0.05f, 0.3f, kind == "jellyfish" ? 1.2f : 1.4f, shade(col, 0.9f));
  } else if (is({"crab", "lobster"})) {
    MeshData& b = g.mesh_node("Body", "Body", root);
    if (kind == "crab") b.ellipsoid({0, 0.35f, 0}, {0.8f, 0.35f, 0.6f}, 10, 5, col);
    else {
      b.ellipsoid({0, 0.3f, 0}, {1.1f, 0.28f, 0.3f}, 10, 5, col);
      b.fin({-1.0f, 0.3f, 0}, {-1.5f, 0.45f, 0}, {-1.5f, 0.1f, 0}, 0.3f, shade(col, 0.9f));
    }
    claws(g, root, "ClawNear", "ClawFar", 1.2f, shade(col, 1.1f));
    b.tube({0.5f, 0.5f, 0.2f}, {0.6f, 0.8f, 0.25f}, 0.04f, 0.04f, 4, hex("202020"));
    b.tube({0.5f, 0.5f, -0.2f}, {0.6f, 0.8f, -0.25f}, 0.04f, 0.04f, 4, hex("202020"));
    // Three pairs of legs end at y 0, the level that the origin above puts radius + 0.2 below the
    // kept point. Ending them higher would leave the animal floating.
    for (int i = 0; i < 3; ++i)
      for (float z : {0.5f, -0.5f})
        b.tube({-0.3f + 0.3f * float(i), 0.25f, z * 0.9f}, {-0.4f + 0.3f * float(i), 0.0f, z * 1.6f}, 0.05f, 0.03f, 4,
               shade(col, 0.85f));
  } else if (kind == "turtle") {
    MeshData& b = g.mesh_node("Body", "Body", root);
    b.ellipsoid({0, 0.1f, 0}, {0.8f, 0.35f, 0.6f}, 10, 5, col, [&](vec3 u) { return u.y > 0 ? col : hex("d8c890"); });
    b.ellipsoid({0.85f, 0.1f, 0}, vec3(0.2f), 6, 4, hex("9ab070"));
    for (int side = 0; side < 2; ++side) {
      const float s = side == 0 ? 1.0f : -1.0f;
      const int f = g.node(side == 0 ? "FinNear" : "FinFar", {0.3f, 0, s * 0.5f}, root);
      g.mesh_node(side == 0 ? "FinNearMesh" : "FinFarMesh", "Flipper", f)
          .fin({0, 0, 0}, {-0.3f, 0, 0}, {-0.4f, -0.1f, s * 0.8f}, 0.05f, hex("9ab070"));
    }
    const int t = g.node("Tail", {-0.8f, 0, 0}, root);
    g.mesh_node("TailMesh", "Tail", t).fin({0, 0, 0.1f}, {0, 0, -0.1f}, {-0.25f, 0, 0}, 0.05f, hex("9ab070"));
  } else if (kind == "moray") {
    MeshData& b = g.mesh_node("Head", "Head", root);
    b.ellipsoid({0.8f, 0, 0}, {0.7f, 0.3f, 0.25f}, 8, 5, col);
    b.ellipsoid({1.2f, 0.12f, 0.2f}, vec3(0.05f), 5, 3, hex("101010"));
    // The three tail parts form a chain, each the child of the one before, so a bend carries on to
    // the tip. Each joint lies where the previous tube ends (1.3 back) and the radii match there,
    // 0.24 and then 0.16, so the body looks whole at rest.
    const int t1 = g.node("Tail", {0.2f, 0, 0}, root);
    g.mesh_node("TailMesh", "Body", t1).tube({0, 0, 0}, {-1.3f, 0, 0}, 0.28f, 0.24f, 8, col);
    const int t2 = g.node("TailMid", {-1.3f, 0, 0}, t1);
    g.mesh_node("TailMidMesh", "Body", t2).tube({0, 0, 0}, {-1.3f, 0, 0}, 0.24f, 0.16f, 8, col);
    const int t3 = g.node("TailTip", {-1.3f, 0, 0}, t2);
    g.mesh_node("TailTipMesh", "Body", t3).tube({0, 0, 0}, {-1.1f, 0, 0}, 0.16f, 0.02f, 8, col);
    const int j = g.node("Jaw", {1.0f, -0.12f, 0}, root);
    g.mesh_node("JawMesh", "Jaw", j).box({0.2f, -0.05f, 0}, {0.5f, 0.1f, 0.3f}, shade(col, 1.2f));
  } else {
    // Fish and sea mammals: barracuda, marlin, lionfish, pufferfish, sunfish,
    // flying fish, hammerhead, reef shark, orca and any newcomer.
    const float len = std::max(1.2f, float(row.radius) * 2.2f);
    // The length is 2.2 times the radius but at least 1.2: radius 0.3 gives 1.2, radius 1 gives
    // 2.2. Round kinds are 0.6 as high as they are long, the others 0.28.
    const float h = is({"sunfish", "pufferfish", "lionfish"}) ? len * 0.6f : len * 0.28f;
    fish_body(g, root, len, h, col, is({"barracuda", "hammerhead", "reef_shark", "orca"}));
    if (kind == "flying_fish") wings(g, root, len * 0.6f, len * 0.3f, shade(col, 1.2f), 0.0f);
    // The extras below go into g.meshes[0], the body from fish_body(), and not into meshes of
    // their own, which keeps the number of draw calls down.
    if (kind == "hammerhead") g.meshes[0].box({len * 0.5f, 0, 0}, {len * 0.12f, h * 0.25f, len * 0.5f}, col);
    if (kind == "marlin") g.meshes[0].tube({len * 0.45f, 0.05f, 0}, {len * 0.95f, 0.05f, 0}, h * 0.06f, 0.01f, 5, col);
    if (kind == "orca")
      g.meshes[0].ellipsoid({len * 0.25f, h * 0.1f, h * 0.34f}, {len * 0.1f, h * 0.1f, 0.02f}, 6, 3, hex("ffffff"));
  }
  save(g, "art/assets/wildlife/" + kind + ".glb");
}

void wildlife_extras() {
  {
    Glb g;
    const int r = g.node("projectile_harpoon");
    // The shaft and point lie along +x around the origin, from -0.8 to 0.95.
    MeshData& m = g.mesh_node("Harpoon", "Harpoon", r);
    m.tube({-0.8f, 0, 0}, {0.6f, 0, 0}, 0.05f, 0.05f, 5, hex("6a6a70"));
    m.fin({0.6f, 0.12f, 0}, {0.6f, -0.12f, 0}, {0.95f, 0, 0}, 0.05f, hex("a0a0a8"));
    save(g, "art/assets/wildlife/projectile_harpoon.glb");
  }
  for (const char* kind : {"ink", "orb"}) {
    Glb g;
    const int r = g.node(std::string("projectile_") + kind);
    MeshData& m = g.mesh_node(kind == std::string("ink") ? "Ink" : "Orb", kind, r);
    // kind is a plain char pointer, so one side has to be a std::string for the text and not the
    // address to be compared.
    if (kind == std::string("ink")) {
      m.ellipsoid({0, 0, 0}, vec3(0.34f), 8, 5, hex("1a1426"));
      m.ellipsoid({-0.25f, 0.1f, 0}, vec3(0.2f), 6, 4, hex("241c33"));
    } else {
      m.ellipsoid({0, 0, 0}, vec3(0.34f), 10, 6, hex("9fe0ff"));
      m.ring({0, 0, 0}, 0.36f, 0.44f, 0.05f, 12, hex("e0f6ff"));
    }
    save(g, std::string("art/assets/wildlife/projectile_") + kind + ".glb");
  }
  Glb rope;
  const int r = rope.node("tow_rope");
  // The rope runs from the origin to x 1, so scaling x by a distance makes it exactly that long.
  rope.mesh_node("Rope", "Rope", r).box({0.5f, 0, 0}, {1.0f, 0.04f, 0.04f}, hex("e8dcb0"));
  save(rope, "art/assets/wildlife/tow_rope.glb");
}

// -------------------------------------------------------------- guardians
void guardians() {
  {  // The Barnacle Baron: a great crab.
    // Each guardian and cue has a block and a Glb of its own, so nothing from one model can end up
    // in the next file.
    Glb g;
    const int r = g.node("barnacle_baron");
    const vec4 shell = hex("c8643a");
    MeshData& b = g.mesh_node("Shell", "Shell", r);
    b.ellipsoid({0, 1.0f, 0}, {2.2f, 1.0f, 1.6f}, 12, 6, shell,
                [&](vec3 u) { return u.y > 0 ? shell : hex("e8b090"); });
    for (int i = 0; i < 7; ++i)
      b.ellipsoid({-1.4f + 0.45f * float(i), 1.8f + 0.1f * std::sin(float(i)), 0.3f * std::cos(float(i) * 2)},
                  vec3(0.22f), 6, 3, hex("d8d0b8"));
    g.mesh_node("Core_glow", "Core_glow", r).ellipsoid({1.5f, 1.3f, 0}, vec3(0.35f), 8, 4, hex("ffe080"));
    const int jaw = g.node("Jaw", {2.0f, 0.6f, 0}, r);
    g.mesh_node("JawMesh", "Jaw", jaw).box({0.2f, -0.1f, 0}, {0.4f, 0.2f, 0.8f}, hex("7a2a1a"));
    claws(g, r, "Claw_Near", "Claw_Far", 3.0f, shade(shell, 1.15f));
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < 4; ++i) {
        // Four legs to a side, 0.7 apart from x -1.2 to 0.9, numbered from back to front. Each
        // starts at 0.6 and drops 0.6, so the feet stand on y 0.
        const float s = side == 0 ? 1.0f : -1.0f;
        const std::string name = std::string(side == 0 ? "Leg_Near_" : "Leg_Far_") + std::to_string(i);
        const int leg = g.node(name, {-1.2f + 0.7f * float(i), 0.6f, s * 1.3f}, r);
        g.mesh_node(name + "Mesh", "Leg", leg)
            .tube({0, 0, 0}, {-0.3f, -0.6f, s * 1.2f}, 0.16f, 0.08f, 5, shade(shell, 0.9f));
      }
    save(g, "art/assets/bosses/barnacle_baron.glb");
  }
  // Shared by both long guardians, so that they carry the same joint names and can be moved by the
  // same code. All sizes follow len and girth.
  auto long_body = [](Glb& g, int r, vec4 col, float len, float girth) {
    MeshData& head = g.mesh_node("Head", "Head", r);
    head.ellipsoid({len * 0.2f, 0, 0}, {len * 0.25f, girth, girth * 0.8f}, 10, 6, col,
                   [&](vec3 u) { return u.y > -0.2f ? col : shade(col, 1.4f); });
    head.ellipsoid({len * 0.36f, girth * 0.4f, girth * 0.6f}, vec3(girth * 0.15f), 6, 4, hex("f0f070"));
    head.ellipsoid({len * 0.36f, girth * 0.4f, -girth * 0.6f}, vec3(girth * 0.15f), 6, 4, hex("f0f070"));
    const int t1 = g.node("TailRoot", {0, 0, 0}, r);
    g.mesh_node("TailRootMesh", "Body", t1).tube({0, 0, 0}, {-len * 0.3f, 0, 0}, girth * 0.9f, girth * 0.7f, 8, col);
    // Each tail joint is placed where the tube before it ends, and the radii match there (0.7 and
    // 0.4 of the girth). With a len of 9 the middle joint lies at x -2.7 and the tip joint at
    // -4.95; the child nodes store only the step between.
    const int t2 = g.node("TailMid", {-len * 0.3f, 0, 0}, t1);
    g.mesh_node("TailMidMesh", "Body", t2).tube({0, 0, 0}, {-len * 0.25f, 0, 0}, girth * 0.7f, girth * 0.4f, 8, col);
    const int t3 = g.node("TailTip", {-len * 0.25f, 0, 0}, t2);
    MeshData& tip = g.mesh_node("TailTipMesh", "Body", t3);
    tip.tube({0, 0, 0}, {-len * 0.15f, 0, 0}, girth * 0.4f, girth * 0.1f, 8, col);
    tip.fin({-len * 0.1f, 0, 0}, {-len * 0.22f, girth * 1.2f, 0}, {-len * 0.22f, -girth * 1.2f, 0}, 0.1f,
            shade(col, 0.8f));
    for (int side = 0; side < 2; ++side) {
      const float s = side == 0 ? 1.0f : -1.0f;
      const int f = g.node(side == 0 ? "FinNear" : "FinFar", {len * 0.1f, -girth * 0.4f, s * girth * 0.7f}, r);
      g.mesh_node(side == 0 ? "FinNearMesh" : "FinFarMesh", "Fin", f)
          .fin({0, 0, 0}, {-len * 0.1f, 0, 0}, {-len * 0.12f, -girth * 0.6f, s * girth * 1.2f}, 0.08f,
               shade(col, 0.9f));
    }
    const int jaw = g.node("Jaw", {len * 0.3f, -girth * 0.3f, 0}, r);
    MeshData& j = g.mesh_node("JawMesh", "Jaw", jaw);
    j.box({len * 0.08f, -girth * 0.1f, 0}, {len * 0.18f, girth * 0.25f, girth * 1.2f}, shade(col, 1.3f));
    // The teeth are added to the jaw's own mesh so that they move with it. The five stand 0.035 of
    // the length apart and cover 0.02 to 0.18 of it, about as far as the jaw's box.
    for (int i = 0; i < 5; ++i)
      j.fin({len * (0.02f + 0.035f * float(i)), 0, 0}, {len * (0.04f + 0.035f * float(i)), 0, 0},
            {len * (0.03f + 0.035f * float(i)), girth * 0.3f, 0}, girth * 1.1f, hex("f4f1e6"));
  };
  {  // Ironjaw Dredger: an armoured eel.
    Glb g;
    const int r = g.node("ironjaw_dredger");
    long_body(g, r, hex("6a6f78"), 9.0f, 0.9f);
    g.mesh_node("Core_glow", "Core_glow", r).ellipsoid({-1.2f, 0.7f, 0}, vec3(0.35f), 8, 4, hex("ffd060"));
    save(g, "art/assets/bosses/ironjaw_dredger.glb");
  }
  {  // Lantern Leviathan: a deep-sea angler with a glowing lure.
    Glb g;
    const int r = g.node("lantern_leviathan");
    long_body(g, r, hex("3a2f5a"), 8.0f, 1.7f);
    // Stalk and light both hang below this node, so moving it swings them together. The light's
    // centre is just beyond the end of the stalk.
    const int lure = g.node("Lure", {2.0f, 1.6f, 0}, r);
    MeshData& stalk = g.mesh_node("LureStalk", "LureStalk", lure);
    stalk.tube({0, 0, 0}, {1.6f, 1.4f, 0}, 0.08f, 0.05f, 5, hex("4a3f6a"));
    g.mesh_node("Lure_glow", "Lure_glow", lure).ellipsoid({1.7f, 1.4f, 0}, vec3(0.4f), 8, 5, hex("bda1ff"));
    save(g, "art/assets/bosses/lantern_leviathan.glb");
  }
  {
    Glb g;
    const int r = g.node("weakpoint_cue");
    MeshData& m = g.mesh_node("Cue", "Cue", r);
    m.ring({0, 0, 0}, 0.8f, 1.0f, 0.08f, 20, hex("ffe070"));
    for (int k = 0; k < 4; ++k) {
      // Four pointers a quarter turn apart. (-d.y, d.x) is d turned by 90 degrees and gives each
      // its width; for k 0 the base runs from (1.1, 0.15) to (1.1, -0.15) and the tip is at (0.75,
      // 0), pointing inward across the ring.
      const float a = float(k) * PI_F / 2.0f;
      const vec3 d(std::cos(a), std::sin(a), 0);
      m.fin(d * 1.1f + vec3(-d.y, d.x, 0) * 0.15f, d * 1.1f - vec3(-d.y, d.x, 0) * 0.15f, d * 0.75f, 0.06f,
            hex("ffffff"));
    }
    save(g, "art/assets/bosses/weakpoint_cue.glb");
  }
  {
    Glb g;
    const int r = g.node("charge_cue");
    MeshData& m = g.mesh_node("Arrow", "Arrow", r);
    // Shaft from 0 to 0.7 and head from there to 1.0, so the arrow starts at the origin and
    // scaling x gives its length. The head's 0.18 to each side makes the full width of 0.36; a
    // test holds these sizes.
    m.box({0.35f, 0, 0}, {0.7f, 0.16f, 0.04f}, hex("ff6040", 0.85f));
    m.fin({0.7f, 0.18f, 0}, {0.7f, -0.18f, 0}, {1.0f, 0, 0}, 0.04f, hex("ff8050", 0.85f));
    save(g, "art/assets/bosses/charge_cue.glb");
  }
  {
    Glb g;
    const int r = g.node("danger_ring");
    g.mesh_node("Ring", "Ring", r).ring({0, 0, 0}, 0.9f, 1.0f, 0.05f, 32, hex("ff5030", 0.8f));
    save(g, "art/assets/bosses/danger_ring.glb");
  }
  {
    Glb g;
    const int r = g.node("lure_orb");
    MeshData& m = g.mesh_node("Orb_glow", "Orb_glow", r);
    m.ellipsoid({0, 0, 0}, vec3(0.5f), 10, 6, hex("c8b0ff"));
    save(g, "art/assets/bosses/lure_orb.glb");
  }
  {
    Glb g;
    const int r = g.node("treasure_cache");
    MeshData& chest = g.mesh_node("Chest", "Chest", r);
    chest.box({0, 0.3f, 0}, {1.2f, 0.6f, 0.8f}, hex("8a5a2a"));
    chest.box({0, 0.3f, 0.41f}, {1.25f, 0.1f, 0.02f}, hex("d0a040"));
    // The node lies on the chest's upper rear edge, and the lid's box is moved 0.4 forward from it
    // to cover the opening. Turning the node therefore lifts the front, as on a hinge.
    const int lid = g.node("Lid", {0, 0.6f, -0.4f}, r);
    g.mesh_node("LidMesh", "Lid", lid).box({0, 0.1f, 0.4f}, {1.24f, 0.2f, 0.82f}, hex("9a6a34"));
    const int crystal = g.node("Crystal", {0, 0.53f, 0}, r);
    MeshData& c = g.mesh_node("Crystal_glow", "Crystal_glow", crystal);
    c.fin({0, 0.35f, 0}, {0.18f, 0, 0}, {-0.18f, 0, 0}, 0.18f, hex("7ff0e0"));
    c.fin({0, -0.2f, 0}, {-0.18f, 0, 0}, {0.18f, 0, 0}, 0.18f, hex("5fd0c0"));
    save(g, "art/assets/bosses/treasure_cache.glb");
  }
}

// ----------------------------------------------------------------- sounds
void wav(const std::string& name, const std::vector<float>& samples) {
  // Writes a 44 byte header and then one 16 bit sample per value, in mono.
  const std::string path = g_root + "/audio/" + name + ".wav";
  std::filesystem::create_directories(g_root + "/audio");
  std::ofstream out(path, std::ios::binary);
  // Numbers go out in the byte order of the machine that runs this; WAV wants the low byte first,
  // as x86 and common ARM systems store them.
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t rate = 22050, bytes = uint32_t(samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own tag and itself: 44 header bytes less 8 make 36, plus the
  // samples. Four seconds are 88200 samples or 176400 bytes, so the field holds 176436.
  u32(36 + bytes);
  out.write("WAVE", 4);
  out.write("fmt ", 4);
  // The format block: 16 bytes long, plain PCM, one channel, the sample rate, bytes per second,
  // bytes per sample and bits per sample. Readers expect this order, and another sample width has
  // to change the last three together.
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  // Values past 1 are cut off first, so 1.5 is stored as 32000, well inside the 16 bit range;
  // without the cut a loud sample could wrap round to the opposite sign.
  for (float s : samples) u16(uint16_t(int16_t(std::lround((s < -1.0f ? -1.0f : s > 1.0f ? 1.0f : s) * 32000.0f))));
  // A stream that failed to open ignores the writes and stays failed, so this one check covers the
  // opening as well as the writes.
  if (!out) ++g_failures;
}

void sounds() {
  const float rate = 22050.0f;
  uint32_t state = 12345u;
  auto noise = [&] {
    // The upper 24 bits divided by 2 to the 23rd run from 0 to just under 2, so the noise covers
    // -1 up to but not including 1.
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 23) - 1.0f;
  };
  // Calls fn once per sample, in order, with the time in seconds and the share of the sound that
  // has passed. Sample 11025 of a four second sound gets t 0.5 and f 0.125; f never reaches 1.
  auto make = [&](float seconds, auto&& fn) {
    std::vector<float> s(size_t(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = fn(float(i) / rate, float(i) / float(s.size()));
    return s;
  };
  // Holds the last value of a smoothing filter and is not reset between sounds, so the boost
  // starts from where the ocean ended. The noise is one running sequence as well: reordering the
  // calls or changing an earlier noisy sound alters the bytes of the later ones.
  float lp = 0.0f;
  // The ocean bed loops: its swell completes whole cycles in four seconds.
  wav("ocean", make(4.0f, [&](float t, float) {
        // Each step moves 0.04 of the way towards new noise, which leaves a low rumble; the
        // boost's 0.2 follows faster and sounds brighter.
        lp += 0.04f * (noise() - lp);
        return lp * (0.5f + 0.35f * std::sin(t * PI_F * 0.5f)) * 1.6f;
      }));
  wav("bite", make(0.22f, [&](float t, float f) {
        return (noise() * 0.7f + 0.5f * std::sin(t * 2 * PI_F * 140.0f)) * std::exp(-f * 6.0f);
      }));
  wav("boost", make(0.5f, [&](float t, float f) {
        lp += 0.2f * (noise() - lp);
        // The changing frequency is multiplied by t, so the pitch heard moves twice as far as the
        // formula suggests: from 200 at the start to about 1200 at the end, not 700. The sine over
        // f fades the sound in and out, so it starts and ends without a click.
        return (lp + 0.3f * std::sin(t * 2 * PI_F * (200.0f + 500.0f * f))) * std::sin(f * PI_F) * 0.8f;
      }));
  wav("eat", make(0.25f, [&](float t, float f) {
        // Two notes, one for each half. The fmod in the decay starts again at f 0.5, so the second
        // is struck afresh and does not go on fading.
        const float fr = f < 0.5f ? 520.0f : 780.0f;
        return 0.5f * std::sin(t * 2 * PI_F * fr) * std::exp(-std::fmod(f, 0.5f) * 8.0f);
      }));
  wav("hurt", make(0.35f, [&](float t, float f) {
        return (0.7f * std::sin(t * 2 * PI_F * (110.0f - 50.0f * f)) + 0.3f * noise()) * std::exp(-f * 4.0f);
      }));
  wav("discover", make(0.9f, [&](float t, float f) {
        const float notes[4] = {523.25f, 659.25f, 783.99f, 1046.5f};
        // Splits the sound into four equal notes: f 0.6 gives 2.4, so note 2 (783.99) at 0.4 of
        // its length. local drives the decay of each note. The min keeps the index inside the
        // array even if f were to reach 1.
        const int n = std::min(3, int(f * 4.0f));
        const float local = f * 4.0f - float(n);
        return 0.45f * std::sin(t * 2 * PI_F * notes[n]) * std::exp(-local * 2.5f) * (1.0f - 0.3f * f);
      }));
}

}  // namespace

// Returns 2 for a missing argument, 1 when the coast data does not load or a file could not be
// written, and 0 otherwise, so a build step can stop on failure.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tavrik_assets <resource folder> [coast.json]\n");
    return 2;
  }
  // Set before any builder runs, because save() and wav() put it in front of their paths.
  g_root = argv[1];
  tavrik::CoastData coast = argc > 2 ? tavrik::CoastData::from_path(argv[2])
                                     : tavrik::CoastData::from_path(tavrik::CoastData::default_path());
  // Checked before anything is written: the fish and the coast scenes are built from this data.
  if (!coast.load_error.empty()) {
    std::fprintf(stderr, "asset generator: %s\n", coast.load_error.c_str());
    return 1;
  }
  shark();
  for (const tavrik::CoastSpeciesRow& row : coast.species)
    if (row.id != "reef_shark") fish(row);
  // Six is the number of rock colours in coast_scene(); data with fewer regions simply gives fewer
  // scenes.
  for (int i = 0; i < 6 && i < int(coast.regions.size()); ++i) coast_scene(coast, i);
  guardians();
  for (const tavrik::SpeciesRow& row : tavrik::WildLifeContent::SPECIES) wildlife(row);
  wildlife_extras();
  sounds();
  // Looked at only after all the builders have run, so the total covers models and sounds alike.
  if (g_failures) {
    std::fprintf(stderr, "asset generator: %d files could not be written\n", g_failures);
    return 1;
  }
  return 0;
}
