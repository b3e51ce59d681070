#include "ShellControls.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>
#include <vector>

namespace qv::win {

namespace {

const char* const kShellTreeProp = "QvShellTree";

// A shell folder object, released when it goes.
class Folder {
  public:
    Folder() = default;
    explicit Folder(IShellFolder* f) : f_(f) {}
    Folder(Folder&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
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
    SHGetDesktopFolder(&desktop);
    return Folder(desktop);
}

// The folder of an absolute item list (the desktop for the empty list).
Folder BindFolder(LPCITEMIDLIST absolute) {
    Folder desktop = Desktop();
    if (!desktop || !absolute || absolute->mkid.cb == 0) return desktop;
    IShellFolder* f = nullptr;
    desktop->BindToObject(absolute, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&f));
    return Folder(f);
}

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
    bool hasFolders;
};

// The items of a folder (folders only, or folders and files), each with its
// absolute item list.
std::vector<Item> ItemsOf(LPCITEMIDLIST folderList, bool foldersOnly) {
    std::vector<Item> items;
    Folder folder = BindFolder(folderList);
    if (!folder) return items;
    IEnumIDList* e = nullptr;
    const SHCONTF what = SHCONTF_FOLDERS | (foldersOnly ? 0 : SHCONTF_NONFOLDERS);
    if (folder->EnumObjects(nullptr, what, &e) != S_OK || !e) return items;
    LPITEMIDLIST child = nullptr;
    ULONG got = 0;
    while (e->Next(1, &child, &got) == S_OK && got == 1) {
        SFGAOF attributes = SFGAO_HASSUBFOLDER | SFGAO_FOLDER;
        LPCITEMIDLIST one = child;
        folder->GetAttributesOf(1, &one, &attributes);
        items.push_back({ILCombine(folderList, child), DisplayName(folder, child, SHGDN_INFOLDER),
                         (attributes & SFGAO_HASSUBFOLDER) != 0});
        CoTaskMemFree(child);
    }
    e->Release();
    return items;
}

int IconOf(LPCITEMIDLIST absolute, HIMAGELIST* list) {
    SHFILEINFOA info = {};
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
    insert.item.cChildren = hasFolders ? 1 : 0;
    insert.item.iImage = insert.item.iSelectedImage = IconOf(absolute, nullptr);
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

// A folder's own folders, read once, the first time the folder opens.
void ExpandTreeItem(HWND tree, HTREEITEM item, LPCITEMIDLIST absolute) {
    if (SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))) return;
    std::vector<Item> folders = ItemsOf(absolute, true);
    for (Item& f : folders) InsertTreeItem(tree, item, f.absolute, f.name, f.hasFolders);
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
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop))) return;
    HIMAGELIST icons = nullptr;
    IconOf(desktop, &icons);
    if (icons) SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(icons));
    Folder root = Desktop();
    const std::string name = root ? DisplayName(root, desktop, SHGDN_NORMAL) : std::string();
    HTREEITEM top = InsertTreeItem(tree, TVI_ROOT, desktop, name.empty() ? "Desktop" : name, true);
    ExpandTreeItem(tree, top, desktop);
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
}

void FillShellList(HWND list) {
    // The system's image list is shared: the list view must not destroy it.
    SetWindowLongA(list, GWL_STYLE, GetWindowLongA(list, GWL_STYLE) | LVS_SHAREIMAGELISTS);
    LPITEMIDLIST desktop = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop))) return;
    HIMAGELIST icons = nullptr;
    IconOf(desktop, &icons);
    if (icons) SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons));
    int n = 0;
    for (Item& item : ItemsOf(desktop, false)) {
        LVITEMA it = {};
        it.mask = LVIF_TEXT | LVIF_IMAGE;
        it.iItem = n++;
        it.pszText = const_cast<char*>(item.name.c_str());
        it.iImage = IconOf(item.absolute, nullptr);
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
        CoTaskMemFree(item.absolute);
    }
    CoTaskMemFree(desktop);
}

void FillShellCombo(HWND combo) {
    LPITEMIDLIST desktop = nullptr, computer = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop))) return;
    Folder root = Desktop();
    const std::string name = root ? DisplayName(root, desktop, SHGDN_NORMAL) : std::string();
    SendMessageA(combo, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(name.empty() ? "Desktop" : name.c_str()));
    CoTaskMemFree(desktop);
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer))) {
        for (Item& drive : ItemsOf(computer, true)) {
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(drive.name.c_str()));
            CoTaskMemFree(drive.absolute);
        }
        CoTaskMemFree(computer);
    }
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

bool ShellTreeNotify(const NMHDR& n, LRESULT& result) {
    if (!GetPropA(n.hwndFrom, kShellTreeProp)) return false;
    const auto& tv = reinterpret_cast<const NMTREEVIEWA&>(n);
    result = 0;
    if (n.code == TVN_ITEMEXPANDINGA || n.code == TVN_ITEMEXPANDINGW) {
        if (tv.action & TVE_EXPAND)
            ExpandTreeItem(n.hwndFrom, tv.itemNew.hItem,
                           reinterpret_cast<LPCITEMIDLIST>(tv.itemNew.lParam));
        return true;
    }
    if (n.code == TVN_DELETEITEMA || n.code == TVN_DELETEITEMW) {
        CoTaskMemFree(reinterpret_cast<void*>(tv.itemOld.lParam));
        return true;
    }
    return false;
}

}  // namespace qv::win
