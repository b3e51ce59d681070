// Drives a dialog of a running engine as a user would, and checks it against its
// dialog file:
//   dialog_driver PAGE.dfm [--set NAME=value]... [--want CONTROL.PROP=value]...
//                 [--no-tab-walk] [STEP]... [--press CAPTION [--confirm]]
//                 [--handshake FOLDER] [--wait SECONDS]
//   dialog_driver --message
// It finds the engine's visible dialog whose controls are those of the file,
// checks every control's window class, text, parent, position and size (--want
// replaces what the file says where the binding shows a variable: Text, Enabled,
// Checked; "^=" compares the beginning of the text, "$=" its end, "*=" looks for
// a part of it, "!=" for a part it must not hold), tabs through the controls and
// compares the focus with the file's tab order, runs the steps in their order, then
// presses the button with the caption (--confirm answers Yes to the cancel
// question). Steps:
//   --type CONTROL=TEXT   replaces an edit's text, typed character by character
//   --keys TEXT           types the characters where the focus is, each as a
//                         character and its key release (the focus may move on)
//   --click CONTROL       clicks a button, check box or radio button
//   --scroll CONTROL      drags the vertical scroll bar to the end
//   --key KEY[*N]         a key (TAB, SPACE, ENTER, ESCAPE, UP, DOWN, HOME, END,
//                         PGDN, PGUP, APPS: the menu key, F4) pressed in the control
//                         that has the focus
//   --expect CONTROL.PROP=VALUE   waits up to 5 s for a property: Text, Enabled,
//                         Checked, Checked#N (item N of a check list), Items (of a
//                         list or combo box, joined by "|"), Position,
//                         Marquee, Focused; of a tree: Selected (the selected
//                         node's text), Ticked:NODE (the node shows its ticked box)
//   --node TREE=NODE      clicks the label of the tree's node with that text
//   --node-icon TREE=NODE clicks the node's icon (its box)
//   --menu KEYS           waits for the engine's pop-up menu, presses the keys (a
//                         comma list of key names or single letters) and waits for
//                         the menu to close
//   --menu-click FIRST|LAST  clicks the first or the last item of the engine's
//                         pop-up menu and waits for the menu to close
//   --no-menu             checks that no pop-up menu opened
//   --menu-open           waits for the engine's pop-up menu to open
//   --photo NAME          with --handshake: FOLDER\NAME.ready, then waits for
//                         FOLDER\NAME.shot (the host photographs the screen)
// With --handshake it writes FOLDER\PAGE.ready after the steps and waits for
// FOLDER\PAGE.shot (the host takes a screenshot between).
// --message prints the texts of the engine's message box and presses its button.
// Exit code 0: all checks passed; 1: a check failed; 2: no dialog or bad usage.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ControlTable.h"
#include "FormStream.h"

using namespace qv::forms;

namespace {

constexpr int kFirstControlId = 100;

struct Control {
    const FormObject* object;
    int parent;  // index, -1 for the form
};

int failures = 0;
std::vector<std::string>* held = nullptr;  // failures kept back while a check is retried

void Fail(const std::string& what) {
    if (held) {
        held->push_back(what);
        return;
    }
    std::printf("FAIL %s\n", what.c_str());
    ++failures;
}

int64_t Int(const FormObject& o, const char* name, int64_t fallback) {
    const FormProperty* p = o.FindProperty(name);
    return p ? p->value.integer : fallback;
}

bool Bool(const FormObject& o, const char* name, bool fallback) {
    const FormProperty* p = o.FindProperty(name);
    if (!p) return fallback;
    return p->value.type == ValueType::True;
}

std::string Text(const FormObject& o, const char* name) {
    const FormProperty* p = o.FindProperty(name);
    return p ? p->value.bytes : std::string();
}

void Flatten(const FormObject& obj, int parent, std::vector<Control>& out) {
    for (const FormObject& child : obj.children) {
        out.push_back({&child, parent});
        Flatten(child, static_cast<int>(out.size()) - 1, out);
    }
}

std::string Expand(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
        const std::string ref = "$" + name + "$";
        for (size_t at = text.find(ref); at != std::string::npos;
             at = text.find(ref, at + value.size()))
            text.replace(at, ref.size(), value);
    }
    return text;
}

