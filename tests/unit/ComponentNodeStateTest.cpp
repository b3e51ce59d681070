// The component pop-up menu's handlers over a tree of the registry's components.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ComponentNodeState.h"
#include "ComponentRegistry.h"

namespace qv {
namespace {

// The registry's own tree (TreeFill), with the images the handlers set.
class FakeTree : public TComponentNodes {
  public:
    // Builds the nodes from TreeFill, each holding its parent's index (-1 at the top), with one
    // image per node starting at -1, so a node no handler touches still reads -1.
    explicit FakeTree(const TComponentRegistry& r)
        : nodes(r.TreeFill()), images(nodes.size(), -1) {}
    // Linear search by full path; a miss records a test failure and returns the null node.
    Node Find(const std::string& path) {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (PathOf(i) == path) return At(i);
        ADD_FAILURE() << "no node " << path;
        return nullptr;
    }
    int ImageOf(const std::string& path) { return images[IndexOf(Find(path))]; }

    size_t DataOf(Node n) const override { return nodes[IndexOf(n)].data; }
    Node ParentOf(Node n) const override {
        const int p = nodes[IndexOf(n)].parent;
        return p < 0 ? nullptr : At(static_cast<size_t>(p));
    }
    // Scans every node for those whose parent index is this node's, so children come in TreeFill's
    // order.
    std::vector<Node> ChildrenOf(Node n) const override {
        std::vector<Node> out;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].parent == static_cast<int>(IndexOf(n))) out.push_back(At(i));
        return out;
    }
    void SetImage(Node n, int image) override { images[IndexOf(n)] = image; }

  private:
    // Nodes are named by their position + 1, so none is the null node.
    static Node At(size_t i) { return reinterpret_cast<Node>(i + 1); }
    static size_t IndexOf(Node n) { return reinterpret_cast<size_t>(n) - 1; }
    // Rebuilds the name from the root down, joined with backslashes; Api under Docs under App
    // gives App\Docs\Api, which is how Find matches registry names.
    std::string PathOf(size_t i) const {
        return nodes[i].parent < 0
                   ? nodes[i].text
                   : PathOf(static_cast<size_t>(nodes[i].parent)) + "\\" + nodes[i].text;
    }
    std::vector<TTreeNode> nodes;
    std::vector<int> images;
};

// One name=1 or name=0 entry per registry name in r.names order, each followed by a space, which
// is why every expected string ends in a space.
std::string States(const TComponentRegistry& r) {
    std::string s;
    for (const std::string& name : r.names) s += name + "=" + (r.GetState(name) ? "1 " : "0 ");
    return s;
}

// Every case rebuilds the registry with all seven components in one initial state and App\Locked's
// choice turned off. The third case shows the subtree actions pass over Locked and over Deep below
// it, while Tools, outside App, keeps its state throughout.
TEST(ComponentMenu, EachItemChangesTheNodeItsAncestorsOrItsUnlockedSubtree) {
    using A = ComponentMenuAction;
    const struct {
        const char* name;
        bool initial;      // every component's state before the click
        const char* node;  // the node the menu was opened on
        A action;
        const char* states;  // the registry afterwards
    } cases[] = {
        {"install only: the node and each ancestor, not its children", false, "App\\Docs",
         A::InstallComponentOnly,
         "App=1 App\\Docs=1 App\\Docs\\Api=0 App\\Docs\\Guide=0 App\\Locked=0 App\\Locked\\Deep=0 "
         "Tools=0 "},
        {"install with subcomponents: the unlocked subtree and the ancestors", false, "App",
         A::InstallComponentWithSubComponents,
         "App=1 App\\Docs=1 App\\Docs\\Api=1 App\\Docs\\Guide=1 App\\Locked=0 App\\Locked\\Deep=0 "
         "Tools=0 "},
        {"unavailable: the node and its unlocked subtree, not a locked one or below it", true,
         "App", A::DoNotInstallComponentOrSubComponents,
         "App=0 App\\Docs=0 App\\Docs\\Api=0 App\\Docs\\Guide=0 App\\Locked=1 App\\Locked\\Deep=1 "
         "Tools=1 "},
        {"do not install only: the node alone, ancestors untouched", true, "App\\Docs",
         A::DoNotInstallComponentOnly,
         "App=1 App\\Docs=0 App\\Docs\\Api=1 App\\Docs\\Guide=1 App\\Locked=1 App\\Locked\\Deep=1 "
         "Tools=1 "},
        {"install a leaf: every ancestor up to the top", false, "App\\Docs\\Api",
         A::InstallComponentOnly,
         "App=1 App\\Docs=1 App\\Docs\\Api=1 App\\Docs\\Guide=0 App\\Locked=0 App\\Locked\\Deep=0 "
         "Tools=0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TComponentRegistry r;
        for (const char* name : {"App", "App\\Docs", "App\\Docs\\Api", "App\\Docs\\Guide",
                                 "App\\Locked", "App\\Locked\\Deep", "Tools"})
            r.Define(name, "", c.initial);
        r.SetChoice("App\\Locked", false);
        FakeTree tree(r);
        RunComponentMenuAction(r, tree, tree.Find(c.node), c.action);
        EXPECT_EQ(States(r), c.states);
    }
}

// Image 1 goes with an installed component and 0 with one not installed. The Suite node exists
// only as a parent in the tree, so its image stays -1 while its subtree is still installed.
TEST(ComponentMenu, ImagesFollowTheStateAndNodesWithoutComponentKeepTheirs) {
    TComponentRegistry r;
    // "Suite\\Core" without "Suite": the tree makes a node for "Suite" that carries nothing.
    r.Define("Suite\\Core", "", false);
    r.Define("Suite\\Core\\Extra", "", false);
    r.Define("Suite\\Help", "", true);
    FakeTree tree(r);
    RunComponentMenuAction(r, tree, tree.Find("Suite"),
                           ComponentMenuAction::InstallComponentWithSubComponents);
    EXPECT_EQ(States(r), "Suite\\Core=1 Suite\\Core\\Extra=1 Suite\\Help=1 ");
    EXPECT_EQ(tree.ImageOf("Suite"), -1) << "a node without a component keeps its image";
    EXPECT_EQ(tree.ImageOf("Suite\\Core\\Extra"), 1);
    // Turning off Suite\Core alone leaves its child Extra installed and still showing image 1.
    RunComponentMenuAction(r, tree, tree.Find("Suite\\Core"),
                           ComponentMenuAction::DoNotInstallComponentOnly);
    EXPECT_EQ(tree.ImageOf("Suite\\Core"), 0);
    EXPECT_EQ(tree.ImageOf("Suite\\Core\\Extra"), 1);
    EXPECT_EQ(States(r), "Suite\\Core=0 Suite\\Core\\Extra=1 Suite\\Help=1 ");
}

}  // namespace
}  // namespace qv
