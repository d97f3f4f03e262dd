#pragma once
// A model loaded from a glTF binary (.glb) file: its node tree with names and
// transforms, meshes (vertex colours, normals, skin weights), materials and
// skins. Load once, instantiate for every use: instances share the meshes and
// materials (give an instance its own through the node overrides).
//
// In an instance the skin joints become the bones of a Skeleton3D node placed
// where the topmost joint's parent was; other nodes keep their names and
// local transforms, and skinned meshes are bound to their skeleton.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Node3D.h"
#include "engine/render/Skeleton3D.h"

namespace engine {

class Model {
 public:
  struct NodeInfo {
    std::string name;
    Transform3D transform;
    int mesh = -1;  // index into meshes()
    int skin = -1;  // index into skins() for a skinned mesh node
    int parent = -1;
    std::vector<int> children;
  };
  struct SkinInfo {
    std::string name;
    std::vector<int> joints;  // node indices
    std::shared_ptr<const Skin> skin;
  };

  // Nullptr with a sentence in error when the file is missing or malformed.
  static std::shared_ptr<Model> load_glb(const std::string& path, std::string* error = nullptr);
  static std::shared_ptr<Model> load_glb_memory(const uint8_t* data, size_t size, const std::string& name,
                                                std::string* error = nullptr);

  const std::string& name() const { return name_; }
  const std::vector<NodeInfo>& nodes() const { return nodes_; }
  const std::vector<int>& root_nodes() const { return roots_; }
  const std::vector<std::shared_ptr<Mesh>>& meshes() const { return meshes_; }
  const std::vector<std::shared_ptr<Material>>& materials() const { return materials_; }
  const std::vector<SkinInfo>& skins() const { return skins_; }

  // A new node tree: a Node3D named after the model holding the scene's roots.
  std::unique_ptr<Node3D> instantiate() const;

 private:
  friend class GltfReader;
  std::string name_;
  std::vector<NodeInfo> nodes_;
  std::vector<int> roots_;
  std::vector<std::shared_ptr<Mesh>> meshes_;
  std::vector<std::shared_ptr<Material>> materials_;
  std::vector<SkinInfo> skins_;
};

// Walks below root (root included), a node before its children, children in order.
template <class T, class F>
void for_each_node_of(Node* root, F&& f) {
  if (!root) return;
  if (auto* t = dynamic_cast<T*>(root)) f(t);
  for (size_t i = 0; i < root->child_count(); ++i) for_each_node_of<T>(root->child(i), f);
}
// The first node of type T in that walk, or nullptr.
template <class T>
T* find_first_node_of(Node* root) {
  if (!root) return nullptr;
  if (auto* t = dynamic_cast<T*>(root)) return t;
  for (size_t i = 0; i < root->child_count(); ++i)
    if (T* found = find_first_node_of<T>(root->child(i))) return found;
  return nullptr;
}

}  // namespace engine
