/*
 * Applies a selection state to component-tree nodes through TComponentNodes and the registry, and
 * maps each pop-up menu item to one such update, plus a walk up the parents for the install items.
 */
#include "ComponentNodeState.h"

#include "ComponentRegistry.h"

namespace qv {

void SetComponentNodeState(TComponentRegistry& registry, TComponentNodes& tree,
                           TComponentNodes::Node node, bool recursive, bool selected) {
    // Data is a 1-based registry index; a node with 0 or an index past names changes neither state
    // nor image, but its children are still visited when recursive.
    if (const size_t data = tree.DataOf(node); data > 0 && data <= registry.names.size()) {
        registry.SetStateByIndex(data - 1, selected);
        tree.SetImage(node, selected ? 1 : 0);
    }
    if (!recursive) return;
    for (TComponentNodes::Node child : tree.ChildrenOf(node)) {
        const size_t data = tree.DataOf(child);
        // A locked child keeps its state, and its whole subtree is skipped.
        if (data > 0 && data <= registry.names.size() &&
            registry.IsLockedWithAncestors(registry.names[data - 1]))
            continue;
        SetComponentNodeState(registry, tree, child, true, selected);
    }
}

void RunComponentMenuAction(TComponentRegistry& registry, TComponentNodes& tree,
                            TComponentNodes::Node node, ComponentMenuAction action) {
    using A = ComponentMenuAction;
    const bool install =
        action == A::InstallComponentOnly || action == A::InstallComponentWithSubComponents;
    // Both "sub components" items recurse, whether they select or deselect.
    const bool recursive = action == A::InstallComponentWithSubComponents ||
                           action == A::DoNotInstallComponentOrSubComponents;
    SetComponentNodeState(registry, tree, node, recursive, install);
    if (!install) return;
    // Each ancestor is selected without recursion, so its other children stay as they were.
    for (TComponentNodes::Node up = tree.ParentOf(node); up; up = tree.ParentOf(up))
        SetComponentNodeState(registry, tree, up, false, true);
}

}  // namespace qv
