/*
 * Builds a pop-up menu of localized component actions and, when the user picks one, applies it to
 * a node of a system tree view. TTreeViewNodes answers the TComponentNodes queries (item data,
 * parent, children, image) with tree-view messages, so RunComponentMenuAction can walk and repaint
 * a tree without knowing the control. Open shows the menu, turns the returned command id back into
 * an action, runs it through Run, repaints the tree and then calls the optional refresh callback.
 */
#include "ComponentPopup.h"

#include "ComponentRegistry.h"
#include "EngineMessages.h"

namespace qv {

namespace {

// Node values are tree-view item handles, so the conversion is a plain cast.
HTREEITEM ItemOf(TComponentNodes::Node n) {
    return static_cast<HTREEITEM>(n);
}

// The engine message slots of the localized captions.
constexpr int kMsgInstallOnly = 113, kMsgInstallEntire = 114, kMsgEntireUnavailable = 115;

}  // namespace

size_t TTreeViewNodes::DataOf(Node node) const {
    TVITEMA item = {};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = ItemOf(node);
    // When the tree view rejects the query, 0 is returned as the data instead of whatever lParam
    // held.
    if (!SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return 0;
    return static_cast<size_t>(item.lParam);
}

TComponentNodes::Node TTreeViewNodes::ParentOf(Node node) const {
    return reinterpret_cast<Node>(
        SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(node)));
}

std::vector<TComponentNodes::Node> TTreeViewNodes::ChildrenOf(Node node) const {
    std::vector<Node> out;
    // Walks the sibling chain: the first child through TVGN_CHILD, then TVGN_NEXT until the
    // control returns 0, so the result is in display order and a leaf yields an empty vector.
    for (LRESULT c =
             SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(node));
         c; c = SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_NEXT, c))
        out.push_back(reinterpret_cast<Node>(c));
    return out;
}

void TTreeViewNodes::SetImage(Node node, int image) {
    TVITEMA item = {};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    item.hItem = ItemOf(node);
    // Both images are set so the node looks the same whether or not it is selected.
    item.iImage = item.iSelectedImage = image;
    SendMessageA(tree_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// The items that show: InstallComponentOnly1, InstallComponentwithSubComponents1, N1,
// Entirefeaturewillbeunavailable1 (DoNotInstallComponentOnly1 and
// DoNotInstallComponentorSubComponents1 are hidden).
TComponentPopup::TComponentPopup() : menu_(CreatePopupMenu()) {
    using A = ComponentMenuAction;
    // Command ids are the action value plus one because TrackPopupMenu with TPM_RETURNCMD returns
    // 0 when nothing was chosen; an action of value 0 gets id 1.
    const auto add = [this](A action, int message) {
        AppendMenuA(menu_, MF_STRING, static_cast<UINT_PTR>(action) + 1,
                    EngineMessage(message).c_str());
    };
    add(A::InstallComponentOnly, kMsgInstallOnly);
    add(A::InstallComponentWithSubComponents, kMsgInstallEntire);
    AppendMenuA(menu_, MF_SEPARATOR, 0, nullptr);
    add(A::DoNotInstallComponentOrSubComponents, kMsgEntireUnavailable);
}

TComponentPopup::~TComponentPopup() {
    // The handle is null when CreatePopupMenu failed, and then there is nothing to destroy.
    if (menu_) DestroyMenu(menu_);
}

void TComponentPopup::Run(HWND tree, HTREEITEM node, ComponentMenuAction action,
                          TComponentRegistry& registry) {
    // A short-lived adapter that only wraps the window handle.
    TTreeViewNodes nodes(tree);
    RunComponentMenuAction(registry, nodes, node, action);
}

bool TComponentPopup::Open(HWND owner, HWND tree, HTREEITEM node, POINT screen,
                           TComponentRegistry& registry,
                           const std::function<void()>& refreshSpaceTexts) {
    // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND, and
    // TPM_NONOTIFY keeps menu notifications from the owner; the call blocks until the menu closes.
    const UINT chosen =
        static_cast<UINT>(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                         screen.x, screen.y, 0, owner, nullptr));
    if (chosen == 0) return false;
    // Undoes the constructor's offset: id 2, for example, runs action value 1.
    Run(tree, node, static_cast<ComponentMenuAction>(chosen - 1), registry);
    // The action may have changed images across the node's subtree and ancestors, so the whole
    // tree is invalidated with its background and painted at once, before the callback runs.
    InvalidateRect(tree, nullptr, TRUE);
    UpdateWindow(tree);
    if (refreshSpaceTexts) refreshSpaceTexts();
    return true;
}

}  // namespace qv
