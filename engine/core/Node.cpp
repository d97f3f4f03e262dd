/*
 * Maintains the tree of nodes: ownership, entry into and exit from a scene tree, lookup by name or
 * path, and deferred deletion. A parent owns its children through NodePtr, while the parent and
 * tree pointers are plain back references updated on every move. Attaching to a node inside a tree
 * runs the enter hooks from the top down, then the ready hooks from the bottom up; removal runs
 * the exit hooks before unlinking. Hooks may change the tree while it is being walked, so the
 * walks use indexes and check again after hooks have run.
 */
#include "engine/core/Node.h"

#include "engine/core/Log.h"
#include "engine/core/SceneTree.h"

namespace engine {
namespace {

// Holds nodes that queue_free took from a parent outside any tree, until flush_orphan_frees
// destroys them. The vector is never deleted, so it stays usable during static destruction.
std::vector<NodePtr>& orphan_frees() {
  static std::vector<NodePtr>* q = new std::vector<NodePtr>();
  return *q;
}

}  // namespace

// Preparation comes before delete so that tasks are cancelled while the derived object is still
// whole; by the time ~Node runs, the derived members are gone.
void NodeDeleter::operator()(Node* node) const {
  if (!node) return;
  node->prepare_free();
  delete node;
}

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
  // Normally prepare_free already ran (NodeDeleter); this covers nodes that
  // were never owned by a NodePtr.
  tasks_.cancel_all();
  retire_object_id();
  while (!children_.empty()) {
    NodePtr child = std::move(children_.back());
    children_.pop_back();
    // Cleared before the child is destroyed, so its destructor cannot reach a parent or tree
    // through this half-destroyed node.
    child->parent_ = nullptr;
    child->tree_ = nullptr;
  }
}

// Covers the whole subtree, and runs again for a child when its own deleter is called, so these
// steps must tolerate repetition.
void Node::prepare_free() {
  // Children first, so no task of a child outlives its parent's id.
  for (auto& child : children_) child->prepare_free();
  tasks_.cancel_all();
  queued_free_ = true;
  retire_object_id();
}

int Node::index_in_parent() const {
  if (!parent_) return -1;
  const auto& siblings = parent_->children_;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return -1;
}

// A node is not its own ancestor, and a null argument gives false.
bool Node::is_ancestor_of(const Node* other) const {
  for (const Node* n = other ? other->parent_ : nullptr; n; n = n->parent_)
    if (n == this) return true;
  return false;
}

bool Node::attach(NodePtr child, int index) {
  if (!child) return false;
  // A parentless node inside a tree is that tree's root.
  if (child->parent_ || child->tree_ || child.get() == this || child->is_ancestor_of(this)) {
    Log::error("add_child refused for \"" + child->name_ + "\" under \"" + name_ + "\"");
    (void)child.release();  // still owned by whoever owned it before
    return false;
  }
  Node* raw = child.get();
  // A negative or too large index appends.
  if (index < 0 || static_cast<size_t>(index) > children_.size()) index = static_cast<int>(children_.size());
  children_.insert(children_.begin() + index, std::move(child));
  raw->parent_ = this;
  // Lets a node that was removed by queue_free, or flagged while it had no parent, be queued again
  // later.
  raw->queued_free_ = false;
  if (tree_) {
    tree_->structure_changed();
    raw->propagate_enter(tree_);
    // Enter hooks may have moved the child elsewhere; it becomes ready here only if it is still in
    // place.
    if (raw->parent_ == this && raw->tree_ == tree_) raw->propagate_ready();
  }
  return true;
}

bool Node::move_child(Node* child, int index) {
  if (!child || child->parent_ != this) return false;
  const int from = child->index_in_parent();
  // The index is the final position, and an out-of-range one means last. Moving A to 1 in A, B, C
  // gives B, A, C.
  if (index < 0 || static_cast<size_t>(index) >= children_.size()) index = static_cast<int>(children_.size()) - 1;
  if (from == index) return true;
  NodePtr held = std::move(children_[from]);
  children_.erase(children_.begin() + from);
  children_.insert(children_.begin() + index, std::move(held));
  if (tree_) tree_->structure_changed();
  return true;
}

// Hands ownership to the caller, who destroys the node by dropping the result. Null means it was
// not a child, or an exit hook moved it.
NodePtr Node::remove_child(Node* child) {
  if (!child || child->parent_ != this) return nullptr;
  // Runs while the child is still linked, so its exit hooks can reach the parent and the tree.
  if (child->tree_) child->propagate_exit();
  // Exit hooks may have moved it already.
  if (child->parent_ != this) return nullptr;
  // Looked up only now, because exit hooks may have shifted the siblings.
  const int at = child->index_in_parent();
  NodePtr held = std::move(children_[at]);
  children_.erase(children_.begin() + at);
  held->parent_ = nullptr;
  if (tree_) tree_->structure_changed();
  return held;
}