std::string WindowText(HWND w) {
    const int n = static_cast<int>(SendMessageA(w, WM_GETTEXTLENGTH, 0, 0));
    std::string s(static_cast<size_t>(n) + 1, '\0');
    SendMessageA(w, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
}

std::string ClassOf(HWND w) {
    char name[128] = {};
    GetClassNameA(w, name, sizeof name);
    return name;
}

// The dialog's control windows by identifier; windows that controls make for
// themselves (the edit of a combo box, the header of a list) are left out.
std::map<int, HWND> ChildrenById(HWND dialog, size_t count) {
    std::vector<HWND> all;
    EnumChildWindows(
        dialog,
        +[](HWND w, LPARAM lp) __attribute__((stdcall))->BOOL {
            reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    std::map<int, HWND> byId;
    for (HWND w : all) {
        const int id = GetDlgCtrlID(w);
        if (id < kFirstControlId || id >= kFirstControlId + static_cast<int>(count) ||
            byId.count(id))
            continue;
        HWND parent = GetParent(w);
        const int parentId = parent == dialog ? 0 : GetDlgCtrlID(parent);
        if (parent == dialog || (parentId >= kFirstControlId && byId.count(parentId))) byId[id] = w;
    }
    return byId;
}

// The visible engine dialog whose windows have the file's classes in file order.
HWND FindDialog(const std::vector<Control>& controls) {
    struct Search {
        const std::vector<Control>* controls;
        HWND found = nullptr;
    } search{&controls};
    EnumWindows(
        +[](HWND w, LPARAM lp) __attribute__((stdcall))->BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            if (!IsWindowVisible(w) || ClassOf(w) != "TPoolTemplate") return TRUE;
            const std::map<int, HWND> byId = ChildrenById(w, s->controls->size());
            if (byId.size() != s->controls->size()) return TRUE;
            for (size_t i = 0; i < s->controls->size(); ++i) {
                auto it = byId.find(kFirstControlId + static_cast<int>(i));
                const ControlClass* cls = FindControlClass((*s->controls)[i].object->className);
                if (it == byId.end() || !cls ||
                    lstrcmpiA(ClassOf(it->second).c_str(), std::string(cls->windowClass).c_str()) !=
                        0)
                    return TRUE;
            }
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool HasText(ControlKind k) {
    switch (k) {
        case ControlKind::Label:
        case ControlKind::Button:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
        case ControlKind::GroupBox:
        case ControlKind::Edit:
        case ControlKind::Memo:
            return true;
        default:
            return false;
    }
}

// The button type a button-class control must have.
LONG ButtonType(const FormObject& o, ControlKind k) {
    switch (k) {
        case ControlKind::CheckBox:
            return BS_AUTOCHECKBOX;
        case ControlKind::RadioButton:
            return BS_AUTORADIOBUTTON;
        case ControlKind::GroupBox:
            return BS_GROUPBOX;
        default:
            return Bool(o, "Default", false) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    }
}

// What --want says a control shows instead of its file's value: property -> value
// ("^" first: the beginning of the text).
std::map<std::string, std::map<std::string, std::string>> wants;

const std::string* Want(const FormObject& o, const char* property) {
    auto c = wants.find(o.name);
    if (c == wants.end()) return nullptr;
    auto p = c->second.find(property);
    return p == c->second.end() ? nullptr : &p->second;
}

bool WantBool(const FormObject& o, const char* property, bool fileValue) {
    const std::string* w = Want(o, property);
    return w ? *w == "True" : fileValue;
}

// "^text": begins with the text; "$text": ends with it; "*text": holds it;
// "!text": does not hold it.
bool TextMatches(const std::string& got, const std::string& want) {
    if (!want.empty() && want[0] == '^') return got.rfind(want.substr(1), 0) == 0;
    if (!want.empty() && want[0] == '*') return got.find(want.substr(1)) != std::string::npos;
    if (!want.empty() && want[0] == '!') return got.find(want.substr(1)) == std::string::npos;
    if (!want.empty() && want[0] == '$')
        return got.size() >= want.size() - 1 &&
               got.compare(got.size() - (want.size() - 1), want.size() - 1, want.substr(1)) == 0;
    return got == want;
}

// CONTROL.PROP=VALUE, CONTROL.PROP^=BEGINNING, CONTROL.PROP$=END, CONTROL.PROP*=PART or
// CONTROL.PROP!=ABSENT PART:
// control, property and the value as TextMatches takes it; false when malformed.
bool SplitClause(const std::string& clause, std::string& control, std::string& property,
                 std::string& value) {
    const size_t dot = clause.find('.'), eq = clause.find('=', dot);
    if (dot == std::string::npos || eq == std::string::npos) return false;
    const char op = clause[eq - 1];
    const bool marked = op == '^' || op == '$' || op == '*' || op == '!';
    control = clause.substr(0, dot);
    property = clause.substr(dot + 1, eq - dot - 1 - (marked ? 1 : 0));
    value = (marked ? std::string(1, op) : "") + clause.substr(eq + 1);
    return true;
}

void CheckControls(HWND dialog, const std::vector<Control>& controls,
                   const std::map<std::string, std::string>& values) {
    const std::map<int, HWND> byId = ChildrenById(dialog, controls.size());
    for (size_t i = 0; i < controls.size(); ++i) {
        const FormObject& o = *controls[i].object;
        const std::string who = o.name + " (" + o.className + ")";
        HWND w = byId.at(kFirstControlId + static_cast<int>(i));
        const ControlKind kind = FindControlClass(o.className)->kind;
        HWND expectedParent =
            controls[i].parent < 0 ? dialog : byId.at(kFirstControlId + controls[i].parent);
        if (GetParent(w) != expectedParent) Fail(who + ": wrong parent window");
        RECT r;
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
        const bool inTabs =
            controls[i].parent >= 0 &&
            controls[static_cast<size_t>(controls[i].parent)].object->className == "TPageControl";
        if (!inTabs) {
            const int64_t want[4] = {Int(o, "Left", 0), Int(o, "Top", 0), Int(o, "Width", 0),
                                     Int(o, "Height", 0)};
            const int64_t got[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
            const char* names[4] = {"Left", "Top", "Width", "Height"};
            // A combo box's window also holds its drop-down list.
            const int checked = kind == ControlKind::ComboBox || kind == ControlKind::DriveCombo ||
                                        kind == ControlKind::ShellCombo
                                    ? 3
                                    : 4;
            for (int k = 0; k < checked; ++k)
                if (want[k] != got[k])
                    Fail(who + ": " + names[k] + " " + std::to_string(got[k]) + ", file says " +
                         std::to_string(want[k]));
        }
        if (HasText(kind)) {
            std::string want = o.FindProperty("Caption") ? Text(o, "Caption") : Text(o, "Text");
            if (kind == ControlKind::Memo) {
                want.clear();
                if (const FormProperty* lines = o.FindProperty("Lines.Strings"))
                    for (size_t n = 0; n < lines->value.list.size(); ++n)
                        want += (n ? "\r\n" : "") + lines->value.list[n].bytes;
            }
            want = Expand(want, values);
            if (const std::string* w2 = Want(o, "Text")) want = *w2;
            const std::string got = WindowText(w);
            if (!TextMatches(got, want))
                Fail(who + ": text \"" + got + "\", expected \"" + want + "\"");
        } else if (const std::string* w2 = Want(o, "Text")) {
            if (!TextMatches(WindowText(w), *w2))
                Fail(who + ": text \"" + WindowText(w) + "\", expected \"" + *w2 + "\"");
        }
        const LONG style = GetWindowLongA(w, GWL_STYLE);
        // A page shown again keeps the default where the focus left it: --want
        // NAME.Default=any accepts either push button type.
        const std::string* anyDefault = Want(o, "Default");
        const bool pushAny =
            anyDefault && *anyDefault == "any" && kind == ControlKind::Button &&
            ((style & BS_TYPEMASK) == BS_PUSHBUTTON || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        if (ClassOf(w) == "Button" && !pushAny && (style & BS_TYPEMASK) != ButtonType(o, kind))
            Fail(who + ": wrong button type " + std::to_string(style & BS_TYPEMASK));
        // Of a page control's pages only the first is shown.
        bool shown = Bool(o, "Visible", true);
        if (inTabs)
            for (size_t sheet = 0; sheet < i; ++sheet)
                if (controls[sheet].parent == controls[i].parent) shown = false;
        if (((style & WS_VISIBLE) != 0) != shown) Fail(who + ": wrong visibility");
        if (((style & WS_DISABLED) == 0) != WantBool(o, "Enabled", Bool(o, "Enabled", true)))
            Fail(who + ": wrong enabled state");
        if ((kind == ControlKind::CheckBox || kind == ControlKind::RadioButton) &&
            (SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED) !=
                WantBool(o, "Checked", Bool(o, "Checked", false)))
            Fail(who + ": wrong check state");
    }
}

// The controls that Tab visits, in the file's tab order (depth first): windowed
// controls that take the focus, visible and enabled with all their parents; of
// radio buttons only the checked one; of a page control's pages the first.
void TabStops(const std::vector<Control>& controls, int parent, std::vector<int>& out) {
    std::vector<int> children;
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].parent == parent) children.push_back(static_cast<int>(i));
    std::stable_sort(children.begin(), children.end(), [&](int a, int b) {
        const int64_t ta = Int(*controls[static_cast<size_t>(a)].object, "TabOrder", INT32_MAX);
        const int64_t tb = Int(*controls[static_cast<size_t>(b)].object, "TabOrder", INT32_MAX);
        return ta < tb;
    });
    for (int i : children) {
        const FormObject& o = *controls[static_cast<size_t>(i)].object;
        if (!Bool(o, "Visible", true) || !WantBool(o, "Enabled", Bool(o, "Enabled", true)))
            continue;
        const ControlClass* cls = FindControlClass(o.className);
        bool stop = Bool(o, "TabStop", cls->tabStop);
        if (cls->kind == ControlKind::RadioButton)
            stop = WantBool(o, "Checked", Bool(o, "Checked", false));
        if (stop) out.push_back(i);
        if (cls->kind == ControlKind::TabControl) {
            // Only the shown page, the first, is visited.
            for (size_t sheet = 0; sheet < controls.size(); ++sheet)
                if (controls[sheet].parent == i) {
                    if (Bool(*controls[sheet].object, "Visible", true))
                        TabStops(controls, static_cast<int>(sheet), out);
                    break;
                }
        } else if (cls->container) {
            TabStops(controls, i, out);
        }
    }
}

HWND Focus(HWND dialog) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
    return info.hwndFocus;
}

void CheckTabOrder(HWND dialog, const std::vector<Control>& controls) {
    std::vector<int> stops;
    TabStops(controls, -1, stops);
    if (stops.empty()) return;
    std::vector<std::string> visited;
    HWND focus = Focus(dialog);
    // The control that holds the focus (the focus may be in a window of its own,
    // such as the edit of a combo box).
    const auto nameOf = [&](HWND w) {
        const auto isControl = [&](HWND x) {
            const int id = GetDlgCtrlID(x) - kFirstControlId;
            return id >= 0 && static_cast<size_t>(id) < controls.size();
        };
        while (w && GetParent(w) && GetParent(w) != dialog && !isControl(w)) w = GetParent(w);
        const int index = GetDlgCtrlID(w) - kFirstControlId;
        return index >= 0 && static_cast<size_t>(index) < controls.size()
                   ? controls[static_cast<size_t>(index)].object->name
                   : "window " + ClassOf(w);
    };
    const std::string first = nameOf(focus);
    if (first != controls[static_cast<size_t>(stops[0])].object->name)
        Fail("first focus on " + first + ", expected " +
             controls[static_cast<size_t>(stops[0])].object->name);
    std::string want, got = first;
    for (int i : stops) {
        if (!want.empty()) want += ' ';
        want += controls[static_cast<size_t>(i)].object->name;
    }
    want += ' ';
    want += controls[static_cast<size_t>(stops[0])].object->name;
    for (size_t n = 0; n < stops.size(); ++n) {
        PostMessageA(focus, WM_KEYDOWN, VK_TAB, 0x000F0001);
        PostMessageA(focus, WM_KEYUP, VK_TAB, static_cast<LPARAM>(0xC00F0001u));
        HWND next = focus;
        for (int wait = 0; wait < 100 && next == focus; ++wait) {
            Sleep(20);
            next = Focus(dialog);
        }
        focus = next;
        got += ' ';
        got += nameOf(focus);
    }
    if (got != want) Fail("tab order \"" + got + "\", expected \"" + want + "\"");
}

// Clicks the control whose text is the caption.
bool Press(HWND dialog, size_t count, const std::string& caption) {
    for (const auto& [id, w] : ChildrenById(dialog, count)) {
        if (WindowText(w) != caption) continue;
        if (!IsWindowEnabled(w)) {
            Fail("the button \"" + caption + "\" is disabled");
            return false;
        }
        PostMessageA(w, BM_CLICK, 0, 0);
        return true;
    }
    Fail("no button \"" + caption + "\"");
    return false;
}

// Answers Yes to the cancel question that the dialog's process shows.
bool ConfirmCancel(HWND dialog) {
    DWORD pid = 0;
    GetWindowThreadProcessId(dialog, &pid);
    for (int wait = 0; wait < 500; ++wait) {
        struct Search {
            DWORD pid;
            HWND box = nullptr;
        } s{pid};
        EnumWindows(
            +[](HWND w, LPARAM lp) __attribute__((stdcall))->BOOL {
                auto* s = reinterpret_cast<Search*>(lp);
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner == s->pid && IsWindowVisible(w) && ClassOf(w) == "#32770") s->box = w;
                return s->box == nullptr;
            },
            reinterpret_cast<LPARAM>(&s));
        if (s.box) {
            HWND question = nullptr;
            for (int look = 0; look < 50 && !question; ++look, Sleep(question ? 0 : 20))
                question =
                    FindWindowExA(s.box, nullptr, "Static", "Are you sure you want to cancel?");
            if (!question) Fail("the cancel box does not ask \"Are you sure you want to cancel?\"");
            PostMessageA(GetDlgItem(s.box, IDYES), BM_CLICK, 0, 0);
            return true;
        }
        Sleep(20);
    }
    Fail("no cancel question appeared");
    return false;
}

HWND ControlByName(HWND dialog, const std::vector<Control>& controls, const std::string& name) {
    const std::map<int, HWND> byId = ChildrenById(dialog, controls.size());
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].object->name == name) return byId.at(kFirstControlId + static_cast<int>(i));
    Fail("no control " + name);
    return nullptr;
}

// Memory in the dialog's process, for the tree-view messages that take a
// pointer (the system copies no structure across processes for them).
class RemoteBuffer {
  public:
    RemoteBuffer(HWND w, size_t size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        process_ =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_)
            at_ = static_cast<char*>(
                VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!at_) Fail("no memory in the dialog's process");
    }
    ~RemoteBuffer() {
        if (at_) VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    explicit operator bool() const { return at_ != nullptr; }
    char* At(size_t offset = 0) const { return at_ + offset; }
    void Write(const void* data, size_t n, size_t offset = 0) {
        WriteProcessMemory(process_, at_ + offset, data, n, nullptr);
    }
    void Read(void* data, size_t n, size_t offset = 0) const {
        ReadProcessMemory(process_, at_ + offset, data, n, nullptr);
    }

  private:
    HANDLE process_ = nullptr;
    char* at_ = nullptr;
};

HTREEITEM NextNode(HWND tree, UINT how, HTREEITEM from) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
}

