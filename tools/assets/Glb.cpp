/*
 * Builds simple flat-shaded models in memory and saves them as binary glTF. The shape methods of
 * MeshData all end in tri, which appends three fresh vertices, so meshes are plain triangle lists
 * without an index buffer. Glb holds nodes, meshes and joints that refer to each other by list
 * position, so entries must keep their places once referenced. Glb::write runs last: it copies the
 * meshes, derives the skin from the current node pose, and emits the nodes in the same order.
 */
#include "tools/assets/Glb.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace tavrik::assets {

namespace {
constexpr float PI_F = 3.14159265358979f;
}

// Reads up to six digits, two per channel, and leaves alpha as given. For example, channel 80 is
// 128 / 255 = 0.50, which becomes about 0.22 in linear light. A shorter string fills the low
// digits first, so it lands in blue before red.
glm::vec4 hex(const char* rgb, float a) {
  unsigned v = 0;
  for (int i = 0; i < 6 && rgb[i]; ++i) {
    const char c = rgb[i];
    v = v * 16 + unsigned(c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0');
  }
  // Vertex colours are linear; picked colours are sRGB.
  auto lin = [](unsigned x) { return std::pow(float(x) / 255.0f, 2.2f); };
  return {lin((v >> 16) & 255), lin((v >> 8) & 255), lin(v & 255), a};
}

// Up to 1 the factor darkens by scaling; above 1 it blends toward white by the excess, so bright
// colours cannot clip. With f = 1.1 a channel of 0.5 becomes 0.55, and f = 2 gives pure white.
glm::vec4 shade(glm::vec4 c, float f) {
  if (f <= 1.0f) return {c.r * f, c.g * f, c.b * f, c.a};
  const float t = f - 1.0f;
  return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
}

// The normal follows the winding: corners must run counter-clockwise as seen from outside. All
// three vertices share it, which gives the flat look. A triangle with almost no area gets +Z
// instead of a division by zero.
void MeshData::tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 col) {
  glm::vec3 n = glm::cross(b - a, c - a);
  const float len = glm::length(n);
  n = len > 1e-9f ? n / len : glm::vec3(0, 0, 1);
  for (glm::vec3 p : {a, b, c}) v.push_back({p, n, col});
}

// Corners go around the outline in order, since the split runs along a to c. If the four are not
// in one plane, the halves get different normals.
void MeshData::quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 col) {
  tri(a, b, c, col);
  tri(a, c, d, col);
}

// s is the full size, and r turns the box about its own centre c. The face shading belongs to the
// box's local sides, so it turns along with r.
void MeshData::box(glm::vec3 c, glm::vec3 s, glm::vec4 col, glm::quat r) {
  const glm::vec3 h = s * 0.5f;
  auto P = [&](float x, float y, float z) { return c + r * glm::vec3(x * h.x, y * h.y, z * h.z); };
  quad(P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), col);  // front
  quad(P(1, -1, -1), P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), shade(col, 0.8f));
  quad(P(1, -1, 1), P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), shade(col, 0.9f));
  quad(P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), shade(col, 0.9f));
  quad(P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), P(-1, 1, -1), shade(col, 1.1f));  // top
  quad(P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1), shade(col, 0.7f));
}

// The poles lie on the X axis. shade_fn, when set, replaces col and is called once per facet with
// a direction on the unit sphere, before radii stretch it. Use at least two rings: with one, each
// facet runs from pole to pole and has no area.
void MeshData::ellipsoid(glm::vec3 c, glm::vec3 radii, int segments, int rings, glm::vec4 col,
                         const std::function<glm::vec4(glm::vec3)>& shade_fn) {
  auto unit = [&](int ring, int seg) {
    const float th = PI_F * float(ring) / float(rings);
    const float ph = 2.0f * PI_F * float(seg) / float(segments);
    return glm::vec3(std::cos(th), std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph));
  };
  for (int i = 0; i < rings; ++i) {
    for (int k = 0; k < segments; ++k) {
      const glm::vec3 u[4] = {unit(i, k), unit(i + 1, k), unit(i + 1, k + 1), unit(i, k + 1)};
      const glm::vec3 mid = glm::normalize(u[0] + u[1] + u[2] + u[3] + glm::vec3(1e-6f));
      const glm::vec4 cc = shade_fn ? shade_fn(mid) : col;
      auto P = [&](int q) { return c + u[q] * radii; };
      // At the first pole corners 0 and 3 coincide, and at the last one corners 1 and 2 do, so a
      // single triangle closes each end.
      if (i == 0) tri(P(0), P(1), P(2), cc);
      else if (i == rings - 1) tri(P(0), P(1), P(3), cc);
      else quad(P(0), P(1), P(2), P(3), cc);
    }
  }
}

