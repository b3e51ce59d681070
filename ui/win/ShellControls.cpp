/*
 * Fills a tree view, a list view and a combo box from the shell namespace through the desktop's
 * IShellFolder, and moves each of them to a given folder. Tree and list items keep an absolute
 * item list in their lParam. The window properties set by FillShellTree and FillShellList let
 * ShellTreeNotify recognise those controls, free each list when its item is deleted, and read a
 * tree folder's subfolders when it expands. Combo entries instead point to path strings kept for
 * the whole run. The fill functions set the controls up before the Show and path functions read or
 * move them.
 */
#include "ShellControls.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <set>
#include <string>
#include <vector>

#include "BindingValues.h"
#include "PathText.h"
#include "ShellFolder.h"
#include "TextUtil.h"
#include "WideFiles.h"

namespace qv::win {

namespace {

// These properties mark the controls whose item lParams are item lists, so ShellTreeNotify frees
// them only for these controls.
const char* const kShellTreeProp = "QvShellTree";
const char* const kShellListProp = "QvShellList";

// A shell folder object, released when it goes.
class Folder {
  public:
    Folder() = default;
    explicit Folder(IShellFolder* f) : f_(f) {}
    Folder(Folder&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
    // A swap, so the folder this object held is released later, when the moved-from object goes.
    Folder& operator=(Folder&& o) noexcept {
        std::swap(f_, o.f_);
        return *this;
    }
    ~Folder() {
        if (f_) f_->Release();
    }
    IShellFolder* operator->() const { return f_; }
    explicit operator bool() const { return f_ != nullptr; }

  private:
    IShellFolder* f_ = nullptr;
};

Folder Desktop() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellFolder* desktop = nullptr;
    // If this fails, desktop stays nullptr and the Folder tests false; every caller checks it
    // before use.
    SHGetDesktopFolder(&desktop);
    return Folder(desktop);
}

// The folder of an absolute item list (the desktop for the empty list).
Folder BindFolder(LPCITEMIDLIST absolute) {
    Folder desktop = Desktop();
    // A null list, or one whose first id has zero bytes, is the desktop itself. BindToObject is
    // only used for items below it.
    if (!desktop || !absolute || absolute->mkid.cb == 0) return desktop;
    IShellFolder* f = nullptr;
    // On failure f stays nullptr, so the returned Folder tests false.
    desktop->BindToObject(absolute, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&f));
    return Folder(f);
}

// Returns an empty string when the shell gives no name or it cannot be copied; the name is cut to
// MAX_PATH bytes.
std::string DisplayName(const Folder& parent, LPCITEMIDLIST child, SHGDNF how) {
    STRRET ret = {};
    char name[MAX_PATH] = {};
    if (FAILED(parent->GetDisplayNameOf(child, how, &ret)) ||
        FAILED(StrRetToBufA(&ret, child, name, sizeof name)))
        return std::string();
    return name;
}

struct Item {
    LPITEMIDLIST absolute;  // owned by the caller once returned
    std::string name;
    // Comes from SFGAO_HASSUBFOLDER and decides whether a tree item gets an expand button.
    bool hasFolders;
};

// The items of a folder (folders only, or folders and files), each with its
// absolute item list.
std::vector<Item> ItemsOf(LPCITEMIDLIST folderList, bool foldersOnly) {
    std::vector<Item> items;
    Folder folder = BindFolder(folderList);
    if (!folder) return items;
    IEnumIDList* e = nullptr;
    // Folders are always listed; files are added only when foldersOnly is false.
    const SHCONTF what = SHCONTF_FOLDERS | (foldersOnly ? 0 : SHCONTF_NONFOLDERS);
    // Anything but S_OK, including an S_FALSE result with no enumerator, is treated as an empty
    // folder.
    if (folder->EnumObjects(nullptr, what, &e) != S_OK || !e) return items;
    LPITEMIDLIST child = nullptr;
    ULONG got = 0;
    while (e->Next(1, &child, &got) == S_OK && got == 1) {
        // The mask is both the query and the answer. If GetAttributesOf fails, the requested bits
        // stay set and the item counts as having folders.
        SFGAOF attributes = SFGAO_HASSUBFOLDER | SFGAO_FOLDER;
        LPCITEMIDLIST one = child;
        folder->GetAttributesOf(1, &one, &attributes);
        // ILCombine makes a new absolute list that the caller owns; the relative child from the
        // enumerator is freed just below.
        items.push_back({ILCombine(folderList, child), DisplayName(folder, child, SHGDN_INFOLDER),
                         (attributes & SFGAO_HASSUBFOLDER) != 0});
        CoTaskMemFree(child);
    }
    e->Release();
    return items;
}

std::string PathOf(LPCITEMIDLIST absolute) {
    char path[MAX_PATH] = {};
    // Items outside the file system, and a null list, give an empty string.
    if (!absolute || !SHGetPathFromIDListA(absolute, path)) return std::string();
    return path;
}

// The absolute item list of an existing folder (nullptr for anything else);
// the caller frees it.
LPITEMIDLIST FolderItems(const std::string& folder) {
    if (folder.empty() || !FolderExists(folder)) return nullptr;
    Folder desktop = Desktop();
    if (!desktop) return nullptr;
    // The ANSI path is widened for ParseDisplayName. The first call measures the length,
    // terminator included.
    std::wstring wide(
        static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    LPITEMIDLIST list = nullptr;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, wide.data(), nullptr, &list, nullptr)))
        return nullptr;
    return list;
}