void Node::propagate_enter(SceneTree* tree) {
  if (tree_ == tree) return;
  tree_ = tree;
  tree->node_entered(this);
  _enter_tree();
  for (size_t i = 0; i < children_.size(); ++i) {
    Node* c = children_[i].get();
    // A child added by a hook during this walk has already entered through attach, so it is
    // skipped.
    if (c->tree_ != tree) c->propagate_enter(tree);
  }
}

void Node::propagate_ready() {
  SceneTree* tree = tree_;
  for (size_t i = 0; i < children_.size(); ++i) {
    Node* c = children_[i].get();
    if (c->tree_ == tree) c->propagate_ready();
  }
  // A child's ready hook may have taken this node out of the tree. The flag is set before the
  // hook, so a nested walk cannot run it twice.
  if (!ready_ && tree_ == tree && tree) {
    ready_ = true;
    _ready();
  }
}

// Leaves in the reverse of entry order: last child first, and children before their parent. The
// tree pointer is cleared last so that _exit_tree can still use it.
void Node::propagate_exit() {
  SceneTree* tree = tree_;
  if (!tree) return;
  for (size_t i = children_.size(); i-- > 0;) {
    // An exit hook may have removed siblings and shortened the list.
    if (i >= children_.size()) continue;
    Node* c = children_[i].get();
    if (c->tree_ == tree) c->propagate_exit();
  }
  _exit_tree();
  tree->node_exiting(this);
  tree_ = nullptr;
}

// Direct children are all checked before any subtree is entered, so a child wins over a deeper
// node of the same name. After that, subtrees are searched in child order.
Node* Node::find_child(std::string_view name, ChildSearch search) const {
  for (const auto& c : children_)
    if (c->name_ == name) return c.get();
  if (search == ChildSearch::Subtree)
    for (const auto& c : children_)
      if (Node* found = c->find_child(name, ChildSearch::Subtree)) return found;
  return nullptr;
}

// Walks one name at a time: "../B" goes to the parent and then to its child B. An empty path gives
// this node, empty parts and "." are skipped, and a missing name or a ".." above the top gives
// null.
Node* Node::get_node(std::string_view path) const {
  const Node* at = this;
  if (!path.empty() && path.front() == '/') {
    // Absolute: the first name must be the root's.
    while (at->parent_) at = at->parent_;
    path.remove_prefix(1);
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    if (first != at->name_) return nullptr;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      at = at->parent_;
    } else {
      const Node* next = nullptr;
      for (const auto& c : at->children_)
        if (c->name_ == part) {
          next = c.get();
          break;
        }
      at = next;
    }
    if (!at) return nullptr;
  }
  return const_cast<Node*>(at);
}

// Inside a tree the path starts with a slash, as in "/Root/A", and works from any node of that
// tree; outside it is "Root/A".
std::string Node::get_path() const {
  std::vector<const Node*> chain;
  for (const Node* n = this; n; n = n->parent_) chain.push_back(n);
  std::string path;
  for (size_t i = chain.size(); i-- > 0;) {
    if (i + 1 < chain.size() || tree_) path.push_back('/');
    path += chain[i]->name_;
  }
  return path;
}

void Node::queue_free() {
  if (queued_free_) return;
  if (tree_ && this == tree_->root()) {
    Log::warn("queue_free on the scene tree's root is ignored");
    return;
  }
  // Set before removal, so an exit hook that calls queue_free again returns at once.
  queued_free_ = true;
  if (!parent_) return;  // owned by the caller's code: it frees the node itself
  // Saved first, because removal clears tree_.
  SceneTree* tree = tree_;
  NodePtr self = parent_->remove_child(this);
  if (!self) return;
  self->queued_free_ = true;
  if (tree) tree->queue_node_free(std::move(self));
  else orphan_frees().push_back(std::move(self));
}

// Runs when a subclass does not override it or calls up to it. The flag records that on the node,
// and the tree is told which of the two callbacks was concerned.
void Node::process(double) {
  no_process_ = true;
  if (tree_) tree_->callback_unused(false);
}

void Node::physics_process(double) {
  no_physics_process_ = true;
  if (tree_) tree_->callback_unused(true);
}

void Node::set_process_mode(ProcessMode mode) {
  if (process_mode_ == mode) return;
  process_mode_ = mode;
  if (tree_) tree_->structure_changed();
}

// While the tree is paused, the nearest node upwards set to Always or Pausable decides, so an
// Always node under a Pausable parent keeps running. If no node up to the top is set to either,
// the answer is no.
bool Node::can_process() const {
  if (!tree_) return false;
  if (!tree_->paused()) return true;
  for (const Node* n = this; n; n = n->parent_) {
    if (n->process_mode_ == ProcessMode::Always) return true;
    if (n->process_mode_ == ProcessMode::Pausable) return false;
  }
  return false;
}

void Node::flush_orphan_frees() {
  auto& q = orphan_frees();
  while (!q.empty()) {
    std::vector<NodePtr> doomed;
    // Destroying a node may queue more orphans. Swapping the list out keeps it from changing while
    // it is cleared, and the outer loop picks up the new ones.
    doomed.swap(q);
    doomed.clear();
  }
}

}  // namespace engine