// Every node of a tree, depth first.
std::vector<HTREEITEM> TreeNodes(HWND tree) {
    std::vector<HTREEITEM> nodes;
    std::vector<HTREEITEM> stack;
    for (HTREEITEM n = NextNode(tree, TVGN_ROOT, nullptr); n; n = NextNode(tree, TVGN_NEXT, n))
        stack.push_back(n);
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        HTREEITEM n = stack.back();
        stack.pop_back();
        nodes.push_back(n);
        std::vector<HTREEITEM> children;
        for (HTREEITEM c = NextNode(tree, TVGN_CHILD, n); c; c = NextNode(tree, TVGN_NEXT, c))
            children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return nodes;
}

struct NodeInfo {
    std::string text;
    int image = -1;
};

NodeInfo ReadNode(HWND tree, HTREEITEM node) {
    NodeInfo info;
    RemoteBuffer remote(tree, sizeof(TVITEMA) + 1024);
    if (!remote) return info;
    TVITEMA item = {};
    item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_HANDLE;
    item.hItem = node;
    item.pszText = remote.At(sizeof item);
    item.cchTextMax = 1024;
    remote.Write(&item, sizeof item);
    if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.At()))) return info;
    char text[1024] = {};
    remote.Read(&item, sizeof item);
    remote.Read(text, sizeof text - 1, sizeof item);
    info.text = text;
    info.image = item.iImage;
    return info;
}

