// The component tree and the component check list of a page: filled from the
// component registry, the selected component, the ticks read back, the menu.
#include "DialogBinding.h"

#include <commctrl.h>
#include <vector>

#include "BindingValues.h"
#include "ComponentPopup.h"
#include "ComponentRegistry.h"
#include "ControlRoles.h"
#include "ControlText.h"
#include "DialogCommands.h"
#include "ImageListPool.h"
#include "ScriptVariables.h"
#include "SystemLibrary.h"
#include "TextUtil.h"

namespace qv {

using forms::ControlKind;
using forms::ControlSpec;
using win::IsClass;

namespace {

// The images of the component tree: an empty and a ticked box (state 0 and 1).
// comctl32 is bound at run time from the system folder (as for the control classes).
HIMAGELIST ComponentImages() {
    static HIMAGELIST list = []() -> HIMAGELIST {
        HMODULE comctl = LoadSystemLibrary("comctl32.dll");
        using Create = HIMAGELIST(WINAPI*)(int, int, UINT, int, int);
        using AddMasked = int(WINAPI*)(HIMAGELIST, HBITMAP, COLORREF);
        auto create = reinterpret_cast<Create>(
            reinterpret_cast<void*>(GetProcAddress(comctl, "ImageList_Create")));
        auto addMasked = reinterpret_cast<AddMasked>(
            reinterpret_cast<void*>(GetProcAddress(comctl, "ImageList_AddMasked")));
        if (!create || !addMasked) return nullptr;
        const int size = GetSystemMetrics(SM_CXSMICON);
        HIMAGELIST l = create(size, size, ILC_COLOR24 | ILC_MASK, 2, 0);
        HDC screen = GetDC(nullptr);
        for (int ticked = 0; ticked < 2; ++ticked) {
            HDC dc = CreateCompatibleDC(screen);
            HBITMAP bmp = CreateCompatibleBitmap(screen, size, size);
            HGDIOBJ old = SelectObject(dc, bmp);
            RECT r = {0, 0, size, size};
            FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
            InflateRect(&r, -2, -2);
            DrawFrameControl(dc, &r, DFC_BUTTON,
                             DFCS_BUTTONCHECK | DFCS_FLAT | (ticked ? DFCS_CHECKED : 0));
            SelectObject(dc, old);
            addMasked(l, bmp, RGB(255, 0, 255));
            DeleteObject(bmp);
            DeleteDC(dc);
        }
        ReleaseDC(nullptr, screen);
        return l;
    }();
    return list;
}

}  // namespace

// Every node's text of a tree expanded, in place: a later preparation finds the
// expanded texts (they have no templates).
void TDialogBinding::ExpandNodeTexts(HWND tree) {
    std::vector<HTREEITEM> pending;
    for (HTREEITEM n = TreeView_GetRoot(tree); n; n = TreeView_GetNextSibling(tree, n))
        pending.push_back(n);
    while (!pending.empty()) {
        HTREEITEM node = pending.back();
        pending.pop_back();
        const std::string text = win::TreeText(tree, node);
        std::string expanded = vars_.ExpandText(text);
        if (expanded != text) {
            TVITEMA item = {};
            item.mask = TVIF_TEXT;
            item.hItem = node;
            item.pszText = expanded.data();
            SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        }
        for (HTREEITEM n = TreeView_GetChild(tree, node); n; n = TreeView_GetNextSibling(tree, n))
            pending.push_back(n);
    }
}

// The component tree (Tag 1): the registry's tree, every node expanded, the
// first selected; node texts of other trees are expanded in place.
void TDialogBinding::PrepareComponentTree(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | TVS_SHOWSELALWAYS);
    if (c.tag != 1) {
        ExpandNodeTexts(w);
        return;
    }
    TreeView_SetImageList(w, ComponentImages(), TVSIL_NORMAL);
    TreeView_DeleteAllItems(w);
    std::vector<HTREEITEM> made;
    for (const TTreeNode& node : Components().TreeFill()) {
        std::string text = vars_.ExpandText(node.text);
        TVINSERTSTRUCTA insert = {};
        insert.hParent = node.parent < 0 ? TVI_ROOT : made[static_cast<size_t>(node.parent)];
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        insert.item.pszText = text.data();
        insert.item.iImage = insert.item.iSelectedImage = node.image;
        insert.item.lParam = static_cast<LPARAM>(node.data);
        made.push_back(reinterpret_cast<HTREEITEM>(
            SendMessageA(w, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert))));
    }
    for (HTREEITEM node : made) TreeView_Expand(w, node, TVE_EXPAND);
    if (!made.empty()) TreeView_SelectItem(w, made.front());
}

