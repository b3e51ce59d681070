/*
 * Builds and runs a dialog window from a parsed form layout. The constructor decodes the layout's
 * pictures; CreateWindows registers three window classes, creates the top-level form at the
 * screen's DPI and then each control through CreateChildren, CreateControl (style from StyleOf,
 * subclassing, font, edit mask) and FillControl (designed items and values). The form and every
 * control carry the object in GWLP_USERDATA, and FormProc, GraphicProc and ContainerProc route
 * painting, colour, command, notify, scroll and timer messages to Handle and the events sink.
 * Control i has the id kFirstControlId + i, which SpecOf reverses; fonts and brushes are cached
 * per object and freed in the destructor.
 */
#include "PoolTemplate.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>

#include "BrowserControl.h"
#include "DialogBindingFolders.h"
#include "DialogCommands.h"
#include "MaskEditControl.h"
#include "PageKeyboard.h"
#include "RunHost.h"
#include "ScriptVariables.h"
#include "ShellControls.h"
#include "SystemLibrary.h"
#include "TextUtil.h"
#include "TreeItems.h"
#include "WindowTitle.h"

namespace qv {

using forms::ControlKind;
using forms::ControlSpec;

namespace {

// Window class names registered by RegisterClasses, and the property holding a subclassed
// control's previous procedure.
const char* const kFormClass = "TPoolTemplate";
const char* const kGraphicClass = "QvGraphic";
const char* const kPanelClass = "QvPanel";
const char* const kOldProc = "QvOldProc";
// Kinds whose background is the window colour unless the file says otherwise.
bool HasWindowColor(ControlKind k) {
    switch (k) {
        case ControlKind::Edit:
        case ControlKind::Memo:
        case ControlKind::RichEdit:
        case ControlKind::ListBox:
        case ControlKind::FileList:
        case ControlKind::FolderList:
        case ControlKind::CheckList:
        case ControlKind::ComboBox:
        case ControlKind::DriveCombo:
        case ControlKind::ShellCombo:
        case ControlKind::TreeView:
        case ControlKind::ShellTree:
        case ControlKind::ShellList:
        case ControlKind::HtmlViewer:
            return true;
        default:
            return false;
    }
}

// The common controls, bound at run time from the system folder (comctl32 is not
// among the libraries Windows always takes from there).
void LoadControlLibraries() {
    // The function-local static runs the initialisation once per process, thread-safe under the
    // language's rules for statics.
    static const bool done = [] {
        InitCommonControlsFromSystem(ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES);
        return true;
    }();
    (void)done;
}

// Rich edit, loaded with the first page that has a rich text control: pages
// without one start without it.
void LoadRichEdit() {
    static const bool done = [] {
        LoadSystemLibrary("riched20.dll");
        return true;
    }();
    (void)done;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    // CRLF between lines, as multi-line edits expect, with no break after the last line.
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
    return text;
}

// The style bits of a control's window, by its kind and properties.
DWORD StyleOf(const ControlSpec& c, DWORD& exStyle) {
    using K = ControlKind;
    const forms::FormObject& o = *c.object;
    DWORD s = WS_CHILD | WS_CLIPSIBLINGS;
    if (c.visible) s |= WS_VISIBLE;
    if (!c.enabled) s |= WS_DISABLED;
    if (c.tabStop) s |= WS_TABSTOP;
    // Every control but a radio button starts a group, so adjacent radio buttons form one group;
    // CreateChildren also sets WS_GROUP on the first radio button of each parent.
    if (c.cls->kind != K::RadioButton) s |= WS_GROUP;
    const std::string align = forms::IdentProperty(o, "Alignment", "taLeftJustify");
    const std::string scroll = forms::IdentProperty(o, "ScrollBars", "ssNone");
    const bool readOnly = forms::BoolProperty(o, "ReadOnly", false);
    switch (c.cls->kind) {
        case K::Label:
            s |= align == "taRightJustify" ? SS_RIGHT : align == "taCenter" ? SS_CENTER : SS_LEFT;
            // Tags 1 to 6 mark controls with a role: such labels get SS_NOTIFY so their clicks
            // reach the form, and GraphicProc lets only the same tags take the mouse.
            if (c.tag >= 1 && c.tag <= 6) s |= SS_NOTIFY;
            // WordWrap defaults to true only for TStaticText; an unwrapped label turns to
            // SS_LEFTNOWORDWRAP only when left-aligned, right and centred labels keep their
            // alignment.
            if (!forms::BoolProperty(o, "WordWrap", c.cls->className == "TStaticText") &&
                align == "taLeftJustify")
                s = (s & ~SS_LEFT) | SS_LEFTNOWORDWRAP;
            break;
        case K::Button:
            s |= c.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            break;
        case K::CheckBox:
            s |= BS_AUTOCHECKBOX;
            break;
        case K::RadioButton:
            s |= BS_AUTORADIOBUTTON;
            break;
        case K::GroupBox:
            s |= BS_GROUPBOX;
            exStyle |= WS_EX_CONTROLPARENT;
            break;
        case K::Edit:
            s |= ES_AUTOHSCROLL | (readOnly ? ES_READONLY : 0);
            // An empty PasswordChar or a single NUL character means no password masking.
            if (!forms::TextProperty(o, "PasswordChar", "").empty() &&
                forms::TextProperty(o, "PasswordChar", "") != std::string(1, '\0'))
                s |= ES_PASSWORD;
            exStyle |= WS_EX_CLIENTEDGE;
            break;
        case K::Memo:
        case K::RichEdit:
        case K::HtmlViewer:
            s |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
            // The HTML viewer is always read-only with a vertical scroll bar.
            if (readOnly || c.cls->kind == K::HtmlViewer) s |= ES_READONLY;
            if (scroll == "ssVertical" || scroll == "ssBoth" || c.cls->kind == K::HtmlViewer)
                s |= WS_VSCROLL;
            if (scroll == "ssHorizontal" || scroll == "ssBoth") s |= WS_HSCROLL | ES_AUTOHSCROLL;
            if (!forms::BoolProperty(o, "WordWrap", true)) s |= ES_AUTOHSCROLL;  // lines stay whole
            exStyle |= WS_EX_CLIENTEDGE;
            break;
        case K::ListBox:
        case K::FileList:
        case K::FolderList:
            s |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
            if (forms::BoolProperty(o, "Sorted", false)) s |= LBS_SORT;
            if (forms::BoolProperty(o, "MultiSelect", false)) s |= LBS_EXTENDEDSEL;
            exStyle |= WS_EX_CLIENTEDGE;
            break;
        case K::CheckList:
        case K::ShellList:
            // Only the check list allows a single selection; the shell list allows many.
            s |= LVS_LIST | LVS_SHOWSELALWAYS | (c.cls->kind == K::CheckList ? LVS_SINGLESEL : 0);
            exStyle |= WS_EX_CLIENTEDGE;
            break;
        case K::ComboBox:
        case K::DriveCombo:
        case K::ShellCombo:
            // Drive and shell combos are always drop-down lists; a plain combo is one only with
            // Style csDropDownList, otherwise it gets an editable field.
            s |= WS_VSCROLL | (c.cls->kind != K::ComboBox ||
                                       forms::IdentProperty(o, "Style", "") == "csDropDownList"
                                   ? CBS_DROPDOWNLIST
                                   : CBS_DROPDOWN | CBS_AUTOHSCROLL);
            if (forms::BoolProperty(o, "Sorted", false)) s |= CBS_SORT;
            break;
        case K::Panel:
        case K::EmptyFrame:
            exStyle |= WS_EX_CONTROLPARENT;
            break;
        case K::TabControl:
            // Focused itself (arrow keys change the page); Tab then enters the
            // shown page (PageKeyboard).
            s |= WS_CLIPCHILDREN;
            break;
        case K::ProgressBar:
            if (forms::BoolProperty(o, "Smooth", false)) s |= PBS_SMOOTH;
            if (forms::IdentProperty(o, "Orientation", "") == "pbVertical") s |= PBS_VERTICAL;
            break;
        case K::TrackBar:
            s |= TBS_AUTOTICKS |
                 (forms::IdentProperty(o, "Orientation", "") == "trVertical" ? TBS_VERT : 0);
            break;
        case K::Animate:
            s |= ACS_CENTER | ACS_TRANSPARENT;
            break;
        case K::TreeView:
        case K::ShellTree:
            s |= TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT;
            if (!forms::BoolProperty(o, "HideSelection", true)) s |= TVS_SHOWSELALWAYS;
            exStyle |= WS_EX_CLIENTEDGE;
            break;
        case K::UpDown:
        case K::Image:
        case K::Bevel:
        case K::Shape:
        case K::Gauge:
            break;
    }
    return s;
}

}  // namespace

TPoolTemplate::TPoolTemplate(forms::DialogLayout layout, ScriptVariables& vars)
    : layout_(std::move(layout)), vars_(vars) {
    // Pictures are decoded once, keyed by control index; one that fails throws EFormError before
    // any window exists.
    for (size_t i = 0; i < layout_.controls.size(); ++i) {
        const ControlSpec& c = layout_.controls[i];
        if (c.picture.format == forms::PictureFormat::None) continue;
        win::GdiPlusImage image = win::GdiPlusImage::FromBytes(c.picture.bytes);
        if (!image)
            throw forms::EFormError(layout_.name + "." + c.name +
                                    ": the picture cannot be decoded as an image");
        pictures_.emplace(i, std::move(image));
    }
}

TPoolTemplate::~TPoolTemplate() {
    if (window_) {
        // Clearing the user data first makes FormProc ignore messages sent while the window is
        // destroyed; the children go with it.
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    // Fonts and brushes are deleted only after the windows that used them are gone.
    for (auto& f : fonts_) DeleteObject(f.second);
    for (auto& b : brushes_) DeleteObject(b.second);
}

void TPoolTemplate::RegisterClasses() {
    // Registered once per process; the form class reserves DLGWINDOWEXTRA so the system can treat
    // it as a dialog window, and every class takes double clicks.
    static const bool done = [] {
        LoadControlLibraries();
        const struct {
            const char* name;
            WNDPROC proc;
        } classes[] = {
            {kFormClass, FormProc}, {kGraphicClass, GraphicProc}, {kPanelClass, ContainerProc}};
        for (const auto& c : classes) {
            WNDCLASSA wc = {};
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = c.proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
            wc.lpszClassName = c.name;
            if (c.proc == FormProc) wc.cbWndExtra = DLGWINDOWEXTRA;
            RegisterClassA(&wc);
        }
        return true;
    }();
    (void)done;
}

int TPoolTemplate::Scale(int v) const {
    // Example: 12 designed at 96 pixels per inch becomes 18 at 144 dpi; MulDiv rounds to the
    // nearest.
    return MulDiv(v, dpi_, layout_.pixelsPerInch);
}

COLORREF TPoolTemplate::ColorOf(const forms::ColorSpec& color) const {
    // A system colour carries a GetSysColor index in value; any other value is used as the
    // COLORREF itself.
    return color.system ? GetSysColor(static_cast<int>(color.value)) : color.value;
}

HFONT TPoolTemplate::FontOf(const forms::FontSpec& font) {
    // Linear search over whole FontSpecs; each distinct spec creates one HFONT, kept until the
    // destructor.
    for (auto& f : fonts_)
        if (f.first == font) return f.second;
    HFONT h = CreateFontA(Scale(font.height), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic,
                          font.underline, font.strikeOut, static_cast<BYTE>(font.charset),
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                          font.name.c_str());
    fonts_.emplace_back(font, h);
    return h;
}

HBRUSH TPoolTemplate::BrushOf(COLORREF color) {
    auto it = brushes_.find(color);
    if (it != brushes_.end()) return it->second;
    HBRUSH b = CreateSolidBrush(color);
    brushes_.emplace(color, b);
    return b;
}

SIZE TPoolTemplate::WindowSize() const {
    // The same sum as in CreateWindows, but with the window's current styles, so it stays right
    // after they change.
    RECT r = {0, 0, Scale(layout_.clientWidth), Scale(layout_.clientHeight)};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrA(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(window_, GWL_EXSTYLE)));
    return {r.right - r.left, r.bottom - r.top};
}

HWND TPoolTemplate::CreateWindows() {
    // Later calls return the existing window.
    if (window_) return window_;
    RegisterClasses();
    HDC screen = GetDC(nullptr);
    // dpi_ must be set before the first Scale call, since the window size and every control's
    // position depend on it.
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_MODALFRAME;
    DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;
    const std::string& border = layout_.borderStyle;
    // Sizeable borders trade the modal frame for a thick frame with minimise and maximise boxes;
    // bsNone keeps neither caption nor system menu.
    if (border == "bsSizeable" || border == "bsSizeToolWin")
        style = (style & ~DS_MODALFRAME) | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (border == "bsSingle") style |= WS_MINIMIZEBOX;
    if (border == "bsNone") style = WS_POPUP | WS_CLIPCHILDREN;
    RECT r = {0, 0, Scale(layout_.clientWidth), Scale(layout_.clientHeight)};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    window_ = CreateWindowExA(exStyle, kFormClass, layout_.caption.c_str(), style, CW_USEDEFAULT,
                              CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    if (!window_) throw forms::EFormError(layout_.name + ": the dialog window cannot be created");
    // Messages sent during CreateWindowExA arrive before this and go to DefWindowProcA through
    // FormProc.
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(layout_.font)), FALSE);
    // One slot per layout control, null until CreateControl fills it.
    controls_.assign(layout_.controls.size(), nullptr);
    // Parent index -1 marks the top-level controls.
    CreateChildren(-1, window_);
    for (size_t i = 0; i < layout_.controls.size(); ++i)
        if (layout_.controls[i].cls->kind == ControlKind::TabControl) ShowTabSheet(i);
    // Each tick reaches events->Timer through Handle.
    SetTimer(window_, kProgressTimer, kProgressInterval, nullptr);
    return window_;
}