HTREEITEM FindNode(HWND tree, const std::string& text) {
    for (HTREEITEM n : TreeNodes(tree))
        if (ReadNode(tree, n).text == text) return n;
    Fail("no tree node \"" + text + "\"");
    return nullptr;
}

// The rectangle of the node's text, in the tree's client coordinates.
bool NodeTextRect(HWND tree, HTREEITEM node, RECT& r) {
    RemoteBuffer remote(tree, sizeof(RECT));
    if (!remote) return false;
    remote.Write(&node, sizeof node);
    if (!SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote.At())))
        return false;
    remote.Read(&r, sizeof r);
    return true;
}

// What lies under a point of the tree's client area.
UINT HitTest(HWND tree, POINT at, HTREEITEM& node) {
    RemoteBuffer remote(tree, sizeof(TVHITTESTINFO));
    TVHITTESTINFO hit = {};
    hit.pt = at;
    remote.Write(&hit, sizeof hit);
    SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(remote.At()));
    remote.Read(&hit, sizeof hit);
    node = hit.hItem;
    return hit.flags;
}

// A click of the left mouse button at a point of a window, as the mouse makes it.
void MouseClick(HWND w, POINT client) {
    ClientToScreen(w, &client);
    SetCursorPos(client.x, client.y);
    Sleep(50);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &in[0], sizeof(INPUT));
    Sleep(50);
    SendInput(1, &in[1], sizeof(INPUT));
    Sleep(300);
}

