/*
 * Looks the room session up by name among the root's children; the dynamic cast also yields null
 * for a node without the interface.
 */
#include "game/hunt/RoomSessionLink.h"

#include "engine/core/Node.h"
#include "engine/core/SceneTree.h"

namespace tavrik {

RoomSessionLink* RoomSessionLink::find(const engine::Node* inside) {
  if (!inside || !inside->tree() || !inside->tree()->root()) return nullptr;
  engine::Node* node = inside->tree()->root()->find_child(NODE_NAME, engine::ChildSearch::Children);
  return dynamic_cast<RoomSessionLink*>(node);
}

}  // namespace tavrik