// The children of one parent, created in tab order (which is the z-order that the
// keyboard's Tab follows); controls without a tab order keep their file order after them.
void TPoolTemplate::CreateChildren(int parent, HWND parentWindow) {
    std::vector<size_t> children;
    for (size_t i = 0; i < layout_.controls.size(); ++i)
        if (layout_.controls[i].parent == parent) children.push_back(i);
    // Negative tab orders map to INT64_MAX and sort last, and stable_sort keeps file order among
    // equals: tab orders 2, -1, 0 give the order 0, 2, -1.
    std::stable_sort(children.begin(), children.end(), [&](size_t a, size_t b) {
        const int64_t ta = layout_.controls[a].tabOrder, tb = layout_.controls[b].tabOrder;
        return (ta < 0 ? INT64_MAX : ta) < (tb < 0 ? INT64_MAX : tb);
    });
    bool firstRadio = true;
    for (size_t i : children) {
        HWND w = CreateControl(i, parentWindow);
        if (layout_.controls[i].cls->kind == ControlKind::RadioButton && firstRadio) {
            SetWindowLongPtrA(w, GWL_STYLE, GetWindowLongPtrA(w, GWL_STYLE) | WS_GROUP);
            firstRadio = false;
        }
        // A container's children are created right after it, recursively, before its next sibling.
        if (layout_.controls[i].cls->container) CreateChildren(static_cast<int>(i), w);
    }
}