// Clicks a node's label, or its icon: the point left of the text that the tree
// reports as the node's icon.
void ClickNode(HWND tree, const std::string& text, bool icon) {
    HTREEITEM node = FindNode(tree, text);
    RECT r = {};
    if (!node || !NodeTextRect(tree, node, r)) {
        Fail("the node \"" + text + "\" has no place on the screen");
        return;
    }
    POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (icon) {
        HTREEITEM under = nullptr;
        for (at.x = r.left - 1; at.x >= 0; --at.x)
            if ((HitTest(tree, at, under) & TVHT_ONITEMICON) && under == node) break;
        if (at.x < 0) {
            Fail("the node \"" + text + "\" shows no icon");
            return;
        }
        at.x -= 4;  // inside the icon, off its edge
        if (!(HitTest(tree, at, under) & TVHT_ONITEMICON)) at.x += 4;
    }
    MouseClick(tree, at);
}

// The visible pop-up menu of the dialog's process (window class #32768).
HWND OpenMenu(HWND dialog) {
    struct Search {
        DWORD pid;
        HWND menu = nullptr;
    } s{0};
    GetWindowThreadProcessId(dialog, &s.pid);
    EnumWindows(
        +[](HWND w, LPARAM lp) __attribute__((stdcall))->BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == s->pid && IsWindowVisible(w) && ClassOf(w) == "#32768") s->menu = w;
            return s->menu == nullptr;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.menu;
}

