// The selection of a component-tree node and its neighbours, as the component
// pop-up menu of the host form changes it. The tree is reached through
// TComponentNodes so the rules run on a system tree view and in host tests alike.
#pragma once

#include <cstddef>
#include <vector>

namespace qv {

class TComponentRegistry;

// A tree of nodes; a node carries the 1-based index of its component in the
// registry, or 0 when it only stands for a path segment.
class TComponentNodes {
  public:
    using Node = void*;
    virtual ~TComponentNodes() = default;
    virtual size_t DataOf(Node node) const = 0;
    virtual Node ParentOf(Node node) const = 0;  // nullptr at the top
    virtual std::vector<Node> ChildrenOf(Node node) const = 0;
    // Sets the node's image and selected image (0 not selected, 1 selected).
    virtual void SetImage(Node node, int image) = 0;
};

// SetComponentNodeState: the node's component takes the state and the node the
// image; recursive, every child whose component is not locked (itself or an
// ancestor) follows with its own subtree. A child that carries no component has
// nothing that could be locked: its subtree is visited.
void SetComponentNodeState(TComponentRegistry& registry, TComponentNodes& tree,
                           TComponentNodes::Node node, bool recursive, bool selected);

// The four items of the component pop-up menu, by what they do.
enum class ComponentMenuAction {
    InstallComponentOnly,                  // InstallComponentOnly1Click
    InstallComponentWithSubComponents,     // InstallComponentwithSubComponents1Click
    DoNotInstallComponentOrSubComponents,  // DoNotInstallComponentorSubComponents1Click
    DoNotInstallComponentOnly,             // DoNotInstallComponentOnly1Click
};

// Runs the item's handler on the menu's node: the install items also select
// every ancestor of the node, nearest first.
void RunComponentMenuAction(TComponentRegistry& registry, TComponentNodes& tree,
                            TComponentNodes::Node node, ComponentMenuAction action);

}  // namespace qv
