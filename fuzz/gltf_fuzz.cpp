// The model loader on any bytes as a .glb file: it either refuses with a
// sentence or gives a model whose every index (mesh, skin, parent, child,
// joint) points inside its own tables, and which instantiates.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/render/Model.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool inside(int index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto model = engine::Model::load_glb_memory(data, size, "fuzz", &error);
  if (!model) {
    if (error.empty()) fail("a refused model gave no reason");
    return 0;
  }
  const auto& nodes = model->nodes();
  for (const auto& n : nodes) {
    if (n.mesh != -1 && !inside(n.mesh, model->meshes().size())) fail("node mesh index outside the meshes");
    if (n.skin != -1 && !inside(n.skin, model->skins().size())) fail("node skin index outside the skins");
    if (n.parent != -1 && !inside(n.parent, nodes.size())) fail("node parent outside the nodes");
    for (int c : n.children)
      if (!inside(c, nodes.size())) fail("node child outside the nodes");
  }
  for (int r : model->root_nodes())
    if (!inside(r, nodes.size())) fail("root outside the nodes");
  for (const auto& s : model->skins())
    for (int j : s.joints)
      if (!inside(j, nodes.size())) fail("joint outside the nodes");
  (void)model->instantiate();
  return 0;
}