HWND TPoolTemplate::CreateControl(size_t index, HWND parent, DWORD extraStyle) {
    const ControlSpec& c = layout_.controls[index];
    DWORD exStyle = 0;
    DWORD style = StyleOf(c, exStyle) | extraStyle;
    int height = Scale(c.height);
    if (c.cls->kind == ControlKind::ComboBox || c.cls->kind == ControlKind::DriveCombo ||
        c.cls->kind == ControlKind::ShellCombo)
        height = std::max(height, Scale(c.height) * 8);  // room for the drop-down list
    std::string windowClass(c.cls->windowClass), text = c.caption;
    if (c.cls->kind == ControlKind::RichEdit || c.cls->kind == ControlKind::HtmlViewer)
        LoadRichEdit();
    if (c.cls->kind == ControlKind::HtmlViewer && win::BrowserControlAvailable()) {
        windowClass = win::kBrowserWindowClass;
        text = win::kBrowserEmptyPage;
        // Clearing the low 16 bits drops the class-specific style bits chosen for an edit, which
        // mean nothing to the browser class.
        style &= ~(WS_VSCROLL | WS_HSCROLL | 0xFFFFu);  // the browser scrolls itself
    }
    HWND w = CreateWindowExA(exStyle, windowClass.c_str(), text.c_str(), style, Scale(c.left),
                             Scale(c.top), Scale(c.width), height, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + index)),
                             GetModuleHandleA(nullptr), nullptr);
    if (!w)
        throw forms::EFormError(layout_.name + "." + c.name + ": the " + windowClass +
                                " window cannot be created (error " +
                                std::to_string(GetLastError()) + ")");
    controls_[index] = w;
    SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    const ControlKind kind = c.cls->kind;
    // Group boxes and tab controls get ContainerProc so their children's notifications reach the
    // form; a WantTabs memo and the browser viewer keep their own procedures.
    if (kind == ControlKind::GroupBox || kind == ControlKind::TabControl) {
        // Containers of the system pass their children's notifications on to the form.
        SetPropA(w, kOldProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(w, GWLP_WNDPROC)));
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ContainerProc));
    } else if ((kind == ControlKind::Memo || kind == ControlKind::RichEdit ||
                (kind == ControlKind::HtmlViewer && windowClass != win::kBrowserWindowClass)) &&
               !forms::BoolProperty(*c.object, "WantTabs", false)) {
        SetPropA(w, kOldProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(w, GWLP_WNDPROC)));
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MultiLineProc));
    }
    SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(c.font)), FALSE);
    // An up-down control takes a default width of its own when created.
    if (kind == ControlKind::UpDown)
        SetWindowPos(w, nullptr, 0, 0, Scale(c.width), height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    FillControl(index, w);
    if (kind == ControlKind::FolderList) win::OpenFoldersWithEnter(w);
    // The mask is attached after filling, so AttachEditMask reformats whatever text the edit
    // already holds.
    if (c.cls->className == "TMaskEdit")
        win::AttachEditMask(w, forms::TextProperty(*c.object, "EditMask", ""));
    // When several controls are marked default or cancel, the last created wins.
    if (c.isDefault) defaultButton_ = static_cast<int>(index);
    if (c.isCancel) cancelButton_ = static_cast<int>(index);
    return w;
}

