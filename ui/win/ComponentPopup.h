// The component pop-up menu of the host form (Popup): opened on a node of a
// dialog's component tree, it selects or unselects the node's component, its
// subcomponents and its ancestors.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <vector>

#include "ComponentNodeState.h"

namespace qv {

class TComponentRegistry;

// A system tree view as TComponentNodes: a node's data is its item's lParam.
class TTreeViewNodes : public TComponentNodes {
  public:
    explicit TTreeViewNodes(HWND tree) : tree_(tree) {}
    size_t DataOf(Node node) const override;
    Node ParentOf(Node node) const override;
    std::vector<Node> ChildrenOf(Node node) const override;
    void SetImage(Node node, int image) override;

  private:
    HWND tree_;
};

class TComponentPopup {
  public:
    // Menu command identifiers: 1 + the ComponentMenuAction.
    TComponentPopup();
    ~TComponentPopup();
    TComponentPopup(const TComponentPopup&) = delete;
    TComponentPopup& operator=(const TComponentPopup&) = delete;

    HMENU Menu() const { return menu_; }
    // Opens the menu at the screen point for the tree's node (the menu's node);
    // the chosen item's handler runs, the tree is repainted and then
    // refreshSpaceTexts runs. False when the menu was closed without a choice.
    bool Open(HWND owner, HWND tree, HTREEITEM node, POINT screen, TComponentRegistry& registry,
              const std::function<void()>& refreshSpaceTexts);
    // The handler of an item, on a node of the tree.
    static void Run(HWND tree, HTREEITEM node, ComponentMenuAction action,
                    TComponentRegistry& registry);

  private:
    HMENU menu_ = nullptr;
};

}  // namespace qv
