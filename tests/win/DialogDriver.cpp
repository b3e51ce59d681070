// Drives a dialog of a running engine as a user would, and checks it against its
// dialog file:
//   dialog_driver PAGE.dfm [--set NAME=value]... [--press CAPTION [--confirm]]
//                 [--handshake FOLDER] [--wait SECONDS]
//   dialog_driver --message
// It finds the engine's visible dialog whose controls are those of the file,
// checks every control's window class, text, parent, position and size, tabs
// through the controls and compares the focus with the file's tab order, then
// presses the button with the caption (--confirm answers Yes to the cancel
// question). With --handshake it writes FOLDER\PAGE.ready once the page is
// checked and waits for FOLDER\PAGE.shot (the host takes a screenshot between).
// --message prints the texts of the engine's message box and presses its button.
// Exit code 0: all checks passed; 1: a check failed; 2: no dialog or bad usage.
#include <windows.h>

#include <algorithm>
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

void Fail(const std::string& what) {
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
            const std::string got = WindowText(w);
            if (got != want) Fail(who + ": text \"" + got + "\", expected \"" + want + "\"");
        }
        const LONG style = GetWindowLongA(w, GWL_STYLE);
        if (ClassOf(w) == "Button" && (style & BS_TYPEMASK) != ButtonType(o, kind))
            Fail(who + ": wrong button type " + std::to_string(style & BS_TYPEMASK));
        // Of a page control's pages only the first is shown.
        bool shown = Bool(o, "Visible", true);
        if (inTabs)
            for (size_t sheet = 0; sheet < i; ++sheet)
                if (controls[sheet].parent == controls[i].parent) shown = false;
        if (((style & WS_VISIBLE) != 0) != shown) Fail(who + ": wrong visibility");
        if (((style & WS_DISABLED) == 0) != Bool(o, "Enabled", true))
            Fail(who + ": wrong enabled state");
        if ((kind == ControlKind::CheckBox || kind == ControlKind::RadioButton) &&
            (SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED) != Bool(o, "Checked", false))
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
        if (!Bool(o, "Visible", true) || !Bool(o, "Enabled", true)) continue;
        const ControlClass* cls = FindControlClass(o.className);
        bool stop = Bool(o, "TabStop", cls->tabStop);
        if (cls->kind == ControlKind::RadioButton) stop = Bool(o, "Checked", false);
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
            HWND question =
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

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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
    bool confirm = false;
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
    CheckControls(dialog, controls, values);
    CheckTabOrder(dialog, controls);

    if (!handshake.empty()) {
        std::string page = file.substr(file.find_last_of("\\/") + 1);
        page = page.substr(0, page.find('.'));
        const std::string ready = handshake + "\\" + page + ".ready";
        std::ofstream(ready) << "ready\n";
        for (int wait = 0; wait < 600 && !FileExists(handshake + "\\" + page + ".shot"); ++wait)
            Sleep(50);
    }
    if (!press.empty() && Press(dialog, controls.size(), press) && confirm) ConfirmCancel(dialog);
    std::printf("%d failure(s)\n", failures);
    return failures ? 1 : 0;
}