void TPoolTemplate::FillControl(size_t index, HWND w) {
    using K = ControlKind;
    const ControlSpec& c = layout_.controls[index];
    const forms::FormObject& o = *c.object;
    switch (c.cls->kind) {
        case K::CheckBox:
        case K::RadioButton:
            SendMessageA(w, BM_SETCHECK, c.checked ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case K::Edit:
        case K::Memo:
        case K::RichEdit:
        case K::HtmlViewer: {
            if (win::IsBrowserControl(w)) break;  // its document comes with the page's content
            // An edit keeps its caption as text; the other text controls take the designed lines
            // instead.
            if (c.cls->kind != K::Edit && !c.lines.empty())
                SetWindowTextA(w, JoinLines(c.lines).c_str());
            const int64_t max = forms::IntProperty(o, "MaxLength", 0);
            if (max > 0) SendMessageA(w, EM_LIMITTEXT, static_cast<WPARAM>(max), 0);
            // EM_SETBKGNDCOLOR is a rich edit message, so only the rich edit and the rich-edit
            // HTML viewer get it.
            if (c.cls->kind != K::Edit && c.cls->kind != K::Memo)
                SendMessageA(w, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorOf(c.color)));
            break;
        }
        case K::ListBox:
            for (const std::string& item : c.lines)
                SendMessageA(w, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
            break;
        case K::FileList:
        case K::FolderList: {
            // The current folder, until the binding shows another.
            char folder[MAX_PATH] = {};
            GetCurrentDirectoryA(sizeof folder, folder);
            win::ShowFolder(w, c.cls->kind, folder);
            break;
        }
        case K::ComboBox: {
            for (const std::string& item : c.lines)
                SendMessageA(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
            const int64_t item = forms::IntProperty(o, "ItemIndex", -1);
            if (item >= 0) SendMessageA(w, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
            break;
        }
        case K::DriveCombo:
            // DDL_DRIVES with DDL_EXCLUSIVE lists drives only; the first is selected.
            SendMessageA(w, CB_DIR, DDL_DRIVES | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>("*"));
            SendMessageA(w, CB_SETCURSEL, 0, 0);
            break;
        case K::TreeView: {
            // The designed nodes, every one open.
            std::vector<HTREEITEM> open;  // the last node of each level
            for (const forms::TreeItem& item : forms::TreeItemsOf(c.lines)) {
                // open keeps the last node of each level; resizing to item.level drops deeper
                // ones, so the parent is the last node one level up. Levels 0, 1, 1, 0: both
                // level-1 items hang under the first, and the last goes to the root.
                open.resize(static_cast<size_t>(item.level));
                TVINSERTSTRUCTA insert = {};
                insert.hParent = open.empty() ? TVI_ROOT : open.back();
                insert.hInsertAfter = TVI_LAST;
                insert.item.mask = TVIF_TEXT;
                insert.item.pszText = const_cast<char*>(item.text.c_str());
                open.push_back(reinterpret_cast<HTREEITEM>(
                    SendMessageA(w, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert))));
                // The parent is expanded once its child exists, since a node without children
                // cannot expand.
                if (open.size() > 1) TreeView_Expand(w, open[open.size() - 2], TVE_EXPAND);
            }
            break;
        }
        case K::ShellTree:
            win::FillShellTree(w);
            break;
        case K::ShellList:
            win::FillShellList(w);
            break;
        case K::ShellCombo:
            win::FillShellCombo(w);
            break;
        case K::CheckList: {
            ListView_SetExtendedListViewStyle(w, LVS_EX_CHECKBOXES);
            int n = 0;
            for (const std::string& item : c.lines) {
                LVITEMA it = {};
                it.mask = LVIF_TEXT;
                it.iItem = n++;
                it.pszText = const_cast<char*>(item.c_str());
                SendMessageA(w, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
            }
            break;
        }
        case K::ProgressBar:
            SendMessageA(w, PBM_SETRANGE32, static_cast<WPARAM>(forms::IntProperty(o, "Min", 0)),
                         static_cast<LPARAM>(forms::IntProperty(o, "Max", 100)));
            SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(forms::IntProperty(o, "Position", 0)),
                         0);
            break;
        case K::TrackBar:
            SendMessageA(w, TBM_SETRANGEMIN, FALSE,
                         static_cast<LPARAM>(forms::IntProperty(o, "Min", 0)));
            SendMessageA(w, TBM_SETRANGEMAX, FALSE,
                         static_cast<LPARAM>(forms::IntProperty(o, "Max", 10)));
            SendMessageA(w, TBM_SETPOS, TRUE,
                         static_cast<LPARAM>(forms::IntProperty(o, "Position", 0)));
            break;
        case K::TabControl: {
            int n = 0;
            // Tabs follow the file order of the sheets, the same order ShowTabSheet collects them
            // in, so tab i shows sheet i.
            for (const ControlSpec& sheet : layout_.controls) {
                if (sheet.parent != static_cast<int>(index)) continue;
                TCITEMA item = {};
                item.mask = TCIF_TEXT;
                item.pszText = const_cast<char*>(sheet.caption.c_str());
                SendMessageA(w, TCM_INSERTITEMA, static_cast<WPARAM>(n++),
                             reinterpret_cast<LPARAM>(&item));
            }
            break;
        }
        default:
            break;
    }
}

// A page control shows the sheet of its selected tab, filling its display area.
void TPoolTemplate::ShowTabSheet(size_t tabControl) {
    std::vector<HWND> sheets;
    for (size_t i = 0; i < layout_.controls.size(); ++i)
        if (layout_.controls[i].parent == static_cast<int>(tabControl))
            sheets.push_back(controls_[i]);
    win::ShowSelectedPage(controls_[tabControl], sheets);
}

void TPoolTemplate::SetCaption(const std::string& caption) {
    SetWindowTextA(window_, WizardCaption(caption, vars_).c_str());
}

void TPoolTemplate::SetGauge(size_t index, int64_t minimum, int64_t maximum, int64_t progress) {
    // These values override the designed MinValue, MaxValue and Progress when PaintGraphic draws
    // the gauge.
    gauges_[index] = {minimum, maximum, progress};
    InvalidateRect(controls_[index], nullptr, FALSE);
}

bool TPoolTemplate::SetPicture(size_t index, const std::string& bytes) {
    win::GdiPlusImage image = win::GdiPlusImage::FromBytes(bytes);
    // Undecodable bytes leave the previous picture in place and return false.
    if (!image) return false;
    pictures_.insert_or_assign(index, std::move(image));
    InvalidateRect(controls_[index], nullptr, FALSE);
    return true;
}

HWND TPoolTemplate::RecreateControl(size_t index, DWORD extraStyle) {
    HWND old = controls_[index];
    // The previous sibling is captured before destruction so the new window can take the same
    // place in the z-order, and with it in the Tab order.
    HWND parent = GetParent(old), before = GetWindow(old, GW_HWNDPREV);
    const bool focused = GetFocus() == old;
    const DWORD style = static_cast<DWORD>(GetWindowLongA(old, GWL_STYLE));
    const LRESULT limit = SendMessageA(old, EM_GETLIMITTEXT, 0, 0);
    const int length = GetWindowTextLengthA(old);
    // One extra character for the terminator, trimmed after the copy.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(old, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    DestroyWindow(old);
    HWND w = CreateControl(index, parent, extraStyle);
    // As it was: shown or hidden, enabled or not, with its text and limit.
    SetWindowLongA(
        w, GWL_STYLE,
        static_cast<LONG>(GetWindowLongA(w, GWL_STYLE) | (style & (WS_VISIBLE | WS_DISABLED))));
    if (!(style & WS_VISIBLE)) ShowWindow(w, SW_HIDE);
    SendMessageA(w, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
    SetWindowTextA(w, text.c_str());
    // Without a previous sibling the new window goes to the top.
    SetWindowPos(w, before ? before : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (focused) SetFocus(w);
    return w;
}

void TPoolTemplate::SetBold(size_t index) {
    // A copy of the designed font made bold; FontOf caches it, and TRUE repaints the control.
    forms::FontSpec font = layout_.controls[index].font;
    font.bold = true;
    SendMessageA(controls_[index], WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(font)), TRUE);
}

const ControlSpec* TPoolTemplate::SpecOf(HWND w) const {
    // Reverses the control id and checks the handle too, so a window with a matching id that is
    // not this form's control maps to null.
    const int id = GetDlgCtrlID(w) - kFirstControlId;
    if (id < 0 || static_cast<size_t>(id) >= controls_.size() ||
        controls_[static_cast<size_t>(id)] != w)
        return nullptr;
    return &layout_.controls[static_cast<size_t>(id)];
}

LRESULT TPoolTemplate::ColorMessage(HDC dc, HWND control) {
    const ControlSpec* c = SpecOf(control);
    const forms::ColorSpec background = c ? c->color : layout_.color;
    // Edit-like kinds without their own Color get the system window colour; everything else,
    // including windows that are no control of this form, gets the control's or the form's colour.
    const bool window = c && HasWindowColor(c->cls->kind) && !c->object->FindProperty("Color");
    const COLORREF back = window ? GetSysColor(COLOR_WINDOW) : ColorOf(background);
    SetTextColor(dc, ColorOf(c ? c->font.color : layout_.font.color));
    SetBkColor(dc, back);
    // The brush comes from the cache, so it outlives the message that hands it to the system.
    return reinterpret_cast<LRESULT>(BrushOf(back));
}

void TPoolTemplate::PaintGraphic(HWND w, HDC dc) {
    const ControlSpec* c = SpecOf(w);
    if (!c) return;
    const size_t index = static_cast<size_t>(c->id - 1);
    const forms::FormObject& o = *c->object;
    RECT r;
    GetClientRect(w, &r);
    const int width = r.right, height = r.bottom;
    const bool transparent = forms::BoolProperty(o, "Transparent", false);
    // A transparent control leaves the background unpainted, as WM_ERASEBKGND paints nothing; a
    // bevel fills below either way.
    if (!transparent && c->cls->kind != ControlKind::Bevel)
        FillRect(dc, &r, BrushOf(ColorOf(c->color)));
    switch (c->cls->kind) {
        case ControlKind::Image: {
            auto it = pictures_.find(index);
            if (it == pictures_.end()) break;
            const win::GdiPlusImage& image = it->second;
            // The image's pixel size is scaled like the design coordinates.
            int iw = Scale(image.Width()), ih = Scale(image.Height());
            if (forms::BoolProperty(o, "Stretch", false)) {
                if (forms::BoolProperty(o, "Proportional", false) && iw > 0 && ih > 0) {
                    // Example: a 100x50 image in a 200x200 control gives f = min(2, 4) = 2 and
                    // draws 200x100.
                    const double f = std::min(double(width) / iw, double(height) / ih);
                    iw = static_cast<int>(iw * f);
                    ih = static_cast<int>(ih * f);
                } else {
                    iw = width;
                    ih = height;
                }
            }
            const bool center = forms::BoolProperty(o, "Center", false);
            image.Draw(dc, center ? (width - iw) / 2 : 0, center ? (height - ih) / 2 : 0, iw, ih);
            break;
        }
        case ControlKind::Bevel: {
            FillRect(dc, &r, BrushOf(ColorOf(c->color)));
            const std::string shape = forms::IdentProperty(o, "Shape", "bsBox");
            const bool raised = forms::IdentProperty(o, "Style", "bsLowered") == "bsRaised";
            const UINT sides = shape == "bsTopLine"      ? BF_TOP
                               : shape == "bsBottomLine" ? BF_BOTTOM
                               : shape == "bsLeftLine"   ? BF_LEFT
                               : shape == "bsRightLine"  ? BF_RIGHT
                               : shape == "bsSpacer"     ? 0
                                                         : BF_RECT;
            // Bottom and right lines are drawn in a 2-pixel strip at that edge; top and left lines
            // use the rectangle's own edge.
            if (shape == "bsBottomLine") r.top = r.bottom - 2;
            if (shape == "bsRightLine") r.left = r.right - 2;
            if (sides) DrawEdge(dc, &r, raised ? EDGE_BUMP : EDGE_ETCHED, sides);
            break;
        }
        case ControlKind::Shape: {
            HPEN pen =
                CreatePen(PS_SOLID, 1,
                          o.FindProperty("Pen.Color")
                              ? ColorOf(*forms::ParseColor(o.FindProperty("Pen.Color")->value))
                              : RGB(0, 0, 0));
            const COLORREF fill =
                o.FindProperty("Brush.Color")
                    ? ColorOf(*forms::ParseColor(o.FindProperty("Brush.Color")->value))
                    : RGB(255, 255, 255);
            // The pen is made per paint and deleted after the old objects are back; the brush
            // belongs to the cache and is not deleted.
            HGDIOBJ oldPen = SelectObject(dc, pen);
            HGDIOBJ oldBrush = SelectObject(dc, BrushOf(fill));
            const std::string shape = forms::IdentProperty(o, "Shape", "stRectangle");
            if (shape == "stEllipse" || shape == "stCircle")
                Ellipse(dc, 0, 0, width, height);
            else if (shape == "stRoundRect" || shape == "stRoundSquare")
                RoundRect(dc, 0, 0, width, height, width / 4, height / 4);
            else
                Rectangle(dc, 0, 0, width, height);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            DeleteObject(pen);
            break;
        }
        case ControlKind::Gauge: {
            auto g = gauges_.find(index);
            const int64_t minimum =
                g != gauges_.end() ? g->second.minimum : forms::IntProperty(o, "MinValue", 0);
            const int64_t maximum =
                g != gauges_.end() ? g->second.maximum : forms::IntProperty(o, "MaxValue", 100);
            const int64_t progress =
                g != gauges_.end() ? g->second.progress : forms::IntProperty(o, "Progress", 0);
            // A span of zero or less becomes 1, so no division by zero; min 0, max 200 and
            // progress 50 give 25%, and any progress past the range clamps to 0 or 100.
            const int64_t span = maximum > minimum ? maximum - minimum : 1;
            const int64_t percent = std::clamp<int64_t>((progress - minimum) * 100 / span, 0, 100);
            // BF_ADJUST shrinks r inside the edge, so the bar and the text use the inner area.
            DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
            RECT bar = r;
            bar.right = r.left + static_cast<int>((r.right - r.left) * percent / 100);
            FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
            const std::string text = std::to_string(percent) + "%";
            SetBkMode(dc, TRANSPARENT);
            HGDIOBJ old = SelectObject(dc, FontOf(c->font));
            DrawTextA(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SelectObject(dc, old);
            break;
        }
        default:
            break;
    }
}

LRESULT CALLBACK TPoolTemplate::GraphicProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TPoolTemplate*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            if (self) self->PaintGraphic(w, dc);
            EndPaint(w, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // The whole background is painted in WM_PAINT instead.
            return 1;
        case WM_NCHITTEST: {
            const ControlSpec* c = self ? self->SpecOf(w) : nullptr;
            // Only controls with a role take the mouse; others let it through.
            return c && c->tag >= 1 && c->tag <= 6 ? HTCLIENT : HTTRANSPARENT;
        }
        case WM_LBUTTONUP:
            if (const ControlSpec* c = self ? self->SpecOf(w) : nullptr; c && self->events)
                self->events->Command(*self, static_cast<size_t>(c->id - 1), BN_CLICKED);
            return 0;
        default:
            return DefWindowProcA(w, msg, wp, lp);
    }
}

// Multi-line edits leave Tab and Escape to the dialog (the focus moves on, the
// Cancel button is pressed), as the dialog author's memo does without WantTabs.
LRESULT CALLBACK TPoolTemplate::MultiLineProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(w, kOldProc));
    if (msg == WM_GETDLGCODE) {
        // Reaching the text with Tab does not select all of it either.
        LRESULT code = CallWindowProcA(old, w, msg, wp, lp) & ~DLGC_HASSETSEL;
        const MSG* m = reinterpret_cast<const MSG*>(lp);
        if (m && m->message == WM_KEYDOWN && (m->wParam == VK_TAB || m->wParam == VK_ESCAPE))
            code &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
        return code;
    }
    if (msg == WM_NCDESTROY) {
        RemovePropA(w, kOldProc);
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    }
    return CallWindowProcA(old, w, msg, wp, lp);
}

LRESULT CALLBACK TPoolTemplate::ContainerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TPoolTemplate*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    auto old = reinterpret_cast<WNDPROC>(GetPropA(w, kOldProc));
    switch (msg) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_DRAWITEM:
            // Notifications and colour requests from a container's children go to the form, whose
            // Handle maps them to controls, and the form's answer goes back to the child.
            if (self && self->window_) {
                return SendMessageA(self->window_, msg, wp, lp);
            }
            break;
        case WM_ERASEBKGND:
            if (self) {
                RECT r;
                GetClientRect(w, &r);
                const ControlSpec* c = self->SpecOf(w);
                FillRect(reinterpret_cast<HDC>(wp), &r,
                         self->BrushOf(self->ColorOf(c ? c->color : self->layout_.color)));
                return 1;
            }
            break;
        case WM_PAINT:
            // Only QvPanel windows, registered with this procedure and so without a previous one,
            // paint here; subclassed system containers paint themselves.
            if (!old && self) {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(w, &ps);
                const ControlSpec* c = self->SpecOf(w);
                RECT r;
                GetClientRect(w, &r);
                if (c && c->cls->kind == ControlKind::Panel) {
                    const std::string outer =
                        forms::IdentProperty(*c->object, "BevelOuter", "bvRaised");
                    // Any other BevelOuter, such as bvNone, draws no edge.
                    if (outer == "bvRaised") DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
                    if (outer == "bvLowered") DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
                    char text[512] = {};
                    GetWindowTextA(w, text, sizeof text);
                    SetBkMode(dc, TRANSPARENT);
                    SetTextColor(dc, self->ColorOf(c->font.color));
                    HGDIOBJ oldFont = SelectObject(dc, self->FontOf(c->font));
                    DrawTextA(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                    SelectObject(dc, oldFont);
                }
                EndPaint(w, &ps);
                return 0;
            }
            break;
        case WM_NCDESTROY:
            if (old) {
                RemovePropA(w, kOldProc);
                SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
                // Once unsubclassed, the previous procedure receives the final message.
                return CallWindowProcA(old, w, msg, wp, lp);
            }
            break;
        default:
            break;
    }
    return old ? CallWindowProcA(old, w, msg, wp, lp) : DefWindowProcA(w, msg, wp, lp);
}

