#include <gtest/gtest.h>

#include <tiny_gltf.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/render/MeshInstance3D.h"
#include "engine/render/Model.h"

namespace engine {
namespace {

template <class T>
int add_accessor(tinygltf::Model& m, const std::vector<T>& data, int component, int type, int count, int target = 0) {
  auto& buf = m.buffers[0].data;
  while (buf.size() % 4) buf.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = buf.size();
  view.byteLength = data.size() * sizeof(T);
  view.target = target;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  buf.insert(buf.end(), bytes, bytes + view.byteLength);
  m.bufferViews.push_back(view);
  tinygltf::Accessor a;
  a.bufferView = int(m.bufferViews.size()) - 1;
  a.componentType = component;
  a.type = type;
  a.count = size_t(count);
  if (type == TINYGLTF_TYPE_VEC3 && component == TINYGLTF_COMPONENT_TYPE_FLOAT) {
    a.minValues = {0, -0.2, 0};
    a.maxValues = {2, 0.2, 0};
  }
  m.accessors.push_back(a);
  return int(m.accessors.size()) - 1;
}

// A two-bone bar ("skull" at the origin, "jaw" one unit along x) skinned by a
// mesh node "Skin", an unskinned "Eyes" mesh, and an empty "JawTip" under the jaw.
std::string tiny_shark_glb() {
  tinygltf::Model m;
  m.asset.version = "2.0";
  m.buffers.resize(1);
  std::vector<float> pos, col, weights;
  std::vector<uint8_t> joints;
  for (int i = 0; i < 3; ++i)
    for (int s : {-1, 1}) {
      pos.insert(pos.end(), {float(i), 0.2f * float(s), 0.0f});
      col.insert(col.end(), {0.2f, 0.4f, 0.6f, 1.0f});
      joints.insert(joints.end(), {uint8_t(i == 2 ? 1 : 0), 0, 0, 0});
      weights.insert(weights.end(), {1, 0, 0, 0});
    }
  const std::vector<uint16_t> idx = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3};
  const int a_pos = add_accessor(m, pos, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 6);
  const int a_col = add_accessor(m, col, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 6);
  const int a_joint = add_accessor(m, joints, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, 6);
  const int a_weight = add_accessor(m, weights, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 6);
  const int a_idx = add_accessor(m, idx, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, 12);
  std::vector<float> ibm(32, 0.0f);
  for (int k = 0; k < 2; ++k)
    for (int d = 0; d < 4; ++d) ibm[size_t(k) * 16 + size_t(d) * 5] = 1.0f;
  ibm[16 + 12] = -1.0f;  // jaw: translate by -1 along x
  const int a_ibm = add_accessor(m, ibm, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, 2);

  tinygltf::Material skin_mat;
  skin_mat.name = "SkinMat";
  skin_mat.pbrMetallicRoughness.baseColorFactor = {0.5, 0.5, 0.5, 1.0};
  skin_mat.pbrMetallicRoughness.roughnessFactor = 0.3;
  skin_mat.doubleSided = true;
  tinygltf::Material glass;
  glass.name = "Glass";
  glass.alphaMode = "BLEND";
  m.materials = {skin_mat, glass};

  tinygltf::Primitive skin_prim;
  skin_prim.attributes = {{"POSITION", a_pos}, {"COLOR_0", a_col}, {"JOINTS_0", a_joint}, {"WEIGHTS_0", a_weight}};
  skin_prim.indices = a_idx;
  skin_prim.material = 0;
  skin_prim.mode = TINYGLTF_MODE_TRIANGLES;
  tinygltf::Mesh skin_mesh;
  skin_mesh.name = "Skin";
  skin_mesh.primitives = {skin_prim};
  tinygltf::Primitive eye_prim;
  eye_prim.attributes = {{"POSITION", a_pos}};
  eye_prim.indices = a_idx;
  eye_prim.material = 1;
  eye_prim.mode = TINYGLTF_MODE_TRIANGLES;
  tinygltf::Mesh eye_mesh;
  eye_mesh.name = "Eyes";
  eye_mesh.primitives = {eye_prim};
  m.meshes = {skin_mesh, eye_mesh};

