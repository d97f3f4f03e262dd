/*
 * Checks the node hierarchy: child order, refused additions, lookup by name and path, tree hooks,
 * handles and queued deletion. Some nodes stand loose and others hang under a SceneTree, because
 * the hooks run only on entering or leaving a tree. Probes write their hooks into a journal that
 * the test compares with the expected order. Where a node is destroyed, handles taken beforehand
 * tell whether it is gone, as the raw pointer can no longer be used.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SceneTree.h"

using namespace engine;

namespace {

// Records its hooks into a shared journal.
struct Probe : Node {
  // Not owned. The tests declare the journal before the tree, so it outlives the probes that write
  // to it.
  std::vector<std::string>* journal;
  Probe(std::string name, std::vector<std::string>* j) : Node(std::move(name)), journal(j) {}
  void _enter_tree() override { journal->push_back("enter " + name()); }
  void _ready() override { journal->push_back("ready " + name()); }
  void _exit_tree() override { journal->push_back("exit " + name()); }
};

std::vector<std::string> names(const Node* n) {
  std::vector<std::string> out;
  for (const auto& c : n->children()) out.push_back(c->name());
  return out;
}

}  // namespace

TEST(Node, ChildrenAddAtIndexMoveRemove) {
  Node parent("p");
  Node* a = parent.emplace_child<Node>("a");
  Node* c = parent.emplace_child<Node>("c");
  // Inserting at index 1 pushes c from 1 to 2.
  Node* b = parent.add_child(std::make_unique<Node>("b"), 1);
  parent.add_child(std::make_unique<Node>("z"), 99);  // past the end appends
  EXPECT_EQ(names(&parent), (std::vector<std::string>{"a", "b", "c", "z"}));
  EXPECT_EQ(b->parent(), &parent);
  EXPECT_EQ(c->index_in_parent(), 2);

  // The index counts in the resulting list: without a, the list is b, c, z, and index 2 puts a
  // between c and z.
  EXPECT_TRUE(parent.move_child(a, 2));
  EXPECT_EQ(names(&parent), (std::vector<std::string>{"b", "c", "a", "z"}));
  EXPECT_TRUE(parent.move_child(b, -1));  // -1: last
  EXPECT_EQ(names(&parent), (std::vector<std::string>{"c", "a", "z", "b"}));

  // Ownership comes back to the caller, so a stays alive in removed and can still be queried and
  // passed to the calls below.
  NodePtr removed = parent.remove_child(a);
  ASSERT_EQ(removed.get(), a);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(parent.remove_child(a), nullptr);  // no longer a child
  EXPECT_FALSE(parent.move_child(a, 0));
  EXPECT_EQ(names(&parent), (std::vector<std::string>{"c", "z", "b"}));
}

TEST(Node, RefusesCyclesAndSecondParents) {
  LogCapture log;
  auto top = std::make_unique<Node>("top");
  Node* mid = top->emplace_child<Node>("mid");
  Node* leaf = mid->emplace_child<Node>("leaf");
  EXPECT_EQ(leaf->add_child(NodePtr(top.get())), nullptr);  // an ancestor under its descendant
  EXPECT_EQ(top->add_child(NodePtr(leaf)), nullptr);        // already has a parent
  EXPECT_EQ(mid->add_child(NodePtr(mid)), nullptr);         // itself
  SceneTree tree;
  EXPECT_EQ(leaf->add_child(NodePtr(tree.root())), nullptr);  // a tree's root
  // One error for each of the four refusals. The checks that follow show that a refused node keeps
  // the parent and the tree it had.
  EXPECT_EQ(log.count(LogLevel::Error), 4u);
  EXPECT_EQ(tree.root()->tree(), &tree);
  EXPECT_EQ(leaf->parent(), mid);
  EXPECT_EQ(top->child_count(), 1u);
}

TEST(Node, FindByNameAndPath) {
  SceneTree tree;
  Node* main = tree.set_current_scene(std::make_unique<Node>("Main"));
  Node* world = main->emplace_child<Node>("World");
  Node* player = world->emplace_child<Node>("Player");
  Node* hud = main->emplace_child<Node>("HUD");
  Node* deep = hud->emplace_child<Node>("Player");  // same name, later in tree order

  // World's whole subtree is searched before HUD, so the Player under World wins over the one
  // under HUD.
  EXPECT_EQ(main->find_child("Player"), player);  // depth first in child order
  EXPECT_EQ(main->find_child("Player", ChildSearch::Children), nullptr);
  EXPECT_EQ(main->find_child("HUD", ChildSearch::Children), hud);
  EXPECT_EQ(main->find_child("Main"), nullptr);  // self excluded

  struct Case {
    const Node* from;
    const char* path;
    const Node* want;
  };
  // A leading slash starts at the tree's root, whose own name must be the first part. Doubled and
  // trailing slashes are skipped, an empty path means the node itself, and a step that leads
  // nowhere gives null.
  const Case cases[] = {
      {main, "World/Player", player},  {main, "HUD/Player", deep},     {player, "..", world},
      {player, "../../HUD", hud},      {player, ".", player},          {main, "", main},
      {player, "/root/Main/HUD", hud}, {player, "/root", tree.root()}, {main, "World//Player/", player},
      {main, "Nope", nullptr},         {tree.root(), "..", nullptr},   {player, "/other/Main", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(c.from->get_node(c.path), c.want) << c.path;
  EXPECT_EQ(player->get_path(), "/root/Main/World/Player");
}

TEST(Node, TreeHooksInOrder) {
  std::vector<std::string> j;
  SceneTree tree;
  auto scene = std::make_unique<Probe>("s", &j);
  Probe* a = scene->emplace_child<Probe>("a", &j);
  a->emplace_child<Probe>("a1", &j);
  scene->emplace_child<Probe>("b", &j);
  EXPECT_TRUE(j.empty());  // nothing happens outside a tree
  tree.root()->add_child(std::move(scene));
  // Enter goes from parent to children, ready from children to parent, and no ready runs before
  // the whole subtree has entered.
  EXPECT_EQ(j, (std::vector<std::string>{"enter s", "enter a", "enter a1", "enter b", "ready a1", "ready a", "ready b",
                                         "ready s"}));
  j.clear();
  NodePtr held = a->parent()->remove_child(a);
  EXPECT_EQ(j, (std::vector<std::string>{"exit a1", "exit a"}));
  EXPECT_FALSE(a->is_inside_tree());
  j.clear();
  tree.root()->add_child(std::move(held));  // re-entering does not call ready again
  EXPECT_EQ(j, (std::vector<std::string>{"enter a", "enter a1"}));
}

TEST(Node, HandlesResolveToNullOnceFreed) {
  SceneTree tree;
  Node* n = tree.root()->emplace_child<Node>("n");
  NodeHandle h = n->handle();
  const ObjectId id = n->object_id();
  EXPECT_EQ(h.get(), n);
  // Resetting the returned pointer destroys the node here, without waiting for a frame to end, so
  // its id had to be copied first.
  tree.root()->remove_child(n).reset();
  EXPECT_EQ(h.get(), nullptr);
  EXPECT_FALSE(is_instance_valid(id));
  // A new object may reuse the slot; the old handle stays dead.
  Node* again = tree.root()->emplace_child<Node>("again");
  EXPECT_EQ(h.get(), nullptr);
  EXPECT_NE(again->object_id(), id);
  EXPECT_EQ(NodeHandle().get(), nullptr);
}

TEST(Node, QueueFreeDetachesNowDestroysAtFrameEnd) {
  std::vector<std::string> j;
  SceneTree tree;
  Node* scene = tree.set_current_scene(std::make_unique<Node>("Main"));
  Probe* p = scene->emplace_child<Probe>("p", &j);
  Node* kid = p->emplace_child<Node>("kid");
  NodeHandle hp = p, hk = kid;
  j.clear();

  p->queue_free();
  p->queue_free();                                   // twice is harmless
  // One line only: the second queue_free adds no second exit, and kid is a plain Node that writes
  // nothing.
  EXPECT_EQ(j, std::vector<std::string>{"exit p"});  // detached at once
  EXPECT_EQ(scene->child_count(), 0u);
  EXPECT_EQ(scene->find_child("p"), nullptr);
  EXPECT_TRUE(p->is_queued_for_deletion());
  EXPECT_EQ(hp.get(), p);  // still a valid object until the end of the frame
  EXPECT_EQ(hk.get(), kid);
  // The subtree is detached as a whole, so kid keeps its parent and is destroyed along with it.
  EXPECT_EQ(kid->parent(), p);

  tree.step_frame(0.016);
  EXPECT_EQ(hp.get(), nullptr);
  EXPECT_EQ(hk.get(), nullptr);
}

TEST(Node, QueueFreeDuringProcessKeepsFrameSafe) {
  // Every node frees its next sibling while processing: later siblings must
  // not run once detached, and nothing is touched after destruction.
  struct Killer : Node {
    using Node::Node;
    int* runs;
    void process(double) override {
      ++*runs;
      Node* p = parent();
      const int i = index_in_parent();
      // Detaching moves the later siblings down by one. After k0 frees k1, k2 stands at index 1
      // and its next sibling, at index 2, is k3. The bound covers a last child, which has no next
      // sibling.
      if (p && i + 1 < int(p->child_count())) p->child(i + 1)->queue_free();
    }
  };
  SceneTree tree;
  int runs = 0;
  for (int i = 0; i < 6; ++i) tree.root()->emplace_child<Killer>("k" + std::to_string(i))->runs = &runs;
  tree.step_frame(0.016);
  EXPECT_EQ(runs, 3);  // k0 frees k1, k2 frees k3, k4 frees k5
  EXPECT_EQ(tree.root()->child_count(), 3u);
}
