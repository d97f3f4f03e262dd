/*
 * Loads a binary glTF file into a Model and builds node trees from it. The load functions check
 * the container, let tinygltf parse it, and pass the result to GltfReader, which fills the model's
 * materials, meshes, nodes, roots and skins in that order and stops at the first error. Indices
 * and tree shape are checked there, and instantiate relies on that when it indexes and recurses
 * without checks. Instantiate first groups skins into skeletons, then builds the nodes, and
 * finally binds skinned meshes to their skeletons.
 */
#include "engine/render/Model.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "engine/render/MeshInstance3D.h"

namespace engine {

// Turns a tinygltf model into our meshes, materials, node records and skins.
class GltfReader {
 public:
  // The most values an accessor may stand for: what a 64 MiB file could
  // hold as floats.
  static constexpr size_t MAX_ZERO_VALUES = size_t{64} * 1024 * 1024 / sizeof(float);

  // Both references are kept, so the parsed glTF and the target model must outlive the reader.
  GltfReader(const tinygltf::Model& g, Model& out) : g_(g), out_(out) {}

  bool read(std::string& error) {
    // Materials come first because read_mesh looks them up in out_.materials_ by index.
    for (const auto& m : g_.materials) out_.materials_.push_back(read_material(m));
    for (size_t i = 0; i < g_.meshes.size(); ++i) {
      auto mesh = read_mesh(g_.meshes[i], error);
      if (!mesh) return false;
      // A mesh is stored even when none of its primitives gave a surface, so positions here match
      // the mesh numbers that nodes use.
      out_.meshes_.push_back(std::move(mesh));
    }
    // Sized before the loop because a node may list a child with a higher index, whose parent
    // field is then written before its own turn. It also keeps the info reference valid.
    out_.nodes_.resize(g_.nodes.size());
    for (size_t i = 0; i < g_.nodes.size(); ++i) {
      const auto& n = g_.nodes[i];
      auto& info = out_.nodes_[i];
      // Unnamed nodes are named by index, such as Node3. Skins and bones both take their names
      // from here, and bind_skeleton matches them by name.
      info.name = n.name.empty() ? "Node" + std::to_string(i) : n.name;
      info.transform = node_transform(n);
      // A mesh number out of range becomes -1, so the node loads as a plain one and the file is
      // not refused. A skin is kept only on a node that has a mesh.
      info.mesh = n.mesh >= 0 && size_t(n.mesh) < g_.meshes.size() ? n.mesh : -1;
      info.skin = n.skin >= 0 && size_t(n.skin) < g_.skins.size() && info.mesh >= 0 ? n.skin : -1;
      for (int c : n.children) {
        if (c < 0 || size_t(c) >= g_.nodes.size() || c == int(i)) {
          error = "a node lists a child that does not exist";
          return false;
        }
        // Also catches a node that lists the same child twice. One parent per node is what lets
        // the cycle check below follow a single chain.
        if (out_.nodes_[size_t(c)].parent >= 0) {
          error = "a node has two parents";
          return false;
        }
        info.children.push_back(c);
        out_.nodes_[size_t(c)].parent = int(i);
      }
    }
    // A cycle would leave nodes whose chain of parents never ends.
    for (size_t i = 0; i < out_.nodes_.size(); ++i) {
      // A chain without a cycle has fewer steps than there are nodes. With nodes 0 and 1 as each
      // other's parent, the third step exceeds 2 and the file is refused. The recursion in
      // instantiate would not end on such a tree.
      size_t steps = 0;
      for (int p = out_.nodes_[i].parent; p >= 0; p = out_.nodes_[size_t(p)].parent)
        if (++steps > out_.nodes_.size()) {
          error = "the node tree has a cycle";
          return false;
        }
    }
    // Without a default scene the first one is used. If that does not exist either, every node
    // without a parent becomes a root.
    const int scene = g_.defaultScene >= 0 ? g_.defaultScene : 0;
    if (size_t(scene) < g_.scenes.size()) {
      // Entries that are out of range or have a parent are skipped; a node with a parent is
      // reached through it, so listing it as a root would build it twice.
      for (int r : g_.scenes[size_t(scene)].nodes)
        if (r >= 0 && size_t(r) < out_.nodes_.size() && out_.nodes_[size_t(r)].parent < 0) out_.roots_.push_back(r);
    } else {
      for (size_t i = 0; i < out_.nodes_.size(); ++i)
        if (out_.nodes_[i].parent < 0) out_.roots_.push_back(int(i));
    }
    for (const auto& s : g_.skins) {
      Model::SkinInfo info;
      info.name = s.name;
      auto skin = std::make_shared<Skin>();
      // Refused here rather than cut short, since dropping joints would leave vertex weights that
      // refer to them.
      if (int(s.joints.size()) > Skeleton3D::MAX_SKIN_JOINTS) {
        error = "a skin has more than " + std::to_string(Skeleton3D::MAX_SKIN_JOINTS) + " joints";
        return false;
      }
      for (int j : s.joints) {
        if (j < 0 || size_t(j) >= g_.nodes.size()) {
          error = "a skin names a joint that does not exist";
          return false;
        }
        info.joints.push_back(j);
        skin->joint_names.push_back(out_.nodes_[size_t(j)].name);
      }
      if (s.inverseBindMatrices >= 0) {
        std::vector<float> f;
        if (!read_accessor(s.inverseBindMatrices, 16, f, error)) return false;
        // Matrices beyond the number of joints are ignored. Both glTF and glm store them column by
        // column, so the 16 floats can be copied as they are.
        for (size_t k = 0; k + 16 <= f.size() && skin->inverse_binds.size() < s.joints.size(); k += 16) {
          glm::mat4 m;
          std::memcpy(&m[0][0], &f[k], sizeof(float) * 16);
          skin->inverse_binds.push_back(m);
        }
      }
      // Joints without a matrix get the identity, so inverse_binds and joint_names have the same
      // length.
      skin->inverse_binds.resize(s.joints.size(), glm::mat4(1.0f));
      info.skin = skin;
      out_.skins_.push_back(std::move(info));
    }
    return true;
  }