LPCITEMIDLIST NextId(LPCITEMIDLIST l) {
    // Steps over one id by its own byte count. An id of zero bytes ends the list.
    return reinterpret_cast<LPCITEMIDLIST>(reinterpret_cast<const BYTE*>(l) + l->mkid.cb);
}

// Whether the item list a is the list b or a folder above it (the desktop's
// comparison of the first ids of b).
bool IsSelfOrParent(LPCITEMIDLIST a, LPCITEMIDLIST b, bool& same) {
    size_t bytes = 0, ids = 0, idsOfB = 0;
    for (LPCITEMIDLIST i = a; i && i->mkid.cb; i = NextId(i)) ++ids;
    LPCITEMIDLIST i = b;
    for (; i && i->mkid.cb && idsOfB < ids; i = NextId(i), ++idsOfB) bytes += i->mkid.cb;
    // b has fewer ids than a, so it cannot lie at or below a.
    if (idsOfB < ids) return false;
    // same is true when b ends right where a's id count ends.
    same = !i || i->mkid.cb == 0;
    std::vector<BYTE> head(reinterpret_cast<const BYTE*>(b),
                           reinterpret_cast<const BYTE*>(b) + bytes);
    // Adds the two zero bytes that end an item list.
    head.resize(bytes + 2, 0);
    Folder desktop = Desktop();
    const HRESULT hr =
        desktop ? desktop->CompareIDs(0, a, reinterpret_cast<LPCITEMIDLIST>(head.data())) : E_FAIL;
    // CompareIDs returns the order in the low word as a signed value; 0 means the two lists are
    // equal.
    return SUCCEEDED(hr) && static_cast<short>(HRESULT_CODE(hr)) == 0;
}

// Paths that combo entries point to; kept for the run (a few drives and folders).
const char* Interned(const std::string& path) {
    static std::set<std::string> paths;
    return paths.insert(path).first->c_str();
}

// The lParam of a tree item (given as an HTREEITEM) or of a list item (given as an index), or 0
// when the control cannot return it.
LPARAM ItemParam(HWND w, bool tree, LPARAM item) {
    if (tree) {
        TVITEMA it = {};
        it.mask = TVIF_PARAM | TVIF_HANDLE;
        it.hItem = reinterpret_cast<HTREEITEM>(item);
        return SendMessageA(w, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)) ? it.lParam : 0;
    }
    LVITEMA it = {};
    it.mask = LVIF_PARAM;
    it.iItem = static_cast<int>(item);
    return SendMessageA(w, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)) ? it.lParam : 0;
}