// A property of a control's window as text ("True"/"False" for flags).
std::string ReadProperty(HWND dialog, HWND w, const std::string& property) {
    const auto flag = [](bool b) { return std::string(b ? "True" : "False"); };
    if (property == "Text") return WindowText(w);
    if (property == "Enabled") return flag(IsWindowEnabled(w));
    if (property == "Checked") return flag(SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED);
    if (property.rfind("Checked#", 0) == 0) {
        const int item = std::atoi(property.c_str() + 8);
        const LRESULT state =
            SendMessageA(w, 0x102C /* LVM_GETITEMSTATE */, static_cast<WPARAM>(item), 0xF000);
        return flag((state >> 12) == 2);
    }
    if (property == "Items") {  // a list's or combo's lines, joined by "|"
        // Read as UTF-16: Wine hands the ANSI texts of another process's list over
        // as wide characters.
        const bool combo = ClassOf(w) == "ComboBox";
        const LRESULT count = SendMessageW(w, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
        std::string items;
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[MAX_PATH] = {};
            SendMessageW(w, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(text));
            char narrow[MAX_PATH * 2] = {};
            WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
            items += (i ? "|" : "") + std::string(narrow);
        }
        return items;
    }
    if (property == "Position") return std::to_string(SendMessageA(w, WM_USER + 8, 0, 0));
    if (property == "Marquee") return flag(GetWindowLongA(w, GWL_STYLE) & 0x08 /* PBS_MARQUEE */);
    if (property == "Selected") {
        HTREEITEM node = NextNode(w, TVGN_CARET, nullptr);
        return node ? ReadNode(w, node).text : std::string();
    }
    if (property.rfind("Ticked:", 0) == 0) {
        HTREEITEM node = FindNode(w, property.substr(7));
        return node ? flag(ReadNode(w, node).image == 1) : "?";
    }
    if (property == "Focused") {
        HWND f = Focus(dialog);
        return flag(f == w || IsChild(w, f));
    }
    return "?" + property;
}

// Waits up to 5 s for CONTROL.PROP to read VALUE.
void Expect(HWND dialog, const std::vector<Control>& controls, const std::string& clause) {
    std::string control, property, want;
    if (!SplitClause(clause, control, property, want)) {
        Fail("bad --expect " + clause);
        return;
    }
    HWND w = ControlByName(dialog, controls, control);
    if (!w) return;
    std::string got;
    for (int wait = 0; wait < 100; ++wait) {
        got = ReadProperty(dialog, w, property);
        if (TextMatches(got, want)) return;
        Sleep(50);
    }
    Fail(control + "." + property + " is \"" + got + "\", expected \"" + want + "\"");
}

UINT KeyCode(const std::string& name) {
    static const std::map<std::string, UINT> keys = {
        {"TAB", VK_TAB},   {"SPACE", VK_SPACE}, {"ENTER", VK_RETURN}, {"ESCAPE", VK_ESCAPE},
        {"UP", VK_UP},     {"DOWN", VK_DOWN},   {"HOME", VK_HOME},    {"END", VK_END},
        {"PGDN", VK_NEXT}, {"PGUP", VK_PRIOR},  {"APPS", VK_APPS},    {"F4", VK_F4}};
    auto it = keys.find(name);
    if (it == keys.end() && name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return static_cast<UINT>(std::toupper(static_cast<unsigned char>(name[0])));
    return it == keys.end() ? 0 : it->second;
}

// A key pressed (and released) where the focus is, N times.
void PressKey(HWND dialog, const std::string& clause) {
    const size_t star = clause.find('*');
    const UINT vk = KeyCode(clause.substr(0, star));
    const int times = star == std::string::npos ? 1 : std::atoi(clause.c_str() + star + 1);
    if (!vk) {
        Fail("unknown key " + clause);
        return;
    }
    for (int n = 0; n < times; ++n) {
        HWND focus = Focus(dialog);
        const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(vk, 0)) << 16;
        PostMessageA(focus, WM_KEYDOWN, vk, scan | 1);
        PostMessageA(focus, WM_KEYUP, vk, scan | static_cast<LPARAM>(0xC0000001u));
        Sleep(150);
    }
}

HWND WaitForMenu(HWND dialog) {
    HWND menu = nullptr;
    for (int wait = 0; wait < 100 && !menu; ++wait, Sleep(menu ? 0 : 50)) menu = OpenMenu(dialog);
    if (!menu) Fail("no pop-up menu opened");
    return menu;
}

void WaitForMenuClosed(HWND dialog, const std::string& how) {
    for (int wait = 0; wait < 100 && OpenMenu(dialog); ++wait) Sleep(50);
    if (OpenMenu(dialog)) Fail("the pop-up menu is still open after " + how);
}