 private:
  static Transform3D node_transform(const tinygltf::Node& n) {
    if (n.matrix.size() == 16) {
      glm::mat4 m;
      // The 16 values are column-major: i = 13 goes to m[3][1], the y part of the translation.
      for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = float(n.matrix[size_t(i)]);
      return Transform3D::from_mat4(m);
    }
    // Starts from the identity; a part that is missing or has the wrong number of values keeps its
    // default.
    glm::vec3 t(0.0f), s(1.0f);
    glm::quat q(1, 0, 0, 0);
    if (n.translation.size() == 3) t = {float(n.translation[0]), float(n.translation[1]), float(n.translation[2])};
    if (n.scale.size() == 3) s = {float(n.scale[0]), float(n.scale[1]), float(n.scale[2])};
    // glTF stores a quaternion as x, y, z, w, while this glm constructor takes w first.
    if (n.rotation.size() == 4)
      q = glm::quat(float(n.rotation[3]), float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2]));
    const glm::mat3 r = glm::mat3_cast(glm::normalize(q));
    // Scaling the columns of the rotation gives rotation times scale, so scale acts first, along
    // the node's own axes.
    return {glm::mat3(r[0] * s.x, r[1] * s.y, r[2] * s.z), t};
  }

  static glm::vec3 linear_to_srgb3(glm::vec3 c) {
    return {linear_to_srgb(c.r), linear_to_srgb(c.g), linear_to_srgb(c.b)};
  }

  std::shared_ptr<Material> read_material(const tinygltf::Material& m) const {
    auto mat = std::make_shared<StandardMaterial>();
    const auto& pbr = m.pbrMetallicRoughness;
    if (pbr.baseColorFactor.size() == 4) {
      // glTF factors are linear; our albedo is kept as picked (sRGB).
      const glm::vec3 lin(float(pbr.baseColorFactor[0]), float(pbr.baseColorFactor[1]), float(pbr.baseColorFactor[2]));
      // Only the colour is converted; alpha is not a colour value and passes through unchanged.
      mat->albedo = glm::vec4(linear_to_srgb3(lin), float(pbr.baseColorFactor[3]));
    }
    mat->vertex_color_as_albedo = true;  // COLOR_0 multiplies the base colour (white when absent)
    mat->metallic = float(pbr.metallicFactor);
    mat->roughness = float(pbr.roughnessFactor);
    if (m.emissiveFactor.size() == 3) {
      const glm::vec3 e(float(m.emissiveFactor[0]), float(m.emissiveFactor[1]), float(m.emissiveFactor[2]));
      // A black factor means no glow, so emission stays off.
      if (e != glm::vec3(0.0f)) {
        mat->emission_enabled = true;
        mat->emission = linear_to_srgb3(e);
      }
    }
    mat->flags.alpha_blend = m.alphaMode == "BLEND";
    // Blended surfaces do not write depth, so they do not hide what is drawn behind them
    // afterwards.
    mat->flags.depth_write = !mat->flags.alpha_blend;
    mat->flags.both_faces = m.doubleSided;
    mat->flags.unshaded = m.extensions.count("KHR_materials_unlit") > 0;
    return mat;
  }

  // Reads an accessor as floats, `want` components per element (normalised
  // integers become 0..1, plain integers their value).
  bool read_accessor(int index, int want, std::vector<float>& out, std::string& error) const {
    if (index < 0 || size_t(index) >= g_.accessors.size()) {
      error = "an accessor does not exist";
      return false;
    }
    const auto& a = g_.accessors[size_t(index)];
    const int comps = tinygltf::GetNumComponentsInType(uint32_t(a.type));
    const int csize = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
    // A want of zero or less accepts any number of components. The check for positive sizes also
    // protects the division below.
    if (comps <= 0 || csize <= 0 || (want > 0 && comps != want)) {
      error = "an accessor has the wrong shape";
      return false;
    }
    // An accessor without data is all zeros: no larger than the values a
    // whole file could hold, so that a count from the file cannot ask for
    // any amount of memory.
    if (a.count > MAX_ZERO_VALUES / size_t(comps)) {
      error = "an accessor is too large";
      return false;
    }
    if (a.bufferView < 0) {
      out.assign(a.count * size_t(comps), 0.0f);
      return true;
    }
    if (a.sparse.isSparse) {
      error = "sparse accessors are not supported";
      return false;
    }
    if (size_t(a.bufferView) >= g_.bufferViews.size()) {
      error = "a buffer view does not exist";
      return false;
    }
    const auto& view = g_.bufferViews[size_t(a.bufferView)];
    if (view.buffer < 0 || size_t(view.buffer) >= g_.buffers.size()) {
      error = "a buffer does not exist";
      return false;
    }
    const auto& buf = g_.buffers[size_t(view.buffer)].data;
    const int stride_i = a.ByteStride(view);
    if (stride_i <= 0) {
      error = "an accessor has a bad stride";
      return false;
    }
    const size_t stride = size_t(stride_i);
    const size_t elem = size_t(comps) * size_t(csize);
    // Offsets and counts come from the file: each step is checked before the
    // next sum or product, so none of them can wrap around.
    if (view.byteOffset > buf.size() || a.byteOffset > buf.size() - view.byteOffset) {
      error = "an accessor reaches past its buffer";
      return false;
    }
    const size_t start = view.byteOffset + a.byteOffset;
    if (a.count > 0) {
      const size_t room = buf.size() - start;
      // The end of the view is cut to the buffer's end when its length runs past it, which also
      // avoids the overflowing sum.
      const size_t view_end =
          view.byteLength > buf.size() - view.byteOffset ? buf.size() : view.byteOffset + view.byteLength;
      // The last element needs only its own size, not a full stride. In a 100-byte buffer with
      // start 40 and stride and element size 12, 5 elements end exactly at 100; with 6, the room
      // left is 60 - 60 = 0, and 12 does not fit. The first test keeps the subtraction in the
      // second from wrapping.
      if (a.count - 1 > room / stride || elem > room - stride * (a.count - 1) ||
          start + stride * (a.count - 1) + elem > view_end) {
        error = "an accessor reaches past its buffer";
        return false;
      }
    }
    out.assign(a.count * size_t(comps), 0.0f);
    for (size_t i = 0; i < a.count; ++i) {
      const uint8_t* p = buf.data() + start + stride * i;
      for (int c = 0; c < comps; ++c) {
        // The bytes may be unaligned, so values wider than one byte are read with memcpy, not
        // through a cast pointer.
        const uint8_t* q = p + size_t(c) * size_t(csize);
        float v = 0;
        switch (a.componentType) {
          case TINYGLTF_COMPONENT_TYPE_FLOAT:
            std::memcpy(&v, q, 4);
            break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            v = a.normalized ? float(*q) / 255.0f : float(*q);
            break;
          case TINYGLTF_COMPONENT_TYPE_BYTE: {
            const int8_t s = int8_t(*q);
            // Signed bytes reach -128, and -128 / 127 is slightly below -1, hence the clamp.
            // Signed shorts get the same treatment.
            v = a.normalized ? std::max(float(s) / 127.0f, -1.0f) : float(s);
            break;
          }
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t s;
            std::memcpy(&s, q, 2);
            v = a.normalized ? float(s) / 65535.0f : float(s);
            break;
          }
          case TINYGLTF_COMPONENT_TYPE_SHORT: {
            int16_t s;
            std::memcpy(&s, q, 2);
            v = a.normalized ? std::max(float(s) / 32767.0f, -1.0f) : float(s);
            break;
          }
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            uint32_t s;
            std::memcpy(&s, q, 4);
            v = float(s);
            break;
          }
          default:
            error = "an accessor has an unsupported component type";
            return false;
        }
        // Stops NaN and infinity from float data here, before they can reach bounding boxes,
        // normals or matrices.
        if (!std::isfinite(v)) {
          error = "an accessor holds a value that is not a finite number";
          return false;
        }
        out[i * size_t(comps) + size_t(c)] = v;
      }
    }
    return true;
  }

  bool read_indices(int index, size_t vertex_count, std::vector<uint32_t>& out, std::string& error) const {
    std::vector<float> f;
    // Runs first even for 32-bit indices, because its bounds checks are what the direct copy below
    // relies on. Its floats are exact only up to 16777216; 16777217 would round to a neighbour.
    if (!read_accessor(index, 1, f, error)) return false;
    const auto& a = g_.accessors[size_t(index)];
    const auto& view = g_.bufferViews[size_t(a.bufferView >= 0 ? a.bufferView : 0)];
    out.resize(f.size());
    if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT && a.bufferView >= 0) {
      // Floats cannot hold every 32-bit index exactly: read them directly.
      const auto& buf = g_.buffers[size_t(view.buffer)].data;
      const size_t stride = size_t(a.ByteStride(view)), start = view.byteOffset + a.byteOffset;
      for (size_t i = 0; i < a.count; ++i) std::memcpy(&out[i], buf.data() + start + stride * i, 4);
    } else {
      for (size_t i = 0; i < f.size(); ++i) out[i] = uint32_t(f[i]);
    }
    // Checked once for both ways of reading, so later code can use an index on the vertices
    // without testing it.
    for (uint32_t i : out)
      if (i >= vertex_count) {
        error = "an index points past the vertices";
        return false;
      }
    return true;
  }

  std::shared_ptr<Mesh> read_mesh(const tinygltf::Mesh& gm, std::string& error) const {
    auto mesh = std::make_shared<Mesh>(gm.name);
    for (const auto& prim : gm.primitives) {
      // Skipped primitives add no surface, so surface numbers can differ from the file's primitive
      // numbers.
      if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) continue;  // points and lines are not drawn
      auto pos_it = prim.attributes.find("POSITION");
      if (pos_it == prim.attributes.end()) continue;
      std::vector<float> pos;
      if (!read_accessor(pos_it->second, 3, pos, error)) return nullptr;
      Surface s;
      s.name = gm.name;
      // The positions set the vertex count. Other attributes fill in at most that many, and
      // vertices they do not reach keep the defaults of Vertex.
      s.vertices.resize(pos.size() / 3);
      for (size_t i = 0; i < s.vertices.size(); ++i)
        s.vertices[i].position = {pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]};
      if (auto it = prim.attributes.find("NORMAL"); it != prim.attributes.end()) {
        std::vector<float> f;
        if (!read_accessor(it->second, 3, f, error)) return nullptr;
        for (size_t i = 0; i < s.vertices.size() && 3 * i + 2 < f.size(); ++i)
          s.vertices[i].normal = {f[3 * i], f[3 * i + 1], f[3 * i + 2]};
      }
      if (auto it = prim.attributes.find("COLOR_0"); it != prim.attributes.end()) {
        std::vector<float> f;
        // The component count is needed before read_accessor can be called, so the index has to be
        // checked here first. With a bad index comps is 0, which leads into the error branch below
        // without reading.
        const bool exists = it->second >= 0 && size_t(it->second) < g_.accessors.size();
        const int comps =
            exists ? tinygltf::GetNumComponentsInType(uint32_t(g_.accessors[size_t(it->second)].type)) : 0;
        if (!exists) error = "an accessor does not exist";
        if ((comps != 3 && comps != 4) || !read_accessor(it->second, comps, f, error)) {
          // An empty error means the component count was at fault; otherwise the more exact
          // message already set is kept.
          if (error.empty()) error = "vertex colours must have three or four components";
          return nullptr;
        }
        for (size_t i = 0; i < s.vertices.size() && size_t(comps) * i + size_t(comps) - 1 < f.size(); ++i) {
          const float* c = &f[size_t(comps) * i];
          s.vertices[i].color = {c[0], c[1], c[2], comps == 4 ? c[3] : 1.0f};
        }
      }
      if (auto it = prim.attributes.find("TEXCOORD_0"); it != prim.attributes.end()) {
        std::vector<float> f;
        if (!read_accessor(it->second, 2, f, error)) return nullptr;
        for (size_t i = 0; i < s.vertices.size() && 2 * i + 1 < f.size(); ++i)
          s.vertices[i].uv = {f[2 * i], f[2 * i + 1]};
      }
      auto joints_it = prim.attributes.find("JOINTS_0");
      auto weights_it = prim.attributes.find("WEIGHTS_0");
      if (joints_it != prim.attributes.end() && weights_it != prim.attributes.end()) {
        std::vector<float> j, w;
        if (!read_accessor(joints_it->second, 4, j, error) || !read_accessor(weights_it->second, 4, w, error))
          return nullptr;
        for (size_t i = 0; i < s.vertices.size() && 4 * i + 3 < j.size() && 4 * i + 3 < w.size(); ++i) {
          glm::vec4 ji(j[4 * i], j[4 * i + 1], j[4 * i + 2], j[4 * i + 3]);
          glm::vec4 wi(w[4 * i], w[4 * i + 1], w[4 * i + 2], w[4 * i + 3]);
          // A joint number beyond the limit loses its weight, and the rest is scaled back to a sum
          // of 1: weights 0.5, 0.25, 0.25, 0 with a bad third joint become about 0.67, 0.33, 0, 0.
          for (int k = 0; k < 4; ++k)
            if (ji[k] >= float(Skeleton3D::MAX_SKIN_JOINTS)) ji[k] = 0, wi[k] = 0;
          const float sum = wi.x + wi.y + wi.z + wi.w;
          s.vertices[i].joints = ji;
          // With no weight left the vertex counts as not skinned, and the division by zero is
          // avoided.
          s.vertices[i].weights = sum > 0 ? wi / sum : glm::vec4(0.0f);
        }
      }
      if (prim.indices >= 0) {
        if (!read_indices(prim.indices, s.vertices.size(), s.indices, error)) return nullptr;
        // Cuts an unfinished last triangle, so 7 indices become 6. Without indices the vertices
        // themselves form the triangles, and they are cut the same way.
        s.indices.resize(s.indices.size() / 3 * 3);
      } else {
        s.vertices.resize(s.vertices.size() / 3 * 3);
      }
      // A missing or unknown material leaves the pointer null, and MeshInstance3D then falls back
      // to its default.
      if (prim.material >= 0 && size_t(prim.material) < out_.materials_.size())
        s.material = out_.materials_[size_t(prim.material)];
      mesh->add_surface(std::move(s));
    }
    return mesh;
  }

  const tinygltf::Model& g_;
  Model& out_;
};