int IconOf(LPCITEMIDLIST absolute, HIMAGELIST* list) {
    SHFILEINFOA info = {};
    // SHGFI_SYSICONINDEX makes the call return the system's small image list, and the icon's index
    // in it is placed in info.iIcon.
    const DWORD_PTR images =
        SHGetFileInfoA(reinterpret_cast<LPCSTR>(absolute), 0, &info, sizeof info,
                       SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    if (list) *list = reinterpret_cast<HIMAGELIST>(images);
    return images ? info.iIcon : -1;
}

HTREEITEM InsertTreeItem(HWND tree, HTREEITEM parent, LPITEMIDLIST absolute,
                         const std::string& name, bool hasFolders) {
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<char*>(name.c_str());
    insert.item.lParam = reinterpret_cast<LPARAM>(absolute);
    // cChildren 1 shows an expand button before the children are read. ExpandTreeItem clears it
    // when there are none.
    insert.item.cChildren = hasFolders ? 1 : 0;
    insert.item.iImage = insert.item.iSelectedImage = IconOf(absolute, nullptr);
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

// A folder's own folders, read once, the first time the folder opens.
void ExpandTreeItem(HWND tree, HTREEITEM item, LPCITEMIDLIST absolute) {
    // An item that already has a child has been read, so later expansions add nothing twice.
    if (SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))) return;
    std::vector<Item> folders = ItemsOf(absolute, true);
    // Each inserted item owns its absolute list, which is freed on TVN_DELETEITEM.
    for (Item& f : folders) InsertTreeItem(tree, item, f.absolute, f.name, f.hasFolders);
    // No subfolders: cChildren goes to 0, which removes the expand button.
    if (folders.empty()) {
        TVITEMA none = {};
        none.mask = TVIF_CHILDREN | TVIF_HANDLE;
        none.hItem = item;
        SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&none));
    }
}

}  // namespace

void FillShellTree(HWND tree) {
    SetPropA(tree, kShellTreeProp, reinterpret_cast<HANDLE>(1));
    LPITEMIDLIST desktop = nullptr;
    // The desktop list is not freed here because the root item takes it as its lParam.
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop))) return;
    HIMAGELIST icons = nullptr;
    // Only the image list handle is wanted; the desktop's icon index is ignored.
    IconOf(desktop, &icons);
    if (icons) SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(icons));
    Folder root = Desktop();
    const std::string name = root ? DisplayName(root, desktop, SHGDN_NORMAL) : std::string();
    HTREEITEM top = InsertTreeItem(tree, TVI_ROOT, desktop, name.empty() ? "Desktop" : name, true);
    // The root's folders are read before TVM_EXPAND. The expanding notification then finds a child
    // and reads nothing again.
    ExpandTreeItem(tree, top, desktop);
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
}

// A shell list's items: each holds its absolute item list, freed with it.
void FillListWith(HWND list, LPCITEMIDLIST folder) {
    // The old items go first; their lists are freed when ShellTreeNotify handles their
    // LVN_DELETEITEM.
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    int n = 0;
    for (Item& item : ItemsOf(folder, false)) {
        LVITEMA it = {};
        it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        it.iItem = n++;
        it.pszText = const_cast<char*>(item.name.c_str());
        it.iImage = IconOf(item.absolute, nullptr);
        it.lParam = reinterpret_cast<LPARAM>(item.absolute);
        // A failed insert returns -1, and no item owns the list, so it is freed here.
        if (SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)) < 0)
            CoTaskMemFree(item.absolute);
    }
    // ShellListFolder reads this text back as the folder shown.
    SetWindowTextA(list, qv::WithBackslash(PathOf(folder)).c_str());  // the folder it shows
}

void FillShellList(HWND list) {
    SetPropA(list, kShellListProp, reinterpret_cast<HANDLE>(1));
    // The system's image list is shared: the list view must not destroy it.
    SetWindowLongA(list, GWL_STYLE, GetWindowLongA(list, GWL_STYLE) | LVS_SHAREIMAGELISTS);
    LPITEMIDLIST desktop = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop))) return;
    HIMAGELIST icons = nullptr;
    IconOf(desktop, &icons);
    if (icons) SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons));
    FillListWith(list, desktop);
    // The items hold their own combined lists, so the desktop list used to build them is freed.
    CoTaskMemFree(desktop);
}