// The component menu of the host form on the selected node of a component tree:
// by mouse only when released on the node's icon, by the context-menu key at the
// bottom-right of the node's text; never for a locked component.
void TDialogBinding::ComponentMenu(TPoolTemplate& form, size_t index, bool byKey) {
    HWND tree = form.ControlWindow(index);
    TVHITTESTINFO hit = {};
    if (!byKey) {
        GetCursorPos(&hit.pt);
        ScreenToClient(tree, &hit.pt);
        TreeView_HitTest(tree, &hit);
        // The system tree reports the click before it selects the node pressed
        // on; the node under the button is selected first, as a press selects it.
        if (hit.hItem && (hit.flags & TVHT_ONITEMICON) && hit.hItem != TreeView_GetSelection(tree))
            TreeView_SelectItem(tree, hit.hItem);
    }
    HTREEITEM node = TreeView_GetSelection(tree);
    if (!node || !pool_.Popup()) return;
    TVITEMA item = {};
    item.mask = TVIF_PARAM;
    item.hItem = node;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    const size_t data = static_cast<size_t>(item.lParam);
    TComponentRegistry& registry = Components();
    if (data == 0 || data > registry.names.size() ||
        registry.IsLockedWithAncestors(registry.names[data - 1]))
        return;
    POINT at = {};
    if (byKey) {
        RECT r = {};
        if (!TreeView_GetItemRect(tree, node, &r, TRUE)) return;
        at = {r.right, r.bottom};
        ClientToScreen(tree, &at);
    } else {
        if (hit.hItem != node || !(hit.flags & TVHT_ONITEMICON)) return;
        GetCursorPos(&at);
    }
    pool_.Popup()->Open(form.Window(), tree, node, at, registry, [&] { RefreshSpaceTexts(form); });
    ApplyDialogRules(form);
}

// CheckListBox1ClickCheck (a tick changed; acts also while suppressed) and
// CheckListBox1Click (the selection changed).
void TDialogBinding::CheckListChanged(TPoolTemplate& form, size_t index, const NMLISTVIEW& change) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    if (!(change.uChanged & LVIF_STATE)) return;
    const bool tickChanged =
        ((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK) && change.uOldState != 0;
    const bool selected = (change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED);
    if (tickChanged && (c.tag == 1 || !c.hint.empty())) {
        std::vector<TCheckItem> items;
        const int n = ListView_GetItemCount(w);
        for (int i = 0; i < n; ++i) {
            char buf[1024] = {};
            ListView_GetItemText(w, i, 0, buf, sizeof buf);
            items.push_back({buf, ListView_GetCheckState(w, i) != 0});
        }
        if (c.tag == 1) {
            Components().CheckListReadBack(items);
            Suppress filling(filling_);  // the snapped-back ticks are no user change
            for (int i = 0; i < n; ++i)
                if ((ListView_GetCheckState(w, i) != 0) != items[static_cast<size_t>(i)].checked)
                    ListView_SetCheckState(w, i, items[static_cast<size_t>(i)].checked);
            RefreshSpaceTexts(form);
        } else {
            std::vector<std::string> ticked;
            for (const TCheckItem& item : items)
                if (item.checked) ticked.push_back(item.text);
            WriteHintValue(vars_, c.hint, JoinMarkedLines(ticked), "CheckListBox1ClickCheck");
        }
        ApplyDialogRules(form);
    } else if (selected && form.bound && !suppress_) {
        if (c.tag == 1) {
            char buf[1024] = {};
            ListView_GetItemText(w, change.iItem, 0, buf, sizeof buf);
            form.selectedComponent = buf;
            RefreshSpaceTexts(form);
        }
        ApplyDialogRules(form);
    }
}

// TreeView1Change: the node's text into the Hint variable; the component tree
// also makes the node's path the selected component.
void TDialogBinding::TreeChanged(TPoolTemplate& form, size_t index, HTREEITEM node) {
    if (!node) return;
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    WriteHintValue(vars_, c.hint, win::TreeText(w, node), "TreeView1Change");
    if (c.tag == 1) {
        std::string path;
        for (HTREEITEM n = node; n; n = TreeView_GetParent(w, n))
            path = win::TreeText(w, n) + (path.empty() ? "" : "\\" + path);
        form.selectedComponent = path;
        RefreshSpaceTexts(form);
    }
    ApplyDialogRules(form);
}

}  // namespace qv