namespace {

std::string stem_of(const std::string& path) {
  std::string name = path;
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // The dot is searched after the folders are removed, so one in a folder name does not count.
  // Only the last extension goes: models/robot.v2.glb gives robot.v2. A leading dot is kept, so
  // the name does not become empty.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// tinygltf would otherwise try to decode embedded images; models here carry none we use.
bool skip_images(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  // Returning true reports the image as handled, so loading goes on without any pixels being
  // stored.
  return true;
}

uint32_t read_u32(const uint8_t* at) {
  uint32_t v = 0;
  std::memcpy(&v, at, 4);  // the container is little-endian, like every machine we build for
  return v;
}

// The loader library measures the binary chunk against the file without
// counting that chunk's own 8-byte header, so a chunk declared up to 8 bytes
// too long has it copy past the end of the bytes. This counts the header.
// Only the binary chunk is checked here: the library refuses the other
// malformed containers itself.
bool binary_chunk_fits(const uint8_t* data, size_t size) {
  // Needs at least 20 bytes, which the caller checks. The smaller of the real size and the size
  // declared at offset 8 is the limit.
  const uint64_t end = std::min<uint64_t>(size, read_u32(data + 8));
  // The JSON text starts at byte 20, after the 12-byte file header and its own 8-byte chunk
  // header. The sums are 64-bit, so lengths near the 32-bit limit cannot wrap.
  const uint64_t json_end = 20ull + read_u32(data + 12);
  if (json_end + 8 > end) return true;  // no binary chunk, or one the library refuses as too short
  // With 100 bytes of JSON in a 200-byte file, json_end is 120 and the binary data starts at 128,
  // so a declared length of up to 72 fits. The length can be read because the line above made sure
  // its header is inside the data.
  return json_end + 8 + read_u32(data + json_end) <= end;
}

}  // namespace

std::shared_ptr<Model> Model::load_glb(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "The model file " + path + " cannot be read.";
    return nullptr;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  // bytes must stay alive during this call, as only a pointer to its content is passed on.
  return load_glb_memory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), stem_of(path), error);
}