// Entries are the desktop and then the drives; each entry's data points to its interned path,
// which ShellComboPath returns.
void FillShellCombo(HWND combo) {
    LPITEMIDLIST desktop = nullptr, computer = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop))) return;
    Folder root = Desktop();
    const std::string name = root ? DisplayName(root, desktop, SHGDN_NORMAL) : std::string();
    const auto add = [combo](const std::string& text, const std::string& path) {
        const LRESULT at =
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at),
                     reinterpret_cast<LPARAM>(Interned(path)));
    };
    add(name.empty() ? "Desktop" : name, qv::WithBackslash(PathOf(desktop)));
    CoTaskMemFree(desktop);
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer))) {
        for (Item& drive : ItemsOf(computer, true)) {
            add(drive.name, qv::WithBackslash(PathOf(drive.absolute)));
            // The combo keeps only the path, so each drive's item list is freed at once.
            CoTaskMemFree(drive.absolute);
        }
        CoTaskMemFree(computer);
    }
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

// Walks down from the root. At each level it steps through siblings until one is the target or
// lies above it, and for the latter it opens the node and moves to its first child. If no sibling
// matches, the walk ends with false.
bool ShowShellTreeFolder(HWND tree, const std::string& folder) {
    LPITEMIDLIST target = FolderItems(folder);
    if (!target) return false;
    bool shown = false;
    HTREEITEM node = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    while (node && !shown) {
        bool same = false;
        if (!IsSelfOrParent(reinterpret_cast<LPCITEMIDLIST>(
                                ItemParam(tree, true, reinterpret_cast<LPARAM>(node))),
                            target, same)) {
            node = reinterpret_cast<HTREEITEM>(
                SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(node)));
            continue;
        }
        if (same) {
            SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node));
            SendMessageA(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(node));
            shown = true;
            break;
        }
        // A folder above the target: opened, and its folders searched next.
        ExpandTreeItem(
            tree, node,
            reinterpret_cast<LPCITEMIDLIST>(ItemParam(tree, true, reinterpret_cast<LPARAM>(node))));
        // This expansion sends TVN_ITEMEXPANDING, but ExpandTreeItem finds the children just added
        // and reads nothing more.
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node));
        node = reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(node)));
    }
    // Freed on every path, because the tree's items own their own lists.
    CoTaskMemFree(target);
    return shown;
}

bool ShowShellListFolder(HWND list, const std::string& folder) {
    LPITEMIDLIST target = FolderItems(folder);
    if (!target) return false;
    FillListWith(list, target);
    CoTaskMemFree(target);
    return true;
}

namespace {

std::string ComboEntryPath(HWND combo, int i) {
    const LRESULT data = SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    // Empty when the entry has no data or the index is invalid.
    return data && data != CB_ERR ? reinterpret_cast<const char*>(data) : std::string();
}

}  // namespace