// a and b must differ, or the axis cannot be normalised. A radius of 0 at one end makes a cone,
// with the collapsed triangles still stored.
void MeshData::tube(glm::vec3 a, glm::vec3 b, float ra, float rb, int segments, glm::vec4 col) {
  const glm::vec3 axis = glm::normalize(b - a);
  // A nearly vertical axis switches the reference to X, because its cross product with Y would
  // shrink toward zero.
  const glm::vec3 ref = std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  const glm::vec3 u = glm::normalize(glm::cross(axis, ref));
  const glm::vec3 w = glm::cross(axis, u);
  for (int k = 0; k < segments; ++k) {
    const float p0 = 2.0f * PI_F * float(k) / float(segments), p1 = 2.0f * PI_F * float(k + 1) / float(segments);
    const glm::vec3 d0 = u * std::cos(p0) + w * std::sin(p0), d1 = u * std::cos(p1) + w * std::sin(p1);
    quad(a + d0 * ra, a + d1 * ra, b + d1 * rb, b + d0 * rb, shade(col, 0.85f + 0.15f * std::sin(p0)));
    tri(a, a + d1 * ra, a + d0 * ra, shade(col, 0.8f));
    tri(b, b + d0 * rb, b + d1 * rb, col);
  }
}

// Extrudes the triangle by t / 2 to both sides of its plane. The tiny offset keeps the
// normalisation from dividing by zero when the corners are in line.
void MeshData::fin(glm::vec3 a, glm::vec3 b, glm::vec3 c, float t, glm::vec4 col) {
  glm::vec3 n = glm::normalize(glm::cross(b - a, c - a) + glm::vec3(1e-7f));
  const glm::vec3 o = n * (t * 0.5f);
  tri(a + o, b + o, c + o, col);
  tri(a - o, c - o, b - o, shade(col, 0.85f));
  quad(a - o, b - o, b + o, a + o, shade(col, 0.9f));
  quad(b - o, c - o, c + o, b + o, shade(col, 0.9f));
  quad(c - o, a - o, a + o, c + o, shade(col, 0.9f));
}

// The ring lies in the XY plane with its hole along Z, and depth is centred on c. Each segment
// adds front, back, outer wall and inner wall, the last wound to face the hole.
void MeshData::ring(glm::vec3 c, float inner, float outer, float depth, int segments, glm::vec4 col) {
  const float hz = depth * 0.5f;
  for (int k = 0; k < segments; ++k) {
    const float p0 = 2.0f * PI_F * float(k) / float(segments), p1 = 2.0f * PI_F * float(k + 1) / float(segments);
    const glm::vec3 d0(std::cos(p0), std::sin(p0), 0), d1(std::cos(p1), std::sin(p1), 0);
    const glm::vec3 f(0, 0, hz);
    quad(c + d0 * inner + f, c + d0 * outer + f, c + d1 * outer + f, c + d1 * inner + f, col);
    quad(c + d1 * inner - f, c + d1 * outer - f, c + d0 * outer - f, c + d0 * inner - f, shade(col, 0.8f));
    quad(c + d0 * outer - f, c + d1 * outer - f, c + d1 * outer + f, c + d0 * outer + f, shade(col, 0.9f));
    quad(c + d1 * inner - f, c + d0 * inner - f, c + d0 * inner + f, c + d1 * inner + f, shade(col, 0.9f));
  }
}

// Returns the index that children, joints and global use for this node. A negative parent makes it
// a root.
int Glb::node(std::string name, glm::vec3 t, int parent, glm::quat r) {
  NodeData n;
  n.name = std::move(name);
  n.t = t;
  n.r = r;
  n.parent = parent;
  nodes.push_back(std::move(n));
  return int(nodes.size()) - 1;
}

// The mesh index is taken before the push, so it matches the new entry. Treat the returned
// reference as good only until the next mesh_node call.
MeshData& Glb::mesh_node(std::string node_name, std::string mesh_name, int parent, glm::vec3 t) {
  const int n = node(std::move(node_name), t, parent);
  nodes[size_t(n)].mesh = int(meshes.size());
  meshes.push_back({});
  meshes.back().name = std::move(mesh_name);
  return meshes.back();
}

// Climbs from the node to its root, putting each parent's transform on the left. A parent at
// (1,0,0) and a child at (0,2,0), both unrotated, give (1,2,0). Parent links must end in a
// negative index, or the loop does not stop.
glm::mat4 Glb::global(int n) const {
  glm::mat4 m(1.0f);
  while (n >= 0) {
    const NodeData& d = nodes[size_t(n)];
    m = glm::translate(glm::mat4(1.0f), d.t) * glm::mat4_cast(d.r) * m;
    n = d.parent;
  }
  return m;
}

namespace {

// Appends raw bytes to the one buffer (4-byte aligned) and makes a view and an accessor.
int add_accessor(tinygltf::Model& m, const void* data, size_t bytes, size_t count, int component, int type,
                 const std::vector<double>& min = {}, const std::vector<double>& max = {}) {
  // Buffer 0 must already exist. Padding goes in before the offset is taken and is not counted in
  // byteLength; a buffer of 10 bytes would grow to 12 first.
  auto& buf = m.buffers[0].data;
  while (buf.size() % 4) buf.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = buf.size();
  view.byteLength = bytes;
  buf.insert(buf.end(), static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + bytes);
  m.bufferViews.push_back(view);
  tinygltf::Accessor acc;
  acc.bufferView = int(m.bufferViews.size()) - 1;
  acc.componentType = component;
  acc.count = count;
  acc.type = type;
  acc.minValues = min;
  acc.maxValues = max;
  m.accessors.push_back(acc);
  return int(m.accessors.size()) - 1;
}

}  // namespace