// --menu: the keys pressed in the engine's open pop-up menu, which must close.
void ChooseFromMenu(HWND dialog, const std::string& keys) {
    if (!WaitForMenu(dialog)) return;
    for (size_t at = 0; at <= keys.size();) {
        size_t comma = keys.find(',', at);
        if (comma == std::string::npos) comma = keys.size();
        PressKey(dialog, keys.substr(at, comma - at));
        at = comma + 1;
    }
    WaitForMenuClosed(dialog, keys);
}

// --menu-click: the menu's first item lies at its top, its last at its bottom
// (the menu's items cannot be read from another process).
void ClickMenuItem(HWND dialog, const std::string& which) {
    HWND menu = WaitForMenu(dialog);
    if (!menu) return;
    RECT r = {};
    GetClientRect(menu, &r);
    const int inset = 8;  // inside the item, clear of the menu's border
    if (which != "FIRST" && which != "LAST") {
        Fail("--menu-click takes FIRST or LAST, not " + which);
        return;
    }
    MouseClick(menu, {(r.left + r.right) / 2, which == "FIRST" ? r.top + inset : r.bottom - inset});
    WaitForMenuClosed(dialog, "a click on its " + which + " item");
}

// --no-menu: no pop-up menu opened (one that did is closed again).
void NoMenu(HWND dialog) {
    Sleep(500);
    if (!OpenMenu(dialog)) return;
    Fail("a pop-up menu opened");
    PressKey(dialog, "ESCAPE");
}

// A node of a tree clicked: TREE=NODE.
void ClickTreeNode(HWND dialog, const std::vector<Control>& controls, const std::string& clause,
                   bool icon) {
    const size_t eq = clause.find('=');
    HWND tree =
        eq == std::string::npos ? nullptr : ControlByName(dialog, controls, clause.substr(0, eq));
    if (tree) ClickNode(tree, clause.substr(eq + 1), icon);
}

// Types the text into an edit in place of what it holds.
void TypeText(HWND dialog, const std::vector<Control>& controls, const std::string& clause) {
    const size_t eq = clause.find('=');
    HWND w = ControlByName(dialog, controls, clause.substr(0, eq));
    if (!w || eq == std::string::npos) return;
    SendMessageA(w, EM_SETSEL, 0, -1);
    for (char c : clause.substr(eq + 1)) PostMessageA(w, WM_CHAR, static_cast<unsigned char>(c), 1);
    const std::string want = clause.substr(eq + 1);
    for (int wait = 0; wait < 100 && WindowText(w) != want; ++wait) Sleep(50);
    if (WindowText(w) != want)
        Fail("typed \"" + want + "\", the edit holds \"" + WindowText(w) + "\"");
}

// Characters typed where the focus is, one by one, each followed by its key's release.
void TypeKeys(HWND dialog, const std::string& text) {
    for (char c : text) {
        HWND focus = Focus(dialog);
        const UINT vk = static_cast<UINT>(VkKeyScanA(c) & 0xFF);
        const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(vk, 0)) << 16;
        // Sent, not posted: each key has been handled (and the focus moved on
        // where a key ends a field) before the next one looks for the focus,
        // however slowly the engine runs.
        SendMessageA(focus, WM_CHAR, static_cast<unsigned char>(c), scan | 1);
        SendMessageA(focus, WM_KEYUP, vk, scan | static_cast<LPARAM>(0xC0000001u));
    }
}

void Click(HWND dialog, const std::vector<Control>& controls, const std::string& name) {
    HWND w = ControlByName(dialog, controls, name);
    if (!w) return;
    if (!IsWindowEnabled(w)) {
        Fail(name + " is disabled");
        return;
    }
    PostMessageA(w, BM_CLICK, 0, 0);
    Sleep(200);
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Tells the host that the screen shows NAME and waits (up to 30 s) until it was photographed.
void Photograph(const std::string& handshake, const std::string& name) {
    if (handshake.empty()) return;
    std::ofstream(handshake + "\\" + name + ".ready") << "ready\n";
    for (int wait = 0; wait < 600 && !FileExists(handshake + "\\" + name + ".shot"); ++wait)
        Sleep(50);
}

}  // namespace