// The combo's fixed entries are the desktop (the first) and the drives; a folder
// shown in it brings the folders from its drive down, indented below the drive.
bool ShowShellComboFolder(HWND combo, const std::string& folder) {
    if (folder.empty() || !FolderExists(folder)) return false;
    // With the trailing backslash, a drive's root is its first 3 characters and the path can match
    // stored entries exactly.
    const std::string path = qv::WithBackslash(folder);
    // The folders of the path shown before go.
    for (int i = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0)) - 1; i > 0; --i)
        if (ComboEntryPath(combo, i).size() > 3)
            SendMessageA(combo, CB_DELETESTRING, static_cast<WPARAM>(i), 0);
    // The count after the folder entries above have been removed.
    const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    int at = -1, drive = -1;
    // Looks for an exact entry, and meanwhile notes the drive entry whose 3-character root starts
    // the path. For example, "D:\" is the drive for "D:\Data\Logs\".
    for (int i = 0; i < count && at < 0; ++i) {
        const std::string entry = ComboEntryPath(combo, i);
        if (SameTextAscii(entry, path))
            at = i;
        else if (entry.size() == 3 && SameTextAscii(entry, std::string_view(path).substr(0, 3)))
            drive = i;
    }
    if (at < 0) {
        // Each level below the drive (all of them at the end without one).
        const std::vector<std::string> levels = FolderLevels(path);
        // New levels go right after the drive entry, or at the end of the list when there is none.
        int next = drive < 0 ? count : drive + 1;
        for (size_t i = drive < 0 ? 0 : 1; i < levels.size(); ++i) {
            // The name is the part a level adds to the previous one, without its trailing
            // backslash. For example, "D:\Data\" to "D:\Data\Logs\" gives "Logs\", then "Logs".
            std::string name = i == 0 ? levels[i] : levels[i].substr(levels[i - 1].size());
            if (i > 0) name.pop_back();
            // Two spaces of indent per level below the drive.
            const std::string text = std::string(2 * i, ' ') + name;
            at = static_cast<int>(SendMessageA(combo, CB_INSERTSTRING, static_cast<WPARAM>(next),
                                               reinterpret_cast<LPARAM>(text.c_str())));
            SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at),
                         reinterpret_cast<LPARAM>(Interned(levels[i])));
            // Each following level goes right under the one just inserted.
            next = at + 1;
        }
        // at stays negative when no level was inserted or CB_INSERTSTRING returned CB_ERR.
        if (at < 0) return false;
    }
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    return true;
}

std::string ShellTreePath(HWND tree, HTREEITEM node) {
    // A null node gives an empty string; otherwise the node's item list becomes a path with a
    // backslash.
    return node ? qv::WithBackslash(PathOf(reinterpret_cast<LPCITEMIDLIST>(
                      ItemParam(tree, true, reinterpret_cast<LPARAM>(node)))))
                : std::string();
}

std::string ShellListItemPath(HWND list, int item) {
    // A negative index, as for no selection, gives an empty string.
    return item < 0 ? std::string()
                    : PathOf(reinterpret_cast<LPCITEMIDLIST>(ItemParam(list, false, item)));
}

std::string ShellListFolder(HWND list) {
    char path[MAX_PATH] = {};
    // The folder text that FillListWith stored as the list's window text.
    GetWindowTextA(list, path, sizeof path);
    return path;
}

std::string ShellComboPath(HWND combo) {
    const LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // No selection gives CB_ERR, which is negative, so the result is empty.
    if (sel < 0) return std::string();
    const LRESULT data = SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
    return data && data != CB_ERR ? reinterpret_cast<const char*>(data) : std::string();
}

// Both ANSI and wide codes are accepted for the tree. A result of 0 to an expanding notification
// lets the expansion go ahead.
bool ShellTreeNotify(const NMHDR& n, LRESULT& result) {
    // A shell list's deleted item frees the absolute list it held.
    if (GetPropA(n.hwndFrom, kShellListProp) && n.code == LVN_DELETEITEM) {
        CoTaskMemFree(reinterpret_cast<void*>(reinterpret_cast<const NMLISTVIEW&>(n).lParam));
        result = 0;
        return true;
    }
    if (!GetPropA(n.hwndFrom, kShellTreeProp)) return false;
    const auto& tv = reinterpret_cast<const NMTREEVIEWA&>(n);
    result = 0;
    if (n.code == TVN_ITEMEXPANDINGA || n.code == TVN_ITEMEXPANDINGW) {
        // Collapsing reads nothing; only expansion loads the folder's subfolders.
        if (tv.action & TVE_EXPAND)
            ExpandTreeItem(n.hwndFrom, tv.itemNew.hItem,
                           reinterpret_cast<LPCITEMIDLIST>(tv.itemNew.lParam));
        return true;
    }
    if (n.code == TVN_DELETEITEMA || n.code == TVN_DELETEITEMW) {
        CoTaskMemFree(reinterpret_cast<void*>(tv.itemOld.lParam));
        return true;
    }
    // Other tree notifications are left to the caller, although result has already been set to 0.
    return false;
}

}  // namespace qv::win