  m.nodes.resize(6);
  m.nodes[0].name = "Shark";
  m.nodes[0].children = {1, 2, 4};
  m.nodes[1].name = "Skin";
  m.nodes[1].mesh = 0;
  m.nodes[1].skin = 0;
  m.nodes[2].name = "skull";
  m.nodes[2].children = {3};
  m.nodes[3].name = "jaw";
  m.nodes[3].translation = {1, 0, 0};
  m.nodes[3].children = {5};
  m.nodes[4].name = "Eyes";
  m.nodes[4].mesh = 1;
  m.nodes[4].translation = {0, 0, 0.5};
  m.nodes[5].name = "JawTip";
  m.nodes[5].translation = {0.5, 0, 0};
  tinygltf::Skin skin;
  skin.joints = {2, 3};
  skin.inverseBindMatrices = a_ibm;
  m.skins = {skin};
  tinygltf::Scene scene;
  scene.nodes = {0};
  m.scenes = {scene};
  m.defaultScene = 0;
  std::ostringstream out;
  tinygltf::TinyGLTF writer;
  EXPECT_TRUE(writer.WriteGltfSceneToStream(&m, out, false, true));
  return out.str();
}

std::string write_temp(const std::string& bytes, const char* name) {
  std::string path = std::string(TAVRIK_BUILD_DIR) + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void expect_point_near(glm::vec3 a, glm::vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(Model, LoadsNodeTreeNamesMeshesAndSkin) {
  const std::string path = write_temp(tiny_shark_glb(), "render_test_shark.glb");
  std::string error;
  auto model = Model::load_glb(path, &error);
  ASSERT_TRUE(model) << error;
  EXPECT_EQ(model->name(), "render_test_shark");
  ASSERT_EQ(model->nodes().size(), 6u);
  EXPECT_EQ(model->nodes()[3].name, "jaw");
  ASSERT_EQ(model->meshes().size(), 2u);
  const auto& skin_mesh = *model->meshes()[0];
  EXPECT_EQ(skin_mesh.name(), "Skin");
  EXPECT_TRUE(skin_mesh.is_skinned());
  EXPECT_FALSE(model->meshes()[1]->is_skinned());
  EXPECT_EQ(skin_mesh.surface(0).vertices[0].color, glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
  EXPECT_EQ(skin_mesh.surface(0).indices.size(), 12u);

  // Materials: glTF factors are linear, the albedo keeps sRGB; flags carried over.
  auto* mat = dynamic_cast<StandardMaterial*>(skin_mesh.surface(0).material.get());
  ASSERT_TRUE(mat);
  EXPECT_NEAR(mat->albedo.r, linear_to_srgb(0.5f), 1e-4f);
  EXPECT_TRUE(mat->vertex_color_as_albedo);
  EXPECT_FALSE(mat->vertex_color_is_srgb);
  EXPECT_TRUE(mat->flags.both_faces);
  EXPECT_NEAR(mat->roughness, 0.3f, 1e-6f);
  EXPECT_TRUE(model->meshes()[1]->surface(0).material->is_transparent());

  auto root = model->instantiate();
  EXPECT_EQ(root->name(), "render_test_shark");
  auto* shark = root->find_child_as<Node3D>("Shark", ChildSearch::Children);
  ASSERT_TRUE(shark);
  auto* skin = root->find_child_as<MeshInstance3D>("Skin");
  auto* eyes = root->find_child_as<MeshInstance3D>("Eyes");
  auto* skeleton = root->find_child_as<Skeleton3D>("Skeleton3D");
  ASSERT_TRUE(skin && eyes && skeleton);
  EXPECT_EQ(skeleton->parent(), shark);
  EXPECT_EQ(skin->skeleton(), skeleton);
  EXPECT_EQ(eyes->skeleton(), nullptr);
  expect_point_near(eyes->position(), {0, 0, 0.5f});
  // Joints are bones, not nodes; a plain node under a joint stays a node.
  EXPECT_EQ(root->find_child("skull"), nullptr);
  ASSERT_EQ(skeleton->bone_count(), 2);
  const int skull = skeleton->find_bone("skull"), jaw = skeleton->find_bone("jaw");
  ASSERT_GE(skull, 0);
  ASSERT_GE(jaw, 0);
  EXPECT_EQ(skeleton->bone(jaw).parent, skull);
  EXPECT_EQ(skeleton->find_bone("tail_tip"), -1);
  auto* tip = root->find_child_as<Node3D>("JawTip");
  ASSERT_TRUE(tip);
  expect_point_near(tip->position(), {1.5f, 0, 0});
  // Two instances share the mesh but not the nodes.
  auto second = model->instantiate();
  EXPECT_EQ(second->find_child_as<MeshInstance3D>("Skin")->mesh(), skin->mesh());
  EXPECT_NE(second->find_child_as<Skeleton3D>("Skeleton3D"), skeleton);
}

TEST(Model, PosesComposeOverTheRestPose) {
  auto model = Model::load_glb_memory(nullptr, 0, "x");
  EXPECT_FALSE(model);
  const std::string bytes = tiny_shark_glb();
  model = Model::load_glb_memory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "shark");
  ASSERT_TRUE(model);
  auto root = model->instantiate();
  auto* skin = root->find_child_as<MeshInstance3D>("Skin");
  auto* skel = root->find_child_as<Skeleton3D>("Skeleton3D");
  std::vector<glm::mat4> joints;
  ASSERT_TRUE(skin->compute_joint_matrices(joints));
  ASSERT_EQ(joints.size(), 2u);
  // At rest every joint matrix is the identity: the mesh is drawn as modelled.
  for (const auto& m : joints) expect_point_near(glm::vec3(m * glm::vec4(2, 0.2f, 0, 1)), {2, 0.2f, 0});
  // Turning the jaw a quarter about z swings the bar's far end up around x = 1.
  const int jaw = skel->find_bone("jaw");
  skel->set_bone_pose_rotation(jaw, glm::angleAxis(1.5707963f, glm::vec3(0, 0, 1)));
  ASSERT_TRUE(skin->compute_joint_matrices(joints));
  expect_point_near(glm::vec3(joints[1] * glm::vec4(2, 0, 0, 1)), {1, 1, 0});
  expect_point_near(glm::vec3(joints[0] * glm::vec4(2, 0, 0, 1)), {2, 0, 0});
  // The rest stays where it was: resetting returns to it.
  expect_point_near(skel->bone_global_rest(jaw).origin, {1, 0, 0});
  skel->reset_bone_pose(jaw);
  ASSERT_TRUE(skin->compute_joint_matrices(joints));
  expect_point_near(glm::vec3(joints[1] * glm::vec4(2, 0, 0, 1)), {2, 0, 0});
  // Moving the model moves the skeleton with it, and the joints stay in mesh space.
  root->set_position({5, 5, 5});
  ASSERT_TRUE(skin->compute_joint_matrices(joints));
  expect_point_near(glm::vec3(joints[1] * glm::vec4(2, 0, 0, 1)), {2, 0, 0});
  // Bad bone indices are ignored.
  skel->set_bone_pose_rotation(99, glm::quat(1, 0, 0, 0));
  skel->set_bone_pose_rotation(-1, glm::quat(1, 0, 0, 0));
}

TEST(Model, BadFilesFailWithASentence) {
  std::string error;
  EXPECT_FALSE(Model::load_glb("/nonexistent/model.glb", &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);

  const std::string garbage(64, 'x');
  EXPECT_FALSE(Model::load_glb(write_temp(garbage, "render_test_garbage.glb"), &error));
  EXPECT_NE(error.find("render_test_garbage"), std::string::npos);

  // Every cut of a good file fails cleanly or loads; none crashes.
  const std::string good = tiny_shark_glb();
  for (size_t cut : {size_t(12), size_t(20), good.size() / 2, good.size() - 8, good.size() - 1}) {
    auto m = Model::load_glb_memory(reinterpret_cast<const uint8_t*>(good.data()), cut, "cut", &error);
    EXPECT_FALSE(m) << cut;
  }
  // Corrupting the accessor count of the binary chunk is caught by bounds checks.
  std::string bad = good;
  const size_t at = bad.find("\"count\":6");
  ASSERT_NE(at, std::string::npos);
  bad.replace(at, 9, "\"count\":9");
  EXPECT_FALSE(Model::load_glb_memory(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), "bad", &error));

  // A binary chunk declared longer than what follows its header, by less
  // than the header's 8 bytes, once made the library copy past the end. The
  // bytes sit in a buffer of exactly their size so that the sanitizers see
  // any read beyond it.
  {
    uint32_t json_length = 0, bin_length = 0;
    std::memcpy(&json_length, good.data() + 12, 4);
    std::memcpy(&bin_length, good.data() + 20 + json_length, 4);
    for (uint32_t extra : {4u, 8u}) {
      std::vector<uint8_t> longer(good.begin(), good.end());
      const uint32_t claimed = bin_length + extra;
      std::memcpy(longer.data() + 20 + json_length, &claimed, 4);
      error.clear();
      EXPECT_FALSE(Model::load_glb_memory(longer.data(), longer.size(), "long", &error)) << extra;
      EXPECT_NE(error.find("runs past the end"), std::string::npos) << error;
    }
  }

  // Edits of the JSON chunk that once read past a table or asked for any
  // amount of memory: each fails with a sentence.
  auto with_json_edit = [&](const std::string& from, const std::string& to) {
    uint32_t json_length = 0;
    std::memcpy(&json_length, good.data() + 12, 4);
    std::string json = good.substr(20, json_length);
    const size_t where = json.find(from);
    EXPECT_NE(where, std::string::npos) << from;
    if (where != std::string::npos) json.replace(where, from.size(), to);
    while (json.size() % 4) json += ' ';
    const std::string rest = good.substr(20 + json_length);
    std::string out = good.substr(0, 20) + json + rest;
    const uint32_t total = uint32_t(out.size()), length = uint32_t(json.size());
    std::memcpy(out.data() + 8, &total, 4);
    std::memcpy(out.data() + 12, &length, 4);
    return out;
  };
  const std::pair<const char*, const char*> edits[] = {
      {"\"COLOR_0\":1", "\"COLOR_0\":99"},               // a colour accessor that does not exist
      {"\"count\":6", "\"count\":4611686018427387904"},  // a count whose byte size wraps around
      {"\"bufferView\":0", "\"bufferView\":0,\"byteOffset\":18446744073709551600"},  // an offset that wraps
  };
  for (const auto& [from, to] : edits) {
    const std::string edited = with_json_edit(from, to);
    error.clear();
    EXPECT_FALSE(Model::load_glb_memory(reinterpret_cast<const uint8_t*>(edited.data()), edited.size(), "e", &error))
        << to;
    EXPECT_FALSE(error.empty()) << to;
  }
}

}  // namespace
}  // namespace engine