std::shared_ptr<Model> Model::load_glb_memory(const uint8_t* data, size_t size, const std::string& name,
                                              std::string* error) {
  // Every failure leaves through here: null is returned, and the message is written only if the
  // caller gave a place for it.
  auto fail = [&](const std::string& why) -> std::shared_ptr<Model> {
    if (error) *error = "The model " + name + " cannot be read: " + why + ".";
    return nullptr;
  };
  // The lower limit covers the fixed header reads in binary_chunk_fits; the upper one keeps the
  // cast of size to unsigned below exact.
  if (!data || size < 20 || size > 0x7fffffff) return fail("it is not a binary glTF file");
  // Must come before the library sees the data, because it guards the library's own copy of the
  // chunk.
  if (!binary_chunk_fits(data, size)) return fail("its binary chunk runs past the end of the file");
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(&skip_images, nullptr);
  tinygltf::Model g;
  std::string err, warn;
  bool ok = false;
  // An exception from the parser becomes an ordinary failure; ok is still false then.
  try {
    ok = loader.LoadBinaryFromMemory(&g, &err, &warn, data, unsigned(size), "");
  } catch (const std::exception& e) {
    err = e.what();
  }
  // Newlines and full stops at the end of the library's message are removed because fail adds its
  // own full stop.
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == '.')) err.pop_back();
    return fail(err.empty() ? "it is not a binary glTF file" : err);
  }
  auto model = std::shared_ptr<Model>(new Model());
  model->name_ = name;
  GltfReader reader(g, *model);
  std::string why;
  // On an error the partly filled model is dropped, so callers get a complete model or null.
  if (!reader.read(why)) return fail(why);
  return model;
}

