#pragma once
// The scene tree's node: named, owned by its parent, with ordered children.
//
// Lifetime:
// - add_child takes ownership; remove_child hands it back (as a NodePtr);
// - queue_free detaches the node at once (exit-tree hooks run now) and
//   destroys it at the end of the frame; until then it stays a valid object;
// - when a node is freed its tasks are cancelled and its id retired before any
//   destructor runs, so handles resolve to nullptr and connections to it end.
//
// Hooks, in tree order: _enter_tree (parent before children), _ready (children
// before parent, once per node), _exit_tree (children before parent).
// process(dt) runs once per rendered frame, physics_process(dt) once per fixed
// step, input(event) for each input event, all subject to the process mode.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Task.h"

namespace engine {

class Node;
class SceneTree;
struct InputEvent;

// Deleting through NodeDeleter cancels the subtree's tasks and retires its ids
// first, so nothing reaches a node whose derived part is already destroyed.
struct NodeDeleter {
  void operator()(Node* node) const;
};
using NodePtr = std::unique_ptr<Node, NodeDeleter>;

// How far a name lookup reaches below a node.
enum class ChildSearch {
  Children,  // the direct children only
  Subtree,   // every descendant, depth first in child order
};

enum class ProcessMode {
  Inherit,   // as the parent (the root counts as Pausable)
  Pausable,  // stops while the tree is paused
  Always,    // keeps running while the tree is paused
};

class Node : public Object {
 public:
  explicit Node(std::string name = "Node");
  ~Node() override;

  // ---- naming
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  // ---- hierarchy
  Node* parent() const { return parent_; }
  size_t child_count() const { return children_.size(); }
  Node* child(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  const std::vector<NodePtr>& children() const { return children_; }
  // Position among the parent's children, -1 without a parent.
  int index_in_parent() const;
  bool is_ancestor_of(const Node* other) const;

  // Takes ownership and returns the child. index < 0 or past the end appends.
  // Refused (nullptr, logged) when the child already has a parent, is this
  // node, or is one of its ancestors.
  template <class T>
  T* add_child(std::unique_ptr<T> child, int index = -1) {
    static_assert(std::is_base_of_v<Node, T>, "add_child needs a Node");
    T* raw = child.get();
    return attach(NodePtr(child.release()), index) ? raw : nullptr;
  }
  Node* add_child(NodePtr child, int index = -1) {
    Node* raw = child.get();
    return attach(std::move(child), index) ? raw : nullptr;
  }
  template <class T, class... A>
  T* emplace_child(A&&... args) {
    return add_child(std::make_unique<T>(std::forward<A>(args)...));
  }
  // Moves a child to index (clamped to the last position). False when not a child.
  bool move_child(Node* child, int index);
  // Detaches a child (exit-tree hooks run) and returns ownership; nullptr when not a child.
  NodePtr remove_child(Node* child);

  // First descendant with that name, depth first in child order (self excluded).
  Node* find_child(std::string_view name, ChildSearch search = ChildSearch::Subtree) const;
  // Path of names separated by "/": "a/b/c" from this node, ".." for the parent,
  // "." for this node; a leading "/" starts at the tree's root ("/root/Main").
  Node* get_node(std::string_view path) const;
  // "/root/a/b" inside a tree, else the names from the topmost ancestor.
  std::string get_path() const;

  template <class T>
  T* find_child_as(std::string_view name, ChildSearch search = ChildSearch::Subtree) const {
    return dynamic_cast<T*>(find_child(name, search));
  }
  template <class T>
  T* get_node_as(std::string_view path) const {
    return dynamic_cast<T*>(get_node(path));
  }

  // ---- lifetime
  void queue_free();
  bool is_queued_for_deletion() const { return queued_free_; }
  Handle<Node> handle() const { return Handle<Node>(this); }

  // ---- tree
  SceneTree* tree() const { return tree_; }
  bool is_inside_tree() const { return tree_ != nullptr; }
  bool is_ready() const { return ready_; }

  // Whether this is a Node3D (see spatial_).
  bool is_spatial() const { return spatial_; }

  // ---- processing
  ProcessMode process_mode() const { return process_mode_; }
  void set_process_mode(ProcessMode mode);
  // Whether callbacks run now: inside a tree and not stopped by its pause.
  bool can_process() const;

  // ---- tasks owned by this node (cancelled when it is freed)
  void start_task(Task<void> task) { tasks_.start(std::move(task)); }
  void cancel_tasks() { tasks_.cancel_all(); }
  size_t task_count() const { return tasks_.active_count(); }

  // ---- per-frame callbacks, overridden by subclasses
  // The defaults do nothing but note that they were reached, so the tree's
  // frame walks pass over the node from then on: a scene of hundreds of
  // meshes and labels costs only the nodes that really process. An override
  // therefore never calls Node's own (its node would stop being called).
  virtual void process(double dt);
  virtual void physics_process(double dt);
  virtual void input(const InputEvent& event) { (void)event; }

  // Nodes freed with no tree to free them (queue_free of a node outside any
  // tree) are destroyed by the next frame of any tree, or by this call.
  static void flush_orphan_frees();

 protected:
  // Set by Node3D's constructor: a 3D node finds its 3D parent with a look
  // at this flag rather than a dynamic_cast (transforms and visibility walk
  // the parents many times a frame).
  bool spatial_ = false;

  virtual void _enter_tree() {}
  virtual void _ready() {}
  virtual void _exit_tree() {}

 private:
  friend class SceneTree;
  friend struct NodeDeleter;

  bool attach(NodePtr child, int index);
  void propagate_enter(SceneTree* tree);
  void propagate_ready();
  void propagate_exit();
  void prepare_free();

  std::string name_;
  Node* parent_ = nullptr;
  SceneTree* tree_ = nullptr;
  std::vector<NodePtr> children_;
  TaskGroup tasks_;
  ProcessMode process_mode_ = ProcessMode::Inherit;
  bool ready_ = false;
  bool queued_free_ = false;
  // Set by the default callbacks: the class has no processing of its kind.
  bool no_process_ = false;
  bool no_physics_process_ = false;
};

using NodeHandle = Handle<Node>;

}  // namespace engine