bool Glb::write(const std::string& path, std::string* error) const {
  tinygltf::Model m;
  m.asset.version = "2.0";
  m.asset.generator = "tavrik asset generator";
  m.buffers.resize(1);
  tinygltf::Material mat;
  mat.name = "VertexColour";
  mat.pbrMetallicRoughness.metallicFactor = 0.0;
  mat.pbrMetallicRoughness.roughnessFactor = 0.9;
  m.materials.push_back(mat);

  for (const MeshData& md : meshes) {
    std::vector<float> pos, nrm, col, wts;
    std::vector<uint16_t> jts;
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (const Vtx& v : md.v) {
      pos.insert(pos.end(), {v.p.x, v.p.y, v.p.z});
      nrm.insert(nrm.end(), {v.n.x, v.n.y, v.n.z});
      col.insert(col.end(), {v.c.r, v.c.g, v.c.b, v.c.a});
      jts.insert(jts.end(), {v.j.x, v.j.y, v.j.z, v.j.w});
      wts.insert(wts.end(), {v.w.x, v.w.y, v.w.z, v.w.w});
      lo = glm::min(lo, v.p);
      hi = glm::max(hi, v.p);
    }
    // Without this an empty mesh would keep the inverted start values as its bounds.
    if (md.v.empty()) lo = hi = glm::vec3(0.0f);
    tinygltf::Primitive prim;
    prim.mode = TINYGLTF_MODE_TRIANGLES;
    prim.material = 0;
    const size_t n = md.v.size();
    prim.attributes["POSITION"] = add_accessor(m, pos.data(), pos.size() * 4, n, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                               TINYGLTF_TYPE_VEC3, {lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z});
    prim.attributes["NORMAL"] =
        add_accessor(m, nrm.data(), nrm.size() * 4, n, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3);
    prim.attributes["COLOR_0"] =
        add_accessor(m, col.data(), col.size() * 4, n, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4);
    // Joint values count positions in the joints list, not nodes: with joints {4, 7}, a value of 1
    // means node 7.
    if (md.skinned) {
      prim.attributes["JOINTS_0"] =
          add_accessor(m, jts.data(), jts.size() * 2, n, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4);
      prim.attributes["WEIGHTS_0"] =
          add_accessor(m, wts.data(), wts.size() * 4, n, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4);
    }
    tinygltf::Mesh mesh;
    mesh.name = md.name;
    mesh.primitives.push_back(prim);
    m.meshes.push_back(mesh);
  }

  // The pose at the time of writing becomes the bind pose, so place the joints before calling
  // write. The matrices follow the order of joints, and glm's column-major layout is what glTF
  // expects.
  if (!joints.empty()) {
    std::vector<float> ibm;
    for (int j : joints) {
      const glm::mat4 inv = glm::inverse(global(j));
      const float* f = glm::value_ptr(inv);
      ibm.insert(ibm.end(), f, f + 16);
    }
    tinygltf::Skin skin;
    skin.name = "Skin";
    skin.joints = joints;
    skin.inverseBindMatrices =
        add_accessor(m, ibm.data(), ibm.size() * 4, joints.size(), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4);
    m.skins.push_back(skin);
  }

  tinygltf::Scene scene;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const NodeData& d = nodes[i];
    tinygltf::Node n;
    n.name = d.name;
    if (d.t != glm::vec3(0.0f)) n.translation = {d.t.x, d.t.y, d.t.z};
    // The quaternion constructor takes w first while glTF stores it last, so the identity is
    // (1,0,0,0) here but 0,0,0,1 in the file.
    if (d.r != glm::quat(1, 0, 0, 0)) n.rotation = {d.r.x, d.r.y, d.r.z, d.r.w};
    n.mesh = d.mesh;
    // Skin 0 exists only if there are joints, so both conditions are needed to avoid pointing at a
    // missing skin.
    if (d.mesh >= 0 && meshes[size_t(d.mesh)].skinned && !joints.empty()) n.skin = 0;
    // glTF stores children rather than parents, so the links are turned round by scanning all
    // nodes for each one.
    for (size_t c = 0; c < nodes.size(); ++c)
      if (nodes[c].parent == int(i)) n.children.push_back(int(c));
    m.nodes.push_back(n);
    if (d.parent < 0) scene.nodes.push_back(int(i));
  }
  m.scenes.push_back(scene);
  m.defaultScene = 0;

  tinygltf::TinyGLTF writer;
  // The flags embed the buffer and choose binary output, which yields one self-contained file.
  if (!writer.WriteGltfSceneToFile(&m, path, false, true, false, true)) {
    if (error) *error = "could not write " + path;
    return false;
  }
  return true;
}

}  // namespace tavrik::assets