// --message: prints the texts of the engine's message box and presses its button.
int ReadMessageBox(int waitSeconds) {
    for (int wait = 0; wait < waitSeconds * 10; ++wait) {
        HWND box = nullptr;
        EnumWindows(
            +[](HWND w, LPARAM lp) __attribute__((stdcall))->BOOL {
                if (!IsWindowVisible(w) || ClassOf(w) != "#32770" ||
                    WindowText(w).find("Quorvane") == std::string::npos)
                    return TRUE;
                *reinterpret_cast<HWND*>(lp) = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&box));
        if (box) {
            std::printf("caption: %s\n", WindowText(box).c_str());
            for (HWND c = FindWindowExA(box, nullptr, "Static", nullptr); c;
                 c = FindWindowExA(box, c, "Static", nullptr))
                if (!WindowText(c).empty()) std::printf("text: %s\n", WindowText(c).c_str());
            PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
            return 0;
        }
        Sleep(100);
    }
    std::printf("no message box appeared\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--message") return ReadMessageBox(60);
    if (argc < 2) {
        std::printf(
            "usage: dialog_driver PAGE.dfm [--set NAME=value] [--press CAPTION [--confirm]] "
            "[--handshake FOLDER] [--wait SECONDS]\n");
        return 2;
    }
    const std::string file = argv[1];
    std::map<std::string, std::string> values;
    std::string press, handshake;
    std::vector<std::pair<std::string, std::string>> steps;
    bool confirm = false, tabWalk = true;
    int waitSeconds = 60;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--set" && i + 1 < argc) {
            const std::string nv = argv[++i];
            const size_t eq = nv.find('=');
            values[nv.substr(0, eq)] = eq == std::string::npos ? "" : nv.substr(eq + 1);
        } else if (a == "--press" && i + 1 < argc) {
            press = argv[++i];
        } else if (a == "--confirm") {
            confirm = true;
        } else if (a == "--handshake" && i + 1 < argc) {
            handshake = argv[++i];
        } else if (a == "--want" && i + 1 < argc) {
            std::string control, property, value;
            if (!SplitClause(argv[++i], control, property, value)) return 2;
            wants[control][property] = value;
        } else if (a == "--no-tab-walk") {
            tabWalk = false;
        } else if ((a == "--type" || a == "--keys" || a == "--click" || a == "--key" ||
                    a == "--expect" || a == "--scroll" || a == "--node" || a == "--node-icon" ||
                    a == "--menu" || a == "--menu-click") &&
                   i + 1 < argc) {
            steps.emplace_back(a, argv[++i]);
        } else if (a == "--photo" && i + 1 < argc) {
            steps.emplace_back(a, argv[++i]);
        } else if (a == "--no-menu" || a == "--menu-open") {
            steps.emplace_back(a, "");
        } else if (a == "--wait" && i + 1 < argc) {
            waitSeconds = std::atoi(argv[++i]);
        }
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    DialogFile dialogFile;
    try {
        dialogFile = ReadDialogFile(bytes.str());
    } catch (const std::exception& e) {
        std::printf("cannot read %s: %s\n", file.c_str(), e.what());
        return 2;
    }
    std::vector<Control> controls;
    Flatten(dialogFile.root, -1, controls);

    HWND dialog = nullptr;
    for (int wait = 0; wait < waitSeconds * 10 && !dialog; ++wait) {
        dialog = FindDialog(controls);
        if (!dialog) Sleep(100);
    }
    if (!dialog) {
        std::printf("no engine dialog with the controls of %s appeared\n", file.c_str());
        return 2;
    }
    Sleep(300);  // the page finishes showing (the previous page is hidden after it)
    std::printf("found %s: %zu controls\n", file.c_str(), controls.size());
    // The script may still be setting what a page shows (a modeless page is up
    // while the script runs on): the controls are checked again for up to 5 s.
    // A busy script answers the driver's messages only between its steps, so one
    // check can take seconds: the 5 s are counted on the clock, not in attempts.
    std::vector<std::string> found;
    const DWORD start = GetTickCount();
    do {
        found.clear();
        held = &found;
        CheckControls(dialog, controls, values);
        held = nullptr;
        if (found.empty()) break;
        Sleep(100);
    } while (GetTickCount() - start < 5000);
    for (const std::string& f : found) Fail(f);
    if (tabWalk) CheckTabOrder(dialog, controls);
    for (const auto& [step, arg] : steps) {
        if (step == "--type") TypeText(dialog, controls, arg);
        if (step == "--keys") TypeKeys(dialog, arg);
        if (step == "--click") Click(dialog, controls, arg);
        if (step == "--key") PressKey(dialog, arg);
        if (step == "--expect") Expect(dialog, controls, arg);
        if (step == "--node" || step == "--node-icon")
            ClickTreeNode(dialog, controls, arg, step == "--node-icon");
        if (step == "--menu") ChooseFromMenu(dialog, arg);
        if (step == "--menu-click") ClickMenuItem(dialog, arg);
        if (step == "--no-menu") NoMenu(dialog);
        if (step == "--menu-open") WaitForMenu(dialog);
        if (step == "--photo") Photograph(handshake, arg);
        if (step == "--scroll")  // the scroll bar dragged to its end
            if (HWND w = ControlByName(dialog, controls, arg)) {
                PostMessageA(w, WM_VSCROLL, SB_BOTTOM, 0);
                Sleep(200);
            }
    }

    std::string page = file.substr(file.find_last_of("\\/") + 1);
    Photograph(handshake, page.substr(0, page.find('.')));
    if (!press.empty() && Press(dialog, controls.size(), press) && confirm) ConfirmCancel(dialog);
    std::printf("%d failure(s)\n", failures);
    return failures ? 1 : 0;
}