LRESULT TPoolTemplate::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(window_, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r, BrushOf(ColorOf(layout_.color)));
            return 1;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return ColorMessage(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
        case DM_GETDEFID:
            // Answers the dialog manager with the default button's id, so Enter presses it.
            if (defaultButton_ >= 0) return MAKELONG(kFirstControlId + defaultButton_, DC_HASDEFID);
            return 0;
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            const int code = HIWORD(wp);
            if (!events) return 0;
            // Escape: the Cancel button, as if clicked.
            if (id == IDCANCEL && lp == 0) {
                if (cancelButton_ >= 0 &&
                    IsWindowEnabled(controls_[static_cast<size_t>(cancelButton_)]))
                    events->Command(*this, static_cast<size_t>(cancelButton_), BN_CLICKED);
                return 0;
            }
            const int index = id - kFirstControlId;
            // Passed on only when the sender is the form's control with that id; commands from any
            // other window are dropped.
            if (index >= 0 && static_cast<size_t>(index) < controls_.size() &&
                reinterpret_cast<HWND>(lp) == controls_[static_cast<size_t>(index)])
                events->Command(*this, static_cast<size_t>(index), code);
            return 0;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lp);
            // Shell tree notifications are handled first, with their own result.
            if (LRESULT result = 0; win::ShellTreeNotify(*header, result)) return result;
            const ControlSpec* c = SpecOf(header->hwndFrom);
            // A page control's tab changed: its page follows.
            if (c && header->code == static_cast<UINT>(TCN_SELCHANGE) &&
                c->cls->kind == ControlKind::TabControl)
                ShowTabSheet(static_cast<size_t>(c->id - 1));
            else if (c && events)
                return events->Notify(*this, static_cast<size_t>(c->id - 1), header);
            return 0;
        }
        case WM_HSCROLL:
        case WM_VSCROLL:
            if (const ControlSpec* c = SpecOf(reinterpret_cast<HWND>(lp)); c && events)
                events->Scroll(*this, static_cast<size_t>(c->id - 1));
            return 0;
        case WM_TIMER:
            if (wp == kProgressTimer && events) events->Timer(*this);
            return 0;
        case WM_CLOSE:
            // The window system may close a dialog only after the host hid it.
            if (!hidden) {
                if (onCloseRefused) return onCloseRefused(window_), 0;
                ShowWindow(window_, SW_SHOW);
                SetForegroundWindow(window_);
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(window_, msg, wp, lp);
}

LRESULT CALLBACK TPoolTemplate::FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TPoolTemplate*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    // Ignores messages before the user data is set in CreateWindows and after the destructor
    // clears it.
    if (!self || self->window_ != w) return DefWindowProcA(w, msg, wp, lp);
    return self->Handle(msg, wp, lp);
}

}  // namespace qv