// Each call makes new nodes and skeletons, while meshes and skins are shared: editing a mesh
// through one instance shows in all of them.
std::unique_ptr<Node3D> Model::instantiate() const {
  auto root = std::make_unique<Node3D>(name_);
  const size_t n = nodes_.size();
  // Which skeleton each joint belongs to; skins sharing a joint share a skeleton.
  std::vector<int> joint_skeleton(n, -1);
  std::vector<int> skin_skeleton(skins_.size(), -1);
  int skeleton_count = 0;
  for (size_t s = 0; s < skins_.size(); ++s) {
    int id = -1;
    // If skin 0 has joints 3 and 4 and skin 1 has 4 and 5, skin 1 finds joint 4 taken and joins
    // skeleton 0, so one set of bones moves both.
    for (int j : skins_[s].joints)
      if (joint_skeleton[size_t(j)] >= 0) id = joint_skeleton[size_t(j)];
    if (id < 0) id = skeleton_count++;
    skin_skeleton[s] = id;
    for (int j : skins_[s].joints) joint_skeleton[size_t(j)] = id;
  }
  // A skeleton sits under the parent of its first topmost joint (-1: the model's root).
  std::vector<int> skeleton_parent(size_t(skeleton_count), -2);
  for (size_t s = 0; s < skins_.size(); ++s) {
    const int id = skin_skeleton[s];
    // -2 means not decided yet, as -1 already stands for the root. The first skin to settle a
    // skeleton's place wins, and later skins that share it are skipped.
    if (skeleton_parent[size_t(id)] != -2) continue;
    for (int j : skins_[s].joints) {
      const int p = nodes_[size_t(j)].parent;
      if (p < 0 || joint_skeleton[size_t(p)] != id) {
        // Climb past any non-joint nodes that themselves sit under a joint of this skeleton.
        skeleton_parent[size_t(id)] = p;
        break;
      }
    }
  }
  std::vector<Skeleton3D*> skeletons(size_t(skeleton_count), nullptr);
  std::vector<int> joint_bone(n, -1);
  // Remembers the mesh node made for each record. The pointers do not own the nodes; the tree
  // being built does.
  std::vector<MeshInstance3D*> mesh_nodes(n, nullptr);

  // The builders call each other and themselves, so they are declared first and captured by
  // reference. All of them must be assigned before the first call below.
  std::function<void(int, Node3D*, const Transform3D*)> build_node;
  std::function<void(int, Node3D*)> build_skeletons_under;

  auto build_skeleton = [&](int id, Node3D* parent) {
    auto* skel =
        parent->emplace_child<Skeleton3D>(skeleton_count > 1 ? "Skeleton3D" + std::to_string(id) : "Skeleton3D");
    // Recorded before any hanging nodes are built, since those call build_skeletons_under, which
    // would otherwise build this skeleton again.
    skeletons[size_t(id)] = skel;
    // Bones in depth-first order from the topmost joints; a joint's parent bone
    // is its nearest joint ancestor, its rest the transforms in between.
    std::vector<std::pair<int, int>> pending;  // (non-joint node under a joint, bone it hangs from)
    std::function<void(int, int, Transform3D)> add_joint = [&](int node, int parent_bone, Transform3D acc) {
      // acc carries the transforms of skipped nodes down to the next joint. If joint A holds a
      // plain node moved by 1 and that holds joint B moved by 2, B becomes a child bone of A with
      // a rest offset of 3.
      const Transform3D rest = acc * nodes_[size_t(node)].transform;
      int bone = parent_bone;
      if (joint_skeleton[size_t(node)] == id) {
        bone = skel->add_bone(nodes_[size_t(node)].name, parent_bone, rest);
        joint_bone[size_t(node)] = bone;
        // Children start again from the identity, because this joint's own transform is now part
        // of its bone.
        for (int c : nodes_[size_t(node)].children) add_joint(c, bone, Transform3D{});
      } else {
        // A node between joints: its descendants that are joints carry its transform.
        bool has_joint_below = false;
        std::function<bool(int)> any_joint = [&](int k) {
          if (joint_skeleton[size_t(k)] == id) return true;
          for (int c : nodes_[size_t(k)].children)
            if (any_joint(c)) return true;
          return false;
        };
        has_joint_below = any_joint(node);
        if (has_joint_below)
          for (int c : nodes_[size_t(node)].children) add_joint(c, bone, rest);
        else pending.emplace_back(node, parent_bone);
      }
    };
    const int attach = skeleton_parent[size_t(id)];
    // Starts from the joints directly under the attach node; those below them are reached by the
    // recursion.
    for (size_t k = 0; k < n; ++k)
      if (joint_skeleton[k] == id && (nodes_[k].parent == attach)) add_joint(int(k), -1, Transform3D{});
    // Nodes hanging from joints that are not joints: kept under the skeleton at
    // their rest place (they do not follow the pose).
    for (auto [node, bone] : pending) {
      // The bone's global rest is relative to the skeleton, and the node becomes the skeleton's
      // child, so build_node can put it in front of the node's own transform.
      const Transform3D at = bone >= 0 ? skel->bone_global_rest(bone) : Transform3D{};
      build_node(node, skel, &at);
    }
  };

  build_skeletons_under = [&](int node_index, Node3D* parent) {
    // The null test keeps a skeleton from being built twice.
    for (int id = 0; id < skeleton_count; ++id)
      if (skeleton_parent[size_t(id)] == node_index && !skeletons[size_t(id)]) build_skeleton(id, parent);
  };

  build_node = [&](int index, Node3D* parent, const Transform3D* pre) {
    if (joint_skeleton[size_t(index)] >= 0) return;  // drawn as a bone
    const NodeInfo& info = nodes_[size_t(index)];
    std::unique_ptr<Node3D> node;
    if (info.mesh >= 0) {
      auto mi = std::make_unique<MeshInstance3D>(info.name);
      mi->set_mesh(meshes_[size_t(info.mesh)]);
      // The raw pointer is taken before the node is moved; moving a unique_ptr does not move the
      // object, so it stays valid.
      mesh_nodes[size_t(index)] = mi.get();
      node = std::move(mi);
    } else {
      node = std::make_unique<Node3D>(info.name);
    }
    node->set_transform(pre ? *pre * info.transform : info.transform);
    Node3D* raw = parent->add_child(std::move(node));
    // Skeletons attached to this node are created once it is in the tree, before its children.
    build_skeletons_under(index, raw);
    // The children get no pre transform, as this node already includes it.
    for (int c : info.children) build_node(c, raw, nullptr);
  };

  // Skeletons attached at -1 belong to no node, so no build_node call would create them.
  build_skeletons_under(-1, root.get());
  for (int r : roots_) build_node(r, root.get(), nullptr);
  // Skeletons whose attach node was itself a joint or unreachable go under the root.
  for (int id = 0; id < skeleton_count; ++id)
    if (!skeletons[size_t(id)]) build_skeleton(id, root.get());

  // Binding waits until every skeleton and its bones exist, since a mesh node can be built before
  // the skeleton it follows, and bone names are looked up on binding.
  for (size_t i = 0; i < n; ++i) {
    // The pointer is null for records that were plain nodes, became bones or were not reached from
    // the roots.
    if (!mesh_nodes[i] || nodes_[i].skin < 0) continue;
    const int id = skin_skeleton[size_t(nodes_[i].skin)];
    mesh_nodes[i]->bind_skeleton(skeletons[size_t(id)], skins_[size_t(nodes_[i].skin)].skin);
  }
  return root;
}

}  // namespace engine
